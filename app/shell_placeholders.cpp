// Not-yet-built services of the application shell (see shell_placeholders.h).
#include "app/shell_placeholders.h"

#include "foundation/log.h"
#include "windows/unavailable_notice.h"

namespace {
// For what runs every minute: said once.
void unavailable_once(bool* said, const char* what) {
  if (*said) return;
  *said = true;
  log_remark(what);
}
bool g_reminder_said = false;
}  // namespace

Status movies_dialog_open() {
  unavailable_notice("Movies dialog: not available yet");
  return STATUS_FAILED;
}

void save_reminder_check() { unavailable_once(&g_reminder_said, "save reminder: not available yet"); }

