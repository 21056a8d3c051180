// Start and end of module sxbm and the option record of the TVPaint CSV handler.
#include "formats/sxbm_module.h"

#include "camera/cam_module.h"
#include "display/png_glue.h"
#include "files/handler_table.h"
#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/text_sets.h"
#include "formats/tvpaint_csv.h"

namespace {

int g_uses = 0;
// The PNG library as the module holds it: 0 not tried, 1 failed to load, 255 loaded.
uint8_t g_png = 0;
ClassRecord g_module;
const uint32_t kModuleDescriptor = 0;
HandlerOptions& g_options = tvpaint_csv_options;
HandlerSlot g_slot = {make_tag("TVPC"), 0, "TVPaint (CSV)", &kTvpaintCsvHandler, {}, false};

constexpr uint32_t kSlotTexts[3] = {20625, 20627, 20629};
constexpr uint32_t kPngCompression = 20675;

void labels_fetch() {
  for (int i = 0; i < 3; ++i) g_options.first_labels[i] = text_by_id(nullptr, kSlotTexts[i], nullptr);
  g_options.first_labels[9] = text_by_id(nullptr, kPngCompression, nullptr);
}

void options_fill() {
  handler_options_init(&g_options);
  for (int i = 0; i < 3; ++i) {
    g_options.bits[i] = option_number(handler_option_bit_new());
    g_options.text_ids[i] = kSlotTexts[i];
  }
  g_options.text_ids[9] = kPngCompression;
  labels_fetch();
}

}  // namespace

Status init_sxbm() {
  if (g_uses > 0) {
    ++g_uses;
    return STATUS_OK;
  }
  log_remark("init_sxbm");
  if (Status status = init_cam()) return status;
  g_module = ClassRecord{};
  g_module.tag = make_tag("SXBM");
  g_module.base = make_tag("BASE");
  g_module.descriptor = &kModuleDescriptor;
  if (Status status = class_register(nullptr, &g_module)) {
    exit_cam();
    return status;
  }
  if (g_png == 0) g_png = png_library_load() == STATUS_OK ? 255 : 1;
  if (g_png == 255) {
    options_fill();
    handler_slots_register(&g_slot, 1, "sxbm");
  } else {
    log_remark("sxbm: no PNG library, handler TVPC not available");
  }
  log_remark("init_sxbm ended.");
  g_uses = 1;
  return STATUS_OK;
}

void exit_sxbm() {
  if (g_uses == 0 || --g_uses > 0) return;
  // The chain's last module: its end line tells that every module was ended.
  log_remark("exit_sxbm");
  if (g_slot.registered) handler_slots_unregister(&g_slot, 1);
  if (g_png == 255) png_library_unload();
  g_png = 0;
  class_unregister(&g_module);
  exit_cam();
}

void sxbm_texts_reload() {
  if (g_png == 255) labels_fetch();
}

const HandlerOptions* sxbm_options() { return &g_options; }
