// The camera view's watchers on its compositor context: scene notices, level changes and the
// end of a level, each invalidating no more than the change asks for.
#include "windows/camera/camera_view_watchers.h"

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "compositor/frame_prepare.h"
#include "compositor/layers_build.h"
#include "scene/exposure_column.h"
#include "scene/picture_swap.h"
#include "windows/camera/camera_attach_rules.h"
#include "windows/camera/camera_window_state.h"

namespace {

// Geometry flags a layer takes from its level, set again with its placement.
constexpr uint32_t kLayerGeometryFlags = kLayerPegbar | kLayerPosition3d | kLayerTranspose |
                                         kLayerKeepScale;

CameraWindowState* window_of(CompositorContext* c) {
  return c ? static_cast<CameraWindowState*>(c->user_data) : nullptr;
}
ColumnLayer* layer_of(LevelWatcher* watcher) {
  return reinterpret_cast<ColumnLayer*>(watcher->words[0]);
}
bool level_shown(const ColumnEntry* level) { return level->groups[0] & 1; }

// The view is drawn again at the next idle pass with the context as it is.
void redraw_request(CameraWindowState* s) {
  s->flags &= ~kCamViewCurrent;
  level_window_poll_start(s->level);
}

// The rows of the list that show the layer forget it: it is going away or being replaced.
void rows_forget_layer(CameraWindowState* s, const ColumnLayer* layer) {
  CameraLayerList& l = s->layers;
  if (!l.rows) return;
  for (uint32_t i = 0; i < l.count; ++i) {
    if (l.rows[i].layer == layer) l.rows[i].layer = nullptr;
  }
}

void held_picture_drop(ColumnLayer* layer) {
  if (!layer->held_picture) return;
  const XsheetRecord* xsheet = layer->entry ? layer->entry->xsheet : nullptr;
  if (xsheet && xsheet->scene) picture_release(xsheet->scene, layer->held_picture, 0);
  layer->held_picture = 0;
}

// The list row of the layer is drawn again when its level's name or groups changed.
void list_row_follow(CameraWindowState* s, const ColumnLayer* layer, const ColumnEntry* level) {
  CameraLayerList& l = s->layers;
  if (!l.built || !l.rows || (s->entry.flags & (kEntryInactive | kEntrySkipped))) return;
  const ExposureColumn* column = level->column;
  const bool named = (level->flags & kLevelNameChanged) ||
                     (column && (column->flags & kColumnGroupsChanged));
  if (!named) return;
  for (uint32_t i = 0; i < l.count && i < l.level_rows; ++i) {
    if (l.rows[i].layer == layer && (l.list.gadget.flags & GADGET_ACTIVE)) list_redraw_row(&l.list, i);
  }
}

}  // namespace

void camera_context_invalidate(CameraWindowState* s) {
  s->compositor.state = kStateInvalid;
  redraw_request(s);
}

void camera_watchers_install(CameraWindowState* s) {
  CompositorContext* c = &s->compositor;
  c->layer_change_hook = camera_layer_changed;
  c->hidden_change_hook = camera_hidden_layer_changed;
}

Status camera_entry_notice(SceneWatcher* watcher, int32_t flags, void*, uint8_t code,
                           uint8_t sub_code) {
  auto* entry = static_cast<CompositorEntry*>(watcher->user_data);
  CameraWindowState* s = entry ? window_of(entry->context) : nullptr;
  if (!s) return STATUS_OK;
  CompositorContext* c = &s->compositor;
  const uint32_t aspect = camera_shown_frame_aspect(s->level);
  const NoticeWork work = camera_notice_work(code, uint32_t(flags), sub_code, aspect != s->frame_aspect);
  if (work.rescroll) {
    s->frame_aspect = aspect;
    s->mover.xsheet_aspect = aspect;
    camera_view_scrollbars_sync(s, false);
  }
  if (work.rebuild) c->state = kStateInvalid;
  if (work.geometry && c->state != kStateInvalid && c->entries) {
    for (CompositorEntry* e = c->entries; e; e = e->next) {
      if (e->flags & kEntryLayersBuilt) column_layers_geometry_setup(c, e);
    }
  }
  if (work.poll) redraw_request(s);
  return STATUS_OK;
}

void camera_layer_changed(LevelWatcher* watcher) {
  ColumnLayer* layer = layer_of(watcher);
  ColumnEntry* level = layer->level;
  CameraWindowState* s = window_of(layer->context);
  if (!s || !level) return;
  CompositorContext* c = &s->compositor;
  list_row_follow(s, layer, level);
  const ExposureColumn* column = level->column;
  LayerChange change{};
  change.change_bits = level->flags & (kLevelNameChanged | kLevelNotifyingGroups |
                                       kLevelSettingsApplied | kLevelContentsReplaced);
  change.exposure_changed = column && (column->flags & kColumnWindowSet);
  change.marks_equal = !column || column->window.inserted == column->window.deleted;
  change.before_change = column && uint64_t(layer->entry->in_point) + c->frame <
                                       uint64_t(layer->entry->start) + column->window.start;
  change.shown = level_shown(level);
  if (change.change_bits & (kLevelNotifyingGroups | kLevelSettingsApplied)) {
    // The display settings: the layer takes them and is placed again.
    column_layer_display_take(layer, level);
    layer->layer_flags &= ~kLayerGeometryFlags;
    column_layer_geometry_setup(c, layer);
    if (level->flags & c->level_off_mark) layer->layer_flags |= kLayerSwitchedOff;
  }
  switch (camera_layer_reaction(change)) {
    case LayerReaction::kNothing:
      return;
    case LayerReaction::kDropProxy:
      held_picture_drop(layer);
      redraw_request(s);
      return;
    case LayerReaction::kInvalidate:
      camera_context_invalidate(s);
      return;
  }
}

void camera_hidden_layer_changed(LevelWatcher* watcher) {
  ColumnLayer* layer = layer_of(watcher);
  ColumnEntry* level = layer->level;
  CameraWindowState* s = window_of(layer->context);
  if (!s || !level || !level_shown(level)) return;
  // A level shown again comes back with its list state cleared.
  level->flags &= ~kLevelRowOff;
  camera_context_invalidate(s);
}

void camera_layer_gone(LevelWatcher* watcher) {
  ColumnLayer* layer = layer_of(watcher);
  CameraWindowState* s = window_of(layer->context);
  if (s) rows_forget_layer(s, layer);
  column_layer_destroyed(layer);
  if (s) camera_context_invalidate(s);
}
