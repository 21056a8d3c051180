// The command-line texts and the first pass (see command_line.h).
#include "app/command_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/data_tree.h"
#include "foundation/language_list.h"
#include "foundation/log.h"
#include "foundation/version.h"

namespace {
// Reads the option texts of the command line in two separate scans and prints the usage and
// version answers. command_line_first_pass applies settings such as the log level, language and
// data folder, and tells whether an action option was seen. command_line_answer_alone handles runs
// that need just a printed answer. Both step over option values so that these are not taken for
// options. The number and language readers below them refuse malformed text.
const char* const kUsageLines[] = {
    "options:",
    "-p path        redirection of the working directory",
    "-l langid      force language (4-char id)",
    "-r langfile(s) check integrity of the language files",
    "-s file        save current base or help language to file",
    "-u             create update file (-ul,-uw... for platforms)",
    "-g langid name generate html manual (4-char id and filename)",
    "-m hexnum      print default movie filepath from the hexnum",
    "-k number      number of levels for the created scene",
    "-x number      add levels to the existing scene",
    "-t             speed test, also with <width> <height>",
    "-a file        add a new object from the file",
    "-h             this help",
    "-v             version information",
    "-d level       set log file level (0,1,2,3), default=2",
    "-eX name       create a new empty object (X=p/s/m/d)",
    "-j srcfile dstfile  convert image file to internal .tkd",
};

constexpr int32_t kMaxLevels = 16;

void language_force_from(const char* text) {
  // An id of 0 means the text was no language id, and the language in force is then left alone.
  if (Tag id = language_id_from(text)) language_force(id);
}
}  // namespace

void print_version(FILE* out) {
  char line[96];
  version_line(line, sizeof line);
  std::fprintf(out, "%s\n", line);
}

void print_usage(FILE* out, const char* program) {
  std::fprintf(out, "usage: %s -options scenefile\n", program ? program : "tamlo");
  for (const char* line : kUsageLines) std::fprintf(out, "%s\n", line);
}

// Packs four letters, folded to upper case, with the first in the highest byte: "engl" gives
// 0x454E474C. Whatever follows the fourth letter is ignored, which lets -s pass the tail of a file
// name. A shorter text stops at its terminator and gives 0.
Tag language_id_from(const char* text) {
  if (!text) return 0;
  Tag id = 0;
  for (int i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return 0;
    id = (id << 8) | uint8_t(c);
  }
  return id == make_tag("XXXX") ? make_tag("ENGL") : id;
}

bool option_number_read(const char* text, int32_t* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 0);
  // The text must be used up to its end and fit 32 bits, so "12px" is refused. Base 0 reads "0x10"
  // as 16 and "010" as 8. The value is written on success only, so callers may preset a default.
  if (end == text || *end || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return false;
  *value = int32_t(n);
  return true;
}

// Too large a count is lowered, not refused: 20 becomes 16. There is no lower bound, so 0 and
// negative numbers reach the caller.
bool level_count_read(const char* text, int32_t* count) {
  int32_t n = 0;
  if (!option_number_read(text, &n)) return false;
  *count = n > kMaxLevels ? kMaxLevels : n;
  return true;
}

bool command_line_first_pass(int argc, char* const* argv) {
  bool action = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-') continue;
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    switch (a[1]) {
      case 'D':
        // Sets full logging to standard output before the shared case reads the level; a following
        // 0, 1 or 3 then replaces this setup.
        log_setup(9, stdout);
        [[fallthrough]];
      case 'd':
        if (next) {
          ++i;
          // Only the first character is looked at. A 2 or anything else makes no call, so the
          // logging set up before stays.
          if (next[0] == '0' || next[0] == '1' || next[0] == '3') log_setup(next[0] - '0', nullptr);
        }
        break;
      case 'l':
      case 'L':
        if (next) {
          ++i;
          language_force_from(next);
        }
        break;
      case 'p':
      case 'P':
        if (next) {
          ++i;
          data_root_set(next, 1);
        }
        break;
      case 's':
      case 'S':
        if (next) {
          ++i;
          size_t length = std::strlen(next);
          // The language is taken from the start of the last 12 characters: "/tmp/GERM0001.txt"
          // ends in "GERM0001.txt" and gives GERM. Shorter names are not looked at, as the pointer
          // would fall before the text.
          if (length >= 12) language_force_from(next + length - 12);
        }
        break;
      case 'g':
      case 'G':
        // The language is forced only when both arguments are present, but the option counts as an
        // action either way.
        if (i + 2 < argc) {
          language_force_from(argv[i + 1]);
          i += 2;
        }
        action = true;
        break;
      case 'h':
      case 'H':
      case 'v':
      case 'V':
      case 'u':
      case 'U':
      case 'r':
      case 'R':
      case 'j':
      case 'J':
        action = true;
        break;
      default:
        break;
    }
  }
  return action;
}

// The first option that decides wins, so "-v -h" prints the version alone. An action option met
// earlier returns false, leaving a later -h unanswered here.
bool command_line_answer_alone(int argc, char* const* argv, FILE* out) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-') continue;
    switch (a[1]) {
      case 'D': case 'd': case 'l': case 'L': case 'p': case 'P': case 'k': case 'K':
      case 'x': case 'X': case 'a': case 'A': case 'e': case 'E':
        // The value is skipped, so in "-l -h" the second word is taken as the language and not as
        // a call for help.
        if (i + 1 < argc) ++i;
        break;
      case 'h': case 'H': case '?': case '-':
        print_usage(out, argv[0]);
        return true;
      case 'v': case 'V':
        print_version(out);
        return true;
      case 's': case 'S': case 'g': case 'G': case 'u': case 'U': case 'r': case 'R':
      case 'j': case 'J': case 'm': case 'M': case 't': case 'T':
        return false;
      default:
        break;
    }
  }
  return false;
}
