// Roots, directory tags and their folders, per-user overrides, start-up and the data tree.
#include "foundation/data_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/language_list.h"
#include "foundation/log.h"
#include "foundation/replace_file.h"
#include "foundation/service_hooks.h"

namespace {
struct DirTag {
  Tag tag;
  const char* folder;
};

const DirTag kDirTags[] = {
    {make_tag("DEFA"), "var/"},         {make_tag("MOVD"), "movies/"},
    {make_tag("OPRL"), "var/opers/"},   {make_tag("LANG"), "var/langs/"},
    {make_tag("CHAR"), "var/charmaps/"}, {make_tag("ADMI"), "var/admin/"},
    {make_tag("LOCK"), "var/lock/"},    {make_tag("THEM"), "var/m-themes/"},
    {make_tag("SHRS"), "var/shaders/"}, {make_tag("SCPT"), "var/scripts/"},
};

struct UserDir {
  Tag tag;
  const char* path;
};

// "~/.tamlo/" first: the others count only when it exists.
const UserDir kUserDirs[] = {
    {make_tag("DEFA"), "~/.tamlo/"},         {make_tag("MOVD"), "~/.movies/"},
    {make_tag("LANG"), "~/.tamlo/langs/"},   {make_tag("CHAR"), "~/.tamlo/charmaps/"},
    {make_tag("ADMI"), "~/.tamlo/admin/"},
};
constexpr int kUserDirCount = 5;

struct Override {
  Tag tag;
  char path[kPathSize];
};

char g_program[kPathSize];
char g_data_root[kPathSize];
char g_temp[kPathSize];
char g_extra[4][kPathSize];
Override g_overrides[kUserDirCount + 1];
int g_tree_missing = 0;
// The tree's top folder was made by this run's data_tree_create (none was there before it).
bool g_top_made = false;
// The folder the program was found in, which holds the files shipped with it; a data root from
// the command line replaces the program folder but not this one.
char g_install[kPathSize];
int g_root_from_command_line = 0;

const char* dir_tag_folder(Tag tag) {
  for (const DirTag& d : kDirTags) {
    if (d.tag == tag) return d.folder;
  }
  return nullptr;
}

const char* override_of(Tag tag) {
  for (const Override& o : g_overrides) {
    if (o.tag == 0) break;
    if (o.tag == tag) return o.path;
  }
  return nullptr;
}

void overrides_clear() { g_overrides[0].tag = 0; }

bool is_folder(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies a text into a root, refusing one that does not fit (the root stays empty).
void root_copy(char* root, const char* text, size_t length) {
  root[0] = 0;
  if (length >= kPathSize) return;
  std::memcpy(root, text, length);
  root[length] = 0;
}

// The value of a root setting: leading blanks skipped, optionally in double quotes.
bool root_value(const char* text, const char** start, size_t* length) {
  if (!text) return false;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '"') {
    ++text;
    const char* end = std::strchr(text, '"');
    *length = end ? size_t(end - text) : std::strlen(text);
  } else {
    *length = std::strlen(text);
  }
  *start = text;
  return *length > 0;
}

// Root, '/', relative part; the working directory when the root is empty. Then '~' expanded.
char* build_under_root(char* buffer, const char* root, const char* relative) {
  PathBuffer p = path_begin(buffer, kPathSize);
  if (root[0]) {
    path_add(p, root);
    if (!path_ends_with_slash(p)) path_add_char(p, '/');
  } else {
    char cwd[kPathSize];
    if (!getcwd(cwd, kPathSize - 1)) {
      path_add(p, "./");
    } else if (cwd[0]) {
      path_add(p, cwd);
      if (!path_ends_with_slash(p)) path_add_char(p, '/');
    }
  }
  path_add(p, relative);
  if (!path_finish(p)) return nullptr;
  if (expand_home(buffer) == 0) {
    buffer[0] = 0;
    return nullptr;
  }
  return buffer + std::strlen(buffer);
}

Status folder_and_name(char* buffer, Tag dir_tag, const char* name, const char* extension) {
  if (tag_dir_get(buffer, dir_tag) != STATUS_OK) return STATUS_FAILED;
  PathBuffer p{buffer, kPathSize, uint32_t(std::strlen(buffer)), false};
  path_add(p, name);
  path_add(p, extension);
  return path_finish(p) ? STATUS_OK : STATUS_FAILED;
}

// The 'DEFA' folder of the program folder opens, or the data tree is missing (a first run).
Status tree_check() {
  char defa[kPathSize];
  DIR* folder = tagged_path(defa, make_tag("DEFA")) ? opendir(defa) : nullptr;
  if (!folder) {
    g_tree_missing = 1;
    return STATUS_FAILED;
  }
  closedir(folder);
  g_tree_missing = 0;
  return STATUS_OK;
}

}  // namespace

