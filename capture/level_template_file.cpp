// The level template check, disconnection and the template file.
#include "capture/level_template_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "capture/data_file_requests.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "files/rights_file.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/replace_file.h"
#include "scene/attribute_chain.h"
#include "scene/movie_record.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "windows/selector/file_selector_window.h"

namespace {

// Moves level templates between a movie's attribute chain and template files, checks a template
// record's layout, and detaches a level from the template it follows. Saving and loading each take
// two steps: a request function fills the FileRequest and opens the selector, and the matching
// completion does the file work. In between, the request's data pointer carries the state: the
// record itself for a save, a heap copy of the caller's completion and data for a load. A load
// ends by calling the caller, while a save reports failures only by log and message.
constexpr int32_t kRecentKind = 3;
constexpr uint8_t kEntryColumnName = 0x4, kEntryLevelName = 0x8;
constexpr uint32_t kLevelTemplateChanged = kLevelFromTemplate | kLevelSettingsApplied;

// Holds the caller's completion and data while the load uses the request's own fields;
// level_template_load_request allocates it and level_template_load frees it.
struct PendingTemplateLoad {
  FileRequestDone done;
  void* data;
  MovieRecord* movie;
};

struct TemplateWrite {
  const uint8_t* data;
  uint32_t size;
  bool started;
};

// Emits a 12-byte head, the eight letters and the big-endian length, then the record. A record of
// 300 bytes gives the length bytes 00 00 01 2C.
Status template_write(int file, void* context) {
  auto* w = static_cast<TemplateWrite*>(context);
  // Set before the first byte goes out, so level_template_save can tell a failed write from a
  // failure before any writing.
  w->started = true;
  uint8_t head[12];
  std::memcpy(head, "ZEMBLVPR", 8);
  be32_write(head + 8, w->size);
  const Status s = fd_write_all(file, head, sizeof head);
  return s != STATUS_OK ? s : fd_write_all(file, w->data, w->size);
}

SceneRecord* level_scene(const ColumnEntry* level) {
  if (level->xsheet && level->xsheet->scene) return level->xsheet->scene;
  return level->column ? level->column->owner : nullptr;
}

// Reads a template file's record into a heap block; the status the caller gets otherwise.
uint8_t* template_read(const char* path, uint32_t* size, Status* status) {
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    message_show_name(kNotFoundText, path);
    log_error("load level preset: no file");
    *status = STATUS_FAILED;
    return nullptr;
  }
  uint8_t head[12];
  uint8_t* data = nullptr;
  *status = STATUS_IO;
  // The announced length is tested before it sizes the allocation, so a damaged head cannot ask
  // for more than kTemplateRecordMax bytes.
  if (fd_read_exact(file, head, sizeof head) == STATUS_OK &&
      std::memcmp(head, "ZEMBLVPR", 8) == 0 && be32_read(head + 8) <= kTemplateRecordMax) {
    *size = be32_read(head + 8);
    // The extra byte keeps the size above zero: malloc(0) may return null, which would make an
    // empty record look like lack of memory.
    data = static_cast<uint8_t*>(std::malloc(*size + 1));
    if (!data) {
      *status = STATUS_NO_MEMORY;
    } else if (fd_read_exact(file, data, *size) != STATUS_OK) {
      std::free(data);
      data = nullptr;
    } else {
      *status = STATUS_OK;
    }
  }
  close(file);
  if (*status == STATUS_NO_MEMORY) {
    message_show(kNoMemoryText);
  } else if (*status != STATUS_OK) {
    message_show_name(kCannotLoadText, path);
    log_error("load level preset: bad file");
  }
  return data;
}

}  // namespace

Status level_template_check(const uint8_t* data, size_t size, int32_t entry) {
  const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  // The name's zero needs at least one byte after it, the entry count. An empty record has no zero
  // and fails here too.
  if (!zero || uint64_t(zero - data) + 1 >= size) return STATUS_DAMAGED;
  const uint64_t count_at = uint64_t(zero - data) + 1;
  const uint32_t count = data[count_at];
  if (entry >= 0 && uint32_t(entry) >= count) return STATUS_FAILED;
  // Where the texts start. With the name "A" the zero is at 1 and the count at 2; a count of 2
  // puts the first text at 3 + 2 * 32 = 67.
  uint64_t at = count_at + 1 + uint64_t(count) * kTemplateEntrySize;
  if (at > size) return STATUS_DAMAGED;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t kind = data[count_at + 1 + uint64_t(i) * kTemplateEntrySize];
    // Each set bit announces one zero-ended text, column name before level name, and the texts
    // follow one another in entry order. A kind of 0xC therefore moves the position past two
    // texts.
    for (uint8_t bit : {kEntryColumnName, kEntryLevelName}) {
      if (!(kind & bit)) continue;
      const void* end = at < size ? std::memchr(data + at, 0, size - at) : nullptr;
      if (!end) return STATUS_DAMAGED;
      at = uint64_t(static_cast<const uint8_t*>(end) - data) + 1;
    }
  }
  return STATUS_OK;
}

