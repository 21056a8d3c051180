// The Paint variant's named actions and gadgets that choose a tool page, a drawing-state slot or
// a pen colour slot: keys bound to paint_mask .. paint_draw, paint_preset1 .. 6 and paint_pen1 .. 4,
// and clicks on the preset buttons and the pen slot buttons; the palette page's "Update entry",
// "Add entry", "Usage:" and "Draw on:".
#include "windows/picture/panel_actions.h"

#include <algorithm>

#include "foundation/key_map.h"
#include "capture/picture_settings_chunk.h"
#include "capture/sublayers.h"
#include "display/tablets.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/item_memories.h"
#include "windows/picture/palette_attach.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr uint32_t kPaintContext = 0x583500;
constexpr uint32_t kFillRectangles = 0x40000 | 0x80000;

struct ToolAction {
  const char* name;
  int32_t tool;
};
constexpr ToolAction kToolActions[] = {{"paint_mask", kToolMask}, {"paint_picker", kToolPicker},
                                       {"paint_fill", kToolFill}, {"paint_outline", kToolOutline},
                                       {"paint_draw", kToolDraw}, {"paint_line", kToolLine}};

}  // namespace

bool panel_action_run(PictureWindow* w, uint32_t action) {
  if (!action) return false;
  const uint32_t layer1 = action_by_name("layer_1");
  if (layer1 && action >= layer1 && action < layer1 + 8) {
    // A sublayer key chooses the drawing sublayer, not during a batch.
    const int32_t layer = int32_t(action - layer1);
    if (!(w->state.flags & kPictureFlagBatch) && layer != w->state.draw_layer) {
      draw_layer_select(&w->state, layer);
      PanelButton& menu = w->panel.sublayer;
      menu.value.choice = uint32_t(layer);
      if (w->panel.attached && (menu.gadget.gadget.flags & GADGET_ACTIVE)) notify_activate(&menu.gadget.gadget);
      w->state.sublayer_list_row = 0;
      palette_select(w, nullptr, 0);
    }
    return true;
  }
  for (const ToolAction& t : kToolActions) {
    if (action != action_by_name(t.name)) continue;
    w->state.flags &= ~kFillRectangles;
    tool_page_switch(w, t.tool, 0);
    return true;
  }
  const uint32_t preset = action_by_name("paint_preset1");
  if (preset && action >= preset && action < preset + kPresets) {
    tablet_slot_select(w, int32_t(action - preset), w->current_device);
    return true;
  }
  const uint32_t pen = action_by_name("paint_pen1");
  if (pen && action >= pen && action < pen + kPenSlots) {
    pen_slot_select(w, int32_t(action - pen), 0);
    return true;
  }
  return false;
}

void tablet_device_follow(PictureWindow* w, int32_t device) {
  if (device < 0 || device >= kTabletDevices || device == w->current_device) return;
  tablet_slot_select(w, picture_settings()->slots[device], device);
}

bool panel_action_key(PictureWindow* w, MessageRecord* m) {
  if (m->code != MESSAGE_INPUT || (m->flags & MESSAGE_RELEASE)) return false;
  KeyPayload* k = key_payload(m);
  // A press of the pen brings the drawing state of the tablet in use.
  if (k->key_code == kKeyMouseButton && (m->flags & (kInputLeftButton | kInputRightButton | kInputMiddleButton)))
    tablet_device_follow(w, tablet_current());
  if (k->key_code == kKeyNone || k->key_code == kKeyMouseButton || k->key_code == kKeyWheel) return false;
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  const uint32_t action = keymap_lookup(input, kPaintContext);
  // The keys both variants share with the top bar; an item-list step has become the strip's own
  // message, which the level window carries out.
  const int32_t bar = top_bar_key_action(w->level, m, action);
  if (bar >= 0) {
    if (bar != STATUS_OK) canvas_refresh(w, kRefreshRequest);
    return true;
  }
  if (!panel_action_run(w, action)) return false;
  k->key_code = kKeyNone;
  return true;
}

bool panel_slot_event(PictureWindow* w, uint32_t code) {
  SidePanel* p = &w->panel;
  if (code >= kPanelPreset1 && code < kPanelPreset1 + kPresets) {
    const int32_t slot = int32_t(code - kPanelPreset1);
    // A menu entry saves, loads or links; a plain click makes the slot the device's.
    const int32_t entry = int32_t(p->presets[slot].value.choice);
    if (entry > 0) {
      w->drawing.preset_entry[slot] = entry;
      p->presets[slot].value.choice = 0;
      drawing_state_action(w, slot);
    } else {
      tablet_slot_select(w, slot, w->current_device);
    }
    return true;
  }
  if (code >= kPanelPen1 && code <= kPanelTarget) {
    pen_slot_select(w, int32_t(code - kPanelPen1), 0);
    return true;
  }
  if (code == kPanelUpdateEntry || code == kPanelNewEntry) {
    // "Update entry" stores into the selected colour, "Add entry" appends one.
    PaletteTarget& t = w->palette_target;
    t.entry_name = p->entry_name_text;
    t.code = uint8_t(p->palette_code.value.value);
    t.row = t.row_saved = w->state.sublayer_list_row;
    palette_attach(w, code == kPanelNewEntry ? 256 : int32_t(p->colour_list.value.choice), kAttachEntry);
    return true;
  }
  if (code == kPanelUsage || code == kPanelDrawOn) {
    int32_t& v = code == kPanelUsage ? w->palette.usage : w->palette.draw_on;
    v = int32_t((code == kPanelUsage ? p->usage : p->draw_on).value.choice);
    if (code == kPanelUsage) v = std::min(v, kUsageMax);
    return true;
  }
  return false;
}
