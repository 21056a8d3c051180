// The shader script reader: a character-at-a-time scanner over chunks of the script that turns
// statements into command nodes and their arguments into compiled words, divided into argument
// groups. Every error ends the read with its text, line and character recorded in the program.
#include "vector/shader_script.h"

#include <cstring>

#include "foundation/handle_memory.h"
#include "foundation/name_collation.h"
#include "foundation/text_string.h"
#include "paint/pen_kernels.h"
#include "vector/shader_program.h"

// Compiles a script in one forward pass with a single character of look-ahead. shader_script_parse
// matches a keyword against this table, adds the command to the program, and lets statement set up
// the shared Statement from the row's flags and option letters. The arguments are then read piece
// by piece: level digits first, then expressions and translator rules, with words and options
// gathering in two arrays. group hands those arrays to the program, so the open group must be
// closed before words of the next one are written; levels_close, rules_close and open_parenthesis
// keep that order. A nonzero Status from a step unwinds straight to the caller.
const ShaderCommandInfo shader_command_table[kShaderCommandCount] = {
    {1, 0x34, "MAPCLEAR", ""},
    {2, 0x0D, "MAPEDGES", "ASLXY"},
    {3, 0x0D, "MAPOUTLINE", "AHBPTER"},
    {4, 0x0D, "MAPREMAIN", "A"},
    {5, 0x0D, "MAPLEVEL", "A"},
    {7, 0x2B, "REMAP", "R"},
    {6, 0x03, "RECOLOR", ""},
    {8, 0x01, "CLEAR", ""},
    {9, 0x05, "MAPTEST", ""},
    {10, 0x1D, "BUMPMAP", "RDMLAC"},
    {11, 0x2B, "STROKE", "AKPSRTDFZMUNBGOQIEXH"},
    {12, 0x1C, "PARSEMAP", ""},
    {13, 0x1D, "SKETCHMAP", "RWMUVEBACD"},
    {14, 0x0D, "PATCHER", "A"},
    {15, 0x0C, "VECTOR", "CSL"},
    {16, 0x08, "BLOW", "AFBSMDR"},
    {17, 0x3C, "MAPVECTOR", "F"},
    {18, 0x0C, "OILIFY", "ACR"},
    {19, 0x09, "MIRROR", "HV"},
    {20, 0x09, "NORM", "OEBRGBLHM"},
    {21, 0x40, "NEW", ""},
    {22, 0x01, "SWAP", ""},
    {23, 0x2B, "FILTER", ""},
    {24, 0x03, "UNPALETTE", ""},
    {25, 0x09, "OVER", "L"},
};

// The index is the slider number stored from bit 3 of an option word. Entry 0 is a placeholder,
// because 0 means no match in option_slider, whose search starts at 1.
const char* const shader_slider_names[9] = {"",         "ALPHA",   "RED",      "GREEN",
                                            "BLUE",     "PENSIZE", "PENMODE", "PENSHAPE",
                                            "PENPRESSURE"};

