// Text blocks: building them from built-in tables, lookups by number and by text, loading and
// releasing sets, standalone text objects and plain labels.
#include "foundation/text_sets.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/charmap.h"
#include "foundation/data_tree.h"
#include "foundation/language_list.h"
#include "foundation/log.h"
#include "foundation/text_chars.h"
#include "foundation/text_string.h"

namespace {
// Packs numbered texts into blocks of handle memory and finds them again by number or by content.
// text_entry_add gathers entries in a work record until a limit is reached, and text_block_finish
// turns them into a block at the head of the chain. Lookups walk from that head, so what was
// loaded last is found first. texts_load depends on this: the built-in or English texts go in
// before a translation. The table parser works in the one global builder, so one parse must end
// before the next begins.
TextSet g_base_set = {0, 0};
TextSet g_help_set = {0, 0};
TextBlockBuilder g_builder;
const TextTableEntry* g_english_table = nullptr;

const TextBlock* block_at(MemHandle handle) {
  return static_cast<const TextBlock*>(mem4_block(mem4_root(nullptr), handle));
}

void* handle_address(MemHandle handle) { return mem4_block(mem4_root(nullptr), handle); }

// Prepares the record to extend the chain at head. The buffers keep their old bytes, because the
// used counts and pending decide which of them are valid.
void builder_reset(TextBlockBuilder* b, Tag set_id, MemHandle head) {
  b->set_id = set_id;
  b->head = head;
  b->pending = 0;
  b->text_length = 0;
  b->number = 0;
  b->state = 0;
  b->flags = 0;
  b->used_a = 0;
  b->used_b = 0;
}

// Encodes the zero-separated pieces of the text buffer into area B from offset on; false when
// a piece does not fit.
bool encode_pieces(TextBlockBuilder* b, uint32_t stored_length) {
  uint32_t at = 0;
  while (at < stored_length) {
    const char* piece = b->text + at;
    // A stored text may consist of several strings, each with its own terminator: "ab", 0, "cd", 0
    // has a stored length of 6 and gives pieces at 0 and 3.
    uint32_t piece_length = uint32_t(std::strlen(piece)) + 1;
    uint32_t free_bytes = kTextAreaSize - uint32_t(b->used_b);
    uint32_t written = 0;
    if (free_bytes == 0 ||
        charmap_encode(piece, b->area_b + b->used_b, free_bytes, &written) != STATUS_OK) {
      return false;
    }
    // The + 1 steps past the terminator, so the next piece starts right behind it and the pieces
    // stay zero-separated in area B.
    b->used_b += int32_t(written + 1);
    at += piece_length;
  }
  return true;
}
}  // namespace

TextSet* text_set_base() { return &g_base_set; }
TextSet* text_set_help() { return &g_help_set; }
TextBlockBuilder* text_builder() { return &g_builder; }

namespace {
TextBlockBuilder* g_collector = nullptr;
uint32_t* g_collector_counter = nullptr;
}  // namespace

// The two pointers are kept as they are, so both objects must live until the collector is replaced
// or removed.
void text_key_collector_set(TextBlockBuilder* collector, uint32_t* counter) {
  g_collector = collector;
  g_collector_counter = counter;
}

void text_key_collector_get(TextBlockBuilder** collector, uint32_t** counter) {
  *collector = g_collector;
  *counter = g_collector_counter;
}

// The result points into the block's own data and is lost once the set is released. set_id_out
// stays untouched when no entry matches.
const char* text_find(const TextSet* set, TextId number, Tag* set_id_out) {
  if (!set) set = &g_base_set;
  MemHandle handle = set->texts;
  while (handle) {
    const TextBlock* block = block_at(handle);
    if (!block) return nullptr;
    // The range merely rules blocks out quickly. A block holding 10 and 90 also lets 50 through,
    // so the index still has to be searched, and a miss goes on to the next, older block.
    if (number >= block->lowest && number <= block->highest && block->index) {
      auto* index = static_cast<const TextIndexEntry*>(handle_address(block->index));
      if (!index) return nullptr;
      uint32_t entries = block->index_length / sizeof(TextIndexEntry);
      for (uint32_t i = 0; i < entries; ++i) {
        if (index[i].number != number) continue;
        if (set_id_out) *set_id_out = block->set_id;
        auto* data = static_cast<const char*>(handle_address(index[i].data));
        return data ? data + index[i].offset : nullptr;
      }
    }
    handle = block->next;
  }
  return nullptr;
}

