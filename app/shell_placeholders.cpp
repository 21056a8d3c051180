// Not-yet-built services of the application shell (see shell_placeholders.h).
#include "app/shell_placeholders.h"

#include "foundation/log.h"
#include "windows/message_window.h"

namespace {
Status unavailable(const char* what) {
  log_remark(what);
  return STATUS_FAILED;
}

// For what runs every minute: said once.
void unavailable_once(bool* said, const char* what) {
  if (*said) return;
  *said = true;
  log_remark(what);
}
bool g_reminder_said = false;
bool g_formats_said = false;
}  // namespace

Status movies_dialog_open() { return unavailable("Movies dialog: not available yet"); }
Status scene_list_dialog_open(MovieRecord*) { return unavailable("scene list: not available yet"); }
Status xsheet_window_open(XsheetRecord*) { return unavailable("x-sheet window: not available yet"); }
Status playlist_window_open(MovieRecord*) { return unavailable("playlist window: not available yet"); }

void save_reminder_check() { unavailable_once(&g_reminder_said, "save reminder: not available yet"); }
void scene_format_lists_init() {
  unavailable_once(&g_formats_said, "scene format lists: not available yet");
}

