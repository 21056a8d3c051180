// The camera window's layer list and its pane: rows from the compositor's layers, the sizers and
// the row the user picks.
#include "windows/camera/camera_layer_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "camera/column_layer.h"
#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "player/player_layer_menu.h"
#include "scene/object_store.h"
#include "windows/camera/camera_view_watchers.h"
#include "windows/camera/camera_window_state.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_panel.h"
#include "windows/camera/mover_undo.h"
#include "windows/dialog_parts.h"
#include "windows/level/level_sheet_pane.h"

namespace {

constexpr uint32_t kTextNoMover = 11462;
constexpr uint32_t kPropertiesText = 4385, kUnhideText = 12465, kHideText = 12467,
                   kOriginalText = 12469, kCachedText = 12471;
// Requests to the level window's owner: the exposure-sheet pane's extent, the frame shown.
constexpr uint8_t kOwnerSheetExtent = 144, kOwnerShowFrame = 128;
constexpr int32_t kDefaultListWidth = 135;
constexpr uint32_t kAlignContext = 0x80000;  // the button bindings pos_align and pos_lock
// What an entry does, stored beside its text, because an entry's position varies: "Hide" is entry
// 1 when the properties entry is present and entry 0 when it is not.
enum RowMenuAction : uint8_t { kRowMenuProperties, kRowMenuHide, kRowMenuResolution };

// Makes room for n rows and their texts, plus one slot for the null that ends the texts. Both
// tables are allocated before the old ones are freed, so a failure leaves the list as it was. Old
// contents are not carried over, so the caller has to fill every row again.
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

// Thickness of the sizer strip and of the corner grip: a gap of 0 gives 4, a gap of 5 gives 7.
int32_t pane_sizer_width(const CameraWindowState* s) { return std::max(s->level->gap, 2) + 2; }

void list_width_take(CameraWindowState* s, int32_t width) {
  // A negative list_width stands for "none set" in camera_list_width, so a drag past the left edge
  // must stop at 0 or the pane would jump back to its default width.
  width = std::max(width, 0);
  if (width == s->list_width) return;
  s->list_width = width;
  level_window_layout(s->level);
}

// The layer of a level row, or none.
ColumnLayer* row_level_layer(const CameraLayerList& l, int32_t row) {
  // Also takes the -1 of a closed menu. The test against count is not redundant:
  // camera_layer_rows_free sets count to 0 but leaves level_rows as it was.
  if (row < 0 || uint32_t(row) >= l.level_rows || uint32_t(row) >= l.count || !l.rows) return nullptr;
  ColumnLayer* layer = l.rows[row].layer;
  return layer && layer->level ? layer : nullptr;
}

// The tables hold three entries and nothing here checks the bound, so a fourth kind of entry needs
// a larger kCamRowMenuEntries.
void row_menu_add(CameraRowMenu& menu, uint32_t text, RowMenuAction action) {
  menu.texts[menu.count] = message_text_or_empty(text);
  menu.actions[menu.count++] = action;
}

void row_menu_open(CameraWindowState* s, const MessageRecord* m) {
  CameraLayerList& l = s->layers;
  CameraRowMenu& menu = l.menu;
  // Cleared before any early return, or the next list event would be taken for this same request
  // again.
  l.list.list_flags &= ~LIST_MENU_REQUESTED;
  const int32_t row = int32_t(l.value.choice);
  const ColumnLayer* layer = row_level_layer(l, row);
  if (!layer) return;
  menu.count = 0;
  if (s->level->level_action) row_menu_add(menu, kPropertiesText, kRowMenuProperties);
  row_menu_add(menu, (layer->layer_flags & kLayerSwitchedOff) ? kUnhideText : kHideText, kRowMenuHide);
  if (CameraGadget* original = camera_gadget(s, kCamOriginalPictures); original && original->made) {
    const bool own = layer->keep_picture & 1;  // the level's own mark, taken by its layer
    // The level's mark reverses the check box, so the level shows full pictures when exactly one
    // of the two is set, and the entry offers the opposite. Mark 1 with box 0, or mark 0 with box
    // 1, offers the cached text; both equal offers the original one.
    row_menu_add(menu, own != (original->value.choice != 0) ? kCachedText : kOriginalText, kRowMenuResolution);
  }
  menu.texts[menu.count] = nullptr;
  // 99 lies beyond any entry, so a menu closed without a pick fails the range test in
  // row_menu_chosen and changes nothing.
  menu.value.choice = 99;
  menu.popup.disabled_entries = 0;
  menu.row = row;
  WindowRecord* w = &s->level->window;
  // Kept from before the call so that a menu that fails to open can be taken out of the window
  // again.
  GadgetRecord* before = w->popup_menu;
  if (choice_button_reinit(&menu.popup, m->x, m->y) != STATUS_OK) {
    w->popup_menu = before;
    menu.row = -1;
    return;
  }
  // When this menu is already the window's popup, the remembered one stays; overwriting it would
  // make the menu restore itself on closing.
  if (before != &menu.popup.gadget) menu.window_popup = before;
  // The list passes the rest of the click to the menu; closed without a choice it reports the
  // row again, which makes it current as a plain click does.
  l.list.list_flags |= LIST_MENU_SERVED | LIST_MENU_RESET;
}

// Carries out the entry picked. The row and choice are read first, then the menu state is reset
// and the window's popup restored, so this tidying up happens even when no entry was picked or the
// row no longer holds a level.
void row_menu_chosen(CameraWindowState* s) {
  CameraLayerList& l = s->layers;
  CameraRowMenu& menu = l.menu;
  const int32_t row = menu.row;
  const uint32_t choice = menu.value.choice;
  menu.row = -1;
  l.list.list_flags &= ~(LIST_MENU_SERVED | LIST_MENU_RESET);
  // The window's own popup menu comes back.
  s->level->window.popup_menu = menu.window_popup;
  ColumnLayer* layer = row_level_layer(l, row);
  if (!layer || choice >= uint32_t(menu.count)) return;
  switch (menu.actions[choice]) {
    case kRowMenuProperties:
      camera_row_level_action(s, 0, uint32_t(row));
      return;
    case kRowMenuHide:
      // The level's flag and its layer's flag are flipped together; changing just one would leave
      // the level and the layer on show disagreeing.
      layer->level->flags ^= kLevelPlayerHidden;
      layer->layer_flags ^= kLayerSwitchedOff;
      break;
    case kRowMenuResolution:
      layer->level->flags ^= kLevelPlayerOriginal;
      layer->keep_picture ^= 1u;
      break;
  }
  // The layers are built again with the level's mark and the frame composed at the next idle pass.
  s->pending_row = l.list.current_row;
  camera_context_invalidate(s);
}

}  // namespace

