// The io module's start and end and the devices' re-probe.
#include "capture/io_module.h"

#include "capture/capture_card.h"
#include "capture/still_camera.h"
#include "display/framebuffer_state.h"
#include "files/file_module.h"
#include "files/rights_file.h"
#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/tag.h"
#include "scene/framebuffer_module.h"

namespace {

// Counts the starts and ends of the io module, so that only the first init_io sets things up and
// only the last exit_io takes them down. A start leaves a pending mark instead of touching
// devices; capture_devices_detect acts on that mark, and capture_devices_ready consumes it once. A
// re-probe clears the mark too, because it registers the devices itself.
struct IoModule {
  int32_t count;
  bool first_run;
  bool devices_pending;  // the devices found at the start are not registered yet
  ClassRecord record;
};
IoModule g_io{};
const uint32_t kEmptyDescriptor = 0;

void card_close_and_unregister() {
  if (capture_hardware_skipped()) return;
  capture_card_remove();
}

}  // namespace

// Rights that were not read yet count as no bits set, so hardware use is not withheld then.
bool capture_hardware_off() {
  FileModuleState* s = file_state();
  const uint32_t rights = s && s->rights != kRightsNotRead ? s->rights : 0;
  return (rights & kRightDigitizePicture) != 0;
}

bool capture_hardware_skipped() { return g_io.first_run || capture_hardware_off(); }

Status init_io() {
  if (g_io.count > 0) {
    ++g_io.count;
    return STATUS_OK;
  }
  log_remark("init_io");
  if (Status status = init_fb()) return status;
  g_io.first_run = first_run_get() != 0;
  gphoto2_init();
  g_io.devices_pending = !capture_hardware_skipped();
  g_io.record = ClassRecord{};
  g_io.record.tag = make_tag("HWIO");
  g_io.record.base = make_tag("BASE");
  g_io.record.descriptor = &kEmptyDescriptor;
  // A failure undoes the earlier steps in reverse and leaves the count at 0, so a later init_io
  // tries everything again.
  if (Status status = class_register(nullptr, &g_io.record)) {
    g_io.devices_pending = false;
    gphoto2_exit();
    exit_fb();
    return status;
  }
  fb_capture_reprobe_set(capture_devices_reprobe);
  log_remark("init_io ended.");
  g_io.count = 1;
  return STATUS_OK;
}

void exit_io() {
  if (g_io.count <= 0 || --g_io.count > 0) return;
  g_io.devices_pending = false;
  fb_capture_reprobe_set(nullptr);
  card_close_and_unregister();
  gphoto2_exit();
  class_unregister(&g_io.record);
  exit_fb();
}

void io_texts_reload() {}

void capture_devices_detect() {
  if (g_io.devices_pending) gphoto2_detection_start();
}

void capture_devices_ready() {
  if (!g_io.devices_pending) return;
  // Cleared before the work, so a call made while the devices are being registered returns at
  // once.
  g_io.devices_pending = false;
  gphoto2_detection_finish();
  probe_decklink();
}

void capture_devices_reprobe(int32_t dialog_flag) {
  // Only the rights are tested here, not the first run: an explicit re-probe works on a first run
  // as well.
  if (capture_hardware_off()) return;
  g_io.devices_pending = false;
  capture_card_remove();
  gphoto2_reprobe(dialog_flag);
  probe_decklink();
}
