// Start and end of the gadget module.
#include "gui/butt_module.h"

#include "display/display_state.h"
#include "display/polygon.h"
#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/text_sets.h"
#include "gui/engine_module.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_services.h"

namespace {
// Starts not yet matched by an end. The real work happens on the step from 0 to 1 and back.
int g_starts = 0;
ClassRecord g_class;
const uint32_t kDescriptor = 0;
const char* g_kept[kButtKeptTexts];
}  // namespace

void butt_texts_forget() {
  for (const char*& text : g_kept) text = nullptr;
}

// The slot alone identifies a kept text: once filled, it answers the same pointer whatever number
// is passed, so a slot must stay with one number. A null fetch is not kept and is tried again next
// time.
const char* butt_kept_text(int slot, unsigned number) {
  if (slot < 0 || slot >= kButtKeptTexts) return nullptr;
  if (!g_kept[slot]) g_kept[slot] = text_by_id(nullptr, number, nullptr);
  return g_kept[slot];
}

// A failed start undoes the modules already brought up, in reverse order, and leaves the count at
// 0, so it needs no exit_butt and may be tried again.
Status init_butt() {
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  log_remark("init_butt");
  Status status = init_eng();
  if (status != STATUS_OK) return status;
  status = init_poly();
  if (status != STATUS_OK) {
    exit_eng();
    return status;
  }
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  gui_pixel_aspect_set(geometry.pixel_width, geometry.pixel_height);
  // Texts kept from an earlier start are dropped, so they are fetched afresh.
  butt_texts_forget();
  clipboard_window_use(nullptr);
  g_class = ClassRecord{};
  g_class.tag = make_tag("BUTT");
  g_class.base = make_tag("BASE");
  g_class.handler = reinterpret_cast<ClassHandler>(gadget_settings_chunk);
  g_class.descriptor = &kDescriptor;
  status = class_register(nullptr, &g_class);
  if (status != STATUS_OK) {
    exit_poly();
    exit_eng();
    return status;
  }
  log_remark("init_butt ended.");
  g_starts = 1;
  return STATUS_OK;
}

// Surplus calls do nothing. The last one takes things down in the reverse order of init_butt.
void exit_butt() {
  if (g_starts == 0 || --g_starts > 0) return;
  class_unregister(&g_class);
  exit_poly();
  exit_eng();
}