void program_folder_set_from(const char* path) {
  const char* slash = std::strrchr(path, '/');
  size_t length = slash ? size_t(slash - path + 1) : 0;
  root_copy(g_program, path, length);
  if (length >= kPathSize) return;
  static const char kBundle[] = ".app/Contents/MacOS/";
  size_t bundle = sizeof kBundle - 1;
  if (length >= bundle && std::strcmp(g_program + length - bundle, kBundle) == 0) {
    size_t cut = length - bundle;
    while (cut > 0 && g_program[cut - 1] != '/') --cut;
    g_program[cut] = 0;
  }
  if (!g_program[0]) std::strcpy(g_program, "./");
}

namespace {

// The first argument's folder: itself when it holds a '/', else the first folder of PATH that
// holds an executable of that name. False when none is found.
bool program_from_argument(const char* argument) {
  if (std::strchr(argument, '/')) {
    program_folder_set_from(argument);
    return true;
  }
  const char* path = std::getenv("PATH");
  if (!path) return false;
  while (*path) {
    const char* end = std::strchr(path, ':');
    size_t length = end ? size_t(end - path) : std::strlen(path);
    char candidate[kPathSize];
    PathBuffer p = path_begin(candidate, kPathSize - 1);
    path_add_bytes(p, path, uint32_t(length));
    path_add_separator(p);
    path_add(p, argument);
    if (!path_finish(p)) return false;
    struct stat st;
    if (stat(candidate, &st) == 0 && (st.st_mode & S_IXUSR)) {
      program_folder_set_from(candidate);
      return true;
    }
    if (!end) break;
    path = end + 1;
  }
  return false;
}
}  // namespace

const char* program_folder() { return g_program; }

void path_add_program_folder(PathBuffer& p) {
  path_add(p, g_program[0] ? g_program : "./");
  if (!path_ends_with_slash(p)) path_add_char(p, '/');
}
const char* data_root() { return g_data_root; }
int data_tree_missing() { return g_tree_missing; }

char* tagged_path(char* buffer, Tag tag) {
  buffer[0] = 0;
  const char* root;
  const char* relative = "";
  if (tag >= make_tag("MPT1") && tag <= make_tag("MPT4")) {
    root = g_extra[tag - make_tag("MPT1")];
    if (!root[0]) return buffer;
  } else if (tag == make_tag("TEMP")) {
    root = g_temp[0] ? g_temp : g_program;
  } else {
    relative = dir_tag_folder(tag);
    if (!relative) return nullptr;
    root = (tag == make_tag("DEFA") || !g_data_root[0]) ? g_program : g_data_root;
  }
  return build_under_root(buffer, root, relative);
}

Status tag_dir_get(char* buffer, Tag tag) {
  if (tag == make_tag("BASE") || tag == make_tag("PROG")) {
    const char* root = (tag == make_tag("BASE") && g_data_root[0]) ? g_data_root : g_program;
    std::strcpy(buffer, root);
    return STATUS_OK;
  }
  if (const char* path = override_of(tag)) {
    std::strcpy(buffer, path);
    if (expand_home(buffer) == 0) {
      buffer[0] = 0;
      return STATUS_FAILED;
    }
    return STATUS_OK;
  }
  return tagged_path(buffer, tag) ? STATUS_OK : STATUS_FAILED;
}

char* tag_file_name(char* buffer, uint32_t code) {
  bool letters = true;
  for (int shift = 24; shift >= 0; shift -= 8) {
    uint8_t c = uint8_t(code >> shift);
    if (c < 'A' || c > 'Z') letters = false;
  }
  char* out = buffer;
  if (letters) {
    for (int shift = 24; shift >= 0; shift -= 8) *out++ = char(uint8_t(code >> shift) + 32);
  } else {
    for (int nibble = 0; nibble < 8; ++nibble) *out++ = char('a' + ((code >> (4 * nibble)) & 15));
  }
  *out = 0;
  return out;
}

