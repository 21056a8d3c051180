// Camera-stand scripts: the list of script files, the compiler, and the steps a running script
// takes through the timelapse panel and the picture window's buttons.
#include "windows/level/stand_scripts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/data_file_requests.h"
#include "capture/field_aspect_name.h"
#include "files/message_request.h"
#include "foundation/data_tree.h"
#include "foundation/dir_access.h"
#include "foundation/handle_memory.h"
#include "foundation/name_collation.h"
#include "files/message_texts.h"
#include "foundation/text_string.h"
#include "gui/window_list.h"
#include "windows/level/level_window.h"
#include "windows/level/timelapse_panel.h"

namespace {

constexpr uint32_t kTextNone = 49;
constexpr uint32_t kTextScriptError = 0x100096;
constexpr uint32_t kScriptErrorFlags = 0x300000;
constexpr uint32_t kUnescapedSize = 300;
// The scratch buffer is shared during a compile: the program grows in its first kStandProgramMax
// bytes and the file blocks are read behind it, so neither overwrites the other.
constexpr uint32_t kReadBlock = kScratchBufferSize - kStandProgramMax;  // 7192
constexpr int32_t kWordMax = 14;

// The command table; its order decides which name a word selects.
struct StandCommand {
  const char* name;
  uint8_t code;
};
constexpr uint8_t kCodeSuffix = 24;  // "suf": compiled as code 15 with the suffix mark
// Serves only to select fraction_argument, which writes the value byte without a command code
// before it.
constexpr uint8_t kCodeFraction = 27;
// A word selects the first entry it begins with, in either case, so "Exposure" matches "exp" and
// gives 9. A name that is the beginning of another one would have to stand after it.
const StandCommand kCommands[] = {
    {"wait", 1},  {"key", 2},   {"lef", 3},   {"rig", 4},   {"noe", 5},   {"no_e", 5},
    {"cap", 6},   {"run", 7},   {"stop", 8},  {"shoot", 9}, {"exp", 9},   {"acc", 11},
    {"gol", 12},  {"go_l", 12}, {"gor", 13},  {"go_r", 13}, {"mot", 14},  {"pre", 15},
    {"suf", 24},  {"rele", 16}, {"ori", 17},  {"inf", 18},  {"nol", 19},  {"no_l", 19},
    {"nor", 20},  {"no_r", 20}, {"nop", 21},  {"no_p", 21}, {"set", 22},  {"add", 23},
    {"frac", 27}, {"dela", 128},
};

const char* const kSyntax = "syntax error";
const char* const kUnknown = "unknown command";
const char* const kPlus = "misplaced '+' char";
const char* const kMinus = "misplaced '-' char";
const char* const kPoint = "misplaced '.' char";
const char* const kNonNumeric = "non-numeric argument";
const char* const kNotFraction = "argument not 0.x";
const char* const kFractionRange = "-0.5 to 0.5 range";
const char* const kDelayRange = "0 to 127 range";
const char* const kIndexRange = "0 to 255 range";
const char* const kAffixLong = "max. string length is 10 chars";
const char* const kInfoLong = "max. string length is 50 chars";
const char* const kStringLong = "string too long";
const char* const kTooLong = "script too long";
const char* const kEnd = "unexpected end of script";
const char* const kUnknownRead = "<unknown>";

bool blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The compiler's reading state: characters with line counting and one character of look-back.
struct Compiler {
  StandSource* source;
  uint8_t* program;
  uint32_t length;
  // Makes the first shoot command of a program compile to kStandShootFirst and the later ones to
  // kStandShootAgain, which step handles differently.
  bool shoot_seen;
  int32_t line;       // lines begun so far
  int32_t last_line;  // the line of the last character read
  int pushed;         // a character given back, or -3
  int32_t pushed_line;
  StandScriptError* error;

