// Stand-ins for frame rendering and palette tables.
#include "compositor/compositor_placeholders.h"

#include "foundation/log.h"

namespace {
void tell_once(bool* told, const char* text) {
  if (!*told) log_remark(text);
  *told = true;
}
}  // namespace

Status render_frame(CompositorContext* context) {
  (void)context;
  static bool told = false;
  tell_once(&told, "Compositor: frame rendering not available: no picture composed");
  return STATUS_OK;
}

void compositor_palettes_load(CompositorContext* context) {
  (void)context;
  static bool told = false;
  tell_once(&told, "Compositor: palette colour tables not available");
}

void entry_palettes_load(CompositorContext* context, CompositorEntry* entry) {
  (void)context;
  (void)entry;
  compositor_palettes_load(nullptr);
}

void column_layer_palettes_load(CompositorContext* context, ColumnLayer* layer) {
  (void)context;
  (void)layer;
  compositor_palettes_load(nullptr);
}
