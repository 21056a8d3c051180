// Palette records in handle memory and the resolution of linked colours in colour pages.
#include "image/palette_chunk.h"

#include <cstring>

#include "foundation/text_string.h"
#include "image/pixel_word.h"

namespace {

// Packs a palette into one contiguous record, unpacks such a record after checking its bounds, and
// replaces links between colour page entries by final colours. Building and reading share one
// layout, so a change to the size sum or the byte order in one must be matched in the other. Names
// handed out by the reader point into the record and last only as long as its memory stays in
// place. Link resolution works apart from the records, on page tables alone.
constexpr int kLinkLookups = 4;

uint32_t text_size(const char* text) { return text ? text_length(text) + 1 : 1; }

uint32_t data_size_field(const uint8_t* chunk) {
  uint32_t size;
  std::memcpy(&size, chunk + 8, 4);
  return size;
}

// The end of the zero-terminated text at p, or null when no terminator comes before end.
const uint8_t* text_end(const uint8_t* p, const uint8_t* end) {
  const void* zero = std::memchr(p, 0, size_t(end - p));
  return zero ? static_cast<const uint8_t*>(zero) + 1 : nullptr;
}

const uint32_t* find_page(const ColourPageTable* table, const ColourPageTable* fallback,
                          uint32_t page) {
  // The fallback is consulted per page, not per entry: a page present in the table hides the whole
  // fallback page, even where its entries are 0.
  if (table->pages[page]) return table->pages[page];
  return fallback ? fallback->pages[page] : nullptr;
}

uint32_t scale_alpha(uint32_t colour, uint32_t strength) {
  if (strength == 255) return colour;
  // Adding one to the strength lets 255 stand for a full 256/256. Strength 127 on alpha 255 gives
  // 128 * 255 >> 8 = 127. An alpha that falls to 0 becomes the one transparent word, dropping the
  // colour bits.
  uint32_t alpha = ((strength + 1) * (colour >> 24)) >> 8;
  return alpha ? (alpha << 24) | (colour & 0xFFFFFF) : kPixelTransparent;
}

// One entry's resolved value. At full strength the strengths along the chain are ignored;
// below it they multiply, and a strength that reaches 0 makes the entry transparent.
uint32_t resolve_entry(const ColourPageTable* table, const ColourPageTable* fallback,
                       uint32_t word) {
  // A word with a non-zero top byte is already a colour. Below that, bits 16 to 23 hold the link's
  // strength, bits 8 to 15 the page and the low byte the entry: 0x800312 is strength 128, page 3,
  // entry 0x12.
  if (word > 0xFFFFFF) return word;
  if (word <= 0xFFFF) return kPixelTransparent;
  uint32_t strength = word >> 16 & 0xFF;
  const bool full = strength == 255;
  uint32_t link = word;
  for (int lookup = 0; lookup < kLinkLookups; ++lookup) {
    const uint32_t* page = find_page(table, fallback, link >> 8 & 0xFF);
    if (!page) return scale_alpha(kOpaqueBlack, strength);
    uint32_t target = page[link & 0xFF];
    if (!word_is_palette_reference(target)) {
      return scale_alpha(target > 0xFFFF ? target : kPixelTransparent, strength);
    }
    if (!full) {
      // Strength 128 through a link of strength 128 leaves 129 * 128 >> 8 = 64.
      strength = ((strength + 1) * (target >> 16 & 0xFF)) >> 8;
      if (strength == 0) return kPixelTransparent;
    }
    link = target;
  }
  return scale_alpha(kOpaqueBlack, strength);
}

}  // namespace

uint8_t* palette_chunk_build(const uint32_t* colours, const char* palette_name,
                             const uint8_t* colour_flags, const char* const* colour_names,
                             MemHandle* handle_out, uint8_t palette_flags, int32_t count) {
  if (count < 1 || count > 256) return nullptr;
  // Six bytes a colour are its five data bytes and its name's terminator; the 3 covers the flag
  // byte, the count byte and the palette name's terminator. Two colours without names give 15.
  uint32_t size = 6 * uint32_t(count) + 3 + text_size(palette_name) - 1;
  for (int32_t i = 0; i < count; ++i) {
    size += text_size(colour_names ? colour_names[i] : nullptr) - 1;
  }
  MemHandle handle = 0;
  auto* record = static_cast<uint8_t*>(mem4_alloc(uint64_t(size) + kPaletteChunkHeader, &handle));
  if (!record) return nullptr;
  std::memset(record, 0, kPaletteChunkHeader);
  record[5] = 'P';
  record[6] = 101;
  std::memcpy(record + 8, &size, 4);
  record[12] = palette_flags;
  // Stored less one so that 256 colours fit in a byte.
  record[13] = uint8_t(count - 1);
  uint8_t* p = record + 14;
  for (int32_t i = 0; i < count; ++i, p += 5) {
    uint32_t c = colours[i];
    p[0] = uint8_t(c >> 24);
    p[1] = uint8_t(c >> 16);
    p[2] = uint8_t(c >> 8);
    p[3] = uint8_t(c);
    p[4] = colour_flags ? colour_flags[i] : 0;
  }
  char* text = text_append(palette_name, reinterpret_cast<char*>(p));
  for (int32_t i = 0; i < count; ++i) {
    text = text_append(colour_names ? colour_names[i] : nullptr, text);
  }
  if (handle_out) *handle_out = handle;
  return record;
}

int32_t palette_chunk_read(const uint8_t* chunk, uint32_t* colours_out, uint8_t* flags_out,
                           const char** names_out) {
  const int32_t count = chunk[13] + 1;
  const uint32_t size = data_size_field(chunk);
  const uint32_t colour_bytes = 2 + 5 * uint32_t(count);
  // Demands at least one terminator per name, which also guarantees that the colour bytes and the
  // start of the texts lie inside the record before the scan below.
  if (size < colour_bytes + 1 + uint32_t(count)) return 0;
  const uint8_t* end = chunk + kPaletteChunkHeader + size;
  const uint8_t* colours = chunk + 14;
  // Every name must end inside the record before anything is handed out.
  const uint8_t* text = colours + 5 * count;
  for (int32_t i = 0; i <= count; ++i) {
    text = text_end(text, end);
    if (!text) return 0;
  }
  text = colours + 5 * count;
  for (int32_t i = 0; i <= count; ++i) {
    if (names_out) names_out[i] = reinterpret_cast<const char*>(text);
    text = text_end(text, end);
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* c = colours + 5 * i;
    uint32_t word = uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3];
    if (word <= 0xFFFE) word = kOpaqueBlack;
    if (colours_out) colours_out[i] = word;
    if (flags_out) flags_out[i] = c[4];
  }
  return count;
}

void resolve_linked_colours(ColourPageTable* table, const ColourPageTable* fallback) {
  for (uint32_t* page : table->pages) {
    if (!page) continue;
    // Entries are overwritten as the loop goes, so a link to an earlier entry finds its final
    // colour in one look-up, while a link to a later one still follows the chain. Changing the
    // order can change where long or circular chains end.
    for (int i = 0; i < 256; ++i) page[i] = resolve_entry(table, fallback, page[i]);
  }
}
