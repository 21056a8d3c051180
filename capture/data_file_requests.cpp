// Raw data file requests and the remembered locations of the data files.
#include "capture/data_file_requests.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "camera/cam_module.h"
#include "files/file_batch.h"
#include "files/file_handler.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "files/rights_file.h"
#include "files/transfer_parts.h"
#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "foundation/replace_file.h"
#include "scene/attribute_chain.h"
#include "files/stepped_transfer.h"
#include "windows/selector/file_selector_window.h"

namespace {

constexpr int32_t kRecentKind = 3;
// A load kind that ends with the chosen folder and name; generic_load opens no file for it.
constexpr int32_t kPathOnly = 4;

// A non-zero store copies from the request to the remembered location, zero copies back. Text that
// is too long for its field is cut.
void location_copy(FileLocation& l, FileRequest* request, int32_t store) {
  if (store) {
    l.option_word = request->option_word;
    std::snprintf(l.directory, sizeof l.directory, "%s", request->folder);
    std::snprintf(l.path, sizeof l.path, "%s", request->name);
  } else {
    request->option_word = l.option_word;
    std::snprintf(request->folder, sizeof request->folder, "%s", l.directory);
    std::snprintf(request->name, sizeof request->name, "%s", l.path);
  }
}

DataLocation location_of_kind(int32_t kind) {
  if (kind == 0) return kLocationGeneral;
  if (kind == 1 || kind == kPathOnly) return kLocationSettingsFile;
  return kLocationCaptureSettings;
}

// What a load request keeps of its caller while the selector is open.
struct PendingLoad {
  // The record sits in request->data while the selector is open, in place of the caller's own
  // data, and pending_load_take frees it.
  FileRequestDone done;
  void* data;
  int32_t kind;
};

// Opens the selector for a load, keeping the caller's completion and data (and a kind) until
// the load's own completion gives them back.
Status pending_load_open(FileRequest* request, FileRequestDone done, DataLocation location,
                         int32_t kind) {
  auto* pending = static_cast<PendingLoad*>(std::malloc(sizeof(PendingLoad)));
  if (!pending) {
    message_show(kNoMemoryText);
    // The completion is not called here; the caller learns of the failure from the returned status
    // alone.
    request->data = nullptr;
    return STATUS_NO_MEMORY;
  }
  *pending = PendingLoad{request->done, request->data, kind};
  request->flags &= ~kRequestSave;
  request->kind = kRecentKind;
  request->data = pending;
  request->done = done;
  // The remembered location goes into the request before the selector opens on it.
  data_location_exchange(request, location, 0);
  return file_select(request, 0);
}

// Gives the caller's completion and data back to the request; false when nothing more is to
// be done (no pending record, or the selector failed and the caller was told).
bool pending_load_take(FileRequest* request, int32_t status, PendingLoad* caller) {
  auto* pending = static_cast<PendingLoad*>(request->data);
  if (!pending) return false;
  *caller = *pending;
  // The caller's completion and data are back in the request before the completion runs, so it
  // sees its own values and may use the request again.
  std::free(pending);
  request->done = caller->done;
  request->data = caller->data;
  if (status == 0) return true;
  if (caller->done) caller->done(request, status);
  return false;
}

constexpr uint32_t kObjectSaveFlags = 0x40020;
constexpr int32_t kObjectQuality = 255;

// Frees the attributes chained behind the head and then the head itself, which must come from
// malloc.
void object_free(AttributeRecord* object) {
  chain_free_at(object->next);
  std::free(object);
}

// What object_write needs, and whether it was ever reached: object_save picks its error message by
// started.
struct ObjectWrite {
  AttributeRecord* object;
  const char* path;
  bool started;
};

Status object_write(int file, void* context) {
  auto* w = static_cast<ObjectWrite*>(context);
  w->started = true;
  return save_file_fd(file, kObjectSaveFlags, 0, w->object, nullptr, kObjectQuality, 0, w->path,
                      nullptr, nullptr);
}

}  // namespace