namespace {

// Bytes are returned as 0 to 255, so -1 cannot collide with script content, not even with a zero
// byte.
constexpr int kEnd = -1;
// Capacity in words of each of the two arrays at the front of the scratch buffer; the read chunk
// starts after both, at byte 2 * 504 * 4 = 4032.
constexpr uint32_t kScratchWords = 504;

// What the next "(" means: an error, a group of its own, or the condition in front of translator
// rules. open_parenthesis moves a statement from one mode to the next as expressions are used up.
enum ExprMode { kExprNone, kExprGroup, kExprCondition };

// Unread bytes are buffer[position] up to length. last is set by a short chunk and failed by a bad
// read; both stay set, so peeking again at the end does not call the source again.
struct Reader {
  ShaderScriptSource* source;
  uint8_t* buffer;
  uint32_t length, position;
  bool last;
  bool failed;
};

// State of the statement being read. It is reset for each command, apart from the two array
// pointers, which keep pointing into the scratch buffer.
struct Statement {
  const ShaderCommandInfo* command;
  uint8_t flags;
  // Bit 0 stands for A. A letter's bit is cleared once used, which is how a repeated option is
  // refused.
  uint32_t allowed;  // option letters still usable, bit per letter
  uint32_t* words;
  uint32_t n_words;
  uint32_t* options;
  uint32_t n_options;
  // One bit per level slot: digit 1 is bit 0, digit 9 is bit 8 and digit 0 is bit 9.
  uint32_t levels_seen;
  // Set at the first expression, translator word or ";", even for commands that take no levels; a
  // level digit after that is an error.
  bool levels_closed;
  uint32_t groups;  // groups formed in the statement
  ExprMode expr;
  bool key_group_first;  // REMAP, STROKE, FILTER: the first expression forms a group
  bool translator_allowed;
  bool in_translator;
  // The open rule group.
  bool condition;
  // Number of leading words that belong to the condition, its ending zero included; the rules
  // start at this index. It is 0 for rules without a condition.
  uint32_t prefix;
  // Counts finished source and destination pairs, so a source word still waiting for its
  // destination is not in it.
  uint32_t rules;
  // True when a comma stood before the condition's "("; it is passed on to shader_group_add when
  // the group closes.
  bool share;
  // A blank has followed a finished rule. Unless a comma also appears, the next word then opens a
  // new group.
  bool after_blank;
  bool comma;
  // The word being written: 0 none, 1 source, 2 destination.
  int word_pos;
  // Progress within the word: 0 after its first character, 1 in a tag value, 2 after a sign, 3 in
  // a relative value, 4 after ":", 5 after ":" and a sign, 6 in a page number, 7 after "@".
  int stage;
  uint32_t number;
  char start;
};

struct Parser {
  Reader in;
  ShaderProgram* program;
  Statement st;
};

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Clearing bit 0x20 folds lower case onto upper case, so "c" and "C" both give 2. The result means
// something only for characters that pass is_letter.
int letter_index(int c) { return (c & ~0x20) - 'A'; }

// Shows the next byte without consuming it, fetching a chunk when the buffer is used up. A chunk
// shorter than asked for marks the end of the script; a negative or oversized count marks failure.
// Both answer kEnd, so callers that care must look at failed.
int peek(Parser* p) {
  Reader& r = p->in;
  if (r.position < r.length) return r.buffer[r.position];
  if (r.last || r.failed) return kEnd;
  const int64_t n = r.source->read(r.source->context, r.buffer, kShaderReadChunk);
  if (n < 0 || n > kShaderReadChunk) {
    r.failed = true;
    return kEnd;
  }
  r.length = uint32_t(n);
  r.position = 0;
  if (n < kShaderReadChunk) r.last = true;
  return n ? r.buffer[0] : kEnd;
}

// Consumes the byte peek has just shown. It checks no bounds, so it may only follow a peek that
// did not answer kEnd. Counting newlines here keeps program->line right for every path that
// consumes text.
void take(Parser* p) {
  if (p->in.buffer[p->in.position] == '\n') ++p->program->line;
  ++p->in.position;
}

// The text pointer is stored, not copied, so callers pass string literals. A character of 0 or
// kEnd is recorded as 0, meaning none.
Status fail(Parser* p, const char* text, int c = 0, Status status = STATUS_DAMAGED) {
  p->program->error_text = text;
  p->program->error_char = c > 0 ? uint8_t(c) : 0;
  return status;
}

// Separates the two causes of kEnd: a failed read becomes STATUS_IO with no error text, while a
// script that really stops here gets the syntax message.
Status end_failure(Parser* p, const char* text) {
  return p->in.failed ? STATUS_IO : fail(p, text);
}

// After "/": a remark must follow; reads it to its end.
Status remark(Parser* p) {
  const int c = peek(p);
  if (c != '*') return c == kEnd ? end_failure(p, "syntax error") : fail(p, "syntax error", c);
  take(p);
  for (;;) {
    int d = peek(p);
    if (d == kEnd) return end_failure(p, "remark not closed before end of file");
    take(p);
    if (d != '*') continue;
    d = peek(p);
    if (d == kEnd) return end_failure(p, "remark not closed before end of file");
    take(p);
    if (d == '/') return STATUS_OK;
  }
}

// Hands the first count words to the program, index marking where the part after the condition
// begins. Pending options go along only when asked and are then emptied, so they are not attached
// twice. The words are not reset here; the caller must set n_words to 0.
Status group(Parser* p, uint32_t index, uint32_t count, bool with_options, int share) {
  Statement& s = p->st;
  const uint32_t n_options = with_options ? s.n_options : 0;
  const Status status =
      shader_group_add(p->program, s.words, s.options, index, count, n_options, share);
  if (with_options) s.n_options = 0;
  ++s.groups;
  return status;
}

Status word_add(Parser* p, uint32_t word) {
  Statement& s = p->st;
  if (s.n_words >= kShaderMaxGroupWords) return fail(p, "arg too large", 0, STATUS_NONE);
  s.words[s.n_words++] = word;
  return STATUS_OK;
}

// Forms the level group at the first expression, translator word or ";" of a levels command.
Status levels_close(Parser* p) {
  Statement& s = p->st;
  if (s.levels_closed) return STATUS_OK;
  // Marked before the checks below, so later calls return at once and levels can no longer be
  // added, whatever kind of command this is.
  s.levels_closed = true;
  if (!(s.flags & kCmdLevels)) return STATUS_OK;
  if (!s.levels_seen) return fail(p, "level argument missing");
  // A zero word ends the level list: levels 1 and 2 give two level words and this zero, a count of
  // 3. Options read so far travel with this group.
  s.words[s.n_words++] = 0;
  const Status status = group(p, 0, s.n_words, true, 0);
  s.n_words = 0;
  return status;
}

// Closes the open rule group (its condition and rules, ended by a zero source word).
Status rules_close(Parser* p) {
  Statement& s = p->st;
  // A condition without rules still forms a group; only when both are absent is there nothing to
  // close.
  if (!s.condition && s.rules == 0) return STATUS_OK;
  s.words[s.n_words++] = 0;
  // With one condition term and one rule the words are mask, value, 0, source, destination, 0, so
  // index is 3 and count is 6. Pending options are left alone.
  const Status status = group(p, s.prefix, s.n_words, false, s.share ? 1 : 0);
  s.n_words = 0;
  s.condition = false;
  s.prefix = 0;
  s.rules = 0;
  s.share = false;
  s.after_blank = false;
  return status;
}

// Reads a key expression after "(" into the words (terms and a zero mask); answers through
// *terms the number of terms.
Status expression(Parser* p, bool single, uint32_t* terms) {
  Statement& s = p->st;
  // Keys gather in mask, and those without "~" also in value. "%~A" has bits 2 and 64, giving mask
  // 66 and value 2, followed by the ending zero.
  uint32_t mask = 0, value = 0;
  bool negate = false;
  *terms = 0;
  for (;;) {
    const int c = peek(p);
    if (c == kEnd) return end_failure(p, "unexpected end of file");
    take(p);
    uint32_t bit = 0;
    switch (c) {
      // Blanks and "&" add nothing, so "A&B" and "A B" compile to the same term.
      case ' ': case '\t': case '\r': case '\n': case '&': continue;
      case '/':
        if (Status st = remark(p)) return st;
        continue;
      case '~': negate = !negate; continue;
      case '%': bit = 2; break;
      case ':': bit = 4; break;
      case '*': bit = 8; break;
      case '@': bit = 16; break;
      case '#': bit = 32; break;
      case '|':
      case ')':
        if (c == '|' && single) return fail(p, "give only one bitmask", '|', STATUS_NONE);
        // An alternative without keys is dropped. It has to be, since a zero mask marks the end of
        // the terms.
        if (mask) {
          // Room for both words is checked before either is written, so a term is never half
          // stored.
          if (s.n_words + 2 > kShaderMaxGroupWords) return fail(p, "arg too large", 0, STATUS_NONE);
          s.words[s.n_words++] = mask;
          s.words[s.n_words++] = value;
          ++*terms;
        }
        mask = value = 0;
        negate = false;
        if (c == '|') continue;
        // "()" writes no words at all and leaves *terms at 0; callers treat that as an expression
        // without a condition.
        if (*terms) return word_add(p, 0);
        return STATUS_OK;
      default:
        if (!is_letter(c)) return fail(p, "unknown key in expression", c);
        // Letters take the bits above the five symbol keys: A is 64 (bit 6) and Z is bit 31, which
        // fills the 32-bit mask exactly.
        bit = 64u << letter_index(c);
    }
    if (mask & bit) return fail(p, "duplicate key in expression", c);
    mask |= bit;
    if (!negate) value |= bit;
    negate = false;
  }
}

// "(" among the arguments or in a translator.
Status open_parenthesis(Parser* p) {
  Statement& s = p->st;
  // The level group has to be formed first; otherwise the expression's words would be appended to
  // the level words.
  if (Status st = levels_close(p)) return st;
  take(p);
  const int first = peek(p);
  if (s.expr == kExprNone) {
    // The character after "(" was peeked so that a failed read is reported as such and not as an
    // unwanted expression.
    return first == kEnd && p->in.failed ? STATUS_IO : fail(p, "expression arg not needed");
  }
  if (s.expr == kExprCondition && !s.key_group_first) {
    // The previous rules must be closed before share is set, because rules_close passes on the old
    // share and then clears it. The new condition's words stay in the array until its own rules
    // are complete.
    if (Status st = rules_close(p)) return st;
    s.share = s.comma;
    s.comma = false;
    uint32_t terms = 0;
    if (Status st = expression(p, false, &terms)) return st;
    s.condition = terms != 0;
    s.prefix = s.n_words;
    return STATUS_OK;
  }
  // An expression that forms a group of its own.
  if (Status st = rules_close(p)) return st;
  s.comma = false;
  uint32_t terms = 0;
  // A mask expression may hold one term only, so "|" is refused while kCmdSetMask is still set.
  if (Status st = expression(p, (s.flags & kCmdSetMask) != 0, &terms)) return st;
  Status st = STATUS_OK;
  if (terms) {
    // This second zero stands for an empty rule list. One term gives mask, value, 0, 0 with index
    // 3 and count 4.
    s.words[s.n_words++] = 0;
    st = group(p, s.n_words - 1, s.n_words, true, 0);
  } else {
    // "()" still forms a group, an empty one, so that later groups keep their position and pending
    // options have a carrier.
    st = group(p, 0, 0, true, 0);
  }
  s.n_words = 0;
  if (st) return st;
  // Decides what the next "(" may be. A leading key group gives way to conditions; a mask is
  // followed by one more group expression; a key group after that opens the translator; and in the
  // last case further expressions are refused. The flags cleared here belong to the statement, so
  // the command table stays unchanged.
  if (s.key_group_first) {
    s.key_group_first = false;
    s.flags &= ~kCmdKeyGroupFirst;
  } else if (s.flags & kCmdSetMask) {
    s.flags &= ~kCmdSetMask;
  } else if (s.flags & kCmdKeyGroupFirst) {
    s.flags &= ~kCmdKeyGroupFirst;
    s.translator_allowed = true;
    s.expr = kExprCondition;
  } else {
    s.expr = kExprNone;
  }
  return STATUS_OK;
}

// The slider form of an option word: letter "=" name modifiers.
Status option_slider(Parser* p, const char* w, uint32_t length, uint32_t* part) {
  char name[kShaderOptionLength + 1];
  // Starts past the letter and "=". The name cannot overflow, since the whole option word is
  // already limited to kShaderOptionLength characters.
  uint32_t i = 2, n = 0;
  while (i < length && !std::strchr("*+-/", w[i])) name[n++] = w[i++];
  name[n] = 0;
  int slider = 0;
  // The n test keeps an empty name from being compared at all.
  for (int k = 1; k <= 8 && !slider; ++k) {
    if (n && name_compare(name, shader_slider_names[k], 0) == kNameEqual) slider = k;
  }
  if (!slider) return fail(p, "unknown slider after %", w[0]);
  // Zero in multiplier or divisor means not given, which also serves as the test for duplicates.
  // The offset is kept as a magnitude with a separate sign.
  uint32_t multiplier = 0, divisor = 0, magnitude = 0;
  bool negative = false;
  while (i < length) {
    const char m = w[i++];
    if (!std::strchr("*+-/", m) || i >= length || !is_digit(w[i])) {
      return fail(p, "unknown modifier in %", w[0]);
    }
    uint32_t v = 0;
    while (i < length && is_digit(w[i])) {
      v = v * 10 + uint32_t(w[i++] - '0');
      if (v > 255) return fail(p, "value out of range");
    }
    if (m == '*' || m == '/') {
      uint32_t& slot = m == '*' ? multiplier : divisor;
      if (slot) return fail(p, m == '*' ? "duplicate * after %" : "duplicate / after %", w[0]);
      // Factors from 2 to 8 are stored less one, as 1 to 7, so each fits three bits and 0 is left
      // to mean no factor.
      if (v < 2 || v > 8) return fail(p, "value out of range");
      slot = v;
      continue;
    }
    // Signed terms are summed: "+5-8" first gives 5, then 8 is the larger, so the magnitude
    // becomes 3 and the sign negative. A zero sum takes the sign of the next nonzero term and is
    // stored without the negative bit.
    const bool minus = m == '-';
    if (magnitude == 0 || minus == negative) {
      if (magnitude + v > 255) return fail(p, "value out of range");
      magnitude += v;
      if (magnitude) negative = minus;
    } else if (v > magnitude) {
      magnitude = v - magnitude;
      negative = minus;
    } else {
      magnitude -= v;
    }
  }
  *part = kOptionSlider | uint32_t(slider) << 3 | (multiplier ? (multiplier - 1) << 11 : 0) |
          (divisor ? (divisor - 1) << 29 : 0) | magnitude << 16 |
          (magnitude && negative ? kOptionNegative : 0);
  return STATUS_OK;
}

// "%" and its option word.
Status option(Parser* p) {
  Statement& s = p->st;
  take(p);
  int c = peek(p);
  // Commands without options refuse "%" here, before any of its text is interpreted.
  if (!(s.flags & kCmdOptions)) {
    if (c == kEnd) return end_failure(p, "unexpected end of file");
    return fail(p, "argument not needed", c);
  }
  char w[kShaderOptionLength + 1];
  uint32_t length = 0;
  bool remark_follows = false;
  for (;;) {
    c = peek(p);
    if (c == kEnd || !(is_letter(c) || is_digit(c) || std::strchr("*+-/=", c))) break;
    if (length == kShaderOptionLength) return fail(p, "argument too large");
    take(p);
    // "/" may divide a slider or open a remark, and only the next character tells. For a remark
    // the slash is already consumed, which is the state remark expects when it is called at the
    // end.
    if (c == '/' && peek(p) == '*') {
      remark_follows = true;
      break;
    }
    w[length++] = char(c);
  }
  w[length] = 0;
  if (length == 0) {
    if (remark_follows) return fail(p, "syntax error in argument", '/');
    if (c == kEnd) return end_failure(p, "unexpected end of file");
    return fail(p, "syntax error in argument", c);
  }
  uint32_t letter, part;
  int error_char = w[0];
  // A letter followed by "=" or a digit is the direct form; anything else is looked up as a
  // keyword. "P12" gives letter P and the value 12 << 3 = 96.
  if (length >= 2 && (w[1] == '=' || is_digit(w[1]))) {
    if (!is_letter(w[0])) return fail(p, "bad argument after %", w[0]);
    letter = uint32_t(letter_index(w[0]));
    if (w[1] == '=') {
      if (Status st = option_slider(p, w, length, &part)) return st;
    } else {
      uint32_t v = 0;
      for (uint32_t i = 1; i < length && is_digit(w[i]); ++i) {
        v = v * 10 + uint32_t(w[i] - '0');
        if (v > 255) return fail(p, "too big value");
      }
      part = v << 3;
    }
  } else {
    const PenKeyword* found = nullptr;
    // The table ends at an entry whose letter is zero. A keyword supplies both the option letter
    // and its number, so it competes for the same letter as the direct form.
    for (const PenKeyword* k = pen_keyword_table; k->letter && !found; ++k) {
      if (name_compare(w, k->name, 0) == kNameEqual) found = k;
    }
    if (!found) return fail(p, "unknown argument");
    letter = uint32_t(found->letter - 'A');
    part = uint32_t(found->number) << 3;
    error_char = remark_follows ? '/' : peek(p);
  }
  if (!(s.allowed & (1u << letter))) return fail(p, "unusable argument", error_char);
  // Uses the letter up, so a second option with it fails whether it is written directly or as a
  // keyword.
  s.allowed &= ~(1u << letter);
  if (s.n_options >= kShaderMaxGroupWords) return fail(p, "too many arguments", 0, STATUS_NONE);
  s.options[s.n_options++] = letter << 24 | part | kShaderOptionWord;
  return remark_follows ? remark(p) : STATUS_OK;
}


// Clears the old kind bits (29 to 31) and value byte (16 to 23) before setting new ones, leaving
// the letter in bits 24 to 28 alone. Repeated calls therefore replace the value.
void tag_value_set(uint32_t* word, uint32_t flag, uint32_t n) {
  *word = (*word & ~(0xE0000000u | 0xFF0000u)) | flag | (n & 0xFF) << 16;
}

// Does the same for the page: its flag bits and the byte at bits 8 to 15 are replaced, and the tag
// half of the word is untouched.
void page_set(uint32_t* word, uint32_t flags, uint32_t n) {
  *word = (*word & ~(0x98u | 0xFF00u)) | flags | (n & 0xFF) << 8;
}

// Applies the stored tag value or page of the word being written.
void word_number_store(Statement& s, uint32_t* word) {
  // Runs after each digit, so "12" stores 1 and then 12, and the word is complete whenever the
  // digits stop. Decreases are stored as a byte complement: "-5" becomes 256 - 5 = 251.
  const uint32_t n = s.number;
  switch (s.stage) {
    case 1: tag_value_set(word, kRuleValue, n); break;
    case 3:
      if (s.start == '+') tag_value_set(word, kRuleIncrease, n);
      else tag_value_set(word, kRuleDecrease, (256 - n) & 0xFF);
      break;
    case 6:
      if (s.start == ':') page_set(word, kRulePage, n);
      else if (s.start == '+') page_set(word, kRulePageIncrease, n);
      else page_set(word, kRulePageIncrease | kRuleCurrentPage, (256 - n) & 0xFF);
      break;
  }
}

// A digit, "+", "-", ":" or "@" right after a translator word or its modifiers.
Status modifier(Parser* p, int c) {
  // One step of a state machine over stage. Digits leave the switch and are stored at the bottom;
  // marks and signs only change the stage and return. The word is already in the array and is
  // amended in place.
  Statement& s = p->st;
  uint32_t* word = &s.words[s.n_words - 1];
  const bool source = s.word_pos == 1;
  const bool digit = is_digit(c);
  const bool page_mark = c == ':' || c == '@';
  const uint32_t d = digit ? uint32_t(c - '0') : 0;
  // s.start keeps the word's first character until a modifier changes the meaning of the
  // number being read: '+' or '-' for relative numbers, ':' for an absolute page.
  switch (s.stage) {
    case 0:
      if (digit) {
        // A number on "*" is refused only in the source word; a destination "*" may carry one.
        if (s.start == '*' && source) return fail(p, "wildcard source with number");
        if (s.start == '#' || s.start == '=') return fail(p, "transparent with palette id", c);
        s.number = d;
        s.stage = 1;
        break;
      }
      if (c == '+' || c == '-') {
        // Relative numbers are accepted in the destination word only.
        if (source) return fail(p, "relative in source", c);
        s.start = char(c);
        s.stage = 2;
        return STATUS_OK;
      }
      if (c == '@') {
        *word |= kRuleCurrentPage;
        // Stage 7 accepts nothing more, so "@" must be the word's last modifier.
        s.stage = 7;
        return STATUS_OK;
      }
      s.start = ':';
      s.stage = 4;
      return STATUS_OK;
    case 1:
    case 3:
      if (digit) {
        s.number = s.number * 10 + d;
        if (s.number > 255) return fail(p, "number too large", c);
        break;
      }
      if (!page_mark) return fail(p, "syntax error in translator", c);
      if (c == '@') {
        *word |= kRuleCurrentPage;
        s.stage = 7;
      } else {
        s.start = ':';
        s.stage = 4;
      }
      return STATUS_OK;
    case 2:
    case 5:
      // After a sign at least one digit is required before anything else.
      if (!digit) return fail(p, "syntax error in translator", c);
      s.number = d;
      s.stage = s.stage == 2 ? 3 : 6;
      break;
    case 4:
      if (digit) {
        s.number = d;
        s.stage = 6;
        break;
      }
      if (c == '+' || c == '-') {
        if (source) return fail(p, "relative in source", c);
        s.start = char(c);
        s.stage = 5;
        return STATUS_OK;
      }
      return fail(p, "repeated palette id", c);
    case 6:
      if (digit) {
        s.number = (s.number * 10 + d) & 0xFF;
        break;
      }
      if (page_mark) return fail(p, "repeated palette id", c);
      return fail(p, "syntax error in translator", c);
    default:
      if (page_mark) return fail(p, "repeated palette id", c);
      return fail(p, "syntax error in translator", c);
  }
  word_number_store(s, word);
  return STATUS_OK;
}

bool word_starter(int c) { return is_letter(c) || c == '*' || c == '#' || c == '='; }

Status word_start(Parser* p, int c) {
  Statement& s = p->st;
  take(p);
  const uint32_t start = c == '#'   ? kRuleTransparent
                         : c == '*' ? kRuleKeep
                         : c == '=' ? kRuleEqual
                                    : uint32_t(letter_index(c)) << 24;
  if (Status st = word_add(p, kRuleWord | start)) return st;
  // Turns 0 into 1 and 1 into 2. A finished destination has already been set back to 0 by
  // word_finish, so words strictly alternate between source and destination.
  s.word_pos = s.word_pos == 1 ? 2 : 1;
  s.stage = 0;
  s.number = 0;
  s.start = char(c);
  return STATUS_OK;
}

// The word being written ends at character c.
Status word_finish(Parser* p, int c) {
  Statement& s = p->st;
  // These stages wait for a number after a sign or ":", so the word may not end in them.
  if (s.stage == 2 || s.stage == 4 || s.stage == 5) {
    return c == kEnd ? end_failure(p, "unexpected end of file")
                     : fail(p, "syntax error in translator", c);
  }
  s.stage = 0;
  // Only a destination completes a rule. After a source, word_pos stays 1, and the caller must
  // then insist on a destination.
  if (s.word_pos == 2) {
    s.word_pos = 0;
    ++s.rules;
  }
  return STATUS_OK;
}

// One character of a translator (not ";").
Status translator_char(Parser* p, int c) {
  Statement& s = p->st;
  // Modifiers are tested first because they continue the current word; anything else except a
  // remark ends it.
  if (s.word_pos && (is_digit(c) || c == '+' || c == '-' || c == ':' || c == '@')) {
    take(p);
    return modifier(p, c);
  }
  if (c == '/') {
    take(p);
    return remark(p);
  }
  if (s.word_pos) {
    if (Status st = word_finish(p, c)) return st;
    // The destination must follow its source without a blank: "AB" is a rule from A to B, while "A
    // B" fails here.
    if (s.word_pos == 1) {
      if (word_starter(c)) return word_start(p, c);
      return fail(p, "syntax error in translator", c);
    }
  }
  if (is_blank(c)) {
    take(p);
    if (s.rules) s.after_blank = true;
    return STATUS_OK;
  }
  if (c == ',') {
    // A comma needs a finished rule in the open group before it, so it cannot lead a translator or
    // directly follow a condition.
    if (s.rules == 0) return fail(p, "unexpected character", ',');
    take(p);
    s.comma = true;
    return STATUS_OK;
  }
  if (c == '(') return open_parenthesis(p);
  if (!word_starter(c)) return fail(p, "syntax error in translator", c);
  // "AB CD" makes two groups, while "AB,CD" and "AB , CD" keep both rules in one, since a comma
  // outweighs the blanks around it.
  if (s.after_blank && !s.comma) {
    if (Status st = rules_close(p)) return st;
  }
  s.after_blank = false;
  s.comma = false;
  return word_start(p, c);
}

Status statement_end(Parser* p) {
  Statement& s = p->st;
  if (Status st = levels_close(p)) return st;
  if (Status st = rules_close(p)) return st;
  // Options normally leave with a level or expression group. When the statement formed no group,
  // an empty one is added to carry them.
  if (s.n_options && s.groups == 0) return group(p, 0, 0, true, 0);
  return STATUS_OK;
}

Status level(Parser* p, int c) {
  Statement& s = p->st;
  take(p);
  if (!(s.flags & kCmdLevels) || s.levels_closed) return fail(p, "level arg not needed");
  // "1" to "9" map to slots 0 to 8 and "0" to slot 9; digit 3 therefore gives 2 << 8 combined with
  // the level marker.
  const uint32_t slot = c == '0' ? 9 : uint32_t(c - '1');
  if (s.levels_seen & (1u << slot)) return fail(p, "duplicate level", c);
  s.levels_seen |= 1u << slot;
  return word_add(p, slot << 8 | kShaderLevelWord);
}

Status arguments(Parser* p) {
  Statement& s = p->st;
  for (;;) {
    const int c = peek(p);
    if (c == kEnd) return end_failure(p, "unexpected end of file");
    // Once a translator has begun it lasts to the ";". Its characters bypass the branches below,
    // so levels and options have to come before it.
    if (s.in_translator) {
      if (c != ';') {
        if (Status st = translator_char(p, c)) return st;
        continue;
      }
      if (s.word_pos) {
        if (Status st = word_finish(p, c)) return st;
        // A ";" right after a source word leaves a rule without a destination.
        if (s.word_pos == 1) return fail(p, "syntax error in translator", c);
      }
    }
    if (is_blank(c)) {
      take(p);
    } else if (c == ';') {
      take(p);
      return statement_end(p);
    } else if (is_digit(c)) {
      if (Status st = level(p, c)) return st;
    } else if (c == '%') {
      if (Status st = option(p)) return st;
    } else if (c == '(') {
      if (Status st = open_parenthesis(p)) return st;
    } else if (is_letter(c) || c == '*' || c == '#') {
      if (!s.translator_allowed) return fail(p, "translator not needed", c);
      if (Status st = levels_close(p)) return st;
      // The character is not consumed; the next turn of the loop passes it to translator_char as
      // the first word.
      s.in_translator = true;
    } else if (c == '/') {
      take(p);
      if (Status st = remark(p)) return st;
    } else {
      return fail(p, "argument syntax error", c);
    }
  }
}

// NEW's name: to the next blank or ";", which ends the statement.
Status new_name(Parser* p) {
  Statement& s = p->st;
  int c;
  while (is_blank(c = peek(p))) take(p);
  char name[kShaderNameLength + 1];
  uint32_t n = 0;
  for (;;) {
    c = peek(p);
    if (c == kEnd) return end_failure(p, "unexpected end of file");
    if (is_blank(c) || c == ';') break;
    if (n == kShaderNameLength) return fail(p, "name too large");
    take(p);
    name[n++] = char(c);
  }
  // Consumes the blank or ";" that ended the name. If a blank did, a following ";" is skipped by
  // the main loop.
  take(p);
  name[n] = 0;
  char text[kShaderNameBytes + 4] = {};
  uint32_t length = 0;
  // A zero byte would cut the name short for the string functions, so it is refused before
  // unescaping.
  if (std::memchr(name, 0, n) || text_unescape(name, text, kShaderNameBytes, &length) != STATUS_OK) {
    return fail(p, "name too large");
  }
  length = uint32_t(std::strlen(text));
  // Rounds up so that at least one zero byte follows the text: 3 bytes need one word, 4 bytes need
  // two. An empty name gives one zero word.
  const uint32_t count = (length + 4) / 4;
  std::memset(s.words, 0, size_t(count) * 4);
  std::memcpy(s.words, text, length);
  return group(p, 0, count, false, 0);
}

Status statement(Parser* p, const ShaderCommandInfo* command, int terminator) {
  Statement& s = p->st;
  uint32_t* words = s.words;
  uint32_t* options = s.options;
  // The array pointers are saved around the reset; without that the statement would write through
  // null.
  s = Statement{};
  s.words = words;
  s.options = options;
  s.command = command;
  s.flags = command->flags;
  for (const char* l = command->letters; *l; ++l) s.allowed |= 1u << (*l - 'A');
  s.translator_allowed = (s.flags & kCmdTranslator) != 0;
  if (s.flags & kCmdTranslator) {
    s.expr = kExprCondition;
    s.key_group_first = (s.flags & kCmdKeyGroupFirst) != 0;
  } else {
    s.expr = (s.flags & kCmdKey) ? kExprGroup : kExprNone;
  }
  // The "/" that ended the keyword was only peeked, so it is consumed here before its remark is
  // read.
  if (terminator == '/') {
    take(p);
    if (Status st = remark(p)) return st;
  }
  return (s.flags & kCmdName) ? new_name(p) : arguments(p);
}

const ShaderCommandInfo* command_find(const char* keyword) {
  for (const ShaderCommandInfo& c : shader_command_table) {
    if (name_compare(keyword, c.keyword, 0) == kNameEqual) return &c;
  }
  return nullptr;
}

// A level digit or "(" may follow the keyword directly: "STROKE1(" splits after the E. The ending
// character is left for the statement to read.
bool keyword_end(int c) {
  return c == kEnd || is_blank(c) || c == '(' || c == '/' || c == ';' || (c >= '1' && c <= '8');
}

}  // namespace

