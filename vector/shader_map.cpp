// Colour classes, keys, set masks, the translator and the disc of neighbour offsets.
#include "vector/shader_map.h"

#include <algorithm>
#include <array>

namespace {

// On a match *value gets what the colour's name carries for the rule's letter, ready for the
// destination to reuse; a keep source looks at the page alone and gives 0.
bool source_match(PaletteTagTable* const* tables, uint32_t source, uint32_t c, uint32_t* value) {
  const uint32_t page = (c >> 8) & 0xFF, index = c & 0xFF;
  if ((source & kRulePage) && ((source >> 8) & 0xFF) != page) return false;
  if (source & kRuleKeep) {
    *value = 0;
    return true;
  }
  const uint32_t letter = (source >> 24) & 31;
  // Five bits can hold 26 to 31, which would overrun the 26 rows of value and shift the tag bit
  // out of the word; Z is already bit 31.
  if (letter > 25) return false;
  const PaletteTagTable* table = tables[page];
  if (!(table->tag[index] & (64u << letter))) return false;
  const uint32_t v = table->value[letter][index];
  if ((source & kRuleValue) && v != ((source >> 16) & 0xFF)) return false;
  *value = v;
  return true;
}

// An increase wins over the current page and that over a fixed page. The increase wraps: page 250
// plus 10 gives page 4.
uint32_t page_of(uint32_t destination, uint32_t page, uint8_t page_now) {
  if (destination & kRulePageIncrease) return (page + ((destination >> 8) & 0xFF)) & 0xFF;
  if (destination & kRuleCurrentPage) return page_now;
  if (destination & kRulePage) return (destination >> 8) & 0xFF;
  return page;
}

constexpr bool page_bits(uint32_t d) {
  return (d & (kRulePage | kRulePageIncrease | kRuleCurrentPage)) != 0;
}

struct DiscTable {
  std::array<DiscPair, kDiscPairCount> pairs;
  std::array<int32_t, kDiscMaxRadius + 1> counts;
};

// Pairs are written by a running index, so the limit 100, kDiscMaxRadius and kDiscPairCount have
// to change together.
DiscTable disc_build() {
  DiscTable t{};
  int32_t n = 0;
  for (int b = 1; b <= kDiscMaxRadius; ++b) {
    for (int a = 0; a <= b; ++a) {
      if (a * a + b * b < 100 * 100) t.pairs[size_t(n++)] = {uint8_t(a), uint8_t(b)};
    }
  }
  std::sort(t.pairs.begin(), t.pairs.begin() + n, [](DiscPair x, DiscPair y) {
    const int dx = x.a * x.a + x.b * x.b, dy = y.a * y.a + y.b * y.b;
    return dx != dy ? dx < dy : x.a < y.a;
  });
  // The sort makes each radius a prefix of the list, so a count is enough. Radius 1 takes squared
  // distances below 4, which are (0, 1) and (1, 1), so counts[1] is 2.
  for (int r = 0; r <= kDiscMaxRadius; ++r) {
    int32_t c = 0;
    while (c < n && t.pairs[size_t(c)].a * t.pairs[size_t(c)].a +
                            t.pairs[size_t(c)].b * t.pairs[size_t(c)].b <
                        (r + 1) * (r + 1)) {
      ++c;
    }
    t.counts[size_t(r)] = c;
  }
  return t;
}

const DiscTable& disc() {
  static const DiscTable table = disc_build();
  return table;
}

}  // namespace

// A palette colour answers its tag word, which holds bit 8 like kMapColoured and its letters from
// bit 6 up, clear of the map's own flags.
uint32_t shader_colour_class(PaletteTagTable* const* tables, uint32_t p) {
  if (p == 0xFFFF) return kMapTransparent;
  if (p >= 0x1000000) return kMapColoured | kMapTrueColour;
  if (p >= 0x10000) return tables[(p >> 8) & 0xFF]->tag[p & 0xFF];
  return 0;
}

uint32_t shader_strength(uint32_t p) {
  if (p >= 0x1000000) return p >> 24;
  if (p >= 0x10000) return (p >> 16) & 0xFF;
  return 0;
}

uint32_t shader_strength_set(uint32_t p, uint32_t v) {
  // Strength 0 is never written, because the word would then fall into the range of another kind
  // of pixel.
  if (v == 0) return p;
  v = std::min<uint32_t>(v, 255);
  if (p >= 0x1000000) return (p & 0xFFFFFF) | v << 24;
  if (p >= 0x10000) return (p & ~0xFF0000u) | v << 16;
  return p;
}

// The key is a list of {mask, value} pairs closed by a zero mask, and one matching pair is enough.
// The pair {10, 8} accepts coloured cells that are not true colour.
bool shader_key_match(const uint32_t* key, uint32_t flags) {
  if (!key) return true;
  for (; key[0]; key += 2) {
    if ((flags & key[0]) == key[1]) return true;
  }
  return false;
}

// The border bit comes from f alone, whatever the term says. With the term {48, 16}, flags 33
// become 17: transparent is cleared, outline set and border kept.
uint32_t shader_set_mask(const uint32_t* term, uint32_t f) {
  const uint32_t mask = term ? term[0] : 0xFFFFFFFEu, value = term ? term[1] : 0;
  return (f & (~mask | kMapBorder)) | (value & ~kMapBorder);
}

