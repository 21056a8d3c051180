// The paint module's start and end and the remembered values between picture windows.
#include "windows/picture/paint_memory.h"

#include <cstring>

#include "compositor/fx_module.h"
#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/tag.h"
#include "windows/level/dialog_memory.h"

namespace {

int g_starts = 0;
ClassRecord g_class;
const uint32_t kDescriptor = 0;
PaintMemory g_memory;

constexpr double kPegbarInitial[8] = {-0.6, -0.9, 0.6, -0.9, 0, 0.15, 0, 0.8};

}  // namespace

const CaptureParameterSet kCaptureParametersBuiltIn{
    {0, 256, 256, 256, 0, 240, 64, 64, 0, 256, 255, 255, 255, 220, 128, 128, 127}};
const CaptureParameterSet kCaptureParameterBounds{
    {9999, 512, 512, 256, 255, 255, 255, 128, 255, 512, 255, 255, 255, 255, 255, 255, 255}};

PaintMemory* paint_memory() { return &g_memory; }

void capture_parameters_clamp(CaptureParameterSet* set) {
  for (int32_t i = 0; i < kCaptureParameterCount; ++i) {
    if (set->values[i] > kCaptureParameterBounds.values[i]) {
      set->values[i] = kCaptureParameterBounds.values[i];
    }
  }
}

uint8_t* paint_settings_chunk(uint8_t*, int32_t, int32_t) { return nullptr; }

Status init_paint() {
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  log_remark("init_paint");
  if (const Status status = init_fx()) return status;
  PaintMemory& m = g_memory;
  std::memcpy(m.pegbar, kPegbarInitial, sizeof m.pegbar);
  CaptureParameterSet clamped = kCaptureParametersBuiltIn;
  capture_parameters_clamp(&clamped);
  m.capture_pairs[0].defaults = clamped;
  m.capture_pairs[0].current = clamped;
  for (int32_t i = 1; i < 3; ++i) m.capture_pairs[i] = CaptureParameterPair{clamped, clamped};
  std::memset(m.device_tags, 0, sizeof m.device_tags);
  m.level_width = -1;
  m.dialog_width = -1;
  m.last_point_x = m.last_point_y = kPointAbsent;
  for (auto& slot : m.drawing_states) slot[0] = 0;
  for (int32_t& slot : m.tablet_slots) slot = -1;
  dialog_memory(0, 4);
  g_class = ClassRecord{};
  g_class.tag = make_tag("PINT");
  g_class.base = make_tag("BASE");
  g_class.handler = reinterpret_cast<ClassHandler>(paint_settings_chunk);
  g_class.descriptor = &kDescriptor;
  if (const Status status = class_register(nullptr, &g_class)) {
    exit_fx();
    return status;
  }
  log_remark("init_paint ended.");
  g_starts = 1;
  return STATUS_OK;
}

void exit_paint() {
  if (g_starts == 0 || --g_starts > 0) return;
  class_unregister(&g_class);
  exit_fx();
}

void paint_texts_reload() { dialog_memory(0, 5); }
