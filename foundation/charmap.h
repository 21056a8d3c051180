// Charmaps: translation between the internal text form and one external byte encoding (the
// display's fonts, file names, the clipboard, texts for other programs), read from a charmap
// file (".cst") that lists external byte sequences and the internal characters they stand for.
// A charmap can describe an 8-bit code page, a multi-byte encoding and shift states entered by
// escape sequences; it also ranks the 7-bit characters for sorting names.
//
// Two charmaps exist: the main one (the display's encoding; every encode and decode goes through
// it) and the UTF-8 one (turns UTF-8 text of language files into the internal form on an 8-bit
// display). With no file loaded a charmap is empty: encoding writes plain 7-bit text and
// decoding keeps printable ASCII.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"

struct CharmapDecodeNode {
  MemHandle self;
  uint8_t half_page[2];  // for bytes 0x00-0x7F and 0x80-0xFF; 255 none
  uint8_t unused[2];
};

// Decode half-pages, encode pages, storage pages and sequence pages share one shape.
struct CharmapPage {
  MemHandle self;
  union {
    uint16_t entries[128];
    uint8_t bytes[256];
  };
};

constexpr uint32_t kCharmapEmpty = 1;  // initial state of an empty (pass-through) charmap

struct Charmap {
  CharmapDecodeNode* decode_nodes[128];
  CharmapPage* half_pages[128];
  uint8_t state_roots[8];  // 0x80 none
  CharmapPage* storage[32];
  CharmapPage* encode_pages[127];
  CharmapPage* sequences[32];
  uint16_t shift_table[64];  // from-state * 8 + to-state; 0xFFFF none
  uint8_t order[128];
  uint8_t folded_order[128];
  uint32_t initial_state;  // state * 4096, or kCharmapEmpty
};

// The tokenizer's state while one file is read, kept across chunks.
struct CharmapParseState {
  const uint8_t* chunk;
  uint32_t chunk_length;
  uint16_t token_state;
  uint16_t item_flags;
  uint16_t nodes_used;
  uint16_t half_pages_used;
  uint16_t encode_pages_used;
  uint16_t storage_position;
  uint16_t decode_value;
  uint16_t next_rank;
  int32_t sequences_used;
  int32_t item_state;
  int32_t target_state;
  uint8_t bytes[7];
  uint8_t side_length;
  uint8_t side[64];
  int32_t hex_value;
  uint8_t pending_state;  // state letter read outside an item's bytes (initial-state token)
  Charmap* charmap;
};

Charmap* charmap_main();
Charmap* charmap_utf8();
// True when the display takes UTF-8 (set by charmap_load).
bool charmap_display_utf8();
// The charmap between the internal form and UTF-8: the main one when the display takes UTF-8
// (the UTF-8 charmap is then not read a second time), else the UTF-8 charmap.
const Charmap* charmap_utf8_in_effect();

void charmap_init(Charmap* map);
void charmap_clear(Charmap* map);
void charmap_load();
// Starts a parse of one file into map (initial state 0).
void charmap_parse_begin(CharmapParseState* state, Charmap* map);
Status charmap_parse(CharmapParseState* state);
Status charmap_add_item(CharmapParseState* state);
// Reads a whole charmap file into map; 0, or the status that ended the reading (8 when the file
// cannot be opened). A failing final item empties the charmap.
Status charmap_read_file(Charmap* map, const char* path);
void charmap_finish_order(Charmap* map);

Status charmap_encode(const char* text, char* destination, uint32_t capacity,
                      uint32_t* written_out);
Status text_encode_into(const char* text, char* destination, uint32_t capacity,
                        uint32_t* written_out);
Status text_encode(const char* text, char* destination, uint32_t capacity);
// An internal text in the display's encoding, for a window title or a caption drawn as it is:
// through the active charmap; a text that does not fit is cut after its last whole character.
void text_display_encode(const char* text, char* destination, uint32_t capacity);
Status text_decode(const char* external, char* destination, uint32_t capacity,
                   uint32_t* written_out);
Status charmap_decode(const char* external, char* destination, uint32_t capacity);
// The same conversions through a given charmap.
Status charmap_encode_with(const Charmap* map, const char* text, char* destination,
                           uint32_t capacity, uint32_t* written_out);
Status charmap_decode_with(const Charmap* map, const char* external, char* destination,
                           uint32_t capacity, uint32_t* written_out, bool fallback);
uint32_t text_utf8_char_convert(char* buffer, uint32_t position);
void text_dump(uint32_t flags, MemHandle block, uint32_t offset, const HandleTable* table);