  int get() {
    if (pushed != -3) {
      const int c = pushed;
      pushed = -3;
      last_line = pushed_line;
      return c;
    }
    const int c = source->get(source);
    if (c >= 0) {
      // Taken before the count goes up, so a line end still belongs to the line it closes. The end
      // of the script leaves it unchanged, and errors found there name the last line read.
      last_line = line;
      if (c == '\n') ++line;
    }
    return c;
  }
  void unget(int c) {
    pushed = c;
    pushed_line = last_line;
  }
  // Compares pointers, not characters, so a caller has to pass one of the constants above for the
  // right status. Misspelt scripts give STATUS_DAMAGED, a failed read STATUS_IO, and exceeded
  // limits or an early end STATUS_NONE. Callers pass an error on by testing for a nonzero status.
  Status fail(const char* text) {
    error->text = text;
    error->line = last_line;
    if (text == kUnknownRead) error->status = STATUS_IO;
    else if (text == kSyntax || text == kUnknown || text == kPlus || text == kMinus ||
             text == kPoint || text == kNonNumeric)
      error->status = STATUS_DAMAGED;
    else
      error->status = STATUS_NONE;
    return error->status;
  }
  // A character that is not there: the end of the script, or a read failure.
  Status missing(int c) { return fail(c == -2 ? kUnknownRead : kEnd); }
  Status put(const uint8_t* bytes, uint32_t n) {
    // Keeps one byte free for the closing 0 that stand_script_compile writes behind the program.
    if (length + n > kStandProgramMax - 1) return fail(kTooLong);
    std::memcpy(program + length, bytes, n);
    length += n;
    return STATUS_OK;
  }

  // After a '/': a comment must follow ("/*"); it ends at a '*' whose next character is '/'.
  Status comment() {
    int c = get();
    if (c < 0) return missing(c);
    if (c != '*') return fail(kSyntax);
    for (;;) {
      c = get();
      if (c < 0) return missing(c);
      if (c != '*') continue;
      c = get();
      if (c < 0) return missing(c);
      if (c == '/') return STATUS_OK;
    }
  }
  // Skips blanks, line ends and comments; the first other character goes to *c.
  Status skip(int* c, bool comments) {
    for (;;) {
      *c = get();
      // The end of the script is an error here, because skip is called only where an argument
      // still has to follow.
      if (*c < 0) return missing(*c);
      if (blank(*c)) continue;
      if (*c == '/' && comments) {
        if (Status s = comment()) return s;
        continue;
      }
      return STATUS_OK;
    }
  }

  // Writes the code, a length byte and the text without an end mark. The length uses the low 7
  // bits, leaving room for the suffix mark. max must stay within the 64 bytes of text; a max of 50
  // also selects the messages for info lines.
  Status string_argument(uint8_t code, bool suffix, uint32_t max) {
    int c;
    if (Status s = skip(&c, true)) return s;
    const int quote = (c == '"' || c == '\'') ? c : 0;
    uint8_t text[64];
    uint32_t n = 0;
    auto keep = [&](int ch, bool kept_backslash) -> Status {
      if (n >= max) {
        if (kept_backslash && max == 50) return fail(kStringLong);
        return fail(max == 50 ? kInfoLong : kAffixLong);
      }
      text[n++] = uint8_t(ch);
      return STATUS_OK;
    };
    // Without a quote, c already holds the first character of the argument; with one, the quote
    // itself is dropped.
    if (quote) c = get();
    for (;; c = get()) {
      if (c < 0) {
        // An unquoted argument ends with the script; a quoted one is unfinished.
        if (quote || c == -2) return missing(c);
        break;
      }
      if (quote ? c == quote : blank(c)) break;
      if (c != '\\') {
        if (Status s = keep(c, false)) return s;
        continue;
      }
      const int d = get();
      if (d < 0) return missing(d);
      if (d == '\r' || d == '\n') continue;
      // An escaped blank is kept as a plain blank, which would otherwise end an unquoted argument.
      if (d == ' ') {
        if (Status s = keep(' ', false)) return s;
        continue;
      }
      // Backslash, quote and blank together stand for a quote alone, the blank being swallowed.
      // Before another character the backslash stays in the text and counts towards the limit.
      if (d == '\'') {
        const int e = get();
        if (e < 0) return missing(e);
        if (e == ' ') {
          if (Status s = keep('\'', false)) return s;
          continue;
        }
        if (Status s = keep('\\', true)) return s;
        if (Status s = keep('\'', false)) return s;
        if (Status s = keep(e, false)) return s;
        continue;
      }
      if (Status s = keep('\\', true)) return s;
      if (Status s = keep(d, false)) return s;
    }
    uint8_t head[2] = {code, uint8_t(n | (suffix ? kStandSuffixMark : 0))};
    // Checks head and text together, so the head is never written without its text; the result of
    // the first put can therefore be ignored.
    if (length + 2 + n > kStandProgramMax - 1) return fail(kTooLong);
    put(head, 2);
    return put(text, n);
  }