Status shader_script_parse(ShaderScriptSource* source, ShaderProgram* program) {
  Parser parser{};
  Parser* p = &parser;
  p->program = program;
  p->in.source = source;
  auto* scratch = static_cast<uint32_t*>(scratch_buffer());
  p->st.words = scratch;
  // The two arrays and the read chunk share one scratch buffer for the whole parse; the
  // static_assert below proves that they fit.
  p->st.options = scratch + kScratchWords;
  p->in.buffer = reinterpret_cast<uint8_t*>(scratch + 2 * kScratchWords);
  static_assert(2 * kScratchWords * 4 + kShaderReadChunk <= kScratchBufferSize);
  for (;;) {
    int c = peek(p);
    if (c == kEnd) return p->in.failed ? STATUS_IO : STATUS_OK;
    // Separators and level digits between statements are skipped without effect.
    if (is_blank(c) || c == ';' || (c >= '1' && c <= '8')) {
      take(p);
      continue;
    }
    if (c == '(') return fail(p, "missing command");
    if (c == '/') {
      take(p);
      if (Status st = remark(p)) return st;
      continue;
    }
    // Taken before the keyword is read, so the command records the line it starts on even when its
    // arguments run over several.
    const uint32_t line = program->line;
    char keyword[kShaderKeywordLength + 1];
    uint32_t n = 0;
    bool clean = true;
    while (!keyword_end(c = peek(p))) {
      if (n == kShaderKeywordLength) return fail(p, "unknown command");
      // A zero byte would end the string early and let a longer keyword match a shorter command,
      // so it rules out the lookup.
      if (c == 0) clean = false;
      take(p);
      keyword[n++] = char(c);
    }
    keyword[n] = 0;
    if (p->in.failed) return STATUS_IO;
    const ShaderCommandInfo* command = clean ? command_find(keyword) : nullptr;
    if (!command) return fail(p, "unknown command");
    if (Status st = shader_command_add(program, uint64_t(line) << 12 | uint64_t(command->id) << 4)) {
      return st;
    }
    if (Status st = statement(p, command, c)) return st;
  }
}
