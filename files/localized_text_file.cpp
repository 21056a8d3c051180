// Writing the language file of the present texts.
#include "files/localized_text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "files/user_config.h"
#include "foundation/charmap.h"
#include "foundation/data_tree.h"
#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "foundation/replace_file.h"
#include "foundation/tag.h"
#include "foundation/text_chars.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "foundation/version.h"

namespace {
constexpr int kBoxEnd = 60;          // column (from 0) of the box's closing '*'
constexpr int kKeyWidth = 23;
constexpr uint32_t kSameLineLimit = 43;
constexpr int kWrapColumn = 71;      // columns counted from 1
constexpr char kContinuation[] = "        \"";

// Output with the present column (characters on the line); the first failed write ends
// everything after it.
struct Out {
  FdWriter out;
  int column;
  void add(const char* text, size_t n) {
    fd_writer_add(&out, text, n);
    for (size_t i = 0; i < n; ++i) {
      uint8_t c = uint8_t(text[i]);
      if (c == '\n') column = 0;
      else if ((c & 0xC0) != 0x80) ++column;
    }
  }
  void add(const char* text) { add(text, std::strlen(text)); }
  void repeat(char c, int n) {
    for (int i = 0; i < n; ++i) add(&c, 1);
  }
  void pad_to(int target) { repeat(' ', target - column); }
};

struct Target {
  Tag language;
  Tag set;
  char language_text[5];
  char set_text[5];
  bool help;
};

Target target_of(const char* path) {
  Target t{};
  size_t n = std::strlen(path);
  if (n <= 11) {
    std::strcpy(t.language_text, "ENGL");
    std::strcpy(t.set_text, "XXXX");
  } else {
    const char* name = path + n - 12;
    for (int i = 0; i < 4; ++i) {
      t.language_text[i] = char(kUpperCaseTable[uint8_t(name[i])]);
      t.set_text[i] = char(kUpperCaseTable[uint8_t(name[4 + i])]);
    }
  }
  auto tag = [](const char* s) {
    return Tag((uint8_t(s[0]) << 24) | (uint8_t(s[1]) << 16) | (uint8_t(s[2]) << 8) | uint8_t(s[3]));
  };
  t.language = tag(t.language_text);
  t.set = tag(t.set_text);
  t.help = t.set == make_tag("HELP");
  return t;
}

void box_line(Out* o, const char* label, const char* value) {
  o->add("    * ");
  o->add(label);
  o->pad_to(6 + 14);
  o->add(":       ");
  o->add(value, std::min<size_t>(std::strlen(value), 35));
  o->pad_to(kBoxEnd);
  o->add("*\n");
}

void head_write(Out* o, const Target& t) {
  o->add("/");
  o->repeat('*', 64);
  o->add("\n\n    ");
  o->repeat('*', 57);
  o->add("\n    *");
  o->repeat(' ', 15);
  o->add("TAMLO LOCALIZED TEXT FILE");
  o->repeat(' ', 15);
  o->add("*\n");
  const char* english = nullptr;
  const char* native = nullptr;
  if (language_names(t.language, &english, &native)) {
    char both[80];
    if (std::strcmp(english, native) == 0) std::snprintf(both, sizeof both, "%s", english);
    else std::snprintf(both, sizeof both, "%s / %s", english, native);
    box_line(o, "language", both);
  }
  box_line(o, "language id", t.language_text);
  box_line(o, "text set", t.help ? "Help text set" : "Base text set");
  box_line(o, "text set id", t.set_text);
  box_line(o, "version", kVersion);
  // The build number is YYMMDD.
  char date[16];
  std::snprintf(date, sizeof date, "%.2s/%.2s/20%.2s", kBuildNumber + 4, kBuildNumber + 2,
                kBuildNumber);
  box_line(o, "creation date", date);
  o->add("    ");
  o->repeat('*', 57);
  o->add("\n\n");
  o->repeat('*', 62);
  o->add(" */\n\n");
}

bool takes_base(uint8_t letter) { return (char_class(letter) & kCharTakesBase) != 0; }

// The ideographic comma and full stop, the right corner bracket and the full-width '!' and '?'.
uint32_t ideographic_break(const uint8_t* p) {
  static const uint8_t kMarks[5][3] = {{0xE3, 0x80, 0x81}, {0xE3, 0x80, 0x82}, {0xE3, 0x80, 0x8D},
                                       {0xEF, 0xBC, 0x81}, {0xEF, 0xBC, 0x9F}};
  for (const auto& m : kMarks)
    if (p[0] == m[0] && p[1] == m[1] && p[2] == m[2]) return 3;
  return 0;
}

void line_continue(Out* o, bool comma) {
  o->add(comma ? "\",\n" : "\"\n");
  o->add(kContinuation);
}

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The accents that the language-file reader joins with the letter behind them into an escape.
bool is_reader_accent(uint8_t c) { return c != 0 && std::strchr("':;^`~", c); }

// A three-byte escape (backslash, mark, base) as its UTF-8 letter when the base is a letter and
// the charmap knows it; else as the accent and the letter without the backslash when the
// reader joins them back into the same escape; any other escape unchanged. The quote escapes
// \^" and \'" keep their backslash, without which the quote would end the text.
void escape3_write(Out* o, const char* escape) {
  auto mark = uint8_t(escape[1]), base = uint8_t(escape[2]);
  if (mark != '_' && is_letter(base)) {
    char text[4] = {escape[0], escape[1], escape[2], 0};
    char letter[16];
    uint32_t written = 0;
    const Status status =
        charmap_encode_with(charmap_utf8_in_effect(), text, letter, sizeof letter, &written);
    if (status == STATUS_OK && written >= 2 && uint8_t(letter[0]) >= 0xC0) {
      o->add(letter, written);
      return;
    }
    if (is_reader_accent(mark)) {
      o->add(escape + 1, 2);
      return;
    }
  }
  o->add(escape, 3);
}

// Copies a text inside the quotes; answers whether it went onto more than one line.
bool text_copy(Out* o, const char* text) {
  bool wrapped = false;
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  size_t i = 0;
  while (t[i]) {
    uint8_t c = t[i];
    if (c == '\n' || (c == '\\' && t[i + 1] == 'n')) {
      i += c == '\n' ? 1 : 2;
      if (t[i]) {
        line_continue(o, true);
        wrapped = true;
      }
      continue;
    }
    if (c == '\\') {
      uint8_t letter = t[i + 1];
      if (letter == 0 || letter == '\n') {
        o->add("\\");
        ++i;
      } else if (takes_base(letter) && t[i + 2]) {
        escape3_write(o, text + i);
        i += 3;
      } else {
        o->add(text + i, 2);
        i += 2;
      }
      continue;
    }
    uint32_t wide = o->column + 1 >= kWrapColumn ? ideographic_break(t + i) : 0;
    if (wide || (c == ' ' && o->column + 1 >= kWrapColumn && t[i + 1])) {
      uint32_t n = wide ? wide : 1;
      o->add(text + i, n);
      i += n;
      if (t[i]) {
        line_continue(o, false);
        wrapped = true;
      }
      continue;
    }
    if (is_reader_accent(c)) {
      o->add(text + i, 1);
      ++i;
      if (t[i]) o->add(" ");
      continue;
    }
    uint32_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    for (uint32_t k = 1; k < n; ++k)
      if (!t[i + k]) n = k;
    o->add(text + i, n);
    i += n;
  }
  return wrapped;
}

// The built-in English text in the escaped text form: control bytes become their escapes (a
// blank when they have none) and bytes above 127 become "\?".
void english_escaped(const char* text, char* out, size_t capacity) {
  size_t w = 0;
  for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p && w + 3 < capacity; ++p) {
    if (*p < 32) {
      uint8_t letter = kControlEscapeLetters[*p];
      if (letter != ' ') out[w++] = '\\';
      out[w++] = char(letter);
    } else if (*p > 127) {
      out[w++] = '\\';
      out[w++] = '?';
    } else {
      out[w++] = char(*p);
    }
  }
  out[w] = 0;
}

