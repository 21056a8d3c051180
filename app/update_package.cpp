// Reading, checking, installing and building update packages.
#include "app/update_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "files/rights_file.h"
#include "files/user_config.h"
#include "foundation/byte_order.h"
#include "foundation/crc16.h"
#include "foundation/data_tree.h"
#include "foundation/dir_access.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "foundation/replace_file.h"
#include "foundation/service_hooks.h"
#include "foundation/tag.h"
#include "gui/engine_module.h"

namespace {
constexpr uint32_t kHeadSize = 12;
constexpr uint32_t kBlock = 8192;
constexpr uint32_t kNameLimit = 255;
constexpr Tag kLang = make_tag("LANG"), kTheme = make_tag("THEM"), kCharmap = make_tag("CHAR");
constexpr Tag kDataRoot = make_tag("DEFA"), kOperator = make_tag("OPRL");
constexpr Tag kRightsFile = make_tag("TILT");

// One record as read from its head and prefix: where it goes and what is left to copy.
struct Record {
  uint8_t head[kHeadSize];
  Tag tag;
  uint32_t code;
  uint32_t length;   // data after the head: prefix and file bytes
  uint32_t rest;     // file bytes after the prefix
  uint16_t check;    // running XOR of the CRCs
  bool installable;  // one of the five tags
  char name[kNameLimit + 1];
  char path[kPathSize];
};

// A name that becomes one path component: no '/', no "..", no NUL or control bytes.
bool component_safe(const char* name, uint32_t length) {
  if (length == 0) return false;
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t c = uint8_t(name[i]);
    if (c < 32 || c == 127 || c == '/') return false;
  }
  return std::strstr(name, "..") == nullptr;
}

// A four-byte code that becomes part of a file name is printable and holds no '/' or '.'.
bool code_safe(uint32_t code) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    uint8_t c = uint8_t(code >> shift);
    if (c <= 32 || c >= 127 || c == '/' || c == '.') return false;
  }
  return true;
}

Status read_prefix(int package, Record* r, uint32_t size, uint8_t* out) {
  if (r->length < size) return STATUS_IO;
  if (fd_read_exact(package, out, size) != STATUS_OK) return STATUS_IO;
  r->check ^= crc16_buffer(out, size);
  r->rest = r->length - size;
  return STATUS_OK;
}

// Reads the record's head and prefix and works out its target path. 0, 41487 at the end
// record, 1004 for a record that may not be installed, 1008 when the package is cut short.
Status record_begin(int package, Record* r) {
  if (fd_read_exact(package, r->head, kHeadSize) != STATUS_OK) return STATUS_IO;
  static const uint8_t kZero[kHeadSize] = {};
  if (std::memcmp(r->head, kZero, kHeadSize) == 0) return STATUS_NONE;
  r->tag = be32_read(r->head);
  r->code = be32_read(r->head + 4);
  r->length = be32_read(r->head + 8);
  r->rest = r->length;
  r->check = crc16_buffer(r->head, kHeadSize);
  r->installable = true;
  r->name[0] = 0;
  r->path[0] = 0;
  if (r->tag == kTheme || r->tag == kCharmap) {
    if (r->code > kNameLimit) return STATUS_DAMAGED;
    Status status = read_prefix(package, r, r->code, reinterpret_cast<uint8_t*>(r->name));
    if (status != STATUS_OK) return status;
    r->name[r->code] = 0;
    if (!component_safe(r->name, r->code)) return STATUS_DAMAGED;
    if (r->tag == kCharmap) charmap_file_path(r->path, r->name);
    else theme_file_path(r->path, r->name);
  } else if (r->tag == kLang || r->tag == kOperator) {
    uint8_t prefix[4];
    Status status = read_prefix(package, r, 4, prefix);
    if (status != STATUS_OK) return status;
    uint32_t first = be32_read(prefix);
    if (!code_safe(first) || !code_safe(r->code)) return STATUS_DAMAGED;
    if (r->tag == kLang) lang_file_path(r->path, first, r->code);
    else oper_file_path(r->path, first, r->code);
  } else if (r->tag == kDataRoot) {
    // The rights file decides who may do what; a package never replaces it.
    if (!code_safe(r->code) || r->code == kRightsFile) return STATUS_DAMAGED;
    tagged_file_path(r->path, kDataRoot, r->code);
  } else {
    r->installable = false;
  }
  if (r->installable && r->rest > 0 && !r->path[0]) return STATUS_DAMAGED;
  return STATUS_OK;
}

