// The camera window's layer list and its pane: rows from the compositor's layers, the sizers and
// the row the user picks.
#include "windows/camera/camera_layer_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "camera/column_layer.h"
#include "files/message_texts.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "scene/object_store.h"
#include "windows/camera/camera_window_state.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_undo.h"
#include "windows/dialog_parts.h"

namespace {

constexpr uint32_t kTextNoMover = 11462;

bool rows_reserve(CameraLayerList& l, uint32_t n) {
  if (n <= l.capacity) return true;
  auto* rows = static_cast<LayerRowItem*>(std::malloc(sizeof(LayerRowItem) * n));
  auto* texts = static_cast<const char**>(std::malloc(sizeof(const char*) * (n + 1)));
  if (!rows || !texts) {
    std::free(rows);
    std::free(texts);
    return false;
  }
  std::free(l.rows);
  std::free(l.texts);
  l.rows = rows;
  l.texts = texts;
  l.capacity = n;
  return true;
}

int32_t pane_sizer_width(const CameraWindowState* s) { return std::max(s->level->gap, 2) + 2; }

void list_width_take(CameraWindowState* s, int32_t width) {
  width = std::max(width, 0);
  if (width == s->list_width) return;
  s->list_width = width;
  level_window_layout(s->level);
}

}  // namespace

void camera_layer_list_build(CameraWindowState* s) {
  WindowRecord* w = &s->level->window;
  CameraLayerList& l = s->layers;
  l.value = GadgetValue{kCamLayerList, 0, VALUE_ARRAY_RAW, l.texts};
  list_objects_init(&l.list, &l.value, w);
  dialog_list_attach(w, &l.list);
  for (int32_t i = 0; i < 2; ++i) {
    l.sizer_values[i] = SizerValue{kCamListSizer, 0, i == 0 ? 2 : 0, 0};
    sizer_init(&l.sizers[i], &l.sizer_values[i], w);
    l.sizers[i].moved_fn = i == 0 ? camera_list_sizer_moved : camera_list_sizer_moved_abs;
    dialog_attach(w, &l.sizers[i].gadget);
  }
  l.built = true;
  if (l.count) {
    layer_list_rows_attach(&l.attachment, &l.list, l.rows, l.count, 0);
    l.list.list_flags &= ~LIST_COUNT_KNOWN;
  }
}

void camera_layer_list_release(CameraWindowState* s) {
  CameraLayerList& l = s->layers;
  if (!l.built) return;
  layer_list_rows_attach(&l.attachment, &l.list, nullptr, 0, 0);
  list_release(&l.list);
  for (SizerGadget& sizer : l.sizers) sizer_release(&sizer);
  l.built = false;
}

void camera_layer_rows_free(CameraWindowState* s) {
  CameraLayerList& l = s->layers;
  std::free(l.rows);
  std::free(l.texts);
  l.rows = nullptr;
  l.texts = nullptr;
  l.capacity = l.count = 0;
}

uint32_t camera_view_rows_build(CameraWindowState* s, int32_t) {
  CameraLayerList& l = s->layers;
  uint32_t n = 0;
  for (ColumnLayer* layer = s->entry.layers; layer; layer = layer->next) ++n;
  if (!s->compositor.entries) n = 0;
  const bool overlay = s->panel.built && camera_gadget_value(s, kCamOverlayCheck) && s->overlay_picture_id;
  if (!rows_reserve(l, n + 2)) return l.level_rows;
  bool same = l.count == n + (overlay ? 2 : 1);
  uint32_t i = 0;
  if (n) {
    for (ColumnLayer* layer = s->entry.layers; layer; layer = layer->next, ++i) {
      same = same && l.rows[i].layer == layer;
      l.rows[i] = LayerRowItem{nullptr, layer, 0, 0, 0};
      l.texts[i] = "";
    }
  }
  l.overlay_row = -1;
  if (overlay) {
    l.overlay_row = int32_t(i);
    l.rows[i] = LayerRowItem{s->overlay_name, nullptr, kLayerRowWide, 0, 0};
    l.texts[i++] = s->overlay_name;
  }
  // The camera row names the mover it edits.
  const char* name = message_text_or_empty(kTextNoMover);
  if (s->mover_item_id && s->level->scene) {
    if (ObjectSlot* slot = object_slot_find(s->level->scene, s->mover_item_id & ~kIdModifierMask)) {
      if (slot->node.name) name = slot->node.name;
    }
  }
  std::strncpy(l.camera_text, name, sizeof l.camera_text - 1);
  l.rows[i] = LayerRowItem{l.camera_text, nullptr, kLayerRowWide, 0, 0};
  l.texts[i++] = l.camera_text;
  l.texts[i] = nullptr;
  l.count = i;
  l.level_rows = n;
  if (!same && l.built) {
    l.value.source = l.texts;
    l.list.list_flags &= ~LIST_COUNT_KNOWN;
    layer_list_rows_attach(&l.attachment, &l.list, l.rows, l.count, 0);
    list_update(&l.list);
  }
  if (s->flags & kCamSelectPending) {
    s->pending_row = i - 1;
    s->current_row = s->pending_row;
    s->flags &= ~kCamSelectPending;
    s->flags |= kCamRowChanged;
    if (l.built) list_select_row(&l.list, s->pending_row);
  }
  return n;
}