namespace {
// The (set tag, number) pairs already logged as missing.
std::vector<uint64_t> g_missing_logged;

// Logs a number the loaded base or help set lacks, once per number and run. A set with no
// texts at all (not loaded yet, or a help file that is not installed) logs nothing.
void missing_text_log(const TextSet* set, TextId number) {
  const char* tag_name = set == &g_base_set ? "BASE" : set == &g_help_set ? "HELP" : nullptr;
  if (!tag_name || !set->texts) return;
  // Bit 32 tells the two sets apart, so number 5 is kept as 5 for the base set and as 0x100000005
  // for the help set.
  uint64_t key = (uint64_t(set == &g_help_set) << 32) | number;
  auto at = std::lower_bound(g_missing_logged.begin(), g_missing_logged.end(), key);
  if (at != g_missing_logged.end() && *at == key) return;
  // Inserting at the lower bound keeps the vector sorted, which the binary search above needs.
  g_missing_logged.insert(at, key);
  // The longest line, with a ten-digit number, takes 28 characters and the terminator.
  char line[40];
  std::snprintf(line, sizeof line, "missing text %s %u", tag_name, unsigned(number));
  log_error(line);
}
}  // namespace

const char* text_by_id(const TextSet* set, TextId number, Tag* set_id_out) {
  if (!set) set = &g_base_set;
  const char* text = text_find(set, number, set_id_out);
  if (!text) missing_text_log(set, number);
  return text;
}

const char* base_text_by_id(TextId number) { return text_by_id(&g_base_set, number, nullptr); }

// Returns 0 when nothing matches. The stored bytes are compared, so an encoded text is found only
// by its encoded form, and of a text with several pieces just the first one counts. With
// duplicates the newest block wins.
TextId id_by_text(MemHandle head, const char* text) {
  for (MemHandle handle = head; handle;) {
    const TextBlock* block = block_at(handle);
    if (!block) return 0;
    auto* index = static_cast<const TextIndexEntry*>(handle_address(block->index));
    if (!index) return 0;
    uint32_t entries = block->index_length / sizeof(TextIndexEntry);
    for (uint32_t i = 0; i < entries; ++i) {
      auto* data = static_cast<const char*>(handle_address(index[i].data));
      if (data && std::strcmp(data + index[i].offset, text) == 0) return index[i].number;
    }
    handle = block->next;
  }
  return 0;
}

// Turns the pending entries into a block and makes it the new b->head; the caller has to take the
// chain's head from there. If memory runs out, the collected entries are discarded and the chain
// stays as it was.
Status text_block_finish(TextBlockBuilder* b) {
  if (b->pending == 0) {
    b->used_a = 0;
    b->used_b = 0;
    return STATUS_OK;
  }
  MemHandle block_handle = 0, a_handle = 0, b_handle = 0, index_handle = 0;
  auto* block = static_cast<TextBlock*>(mem4_alloc(sizeof(TextBlock), &block_handle));
  void* data_a = nullptr;
  void* data_b = nullptr;
  if (block && b->used_a > 0) {
    data_a = mem4_alloc(uint64_t(b->used_a), &a_handle);
    if (data_a) std::memcpy(data_a, b->area_a, size_t(b->used_a));
  }
  if (block && b->used_b > 0) {
    data_b = mem4_alloc(uint64_t(b->used_b), &b_handle);
    if (data_b) std::memcpy(data_b, b->area_b, size_t(b->used_b));
  }
  uint32_t index_length = uint32_t(b->pending) * sizeof(TextIndexEntry);
  auto* index = block ? static_cast<TextIndexEntry*>(mem4_alloc(index_length, &index_handle))
                      : nullptr;
  // The index refers to both areas, so a block missing any part is useless. What was allocated is
  // freed again before anything is linked into the chain.
  if (!block || !index || (b->used_a > 0 && !data_a) || (b->used_b > 0 && !data_b)) {
    for (MemHandle h : {block_handle, a_handle, b_handle, index_handle}) {
      if (h) mem4_free(h);
    }
    b->pending = 0;
    b->used_a = 0;
    b->used_b = 0;
    return STATUS_NO_MEMORY;
  }
  // The start values are reversed so that the first entry replaces both.
  uint32_t lowest = 0xFFFFFFFFu, highest = 0;
  for (int32_t i = 0; i < b->pending; ++i) {
    const TextPendingEntry& e = b->entries[i];
    index[i].number = e.number;
    // Bit 31 selects the area and is stripped from the offset: 0x80000010 becomes handle B with
    // offset 0x10, and 0x10 becomes handle A with the same offset.
    index[i].data = (e.offset & kTextInAreaB) ? b_handle : a_handle;
    index[i].offset = e.offset & ~kTextInAreaB;
    if (e.number < lowest) lowest = e.number;
    if (e.number > highest) highest = e.number;
  }
  block->next = b->head;
  block->set_id = b->set_id;
  block->lowest = lowest;
  block->highest = highest;
  block->index = index_handle;
  block->data_b = b_handle;
  block->data_a = a_handle;
  block->index_length = index_length;
  block->length_b = uint32_t(b->used_b);
  block->length_a = uint32_t(b->used_a);
  // The head moves last, when the block is completely filled in.
  b->head = block_handle;
  b->pending = 0;
  b->used_a = 0;
  b->used_b = 0;
  return STATUS_OK;
}