const char* table_text(const TextTableEntry* table, uint32_t number) {
  for (; table->number; ++table)
    if (table->number == number) return table->text;
  return nullptr;
}

void entry_write(Out* o, const char* key, uint32_t number, const char* text, const char* english) {
  char internal[kTextMaxLength * 2 + 2];
  if (text_id_is_encoded(number) && charmap_decode(text, internal, sizeof internal) == STATUS_OK)
    text = internal;
  o->add(key);
  o->pad_to(kKeyWidth);
  o->add(" =");
  bool wrapped = std::strlen(text) > kSameLineLimit;
  if (wrapped) {
    o->add("\n");
    o->add(kContinuation);
  } else {
    o->add(" \"");
  }
  wrapped = text_copy(o, text) || wrapped;
  o->add("\"\n");
  if (!english) return;
  o->repeat(' ', wrapped ? 4 : kKeyWidth - 1);
  o->add("/* \"");
  text_copy(o, english);
  o->add("\" */\n\n");
}

// The numbers of a key table in ascending order, into a heap array (null when empty).
uint32_t sorted_numbers(const TextTableEntry* table, uint32_t** out) {
  uint32_t n = 0;
  while (table[n].number) ++n;
  *out = n ? new (std::nothrow) uint32_t[n] : nullptr;
  if (!*out) return 0;
  for (uint32_t i = 0; i < n; ++i) (*out)[i] = table[i].number;
  std::sort(*out, *out + n);
  return n;
}

