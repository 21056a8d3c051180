// Onion-skin tints, colour coding and the colour check on run-coded rows.
#include "image/check_recolour.h"

#include <cstdlib>

#include "image/run_rows.h"

namespace {

// Rewrites pixel words in place through run_pixels_rewrite, with one function from word to word
// per effect. A word with a non-zero top byte is a direct colour; otherwise one above 0xFFFF is a
// palette reference with coverage, page and index in its three lower bytes, and smaller words pass
// through. The colour check also depends on g_tags, a shared pattern table rebuilt when the key
// changes.
uint32_t with_alpha(uint32_t colour, uint32_t alpha) { return alpha << 24 | (colour & 0xFFFFFF); }

// The alpha of a coded colour: kept for full coverage, else (c >> shift) + 63.
uint32_t coded(uint32_t colour, uint32_t coverage, int shift) {
  return coverage < 255 ? with_alpha(colour, (coverage >> shift) + 63) : colour;
}

uint32_t coverage_of(uint32_t w) {
  if (w >> 24) return w >> 24;
  return w > 0xFFFF ? (w >> 16 & 0xFF) : 0;
}

struct TagTable {
  uint32_t* entries = nullptr;
  uint32_t key = 0;
};
TagTable g_tags;

// These lists place nine bits in the upper half of the three colour bytes, so a pattern changes a
// channel by visible steps and never touches alpha.
constexpr int kFirstBits[9] = {22, 14, 6, 21, 13, 7, 20, 12, 4};
constexpr int kSecondBits[9] = {14, 21, 12, 22, 5, 20, 6, 13, 4};

uint32_t spread(uint32_t v, const int* bits) {
  uint32_t pattern = 0;
  for (int i = 0; i < 9; ++i) pattern |= (v >> i & 1) << bits[i];
  return pattern;
}

uint32_t channel_low_bits(uint32_t w) {
  return (w >> 16 & 7) << 6 | (w >> 8 & 7) << 3 | (w & 7);
}

}  // namespace

void runs_tint_highlight(uint32_t* image, const TintHighlight& c, int32_t width, int32_t rows) {
  if (c.match == 0) {
    // A match of 0 tints direct colours only; palette references stay as they are. Half coverage
    // of 128 gives alpha (128 >> 3) + 63 = 79 instead of 0x6F.
    const uint32_t tint = with_alpha(c.direct, 0x6F);
    run_pixels_rewrite(image, width, rows, [&](uint32_t w) {
      return w >> 24 ? coded(tint, w >> 24, 3) : w;
    });
    return;
  }
  const bool match_by_entry = (c.match >> 24) == 0;
  const uint32_t match = match_by_entry ? c.match & 0xFFFF : c.match;
  const uint32_t direct = with_alpha(c.direct, 255), highlight = with_alpha(c.highlight, 255);
  const uint32_t second_colour = with_alpha(c.second_match, 255);
  const uint32_t page_colour = with_alpha(c.page_colour, 255);
  const bool has_second = c.second != 0xFFFF;
  const bool second_direct = has_second && (c.second >> 24) != 0;
  const bool second_entry = has_second && !second_direct;
  run_pixels_rewrite(image, width, rows, [&](uint32_t w) {
    if (const uint32_t a = w >> 24) {
      uint32_t out = direct;
      // The first colour must match with its alpha, while the second is compared without it, so
      // partly covered pixels can still match the second.
      if (!match_by_entry && w == match) {
        out = highlight;
      } else if (second_direct && ((w ^ c.second) & 0xFFFFFF) == 0) {
        out = second_colour;
      }
      return coded(out, a, 1);
    }
    if (w <= 0xFFFF) return w;
    const uint32_t s = w >> 16 & 0xFF, entry = w & 0xFFFF;
    // The tests run from specific to general: the matched entry, the second entry, then the page.
    uint32_t out = c.other_page;
    if (match_by_entry && entry == match) {
      out = highlight;
    } else if (second_entry && entry == (c.second & 0xFFFF)) {
      out = second_colour;
    } else if ((w >> 8 & 0xFF) == (c.page & 0xFF)) {
      out = page_colour;
    }
    return coded(out, s, 1);
  });
}

void runs_tint_two_tone(uint32_t* image, uint32_t a, uint32_t b, uint32_t threshold,
                        int32_t width, int32_t rows) {
  const uint32_t low = with_alpha(a, 0x6F), high = with_alpha(b, 0x7F);
  threshold &= 0xFF;
  run_pixels_rewrite(image, width, rows, [&](uint32_t w) {
    const uint32_t c = coverage_of(w);
    if (c == 0) return w;
    // Above the threshold the alpha is fixed whatever the coverage. With threshold 128, coverage
    // 100 takes the low tone at alpha (100 >> 3) + 63 = 75.
    return c > threshold ? high : coded(low, c, 3);
  });
}

const uint32_t* index_tag_table(uint32_t key) {
  key &= 0xFF;
  if (g_tags.entries && g_tags.key == key) return g_tags.entries;
  if (!g_tags.entries) {
    g_tags.entries = static_cast<uint32_t*>(std::malloc(kIndexTagEntries * sizeof(uint32_t)));
    if (!g_tags.entries) return nullptr;
  }
  for (uint32_t j = 0; j < 512; ++j) {
    // Runs downwards from key - 1 and wraps: key 5 gives 4 for j = 0 and 511 for j = 5. No value
    // repeats within a half, so its patterns all differ.
    const uint32_t v = (key + 511 - j) % 512;
    // The first half serves palette positions, the second the channels' low bits. A new key
    // overwrites the table in place, so pointers handed out earlier see the new patterns.
    g_tags.entries[j] = spread(v, kFirstBits);
    g_tags.entries[512 + j] = spread(v, kSecondBits);
  }
  g_tags.key = key;
  return g_tags.entries;
}

void index_tag_table_free() {
  std::free(g_tags.entries);
  g_tags.entries = nullptr;
}

void runs_resolve_palette_tagged(uint32_t* image, const ColourPageTable* pages, uint32_t key,
                                 int32_t width, int32_t rows) {
  const uint32_t* tags = index_tag_table(key);
  // Without a table the picture is left unresolved.
  if (!tags) return;
  run_pixels_rewrite(image, width, rows, [&](uint32_t w) {
    if (w >> 24) return w ^ tags[512 + channel_low_bits(w)];
    if (w <= 0xFFFF) return w;
    const uint32_t s = w >> 16 & 0xFF, page = w >> 8 & 0xFF, index = w & 0xFF;
    const uint32_t* entries = pages->pages[page];
    uint32_t v = entries ? entries[index] : kOpaqueBlack;
    // Only a colour takes the pattern: a transparent or unresolved entry XORed would turn into
    // a palette reference or a run count.
    if ((v >> 24) == 0) return kPixelTransparent;
    if (s != 255) {
      // Scales the entry's alpha by coverage: 127 on an opaque entry gives (128 * 255) >> 8 = 127.
      // Tiny products reach 0 and must become transparent.
      const uint32_t alpha = ((s + 1) * (v >> 24)) >> 8;
      if (alpha == 0) return kPixelTransparent;
      v = with_alpha(v, alpha);
    }
    // The sum is at most 510, within the first half; neighbouring indices of a page get different
    // patterns.
    return v ^ tags[page + index];
  });
}