// Stores the number and text held in the record as one pending entry, finishing the current block
// first when the entry does not fit. STATUS_NONE means that the text could not be encoded even
// into an empty area B. A caller must take the head from b->head afterwards, since any call may
// have added a block.
Status text_entry_add(TextBlockBuilder* b, int flag) {
  if (b->pending >= int32_t(kTextBlockEntries)) {
    Status status = text_block_finish(b);
    if (status != STATUS_OK) return status;
  }
  // At the limit of 1023 the terminator lands in the last byte of the text buffer.
  if (b->text_length > int32_t(kTextMaxLength)) b->text_length = kTextMaxLength;
  b->text[b->text_length] = 0;
  uint32_t stored = uint32_t(b->text_length) + 1;
  uint32_t offset;
  // Key tables come with flag 1, which keeps odd-numbered key names in area A unconverted.
  if (flag == 0 && text_id_is_encoded(b->number)) {
    offset = uint32_t(b->used_b) | kTextInAreaB;
    int32_t used_before = b->used_b;
    if (!encode_pieces(b, stored)) {
      // Area B was empty already, so a fresh block would offer no more room.
      if (used_before == 0) {
        b->used_b = 0;
        return STATUS_NONE;
      }
      // Pieces encoded before the failure are dropped, and the earlier entries go out as a block
      // of their own. The second attempt then starts at offset 0, which is why the new offset is
      // the area bit alone.
      b->used_b = used_before;
      Status status = text_block_finish(b);
      if (status != STATUS_OK) return status;
      offset = kTextInAreaB;
      if (!encode_pieces(b, stored)) {
        b->used_b = 0;
        return STATUS_NONE;
      }
    }
  } else {
    // With 1000 bytes used, a text of 30 characters needs 31 and would end at 1031, so the block
    // is finished and the text goes to offset 0. One stored text is at most 1024 bytes and so fits
    // an empty area.
    if (uint32_t(b->used_a) + stored > kTextAreaSize) {
      Status status = text_block_finish(b);
      if (status != STATUS_OK) return status;
    }
    offset = uint32_t(b->used_a);
    std::memcpy(b->area_a + b->used_a, b->text, stored);
    b->used_a += int32_t(stored);
  }
  TextPendingEntry& entry = b->entries[b->pending];
  entry.number = b->number;
  entry.reserved = 0;
  entry.offset = offset;
  b->pending += 1;
  b->number = 0;
  b->text_length = 0;
  return STATUS_OK;
}

// Frees blocks from the head on, count of them or the whole chain when count is 0, and returns the
// head of what remains. The caller must store that result, because the old head is no longer
// valid.
MemHandle text_blocks_release(MemHandle head, uint32_t count) {
  uint32_t released = 0;
  while (head && (count == 0 || released < count)) {
    const TextBlock* block = block_at(head);
    if (!block) return 0;
    // The link must be read before the block that holds it is freed.
    MemHandle next = block->next;
    for (MemHandle h : {block->index, block->data_a, block->data_b}) {
      if (h) mem4_free(h);
    }
    mem4_free(head);
    head = next;
    ++released;
  }
  return head;
}

namespace {
// Releases the blocks a failed parse put in front of the chain it started from.
void release_new_blocks(MemHandle head, MemHandle original) {
  // New blocks are put in front, so those before the original head belong to the failed parse. The
  // older ones stay untouched.
  while (head && head != original) {
    const TextBlock* block = block_at(head);
    if (!block) return;
    MemHandle next = block->next;
    text_blocks_release(head, 1);
    head = next;
  }
}
}  // namespace

