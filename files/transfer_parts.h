// The parts the foreground and background transfers share: filling a transfer, reading a file's
// head, building the path of a file of a path list, settling a saved file on the disk and
// releasing what a handler left behind.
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
