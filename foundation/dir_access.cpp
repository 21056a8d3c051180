// Folder streams, file description and symbolic-link replacement.
#include "foundation/dir_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "foundation/clock.h"

// Reads folders one entry at a time and describes files by packed size and local modification
// time, keeping the state in the caller's DirAccess. dir_op dispatches on a code, and its next and
// describe cases share their work with the direct calls. A new record needs a null stream or
// kDirForget first, since opening closes whatever stream it holds.
uint32_t dir_size_word(uint64_t size) {
  uint32_t shift = 0;
  // Each halving drops the lowest bit, so large sizes round down: 16777217 becomes 8388608 with
  // shift 1, giving 0x01800000.
  while (size >= (1u << 24)) {
    size >>= 1;
    ++shift;
  }
  return uint32_t(size) | (shift << 24);
}

namespace {

// The answer of a description from a file's status: 12 for a folder, else the size word and
// the local modification date, 0.
Status described(const struct stat& st, DirAccess* record) {
  // A folder returns before anything is stored, so the record keeps its earlier size and date.
  if (S_ISDIR(st.st_mode)) return kDirIsFolder;
  if (!record) return STATUS_OK;
  record->size_word = dir_size_word(uint64_t(st.st_size));
  struct tm local;
  time_t modified = st.st_mtime;
  if (localtime_r(&modified, &local)) {
    record->day = civil_day_number(int64_t(local.tm_year) + 1900, local.tm_mon, local.tm_mday);
    record->second = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  } else {
    record->day = 0;
    record->second = -1;
  }
  return STATUS_OK;
}

}  // namespace

Status dir_next_typed(DirAccess* record, char* name, uint8_t* type) {
  if (!record->stream) return STATUS_NONE;
  struct dirent* entry = readdir(record->stream);
  if (!entry) return STATUS_NONE;
  size_t length = std::strlen(entry->d_name);
  // 255 bytes and the terminator just fill the caller's 256-byte buffer.
  if (length > 255) length = 255;
  std::memcpy(name, entry->d_name, length);
  name[length] = 0;
  *type = entry->d_type;
  return STATUS_OK;
}

Status dir_describe_in(DirAccess* folder, const char* name, DirAccess* out) {
  if (!folder->stream) return STATUS_FAILED;
  struct stat st;
  // Flags of 0 follow symbolic links: a link to a folder answers 12, a dangling one 8.
  if (fstatat(dirfd(folder->stream), name, &st, 0) != 0) return STATUS_FAILED;
  return described(st, out);
}

Status dir_op(DirAccess* record, int32_t code, char* path) {
  switch (code) {
    case kDirForget:
      record->stream = nullptr;
      return STATUS_OK;
    case kDirOpen:
      if (record->stream) closedir(record->stream);
      record->stream = opendir(path);
      return record->stream ? STATUS_OK : STATUS_NONE;
    case kDirNext: {
      uint8_t type = 0;
      return dir_next_typed(record, path, &type);
    }
    case kDirDescribe: {
      struct stat st;
      if (stat(path, &st) != 0) return STATUS_FAILED;
      return described(st, record);
    }
    case kDirClose:
    case kDirCloseToo:
      // The null check and the reset below make a repeated close harmless.
      if (record->stream) closedir(record->stream);
      record->stream = nullptr;
      return STATUS_OK;
    default:
      return STATUS_OK;
  }
}

Status symlink_replace(const char* target, const char* path) {
  // symlink fails on an existing path, so the old entry goes first; a path already missing is no
  // error.
  unlink(path);
  return symlink(target, path) == 0 ? STATUS_OK : STATUS_IO;
}