  // Stores a signed number of hundredths as one byte around kStandFractionBase: "-0.25" gives the
  // base less 25, "0.5" the base plus 50. Decimals after the second are read but ignored, so
  // "0.509" still passes as 50 while "0.51" is refused.
  Status fraction_argument() {
    int c;
    if (Status s = skip(&c, true)) return s;
    bool sign = false, negative = false, digit = false, point = false;
    int32_t decimals = 0, hundredths = 0;
    for (;; c = get()) {
      if (c == -2) return missing(c);
      if (c < 0 || blank(c)) break;
      if (c == '+' || c == '-') {
        if (sign || digit) return fail(c == '+' ? kPlus : kMinus);
        sign = true;
        negative = c == '-';
      } else if (c == '.') {
        if (point) return fail(kPoint);
        point = true;
      } else if (c >= '0' && c <= '9') {
        digit = true;
        if (!point) {
          if (c != '0') return fail(kNotFraction);
        } else if (decimals < 2) {
          hundredths += (c - '0') * (decimals == 0 ? 10 : 1);
          ++decimals;
        }
      } else {
        return fail(point ? kNonNumeric : kNotFraction);
      }
    }
    if (hundredths > 50) return fail(kFractionRange);
    const uint8_t byte = uint8_t(kStandFractionBase + (negative ? -hundredths : hundredths));
    return put(&byte, 1);
  }

  // Decimal digits up to a blank, tab or line end; signs and points are misplaced, comments
  // may stand among them (delays) or not (indexes). The value saturates above the limit.
  Status digits(int c, bool comments, bool sign_allowed, uint32_t* value, bool* negative) {
    bool seen = false, signed_ = false;
    *value = 0;
    for (;; c = get()) {
      // The end of the script may close a number, but not before its first digit.
      if (c == -2 || (c == -1 && !seen)) return missing(c);
      if (c < 0 || blank(c)) return STATUS_OK;
      if (c >= '0' && c <= '9') {
        seen = true;
        *value = (*value * 10 + uint32_t(c - '0')) & 0x7FFFFFFFu;
        // The cap keeps a long number from wrapping round into the allowed range: "4294967296"
        // stays at 100000 and fails the caller's check. Signed values are not capped; they keep
        // their low 31 bits, leaving the top bit for the sign.
        if (!sign_allowed && *value > 100000) *value = 100000;
      } else if (c == '+' || c == '-') {
        if (!sign_allowed || seen || signed_) return fail(c == '+' ? kPlus : kMinus);
        signed_ = true;
        *negative = c == '-';
      } else if (c == '.') {
        return fail(kPoint);
      } else if (c == '/' && comments) {
        if (Status s = comment()) return s;
      } else {
        return fail(kNonNumeric);
      }
    }
  }

  Status delay_argument(bool word_ended_by_end) {
    if (word_ended_by_end) return fail(kEnd);
    const int c = get();
    if (c < 0) return missing(c);
    uint32_t value = 0;
    bool negative = false;
    // run has already consumed the one character that ended the word, so the number must start
    // right here; another blank in this place means a delay of 0.
    if (!blank(c)) {
      if (Status s = digits(c, true, false, &value, &negative)) return s;
      if (value > 127) return fail(kDelayRange);
    }
    // Command and value share one byte, which is why 127 is the limit: "delay 10" becomes 138, and
    // 127 becomes 255.
    const uint8_t byte = uint8_t(kStandDelayBase + value);
    return put(&byte, 1);
  }