// Reads the record's file bytes block by block, adding each block's CRC, and passes them to
// the sink (none when only checking); then compares the check value. 0, or 1008.
Status record_copy(int package, Record* r, int sink) {
  uint8_t block[kBlock];
  for (uint32_t left = r->rest; left > 0;) {
    uint32_t n = left < kBlock ? left : kBlock;
    if (fd_read_exact(package, block, n) != STATUS_OK) return STATUS_IO;
    r->check ^= crc16_buffer(block, n);
    if (sink >= 0 && fd_write_all(sink, block, n) != STATUS_OK) return STATUS_IO;
    left -= n;
  }
  uint8_t check[2];
  if (fd_read_exact(package, check, 2) != STATUS_OK) return STATUS_IO;
  return be16_read(check) == r->check ? STATUS_OK : STATUS_IO;
}

// Passes over a record that is not installed, or whose data holds only its prefix.
Status record_skip(int package, const Record* r) {
  return fd_skip(package, int64_t(r->rest) + 2) == STATUS_OK ? STATUS_OK : STATUS_IO;
}

struct CopyContext {
  int package;
  Record* record;
};

Status copy_into(int file, void* context) {
  auto* c = static_cast<CopyContext*>(context);
  return record_copy(c->package, c->record, file);
}

// Offers the installed theme "Light" to a user who has chosen none yet.
void light_theme_offer() {
  char path[kPathSize];
  char theme[kThemeNameSize] = {};
  char work[2100];
  Tag languages[kUserLanguages + 1] = {};
  int32_t reminder = 0;
  char cache[kCacheFolderSize] = {};
  uint32_t size1 = 0, size2 = 0, flags = 0x1F;
  int file = config_file_open(path, kDataRoot, make_tag("UCNF"));
  if (file >= 0) {
    flags = read_user_config(file, theme, languages, &reminder, cache, &size1, &size2, work);
    close(file);
  }
  if (theme[0]) return;
  struct Values {
    const Tag* languages;
    int32_t reminder;
    const char* cache;
    uint32_t size1, size2, flags;
  } values{languages, reminder, cache, size1, size2, flags};
  auto writer = [](int out, void* context) {
    auto* v = static_cast<Values*>(context);
    return write_user_config(out, "Light", v->languages, v->reminder, v->cache, v->size1,
                             v->size2, v->flags);
  };
  // Written where reading looks first, so that the user's next start takes the theme.
  char paths[2][kPathSize];
  const int count = config_save_paths(paths, kDataRoot, make_tag("UCNF"));
  for (int i = 0; i < count; ++i) {
    if (file_replace(paths[i], writer, &values) != STATUS_OK) return;
  }
}

// The first pass: every record is read and checked, nothing is written. 0 when the whole
// package may be installed.
Status package_verify(int package) {
  Record r;
  for (;;) {
    Status status = record_begin(package, &r);
    if (status == STATUS_NONE) return STATUS_OK;
    if (status != STATUS_OK) return status;
    if (!r.installable || r.rest == 0) status = record_skip(package, &r);
    else status = record_copy(package, &r, -1);
    if (status != STATUS_OK) return status;
  }
}

