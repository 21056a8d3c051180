// Reading the rights file, the login names and owner list, name lists, configuration search.
#include "files/rights_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "files/file_module.h"
#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"

namespace {
struct Feature {
  const char* name;
  uint32_t bits;
};

// Tried in this order; the first name that begins a word is taken.
const Feature kFeatures[] = {
    {"write_movie", 0x1},         {"write_scene", 0x2},       {"write_xsheet", 0x4},
    {"write_objects", 0x8},       {"write_to_file", 0x10},    {"read_from_file", 0x20},
    {"print", 0x40},              {"digitize_picture", 0x100}, {"draw_picture", 0x200},
    {"paint_picture", 0x400},     {"edit_palette", 0x800},    {"write_picture", 0xF00},
    {"digitize_sound", 0x1000},   {"edit_sound", 0x2000},     {"write_sound", 0x3000},
    {"edit_movements", 0x10000},  {"edit_effects", 0x100000}, {"play_scene", 0x1000000},
    {"play_sequence", 0x2000000}, {"administration", 0x4000000}, {"compress", 0x8000000},
    {"render", 0x400000},         {"superuser", 0},           {"operator", 0x4000001},
    {"painter", 0x113937},        {"logging", kRightLogging},
};

constexpr int kStarLinesHonoured = 16;
constexpr uint32_t kReadBlock = 2048;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_value_separator(char c) { return is_blank(c) || c == ':' || c == '='; }
bool begins_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The text after a key word: past the first blank, tab, ':' or '=' and all that follow it.
const char* value_after_key(const char* line) {
  while (*line && !is_value_separator(*line)) ++line;
  while (*line && is_value_separator(*line)) ++line;
  return line;
}

// A login name taken from the file becomes part of configuration file names: it must be one
// plain name, never a path.
bool login_name_acceptable(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
    return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

struct RightsReading {
  FileModuleState* state;
  uint32_t owners_word;  // A: what owners are refused
  uint32_t others_word;  // B: what everybody else is refused
  int star_lines;
};

void star_line(RightsReading& r, const char* line) {
  if (++r.star_lines > kStarLinesHonoured) return;
  const char* rest = line + 1;
  if (begins_with(rest, "user")) {
    rest += 4;
    if (*rest == '.') ++rest;
    config_variant_suffix(nullptr, begins_with(rest, "host") ? -6 : -2);
  } else if (!*rest) {
    config_variant_suffix(nullptr, -2);
  } else if (begins_with(rest, "host")) {
    config_variant_suffix(nullptr, -4);
  }
}

void unknown_feature() { log_remark("tilt: unknown feature"); }

// A word of a feature line; answers false when the word ends the line (logging).
bool feature_word(RightsReading& r, const std::string& line, size_t start, size_t end) {
  std::string word = line.substr(start, end - start);
  bool user_word = begins_with(word.c_str(), "user.");
  if (user_word) word.erase(0, 5);
  const Feature* feature = nullptr;
  for (const Feature& f : kFeatures) {
    if (begins_with(word.c_str(), f.name)) {
      feature = &f;
      break;
    }
  }
  if (!feature) {
    unknown_feature();
    return true;
  }
  size_t length = std::strlen(feature->name);
  // A qualifier names the one user the word is for, whole: "kim" never stands for "kimberly".
  if (word.size() > length && word[length] == '.' &&
      word.compare(length + 1, std::string::npos, r.state->login) != 0) {
    unknown_feature();
    return true;
  }
  r.others_word |= feature->bits;
  if (!user_word) r.owners_word |= feature->bits;
  if (feature->bits != kRightLogging) return true;
  std::string name = value_after_key(line.c_str() + start);
  while (!name.empty() && is_blank(name.back())) name.pop_back();
  if (name.size() > kLoginSize - 1) name.resize(kLoginSize - 1);
  if (login_name_acceptable(name)) {
    std::strcpy(r.state->login, name.c_str());
  } else if (!name.empty()) {
    log_remark("tilt: login name refused");
  }
  return false;
}

void rights_line(RightsReading& r, const std::string& line) {
  const char* text = line.c_str();
  char first = text[0];
  if (first == 0 || first == '!' || first == '#' || first == ';') return;
  if (first == '*') {
    star_line(r, text);
    return;
  }
  if (begins_with(text, "gcnf.")) {
    if (begins_with(text + 5, "os")) {
      config_variant_suffix(nullptr, 1);
    } else if (begins_with(text + 5, "user")) {
      config_variant_suffix(nullptr, 2);
    }
    return;
  }
  if (begins_with(text, "owner")) {
    if (!r.state->owners[0]) {
      std::strncpy(r.state->owners, value_after_key(text), kOwnerListSize - 1);
      r.state->owners[kOwnerListSize - 1] = 0;
    }
    return;
  }
  size_t p = 0;
  while (p < line.size()) {
    while (p < line.size() && is_blank(line[p])) ++p;
    if (p == line.size()) break;
    size_t end = p;
    while (end < line.size() && !is_blank(line[end])) ++end;
    if (!feature_word(r, line, p, end)) break;
    p = end;
  }
}

// Reads the file line by line. A line may be of any length: cutting one short could drop the
// prohibitions after it or turn a qualified word into another user's.
void rights_read(RightsReading& r, int file) {
  char* block = static_cast<char*>(scratch_buffer());
  std::string line;
  for (;;) {
    ssize_t got = read(file, block, kReadBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      log_error("tilt: file error");
      return;
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      char c = block[i];
      if (c == '\n' || c == '\r') {
        rights_line(r, line);
        line.clear();
      } else {
        line.push_back(c);
      }
    }
  }
  if (!line.empty()) rights_line(r, line);
}
}  // namespace

uint32_t read_rights_file() {
  FileModuleState* state = file_state();
  if (!state) return 0;
  if (state->rights != kRightsNotRead) return state->rights;
  state->rights = 0;
  char path[kPathSize];
  if (tagged_file_path(path, make_tag("DEFA"), make_tag("TILT")) != STATUS_OK) return 0;
  if (!scratch_buffer()) return 0;
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  RightsReading reading{state, 0, 0, 0};
  rights_read(reading, file);
  close(file);
  state->rights = name_list_match(state->login, state->owners, nullptr) == STATUS_OK
                      ? reading.owners_word
                      : reading.others_word;
  return state->rights;
}

const char* login_name() { return file_state() ? file_state()->login : ""; }
const char* login_host_name() { return file_state() ? file_state()->login_host : ""; }
const char* owner_names() { return file_state() ? file_state()->owners : ""; }

Status name_list_match(const char* name, const char* list, int32_t* group_out) {
  if (!list) list = owner_names();
  while (is_blank(*list)) ++list;
  if (!*list) return STATUS_OK;
  if (!name) return STATUS_DENIED;
  int32_t group = 0;
  const char* n = name;
  for (const char* l = list;;) {
    char c = *l;
    bool word_end = c == 0 || is_blank(c) || c == '|';
    if (word_end && *n == 0) {
      if (group_out) *group_out = group;
      return STATUS_OK;
    }
    if (c == 0) return STATUS_DENIED;
    if (word_end) {
      if (c != '|') ++group;
      n = name;
      ++l;
      continue;
    }
    if (c == '!' || c == '?') return STATUS_DENIED;
    if (c == '*') {
      if (group_out) *group_out = group;
      return STATUS_OK;
    }
    if (*n == c) {
      ++n;
      ++l;
      continue;
    }
    // This word cannot match: skip to its end and start the next word afresh.
    while (*l && !is_blank(*l) && *l != '|') ++l;
    if (!*l) return STATUS_DENIED;
    if (*l != '|') ++group;
    n = name;
    ++l;
  }
}

int config_file_open(char* path, Tag dir_tag, Tag file_tag) {
  char plain[kPathSize];
  if (tagged_file_path(plain, dir_tag, file_tag) != STATUS_OK) {
    path[0] = 0;
    return -1;
  }
  for (int32_t variant : {1, 2}) {
    std::strcpy(path, plain);
    if (config_variant_suffix(path, variant) != STATUS_OK) continue;
    int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file >= 0) return file;
  }
  std::strcpy(path, plain);
  return open(path, O_RDONLY | O_CLOEXEC);
}

int config_save_paths(char paths[2][kPathSize], Tag dir_tag, Tag file_tag) {
  char plain[kPathSize];
  if (tagged_file_path(plain, dir_tag, file_tag) != STATUS_OK) return 0;
  std::strcpy(paths[0], plain);
  const int second = config_variant_suffix(paths[0], 2) == STATUS_OK ? 1 : 0;
  // Variant 1 is tried first by the reader; without it the plain path (left unchanged) is used.
  std::strcpy(paths[second], plain);
  const bool first = config_variant_suffix(paths[second], 1) == STATUS_OK;
  return second && !first ? 1 : second + 1;
}