  Status set_argument(uint8_t code) {
    int c;
    // Only blanks may stand before the index, whereas comments are also accepted between the index
    // and the value.
    do {
      c = get();
    } while (c >= 0 && blank(c));
    if (c < 0) return missing(c);
    if (c < '0' || c > '9') return fail(kNonNumeric);
    uint32_t index = 0;
    bool negative = false;
    if (Status s = digits(c, false, false, &index, &negative)) return s;
    if (index > 255) return fail(kIndexRange);
    if (Status s = skip(&c, true)) return s;
    uint32_t value = 0;
    if (Status s = digits(c, false, true, &value, &negative)) return s;
    // The value is stored as a magnitude, high byte first, with the sign in the top bit: "set 3
    // -260" gives the code, then 3, 0x80, 0, 1, 4. step relies on exactly five bytes after the
    // code.
    const uint8_t record[6] = {code, uint8_t(index), uint8_t((value >> 24) | (negative ? 0x80 : 0)),
                               uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return put(record, 6);
  }

  Status command(const char* word, bool ended_by_end) {
    const StandCommand* found = nullptr;
    for (const StandCommand& command : kCommands) {
      const size_t n = std::strlen(command.name);
      if (std::strlen(word) >= n && strncasecmp(word, command.name, n) == 0) {
        found = &command;
        break;
      }
    }
    if (!found) return fail(kUnknown);
    const uint8_t code = found->code;
    const bool needs_argument = code == kStandAffix || code == kCodeSuffix || code == kStandInfo ||
                                code == kStandSet || code == kStandAdd || code == kCodeFraction;
    // A word cut off by the end of the script cannot have an argument. Delays are missing from
    // this list because delay_argument makes the same check itself.
    if (needs_argument && ended_by_end) return fail(kEnd);
    switch (code) {
      case kStandAffix:
      case kCodeSuffix:
        return string_argument(kStandAffix, code == kCodeSuffix, kScriptAffixMax);
      case kStandInfo:
        return string_argument(kStandInfo, false, 50);
      case kCodeFraction:
        return fraction_argument();
      case kStandDelayBase:
        return delay_argument(ended_by_end);
      case kStandSet:
      case kStandAdd:
        return set_argument(code);
      case kStandShootFirst: {
        // The choice follows the order in the script text, not the order of execution, so a
        // program that starts over meets its first shoot as the first again.
        const uint8_t byte = shoot_seen ? kStandShootAgain : kStandShootFirst;
        shoot_seen = true;
        return put(&byte, 1);
      }
      default:
        return put(&code, 1);
    }
  }

  Status run() {
    for (;;) {
      int c = get();
      if (c == -1) return STATUS_OK;
      if (c == -2) return missing(c);
      if (blank(c)) continue;
      if (c == '/') {
        if (Status s = comment()) return s;
        continue;
      }
      char word[kWordMax + 1];
      int32_t n = 0;
      bool ended_by_end = false;
      for (;; c = get()) {
        if (c == -2) return missing(c);
        if (c == -1) {
          ended_by_end = true;
          break;
        }
        if (blank(c) || c == '/') break;
        // A fifteenth character fails at once, which keeps word within its buffer and its end
        // mark.
        if (n == kWordMax) return fail(kUnknown);
        word[n++] = char(c);
      }
      word[n] = 0;
      if (Status s = command(word, ended_by_end)) return s;
      // The end was already read while collecting the word, so the source is not asked again.
      if (ended_by_end) return STATUS_OK;
    }
  }
};

struct TextSource {
  // Has to be the first member, because text_get casts the StandSource pointer back to the whole
  // record.
  StandSource source;
  const char* text;
  size_t length, position;
};

int text_get(StandSource* source) {
  auto* t = reinterpret_cast<TextSource*>(source);
  // The cast to uint8_t keeps characters above 127 positive, so they are not taken for the end
  // (-1) or a read failure (-2).
  return t->position < t->length ? uint8_t(t->text[t->position++]) : -1;
}

// A script file read in blocks of 7192 bytes into the scratch buffer behind the program's room.
struct FileSource {
  // Must come first, since file_get casts the pointer back to FileSource.
  StandSource source;
  int descriptor;
  uint8_t* block;
  ssize_t count, position;
  bool last;
};

int file_get(StandSource* source) {
  auto* f = reinterpret_cast<FileSource*>(source);
  if (f->position >= f->count) {
    if (f->last) return -1;
    f->count = read(f->descriptor, f->block, kReadBlock);
    f->position = 0;
    if (f->count < 0) return -2;
    // A block that is not full is taken as the last one, which saves a further read once it is
    // used up.
    if (f->count < ssize_t(kReadBlock)) f->last = true;
    if (f->count == 0) return -1;
  }
  return f->block[f->position++];
}

// The shared list of scripts: names in display order, and the file name of each.
struct ScriptList {
  std::vector<std::string> display;
  std::vector<std::string> files;
  // Points into the strings of display, so it has to be made anew whenever display changes.
  std::vector<const char*> names;  // "None", the display names, null
  // Starts at 2 and is never dropped below 1, so giving the list back does not free it; list_free
  // runs only on the module requests.
  int32_t users = 0;
};
ScriptList* g_list = nullptr;

bool ends_with_backup_extension(const char* name, size_t n) {
  // A point, the letters B and A in either case and one more character.
  return n >= 4 && name[n - 4] == '.' && (name[n - 3] == 'b' || name[n - 3] == 'B') &&
         (name[n - 2] == 'a' || name[n - 2] == 'A');
}

void list_free() {
  delete g_list;
  g_list = nullptr;
}

void list_build() {
  g_list = new ScriptList;
  std::vector<std::pair<std::string, std::string>> found;
  char folder[kPathSize];
  DirAccess dir{};
  // The name "x" is a placeholder to obtain a path; cutting behind the last slash leaves the
  // scripts' folder.
  if (script_file_path(folder, "x") == STATUS_OK) {
    if (char* slash = std::strrchr(folder, '/')) slash[1] = 0;
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s", folder);
    if (dir_op(&dir, kDirOpen, path) == STATUS_OK) {
      char entry[kPathSize];
      while (dir_op(&dir, kDirNext, entry) == STATUS_OK) {
        char display[256];
        if (!stand_script_name(entry, display)) continue;
        char full[kPathSize * 2];
        std::snprintf(full, sizeof full, "%s%s", folder, entry);
        DirAccess probe{};
        // Entries that cannot be described are left out, so the list does not offer them.
        if (dir_op(&probe, kDirDescribe, full) != STATUS_OK) continue;
        found.emplace_back(display, full);
      }
      dir_op(&dir, kDirClose, nullptr);
    }
  }
  // Display name and path are sorted as pairs, so both lists keep the same index. The sort is
  // stable: names that compare equal stay in the order the folder gave them.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return name_compare(a.first.c_str(), b.first.c_str(), 0) == kNameBefore;
  });
  for (auto& f : found) {
    g_list->display.push_back(f.first);
    g_list->files.push_back(f.second);
  }
}