// The second pass: each file is written beside its target and renamed over it only after its
// check value matched again.
Status package_install(int package, bool* light) {
  Record r;
  for (;;) {
    Status status = record_begin(package, &r);
    if (status == STATUS_NONE) return STATUS_OK;
    if (status != STATUS_OK) return status;
    if (!r.installable || r.rest == 0) {
      status = record_skip(package, &r);
    } else {
      CopyContext context{package, &r};
      status = file_replace(r.path, copy_into, &context);
      if (status == STATUS_OK) {
        char line[kPathSize + 32];
        std::snprintf(line, sizeof line, "update: installed %s", r.path);
        log_remark(line);
      }
      if (status == STATUS_OK && r.tag == kTheme && std::strcmp(r.name, "Light") == 0) {
        light_theme_offer();
        *light = true;
      }
    }
    if (status != STATUS_OK) return STATUS_IO;
  }
}

// ---- building ----

struct Builder {
  int package;
  Status status;
};

void put(Builder* b, const void* data, uint32_t n, uint16_t* check) {
  if (b->status != STATUS_OK) return;
  if (check) *check ^= crc16_buffer(data, n);
  b->status = fd_write_all(b->package, data, n);
}

bool name_skipped(const char* name) {
  size_t n = std::strlen(name);
  if (n == 0 || name[n - 1] == '~' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
    return true;
  const char* dot = std::strrchr(name, '.');
  return dot && strncasecmp(dot, ".ba", 3) == 0;
}

// Writes one record: head, prefix and the file's bytes in blocks, then the check value. Files
// that cannot be read whole are left out.
void record_write(Builder* b, const char* path, Tag tag, uint32_t code, const void* prefix,
                  uint32_t prefix_size) {
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return;
  struct stat info;
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) ||
      uint64_t(info.st_size) + prefix_size > 0xFFFFFFF0u) {
    close(file);
    return;
  }
  uint32_t size = uint32_t(info.st_size);
  auto* data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!data) {
    close(file);
    b->status = STATUS_NO_MEMORY;
    return;
  }
  bool whole = fd_read_full(file, data, size) == ssize_t(size);
  close(file);
  if (whole) {
    uint8_t head[kHeadSize];
    be32_write(head, tag);
    be32_write(head + 4, code);
    be32_write(head + 8, size + prefix_size);
    uint16_t check = 0;
    put(b, head, kHeadSize, &check);
    if (prefix_size) put(b, prefix, prefix_size, &check);
    for (uint32_t at = 0; at < size; at += kBlock)
      put(b, data + at, size - at < kBlock ? size - at : kBlock, &check);
    uint8_t tail[2];
    be16_write(tail, check);
    put(b, tail, 2, nullptr);
  }
  std::free(data);
}

// Calls the visitor for every file name of the folder that a package takes; false when the
// folder does not open.
template <typename Visit>
bool folder_walk(Builder* b, const char* folder, Visit visit) {
  DirAccess access{};
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s", folder);
  if (dir_op(&access, kDirOpen, path) != STATUS_OK) return false;
  char name[kPathSize];
  while (b->status == STATUS_OK && dir_op(&access, kDirNext, name) == STATUS_OK) {
    if (name_skipped(name)) continue;
    char full[kPathSize * 2];
    std::snprintf(full, sizeof full, "%s%s", folder, name);
    visit(full, name);
  }
  dir_op(&access, kDirClose, path);
  return true;
}

// Every data tree has its language folder: one that does not open (a data root never started
// or that cannot be read) ends the package with 41487 instead of leaving its texts out.
void languages_add(Builder* b) {
  char folder[kPathSize];
  if (update_language_folder(folder) != STATUS_OK) {
    b->status = STATUS_NONE;
    return;
  }
  const bool opened = folder_walk(b, folder, [b](const char* full, const char* name) {
    if (std::strlen(name) < 9 || name[8] != '.') return;
    char set = char(name[7] & ~0x20);
    if (set != 'E' && set != 'P' && set != 'S') return;
    uint8_t id[4];
    char code[5];
    for (int i = 0; i < 4; ++i) {
      id[i] = uint8_t(name[i] & 0x7F);
      if (id[i] >= 'a' && id[i] <= 'z') id[i] = uint8_t(id[i] - 32);
      code[i] = name[4 + i];
      if (code[i] >= 'a' && code[i] <= 'z') code[i] = char(code[i] - 32);
    }
    record_write(b, full, kLang, be32_read(reinterpret_cast<uint8_t*>(code)), id, 4);
  });
  if (!opened && b->status == STATUS_OK) b->status = STATUS_NONE;
}