Status level_template_disconnect(ColumnEntry* level) {
  AttributeRecord* before = nullptr;
  void* link = attribute_find_simple(level->attributes, '+', 2, &before);
  if (!link) return STATUS_FAILED;
  attribute_remove(&level->attributes, attribute_header(link), before);
  level->flags |= kLevelTemplateChanged;
  // A level without a scene is still disconnected; only the scene's flag, the undo step and the
  // notice are left out.
  if (SceneRecord* scene = level_scene(level)) {
    scene->flags |= kSceneLevelsChanged;
    scene_commit_undo_step(scene);
    scene_notify(scene, kNotifyLevelAttribute, level, '+', 2);
  }
  return STATUS_OK;
}

Status level_template_save_request(FileRequest* request, uint8_t* record) {
  if (!record) return STATUS_DENIED;
  if (request->selector) file_request_close(request, 0);
  // The request borrows the record rather than copying it, so the attribute must stay alive until
  // the selector completes.
  request->data = record;
  request->flags = kRequestSave;
  request->kind = kRecentKind;
  request->done = level_template_save;
  data_location_exchange(request, kLocationGeneral, 0);
  return file_select(request, 0);
}

Status level_template_load_request(FileRequest* request, MovieRecord* movie) {
  auto* pending = static_cast<PendingTemplateLoad*>(std::malloc(sizeof(PendingTemplateLoad)));
  if (!pending) return STATUS_NO_MEMORY;
  *pending = PendingTemplateLoad{request->done, request->data, movie};
  request->flags &= ~kRequestSave;
  request->data = pending;
  request->kind = kRecentKind;
  request->done = level_template_load;
  data_location_exchange(request, kLocationGeneral, 0);
  return file_select(request, 0);
}

void level_template_save(FileRequest* request, int32_t cancelled) {
  auto* record = static_cast<uint8_t*>(request->data);
  request->data = nullptr;
  if (!record || cancelled) return;
  data_location_exchange(request, kLocationGeneral, 1);
  char path[kPathSize];
  const bool usable = data_file_path(request, path);
  TemplateWrite w{record, attribute_header(record)->size, false};
  const bool allowed = !(user_feature_bits() & kRightWriteToFile);
  const Status status = usable && allowed ? file_replace(path, template_write, &w) : STATUS_FAILED;
  if (status == STATUS_OK) return;
  log_error(w.started ? "save level preset: write error" : "save level preset: write protect?");
  message_show_name(w.started ? kWriteErrorText : kCannotWriteText, path);
}

void level_template_load(FileRequest* request, int32_t status) {
  auto* pending = static_cast<PendingTemplateLoad*>(request->data);
  if (!pending) return;
  // Copied out and freed at once, so the request carries the caller's own completion and data
  // again on each path below, cancellation included.
  const PendingTemplateLoad caller = *pending;
  std::free(pending);
  request->done = caller.done;
  request->data = caller.data;
  if (status == 0) {
    data_location_exchange(request, kLocationGeneral, 1);
    char path[kPathSize];
    uint32_t size = 0;
    uint8_t* data = nullptr;
    if (user_feature_bits() & kRightReadFromFile) {
      log_error("load level preset: reading files is not allowed");
      status = STATUS_DENIED;
    } else if (!data_file_path(request, path)) {
      message_show_name(kNotFoundText, path);
      log_error("load level preset: no file");
      status = STATUS_FAILED;
    } else {
      data = template_read(path, &size, &status);
    }
    if (data) {
      // The chain gets its own copy; the block from template_read is freed below whether or not
      // this allocation succeeds.
      AttributeRecord* record = attribute_add(&caller.movie->attributes, size);
      if (record) {
        record->owner = '0';
        record->tag = '+';
        record->subtag = 1;
        std::memcpy(attribute_data(record), data, size);
      } else {
        message_show(kNoMemoryText);
        status = STATUS_NO_MEMORY;
      }
      std::free(data);
    }
  }
  if (caller.done) caller.done(request, status);
}