void camera_sheet_pane_layout(CameraWindowState* s, const Rect& pane) {
  CameraLayerList& l = s->layers;
  if (!l.built) return;
  const int32_t t = pane_sizer_width(s);
  for (SizerGadget& sizer : l.sizers) sizer.gadget.box.rect = Rect{0, 0, 0, 0};
  l.list.gadget.box.rect = Rect{0, 0, 0, 0};
  if (pane.x2 - pane.x1 <= t || pane.y2 - pane.y1 < 3 * std::max(l.list.row_height, 8)) return;
  // The list, then the sizer strip between pane and view.
  l.list.gadget.box.rect = Rect{pane.x1, pane.y1, pane.x2 - t, pane.y2};
  SizerGadget& edge = l.sizers[0];
  edge.gadget.box.rect = Rect{pane.x2 - t, pane.y1, pane.x2, pane.y2};
  edge.min_x = pane.x1;
  edge.max_x = std::max(pane.x1, s->level->content_area.x2 - 10 - t);
  edge.min_y = edge.max_y = pane.y1;
  l.sizer_values[0].x = pane.x2 - t;
  l.sizer_values[0].y = pane.y1;
  // The corner grip at the pane's bottom right.
  SizerGadget& corner = l.sizers[1];
  corner.gadget.box.rect = Rect{pane.x2 - t - t, pane.y2 - t, pane.x2 - t, pane.y2};
  corner.min_x = -1000;
  corner.max_x = edge.max_x;
  corner.min_y = corner.max_y = pane.y2 - t;
  l.sizer_values[1].x = pane.x2 - 2 * t;
  l.sizer_values[1].y = pane.y2 - t;
}

void camera_list_sizer_moved(SizerGadget* sizer) {
  auto* level = reinterpret_cast<LevelWindow*>(sizer->gadget.window);
  CameraWindowState* s = camera_state_of(level);
  if (!s) return;
  const auto* v = static_cast<const SizerValue*>(sizer->gadget.value);
  list_width_take(s, v->x - s->level->content_area.x1);
}

void camera_list_sizer_moved_abs(SizerGadget* sizer) {
  auto* level = reinterpret_cast<LevelWindow*>(sizer->gadget.window);
  CameraWindowState* s = camera_state_of(level);
  if (!s) return;
  const auto* v = static_cast<const SizerValue*>(sizer->gadget.value);
  list_width_take(s, v->x + pane_sizer_width(s));
}

void camera_layer_list_event(CameraWindowState* s, MessageRecord*) {
  mover_undo_record(s);
  s->undo_pending = 0;
  CameraLayerList& l = s->layers;
  const uint32_t row = l.list.current_row;
  if (row >= l.count || row == s->current_row) return;
  const LayerRowItem& item = l.rows[row];
  if (item.layer) s->last_picture_row = row;
  s->pending_row = row;
  s->current_row = row;
  s->current_point = 0;
  s->current_handle = 0;
  s->current_key = 0;
  s->flags &= ~kCamOnSegment;
  s->flags |= kCamRowChanged | kCamRowReload;
  camera_redraw_request(s);
}