// Themes and charmaps: the name (at most 23 bytes) is the prefix and its length the code.
void named_files_add(Builder* b, Tag tag, int letter) {
  char folder[kPathSize];
  if (tag_dir_get(folder, tag) != STATUS_OK) return;
  if (letter) {
    for (char* p = folder + 1; *p; ++p)
      if (*p == '-') p[-1] = char(letter);
  }
  folder_walk(b, folder, [b, tag](const char* full, const char* name) {
    size_t n = std::strlen(name);
    if (tag == kCharmap && n > 4 && strcasecmp(name + n - 4, ".cst") == 0) n -= 4;
    if (n > 23) n = 23;
    if (n == 0) return;
    record_write(b, full, tag, uint32_t(n), name, uint32_t(n));
  });
}
}  // namespace

Status check_update_header(int package) {
  uint8_t header[16];
  ssize_t n = fd_read_full(package, header, sizeof header);
  if (n != ssize_t(sizeof header)) return STATUS_IO;
  if (std::memcmp(header, kUpdateMagic, 13) != 0) return STATUS_DAMAGED;
  auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
  if (header[14] == '.') return digit(header[13]) && digit(header[15]) ? STATUS_EXISTS : STATUS_DAMAGED;
  if (digit(header[13]) && digit(header[14]) && header[15] >= 'A' && header[15] <= 'L')
    return std::memcmp(header + 13, kUpdateVersion, 3) == 0 ? STATUS_OK : STATUS_EXISTS;
  return STATUS_DAMAGED;
}

Status install_update(int package) {
  Status header = check_update_header(package);
  if (header != STATUS_OK && header != STATUS_EXISTS) return header;
  off_t records = lseek(package, 0, SEEK_CUR);
  if (records < 0) return STATUS_IO;
  Status status = package_verify(package);
  if (status != STATUS_OK) {
    log_error("update: package refused, nothing installed");
    return status;
  }
  if (lseek(package, records, SEEK_SET) != records) return STATUS_IO;
  bool light = false;
  status = package_install(package, &light);
  if (light) engine_rebuild(1);
  return status;
}

Status update_language_folder(char* folder) {
  if (lang_file_path(folder, make_tag("ENGL"), make_tag("BASE")) != STATUS_OK) return STATUS_FAILED;
  if (char* slash = std::strrchr(folder, '/')) slash[1] = 0;
  return STATUS_OK;
}

Status build_update(int package, int platform_letter) {
  Builder b{package, STATUS_OK};
  put(&b, kUpdateMagic, 13, nullptr);
  put(&b, kUpdateVersion, 3, nullptr);
  languages_add(&b);
  named_files_add(&b, kTheme, platform_letter);
  named_files_add(&b, kCharmap, platform_letter);
  static const uint8_t kEnd[kHeadSize] = {};
  put(&b, kEnd, kHeadSize, nullptr);
  if (b.status == STATUS_NO_MEMORY || b.status == STATUS_NONE) return b.status;
  return b.status ? STATUS_IO : STATUS_OK;
}

Status cache_folder_check(const char* folder, int retry) {
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s", folder);
  DirAccess access{};
  Status status = dir_op(&access, kDirOpen, path);
  if (status != STATUS_OK && status != kDirIsFolder && retry) {
    expand_home(path);
    status = dir_op(&access, kDirOpen, path);
  }
  if (status != STATUS_OK) return status;
  dir_op(&access, kDirClose, path);
  return STATUS_OK;
}

void update_package_hooks_install() {
  ServiceHooks* hooks = service_hooks();
  hooks->check_update_header = check_update_header;
  hooks->install_update = install_update;
  hooks->build_update = build_update;
}