int32_t camera_list_width(const CameraWindowState* s) {
  return s->list_width < 0 ? gui_scale(kDefaultListWidth) : s->list_width;
}

// While the mode is on, list_width includes the sheet's extent, and sheet_extent remembers how
// much was added so that the same amount comes off later. With a width of 135 and an extent of 80
// the pane becomes 215, and 135 again when turned off.
void camera_sheet_mode_follow(CameraWindowState* s, bool on) {
  LevelWindow* l = s->level;
  if (on) {
    const int32_t extent = l->xsheet_callback ? int32_t(l->xsheet_callback(l, 0, kOwnerSheetExtent))
                                              : l->sheet_pane_width;
    s->sheet_extent = std::max(extent, 0);
    s->list_width = camera_list_width(s) + s->sheet_extent;
  } else {
    // If the user has meanwhile dragged the pane to the extent or narrower, the width stays, since
    // subtracting would leave nothing or a negative width: 60 with an extent of 80 stays 60.
    if (s->sheet_extent > 0 && s->sheet_extent < s->list_width) s->list_width -= s->sheet_extent;
    s->sheet_extent = 0;
  }
  level_window_layout(l);
}

void camera_window_tell_owner(CameraWindowState* s) {
  LevelWindow* l = s->level;
  if (!l->xsheet_callback || !camera_gadget_value(s, kCamSheetMode)) return;
  l->xsheet_callback(l, s->current_frame, kOwnerShowFrame);
}

// Needs both an owner's callback and a level row; the overlay row, the camera row and rows out of
// range answer false without a call.
bool camera_row_level_action(CameraWindowState* s, int32_t mode, uint32_t row) {
  LevelWindow* level = s->level;
  const CameraLayerList& l = s->layers;
  const ColumnLayer* layer = row_level_layer(l, int32_t(row));
  if (!level->level_action || !layer) return false;
  level->level_action(&level->level_action, layer->level, &level->window, l.list.gadget.box.rect.x1,
                      l.list.gadget.box.rect.y1, mode);
  return true;
}

void camera_original_pictures_follow(CameraWindowState* s) {
  // Hidden layers are walked too, so that a level unhidden later does not come back with an old
  // mark.
  for (ColumnLayer* list : {s->entry.layers, s->entry.hidden_layers}) {
    for (ColumnLayer* layer = list; layer; layer = layer->next) {
      layer->keep_picture &= ~1u;
      if (layer->level) layer->level->flags &= ~kLevelPlayerOriginal;
    }
  }
  camera_context_invalidate(s);
}

