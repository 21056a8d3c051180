// The parts the foreground and background transfers share: filling a transfer, reading a file's
// head, building the path of a file of a path list, writing a saved file beside its target and
// settling it on the disk, and releasing what a handler left behind.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "foundation/file_request.h"
#include "foundation/status.h"

void transfer_prepare(FileTransfer* t, int file, uint32_t flags, uint32_t option_word,
                      void* object, void* context, int32_t quality, int32_t frame_size,
                      const char* path);
// 0 with the 12-byte head read; 1004 when the file is shorter.
Status transfer_head_read(int file, uint8_t* head);
// The name's full path in the request's folder, in the request's name buffer.
Status transfer_full_path(FileRequest* request, const char* name);
// The full path of a file to save, in the request's name buffer: a writer of several files asked
// for a folder per object saves into a folder named after the file.
Status transfer_save_path(FileRequest* request, const char* name, const FileHandler* handler,
                          uint32_t flags);
// A save must leave content behind and have it on the disk before it counts as done: 0, or 1008.
Status transfer_save_settle(int file);
void transfer_output_release(FileTransfer* t);
// The name of the file a save writes beside its target before renaming it over.
void transfer_temp_name(char* buffer, uint32_t size, const char* path);
// A file written beside its target ("<path>.tmp<pid>", made afresh, never through a link left
// there, and claimed as its writer's while open): the descriptor, or -1 with errno set. The
// files that killed runs left beside the same target go first.
int transfer_beside_open(const char* path);
// Ends the writing of the file beside its target. With status 0 it is settled on the disk,
// closed and renamed over the target, and the folder synced; otherwise, or when one of these
// fails, it is closed and removed and the target stays as it was. Answers the status, or 1008.
Status transfer_beside_finish(int file, const char* path, Status status);
