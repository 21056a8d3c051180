// The x-sheet window module's place in the start-up chain.
#include "app/shgui_start.h"

#include "files/file_module.h"
#include "foundation/log.h"
#include "windows/xsheet/shgui_module.h"
#include "windows/xsheet/table/xsheet_table.h"

namespace {
int g_starts = 0;
}

Status init_shgui() {
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  log_remark("init_shgui");
  Status status = xsheet_table_class_init();
  if (status != STATUS_OK) return status;
  status = init_paint();
  if (status != STATUS_OK) {
    xsheet_table_class_exit();
    return status;
  }
  status = init_file();
  if (status == STATUS_OK) {
    status = shgui_state_start();
    if (status == STATUS_OK) {
      log_remark("init_shgui ended.");
      // Set only after all four steps succeeded; a failed start leaves 0, so the next call begins
      // afresh.
      g_starts = 1;
      return STATUS_OK;
    }
    exit_file();
  }
  // Reached when init_file failed, or after exit_file when the state start failed.
  exit_paint();
  xsheet_table_class_exit();
  return status;
}

void exit_shgui() {
  // After two starts, the first exit lowers 2 to 1 and returns; the second reaches 0 and ends
  // everything in reverse order.
  if (g_starts <= 0 || --g_starts > 0) return;
  shgui_state_end();
  exit_file();
  exit_paint();
  xsheet_table_class_exit();
}
