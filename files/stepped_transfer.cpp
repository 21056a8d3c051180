// The foreground load and save operations.
#include "files/stepped_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/draw_target.h"
#include "files/extension_list.h"
#include "files/file_batch.h"
#include "files/file_module.h"
#include "files/load_refusal.h"
#include "files/message_request.h"
#include "files/transfer_parts.h"
#include "foundation/log.h"
#include "foundation/replace_file.h"
#include "gui/input_task.h"

namespace {
// Runs file loads and saves through format handlers, either to the end before returning or as a
// batch when the caller passes one. A load gets the first twelve bytes of the file, fills a
// FileTransfer and then chooses the handler; a save chooses it without a head. In the foreground
// the handler is created, run step by step while the progress window follows, and destroyed.
// Foreground saves of a path list write each file under a temporary name in the target's folder
// and rename it only when the save succeeded.
constexpr uint32_t kLoadBit = kFileReads;
constexpr uint32_t kSaveBit = kFileWrites;

// The progress window of a foreground operation: opened over the progress parent when the
// flags ask for one (the parent serves this one operation, whether the window opened or not),
// brought up to date after each step and closed at the end. Its buttons have no effect: no
// events are handled until the operation returns.
struct TransferWindow {
  MessageRequest* request;  // none without a window
  int32_t files, done;      // a path list's files and those finished
  FormatItem status_item[1];
  char status_text[kMessageTimeSize];
};

constexpr uint32_t kProgressWindowFlags = 0x90800000;
constexpr uint32_t kLoadingText = 2097204, kSavingText = 2097206;

void progress_begin(TransferWindow* tw, uint32_t flags, bool save, int32_t files) {
  *tw = TransferWindow{};
  tw->files = files;
  FileModuleState* state = file_state();
  WindowRecord* parent = state ? state->progress_parent : nullptr;
  if (state) state->progress_parent = nullptr;
  if (!(flags & kTransferProgress)) return;
  MessageRequest* request = message_request_new();
  if (!request) return;
  request->flags = kProgressWindowFlags;
  request->text_id = save ? kSavingText : kLoadingText;
  request->button_ids = state ? state->progress_buttons : nullptr;
  request->parent = parent;
  // A window that fails to open is closed and tw->request stays null, which makes the later steps
  // and the end do nothing; the transfer itself goes on.
  if (message_open(request, 0) != STATUS_OK) {
    message_window_close(request, 0);
    return;
  }
  tw->request = request;
}

// After a step that answered 102: the gauge follows the transfer (a path list's share of the
// whole), and a status text of the handler replaces the window's message.
void progress_step(TransferWindow* tw, const FileTransfer* t) {
  MessageRequest* request = tw->request;
  if (!request) return;
  int32_t progress = std::clamp(t->progress, 0, 255);
  // With four files, one finished and the second at 128, the gauge shows (255 * 1 + 128) / 4 = 95;
  // the last file's 255 gives (765 + 255) / 4 = 255.
  if (tw->files > 1) progress = (255 * tw->done + progress) / tw->files;
  // The low byte is replaced by the gauge value, and bits 31 and 23 are set again in case they
  // were cleared. Comparing the whole word lets a step that changed nothing skip the update.
  uint32_t flags = (request->flags & 0x7f7fff00) | uint32_t(progress) | 0x80800000;
  bool changed = flags != request->flags;
  request->flags = flags;
  if (t->status_text && std::strncmp(t->status_text, tw->status_text, sizeof tw->status_text)) {
    std::snprintf(tw->status_text, sizeof tw->status_text, "%s", t->status_text);
    tw->status_item[0] = format_text(tw->status_text, true);
    request->message_text = "%s";
    // The request now points into tw, so tw must stay where it is until progress_end has closed
    // the window. Passing the text through "%s" keeps percent signs in it from being read as
    // formats.
    request->arguments = tw->status_item;
    message_open(request, 1);
    progress_update(request, 1);
  } else if (changed) {
    progress_update(request, 0);
  }
}

void progress_end(TransferWindow* tw) {
  if (tw->request) message_window_close(tw->request, 0);
  tw->request = nullptr;
}

}  // namespace

