// Charmap records, the charmap-file tokenizer and item builder, and loading.
#include "foundation/charmap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "foundation/data_tree.h"
#include "foundation/language_list.h"
#include "foundation/log.h"
#include "foundation/service_hooks.h"
#include "foundation/text_chars.h"

namespace {
// g_main_map is what charmap_load fills from the first readable candidate file; g_utf8_map is
// filled only when g_display_utf8 is false, and otherwise stays empty while the main map serves
// for both.
Charmap g_main_map;
Charmap g_utf8_map;
bool g_display_utf8 = false;
bool g_maps_ready = false;

// States of token_step. Each must fit in eight bits, because the high byte of token_state keeps
// the state to return to after a comment.
enum TokenState : uint16_t {
  kTokStart,
  kTokSlash,
  kTokComment,
  kTokCommentStar,
  kTokHex,
  kTokAfterMark,
  kTokMarkSlash,
  kTokSide,
  kTokShiftTarget,
  kTokShiftBackslash,
};

// Layout of item_flags: the low three bits count the external bytes (at most 7), bit 3 marks a
// shift item, and the two top bits say which directions the item defines.
constexpr uint16_t kItemShift = 0x08;
constexpr uint16_t kItemEncode = 0x40;
constexpr uint16_t kItemDecode = 0x80;
constexpr uint16_t kItemByteCount = 0x07;
// Marks for "nothing here yet", each outside the numbers really stored: half pages and decode
// nodes are numbered 0 to 127, so neither 255 nor 0x80 can be one of them.
constexpr uint8_t kUnranked = 127;
constexpr uint8_t kNoHalfPage = 255;
constexpr uint8_t kNoRoot = 0x80;

// Must run before a map is used or loaded: charmap_init zeroes the page pointers without freeing,
// so a first call after loading would drop the loaded pages. The flag makes later calls do
// nothing.
void ensure_maps() {
  if (g_maps_ready) return;
  g_maps_ready = true;
  // Until a charmap file is read, names still sort: the 7-bit characters rank in byte order.
  charmap_init(&g_main_map);
  charmap_finish_order(&g_main_map);
  charmap_init(&g_utf8_map);
  charmap_finish_order(&g_utf8_map);
}

// Comment return targets live in the high byte of the token state.
uint16_t token_of(const CharmapParseState* s) { return s->token_state & 0xff; }
void token_set(CharmapParseState* s, uint16_t token) {
  s->token_state = uint16_t((s->token_state & 0xff00) | token);
}
// Saves return_to in the high byte, which token_set leaves alone while the comment runs. A comment
// after a mark gives 0x0502, its star 0x0503, and comment_end shifts that down to 5,
// kTokAfterMark.
void comment_begin(CharmapParseState* s, uint16_t return_to) {
  s->token_state = uint16_t((return_to << 8) | kTokComment);
}
void comment_end(CharmapParseState* s) { s->token_state = uint16_t(s->token_state >> 8); }

// T to Z, in either case, name the states 1 to 7; 0 means no state letter. None of them is a
// hexadecimal digit, so the two kinds of token cannot be confused.
int state_letter(uint8_t c) {
  uint8_t upper = kUpperCaseTable[c];
  return (upper >= 'T' && upper <= 'Z') ? upper - 'T' + 1 : 0;
}

bool is_hex(uint8_t c) { return c < 0x80 && (char_class(c) & kCharHexDigit); }

// Allocates a page and keeps its handle in self, which charmap_clear needs to free it. The rest of
// the page is not set here; the caller must fill it before use.
template <typename T>
T* page_new(uint64_t size) {
  MemHandle handle = 0;
  auto* page = static_cast<T*>(mem4_alloc(size, &handle));
  if (page) page->self = handle;
  return page;
}

// In an encode page 0xFFFF is a free entry, whereas the pages of zero_page_new use 0.
CharmapPage* encode_page_new() {
  auto* page = page_new<CharmapPage>(sizeof(CharmapPage));
  if (page) {
    for (uint16_t& e : page->entries) e = 0xFFFF;
  }
  return page;
}

CharmapPage* zero_page_new() {
  auto* page = page_new<CharmapPage>(sizeof(CharmapPage));
  if (page) std::memset(page->bytes, 0, sizeof page->bytes);
  return page;
}

// Stores an external byte sequence; answers its descriptor, or a status above 0xFFFF.
uint32_t store_sequence(CharmapParseState* s, const uint8_t* bytes, uint32_t length) {
  Charmap* map = s->charmap;
  uint32_t position = s->storage_position;
  // A sequence never straddles two pages, since its descriptor holds a single page and offset:
  // with position 254 and length 3 it moves to 256, the start of page 1.
  if ((position & 255) + length > 256) position = (position | 255) + 1;
  if (position + length > 32 * 256) return 0x10000u | STATUS_NONE;
  uint32_t page = position >> 8;
  if (!map->storage[page]) {
    map->storage[page] = zero_page_new();
    if (!map->storage[page]) return 0x10000u | STATUS_NO_MEMORY;
  }
  std::memcpy(map->storage[page]->bytes + (position & 255), bytes, length);
  s->storage_position = uint16_t(position + length);
  // Five bits of page, eight of offset, three of length: page 1, offset 4, length 3 gives 2048 +
  // 32 + 3 = 2083. The value 0xFFFF cannot arise, because offset 255 leaves room for one byte
  // only, so it stays free as the shift table's empty mark.
  return (page << 11) | ((position & 255) << 3) | length;
}

// Enters the item in the internal-to-external direction. Encode pages form a tree indexed by the
// characters of the internal side, starting at page 0. An entry is free (0xFFFF), a link to a
// further page (0xFF80 + page number), or a final value below 0xFF80.
Status add_encode_side(CharmapParseState* s, uint32_t count) {
  Charmap* map = s->charmap;
  // A shift item has no internal character; its bytes are what switches from one state to another.
  // From T (1) to U (2) the descriptor goes to index 1 * 8 + 2 = 10.
  if (s->item_flags & kItemShift) {
    uint32_t descriptor = store_sequence(s, s->bytes, count);
    if (descriptor > 0xFFFF) return Status(descriptor & 0xFFFF);
    map->shift_table[s->item_state * 8 + s->target_state] = uint16_t(descriptor);
    return STATUS_OK;
  }
  if (!map->encode_pages[0]) {
    map->encode_pages[0] = encode_page_new();
    if (!map->encode_pages[0]) return STATUS_NO_MEMORY;
    s->encode_pages_used = 1;
  }
  // An empty internal side stands for the blank, which the tokenizer cannot deliver as a side
  // character because it skips blanks or ends the side there.
  static const uint8_t kBlank = ' ';
  const uint8_t* side = s->side_length ? s->side : &kBlank;
  uint32_t length = s->side_length ? s->side_length : 1;
  CharmapPage* page = map->encode_pages[0];
  // Every character but the last must lead to another page. An entry already holding a final value
  // means a shorter side is a prefix of this one, which is refused.
  for (uint32_t i = 0; i + 1 < length; ++i) {
    uint16_t& entry = page->entries[side[i]];
    if (entry == 0xFFFF) {
      // Page numbers stop at 126, so the highest link is 0xFFFE and a link can never look like a
      // free entry.
      if (s->encode_pages_used >= 127) return STATUS_NONE;
      CharmapPage* next = encode_page_new();
      if (!next) return STATUS_NO_MEMORY;
      map->encode_pages[s->encode_pages_used] = next;
      entry = uint16_t(0xFF80 + s->encode_pages_used);
      s->encode_pages_used += 1;
    } else if (entry < 0xFF80) {
      return STATUS_DAMAGED;
    }
    page = map->encode_pages[entry & 0x7F];
  }
  uint16_t& slot = page->entries[side[length - 1]];
  // The earlier entry stays, whether a value or a link to longer sides. STATUS_OK lets
  // charmap_add_item go on to the decode half of the same item.
  if (slot != 0xFFFF) {
    char line[64] = "charmap: duplicate item";
    for (uint32_t i = 0; i < count; ++i) {
      size_t used = std::strlen(line);
      std::snprintf(line + used, sizeof line - used, " %02X", s->bytes[i]);
    }
    log_error(line);
    return STATUS_OK;
  }
  // A single 7-bit byte is stored in the entry itself, with the state in the bits from 12 up: byte
  // 0x41 in state 1 gives 0x1041.
  if (count == 1 && s->bytes[0] < 0x80) {
    slot = uint16_t(s->bytes[0] + s->item_state * 4096);
    return STATUS_OK;
  }
  if (s->sequences_used >= 4096) return STATUS_NONE;
  uint32_t descriptor = store_sequence(s, s->bytes, count);
  if (descriptor > 0xFFFF) return Status(descriptor & 0xFFFF);
  // Other sequences are reached through a number: 300 puts the descriptor in page 2, entry 44, and
  // 0x812C in the encode slot. The limit of 4096 keeps these values at 0x8FFF or below, clear of
  // the page links.
  uint32_t number = uint32_t(s->sequences_used);
  CharmapPage*& sequence_page = map->sequences[number >> 7];
  if (!sequence_page) {
    sequence_page = zero_page_new();
    if (!sequence_page) return STATUS_NO_MEMORY;
  }
  sequence_page->entries[number & 127] = uint16_t(descriptor);
  s->sequences_used += 1;
  slot = uint16_t(0x8000 + number);
  return STATUS_OK;
}

// The decode value of the internal side: a character, or an escape letter * 256 + base.
uint16_t side_value(const CharmapParseState* s) {
  if (s->side_length == 0) return ' ';
  // A backslash, a letter and a base character pack into one value: \ae gives 0x6165. Both parts
  // are below 0x80, so the result stays under 0x8000, where decode_nodes links begin. A backslash
  // alone is an ordinary character.
  if (s->side[0] == '\\' && s->side_length >= 2) {
    uint16_t base = s->side_length >= 3 ? uint16_t(s->side[2] & 0x7F) : 0;
    return uint16_t(s->side[1] << 8 | base);
  }
  return s->side[0];
}

// Enters the item in the external-to-internal direction. Each state has its own root node; a node
// splits into two half pages by the top bit of the byte, made on demand. An entry is 0 (free),
// 0x8000 + node for a further byte, 0xFFF8 + state for a shift, or else the decoded value.
Status add_decode_side(CharmapParseState* s, uint32_t count) {
  Charmap* map = s->charmap;
  uint8_t& root = map->state_roots[s->item_state];
  if (root == kNoRoot) {
    if (s->nodes_used >= 128) return STATUS_NONE;
    auto* node = page_new<CharmapDecodeNode>(sizeof(CharmapDecodeNode));
    if (!node) return STATUS_NO_MEMORY;
    node->half_page[0] = node->half_page[1] = kNoHalfPage;
    map->decode_nodes[s->nodes_used] = node;
    root = uint8_t(s->nodes_used++);
  }
  uint32_t node_number = root;
  for (uint32_t i = 0; i < count; ++i) {
    CharmapDecodeNode* node = map->decode_nodes[node_number];
    uint8_t byte = s->bytes[i];
    // Byte 0xC3, for example, selects half page 1 and entry 0x43 within it.
    uint8_t& half = node->half_page[byte >> 7];
    if (half == kNoHalfPage) {
      if (s->half_pages_used >= 128) return STATUS_NONE;
      CharmapPage* page = zero_page_new();
      if (!page) return STATUS_NO_MEMORY;
      map->half_pages[s->half_pages_used] = page;
      half = uint8_t(s->half_pages_used++);
    }
    uint16_t& entry = map->half_pages[half]->entries[byte & 0x7F];
    if (i + 1 < count) {
      if (entry == 0) {
        if (s->nodes_used >= 128) return STATUS_NONE;
        auto* next = page_new<CharmapDecodeNode>(sizeof(CharmapDecodeNode));
        if (!next) return STATUS_NO_MEMORY;
        next->half_page[0] = next->half_page[1] = kNoHalfPage;
        map->decode_nodes[s->nodes_used] = next;
        entry = uint16_t(0x8000 + s->nodes_used++);
      } else if (entry < 0x8000 || entry >= 0xFFF8) {
        return STATUS_DAMAGED;
      }
      node_number = entry - 0x8000u;
      continue;
    }
    // Unlike a duplicate on the encode side, a second use of the same external bytes in a state
    // stops the reading.
    if (entry != 0) return 1005;
    if (s->item_flags & kItemShift) {
      entry = uint16_t(0xFFF8 + s->target_state);
    } else {
      uint16_t value = side_value(s);
      entry = value;
      // The first decode item for a 7-bit character also fixes its place in the sort order, so the
      // order of items in the file matters. Ranks are held at 126 because 127 means unranked.
      if (value < 0x80 && map->order[value] == kUnranked) {
        map->order[value] = uint8_t(s->next_rank < 127 ? s->next_rank : 126);
        s->next_rank += 1;
      }
    }
  }
  return STATUS_OK;
}

void item_clear(CharmapParseState* s) {
  s->item_flags = 0;
  s->side_length = 0;
  s->item_state = 0;
  s->target_state = 0;
}

// Drops the item in progress but leaves token_state as it is; charmap_parse hands the status on at
// once.
Status fail(CharmapParseState* s, Status status) {
  item_clear(s);
  return status;
}

// Ends the hexadecimal token being read: one more external byte for the item.
Status hex_done(CharmapParseState* s) {
  uint32_t count = s->item_flags & kItemByteCount;
  if (count >= 7) return fail(s, STATUS_DAMAGED);
  s->bytes[count] = uint8_t(s->hex_value);
  s->item_flags = uint16_t((s->item_flags & ~kItemByteCount) | (count + 1));
  token_set(s, kTokStart);
  return STATUS_OK;
}

Status side_add(CharmapParseState* s, uint8_t c) {
  if (c >= 0x80 || s->side_length >= sizeof s->side) return fail(s, STATUS_DAMAGED);
  s->side[s->side_length++] = c;
  return STATUS_OK;
}

Status item_done(CharmapParseState* s) {
  token_set(s, kTokStart);
  return charmap_add_item(s);
}

// One byte of the file; *again asks for the byte to be looked at once more.
Status token_step(CharmapParseState* s, uint8_t c, bool* again) {
  *again = false;
  switch (token_of(s)) {
    case kTokStart:
      if (c <= 0x20) return STATUS_OK;
      if (c == '/') {
        token_set(s, kTokSlash);
        return STATUS_OK;
      }
      if (is_hex(c)) {
        s->hex_value = char_class(c) & 15;
        token_set(s, kTokHex);
        return STATUS_OK;
      }
      // Tested after the hexadecimal digits. An item may name its state once only.
      if (int letter = state_letter(c)) {
        if (s->item_state != 0) return fail(s, STATUS_DAMAGED);
        s->item_state = letter;
        return STATUS_OK;
      }
      // The mark ends the external bytes, of which there must be at least one. "=" defines both
      // directions, "<" encoding only, ">" decoding only, and ":" a shift to another state.
      if (c == '=' || c == '<' || c == '>' || c == ':') {
        if ((s->item_flags & kItemByteCount) == 0) return fail(s, STATUS_DAMAGED);
        uint16_t sides = c == '=' ? (kItemEncode | kItemDecode)
                         : c == '<' ? kItemEncode
                         : c == '>' ? kItemDecode
                                    : (kItemEncode | kItemDecode | kItemShift);
        s->item_flags |= sides;
        s->side_length = 0;
        token_set(s, c == ':' ? kTokShiftTarget : kTokAfterMark);
        return STATUS_OK;
      }
      // With no external bytes before it, a backslash sets the initial state, in the same bits as
      // the encode values: "T\" gives 4096.
      if (c == '\\') {
        if (s->item_flags & kItemByteCount) return fail(s, STATUS_DAMAGED);
        s->charmap->initial_state = uint32_t(s->item_state) * 4096;
        s->item_state = 0;
        return STATUS_OK;
      }
      return fail(s, STATUS_DAMAGED);
    case kTokSlash:
      if (c != '*') return fail(s, STATUS_DAMAGED);
      comment_begin(s, kTokStart);
      return STATUS_OK;
    case kTokComment:
      if (c == '*') token_set(s, kTokCommentStar);
      return STATUS_OK;
    case kTokCommentStar:
      if (c == '/') {
        comment_end(s);
      } else if (c != '*') {
        token_set(s, kTokComment);
      }
      return STATUS_OK;
    case kTokHex:
      if (is_hex(c)) {
        // Only the last two digits count: 141 gives 0x41.
        s->hex_value = ((s->hex_value << 4) | (char_class(c) & 15)) & 0xFF;
        return STATUS_OK;
      }
      *again = true;
      // The byte that ended the number is looked at again, so that in "41=A" the "=" is still seen
      // as a mark.
      return hex_done(s);
    case kTokAfterMark:
      // A line that ends right after the mark has an empty internal side, which means the blank.
      if (c == '\n') return item_done(s);
      if (c <= 0x20) return STATUS_OK;
      if (c == '/') {
        token_set(s, kTokMarkSlash);
        return STATUS_OK;
      }
      token_set(s, kTokSide);
      return side_add(s, c);
    case kTokMarkSlash:
      if (c == '*') {
        comment_begin(s, kTokAfterMark);
        return STATUS_OK;
      }
      token_set(s, kTokSide);
      *again = true;
      // The slash was no comment after all, so it becomes the first side character; the current
      // byte is then looked at again in kTokSide, where it may extend or end the side.
      return side_add(s, '/');
    case kTokSide:
      if (c <= 0x20) return item_done(s);
      return side_add(s, c);
    // A state letter completes the shift at once, while the end of the line means state 0.
    // Comments open with a backslash and a star here, but still close with a star and a slash.
    case kTokShiftTarget:
      if (c == '\n') {
        s->target_state = 0;
        return item_done(s);
      }
      if (c <= 0x20) return STATUS_OK;
      if (c == '\\') {
        token_set(s, kTokShiftBackslash);
        return STATUS_OK;
      }
      if (int letter = state_letter(c)) {
        s->target_state = letter;
        return item_done(s);
      }
      return fail(s, STATUS_DAMAGED);
    case kTokShiftBackslash:
      if (c != '*') return fail(s, STATUS_DAMAGED);
      comment_begin(s, kTokShiftTarget);
      return STATUS_OK;
    default:
      return fail(s, STATUS_DAMAGED);
  }
}
}  // namespace