void data_location_exchange(FileRequest* request, DataLocation location, int32_t store) {
  // The settings file's location is kept with the file requests and needs no camera state. For the
  // other two, a missing camera state leaves the request as it is.
  if (location == kLocationSettingsFile) {
    file_request_remember(request, store);
    return;
  }
  CameraState* s = camera_state();
  if (!s) return;
  location_copy(location == kLocationGeneral ? s->data_files : s->capture_settings, request, store);
  if (store) recent_paths_add(request);
}

void vdigi_file_location(FileRequest* request, int32_t store) {
  data_location_exchange(request, kLocationCaptureSettings, store);
}

uint32_t user_feature_bits() {
  FileModuleState* s = file_state();
  // A set bit forbids the action in the code below. Until the rights have been read the result is
  // 0, which forbids nothing.
  return s && s->rights != kRightsNotRead ? s->rights : 0;
}

bool data_file_path(const FileRequest* request, char* path) {
  // The folder and the name the user typed become the platform path the system is given.
  if (request_full_path(request, request->name, path, kPathSize) != STATUS_OK) {
    // Callers show the path in their messages even after a failure, so it must be a valid string.
    path[0] = 0;
    return false;
  }
  return request->name[0] != 0;
}

Status generic_save_request(FileRequest* request, uint32_t* block, WindowRecord* owner) {
  if (!block) return STATUS_DENIED;
  // An open selector is closed while the request still holds its old data and completion; the new
  // ones are set afterwards.
  if (request->selector) file_request_close(request, 0);
  request->flags = kRequestSave;
  // The request now holds the block, and generic_save frees it whether the user saves or cancels.
  request->data = block;
  request->parent = owner;
  request->kind = kRecentKind;
  request->done = generic_save;
  data_location_exchange(
      request, (*block & kRawSettingsLocation) ? kLocationSettingsFile : kLocationGeneral, 0);
  return file_select(request, 0);
}

void generic_save(FileRequest* request, int32_t cancelled) {
  auto* block = static_cast<uint32_t*>(request->data);
  // The request lets go of the block before anything else happens, so a second completion finds
  // null and returns.
  request->data = nullptr;
  if (!block) return;
  if (cancelled) {
    std::free(block);
    return;
  }
  data_location_exchange(
      request, (*block & kRawSettingsLocation) ? kLocationSettingsFile : kLocationGeneral, 1);
  char path[kPathSize];
  // The first word holds the byte count and the location flag, and the contents follow it. The
  // flag is masked off to get the count.
  BytesContent w{reinterpret_cast<const uint8_t*>(block + 1), *block & ~kRawSettingsLocation, false};
  Status status = STATUS_DENIED;
  if (data_file_path(request, path) && !(user_feature_bits() & kRightWriteToFile))
    status = file_replace(path, bytes_content_write, &w);
  // The block can go only after the write, because w points into it; the check of started below
  // does not touch the bytes.
  std::free(block);
  if (status == STATUS_OK) return;
  // The writer was never reached: the path was unusable, writing is forbidden, or the replacement
  // failed before it had a file to fill.
  if (!w.started) {
    log_error("save: write protect?");
    message_show_name(kCannotWriteText, path);
  } else {
    log_error("save: write error");
    message_show_name(kWriteErrorText, path);
  }
}

Status generic_load_request(FileRequest* request, int32_t location_kind) {
  return pending_load_open(request, generic_load, location_of_kind(location_kind), location_kind);
}

