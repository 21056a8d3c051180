// Texts by number: every text the program shows is a TextId looked up at run time in a text
// set ('BASE' for the GUI texts, 'HELP' for the help texts). The built-in English tables are
// loaded first; language files (key = "text" entries) loaded after them are found first, so a
// translation wins and the English text is the fallback. Texts live in chains of text blocks in
// handle memory (at most 100 entries and two 1,024-byte data areas per block).
//
// Parity rule: a text with an odd number that comes from a text table or a language file is
// stored already converted into the external encoding of the active charmap (ready to draw or
// hand to the display); even-numbered texts and key names are in the internal text form.
// text_by_id answers both kinds; callers check text_id_is_encoded() where the form matters.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"
#include "foundation/tag.h"

using TextId = uint32_t;

// True for the numbers whose texts are stored in the external (charmap) encoding.
constexpr bool text_id_is_encoded(TextId id) { return (id & 1) != 0; }

constexpr uint32_t kTextAreaSize = 1024;
constexpr uint32_t kTextBlockEntries = 100;
constexpr uint32_t kTextMaxLength = 1023;

// Two chain heads: the texts and the key names of the set's numbers.
struct TextSet {
  MemHandle texts;
  MemHandle keys;
};

// An entry of a built-in table; an entry with number 0 ends the table.
struct TextTableEntry {
  uint32_t number;
  uint32_t reserved;
  const char* text;
};

struct TextBlock {
  MemHandle next;
  Tag set_id;
  uint32_t lowest;
  uint32_t highest;
  MemHandle index;
  MemHandle data_b;
  MemHandle data_a;
  uint32_t index_length;
  uint32_t length_b;
  uint32_t length_a;
};

struct TextIndexEntry {
  uint32_t number;
  MemHandle data;
  uint32_t offset;
};

struct TextPendingEntry {
  uint32_t number;
  uint32_t reserved;
  uint32_t offset;  // in area A, or in area B with bit 31 set
};

constexpr uint32_t kTextFlagKeyRead = 2;    // a key was read, '=' expected
constexpr uint32_t kTextFlagValueOpen = 4;  // a value is open, strings may follow
constexpr uint32_t kTextInAreaB = 0x80000000u;

// The work record of every parse (one global record; parses never nest).
struct TextBlockBuilder {
  uint8_t* read_buffer;
  const char* path;
  int32_t bytes_left;
  uint32_t number;
  Tag set_id;
  int32_t pending;
  int32_t text_length;
  int32_t state;
  uint32_t flags;
  int32_t used_a;
  int32_t used_b;
  MemHandle key_chain;
  MemHandle head;
  char area_a[kTextAreaSize];
  char area_b[kTextAreaSize];
  TextPendingEntry entries[kTextBlockEntries];
  char text[kTextMaxLength + 1];
};

TextSet* text_set_base();
TextSet* text_set_help();

// The text of a number (null set: the base set); the set id out receives the language of the
// block it was found in ('ENGL' for the built-in texts). Null when no block holds the number.
// A number that the loaded base or help set lacks is logged as the error
// "missing text BASE 16399" (the set's tag and the decimal number), once per number and run.
const char* text_by_id(const TextSet* set, TextId number, Tag* set_id_out);
// The same search without the missing-text error, for the tools that walk numbers a set may
// lack (the language-file check, the localized text file).
const char* text_find(const TextSet* set, TextId number, Tag* set_id_out);
const char* base_text_by_id(TextId number);
TextId id_by_text(MemHandle head, const char* text);

Status texts_load(TextSet* set, const TextTableEntry* key_table, const TextTableEntry* text_table,
                  Tag set_tag);
// flag 1 for a key table, 0 for a text table.
Status text_table_parse(const TextTableEntry* table, MemHandle* head, int flag);
Status text_file_parse(int descriptor, Tag language, MemHandle key_chain, MemHandle* head,
                       const char* path);
void text_set_clear(TextSet* set);
void text_set_release(TextSet* set);
MemHandle text_blocks_release(MemHandle head, uint32_t count);
Status text_block_finish(TextBlockBuilder* builder);
Status text_entry_add(TextBlockBuilder* builder, int flag);

// A standalone text object for the help-manual compiler: a handle block with the head
// {0, length of the text that follows, value1, value2, value3, flags} and the converted text.
void* text_object_new(const char* text, uint32_t length, uint32_t value1, uint32_t value2,
                      uint32_t value3, uint32_t flags, MemHandle* handle_out);
void texts_english_table_set(const TextTableEntry* table);
const TextTableEntry* texts_english_table();
// A label without its bracketed tail and its '%' markers (the text itself when it has neither).
const char* text_plain_label(const char* text, char* buffer, uint32_t capacity);

TextBlockBuilder* text_builder();
// The new-key collector of the language-file check: identifiers no key table knows are added to
// it under counter + 1. Null to remove it.
void text_key_collector_set(TextBlockBuilder* collector, uint32_t* counter);
void text_key_collector_get(TextBlockBuilder** collector, uint32_t** counter);