void names_make() {
  g_list->names.clear();
  // "None" takes place 0, so the number picked from the names is one more than the index in files;
  // compile subtracts it again.
  g_list->names.push_back(message_text_or_empty(kTextNone));
  for (const std::string& d : g_list->display) g_list->names.push_back(d.c_str());
  g_list->names.push_back(nullptr);
}

// Each hook may be unset, so callers test it before the call; a command without its hook then does
// nothing in the picture window.
TimelapsePictureHooks& picture() { return *timelapse_picture_hooks(); }

void info_update(LevelWindow* level) {
  if (picture().info_line_update) picture().info_line_update(level);
}

void pass_reset(TimelapsePanel* panel) {
  if (picture().pass_reset) picture().pass_reset(panel->level);
  // Removes what one pass through the script has built up. kScriptInfoShown is not among these
  // flags, because clearing it also needs an info_update.
  panel->script_flags &= uint8_t(~(kScriptPrefix | kScriptSuffix | kScriptNoPicture | kScriptKeyAnswered));
}

void release(TimelapsePanel* panel) {
  if (panel->script_flags & kScriptInfoShown) {
    // The flag goes first, so that info_update no longer finds a script line to show, and both
    // come before the free because script_info points into the program.
    panel->script_flags &= uint8_t(~kScriptInfoShown);
    info_update(panel->level);
  }
  panel->script_flags &= uint8_t(~(kScriptInfoShown | kScriptPrefix | kScriptSuffix | kScriptNoPicture));
  std::free(panel->script);
  panel->script = nullptr;
  panel->script_info = nullptr;
  panel->script_pos = -1;
}

Status compile(TimelapsePanel* panel, int32_t n) {
  // The old program goes before the new one is tried, so after a failure the panel has no script
  // and step ends the run.
  std::free(panel->script);
  panel->script = nullptr;
  panel->script_info = nullptr;
  if (!g_list || n > int32_t(g_list->files.size())) {
    message_show_name(kNotFoundText, "");
    return STATUS_FAILED;
  }
  const char* path = g_list->files[size_t(n - 1)].c_str();
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    message_show_name(kNotFoundText, path);
    return STATUS_FAILED;
  }
  auto* scratch = static_cast<uint8_t*>(scratch_buffer());
  FileSource source{{file_get, nullptr}, descriptor, scratch + kStandProgramMax, 0, 0, false};
  StandScriptError error{};
  uint32_t length = 0;
  const Status status = stand_script_compile(&source.source, scratch, &length, &error);
  close(descriptor);
  if (status != STATUS_OK) {
    // A read failure brings up two messages, this one and the compile error with its line.
    if (status == STATUS_IO) message_show_name(kCannotLoadText, path);
    script_error_show(path, error.text, error.line);
    return status;
  }
  auto* program = static_cast<uint8_t*>(std::malloc(length + 1));
  if (!program) return STATUS_NO_MEMORY;
  // Copies the closing 0 as well; step has no length to go by and depends on that byte to stop.
  std::memcpy(program, scratch, length + 1);
  panel->script = program;
  return STATUS_OK;
}