// The English help texts for the comments, read from the 'ENGL' help file; false when it does
// not open.
bool english_help_load(TextSet* set) {
  char path[kPathSize];
  if (lang_file_path(path, make_tag("ENGL"), make_tag("HELP")) != STATUS_OK) return false;
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  Status status = text_file_parse(file, make_tag("ENGL"), text_set_help()->keys, &set->texts, path);
  close(file);
  return status == STATUS_OK;
}
}  // namespace

namespace {
struct LocalizedOutput {
  const char* path;
  uint32_t flags;
};

Status localized_content(int file, void* context) {
  const auto* out = static_cast<const LocalizedOutput*>(context);
  const uint32_t flags = out->flags;
  Target t = target_of(out->path);
  bool comments = (flags & kLocalizedEnglishComments) != 0;
  TextSet english_help{};
  if (t.help && comments) comments = english_help_load(&english_help);
  Out o{{file, STATUS_OK, 0, {}}, 0};
  head_write(&o, t);
  const TextTableEntry* keys = t.help ? kHelpKeyTable : kBaseKeyTable;
  const TextSet* set = t.help ? text_set_help() : text_set_base();
  uint32_t* numbers = nullptr;
  uint32_t count = sorted_numbers(keys, &numbers);
  for (uint32_t i = 0; i < count && o.out.status == STATUS_OK; ++i) {
    uint32_t number = numbers[i];
    const char* text = text_find(set, number, nullptr);
    if (!text) continue;
    const char* english = nullptr;
    char escaped[kTextMaxLength * 2 + 2];
    char decoded[kTextMaxLength * 2 + 2];
    if (comments && !t.help) {
      if (const char* builtin = table_text(kBaseTextTable, number)) {
        english_escaped(builtin, escaped, sizeof escaped);
        english = escaped;
      }
    } else if (comments) {
      english = text_find(&english_help, number, nullptr);
      if (english && text_id_is_encoded(number) &&
          charmap_decode(english, decoded, sizeof decoded) == STATUS_OK)
        english = decoded;
    }
    entry_write(&o, table_text(keys, number), number, text, english);
  }
  delete[] numbers;
  const Status status = fd_writer_flush(&o.out);
  if (english_help.texts) text_blocks_release(english_help.texts, 0);
  return status;
}
}  // namespace

Status write_localized_text_file(const char* path, uint32_t flags) {
  // Written beside the file and renamed over it once whole, so that a run failing half-way
  // leaves a translator's earlier file as it was.
  LocalizedOutput out{path, flags};
  return file_replace(path, localized_content, &out) == STATUS_OK ? STATUS_OK : STATUS_FAILED;
}
