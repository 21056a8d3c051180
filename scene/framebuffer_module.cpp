// Start and end of the framebuffer module.
#include "scene/framebuffer_module.h"

#include "display/display_framebuffer.h"
#include "foundation/log.h"
#include "gui/engine_module.h"
#include "scene/sheet_module.h"

namespace {
// Counts users so that only the first start and the last end touch the layers below. The start
// brings the layers up in order, and the end takes them down in reverse.
int g_count = 0;
}  // namespace

Status init_fb() {
  if (g_count) {
    ++g_count;
    return STATUS_OK;
  }
  log_remark("init_fb");
  if (Status status = fb_state_create()) return status;
  if (Status status = init_eng()) {
    fb_state_discard();
    return status;
  }
  // A failure undoes just the steps done before it, newest first, and leaves the count at 0, so a
  // later call starts over.
  if (Status status = init_sheet()) {
    exit_eng();
    fb_state_discard();
    return status;
  }
  if (Status status = display_fb_init()) {
    exit_sheet();
    exit_eng();
    fb_state_discard();
    return status;
  }
  if (Status status = fb_state_register()) {
    display_fb_exit();
    exit_sheet();
    exit_eng();
    fb_state_discard();
    return status;
  }
  log_remark("init_fb ended.");
  g_count = 1;
  return STATUS_OK;
}

void exit_fb() {
  if (g_count == 0) return;
  if (--g_count) return;
  fb_state_release();
  display_fb_exit();
  exit_sheet();
  exit_eng();
}
