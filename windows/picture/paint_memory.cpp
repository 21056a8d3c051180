// The paint module's start and end and the remembered values between picture windows.
#include "windows/picture/paint_memory.h"

#include <cstring>

#include "capture/picture_settings_chunk.h"
#include "compositor/fx_module.h"
#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/tag.h"
#include "windows/camera/sound/phoneme_script.h"
#include "windows/level/dialog_memory.h"
#include "windows/level/sound_preview.h"
#include "windows/level/stand_scripts.h"

namespace {

int g_starts = 0;
ClassRecord g_class;
const uint32_t kDescriptor = 0;
PaintMemory g_memory;

constexpr double kPegbarInitial[8] = {-0.6, -0.9, 0.6, -0.9, 0, 0.15, 0, 0.8};

}  // namespace

PaintMemory* paint_memory() { return &g_memory; }

Status init_paint() {
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  log_remark("init_paint");
  if (const Status status = init_fx()) return status;
  g_memory = PaintMemory{};
  std::memcpy(g_memory.pegbar, kPegbarInitial, sizeof g_memory.pegbar);
  g_memory.last_point_x = g_memory.last_point_y = kPointAbsent;
  picture_settings_reset();
  // No drawing state is remembered yet: each of the six records starts with tool 0.
  for (uint8_t* record : picture_settings()->drawing_states) record[0] = 0;
  capture_memory_clamp(&picture_settings()->memory);
  dialog_memory(0, 4);
  g_class = ClassRecord{};
  g_class.tag = make_tag("PINT");
  g_class.base = make_tag("BASE");
  g_class.handler = reinterpret_cast<ClassHandler>(picture_settings_chunk);
  g_class.descriptor = &kDescriptor;
  if (const Status status = class_register(nullptr, &g_class)) {
    exit_fx();
    return status;
  }
  // The camera-stand script list lives as long as the module.
  stand_script_control(nullptr, kStandModuleStart);
  // So is the phoneme script list: a script added since shows up after the next start.
  phoneme_scripts_reload(nullptr, -1);
  log_remark("init_paint ended.");
  g_starts = 1;
  return STATUS_OK;
}

void exit_paint() {
  if (g_starts == 0 || --g_starts > 0) return;
  sound_preview_stop();
  stand_script_control(nullptr, kStandModuleEnd);
  phoneme_scripts_reload(nullptr, -2);
  class_unregister(&g_class);
  exit_fx();
}

void paint_texts_reload() { dialog_memory(0, 5); }