Status tagged_file_path(char* buffer, Tag dir_tag, uint32_t code) {
  char name[9];
  tag_file_name(name, code);
  return folder_and_name(buffer, dir_tag, name, "");
}

const void* tag_table_find(const TagEntry* table, Tag tag) {
  for (; table->tag; ++table) {
    if (table->tag == tag) return table->value;
  }
  return nullptr;
}

Status lang_file_path(char* buffer, Tag language, Tag set_tag) {
  char name[18];
  tag_file_name(tag_file_name(name, language), set_tag);
  return folder_and_name(buffer, make_tag("LANG"), name, ".lng");
}

Status shipped_lang_file_path(char* buffer, Tag language, Tag set_tag) {
  if (!g_install[0]) return STATUS_FAILED;
  char name[18];
  tag_file_name(tag_file_name(name, language), set_tag);
  const int n = std::snprintf(buffer, kPathSize, "%svar/langs/%s.lng", g_install, name);
  if (n < 0 || n >= int(kPathSize)) {
    buffer[0] = 0;
    return STATUS_FAILED;
  }
  return STATUS_OK;
}

Status oper_file_path(char* buffer, uint32_t code1, uint32_t code2) {
  char name[18];
  tag_file_name(tag_file_name(name, code1), code2);
  return folder_and_name(buffer, make_tag("OPRL"), name, ".opr");
}

int charmap_file_path(char* buffer, const char* name) {
  int utf8 = hook_utf8_input_ensure(0) == STATUS_OK ? 1 : 0;
  char fallback[8];
  if (!name) {
    if (utf8) {
      name = "utf-8";
    } else {
      std::snprintf(fallback, sizeof fallback, "8859-%d", language_charset_part());
      name = fallback;
    }
  }
  folder_and_name(buffer, make_tag("CHAR"), name, ".cst");
  return utf8;
}

Status theme_file_path(char* buffer, const char* name) {
  return folder_and_name(buffer, make_tag("THEM"), name, "");
}

Status shader_file_path(char* buffer, const char* name) {
  return folder_and_name(buffer, make_tag("SHRS"), name, "");
}

Status script_file_path(char* buffer, const char* name) {
  return folder_and_name(buffer, make_tag("SCPT"), name, "");
}

namespace {
// The movie database is shared by the users of one group, at one station or several: what the
// program makes must stay readable and writable for the group whatever umask the user started
// it with (077 would make every new scene and lock file private to one user). Others keep what
// the user's mask allows them, never more than reading.
void creation_mask_set() {
  mode_t user = umask(kGroupShareMask);
  umask((user & 007) | kGroupShareMask);
}
}  // namespace

Status app_dir_locate(char* const* argv) {
  creation_mask_set();
  g_data_root[0] = 0;
  g_root_from_command_line = 0;
  g_temp[0] = 0;
  for (char* root : g_extra) root[0] = 0;

  char exe[kPathSize];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  bool found = false;
  if (n > 0 && n < ssize_t(sizeof exe - 1)) {
    exe[n] = 0;
    program_folder_set_from(exe);
    found = true;
  } else if (argv && argv[0] && std::strlen(argv[0]) <= 256) {
    found = program_from_argument(argv[0]);
    if (!found) std::strcpy(g_program, "./");
  } else {
    std::strcpy(g_program, "./");
  }
  if (found && chdir(g_program) != 0) log_error("Cannot enter the program folder");
  std::strcpy(g_install, g_program);
  overrides_clear();
  return tree_check();
}

Status data_root_enter() {
  if (!g_root_from_command_line) return g_tree_missing ? STATUS_FAILED : STATUS_OK;
  char folder[kPathSize];
  std::strcpy(folder, g_program);
  if (expand_home(folder) != 0 && !is_folder(folder) && mkdir(folder, 0775) != 0) {
    log_error("Cannot make the data root folder");
  }
  if (chdir(folder) != 0) log_error("Cannot enter the data root folder");
  return tree_check();
}

FILE* program_log_open() {
  if (FILE* set = log_setup(99, nullptr)) return set;
  char log_path[kPathSize];
  PathBuffer p = path_begin(log_path, kPathSize);
  path_add_program_folder(p);
  path_add(p, "tamlodbg");
  FILE* log_file = path_finish(p) ? std::fopen(log_path, "a") : nullptr;
  return log_setup(9, log_file ? log_file : stdout);
}