void generic_load(FileRequest* request, int32_t status) {
  PendingLoad caller;
  if (!pending_load_take(request, status, &caller)) return;
  data_location_exchange(request, location_of_kind(caller.kind), 1);
  char path[kPathSize];
  const bool usable = data_file_path(request, path);
  // The right is checked before the kind, so a request for the path alone is refused too.
  if (user_feature_bits() & kRightReadFromFile) {
    log_error("load: reading files is not allowed");
    if (caller.done) caller.done(request, STATUS_DENIED);
    return;
  }
  if (caller.kind == kPathOnly) {
    if (caller.done) caller.done(request, STATUS_OK);
    return;
  }
  const int file = usable ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (file < 0) {
    message_show_name(kNotFoundText, path);
    log_error("load: no file");
    if (caller.done) caller.done(request, STATUS_IO);
    return;
  }
  // The scratch buffer gets the byte count in its first four bytes and the contents behind it, at
  // most kRawLoadMax of them. The count is written after the read, once it is known.
  auto* buffer = static_cast<uint8_t*>(scratch_buffer());
  const ssize_t n = fd_read_full(file, buffer + 4, kRawLoadMax);
  close(file);
  if (n < 0) {
    message_show_name(kCannotLoadText, path);
    log_error("load: read error");
    if (caller.done) caller.done(request, STATUS_IO);
    return;
  }
  const uint32_t count = uint32_t(n);
  std::memcpy(buffer, &count, 4);
  // The result points at the scratch buffer just while the completion runs and is then put back,
  // so the caller must copy what it wants to keep.
  char** before = request->result;
  request->result = reinterpret_cast<char**>(buffer);
  if (caller.done) caller.done(request, STATUS_OK);
  request->result = before;
}

uint32_t modelsheet_load_flags(uint8_t kind_letter) {
  // Each listed letter adds a bit of its own to the common 0x10000, and any other letter gets
  // 0x20.
  switch (kind_letter) {
    case 'M': return 0x10100;
    case 'P': return 0x10040;
    case 'S': return 0x10080;
    case 'X': return 0x10200;
    default: return 0x10020;
  }
}

Status object_save_request(AttributeRecord* object, FileRequest* request) {
  if (!object) return STATUS_DENIED;
  if (request->selector) file_request_close(request, 0);
  // The object now belongs to the request, and object_save frees it on saving, failure and
  // cancelling alike. A null object is refused earlier, with the request untouched.
  request->data = object;
  request->flags |= kRequestSave;
  request->kind = kRecentKind;
  request->done = object_save;
  data_location_exchange(request, kLocationGeneral, 0);
  return file_select(request, 0);
}

void object_save(FileRequest* request, int32_t cancelled) {
  auto* object = static_cast<AttributeRecord*>(request->data);
  request->data = nullptr;
  if (!object) return;
  if (cancelled) {
    object_free(object);
    return;
  }
  data_location_exchange(request, kLocationGeneral, 1);
  char path[kPathSize];
  const bool usable = data_file_path(request, path);
  ObjectWrite w{object, path, false};
  const bool allowed = !(user_feature_bits() & kRightWriteToFile);
  // The object is written only with a usable path and the right to write; otherwise started stays
  // false and the user is told that the file cannot be written.
  const Status status = usable && allowed ? file_replace(path, object_write, &w) : STATUS_FAILED;
  object_free(object);
  if (status == STATUS_OK) return;
  log_error(w.started ? "save object: write error" : "save object: write protect?");
  message_show_name(w.started ? kWriteErrorText : kCannotWriteText, path);
}

Status object_load_request(FileRequest* request, uint8_t kind_letter) {
  // The letter travels as the pending record's kind, and modelsheet_load turns it into the head's
  // tag and the load flags.
  return pending_load_open(request, modelsheet_load, kLocationGeneral, kind_letter);
}