Charmap* charmap_main() {
  ensure_maps();
  return &g_main_map;
}

Charmap* charmap_utf8() {
  ensure_maps();
  return &g_utf8_map;
}

bool charmap_display_utf8() { return g_display_utf8; }

const Charmap* charmap_utf8_in_effect() {
  return g_display_utf8 ? charmap_main() : charmap_utf8();
}

// Sets up an empty map without freeing pages; use charmap_clear on a map that may hold some. The
// fixed ranks are 0 for the full stop, 1 to 10 for the digits and 11 to 42 for the control
// characters. charmap_finish_order must follow before the map is used for sorting.
void charmap_init(Charmap* map) {
  std::memset(map, 0, sizeof *map);
  std::memset(map->state_roots, kNoRoot, sizeof map->state_roots);
  std::memset(map->shift_table, 0xFF, sizeof map->shift_table);
  std::memset(map->order, kUnranked, sizeof map->order);
  map->order['.'] = 0;
  for (int d = 0; d < 10; ++d) map->order['0' + d] = uint8_t(1 + d);
  for (int c = 0; c < 32; ++c) map->order[c] = uint8_t(11 + c);
  map->initial_state = kCharmapEmpty;
}

void charmap_clear(Charmap* map) {
  for (CharmapDecodeNode* node : map->decode_nodes) {
    if (node) mem4_free(node->self);
  }
  auto free_pages = [](CharmapPage* const* pages, int count) {
    for (int i = 0; i < count; ++i) {
      if (pages[i]) mem4_free(pages[i]->self);
    }
  };
  free_pages(map->half_pages, 128);
  free_pages(map->storage, 32);
  free_pages(map->encode_pages, 127);
  free_pages(map->sequences, 32);
  charmap_init(map);
}