// Executes bytes until one ends the step: 102 while the script runs on, 0 when it ended.
Status step(TimelapsePanel* panel) {
  LevelWindow* level = panel->level;
  // A position of -1 means that no script runs.
  if (panel->script_pos < 0) return STATUS_OK;
  if (!panel->script) {
    panel->script_pos = -1;
    return STATUS_OK;
  }
  // Looks at the command that ended the previous step. The waiting commands keep returning here
  // without moving on, until script_op is changed from outside this function.
  switch (panel->script_op) {
    case kStandWait:
    case kStandKey:
    case kStandGrab:
    case kStandShootFirst:
    case kStandDelayBase:
      return STATUS_CONTINUE;
    case kStandRelease:
      // The release mark thus lasts from the step that set it to the next one.
      panel->script_flags &= uint8_t(~kScriptRelease);
      break;
    case kScriptKeyCapture:
    case kScriptKeyNext:
      // Switches the mode once per pass; the flag is cleared again by pass_reset.
      if (!(panel->script_flags & kScriptKeyAnswered)) {
        panel->script_flags |= kScriptKeyAnswered;
        timelapse_mode_set(panel, panel->script_op == kScriptKeyCapture ? kTimelapseCaptureMode : kTimelapseNextMode);
        window_add_polled(&panel->window);
      }
      break;
    default:
      break;
  }
  const uint8_t* p = panel->script;
  for (;;) {
    // Moves past the code first, so that commands with arguments find them at script_pos.
    const uint8_t code = p[panel->script_pos++];
    panel->script_op = code;
    switch (code) {
      case kStandEnd:
        panel->script_pos = 0;
        // A single run ends here with its affixes and info line still in place; otherwise the pass
        // is reset and the next step begins the script again from position 0.
        if (panel->tl_flags & kTimelapseSingleRun) return STATUS_OK;
        pass_reset(panel);
        if (panel->script_flags & kScriptInfoShown) {
          panel->script_flags &= uint8_t(~kScriptInfoShown);
          info_update(level);
        }
        // After a pass in plain capture mode the panel goes over to next mode.
        if ((panel->tl_flags & kTimelapseCaptureMode) && !(panel->tl_flags & kTimelapseCaptureNext)) {
          timelapse_mode_set(panel, kTimelapseNextMode);
        }
        return STATUS_CONTINUE;
      case kStandWait:
        // Without a delay or trigger server there is nothing to wait for, and the next command
        // runs in the same step.
        if (panel->delay != 0 || (panel->tl_flags & kTimelapseTriggerServer)) {
          window_add(&panel->window);
          timelapse_control(panel, panel->delay, 1);
          return STATUS_CONTINUE;
        }
        break;
      case kStandKey:
        panel->status_text = panel->text_wait_capture;
        timelapse_status_layout(panel, 1);
        window_add(&panel->window);
        return STATUS_CONTINUE;
      case kStandLeft:
      case kStandRight: {
        const int32_t eye = code == kStandLeft ? 1 : 2;
        if (picture().stereo_toggle) picture().stereo_toggle(level, eye, 1);
        // If the eye is already lit the script goes straight on; otherwise it selects the eye and
        // leaves the rest to the next step.
        if (picture().eye_lit && picture().eye_lit(level, eye)) break;
        if (picture().eye_select) picture().eye_select(level, eye);
        return STATUS_CONTINUE;
      }
      case kStandNoEye:
        if (picture().eye_select) picture().eye_select(level, 0);
        return STATUS_CONTINUE;
      case kStandGrab:
        if (picture().press) picture().press(level, kPictureScanIn);
        return STATUS_CONTINUE;
      case kStandRun:
      case kStandStop:
        if (picture().running_picture) picture().running_picture(level, code == kStandRun);
        break;
      case kStandShootFirst:
        if (picture().press) {
          // The first shoot presses Capture when either capture flag is set and Next when neither
          // is; later ones always press Capture.
          picture().press(level, (panel->tl_flags & (kTimelapseCaptureMode | kTimelapseCaptureNext))
                                     ? kCaptureButton
                                     : kNextButton);
        }
        return STATUS_CONTINUE;
      case kStandShootAgain:
        // Recorded as the first shoot, so that the switch at the top waits for it in the same way.
        panel->script_op = kStandShootFirst;
        if (picture().press) picture().press(level, kCaptureButton);
        return STATUS_CONTINUE;
      case kStandAccumulate:
        if (picture().press) picture().press(level, kPictureAccumulate);
        return STATUS_CONTINUE;
      case kStandAffix: {
        const uint8_t head = p[panel->script_pos++];
        const bool suffix = head & kStandSuffixMark;
        // The copy is limited to what prefix and suffix can hold, while the position below moves
        // by the stored length, so the next command is found even if the text was cut.
        const uint32_t n = std::min<uint32_t>(head & 0x7F, kScriptAffixMax);
        char* target = suffix ? panel->suffix : panel->prefix;
        const uint8_t bit = suffix ? kScriptSuffix : kScriptPrefix;
        std::memcpy(target, p + panel->script_pos, n);
        target[n] = 0;
        // An empty text switches the affix off instead of setting an empty one.
        if (n) panel->script_flags |= bit;
        else panel->script_flags &= uint8_t(~bit);
        panel->script_pos += int32_t(head & 0x7F);
        break;
      }
      case kStandRelease:
        panel->script_flags |= kScriptRelease;
        return STATUS_CONTINUE;
      case kStandOriginal:
        panel->script_flags &= uint8_t(~(kScriptPrefix | kScriptSuffix));
        break;
      case kStandInfo: {
        const uint8_t n = p[panel->script_pos];
        if (n) {
          // Points at the length byte inside the program, with the text behind it; it is valid
          // only as long as panel->script is.
          panel->script_info = p + panel->script_pos;
          panel->script_flags |= kScriptInfoShown;
          info_update(level);
        } else if (panel->script_flags & kScriptInfoShown) {
          panel->script_flags &= uint8_t(~kScriptInfoShown);
          info_update(level);
        }
        panel->script_pos += 1 + n;
        break;
      }
      case kStandNoLeft:
      case kStandNoRight:
        if (picture().stereo_toggle) picture().stereo_toggle(level, code == kStandNoLeft ? 1 : 2, 0);
        break;
      case kStandNoPicture:
        panel->script_flags |= kScriptNoPicture;
        break;
      case kStandSet:
      case kStandAdd:
        // The index and the four value bytes are passed over without effect; running them as
        // commands would derail the script.
        panel->script_pos += 5;
        break;
      default:
        // Recovers the delay from the shared byte: 138 gives 10.
        if (code > kStandDelayBase) {
          // Stores one code for all delays, so that the waiting case at the top matches whatever
          // the length.
          panel->script_op = kStandDelayBase;
          timelapse_control(panel, code - kStandDelayBase, 2);
          window_add(&panel->window);
          return STATUS_CONTINUE;
        }
        break;  // gol, gor, mot, fractions and a delay of 0 do nothing
    }
  }
}

}  // namespace

