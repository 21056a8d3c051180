// Not-yet-built services of the application shell (see shell_placeholders.h).
#include "app/shell_placeholders.h"

#include "foundation/log.h"

namespace {
Status unavailable(const char* what) {
  log_remark(what);
  return STATUS_FAILED;
}
}  // namespace

Status movies_dialog_open() { return unavailable("Movies dialog: not available yet"); }
Status scene_list_dialog_open(MovieRecord*) { return unavailable("scene list: not available yet"); }
Status xsheet_window_open(XsheetRecord*) { return unavailable("x-sheet window: not available yet"); }
Status playlist_window_open(MovieRecord*) { return unavailable("playlist window: not available yet"); }
uint8_t global_display_mode() { return 0; }
Status write_localized_text_file(const char*, uint32_t) {
  return unavailable("localized text file: not available yet");
}
Status export_manual_html(const char*, const char*) {
  return unavailable("HTML manual export: not available yet");
}