void camera_layer_list_build(CameraWindowState* s) {
  WindowRecord* w = &s->level->window;
  CameraLayerList& l = s->layers;
  // The rows' texts (the camera row's "No mover" or mover item name, the overlay's name) are in
  // the texts' own form: the list converts them for display.
  l.value = GadgetValue{kCamLayerList, 0, VALUE_ARRAY, l.texts};
  list_objects_init(&l.list, &l.value, w);
  dialog_list_attach(w, &l.list);
  for (int32_t i = 0; i < 2; ++i) {
    l.sizer_values[i] = SizerValue{kCamListSizer, 0, i == 0 ? 2 : 0, 0};
    sizer_init(&l.sizers[i], &l.sizer_values[i], w);
    l.sizers[i].moved_fn = i == 0 ? camera_list_sizer_moved : camera_list_sizer_moved_abs;
    dialog_attach(w, &l.sizers[i].gadget);
  }
  CameraRowMenu& menu = l.menu;
  menu.texts[0] = nullptr;
  menu.count = 0;
  menu.row = -1;
  menu.window_popup = w->popup_menu;
  menu.value = GadgetValue{kCamLayerList, 99, VALUE_ARRAY_RAW, menu.texts};
  button_init(&menu.popup, &menu.value, w);
  menu.popup.button_flags |= BUTTON_CHOICE;
  l.list.list_flags |= LIST_CONTEXT_REPORTS;
  l.built = true;
  // camera_view_rows_build fills the tables even before the list exists, so rows made earlier are
  // attached here.
  if (l.count) {
    layer_list_rows_attach(&l.attachment, &l.list, l.rows, l.count, 0);
    l.list.list_flags &= ~LIST_COUNT_KNOWN;
  }
}

// Takes down the gadgets but keeps the row tables, which camera_layer_rows_free frees. The rows
// are detached before the list is released, and a second call does nothing because built is
// already false.
void camera_layer_list_release(CameraWindowState* s) {
  CameraLayerList& l = s->layers;
  if (!l.built) return;
  layer_list_rows_attach(&l.attachment, &l.list, nullptr, 0, 0);
  WindowRecord* w = &s->level->window;
  // The window must not keep pointing at a popup that is about to be released.
  if (w->popup_menu == &l.menu.popup.gadget) w->popup_menu = l.menu.window_popup;
  button_release(&l.menu.popup);
  l.menu.row = -1;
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
  // Without compositor entries no level rows are shown, even if layers are still linked.
  if (!s->compositor.entries) n = 0;
  const bool overlay = s->panel.built && camera_gadget_value(s, kCamOverlayCheck) && s->overlay_picture_id;
  // Room for the levels plus the overlay and camera rows. On failure the old rows and any pending
  // selection stay as they are.
  if (!rows_reserve(l, n + 2)) return l.level_rows;
  // Rows count as the same when their number and each level row's layer pointer match the last
  // build, so each old pointer must be compared before its row is overwritten. Three layers with
  // an overlay make 5 rows, without it 4.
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
    l.rows[i] = LayerRowItem{nullptr, nullptr, kLayerRowWide, 0, 0};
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
  // The list's text is the row's label; the row has no second text of its own.
  l.rows[i] = LayerRowItem{nullptr, nullptr, kLayerRowWide, 0, 0};
  l.texts[i++] = l.camera_text;
  l.texts[i] = nullptr;
  l.count = i;
  l.level_rows = n;
  if (!same && l.built) {
    l.value.source = l.texts;
    l.list.list_flags &= ~LIST_COUNT_KNOWN;
    layer_list_rows_attach(&l.attachment, &l.list, l.rows, l.count, 0);
    list_update(&l.list);
  } else if (l.built && (l.list.gadget.flags & GADGET_ACTIVE)) {
    // The same rows are drawn again: each level row shows its cell at the frame composed.
    for (uint32_t r = 0; r < n; ++r) list_redraw_row(&l.list, r);
  }
  // mover_take_over sets this flag. It is handled after the rows are built because the camera row
  // is the last one, i - 1, and its index moves with the number of levels and the overlay.
  if (s->flags & kCamSelectPending) {
    s->pending_row = i - 1;
    s->current_row = s->pending_row;
    s->flags &= ~kCamSelectPending;
    s->flags |= kCamRowChanged;
    if (l.built) list_select_row(&l.list, s->pending_row);
  }
  return n;
}