// Appends the table's entries to the chain at *head, with flag deciding whether odd numbers are
// encoded. *head changes only on success; on failure the blocks added so far are released and the
// caller's chain is as before.
Status text_table_parse(const TextTableEntry* table, MemHandle* head, int flag) {
  TextBlockBuilder* b = &g_builder;
  builder_reset(b, kLanguageEnglish, *head);
  for (const TextTableEntry* e = table; e->number; ++e) {
    b->number = e->number;
    b->flags = kTextFlagValueOpen;
    int32_t length = 0;
    if (e->text) {
      for (const uint8_t* s = reinterpret_cast<const uint8_t*>(e->text); *s; ++s) {
        uint8_t c = *s;
        char out[2];
        int n = 1;
        out[0] = char(c);
        // Each byte from 0x80 up becomes its own "\?" pair, so a two-byte UTF-8 character turns
        // into two of them.
        if (c >= 0x80) {
          out[0] = '\\';
          out[1] = '?';
          n = 2;
        } else if (c < 0x20) {
          uint8_t letter = kControlEscapeLetters[c];
          // A blank in the letter table marks a control byte without an escape, which becomes a
          // space.
          if (letter != ' ') {
            out[0] = '\\';
            out[1] = char(letter);
            n = 2;
          } else {
            out[0] = ' ';
          }
        }
        // An escape pair is not split at the limit: at length 1022 a pair would reach 1024, so the
        // text ends there. The shortened text is still stored.
        if (length + n > int32_t(kTextMaxLength)) break;
        std::memcpy(b->text + length, out, size_t(n));
        length += n;
      }
    }
    b->text_length = length;
    Status status = text_entry_add(b, flag);
    if (status != STATUS_OK) {
      // Entries still waiting in the record are dropped along with the blocks already built.
      b->pending = 0;
      release_new_blocks(b->head, *head);
      return status;
    }
  }
  Status status = text_block_finish(b);
  if (status != STATUS_OK) {
    release_new_blocks(b->head, *head);
    return status;
  }
  *head = b->head;
  return STATUS_OK;
}

// Forgets the chains without freeing their blocks; text_set_release is the one that frees them.
void text_set_clear(TextSet* set) {
  if (!set) set = &g_base_set;
  set->texts = 0;
  set->keys = 0;
}

void text_set_release(TextSet* set) {
  if (!set) set = &g_base_set;
  text_blocks_release(set->texts, 0);
  text_blocks_release(set->keys, 0);
  set->texts = 0;
  set->keys = 0;
}

namespace {
// Parses the language file of a language and set into the set's texts chain; 8 when the file
// does not open, else the parse's status.
Status parse_language_file(TextSet* set, Tag language, Tag set_tag) {
  char path[kPathSize];
  if (lang_file_path(path, language, set_tag) != STATUS_OK) return STATUS_FAILED;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return STATUS_FAILED;
  // The key names go along with the file, so the set's key chain has to be filled before this
  // call.
  Status status = text_file_parse(fd, language, set->keys, &set->texts, path);
  close(fd);
  return status;
}
}  // namespace

// Loads the key names, then the English texts from the table or, without one, from the English
// file, and then at most one further language unless set_tag is 0. The heads are zeroed without
// freeing, so a set that still owns blocks must be released first. A language file that fails does
// not change the returned status.
Status texts_load(TextSet* set, const TextTableEntry* key_table, const TextTableEntry* text_table,
                  Tag set_tag) {
  if (!set) set = &g_base_set;
  set->texts = 0;
  set->keys = 0;
  if (key_table) {
    Status status = text_table_parse(key_table, &set->keys, 1);
    if (status != STATUS_OK) return status;
  }
  if (text_table) {
    Status status = text_table_parse(text_table, &set->texts, 0);
    if (status != STATUS_OK) {
      // Releases the key chain as well, so a failed load leaves an empty set.
      text_set_release(set);
      return status;
    }
    if (set_tag == 0) return STATUS_OK;
  } else {
    if (set_tag == 0) return STATUS_OK;
    parse_language_file(set, kLanguageEnglish, set_tag);
  }
  Tag forced = language_forced();
  // A forced language replaces the search through the list. If its file fails, no other language
  // is tried and the English texts remain.
  if (forced) {
    if (forced != kLanguageEnglish) parse_language_file(set, forced, set_tag);
    return STATUS_OK;
  }
  for (int i = 0; i < language_count(); ++i) {
    Tag language = language_at(i);
    if (set_tag == make_tag("BASE") && language == kLanguageEnglish) continue;
    // The order of the list is the order of preference, as the first file that parses ends the
    // search.
    if (parse_language_file(set, language, set_tag) == STATUS_OK) break;
  }
  return STATUS_OK;
}