Status stand_script_compile(StandSource* source, uint8_t* program, uint32_t* length_out,
                            StandScriptError* error) {
  Compiler c{source, program, 0, false, 1, 1, -3, 1, error};
  *error = StandScriptError{nullptr, STATUS_OK, 0};
  const Status status = c.run();
  // Written after a failure too, so the buffer always holds a closed program. put has kept the
  // room for it.
  program[c.length] = 0;
  *length_out = c.length;
  return status;
}

Status stand_script_compile_text(const char* text, size_t length, uint8_t* program,
                                 uint32_t* length_out, StandScriptError* error) {
  TextSource source{{text_get, nullptr}, text, length, 0};
  return stand_script_compile(&source.source, program, length_out, error);
}

// "OVS-Title.tkb" gives "Title", while "OVS_a.bak" and names ending in "~" are refused.
// display_name needs 256 bytes and is empty whenever the result is false.
bool stand_script_name(const char* file_name, char* display_name) {
  display_name[0] = 0;
  const size_t n = std::strlen(file_name);
  if (n <= 3 || file_name[n - 1] == '~' || strncasecmp(file_name, "OVS", 3) != 0) return false;
  if (ends_with_backup_extension(file_name, n)) return false;
  size_t start = 3;
  if (file_name[3] == '-' || file_name[3] == '.' || file_name[3] == '_') start = 4;
  size_t end = n;
  // A final point, the letters of the native extension prefix "tk" and one more character.
  if (end >= start + 4 && file_name[end - 4] == '.' && (file_name[end - 3] == 't' || file_name[end - 3] == 'T') &&
      (file_name[end - 2] == 'k' || file_name[end - 2] == 'K')) {
    end -= 4;
  }
  // Nothing may be left between prefix and extension, as in "OVS-.tkx".
  if (end <= start) return false;
  std::string raw(file_name + start, end - start);
  // A name that cannot be unescaped is treated like a file that is no script.
  if (text_unescape(raw.c_str(), display_name, 256, nullptr) != STATUS_OK) display_name[0] = 0;
  return display_name[0] != 0;
}

const char* const* stand_script_names() { return g_list ? g_list->names.data() : nullptr; }

int32_t stand_script_count() { return g_list ? int32_t(g_list->display.size()) : 0; }

