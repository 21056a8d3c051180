// Saving and loading a camera's settings values.
#include "capture/digitizer_settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "camera/cam_module.h"
#include "capture/camera_settings_dialog.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "foundation/replace_file.h"
#include "foundation/tag.h"

namespace {

constexpr uint32_t kNotFound = 0x100008;
constexpr uint32_t kCannotWrite = 0x10000A;
constexpr uint32_t kWriteError = 0x10000E;
constexpr uint32_t kRecordSize = 20;
constexpr uint32_t kHeadSize = 12;

// The common start: the dialog (the request's data, then cleared), the location remembered and
// the path built and checked. Null when there is nothing more to do.
CameraSettingsDialog* begin(FileRequest* request, int32_t result, char* path, bool* usable) {
  auto* d = static_cast<CameraSettingsDialog*>(request->data);
  if (!d) return nullptr;
  request->data = nullptr;
  d->request_open = false;
  if (result != 0) return nullptr;
  vdigi_file_location(request, 1);
  recent_paths_add(request);
  PathBuffer p = path_begin(path, kPathSize);
  path_add(p, request->folder);
  if (request->folder[0]) path_add_separator(p);
  path_add(p, request->name);
  *usable = path_finish(p) && request->name[0];
  return d;
}

struct ValuesWrite {
  const uint8_t* bytes;
  size_t length;
  bool started;
};

Status values_write(int file, void* context) {
  auto* w = static_cast<ValuesWrite*>(context);
  w->started = true;
  return fd_write_all(file, w->bytes, w->length);
}

void damaged() { log_remark("load vdigi settings: damaged file"); }

}  // namespace

void vdigi_file_location(FileRequest* request, int32_t store) {
  CameraState* s = camera_state();
  if (!s) return;
  FileLocation& l = s->capture_settings;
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

void vdigi_settings_save(FileRequest* request, int32_t result) {
  char path[kPathSize];
  bool usable = false;
  CameraSettingsDialog* d = begin(request, result, path, &usable);
  if (!d) return;
  uint32_t n = 0;
  for (CameraSettingsEntry* e = d->entries; e; e = e->next) ++n;
  const size_t length = kHeadSize + size_t(n) * kRecordSize;
  auto* bytes = static_cast<uint8_t*>(std::calloc(1, length));
  if (!bytes) return;
  std::memcpy(bytes, "ZEMB", 4);
  be32_write(bytes + 4, d->identity);
  be32_write(bytes + 8, n * kRecordSize);
  uint8_t* r = bytes + kHeadSize;
  for (CameraSettingsEntry* e = d->entries; e; e = e->next, r += kRecordSize) {
    std::memcpy(r, e->short_name, strnlen(e->short_name, 11));
    be32_write(r + 12, uint32_t(e->value));
    be32_write(r + 16, e->count);
  }
  ValuesWrite w{bytes, length, false};
  Status status = usable ? file_replace(path, values_write, &w) : STATUS_FAILED;
  std::free(bytes);
  if (status == STATUS_OK) return;
  if (!w.started) {
    message_show_name(kCannotWrite, path);
    log_error("save vdigi settings: write protect?");
  } else {
    message_show_name(kWriteError, path);
    log_error("save vdigi settings: write error");
  }
}

void vdigi_settings_load(FileRequest* request, int32_t result) {
  char path[kPathSize];
  bool usable = false;
  CameraSettingsDialog* d = begin(request, result, path, &usable);
  if (!d) return;
  const int file = usable ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (file < 0) {
    message_show_name(kNotFound, path);
    log_error("load vdigi settings: no file");
    return;
  }
  uint8_t head[kHeadSize];
  if (fd_read_exact(file, head, sizeof head) != STATUS_OK || std::memcmp(head, "ZEMB", 4) != 0 ||
      be32_read(head + 4) != d->identity) {
    damaged();
  } else {
    uint32_t left = be32_read(head + 8);
    if (left < kRecordSize) {
      if (left != 0) damaged();
    } else {
      bool whole = true;
      while (left >= kRecordSize) {
        uint8_t r[kRecordSize];
        if (fd_read_exact(file, r, sizeof r) != STATUS_OK) {
          damaged();
          whole = false;
          break;
        }
        left -= kRecordSize;
        char name[12];
        std::memcpy(name, r, 11);
        name[11] = 0;
        const uint32_t value = be32_read(r + 12), count = be32_read(r + 16);
        if (value >= count) continue;
        for (CameraSettingsEntry* e = d->entries; e; e = e->next)
          if (e->count == count && std::strcmp(e->short_name, name) == 0) {
            e->value = int32_t(value);
            break;
          }
      }
      if (whole && left > 0) damaged();
    }
  }
  close(file);
  if (d->callback) d->callback(d, 0, 0, kSettingsApplyAll);
  camera_settings_refresh(d, 1);
}