// Ranks the characters the file did not mention after all the others, in byte order. With no file,
// 85 characters are left and take 43 to 127. folded_order is derived last, giving each lower-case
// letter the rank of its capital.
void charmap_finish_order(Charmap* map) {
  int largest = 42;
  for (uint8_t rank : map->order) {
    if (rank != kUnranked && rank > largest) largest = rank;
  }
  for (int c = 0; c < 128; ++c) {
    if (map->order[c] == kUnranked) {
      largest += 1;
      map->order[c] = uint8_t(largest < 127 ? largest : 127);
    }
  }
  for (int c = 0; c < 128; ++c) map->folded_order[c] = map->order[kUpperCaseTable[c]];
}

// Ranks for file characters start at 43, just after the fixed ones. Setting initial_state to 0
// takes away the empty mark, even if the file names no initial state.
void charmap_parse_begin(CharmapParseState* s, Charmap* map) {
  std::memset(s, 0, sizeof *s);
  s->charmap = map;
  s->next_rank = 43;
  map->initial_state = 0;
}

// All progress is kept in the state, so a token or item may run across two chunks.
Status charmap_parse(CharmapParseState* s) {
  for (uint32_t i = 0; i < s->chunk_length;) {
    bool again = false;
    Status status = token_step(s, s->chunk[i], &again);
    if (status != STATUS_OK) return status;
    if (!again) ++i;
  }
  return STATUS_OK;
}