int shader_translate(const ShaderNode* group, PaletteTagTable* const* tables, uint8_t page_now,
                     uint32_t flags, uint32_t c, uint32_t* out) {
  return shader_translate_between(group, tables, tables, page_now, flags, c, out);
}

int shader_translate_between(const ShaderNode* group, PaletteTagTable* const* tables,
                             PaletteTagTable* const* destination_tables, uint8_t page_now,
                             uint32_t flags, uint32_t c, uint32_t* out) {
  *out = c;
  // A failed key leads to next; a group without a matching rule leads to second, or to next if it
  // has none. A group without words ends the walk with the outcome reached so far.
  int outcome = kTranslateNoRule;
  // Alternatives and continuations lead to groups written later, so the walk ends.
  while (group) {
    if (group->key && !shader_key_match(group->key, flags)) {
      group = group->next;
      continue;
    }
    if (!group->words || !group->words[0]) break;
    for (const uint32_t* r = group->words; r[0]; r += 2) {
      uint32_t v;
      // The source is tested against *out and not c, so groups after a zero destination see the
      // colour already changed.
      if (!source_match(tables, r[0], *out, &v)) continue;
      const uint32_t d = r[1];
      const uint32_t page = (*out >> 8) & 0xFF;
      // kRuleEqual holds both the keep and the transparent bit, so keep must be tested first or an
      // equal rule would make the colour transparent.
      if (d & kRuleKeep) {
        if (page_bits(d)) *out = (*out & ~0xFF00u) | page_of(d, page, page_now) << 8;
        return (d & kRuleEqual) == kRuleEqual ? kTranslateKeptEqual : kTranslateKept;
      }
      if (d & kRuleTransparent) {
        *out = 0xFFFF;
        return kTranslateTransparent;
      }
      if (d & kRuleValue) v = (d >> 16) & 0xFF;
      else if (d & (kRuleIncrease | kRuleDecrease)) v = (v + ((d >> 16) & 0xFF)) & 0xFF;
      const uint32_t letter = std::min<uint32_t>((d >> 24) & 31, 25);
      // The strength survives and only page and index change. In an emptied destination table the
      // lookup gives index 255.
      const uint32_t to_page = page_of(d, page, page_now);
      *out = (*out & 0xFF0000u) | to_page << 8 | destination_tables[to_page]->index[letter][v];
      outcome = kTranslateChanged;
      if (d != 0) return outcome;
      // A destination word of 0 replaces the index as letter A would and the walk goes on.
      break;
    }
    group = group->second ? group->second : group->next;
  }
  return outcome;
}

int shader_translate_destinations(const ShaderNode* group, uint32_t flags) {
  while (group) {
    if (group->key && !shader_key_match(group->key, flags)) {
      group = group->next;
      continue;
    }
    if (!group->words || !group->words[0]) break;
    for (const uint32_t* r = group->words; r[0]; r += 2) {
      const uint32_t d = r[1];
      if (d & kRuleKeep) return (d & kRuleEqual) == kRuleEqual ? kTranslateKeptEqual : kTranslateKept;
      if (d & kRuleTransparent) return kTranslateTransparent;
    }
    group = group->second ? group->second : group->next;
  }
  return kTranslateNoRule;
}

int shader_translate_memo(TranslateMemo* memo, const ShaderNode* group,
                          PaletteTagTable* const* tables, uint8_t page_now, uint32_t flags,
                          uint32_t c, uint32_t* out) {
  return shader_translate_memo_between(memo, group, tables, tables, page_now, flags, c, out);
}

// Only flags and colour are compared. A memo must be made invalid when the group, the tables or
// the current page change, or it answers with the old translation.
int shader_translate_memo_between(TranslateMemo* memo, const ShaderNode* group,
                                  PaletteTagTable* const* tables,
                                  PaletteTagTable* const* destination_tables, uint8_t page_now,
                                  uint32_t flags, uint32_t c, uint32_t* out) {
  if (memo->valid && memo->flags == flags && memo->colour == c) {
    *out = memo->result;
    return memo->outcome;
  }
  memo->outcome = shader_translate_between(group, tables, destination_tables, page_now, flags, c,
                                           &memo->result);
  memo->valid = true;
  memo->flags = flags;
  memo->colour = c;
  *out = memo->result;
  return memo->outcome;
}

const DiscPair* shader_disc_pairs() { return disc().pairs.data(); }

int32_t shader_disc_count(int32_t radius) {
  return disc().counts[size_t(std::clamp(radius, 0, kDiscMaxRadius))];
}

// Each pair is mirrored into the eight octants. With a equal to b the last four repeat the first
// four and are left out; with a = 0 each of the four points appears twice. Radius 1 gives 8 + 4 =
// 12 offsets.
int32_t shader_disc_offsets(int32_t radius, int32_t* o) {
  const int32_t n = shader_disc_count(radius);
  const DiscPair* pairs = shader_disc_pairs();
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t a = pairs[i].a, b = pairs[i].b;
    const int32_t list[16] = {a, b, -a, -b, -a, b, a, -b, b, a, -b, -a, -b, a, b, -a};
    const int32_t count = a != b ? 8 : 4;
    for (int32_t j = 0; j < count; ++j) {
      o[2 * k] = list[2 * j];
      o[2 * k + 1] = list[2 * j + 1];
      ++k;
    }
  }
  return k;
}