namespace {

// A model sheet or map load running in steps, until its batch ends; the loads of every request
// are listed so that a request going away takes its load with it.
struct ObjectLoad {
  // The batch lives inside the record and points back to it through caller_data, so the record
  // must stay allocated until the batch completes. The loaded attributes are chained behind head.
  FileBatch batch;
  AttributeRecord head;
  FileRequest* request;
  PendingLoad caller;
  ObjectLoad* next;
  char path[kPathSize];
};
ObjectLoad* g_object_loads = nullptr;

void object_load_unlink(ObjectLoad* load) {
  // Walking the links rather than the records lets the first entry be removed like the others; a
  // load that is not listed changes nothing.
  for (ObjectLoad** link = &g_object_loads; *link; link = &(*link)->next) {
    if (*link != load) continue;
    *link = load->next;
    return;
  }
}

int object_load_done(FileBatch* batch, Status status) {
  auto* load = static_cast<ObjectLoad*>(batch->caller_data);
  if (!load) return 0;
  // Clearing the pointer makes a repeated call during the completion return 0 at once. Unlinking
  // before the caller is told keeps object_load_cancel from finding a load that is already ending.
  batch->caller_data = nullptr;
  object_load_unlink(load);
  if (batch->transfer.file >= 0) close(batch->transfer.file);
  batch->transfer.file = -1;
  FileRequest* request = load->request;
  // Cancelling and the statuses 100 and 101 bring no message; they are just passed on to the
  // caller.
  if (status != STATUS_OK && status != 100 && status != 101 && status != kBatchCancelled) {
    message_show_name(kCannotLoadText, load->path);
  }
  // The caller sees the loaded head through result during its completion alone. The chain behind
  // it is freed straight afterwards, so attributes to be kept must be copied or detached from
  // head.next in the completion.
  char** before = request->result;
  request->result = reinterpret_cast<char**>(&load->head);
  if (load->caller.done) load->caller.done(request, status);
  request->result = before;
  chain_free_at(load->head.next);
  // The batch goes with the record: it is taken over, and what it left released here.
  transfer_output_release(&batch->transfer);
  std::free(load);
  return 1;
}

}  // namespace

void modelsheet_load(FileRequest* request, int32_t status) {
  PendingLoad caller;
  if (!pending_load_take(request, status, &caller)) return;
  data_location_exchange(request, kLocationGeneral, 1);
  char path[kPathSize];
  const bool usable = data_file_path(request, path);
  if (user_feature_bits() & kRightReadFromFile) {
    log_error("load modelsheet: reading files is not allowed");
    if (caller.done) caller.done(request, STATUS_DENIED);
    return;
  }
  const int file = usable ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (file < 0) {
    log_error("load modelsheet: no file");
    message_show_name(kNotFoundText, path);
    if (caller.done) caller.done(request, STATUS_IO);
    return;
  }
  // The zeroed memory gives the batch and the head empty fields wherever none are set below. Until
  // the load has started the file is closed here on failure.
  auto* load = static_cast<ObjectLoad*>(std::calloc(1, sizeof(ObjectLoad)));
  if (!load) {
    close(file);
    message_show(kNoMemoryText);
    if (caller.done) caller.done(request, STATUS_NO_MEMORY);
    return;
  }
  load->head.tag = uint8_t(caller.kind);
  load->request = request;
  load->caller = caller;
  std::snprintf(load->path, sizeof load->path, "%s", path);
  // The record is listed and its completion set before the load starts, because the load may end
  // inside that call and free the record. Nothing may use load after it.
  load->next = g_object_loads;
  g_object_loads = load;
  FileBatch* batch = &load->batch;
  batch->completion = object_load_done;
  batch->caller_data = load;
  batch->parent = request->parent;
  batch->transfer.gamma_mode = kGammaNone;
  // Every way the batch ends, a refusal at its start among them, comes to object_load_done.
  load_file_fd(file, modelsheet_load_flags(uint8_t(caller.kind)), 0, &load->head, nullptr, path,
               nullptr, nullptr, batch);
}

void object_load_cancel(FileRequest* request) {
  for (ObjectLoad* load = g_object_loads; load;) {
    // Cancelling can free the record, so the next one is read first. The walk goes on after a
    // match, as one request may have several loads running.
    ObjectLoad* next = load->next;
    if (load->request == request) {
      // Its caller is going away: the load ends without telling it.
      load->caller.done = nullptr;
      file_transfer_cancel(&load->batch);
    }
    load = next;
  }
}