Status stand_script_control(LevelWindow* level, int32_t request) {
  // These two come before the panel lookup because they concern the shared list and need no level.
  switch (request) {
    case kStandModuleStart:
    case kStandModuleEnd:
      list_free();
      return STATUS_OK;
    default:
      break;
  }
  TimelapsePanel* panel = timelapse_panel_of(level);
  switch (request) {
    case kStandListTake:
      if (!g_list) {
        list_build();
        names_make();
        g_list->users = 2;
      } else {
        ++g_list->users;
      }
      // The panel refers to the array inside names, which may move when it is rebuilt;
      // kStandListRebuild therefore sets this pointer again.
      if (panel) panel->script_value.source = g_list->names.data();
      return STATUS_OK;
    case kStandListDrop:
      if (g_list && g_list->users > 1) --g_list->users;
      if (panel) release(panel);
      return STATUS_OK;
    case kStandListRebuild:
      if (g_list) {
        names_make();
        if (panel) panel->script_value.source = g_list->names.data();
      }
      return STATUS_OK;
    // Choosing "None", entry 0 of the names, drops the panel's script.
    case 0:
      if (panel) release(panel);
      return STATUS_OK;
    case kStandRunStart:
      if (!panel) return STATUS_OK;
      panel->script_pos = 0;
      // Clears the last command, so that a wait left from an earlier run does not hold up the
      // first step.
      panel->script_op = 0;
      pass_reset(panel);
      return step(panel);
    case kStandRunStep:
      return panel ? step(panel) : STATUS_OK;
    default:
      // The other positive requests are places in the list, counted from 1.
      if (request < 0 || !panel) return STATUS_FAILED;
      return compile(panel, request);
  }
}

void script_error_show(const char* path, const char* text, int32_t line) {
  // The format items refer to the two texts, and the message outlives this call, so all of them
  // share one allocation that is freed as a whole.
  struct Block {
    FormatItem items[3];
    char path[kUnescapedSize];
    char text[kUnescapedSize];
  };
  auto* block = static_cast<Block*>(std::calloc(1, sizeof(Block)));
  MessageRequest* request = block ? message_request_new() : nullptr;
  if (!request) {
    std::free(block);
    return;
  }
  text_unescape(path, block->path, kUnescapedSize, nullptr);
  text_unescape(text, block->text, kUnescapedSize, nullptr);
  block->items[0] = format_text(block->path);
  block->items[1] = format_text(block->text);
  block->items[2] = format_int(line, true);
  request->text_id = kTextScriptError;
  request->flags = kScriptErrorFlags;
  request->arguments = block->items;
  request->data = block;
  // From here on the block belongs to the request and is freed by its completion, not by this
  // function.
  request->completion = script_error_data_free;
  if (message_open(request, 0) != STATUS_OK) message_window_close(request, 0);
}

void script_error_data_free(MessageRequest* request, int32_t) {
  std::free(request->data);
  // Makes a second call harmless, since freeing null does nothing.
  request->data = nullptr;
}

// "%w x %h" with 720 and 576 gives "720 x 576"; %r inserts the name of the aspect. Text beyond
// kStandInfoLine - 1 characters is cut, which leaves room for the end mark.
void stand_info_expand(const char* info, uint32_t length, int32_t width, int32_t height,
                       uint32_t aspect, char* line) {
  uint32_t out = 0, placeholders = 0;
  auto append = [&](const char* text) {
    for (; *text && out + 1 < kStandInfoLine; ++text) line[out++] = *text;
  };
  auto number = [&](int32_t v) {
    char digits[12];
    int n = 0;
    // The negation is done unsigned, so that the smallest int32_t does not overflow.
    uint32_t u = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    do {
      digits[n++] = char('0' + u % 10);
      u /= 10;
    } while (u);
    if (v < 0 && out + 1 < kStandInfoLine) line[out++] = '-';
    while (n > 0 && out + 1 < kStandInfoLine) line[out++] = digits[--n];
  };
  for (uint32_t i = 0; i < length && out + 1 < kStandInfoLine; ++i) {
    const char c = info[i];
    // A '%' in the last place has no letter behind it and is copied as it stands.
    if (c != '%' || i + 1 >= length) {
      line[out++] = c;
      continue;
    }
    // Setting bit 0x20 makes upper case letters lower case, so %W works like %w.
    const char k = char(info[++i] | 0x20);
    // At most six placeholders are filled in. "%%" leaves one '%', as the second character has
    // already been consumed.
    if ((k == 'w' || k == 'h' || k == 'r') && placeholders < 6) {
      ++placeholders;
      if (k == 'w') number(width);
      else if (k == 'h') number(height);
      else {
        char buffer[kAspectNameSize];
        append(field_aspect_name(aspect, buffer, nullptr));
      }
    } else {
      line[out++] = '%';
    }
  }
  line[out] = 0;
}
