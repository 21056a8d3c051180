// Folder reading entry by entry and file description (size and local modification date) for
// the file services and format handlers; replacing a file by a symbolic link.
#pragma once
#include <dirent.h>

#include <cstdint>

#include "foundation/status.h"

struct DirAccess {
  DIR* stream;
  // A 24-bit value with a shift count in bits 24-31: size = value << count (exact below 16 MiB).
  uint32_t size_word;
  uint32_t day;     // modification day number, local time
  int32_t second;   // modification second of the day, local time; -1 when unknown
};

enum DirOpCode : int32_t {
  kDirForget = 0,    // forget the stream without closing it
  kDirOpen = 1,      // open the folder at path: 0, or 41487
  kDirNext = 2,      // next entry's name into path (256 bytes): 0, or 41487 at the end
  kDirDescribe = 3,  // describe the file at path: 0, 8 missing, 12 a folder
  kDirClose = 4,
  kDirCloseToo = 5,
};

constexpr Status kDirIsFolder = 12;

Status dir_op(DirAccess* record, int32_t code, char* path);
// kDirNext that also gives the entry's type as the folder stream tells it (a DT_ value of
// dirent.h; DT_UNKNOWN when the file system does not say), so that a folder's listing needs no
// description of its subfolders.
Status dir_next_typed(DirAccess* record, char* name, uint8_t* type);
// kDirDescribe of a name inside the record's open folder stream, found from the open folder
// rather than by walking a whole path: 0, 8 missing (or no stream), 12 a folder.
Status dir_describe_in(DirAccess* folder, const char* name, DirAccess* out);
// The size word of a byte count.
uint32_t dir_size_word(uint64_t size);
// Deletes path and makes it a symbolic link to target: 0, or 1008.
Status symlink_replace(const char* target, const char* path);
