// Background transfers: a load or save handed over as a FileBatch runs while the user goes on
// working. The file module's engine window, never shown, sits in the GUI engine's polled list
// while batches run; each idle poll makes one run call on one running batch, taking the batches
// in turn and skipping paused ones and those that wait for a running save. A batch ends, is
// stopped or cancelled through its completion callback. Files of a path list that are saved are
// written beside ("<name>.tmp<pid>"), synced and renamed over the old file only when the handler
// finished them, so a stopped or failed save leaves the previous file as it was.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "foundation/file_request.h"
#include "foundation/status.h"
#include "foundation/text_format.h"

struct MessageRequest;
struct MessageRecord;
struct WindowRecord;

constexpr Status kBatchCancelled = 10;

struct FileBatch;
// Called with 0 when a file of a path list ends well, and with the batch's final status when it
// ends (10 when cancelled). Any answer but 0 means the callback took the batch over: the file
// module touches it no further.
using FileBatchCallback = int (*)(FileBatch* batch, Status status);

struct FileBatch {
  FileBatch* next;              // the next running batch
  FileBatch** back_link;        // the link that points at this batch; null while not running
  FileTransfer transfer;
  FileBatchCallback completion;
  const char* const* paths;     // the current entry of a null-terminated list, or null
  int32_t path_count;
  int32_t files_done;
  FileRequest* request;         // folder and name buffers of a path list
  int32_t highest_frame;
  MessageRequest* progress;     // the progress window, or null
  void* caller_data;
  WindowRecord* parent;
  FormatItem status_argument;
  Status result;                // the last status of run; 10 when cancelled
  // What the batch puts its files into (a scene), or null: while a running batch saves it, this
  // batch is not stepped, so that the save neither writes it half changed nor marks as saved
  // what the batch puts in after the save went past it.
  const void* waits_for;
};

// Prepares the batch's current file of a path list and, when the batch is not running yet,
// opens its progress window and links it. 0, or the status that kept it from starting.
Status file_batch_start(FileBatch* batch);
// Ends the current file with the status and starts the next one or ends the batch; 41487 when
// a completion callback took the batch over.
Status file_batch_next(FileBatch* batch, Status status);
// Cancels a running batch (result 10; a batch not running only gets the result). 41487 when the
// completion callback took the batch over.
Status file_transfer_cancel(FileBatch* batch);
// 41487 when a running batch saves.
Status file_batch_save_running();
// Whether a running batch saves the object (the scene of a scene save).
bool file_batch_saves(const void* object);
// The engine window's handler: one run call per idle poll; message 512 cancels every batch.
int file_engine_task(MessageRecord* message);
// The completion callback of a batch's progress window.
void file_batch_progress(MessageRequest* request, int32_t answer);
// The engine window (for tests and the shut-down).
WindowRecord* file_engine_window();
// The running batches, first to be stepped first.
FileBatch* file_batches_running();