void data_root_set(const char* text, int from_command_line) {
  if (g_data_root[0]) return;
  const char* start;
  size_t length;
  if (!root_value(text, &start, &length)) return;
  root_copy(g_data_root, start, length);
  if (from_command_line && g_data_root[0]) {
    std::strcpy(g_program, g_data_root);
    g_root_from_command_line = 1;
  }
}

void extra_root_set(const char* text, int root_number) {
  char* root = (root_number >= 1 && root_number <= 4) ? g_extra[root_number - 1] : g_temp;
  if (root[0]) return;
  const char* start;
  size_t length;
  if (!root_value(text, &start, &length)) return;
  root_copy(root, start, length);
  if (!root[0]) return;
  char folder[kPathSize];
  std::strcpy(folder, root);
  if (expand_home(folder) == 0 || (!is_folder(folder) && mkdir(folder, 0775) != 0)) root[0] = 0;
}

void user_dirs_find() {
  overrides_clear();
  config_variant_reset();
  char buffer[kPathSize];
  if (!g_tree_missing) data_tree_create(buffer, 1);
  int count = 0;
  for (int i = 0; i < kUserDirCount; ++i) {
    std::strcpy(buffer, kUserDirs[i].path);
    if (expand_home(buffer) == 0 || !is_folder(buffer)) {
      if (i == 0) break;
      continue;
    }
    g_overrides[count].tag = kUserDirs[i].tag;
    std::strcpy(g_overrides[count].path, kUserDirs[i].path);
    ++count;
  }
  g_overrides[count].tag = 0;
}

namespace {
const char* const kDefaultGuiConfig[] = {
    "# Graphics Configuration for Tamlo Line-Tester",
    "# Additional entries: uncomment them with deleting #",
    "# from the beginning of the rows",
    "",
    "background AntiqueWhite3",
    "foreground Black",
    "complexity fancy",
    "# font -adobe-helvetica-medium-r-*-*-10-*-*-*-*-*-iso8859-*",
    "frame thin",
    "style raised",
    "hilight.style sunken",
    "hilight.frame fat",
    "select.style sunken",
    "select Gray50",
    "select.text Gray90",
    "button.background Gray70",
    "control.background Gray90",
    "control.select Steelblue4",
    "control.hilight Red",
    "control.select.hilight Red",
    "control.frame fat",
    "scrollbar.background Gray70",
    "scrollbar.select Steelblue4",
    "scrollbar.frame fat",
    "header Gray70",
    "sheet Gray90",
    "# sheet.font -adobe-helvetica-bold-r-*-*-12-*-*-*-*-*-iso8859-*",
    "sheet.style sunken",
    "sheet.block Gray50",
    "sheet.blocktext Yellow",
    "sheet.select.block Black",
    "sheet.first.text Steelblue4",
    "list Gray90",
    "list.block Gray50",
    "list.blocktext Gray70",
    "list.select.text White",
    "list.select.block Gray50",
    "list.select.foreground.style sunken",
    "input Gray70",
    "input.style sunken",
    "input.select White",
    "input.select.style solid",
    "input.select.foreground Black",
    "input.select.text Black",
    "input.select.hilight Black",
    "cursor Steelblue4",
    "cursor.text Gray90",
    "cursor.block Black",
    "cursor.blocktext Steelblue3",
    "cursor.select Steelblue3",
    "cursor.select.text White",
    "cursor.select.block Black",
    "cursor.select.blocktext Steelblue3",
    "cursor.hilight.style raised",
    "cursor.frame fat",
    "drafter.foreground White",
    "sizer Gray70",
    "help Beige",
    "help.select.text SteelBlue4",
    "help.hilight Red",
    "workscreen dither",
    "# workscreen dither utf8=\"luxi sans\"",
    "# language magyar",
};

Status default_gui_config_lines(int fd, void*) {
  for (const char* line : kDefaultGuiConfig) {
    size_t length = std::strlen(line);
    if (write(fd, line, length) != ssize_t(length) || write(fd, "\n", 1) != 1) return STATUS_IO;
  }
  return STATUS_OK;
}

// Writes the whole default GUI configuration beside the file, then renames it into place, so
// that a failed write never leaves a cut configuration behind.
Status write_default_gui_config(const char* path) {
  return file_replace(path, default_gui_config_lines, nullptr);
}
}  // namespace