// Sets up a transfer for a new run but leaves t->head alone, because the loads fill the head
// before calling this. The frame range, gamma mode and name pattern are reset, so
// transfer_frames_set has to come afterwards. An output still held would be forgotten, not freed,
// so it must be released before.
void transfer_prepare(FileTransfer* t, int file, uint32_t flags, uint32_t option_word,
                      void* object, void* context, int32_t quality, int32_t frame_size,
                      const char* path) {
  t->handler = nullptr;
  t->file = file;
  t->progress = 0;
  t->user_value = 0;
  t->frame_counter = 0;
  t->frame_aspect = kAspect4By3;
  t->flags = flags;
  t->option_word = option_word;
  t->quality_word = quality;
  t->frame_size_word = frame_size;
  t->object = object;
  t->context = context;
  t->state = nullptr;
  t->output = nullptr;
  t->output_release = nullptr;
  t->status_text = nullptr;
  t->damaged = false;
  t->first_frame = 0;
  t->last_frame = 0;
  t->gamma_mode = kGammaNone;
  t->name_pattern = nullptr;
  t->path[0] = 0;
  if (path) std::snprintf(t->path, sizeof t->path, "%s", path);
}

void transfer_frames_set(FileTransfer* t, const TransferFrames& frames) {
  t->first_frame = frames.first_frame;
  t->last_frame = frames.last_frame;
  t->gamma_mode = frames.gamma_mode;
  t->name_pattern = frames.name_pattern;
}

namespace {
// Exactly one direction bit is left in a transfer's flags; transfer_foreground and
// batch_create_start tell a load from a save by it.
uint32_t load_flags(uint32_t flags) { return (flags & ~kSaveBit) | kLoadBit; }
uint32_t save_flags(uint32_t flags) { return (flags & ~kLoadBit) | kSaveBit; }
uint32_t load_mask(uint32_t flags) { return (flags & kLoadSelectMask) | kLoadBit; }
uint32_t save_mask(uint32_t flags) { return (flags & kSaveSelectMask) | kSaveBit; }

Status done_status(Status status) {
  return status == kHandlerDoneKeep || status == kHandlerDoneOther ? STATUS_OK : status;
}

}  // namespace

void transfer_output_release(FileTransfer* t) {
  if (!t->output) return;
  // Without a release function of its own the output must come from malloc. The pointer is
  // cleared, so a second call does nothing.
  if (t->output_release) {
    t->output_release(t);
  } else {
    std::free(t->output);
  }
  t->output = nullptr;
}

namespace {
// Runs a created transfer to its end, then destroys it and releases what it left behind.
Status transfer_step_all(FileTransfer* t, TransferWindow* tw) {
  Status status;
  while ((status = t->handler->run(t)) == STATUS_CONTINUE) progress_step(tw, t);
  // The reason of a refusal may lie in the handler's state: kept before destroy frees it.
  if (t->flags & kLoadBit) load_refusal_keep(t, status);
  t->handler->destroy(t);
  transfer_output_release(t);
  return done_status(status);
}

// A foreground transfer on a caller's file with the chosen handler, from create to destroy.
Status transfer_foreground(FileTransfer* t, const FileHandler* chosen, uint32_t flags) {
  if (!chosen) return kHandlerNone;
  t->handler = chosen;
  Status status = chosen->create(t);
  // A handler whose create fails is not destroyed here, and no window has been opened yet. The
  // file stays open in either case, for the caller to close.
  if (status != STATUS_OK) {
    if (t->flags & kLoadBit) load_refusal_keep(t, status);
    return status;
  }
  TransferWindow tw;
  progress_begin(&tw, flags, (t->flags & kSaveBit) != 0, 1);
  status = transfer_step_all(t, &tw);
  progress_end(&tw);
  return status;
}

}  // namespace

