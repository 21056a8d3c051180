// The save module's start and exit.
#include "scene/save_module.h"

#include "files/file_handler.h"
#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/text_sets.h"
#include "scene/color_module.h"
#include "scene/tkd_handler.h"
#include "scene/tks_handler.h"

namespace {

// Counts the starts so that the first init_save does the work and the last exit_save undoes it.
// The colour module is started first, then the module's own class and the two file handlers are
// registered; the exit goes through them in reverse. A handler that can't be registered is logged
// but doesn't stop the start.
int g_starts = 0;
ClassRecord g_class;
ClassRecord g_tks_class;
ClassRecord g_tkd_class;
const uint32_t kDescriptor = 0;

const char* text_of(uint32_t id) {
  const char* text = text_by_id(nullptr, id, nullptr);
  return text ? text : "";
}

void name_set(ClassRecord* record, uint32_t id) {
  // The handler field carries the address of the display text here, not a function, so it must not
  // be called.
  record->handler = reinterpret_cast<ClassHandler>(reinterpret_cast<uintptr_t>(text_of(id)));
}

}  // namespace

Status init_save() {
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  log_remark("init_save");
  Status status = init_color();
  if (status != STATUS_OK) return status;
  g_class = ClassRecord{};
  g_class.tag = make_tag("SAVE");
  g_class.base = make_tag("BASE");
  g_class.descriptor = &kDescriptor;
  status = class_register(nullptr, &g_class);
  if (status != STATUS_OK) {
    // Gives back the colour start; g_starts is still 0, so a later init_save tries everything
    // again.
    exit_color();
    return status;
  }
  g_tks_class = ClassRecord{};
  if (file_handler_register(&g_tks_class, tks_file_handler(), text_of(kTksTextName)) != STATUS_OK) {
    log_error("init_save: scene document handler not registered");
  }
  g_tkd_class = ClassRecord{};
  if (file_handler_register(&g_tkd_class, tkd_file_handler(), text_of(kTkdTextName)) != STATUS_OK) {
    log_error("init_save: picture data handler not registered");
  }
  log_remark("init_save ended.");
  g_starts = 1;
  return STATUS_OK;
}

void exit_save() {
  // An exit without a start is ignored, and the count can't go below zero.
  if (g_starts == 0 || --g_starts > 0) return;
  class_unregister(&g_tkd_class);
  class_unregister(&g_tks_class);
  class_unregister(&g_class);
  exit_color();
}

void save_texts_refresh() {
  if (g_starts == 0) return;
  name_set(&g_tks_class, kTksTextName);
  name_set(&g_tkd_class, kTkdTextName);
}

int save_module_starts() { return g_starts; }