void texts_english_table_set(const TextTableEntry* table) { g_english_table = table; }
const TextTableEntry* texts_english_table() { return g_english_table; }

namespace {
bool is_accent(uint8_t c) {
  return c == '\'' || c == ':' || c == ';' || c == '`' || c == '^' || c == '~';
}
}  // namespace

// The length counts input bytes and zero bytes among them are skipped. Null is returned when the
// allocation fails; otherwise the caller owns the block behind handle_out.
void* text_object_new(const char* text, uint32_t length, uint32_t value1, uint32_t value2,
                      uint32_t value3, uint32_t flags, MemHandle* handle_out) {
  // Accent pairs grow by one byte each, so the text is converted first and the object sized to
  // hold it whole; the head's length word is the converted length.
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  std::vector<uint8_t> out;
  out.reserve(size_t(length) + 16);
  for (uint32_t i = 0; i < length;) {
    uint8_t c = s[i];
    if (c == 0) {
      ++i;
      continue;
    }
    if (c == '\\' && i + 1 < length) {
      // An escape whose letter takes a base character is copied as three bytes, so the base is not
      // mistaken for an accent of its own. At the end of the input two bytes must do.
      uint32_t take = (char_class(s[i + 1]) & kCharTakesBase) && i + 2 < length ? 3 : 2;
      out.insert(out.end(), s + i, s + i + take);
      i += take;
      continue;
    }
    if (is_accent(c) && i + 1 < length) {
      uint8_t next = s[i + 1];
      // An accent before a visible character becomes an escape: 'e turns into \'e, two bytes into
      // three.
      if (next > 0x20) {
        out.insert(out.end(), {uint8_t('\\'), c, next});
        i += 2;
        continue;
      }
      // A line break after an accent is kept, so the accent is copied alone below and the break is
      // handled in the next round.
      if (next != '\n' && next != '\r') {
        out.push_back(c);
        i += 2;  // the blank or control byte after the accent is dropped
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  if ((flags & (1u << 23)) && !out.empty() && out.back() == ' ') out.pop_back();
  uint32_t n = uint32_t(out.size());
  MemHandle handle = 0;
  // Six 32-bit words make a head of 24 bytes, and the 25th byte is for the terminator.
  auto* object = static_cast<uint32_t*>(mem4_alloc(uint64_t(n) + 25, &handle));
  if (handle_out) *handle_out = handle;
  if (!object) return nullptr;
  object[0] = 0;
  object[1] = n;
  object[2] = value1;
  object[3] = value2;
  object[4] = value3;
  object[5] = flags;
  uint8_t* body = reinterpret_cast<uint8_t*>(object + 6);
  if (n) std::memcpy(body, out.data(), n);
  body[n] = 0;
  return object;
}

// The first pass only looks for something to remove, so an unchanged label is returned as the
// caller's own pointer and the buffer stays unused. "Save %a (x)" gives "Save": the marker goes
// with the blank behind it, the bracket ends the copy and the last blank is cut.
const char* text_plain_label(const char* text, char* buffer, uint32_t capacity) {
  bool needs = false;
  for (uint32_t p = 0; text[p];) {
    uint8_t c = uint8_t(text[p]);
    if (c == '(') needs = true;
    if (c == '%' && ((text[p + 1] | 0x20) >= 'a' && (text[p + 1] | 0x20) <= 'z')) needs = true;
    // Stepping by whole characters hides an escaped bracket or percent sign from both tests.
    p = text_next_char(text, p);
  }
  if (!needs) return text;
  if (capacity == 0) return buffer;
  uint32_t used = 0;
  for (uint32_t p = 0; text[p];) {
    uint8_t c = uint8_t(text[p]);
    if (c == '(') break;
    if (c == '%' && ((text[p + 1] | 0x20) >= 'a' && (text[p + 1] | 0x20) <= 'z')) {
      p += 2;
      if (text[p] == ' ') ++p;
      continue;
    }
    uint32_t next = text_next_char(text, p);
    // Copies whole characters and keeps one byte for the terminator, so a short buffer does not
    // split an escape or a UTF-8 sequence.
    if (used + (next - p) > capacity - 1) break;
    std::memcpy(buffer + used, text + p, next - p);
    used += next - p;
    p = next;
  }
  if (used > 0 && buffer[used - 1] == ' ') --used;
  buffer[used] = 0;
  return buffer;
}
