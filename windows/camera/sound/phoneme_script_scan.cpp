// The phoneme script reader: strict UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF), lines of a phoneme and its labels with quotes, escapes, accents and comments,
// compiled into a form that never passes kCompiledScriptMax bytes.
#include <cstring>

#include "foundation/charmap.h"
#include "windows/camera/sound/phoneme_script.h"

namespace {

// Checks and compiles a phoneme script one byte at a time. Each byte passes the UTF-8 check first
// and then the grammar, which acts on the current state; a token gathers in the scanner and is
// converted and written out when it ends. Everything needed between bytes lives in the scanner, so
// the input may be cut into blocks anywhere. The calls run begin, scan as often as needed, then
// end, and the first error stays in the scanner and stops all later work.
enum ScanState : uint8_t {
  kLineStart,
  kSlashAtStart,
  kComment,
  kCommentStar,
  kToken,
  kBetweenTokens,
  kSlashBetween,
};

constexpr uint8_t kPhonemeToken = 1, kLabelToken = 2;
// The lookup in phoneme_script.cpp walks the form by these values and declares the start byte
// itself, so a change here must be made there too.
constexpr uint8_t kEntryStart = 0x02, kEntryEnd = 0x00, kScriptEnd = 0x01;
constexpr uint32_t kConvertedMax = 32;

const char* const kSyntaxError = "syntax error";
const char* const kIllegalPhoneme = "illegal phoneme";
const char* const kIllegalCharacter = "illegal character";
const char* const kBadUtf8 = "bad UTF8 character";
const char* const kTooLong = "label too long";
const char* const kMissingLabel = "missing label";
const char* const kEmptyString = "unexpected empty string";
const char* const kScriptTooLong = "script too long";
const char* const kMisplacedTab = "misplaced tab character";
const char* const kOpenQuote = "open parentheses";
const char* const kUnexpectedEnd = "unexpected end of script";

bool is_accent(uint8_t c) {
  return c == '\'' || c == ':' || c == ';' || c == '^' || c == '`' || c == '~';
}
bool is_line_end(uint8_t c) { return c == '\n' || c == '\r'; }
bool is_control(uint8_t c) { return c < 0x20 && c != '\t' && !is_line_end(c); }

Status fail(PhonemeScriptScanner* s, const char* text) {
  s->error = text;
  // Compares pointers, not letters, so callers must pass the constants above.
  return text == kTooLong || text == kUnexpectedEnd ? STATUS_NONE : STATUS_DAMAGED;
}

Status emit(PhonemeScriptScanner* s, const void* bytes, uint32_t count) {
  // Checked before copying, so a piece is written whole or not at all: with 6140 bytes used, 3
  // more would make 6143 and fail.
  if (s->used + count > kCompiledScriptMax) return fail(s, kScriptTooLong);
  std::memcpy(s->out + s->used, bytes, count);
  s->used += count;
  return STATUS_OK;
}

Status emit_byte(PhonemeScriptScanner* s, uint8_t b) { return emit(s, &b, 1); }

Status append(PhonemeScriptScanner* s, const char* bytes, uint32_t count) {
  // An accented letter takes three bytes here, so it no longer fits after 29 others.
  if (s->token_length + count > kScriptTokenMax) return fail(s, kTooLong);
  std::memcpy(s->token + s->token_length, bytes, count);
  s->token_length += count;
  return STATUS_OK;
}

void token_begin(PhonemeScriptScanner* s, uint8_t kind, bool quoted) {
  s->state = kToken;
  s->token_kind = kind;
  s->quoted = quoted;
  s->token_length = 0;
  s->pending = 0;
}

// Stores the finished token through the charmap.
Status token_end(PhonemeScriptScanner* s) {
  s->state = kBetweenTokens;
  s->token[s->token_length] = 0;
  char external[kConvertedMax + 1] = {};
  char internal[3 * kConvertedMax + 1] = {};
  // Only a quoted token can be empty, as an unquoted one holds at least the character that began
  // it.
  if (s->token_length) {
    text_encode_into(s->token, external, kConvertedMax, nullptr);
    charmap_decode(external, internal, sizeof internal);
    if (!internal[0]) return fail(s, kEmptyString);
  }
  const uint32_t length = uint32_t(std::strlen(internal));
  if (s->token_kind == kPhonemeToken) {
    // An empty phoneme is stored as well. If the charmap leaves the letters as they are, the line
    // "A x y" becomes 02 'A' 00 'x' 00 'y' 00, and line_end adds the closing 00.
    if (Status st = emit_byte(s, kEntryStart)) return st;
    return emit(s, internal, length + 1);
  }
  if (!length) return STATUS_OK;  // an empty quoted label stands for nothing
  // Skipped labels are not counted, so a line whose only label is "" fails as missing its label.
  // Written out, an empty label would be a lone zero and would end the entry early for the lookup.
  ++s->labels;
  return emit(s, internal, length + 1);
}

Status line_end(PhonemeScriptScanner* s, uint8_t c) {
  if (!s->labels) return fail(s, kMissingLabel);
  if (Status st = emit_byte(s, kEntryEnd)) return st;
  s->state = kLineStart;
  // In a CR LF pair the CR closes the entry and the LF is counted at the line start, so the line
  // counts once.
  if (c == '\n') ++s->line;
  return STATUS_OK;
}

Status between_tokens(PhonemeScriptScanner* s, uint8_t c);

Status token_byte(PhonemeScriptScanner* s, uint8_t c) {
  if (s->pending == '\\') {
    s->pending = 0;
    if (c == ' ' || c == '"' || c == '\\') return append(s, reinterpret_cast<const char*>(&c), 1);
    if (c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') return fail(s, kIllegalCharacter);
    return fail(s, kSyntaxError);
  }
  if (s->pending) {
    const char accent = char(s->pending);
    s->pending = 0;
    if (c == ' ' || c == '\t') return append(s, &accent, 1);  // the blank belongs to the accent
    // Here the accent stands for itself, and the byte goes on below to be handled like any other.
    if (is_line_end(c) || c >= 0x80) {
      if (Status st = append(s, &accent, 1)) return st;
    } else {
      // 'e becomes the three bytes \'e, the form token_end hands to text_encode_into.
      const char escape[3] = {'\\', accent, char(c)};
      return append(s, escape, 3);
    }
  }
  if (c == '\\' || is_accent(c)) {
    s->pending = c;
    return STATUS_OK;
  }
  if (s->quoted) {
    if (c == '"') return token_end(s);
    if (c == '\t') return fail(s, kMisplacedTab);
    if (is_line_end(c)) return fail(s, kOpenQuote);
  } else if (c == ' ' || c == '\t') {
    return token_end(s);
  } else if (is_line_end(c)) {
    if (Status st = token_end(s)) return st;
    // The line end finishes the token and the line too, so it is passed on; after a phoneme
    // without labels this reports the missing label.
    return between_tokens(s, c);
  }
  if (is_control(c)) return fail(s, kIllegalCharacter);
  return append(s, reinterpret_cast<const char*>(&c), 1);
}

Status between_tokens(PhonemeScriptScanner* s, uint8_t c) {
  if (c == ' ' || c == '\t') return STATUS_OK;
  if (is_line_end(c)) return line_end(s, c);
  if (c == '/') {
    s->state = kSlashBetween;
    return STATUS_OK;
  }
  // One '=' is skipped, and a second starts a label. Inside an unquoted token '=' is an ordinary
  // character, so "A = x" maps x to A, while "A=x" is a single token.
  if (c == '=' && !s->labels && !s->equals_seen) {
    s->equals_seen = true;
    return STATUS_OK;
  }
  if (c == '"') {
    token_begin(s, kLabelToken, true);
    return STATUS_OK;
  }
  token_begin(s, kLabelToken, false);
  // The first byte belongs to the label and is fed in again, so that accents, backslashes and
  // control characters get their usual treatment.
  return token_byte(s, c);
}

Status grammar_byte(PhonemeScriptScanner* s, uint8_t c) {
  switch (s->state) {
    case kLineStart:
      if (c == ' ' || c == '\t' || c == '\r') return STATUS_OK;
      if (c == '\n') {
        ++s->line;
        return STATUS_OK;
      }
      if (c == '/') {
        s->state = kSlashAtStart;
        return STATUS_OK;
      }
      if (is_control(c)) return fail(s, kIllegalPhoneme);
      s->labels = 0;
      s->equals_seen = false;
      token_begin(s, kPhonemeToken, c == '"');
      return c == '"' ? STATUS_OK : token_byte(s, c);
    case kSlashAtStart:
      // A phoneme that begins with a slash therefore has to be quoted.
      if (c != '*') return fail(s, kSyntaxError);
      s->state = kComment;
      s->return_state = kLineStart;
      return STATUS_OK;
    case kComment:
      if (c == '*') s->state = kCommentStar;
      else if (c == '\n') ++s->line;
      return STATUS_OK;
    case kCommentStar:
      if (c == '/') {
        s->state = s->return_state;
        return STATUS_OK;
      }
      if (c == '\n') ++s->line;
      s->state = kComment;
      return STATUS_OK;
    case kToken:
      return token_byte(s, c);
    case kBetweenTokens:
      return between_tokens(s, c);
    case kSlashBetween:
      if (c == '*') {
        s->state = kComment;
        // The entry is still open after the comment, so a comment that spans lines lets its labels
        // continue on a later line.
        s->return_state = kBetweenTokens;
        return STATUS_OK;
      }
      token_begin(s, kLabelToken, false);
      // The held-back slash was no comment start, so it becomes the label's first character.
      if (Status st = append(s, "/", 1)) return st;
      return token_byte(s, c);
  }
  return STATUS_OK;
}

// Checks one byte of the UTF-8 stream: 0, or the error.
Status utf8_byte(PhonemeScriptScanner* s, uint8_t c) {
  if (s->utf8_left) {
    if (c < s->utf8_low || c > s->utf8_high) return fail(s, kBadUtf8);
    --s->utf8_left;
    // Only the first continuation byte can have a narrowed range. E2 82 AC sets two owed bytes,
    // then 82 and AC count them down to zero.
    s->utf8_low = 0x80;
    s->utf8_high = 0xBF;
    return STATUS_OK;
  }
  if (c < 0x80) return STATUS_OK;
  s->utf8_low = 0x80;
  s->utf8_high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) s->utf8_left = 1;
  else if (c >= 0xE0 && c <= 0xEF) s->utf8_left = 2;
  else if (c >= 0xF0 && c <= 0xF4) s->utf8_left = 3;
  else return fail(s, kBadUtf8);
  if (c == 0xE0) s->utf8_low = 0xA0;        // overlong below U+0800
  else if (c == 0xED) s->utf8_high = 0x9F;  // surrogates
  else if (c == 0xF0) s->utf8_low = 0x90;   // overlong below U+10000
  else if (c == 0xF4) s->utf8_high = 0x8F;  // past U+10FFFF
  return STATUS_OK;
}

}  // namespace

void phoneme_script_scan_begin(PhonemeScriptScanner* s, uint8_t* out) {
  std::memset(s, 0, sizeof *s);
  s->out = out;
  s->line = 1;
  s->state = kLineStart;
}

Status phoneme_script_scan(PhonemeScriptScanner* s, const uint8_t* bytes, size_t count) {
  // The status is the same here whichever error came first; its text and line remain in the
  // scanner.
  if (s->error) return STATUS_DAMAGED;
  for (size_t i = 0; i < count; ++i) {
    if (Status st = utf8_byte(s, bytes[i])) return st;
    if (Status st = grammar_byte(s, bytes[i])) return st;
  }
  return STATUS_OK;
}

Status phoneme_script_scan_end(PhonemeScriptScanner* s) {
  if (s->error) return STATUS_DAMAGED;
  if (s->utf8_left) return fail(s, kBadUtf8);
  // The last entry needs its line end, and an open comment fails here too. An empty file is sound
  // and compiles to the final byte alone.
  if (s->state != kLineStart) return fail(s, kUnexpectedEnd);
  return emit_byte(s, kScriptEnd);
}