// Called at the end of each item and once more at the end of the file. The decode half is entered
// only if the encode half succeeded, and the item is cleared in every case so that nothing leaks
// into the next one.
Status charmap_add_item(CharmapParseState* s) {
  uint32_t count = s->item_flags & kItemByteCount;
  if (count == 0 || !(s->item_flags & (kItemEncode | kItemDecode))) {
    item_clear(s);
    return STATUS_OK;
  }
  Status status = STATUS_OK;
  if (s->item_flags & kItemEncode) status = add_encode_side(s, count);
  if (status == STATUS_OK && (s->item_flags & kItemDecode)) status = add_decode_side(s, count);
  item_clear(s);
  return status;
}

Status charmap_read_file(Charmap* map, const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  // Opening comes before clearing, so a file that cannot be opened leaves the map as it was.
  if (fd < 0) return STATUS_FAILED;
  charmap_clear(map);
  CharmapParseState state;
  charmap_parse_begin(&state, map);
  auto* buffer = static_cast<uint8_t*>(scratch_buffer());
  Status status = STATUS_OK;
  for (;;) {
    ssize_t n = read(fd, buffer, kScratchBufferSize);
    if (n <= 0) break;
    state.chunk = buffer;
    state.chunk_length = uint32_t(n);
    status = charmap_parse(&state);
    // A read shorter than the buffer is taken as the end of the file.
    if (status != STATUS_OK || n < ssize_t(kScratchBufferSize)) break;
  }
  close(fd);
  // An item whose internal side ran to the end of the file is complete there.
  uint16_t token = token_of(&state);
  // This covers a last line without a newline, such as "41=A". If no item is pending,
  // charmap_add_item merely clears the state.
  if (status == STATUS_OK && (token == kTokSide || token == kTokAfterMark ||
                              token == kTokShiftTarget)) {
    Status final_status = charmap_add_item(&state);
    if (final_status != STATUS_OK) {
      charmap_clear(map);
      charmap_finish_order(map);
      return final_status;
    }
  }
  // A file that gave no encode item leaves an empty map, with initial_state back at kCharmapEmpty.
  if (!map->encode_pages[0]) charmap_clear(map);
  charmap_finish_order(map);
  return status;
}

