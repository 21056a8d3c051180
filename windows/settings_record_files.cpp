// The settings records' files: the completion callbacks of the file requests through which the
// display settings window saves and loads its monitor settings and the file selector its format
// presets. Each file is written beside and renamed into place; failures are told in message
// windows.
#include "windows/settings_record_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "files/file_requests.h"
#include "files/file_selector.h"
#include "files/message_request.h"
#include "files/settings_records.h"
#include "foundation/dir_access.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "foundation/replace_file.h"
#include "scene/movie_ops.h"
#include "scene/movie_settings_change.h"
#include "windows/display_settings_window.h"
#include "windows/selector/file_selector_commands.h"

namespace {

constexpr Tag kMonitorKind = make_tag("MGMA");
constexpr Tag kPresetsKind = make_tag("FDEF");

constexpr uint32_t kNotFound = 0x100008;
constexpr uint32_t kCannotWrite = 0x10000A;
constexpr uint32_t kCannotLoad = 0x10000C;
constexpr uint32_t kWriteError = 0x10000E;

// The request's folder and name as one path; false when it does not fit.
bool request_path(const FileRequest* request, char* path) {
  return request_full_path(request, request->name, path, kPathSize) == STATUS_OK;
}

// The start shared by the callbacks once the owner's link is cleared: remembers the request as
// the settings-file request and checks that its folder opens. False (with the message already
// shown) when the path cannot be used.
bool request_begin(FileRequest* request, char* path, uint32_t failure_text) {
  file_request_remember(request, 1);
  char folder[kPathSize];
  std::snprintf(folder, sizeof folder, "%s", request->folder[0] ? request->folder : ".");
  DirAccess access{};
  Status status = dir_op(&access, kDirOpen, folder);
  if (status == STATUS_OK) dir_op(&access, kDirClose, folder);
  if ((status != STATUS_OK && status != kDirIsFolder) || !request_path(request, path)) {
    request_path(request, path);
    message_show_name(failure_text, path);
    return false;
  }
  return true;
}

// Writes head and body beside the file and renames it into place: the old file stays whole
// until the new one is complete. Shows the open or write failure with the path.
bool record_save(const char* path, Tag kind, const uint8_t* body, uint32_t length,
                 const char* what) {
  uint8_t bytes[kSettingsHeadSize + kPresetsBodyMax + 8];
  settings_head_put(bytes, kind, length);
  std::memcpy(bytes + kSettingsHeadSize, body, length);
  BytesContent w{bytes, kSettingsHeadSize + length, false};
  Status status = file_replace(path, bytes_content_write, &w);
  if (status == STATUS_OK) return true;
  char line[96];
  if (!w.started) {
    std::snprintf(line, sizeof line, "%s: write protect?", what);
    log_error(line);
    message_show_name(kCannotWrite, path);
  } else {
    std::snprintf(line, sizeof line, "%s: cannot save", what);
    log_error(line);
    message_show_name(kWriteError, path);
  }
  return false;
}

}  // namespace

void monitor_settings_save(FileRequest* request, int32_t result) {
  auto* window = static_cast<DisplaySettingsWindow*>(request->data);
  if (!window) return;
  window->values_open = false;
  if (result != 0) return;
  char path[kPathSize];
  if (!request_begin(request, path, kCannotWrite)) return;
  GammaRecord gamma;
  display_settings_record(window, &gamma);
  uint8_t body[kMonitorBodySize];
  monitor_body_put(&gamma, body);
  record_save(path, kMonitorKind, body, kMonitorBodySize, "save monitor settings");
}

void monitor_settings_load(FileRequest* request, int32_t result) {
  auto* window = static_cast<DisplaySettingsWindow*>(request->data);
  if (!window) return;
  window->values_open = false;
  if (result != 0) return;
  char path[kPathSize];
  if (!request_begin(request, path, kNotFound)) return;
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    log_error("load monitor settings: no file");
    message_show_name(kNotFound, path);
    return;
  }
  uint8_t head[kSettingsHeadSize], body[kMonitorBodySize];
  uint32_t length = 0;
  bool good = fd_read_exact(file, head, sizeof head) == STATUS_OK &&
              settings_head_check(head, sizeof head, kMonitorKind, &length) == STATUS_OK &&
              length >= kMonitorBodySize && fd_read_exact(file, body, sizeof body) == STATUS_OK;
  close(file);
  if (!good) return;
  GammaRecord gamma;
  display_settings_record(window, &gamma);
  monitor_body_take(body, &gamma);
  gamma.block = nullptr;
  if (window->movie) movie_gamma_change(window->movie, &gamma, &window->window);
  else movie_set_gamma(nullptr, &gamma);
  display_settings_apply(window, 1);
}

void format_presets_file(FileRequest* request, int32_t result) {
  auto* outer = static_cast<FileRequest*>(request->data);
  if (!outer) return;
  if (outer->selector && outer->selector->nested == request) outer->selector->nested = nullptr;
  if (result != 0) return;
  char path[kPathSize];
  bool saving = (request->flags & kRequestSave) != 0;
  if (!request_begin(request, path, saving ? kCannotWrite : kNotFound)) return;
  if (saving) {
    FormatPresets presets;
    format_presets_from_request(outer, &presets);
    uint8_t body[kPresetsBodyMax];
    uint32_t length = format_presets_encode(presets, body);
    record_save(path, kPresetsKind, body, length, "save format presets");
    return;
  }
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    message_show_name(kNotFound, path);
    return;
  }
  uint8_t head[kSettingsHeadSize], body[kPresetsBodyMax];
  uint32_t length = 0;
  FormatPresets presets;
  bool good = fd_read_exact(file, head, sizeof head) == STATUS_OK &&
              settings_head_check(head, sizeof head, kPresetsKind, &length) == STATUS_OK &&
              length >= kPresetsBodyMin && length <= kPresetsBodyMax &&
              fd_read_exact(file, body, length) == STATUS_OK &&
              format_presets_decode(body, length, &presets) == STATUS_OK;
  close(file);
  if (!good) {
    log_error("load format presets: damaged or foreign file");
    message_show_name(kCannotLoad, path);
    return;
  }
  format_presets_to_request(presets, outer,
                            outer->selector && file_selector_offers_final_render(outer->selector));
  if (outer->selector) file_selector_values_taken(outer->selector);
}