// Goes on after short reads and interrupted calls until twelve bytes are in. The end of the file
// and a read error both answer kHeadShort. The file position is left behind the head, not set
// back.
Status transfer_head_read(int file, uint8_t* head) {
  size_t got = 0;
  while (got < 12) {
    ssize_t n = read(file, head + got, 12 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kHeadShort;
    got += size_t(n);
  }
  return STATUS_OK;
}

namespace {
// Paths beside which a file is written, and the names of those files ("<path>.tmp<pid>").
constexpr size_t kPathMax = PATH_MAX;
// The extra 32 bytes hold ".tmp", a process number of at most 20 characters and the terminator, 25
// in all.
constexpr size_t kBesideNameSize = kPathMax + 32;
}  // namespace

// Pipes and devices pass at once, as they have no stored size to check. A regular file must have
// bytes in it: an empty one counts as a failed save, which keeps transfer_beside_finish from
// putting it in place of the target.
Status transfer_save_settle(int file) {
  struct stat st;
  if (fstat(file, &st) != 0) return STATUS_IO;
  if (!S_ISREG(st.st_mode)) return STATUS_OK;
  if (st.st_size == 0 || fsync(file) != 0) return STATUS_IO;
  return STATUS_OK;
}

int transfer_beside_open(const char* path) {
  char temp[kBesideNameSize];
  if (std::strlen(path) >= kPathMax) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // An output the program was killed in left its "<path>.tmp<pid>" beside the target, in a
  // folder the user chose, which the next start cannot know: it goes when the target is written
  // again. Files of writers that still run, here or on a machine sharing the folder, stay.
  replace_leftovers_remove(path);
  transfer_temp_name(temp, sizeof temp, path);
  int file = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
  // When the name is still taken after the leftovers were cleared, that file is removed and the
  // open tried once more. The second try is exclusive too, so the file opened is one newly made by
  // this call.
  if (file < 0 && errno == EEXIST && unlink(temp) == 0) {
    file = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
  }
  if (file >= 0) replace_file_claim(file);
  return file;
}

// Closes the file whatever status says. The data is on disk and the file closed before the rename,
// so the target's name passes from the old file straight to a complete new one, and the folder is
// synced after that. On a failure the temporary file is removed and the target stays as it was.
// The first failure is the one reported.
Status transfer_beside_finish(int file, const char* path, Status status) {
  char temp[kBesideNameSize];
  transfer_temp_name(temp, sizeof temp, path);
  if (status == STATUS_OK) status = transfer_save_settle(file);
  if (close(file) != 0 && status == STATUS_OK) status = STATUS_IO;
  if (status == STATUS_OK && rename(temp, path) != 0) status = STATUS_IO;
  if (status == STATUS_OK) {
    folder_sync(path);
  } else {
    unlink(temp);
  }
  return status;
}

namespace {
// Saving one file of a path list. stop is set when the list cannot go on (the file could not
// be made, or create refused); a failing run lets the next file be tried.
struct SaveOutcome {
  Status status;
  bool stop;
};

SaveOutcome save_one(FileTransfer* t, const char* path, TransferWindow* tw) {
  const int file = transfer_beside_open(path);
  if (file < 0) return {STATUS_FAILED, true};
  t->file = file;
  std::snprintf(t->path, sizeof t->path, "%s", path);
  // One transfer is reused from file to file: these fields start afresh for each, while the flags,
  // object and quality stay as transfer_prepare set them.
  t->progress = 0;
  t->user_value = 0;
  t->frame_counter = 0;
  t->state = nullptr;
  t->status_text = nullptr;
  Status status = t->handler->create(t);
  if (status != STATUS_OK) {
    transfer_beside_finish(file, path, status);
    return {status, true};
  }
  status = transfer_beside_finish(file, path, transfer_step_all(t, tw));
  return {status, false};
}

}  // namespace

// For "/a/b.tif" in process 4321 this gives "/a/b.tif.tmp4321". The name lies in the target's
// folder, so the rename stays within one folder; opening and finishing must run in the same
// process to arrive at the same name.
void transfer_temp_name(char* buffer, uint32_t size, const char* path) {
  std::snprintf(buffer, size, "%s.tmp%ld", path, long(getpid()));
}

Status transfer_full_path(FileRequest* request, const char* name) {
  if (std::strlen(name) >= kPathSize) return STATUS_NONE;
  std::strcpy(request->name, name);
  return file_request_path(request, kRequestJoin);
}

namespace {
// A writer of several files asked for a folder per object: the folder named after the file,
// made or entered, holds the file named with the writer's first extension.
Status object_folder_enter(FileRequest* request, const char* name, const FileHandler* handler) {
  if (std::strlen(name) >= kPathSize) return STATUS_NONE;
  std::strcpy(request->name, name);
  // Making the folder is tried first; when that fails, for instance because it exists, entering it
  // decides. The name is filled in again before each use because file_request_path works on
  // request->name in place.
  if (file_request_path(request, kRequestMakeFolder) != STATUS_OK) {
    std::strcpy(request->name, name);
    Status status = file_request_path(request, kRequestEnter);
    if (status != STATUS_OK) return status;
  }
  std::strcpy(request->name, name);
  file_name_add_extension(request->name, handler->extensions, 1);
  return STATUS_OK;
}
}  // namespace

Status transfer_save_path(FileRequest* request, const char* name, const FileHandler* handler,
                          uint32_t flags) {
  const bool folder_per_object =
      (flags & kTransferFolderPerObject) && !(handler->capabilities & kFileOneFile);
  char folder[kPathSize];
  std::strcpy(folder, request->folder);
  Status status = folder_per_object ? object_folder_enter(request, name, handler) : STATUS_OK;
  if (status == STATUS_OK) {
    char file_name[kPathSize];
    std::strcpy(file_name, folder_per_object ? request->name : name);
    sequence_list_name(file_name, kPathSize, handler->extensions);
    status = transfer_full_path(request, file_name);
  }
  // Put back on success and failure alike: the request serves the next name of the list too, whose
  // folder would otherwise be made inside this one.
  std::strcpy(request->folder, folder);
  return status;
}

namespace {
// A batch that cannot start: its completion callback hears why.
Status batch_refuse(FileBatch* batch, Status status) {
  // The links are cleared before the completion runs, and it runs here, inside the call that was
  // to start the batch. The same status is also returned to that call's caller.
  batch->back_link = nullptr;
  batch->paths = nullptr;
  batch->result = status;
  if (batch->completion) batch->completion(batch, status);
  return status;
}

// Fills a batch's transfer, keeping the frame range, gamma mode and name pattern its caller set.
void batch_prepare(FileBatch* batch, int file, uint32_t flags, uint32_t option_word, void* object,
                   void* context, int32_t quality, int32_t frame_size, const char* path) {
  FileTransfer* t = &batch->transfer;
  const int32_t first = t->first_frame, last = t->last_frame, gamma = t->gamma_mode;
  const char* pattern = t->name_pattern;
  transfer_prepare(t, file, flags, option_word, object, context, quality, frame_size, path);
  t->first_frame = first;
  t->last_frame = last;
  t->gamma_mode = gamma;
  t->name_pattern = pattern;
}

// Creates the chosen handler on a batch's transfer and starts the batch.
Status batch_create_start(FileBatch* batch, const FileHandler* chosen) {
  FileTransfer* t = &batch->transfer;
  if (!chosen) return batch_refuse(batch, kHandlerNone);
  batch->back_link = nullptr;
  batch->paths = nullptr;
  t->handler = chosen;
  Status status = chosen->create(t);
  if (status == STATUS_OK) status = file_batch_start(batch);
  if (status == STATUS_OK) return STATUS_OK;
  if (t->flags & kLoadBit) load_refusal_keep(t, status);
  // The refusal is kept first, as its reason may lie in the state that destroy frees. A state left
  // behind is destroyed whether create or file_batch_start failed.
  if (t->state) chosen->destroy(t);
  return batch_refuse(batch, status);
}

// A batch over a path list: filled and started with its first file.
Status batch_paths_start(FileBatch* batch, const char* const* paths, FileRequest* request) {
  // The list and the request are held by pointer, not copied, so both must outlive the batch.
  batch->paths = paths;
  batch->request = request;
  batch->path_count = 0;
  while (paths[batch->path_count]) ++batch->path_count;
  batch->files_done = 0;
  batch->highest_frame = 0;
  batch->back_link = nullptr;
  // An empty list is no error: the completion hears STATUS_OK and nothing is started.
  if (batch->path_count == 0) return batch_refuse(batch, STATUS_OK);
  Status status = file_batch_start(batch);
  return status == STATUS_OK ? STATUS_OK : batch_refuse(batch, status);
}

Status load_file_fd_batch(int file, uint32_t flags, uint32_t option_word, void* data,
                          void* context, const char* path, const FileHandler* handler,
                          const FileHandler** chosen_out, FileBatch* batch) {
  FileTransfer* t = &batch->transfer;
  flags |= kTransferProgress;
  // All bits of the constant must be set. data then begins with the head, the object passed on is
  // what follows it, and no head is read from the file.
  if ((flags & kTransferHeadInMemory) == kTransferHeadInMemory) {
    std::memcpy(t->head, data, sizeof t->head);
    data = static_cast<uint8_t*>(data) + sizeof t->head;
  } else if (transfer_head_read(file, t->head) != STATUS_OK) {
    return batch_refuse(batch, kHeadShort);
  }
  batch_prepare(batch, file, load_flags(flags), option_word, data, context, 255, 0, path);
  const FileHandler* chosen = file_handler_choose(t, handler, load_mask(flags));
  if (chosen_out) *chosen_out = chosen;
  return batch_create_start(batch, chosen);
}
}  // namespace

Status load_file_fd(int file, uint32_t flags, uint32_t option_word, void* data, void* context,
                    const char* path, const FileHandler* handler,
                    const FileHandler** chosen_out, FileBatch* batch) {
  load_refusal_clear();
  if (batch) {
    return load_file_fd_batch(file, flags, option_word, data, context, path, handler, chosen_out,
                              batch);
  }
  FileTransfer t;
  if ((flags & kTransferHeadInMemory) == kTransferHeadInMemory) {
    std::memcpy(t.head, data, sizeof t.head);
    data = static_cast<uint8_t*>(data) + sizeof t.head;
  } else if (transfer_head_read(file, t.head) != STATUS_OK) {
    return kHeadShort;
  }
  transfer_prepare(&t, file, load_flags(flags), option_word, data, context, 255, 0, path);
  const FileHandler* chosen = file_handler_choose(&t, handler, load_mask(flags));
  if (chosen_out) *chosen_out = chosen;
  return transfer_foreground(&t, chosen, flags);
}

Status save_file_fd(int file, uint32_t flags, uint32_t option_word, void* object, void* context,
                    int32_t quality_word, int32_t frame_size_word, const char* path,
                    const FileHandler* handler, FileBatch* batch, const TransferFrames* frames) {
  if (batch) {
    // Set before batch_prepare, which carries them over; the foreground branch sets them after
    // transfer_prepare, which would reset them.
    if (frames) transfer_frames_set(&batch->transfer, *frames);
    batch_prepare(batch, file, save_flags(flags | kTransferProgress), option_word, object, context,
                  quality_word, frame_size_word, path);
    batch->highest_frame = 0;
    return batch_create_start(batch, file_handler_choose(nullptr, handler, save_mask(flags)));
  }
  FileTransfer t;
  transfer_prepare(&t, file, save_flags(flags), option_word, object, context, quality_word,
                   frame_size_word, path);
  if (frames) transfer_frames_set(&t, *frames);
  Status status =
      transfer_foreground(&t, file_handler_choose(nullptr, handler, save_mask(flags)), flags);
  return status == STATUS_OK ? transfer_save_settle(file) : status;
}

Status load_file_path(const char* const* paths, FileRequest* request, uint32_t flags,
                      uint32_t option_word, void* object, void* context, FileBatch* batch,
                      const char** stop_out) {
  if (stop_out) *stop_out = nullptr;
  load_refusal_clear();
  if (batch) {
    batch_prepare(batch, -1, load_flags(flags | kTransferProgress), option_word, object, context,
                  255, 0, nullptr);
    return batch_paths_start(batch, paths, request);
  }
  int32_t files = 0;
  while (paths[files]) ++files;
  TransferWindow tw;
  progress_begin(&tw, flags | kTransferProgress, false, files);
  Status status = STATUS_OK;
  FileTransfer t;
  for (const char* const* name = paths; *name; ++name, ++tw.done) {
    status = transfer_full_path(request, *name);
    int file = status == STATUS_OK ? open(request->name, O_RDONLY | O_CLOEXEC) : -1;
    if (status == STATUS_OK && file < 0) status = STATUS_FAILED;
    if (status == STATUS_OK) {
      status = transfer_head_read(file, t.head);
      transfer_prepare(&t, file, load_flags(flags), option_word, object, context, 255, 0,
                       request->name);
    }
    if (status == STATUS_OK) {
      t.handler = file_handler_choose(&t, nullptr, load_mask(flags));
      status = t.handler ? t.handler->create(&t) : kHandlerNone;
      load_refusal_keep(&t, status);
    }
    if (status != STATUS_OK) {
      // file is -1 when the path or the open failed, but still open when the head, the choice or
      // create did. The list ends here, and stop_out names the entry.
      if (file >= 0) close(file);
      if (stop_out) *stop_out = *name;
      progress_end(&tw);
      return status;
    }
    // A run that fails does not end the list, unlike the failures above; the next pass sets status
    // anew.
    status = transfer_step_all(&t, &tw);
    close(file);
  }
  progress_end(&tw);
  return status;
}

// Tests the folder, not the file, because a save makes its temporary file there and renames it.
// "a.tif" tests ".", "/a.tif" tests "/" and "/x/a.tif" tests "/x".
bool transfer_folder_writable(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) return access(".", W_OK) == 0;
  std::string folder(path, size_t(slash - path));
  return access(folder.empty() ? "/" : folder.c_str(), W_OK) == 0;
}