namespace {
void log_missing(const char* first_line, const char* path) {
  log_error(first_line);
  log_error(path);
  char line[96];
  std::snprintf(line, sizeof line, "Install the '%s' file from the installation package",
                "mupdate");
  log_error(line);
  log_error("(copy it into your program's directory)");
}
}  // namespace

// Loads the main map from the first readable candidate: one per language in list order, then the
// default tagged file, then the path from charmap_file_path. The UTF-8 map is read only if the
// display itself is not UTF-8.
void charmap_load() {
  ensure_maps();
  charmap_clear(&g_main_map);
  char path[kPathSize];
  int utf8 = charmap_file_path(path, nullptr);
  bool opened = false;
  auto try_path = [&](const char* candidate) {
    // A readable file ends the search whatever the result of parsing it.
    if (!candidate[0] || access(candidate, R_OK) != 0) return false;
    charmap_read_file(&g_main_map, candidate);
    return true;
  };
  for (int i = 0; i < language_count() && !opened; ++i) {
    if (tagged_file_path(path, make_tag("CHAR"), language_at(i)) == STATUS_OK) {
      opened = try_path(path);
    }
  }
  if (!opened && tagged_file_path(path, make_tag("DEFA"), make_tag("MSCF")) == STATUS_OK) {
    opened = try_path(path);
  }
  if (!opened) {
    // The searches above write to the same buffer, so the path is built anew, also for the message
    // below.
    charmap_file_path(path, nullptr);
    opened = try_path(path);
  }
  if (!opened) {
    if (!first_run_get()) log_missing("Character encoding file not found:", path);
    // charmap_clear left the order unfinished, and without a file nothing else completes it.
    charmap_finish_order(&g_main_map);
  }

  charmap_clear(&g_utf8_map);
  g_display_utf8 = utf8 != 0;
  if (g_display_utf8) {
    charmap_finish_order(&g_utf8_map);
    return;
  }
  charmap_file_path(path, "utf-8");
  if (!path[0] || charmap_read_file(&g_utf8_map, path) == STATUS_FAILED) {
    if (!first_run_get()) log_missing("UTF8 character encoding file not found:", path);
    charmap_finish_order(&g_utf8_map);
  }
}
