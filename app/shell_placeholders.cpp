// Not-yet-built services of the application shell (see shell_placeholders.h).
#include "app/shell_placeholders.h"

#include <cstdlib>

#include "files/message_request.h"
#include "foundation/log.h"
#include "windows/message_window.h"

namespace {
// A window the user asked for that is not built yet: said in a message window and logged.
Status unavailable(const char* what) {
  log_remark(what);
  if (MessageRequest* q = message_request_new()) {
    auto* item = static_cast<FormatItem*>(std::calloc(1, sizeof(FormatItem)));
    if (!item) {
      message_window_close(q, 0);
      return STATUS_FAILED;
    }
    *item = format_text(what, true);
    q->message_text = "%s";
    q->arguments = item;
    q->data = item;
    q->completion = message_data_free;
    q->flags = MESSAGE_ICON_INFORMATION;
    if (message_open(q, 0) != STATUS_OK) message_window_close(q, 0);
  }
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

