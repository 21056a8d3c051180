// Stored palettes and colour pages. A palette lives in handle memory as an attribute record
// ('P', subtag 101): the 12-byte attribute header, a palette flag byte, the colour count less
// one, five bytes a colour (A, R, G, B, flag), the palette name and one name per colour, each
// zero-terminated. Pictures refer to palette entries through colour pages, 256 pages of 256
// words; a page entry may itself refer to another entry (a linked colour) until it is resolved.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"

constexpr uint32_t kPaletteChunkHeader = 12;  // attribute header before the palette data
constexpr uint32_t kOpaqueBlack = 0xFF000000;

struct ColourPageTable {
  uint32_t* pages[256];  // null for an absent page
};

inline bool word_is_palette_reference(uint32_t w) { return w - 0x10000u <= 0xFEFFFFu; }

// Builds the record from count (1 to 256) colour words. Names, flags and the name array may be
// null (empty names, zero flags). Answers the record, or null when handle memory fails; on
// success the record's handle goes through handle_out when that is given.
uint8_t* palette_chunk_build(const uint32_t* colours, const char* palette_name,
                             const uint8_t* colour_flags, const char* const* colour_names,
                             MemHandle* handle_out, uint8_t palette_flags, int32_t count);

// Reads a record: colours as pixel words (a stored colour at or below 0xFFFE reads as opaque
// black), the colour flags, and pointers into the record: the palette name first, then one per
// colour. Answers the colour count, or 0 when the record's size does not hold the count of
// colours and every name with its terminator (nothing is written then).
int32_t palette_chunk_read(const uint8_t* chunk, uint32_t* colours_out, uint8_t* flags_out,
                           const char** names_out);

// Resolves the linked colours of every page of table in place, in page and index order; pages
// missing from table are looked up in fallback (may be null). A link to a missing page gives
// opaque black; chains longer than four look-ups (also circular ones) end in opaque black.
void resolve_linked_colours(ColourPageTable* table, const ColourPageTable* fallback);
