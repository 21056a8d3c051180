// Replacing a shared file safely: the new contents go into "<name>.tmp<pid>" in the same folder,
// are synced, and only then renamed over the old file, so readers in other processes see either
// the old file or the new one whole, and a failed write leaves the old file as it was. The
// folder is synced after the rename, so the new name survives a power loss once the call is back.
#pragma once
#include <cstddef>

#include "foundation/status.h"

// The writer fills the open, empty file; a status other than 0 abandons the new file.
using FileContentWriter = Status (*)(int file, void* context);

// 0; the writer's status; 1008 when the file cannot be made, synced or renamed.
Status file_replace(const char* path, FileContentWriter writer, void* context);
// Syncs the folder that holds the path (after a rename into it or a new file in it).
void folder_sync(const char* path);
// The writer of one block of bytes (context: a BytesContent). Afterwards `started` tells a
// failure apart: clear, the file could not be made; set, the write itself failed.
struct BytesContent {
  const void* bytes;
  size_t length;
  bool started;
};
Status bytes_content_write(int file, void* context);
// Removes the "<name>.tmp<pid>" files (also "<name>.tmp<pid>.<attempt>") beside the path whose
// writing process is gone (killed before it could rename or remove them); the files of running
// processes stay. A number that runs no process on this machine is not enough on a folder that
// several machines share: a file stays while a process anywhere holds its writer's claim.
void replace_leftovers_remove(const char* path);
// The writer's claim on its "<name>.tmp<pid>" file: a whole-file write lock, held until the file
// is closed, that a process of any machine sharing the folder can see; it goes with a writer
// that dies.
void replace_file_claim(int file);