void camera_sheet_pane_layout(CameraWindowState* s, const Rect& given) {
  CameraLayerList& l = s->layers;
  if (!l.built) return;
  LevelWindow* level = s->level;
  // The mark is dropped and all rectangles are emptied first, so a pane too small to use leaves
  // nothing placed from the previous layout.
  level->flags &= ~kLevelPaneShown;
  const int32_t t = pane_sizer_width(s);
  for (SizerGadget& sizer : l.sizers) sizer.gadget.box.rect = Rect{0, 0, 0, 0};
  l.list.gadget.box.rect = Rect{0, 0, 0, 0};
  Rect pane = given;
  if (pane.x2 - pane.x1 <= t || pane.y2 - pane.y1 < 3 * std::max(l.list.row_height, 8)) return;
  // In exposure sheet mode the level's one-column sheet stands at the pane's left when the list
  // keeps room beside it.
  const int32_t extent = s->sheet_extent > 0 ? s->sheet_extent : level_sheet_pane_min_width(level);
  const int32_t list_least = std::max(l.list.gadget.box.min_width, 8) + t;
  // The sheet is placed only if the list keeps its least width and the strip. With a pane from 0
  // to 400, a strip of 4, a list minimum of 60 and an extent of 120, 400 - 64 covers 120: the
  // sheet takes 0 to 120, the list 120 to 396 and the strip 396 to 400.
  if (camera_gadget_value(s, kCamSheetMode) && extent > 0 && pane.x2 - pane.x1 - list_least >= extent) {
    const Rect sheet{pane.x1, pane.y1, pane.x1 + extent, pane.y2};
    if (level_sheet_pane_layout(level, &sheet)) {
      pane.x1 += extent;
      level->flags |= kLevelPaneShown;
    }
  }
  // The list, then the sizer strip between pane and view.
  l.list.gadget.box.rect = Rect{pane.x1, pane.y1, pane.x2 - t, pane.y2};
  SizerGadget& edge = l.sizers[0];
  edge.gadget.box.rect = Rect{pane.x2 - t, pane.y1, pane.x2, pane.y2};
  // pane.x1 has already moved past a placed sheet, so the strip cannot be dragged over it. Equal y
  // limits keep the drag horizontal.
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
  // Measured from the content area's left edge to the strip's left edge, so the width takes in the
  // sheet but not the strip: a strip at 250 with content starting at 10 gives 240.
  list_width_take(s, v->x - s->level->content_area.x1);
}

void camera_list_sizer_moved_abs(SizerGadget* sizer) {
  auto* level = reinterpret_cast<LevelWindow*>(sizer->gadget.window);
  CameraWindowState* s = camera_state_of(level);
  if (!s) return;
  const auto* v = static_cast<const SizerValue*>(sizer->gadget.value);
  list_width_take(s, v->x + pane_sizer_width(s));
}

void camera_layer_list_event(CameraWindowState* s, MessageRecord* m) {
  // Pending mover edits are recorded before the row can change, while the state still describes
  // the row they were made on.
  mover_undo_record(s);
  s->undo_pending = 0;
  CameraLayerList& l = s->layers;
  // The menu and the list report the same code, so the address of the value in the message tells
  // them apart.
  if (m && payload_pointer(m, 8) == &l.menu.value) {
    row_menu_chosen(s);
    return;
  }
  if (m && (l.list.list_flags & LIST_MENU_REQUESTED)) {
    row_menu_open(s, m);
    return;
  }
  const uint32_t row = l.list.current_row;
  // A press with the alignment binding hands the row's level to the owner.
  if (m && keymap_lookup_buttons(m->flags, kAlignContext) == action_by_name("pos_align"))
    camera_row_level_action(s, 1, row);
  // Reached after the alignment action, which therefore also works on the row already current.
  if (row >= l.count || row == s->current_row) return;
  const LayerRowItem& item = l.rows[row];
  // The overlay and camera rows have no layer, so picking one leaves the last level row
  // remembered.
  if (item.layer) s->last_picture_row = row;
  s->pending_row = row;
  s->current_row = row;
  // Point, handle and key belong to the row being left and would be wrong for the new one;
  // kCamRowReload lets level_mover_row_read take the new row's key and span.
  s->current_point = 0;
  s->current_handle = 0;
  s->current_key = 0;
  s->flags &= ~kCamOnSegment;
  s->flags |= kCamRowChanged | kCamRowReload;
  camera_redraw_request(s);
}