namespace {
// The files shipped with the program (charmaps, English help and manual) beside it, for a data
// tree made elsewhere: a data root from the command line starts without them.
const char* const kShippedFolders[] = {"var/charmaps/", "var/langs/"};

Status copy_from_descriptor(int fd, void* context) {
  const int source = *static_cast<int*>(context);
  char block[8192];
  for (;;) {
    ssize_t n = read(source, block, sizeof block);
    if (n == 0) return STATUS_OK;
    if (n < 0 || write(fd, block, size_t(n)) != n) return STATUS_IO;
  }
}

// Copies every shipped file the new tree lacks; a file already there (a translator's) stays.
// A file that cannot be written whole answers its status with its path in `to` (kPathSize
// bytes); the files after it are still copied.
Status shipped_files_copy(char* to) {
  if (!g_install[0] || std::strcmp(g_install, g_program) == 0) return STATUS_OK;
  Status result = STATUS_OK;
  char failed[kPathSize] = "";
  for (const char* sub : kShippedFolders) {
    char from[kPathSize];
    if (std::snprintf(from, sizeof from, "%s%s", g_install, sub) >= int(sizeof from)) continue;
    DIR* folder = opendir(from);
    if (!folder) continue;
    while (dirent* entry = readdir(folder)) {
      if (entry->d_name[0] == '.') continue;
      PathBuffer target = path_begin(to, kPathSize);
      path_add_program_folder(target);
      path_add(target, sub);
      path_add(target, entry->d_name);
      if (std::snprintf(from, sizeof from, "%s%s%s", g_install, sub, entry->d_name) >=
              int(sizeof from) ||
          !path_finish(target))
        continue;
      struct stat st;
      if (stat(from, &st) != 0 || !S_ISREG(st.st_mode) || access(to, F_OK) == 0) continue;
      int source = open(from, O_RDONLY | O_CLOEXEC);
      if (source < 0) continue;
      Status copied = file_replace(to, copy_from_descriptor, &source);
      close(source);
      if (copied != STATUS_OK) {
        log_error(to);
        if (result == STATUS_OK) std::strcpy(failed, to);
        result = copied;
      }
    }
    closedir(folder);
  }
  if (result != STATUS_OK) std::strcpy(to, failed);
  return result;
}

int remove_entry(const char* path, const struct stat*, int, FTW*) { return remove(path); }
}  // namespace

Status data_tree_create(char* buffer, int tree_only) {
  // Before the program folder is known there is no data tree to make: the working directory
  // may be anything (a test's or a user's folder) and must not receive the tree's folders.
  if (!g_program[0]) return STATUS_DENIED;
  for (const DirTag& d : kDirTags) {
    PathBuffer p = path_begin(buffer, kPathSize);
    path_add_program_folder(p);
    path_add_bytes(p, d.folder, uint32_t(std::strlen(d.folder) - 1));
    if (!path_finish(p)) return STATUS_DENIED;
    if (!is_folder(buffer)) {
      if (mkdir(buffer, 0775) != 0) return STATUS_DENIED;
      if (&d == kDirTags) g_top_made = true;
    }
  }
  if (tree_only) return STATUS_OK;
  // The GUI configuration is written even when a shipped file fails: the start that finishes a
  // tree reads it at once.
  char copy_failed[kPathSize];
  const Status copied = shipped_files_copy(copy_failed);
  if (tagged_file_path(buffer, make_tag("DEFA"), make_tag("GCNF")) != STATUS_OK) {
    return STATUS_DENIED;
  }
  if (Status written = write_default_gui_config(buffer); written != STATUS_OK) return written;
  if (copied != STATUS_OK) std::strcpy(buffer, copy_failed);
  return copied;
}

Status default_gui_config_write(int fd) { return default_gui_config_lines(fd, nullptr); }

void data_tree_remove() {
  char buffer[kPathSize];
  PathBuffer p = path_begin(buffer, kPathSize);
  path_add_program_folder(p);
  path_add(p, "var");
  // Only a top folder this run made goes with all it holds: one that was there before (a tree
  // that could not be read) is someone's, and stays.
  if (g_top_made && path_finish(p)) nftw(buffer, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  g_top_made = false;
  // The movies folder may hold movies of an earlier tree: only an empty one goes.
  p = path_begin(buffer, kPathSize);
  path_add_program_folder(p);
  path_add(p, "movies");
  if (path_finish(p)) rmdir(buffer);
  g_tree_missing = 1;
}

Status data_tree_reset() {
  g_tree_missing = 0;
  char buffer[kPathSize];
  return data_tree_create(buffer, 0);
}
