// The background transfer engine and its batches.
#include "files/file_batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/file_module.h"
#include "files/load_refusal.h"
#include "files/message_request.h"
#include "files/transfer_parts.h"
#include "image/image_descriptor.h"
#include "image/run_coded_image.h"
#include "foundation/log.h"
#include "gui/message_codes.h"
#include "gui/window_list.h"

namespace {

// Steps load and save batches one run call at a time from an engine window's message handler.
// file_batch_start prepares a file, opens the progress window and links the batch into g_running;
// file_engine_task then picks the first batch that is neither paused nor waiting, moves it to the
// tail and runs its handler. A continuing run updates the progress window, while a finished one
// goes to file_batch_next, which starts the next file or ends the batch in batch_end. Cancelling
// also ends in batch_end, which unlinks the batch before calling its completion, so that callback
// already finds it out of the list.
constexpr uint32_t kProgressFlags = 0x80000000u;
constexpr uint32_t kLoadingText = 2097204, kSavingText = 2097206;

WindowRecord g_engine;
bool g_engine_made = false;
// Head of the doubly linked list of running batches. Each back_link holds the address of the
// pointer that leads to its batch, this head included, so unlinking needs no search.
FileBatch* g_running = nullptr;

WindowRecord* engine() {
  if (!g_engine_made) {
    window_init(&g_engine);
    g_engine.handler = file_engine_task;
    g_engine_made = true;
  }
  return &g_engine;
}

bool saving(const FileBatch* batch) { return (batch->transfer.flags & kFileWrites) != 0; }

// A new batch goes to the front and is therefore the first one considered at the next poll.
void link_head(FileBatch* batch) {
  batch->next = g_running;
  batch->back_link = &g_running;
  if (g_running) g_running->back_link = &batch->next;
  g_running = batch;
}

void batch_unlink(FileBatch* batch) {
  // A null back_link means not running, which makes a second unlink harmless.
  if (!batch->back_link) return;
  *batch->back_link = batch->next;
  if (batch->next) batch->next->back_link = batch->back_link;
  batch->next = nullptr;
  batch->back_link = nullptr;
  // The batches left may have waited for this one, with every other one paused: the engine,
  // taken out of the polled list meanwhile, looks at them again.
  if (!g_running) window_unlink(engine());
  else window_add_polled(engine());
}

void move_to_tail(FileBatch* batch) {
  // No next batch means this one is already last. Unlinking a lone batch would also empty the list
  // and take the engine window out.
  if (!batch->next) return;
  FileBatch** link = &g_running;
  batch_unlink(batch);
  while (*link) link = &(*link)->next;
  *link = batch;
  batch->back_link = link;
  batch->next = nullptr;
}

// A saved file of a path list is written beside its target; finished, it is synced and renamed
// over the target, else removed. The file is closed either way.
Status path_file_finish(FileBatch* batch, Status status) {
  FileTransfer* t = &batch->transfer;
  // Once the file is closed its descriptor is -1, so a repeated call just hands the status back.
  if (t->file < 0) return status;
  if (saving(batch)) {
    // The status may change here: a save whose handler succeeded can still fail while it is being
    // put in place, and callers must use the returned value.
    status = transfer_beside_finish(t->file, t->path, status);
  } else {
    close(t->file);
  }
  t->file = -1;
  return status;
}

// Opens (load) or creates beside (save) the current file of a path list and creates its handler.
Status path_file_prepare(FileBatch* batch) {
  FileTransfer* t = &batch->transfer;
  FileRequest* request = batch->request;
  const char* name = *batch->paths;
  const bool load = !saving(batch);
  Status status = load ? transfer_full_path(request, name)
                       : transfer_save_path(request, name, t->handler, t->flags);
  if (status != STATUS_OK) return status;
  std::snprintf(t->path, sizeof t->path, "%s", request->name);
  const int file = load ? open(t->path, O_RDONLY | O_CLOEXEC) : transfer_beside_open(t->path);
  if (file < 0) return STATUS_FAILED;
  // Stored before anything can fail, because path_file_finish closes the file through this field.
  t->file = file;
  if (load) {
    if (transfer_head_read(file, t->head) != STATUS_OK) {
      path_file_finish(batch, STATUS_DAMAGED);
      return STATUS_DAMAGED;
    }
    // A load picks its handler from the bytes just read into head, anew for each file; a save uses
    // the handler already set in the transfer.
    t->handler = file_handler_choose(t, nullptr, t->flags & kSelectMask);
    if (!t->handler) {
      path_file_finish(batch, kHandlerNone);
      return kHandlerNone;
    }
  }
  // The same transfer serves every file of the list, so what the previous file left behind is
  // cleared before create sees it.
  t->progress = 0;
  t->user_value = 0;
  t->frame_counter = 0;
  t->state = nullptr;
  t->status_text = nullptr;
  t->damaged = false;
  status = t->handler->create(t);
  if (load) load_refusal_keep(t, status);
  if (status != STATUS_OK) path_file_finish(batch, status);
  return status;
}

// Null is an acceptable result: the batch then runs without a window, and the code using
// batch->progress tests for that.
MessageRequest* progress_open(FileBatch* batch) {
  MessageRequest* request = message_request_new();
  if (!request) return nullptr;
  const FileTransfer* t = &batch->transfer;
  FileModuleState* state = file_state();
  uint32_t flags = kProgressFlags;
  if (saving(batch) && (t->flags & kTransferPreview) && t->handler->preview) {
    flags |= MESSAGE_PREVIEW;
    if (t->handler->capabilities & kTransferPreview) flags |= MESSAGE_PREVIEW_SLIDER;
  }
  request->flags = flags;
  request->text_id = saving(batch) ? kSavingText : kLoadingText;
  request->button_ids = state ? state->progress_buttons : nullptr;
  request->parent = batch->parent;
  request->data = batch;
  request->completion = file_batch_progress;
  if (message_open(request, 0) != STATUS_OK) {
    // The reply is redirected before closing, so that closing this window cannot reach
    // file_batch_progress and cancel the batch.
    request->completion = message_no_reply;
    message_window_close(request, 0);
    return nullptr;
  }
  progress_toggle_button_set(request, 0);
  return request;
}

void progress_close(FileBatch* batch) {
  if (MessageRequest* request = batch->progress) {
    // Cleared first, so that nothing running during the close finds a window that is going away.
    batch->progress = nullptr;
    request->completion = message_no_reply;
    message_window_close(request, 0);
  }
}

// Ends a batch with its final status: unlinked, window closed, handler destroyed, caller told,
// then (unless the caller took the batch over) the file of a path list closed and the output
// buffer released.
Status batch_end(FileBatch* batch, Status status) {
  FileTransfer* t = &batch->transfer;
  batch_unlink(batch);
  progress_close(batch);
  // The reason of a refusal may lie in the handler's state: kept before destroy frees it.
  if (!saving(batch)) load_refusal_keep(t, status);
  if (t->handler) t->handler->destroy(t);
  batch->result = status;
  const bool listed = batch->paths != nullptr || batch->path_count > 0;
  // A failed file is closed, and a save's temporary file removed, before the caller hears of the
  // failure.
  if (listed && t->file >= 0 && status != STATUS_OK) path_file_finish(batch, status);
  // After a nonzero answer the batch belongs to the callback and may no longer exist, so nothing
  // below may touch it.
  if (batch->completion && batch->completion(batch, status) != 0) return STATUS_NONE;
  if (listed && t->file >= 0) path_file_finish(batch, STATUS_OK);
  transfer_output_release(t);
  return STATUS_OK;
}

void progress_show(FileBatch* batch) {
  MessageRequest* request = batch->progress;
  if (!request) return;
  const FileTransfer* t = &batch->transfer;
  int32_t progress = std::clamp(t->progress, 0, 255);
  if (batch->paths || batch->path_count > 0) {
    // Finished files count as 255 each. With 4 files, 1 done and the current one at 102, the bar
    // shows (255 + 102) / 4 = 89.
    progress = batch->path_count > 0
                   ? (batch->files_done * 255 + progress) / batch->path_count : 255;
  }
  // The low byte of the flags holds the progress value; the flag bits chosen in progress_open are
  // kept around it.
  const uint32_t flags = (request->flags & 0x7fffff00u) | uint32_t(std::clamp(progress, 0, 255)) |
                         kProgressFlags;
  const bool changed = flags != request->flags;
  request->flags = flags;
  if (t->status_text) {
    // Kept in the batch rather than in a local, because the request holds a pointer to it after
    // this function returns.
    batch->status_argument = format_text(t->status_text, true);
    request->message_text = "%s";
    request->arguments = &batch->status_argument;
    message_open(request, 1);
    progress_update(request, 1);
  } else if (changed) {
    progress_update(request, 0);
  }
  if (t->frame_counter > batch->highest_frame) {
    batch->highest_frame = t->frame_counter;
    progress_preview_position(request, batch->highest_frame, 2);
  }
}

}  // namespace

