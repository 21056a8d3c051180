// Loading and saving through the file-format handlers without naming a format: a transfer is
// filled, the best handler for the file's head (load) or the request (save) is chosen, and it is
// stepped: create, run while it answers 102, destroy. The fd operations work on a file the
// caller opened; the path operations on a list of names in a request's folder. A save by path
// writes "<name>.tmp<pid>" beside the file, syncs it and only then renames it over the old one,
// so a save that fails at any step leaves the previous file as it was.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "foundation/file_request.h"
#include "foundation/status.h"

struct FileBatch;
struct WindowRecord;

// A file of fewer than 12 bytes.
constexpr Status kHeadShort = STATUS_DAMAGED;

Status load_file_fd(int file, uint32_t flags, uint32_t option_word, void* data, void* context,
                    const char* path, const FileHandler* handler,
                    const FileHandler** chosen_out, FileBatch* batch);
// What a save takes from its request besides its options: the frame range (the first frame
// counted from 0, a last frame of 0 up to the end), the gamma mode and the name pattern of
// numbered files.
struct TransferFrames {
  int32_t first_frame;
  int32_t last_frame;
  int32_t gamma_mode;
  const char* name_pattern;
};

// Puts the frame range, gamma mode and name pattern into a transfer (a batch's, before its start).
void transfer_frames_set(FileTransfer* transfer, const TransferFrames& frames);

// Saves into an open, empty file. A save that leaves a regular file empty answers 1008. Without
// frames the whole material is written, with no gamma correction and no name pattern (a batch
// keeps what its caller put into its transfer).
Status save_file_fd(int file, uint32_t flags, uint32_t option_word, void* object, void* context,
                    int32_t quality_word, int32_t frame_size_word, const char* path,
                    const FileHandler* handler, FileBatch* batch,
                    const TransferFrames* frames = nullptr);
// Loads each name of a null-terminated list (relative to the request's folder, or absolute);
// a failing run goes on with the next name and the last file's status is answered. stop_out
// receives the name at which the list stopped early, else null.
Status load_file_path(const char* const* paths, FileRequest* request, uint32_t flags,
                      uint32_t option_word, void* object, void* context, FileBatch* batch,
                      const char** stop_out);
Status save_file_path(const char* const* paths, FileRequest* request, uint32_t flags,
                      uint32_t option_word, void* object, void* context, int32_t quality_word,
                      int32_t frame_size_word, const FileHandler* handler, FileBatch* batch,
                      const char** stop_out);
// Whether a file can be made in the folder of the path (a path without '/' is in the working
// folder): a save into a folder that is missing or closed to the user is told as a file that
// cannot be opened for writing, before anything is written.
bool transfer_folder_writable(const char* path);

// The window over which the next foreground load or save opens its progress window.
void file_progress_parent_set(WindowRecord* window);
// After a foreground scene load or save: the window's arrow cursor and the end of any press
// tracking. The files written have been synced by their writer (the file, then its folder);
// nothing here syncs the whole machine.
void file_operation_end(WindowRecord* window);
