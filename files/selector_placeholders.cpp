// Not-yet-built services of the file selector's option panel (see selector_placeholders.h).
#include "files/selector_placeholders.h"

#include "foundation/log.h"

Status display_settings_open(WindowRecord*, int32_t, WindowRecord** opened) {
  if (opened) *opened = nullptr;
  log_remark("display settings window: not available");
  return STATUS_FAILED;
}

void format_presets_file(FileRequest*, int32_t result) {
  if (result == 0) log_remark("format presets: not available");
}