Status file_batch_start(FileBatch* batch) {
  if (batch->paths) {
    Status status = path_file_prepare(batch);
    if (status != STATUS_OK) return status;
  }
  // file_batch_next comes here for later files while the batch is still linked; these need only
  // the preparation above, not a second window or link.
  if (batch->back_link) return STATUS_OK;
  batch->progress = progress_open(batch);
  window_add_polled(engine());
  link_head(batch);
  return STATUS_OK;
}

Status file_batch_next(FileBatch* batch, Status status) {
  FileTransfer* t = &batch->transfer;
  if (batch->paths && status == STATUS_OK) {
    // Both counters move on before the callback, which therefore sees this file counted and paths
    // pointing at the next entry.
    batch->files_done += 1;
    batch->paths += 1;
    if (!saving(batch)) load_refusal_keep(t, status);
    // The handler is destroyed while its file is still open; only then is the file closed or
    // renamed.
    t->handler->destroy(t);
    status = path_file_finish(batch, STATUS_OK);
    if (status == STATUS_OK) {
      if (batch->completion && batch->completion(batch, STATUS_OK) != 0) return STATUS_NONE;
      t->progress = 0;
      // At the end of the list control falls through to batch_end, so after the last file the
      // callback is called twice: once for the file and once for the batch.
      if (*batch->paths) {
        status = file_batch_start(batch);
        if (status == STATUS_OK) return STATUS_OK;
      }
    }
  }
  return batch_end(batch, status);
}

