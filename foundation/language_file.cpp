// The language-file parser: key = "text" entries read in pieces of 8,192 bytes, with the state
// kept between pieces so that no construct depends on where a piece ends.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "foundation/charmap.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "foundation/text_chars.h"
#include "foundation/text_sets.h"

namespace {
// Reads a language file byte by byte through a state machine and hands each finished entry to the
// shared text builder. text_file_parse resets the builder and g_parse, feeds every byte to step,
// and closes with finish and text_block_finish. Keys, strings and comments start from kBetween and
// return to it; an entry is added only when the next key begins or the file ends, because more
// strings may follow. A byte that ends one construct and belongs to the next is replayed. On
// failure the new blocks are released and the caller's head stays as it was.
enum ParseState : int32_t {
  kBetween,
  kSlash,
  kComment,
  kCommentStar,
  kIdentifier,
  kDecimal,
  kZero,
  kHex,
  kOctal,
  kString,
  kEscape,
  kEscapeBase,
  kAccent,
  kUtf8,
  kSkipContinuation,
};

constexpr uint32_t kIdentifierMax = 30;

// Parser fields beyond the builder's own, for the one parse that runs at a time.
struct LanguageParse {
  // Holds 30 characters and the terminator that kIdentifier writes before the lookup.
  char identifier[kIdentifierMax + 2];
  uint32_t identifier_length;
  uint32_t number;
  int32_t sequence_start;  // where the UTF-8 sequence being read began in the text
  int32_t sequence_needed;
  // The text length before the backslash, to which an escape that cannot be kept whole is rolled
  // back.
  int32_t escape_start;
  uint8_t accent;
  bool full;  // the text reached its limit: bytes are dropped until the string ends
  // No byte of the current sequence was stored, so there is nothing to roll back or convert when
  // it ends.
  bool sequence_dropped;
  uint32_t line;  // line of the byte being read, from 1
};
LanguageParse g_parse;

bool is_accent(uint8_t c) {
  return c == '\'' || c == ':' || c == ';' || c == '`' || c == '^' || c == '~';
}
bool is_identifier_start(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_continuation(uint8_t c) { return c >= 0x80 && c <= 0xBF; }
// Gives the whole length of the sequence a lead byte announces, or 0 for ASCII, for a continuation
// byte and for 0xF8 and above.
uint32_t utf8_length(uint8_t lead) {
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  return 0;
}

// Appends a whole unit to the text, or drops it (and what follows in the string) when the text
// would pass its limit.
bool put(TextBlockBuilder* b, const void* bytes, int32_t count) {
  // Once one unit has been refused, shorter ones are refused too; otherwise the text would go on
  // with a gap in it.
  if (g_parse.full || b->text_length + count > int32_t(kTextMaxLength)) {
    g_parse.full = true;
    return false;
  }
  std::memcpy(b->text + b->text_length, bytes, size_t(count));
  b->text_length += count;
  return true;
}
bool put_char(TextBlockBuilder* b, uint8_t c) { return put(b, &c, 1); }

uint32_t resolve_identifier(TextBlockBuilder* b, Status* status) {
  const char* name = g_parse.identifier;
  // The chain given for this parse is asked before the base set. A name in neither is numbered by
  // the collector when a check has one registered, and otherwise gets 0 with the status left OK.
  if (uint32_t n = id_by_text(b->key_chain, name)) return n;
  if (uint32_t n = id_by_text(text_set_base()->keys, name)) return n;
  TextBlockBuilder* collector = nullptr;
  uint32_t* counter = nullptr;
  text_key_collector_get(&collector, &counter);
  if (!collector || !counter) return 0;
  *counter += 1;
  collector->number = *counter;
  collector->text_length = int32_t(g_parse.identifier_length);
  std::memcpy(collector->text, name, g_parse.identifier_length);
  *status = text_entry_add(collector, 1);
  return *counter;
}

Status open_entry_add(TextBlockBuilder* b) {
  // Nothing is open before the first key of a file, which is no error.
  if (!(b->flags & kTextFlagValueOpen)) return STATUS_OK;
  b->flags &= ~kTextFlagValueOpen;
  Status status = text_entry_add(b, 0);
  g_parse.full = false;
  return status;
}

Status key_done(TextBlockBuilder* b, uint32_t number) {
  b->number = number;
  // From here on kBetween accepts only blanks, comments and '=' until the value opens.
  b->flags |= kTextFlagKeyRead;
  b->state = kBetween;
  return STATUS_OK;
}

// A UTF-8 sequence that stopped before its end becomes one '?'.
void sequence_broken(TextBlockBuilder* b) {
  // Takes back the bytes already stored, so that the whole broken sequence counts as one
  // character.
  if (!g_parse.sequence_dropped) b->text_length = g_parse.sequence_start;
  put_char(b, '?');
}

// One byte; answers a status, with *again set when the byte must be looked at once more.
Status step(TextBlockBuilder* b, uint8_t c, bool* again) {
  *again = false;
  switch (b->state) {
    case kBetween:
      if (c <= 0x20) return STATUS_OK;
      // Tested before the key flag, so a comment may also stand between a key and its '='.
      if (c == '/') {
        b->state = kSlash;
        return STATUS_OK;
      }
      if (b->flags & kTextFlagKeyRead) {
        if (c != '=') return STATUS_DAMAGED;
        b->flags &= ~kTextFlagKeyRead;
        b->flags |= kTextFlagValueOpen;
        b->text_length = 0;
        g_parse.full = false;
        return STATUS_OK;
      }
      if (is_identifier_start(c) || is_digit(c)) {
        // A new key is the sign that the previous value is complete; it must be added before the
        // number and the text are overwritten.
        Status status = open_entry_add(b);
        if (status != STATUS_OK) return status;
        if (is_digit(c)) {
          g_parse.number = uint32_t(c - '0');
          b->state = c == '0' ? kZero : kDecimal;
        } else {
          g_parse.identifier[0] = char(c);
          g_parse.identifier_length = 1;
          b->state = kIdentifier;
        }
        return STATUS_OK;
      }
      if (!(b->flags & kTextFlagValueOpen)) return STATUS_DAMAGED;
      // The text is not reset here, so strings that follow each other are joined: "ab" "cd" gives
      // abcd.
      if (c == '"') {
        b->state = kString;
        return STATUS_OK;
      }
      if (c == ',') {
        // Fails the whole file as too long, where put would only drop the line break.
        if (b->text_length > 1021) return STATUS_NONE;
        // A comma between strings stands for a line break, stored as the two characters backslash
        // and n.
        put(b, "\\n", 2);
        return STATUS_OK;
      }
      return STATUS_DAMAGED;
    case kSlash:
      if (c != '*') return STATUS_DAMAGED;
      b->state = kComment;
      return STATUS_OK;
    case kComment:
      if (c == '*') b->state = kCommentStar;
      return STATUS_OK;
    case kCommentStar:
      if (c == '/') {
        b->state = kBetween;
      } else if (c != '*') {
        b->state = kComment;
      }
      return STATUS_OK;
    case kIdentifier:
      if (is_identifier_start(c) || is_digit(c)) {
        // A 31st character is refused rather than cut off, as a shortened name could match another
        // key.
        if (g_parse.identifier_length >= kIdentifierMax) return STATUS_DAMAGED;
        g_parse.identifier[g_parse.identifier_length++] = char(c);
        return STATUS_OK;
      } else {
        g_parse.identifier[g_parse.identifier_length] = 0;
        Status status = STATUS_OK;
        uint32_t number = resolve_identifier(b, &status);
        if (status != STATUS_OK) return status;
        *again = true;
        return key_done(b, number);
      }
    case kZero:
      if (c == 'x' || c == 'X') {
        b->state = kHex;
        return STATUS_OK;
      }
      // The byte is replayed as the first octal digit: 017 gives 15, and a lone 0 ends at once
      // with the number 0.
      b->state = kOctal;
      *again = true;
      return STATUS_OK;
    case kDecimal:
    case kOctal:
    case kHex: {
      int digit = -1;
      if (is_digit(c)) digit = c - '0';
      if (b->state == kHex && (char_class(c) & kCharHexDigit)) digit = char_class(c) & 15;
      int base = b->state == kHex ? 16 : b->state == kOctal ? 8 : 10;
      // A digit too large for the base ends the number: 08 stops at the 8 with number 0, and the
      // replayed 8 then fails because '=' is due.
      if (digit >= 0 && digit < base) {
        // Unsigned arithmetic, so a number beyond 32 bits wraps round.
        g_parse.number = g_parse.number * uint32_t(base) + uint32_t(digit);
        return STATUS_OK;
      }
      *again = true;
      return key_done(b, g_parse.number);
    }
    case kString:
      if (c == '"') {
        // The value stays open, since a comma or another string may follow.
        b->state = kBetween;
      } else if (c == '\\') {
        g_parse.escape_start = b->text_length;
        put_char(b, c);
        b->state = kEscape;
      } else if (is_accent(c)) {
        // The accent is held back, because the next byte decides whether it stands alone or forms
        // an escape.
        g_parse.accent = c;
        b->state = kAccent;
      } else if (uint32_t length = utf8_length(c)) {
        g_parse.sequence_start = b->text_length;
        g_parse.sequence_needed = int32_t(length) - 1;
        // Room for the sequence and one byte behind it, where an escape may grow.
        g_parse.sequence_dropped =
            g_parse.full || b->text_length + int32_t(length) + 1 > int32_t(kTextMaxLength);
        if (g_parse.sequence_dropped) {
          // Later, shorter characters must not slip in behind the dropped one.
          g_parse.full = true;
        } else {
          put_char(b, c);
        }
        b->state = kUtf8;
      } else if (c >= 0x80) {
        // Continuation bytes without a lead byte, and 0xF8 and above, arrive here one at a time.
        put_char(b, '?');
      } else {
        put_char(b, c);
      }
      return STATUS_OK;
    case kEscape:
    case kEscapeBase:
      if (c >= 0x80) {
        // An escape with a character that is not ASCII becomes one '?'.
        if (!g_parse.full || b->text_length > g_parse.escape_start) {
          b->text_length = g_parse.escape_start;
          // Taking back part of an escape frees room for the '?'. If the backslash itself had been
          // refused, nothing was taken back and the text stays full.
          g_parse.full = false;
        }
        put_char(b, '?');
        // The remaining bytes of the same character must not add further marks.
        b->state = kSkipContinuation;
        return STATUS_OK;
      }
      if (!put_char(b, c)) {
        // No escape is kept in part.
        b->text_length = g_parse.escape_start;
        b->state = kString;
        return STATUS_OK;
      }
      // A character classed kCharTakesBase needs one more character, so the escape is complete
      // only after the next byte.
      b->state = (b->state == kEscape && (char_class(c) & kCharTakesBase)) ? kEscapeBase : kString;
      return STATUS_OK;
    case kAccent:
      b->state = kString;
      if (c == '"') {
        put_char(b, g_parse.accent);
        b->state = kBetween;
      } else if (c <= 0x20) {
        // The accent is kept as itself and the blank behind it is used up.
        put_char(b, g_parse.accent);
      } else if (c >= 0x80) {
        put_char(b, '?');
        b->state = kSkipContinuation;
      } else {
        // An accent and a letter become a three-character escape: 'e is stored as \'e, whole or
        // not at all.
        const uint8_t escape[3] = {'\\', g_parse.accent, c};
        put(b, escape, 3);
      }
      return STATUS_OK;
    case kUtf8:
      // The byte that broke the sequence is replayed, so a closing quote there still ends the
      // string.
      if (!is_continuation(c)) {
        sequence_broken(b);
        b->state = kString;
        *again = true;
        return STATUS_OK;
      }
      // Written without put, because kString checked the room for the whole sequence beforehand.
      if (!g_parse.sequence_dropped) b->text[b->text_length++] = char(c);
      if (--g_parse.sequence_needed == 0) {
        if (!g_parse.sequence_dropped) {
          // The conversion gets a terminated text; the spare byte reserved in kString holds this
          // 0.
          b->text[b->text_length] = 0;
          b->text_length = int32_t(text_utf8_char_convert(b->text, uint32_t(g_parse.sequence_start)));
        }
        b->state = kString;
      }
      return STATUS_OK;
    case kSkipContinuation:
      if (is_continuation(c)) return STATUS_OK;
      b->state = kString;
      *again = true;
      return STATUS_OK;
    default:
      return STATUS_DAMAGED;
  }
}

// End of the file: finish what is open as if its string had ended.
Status finish(TextBlockBuilder* b) {
  switch (b->state) {
    case kUtf8: sequence_broken(b); break;
    case kEscape:
    // An escape cut off by the end of the file is removed whole.
    case kEscapeBase: b->text_length = g_parse.escape_start; break;
    case kAccent: put_char(b, g_parse.accent); break;
    default: break;
  }
  return open_entry_add(b);
}

// A file that cannot be read is passed over whole; the log names it and the line where reading
// stopped, so that a translator finds the place.
void parse_failure_log(const char* path, uint32_t line, Status status) {
  char text[kPathSize + 96];
  std::snprintf(text, sizeof text, "Language file %s not read: %s in line %u",
                path ? path : "(unnamed)",
                status == STATUS_NO_MEMORY ? "no memory"
                : status == STATUS_IO      ? "read error"
                : status == STATUS_NONE    ? "text too long"
                                           : "syntax error",
                line);
  log_error(text);
}

void release_since(MemHandle head, MemHandle original) {
  // New blocks stand in front of the chain the caller passed in, so the walk stops at its old head
  // and leaves earlier texts alone.
  while (head && head != original) {
    auto* block = static_cast<const TextBlock*>(mem4_block(mem4_root(nullptr), head));
    if (!block) return;
    // Read before the release, which ends the block's life.
    MemHandle next = block->next;
    text_blocks_release(head, 1);
    head = next;
  }
}
}  // namespace

Status text_file_parse(int descriptor, Tag language, MemHandle key_chain, MemHandle* head,
                       const char* path) {
  TextBlockBuilder* b = text_builder();
  b->read_buffer = static_cast<uint8_t*>(scratch_buffer());
  b->path = path;
  b->set_id = language;
  b->key_chain = key_chain;
  // The parse builds on the caller's chain, but *head itself changes only after success.
  b->head = *head;
  b->pending = 0;
  b->text_length = 0;
  b->number = 0;
  b->state = kBetween;
  b->flags = 0;
  b->used_a = 0;
  b->used_b = 0;
  g_parse = LanguageParse{};
  g_parse.line = 1;

  Status status = STATUS_OK;
  for (;;) {
    ssize_t n = read(descriptor, b->read_buffer, kScratchBufferSize);
    if (n < 0) {
      status = STATUS_IO;
      break;
    }
    if (n == 0) break;
    b->bytes_left = int32_t(n);
    for (ssize_t i = 0; i < n && status == STATUS_OK;) {
      bool again = false;
      status = step(b, b->read_buffer[i], &again);
      // A replayed byte is neither passed nor counted, so a newline that ends a key raises the
      // line number once.
      if (status != STATUS_OK || again) continue;
      if (b->read_buffer[i] == '\n') ++g_parse.line;
      ++i;
    }
    if (status != STATUS_OK) break;
  }
  if (status == STATUS_OK) status = finish(b);
  if (status == STATUS_OK) status = text_block_finish(b);
  if (status != STATUS_OK) {
    // Clears what the shared builder had gathered, so that no entry of the failed file stays
    // pending in it.
    b->pending = 0;
    b->used_a = 0;
    b->used_b = 0;
    release_since(b->head, *head);
    parse_failure_log(path, g_parse.line, status);
    return status;
  }
  *head = b->head;
  return STATUS_OK;
}
