// Stand-ins for frame rendering, palette tables, picture use counts and colour tables.
#include "compositor/compositor_placeholders.h"

#include "compositor/compositor_flags.h"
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

void picture_release(SceneRecord* scene, uint32_t picture, int flag) {
  (void)scene;
  (void)picture;
  (void)flag;
  static bool told = false;
  tell_once(&told, "Compositor: picture swap not available: picture uses are not counted");
}

Status view_colour_tables(FramebufferDevice* view, int32_t operation, void* record) {
  (void)view;
  (void)operation;
  (void)record;
  static bool told = false;
  tell_once(&told, "Compositor: display colour correction not available");
  return STATUS_NONE;
}

void render_callback_remove(CompositorContext* context, int free_shared) {
  (void)free_shared;
  context->renderer = nullptr;
  context->flags &= ~kContextRenderer16;
}