Status file_transfer_cancel(FileBatch* batch) {
  batch->result = kBatchCancelled;
  if (!batch->back_link) return STATUS_OK;
  return batch_end(batch, kBatchCancelled);
}

Status file_batch_save_running() {
  for (FileBatch* batch = g_running; batch; batch = batch->next)
    if (saving(batch)) return STATUS_NONE;
  return STATUS_OK;
}

// Objects are compared by address, and the asking batch is searched too, so a batch must not wait
// for the object it saves itself.
bool file_batch_saves(const void* object) {
  for (FileBatch* batch = g_running; batch; batch = batch->next)
    if (saving(batch) && batch->transfer.object == object) return true;
  return false;
}

int file_engine_task(MessageRecord* message) {
  if (message->code == MSG_CLOSE_REQUEST) {
    while (g_running) file_transfer_cancel(g_running);
    return 0;
  }
  FileBatch* batch = g_running;
  // Batches that are paused or waiting are passed over without losing their place in the list.
  while (batch && ((batch->progress && progress_paused(batch->progress) != STATUS_OK) ||
                   (batch->waits_for && file_batch_saves(batch->waits_for)))) {
    batch = batch->next;
  }
  if (!batch) {
    // Nothing can be stepped now, so the engine leaves the polled list until a pause button is
    // pressed or released, a batch is unlinked or a new one starts.
    if (g_running) window_add(engine());
    return STATUS_CONTINUE;
  }
  window_add_polled(engine());
  // Moved before the run, since the batch may be gone afterwards. With A, B and C running,
  // stepping A leaves B, C, A.
  move_to_tail(batch);
  Status status = batch->transfer.handler->run(&batch->transfer);
  if (status != STATUS_CONTINUE) {
    // Both other done codes count as success; left as they are, they would make file_batch_next
    // end a path list early.
    if (status == kHandlerDoneKeep || status == kHandlerDoneOther) status = STATUS_OK;
    batch->result = status;
    file_batch_next(batch, status);
    return 0;
  }
  progress_show(batch);
  return 0;
}

namespace {

// Draws the frame the preview slider stands on through the handler's preview operation; without
// one, or when it fails, the preview is opaque black.
void preview_draw(FileBatch* batch, MessageRequest* request) {
  auto* picture = static_cast<ImageDescriptor*>(progress_preview_pixmap(request, batch->transfer.frame_aspect));
  if (!picture || !picture->picture.words) return;
  uint32_t* pixels = picture->picture.words;
  const int32_t width = picture->width, height = picture->height;
  const FileHandler* handler = batch->transfer.handler;
  const int32_t frame = (request->flags & MESSAGE_PREVIEW_SLIDER) ? progress_preview_position(request, 0, 0) : 0;
  Status status = STATUS_FAILED;
  if (handler && handler->preview)
    status = handler->preview(&batch->transfer, pixels, width, height, batch->transfer.frame_aspect, frame);
  if (status == STATUS_OK) {
    // The form bit must agree with what the buffer holds: plain pixels from the handler, or the
    // runs written below for black.
    picture->picture.form &= ~kPictureRunCoded;
  } else {
    runs_put_uniform(pixels, 0xFF000000u, width, height);
    picture->picture.form |= kPictureRunCoded;
  }
  progress_preview_show(request);
}

}  // namespace

void file_batch_progress(MessageRequest* request, int32_t answer) {
  auto* batch = static_cast<FileBatch*>(request->data);
  if (!batch) return;
  if (answer < 0) {
    preview_draw(batch, request);
    return;
  }
  if (answer == kMessagePausePressed || answer == kMessagePauseReleased) {
    // The engine may have left the polled list while everything was paused, so it is put back to
    // look again.
    if (g_running) window_add_polled(engine());
    return;
  }
  // The window is already closing, so it is forgotten before a cancel can make batch_end close it
  // again. Answer 0 leaves the batch running without a window.
  batch->progress = nullptr;
  if (answer != 0) file_transfer_cancel(batch);
}

WindowRecord* file_engine_window() { return engine(); }

FileBatch* file_batches_running() { return g_running; }