Status save_file_path(const char* const* paths, FileRequest* request, uint32_t flags,
                      uint32_t option_word, void* object, void* context, int32_t quality_word,
                      int32_t frame_size_word, const FileHandler* handler, FileBatch* batch,
                      const char** stop_out) {
  if (stop_out) *stop_out = nullptr;
  // Chosen once for the whole list and before any file is made, so a save without a handler leaves
  // nothing behind.
  const FileHandler* chosen = file_handler_choose(nullptr, handler, save_mask(flags));
  if (batch) {
    if (!chosen) return batch_refuse(batch, kHandlerNone);
    batch_prepare(batch, -1, save_flags(flags | kTransferProgress), option_word, object, context,
                  quality_word, frame_size_word, nullptr);
    batch->transfer.handler = chosen;
    return batch_paths_start(batch, paths, request);
  }
  if (!chosen) return kHandlerNone;
  int32_t files = 0;
  while (paths[files]) ++files;
  TransferWindow tw;
  progress_begin(&tw, flags | kTransferProgress, true, files);
  FileTransfer t;
  // One transfer serves the whole list; save_one fills in the file and the path each time, hence
  // -1 and no path here.
  transfer_prepare(&t, -1, save_flags(flags), option_word, object, context, quality_word,
                   frame_size_word, nullptr);
  t.handler = chosen;
  Status status = STATUS_OK;
  for (const char* const* name = paths; *name; ++name, ++tw.done) {
    status = transfer_save_path(request, *name, chosen, flags);
    SaveOutcome outcome = status == STATUS_OK ? save_one(&t, request->name, &tw)
                                              : SaveOutcome{status, true};
    status = outcome.status;
    if (outcome.stop) {
      if (stop_out) *stop_out = *name;
      progress_end(&tw);
      return status;
    }
  }
  progress_end(&tw);
  return status;
}

void file_progress_parent_set(WindowRecord* window) {
  // The window is kept until the next progress_begin takes it; null withdraws it. Without a module
  // state nothing is kept.
  if (FileModuleState* state = file_state()) state->progress_parent = window;
}

void file_operation_end(WindowRecord* window) {
  if (!window) return;
  window_cursor_set(window, 1);
  pointer_recheck(nullptr);
}
