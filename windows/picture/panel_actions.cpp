// The Paint variant's named actions and gadgets that choose a tool page, a drawing-state slot or
// a pen colour slot: keys bound to paint_mask .. paint_draw, paint_preset1 .. 6 and paint_pen1 .. 4,
// and clicks on the preset buttons and the pen slot buttons; the palette page's "Update entry",
// "Add entry", "Usage:" and "Draw on:". Also the Help and Close keys, the shadow mask and palette
// coupling toggles, and the level window's stop, redraw and the "Line smoothing:" menu.
#include "windows/picture/panel_actions.h"

#include <algorithm>
#include <cstring>

#include "foundation/key_map.h"
#include "capture/picture_settings_chunk.h"
#include "capture/sublayers.h"
#include "display/tablets.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/item_memories.h"
#include "windows/picture/model_sheet.h"
#include "windows/picture/palette_attach.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/panel_option_keys.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr uint32_t kPaintContext = 0x583500;
constexpr uint32_t kFillRectangles = 0x40000 | 0x80000;
// Help and Close are looked up in a wider context than the painting keys.
constexpr uint32_t kHelpContext = 0xD83500;
// Input kinds of their own: the Help and Undo keys, and two the engine makes.
constexpr uint8_t kKeyHelp = 107, kKeyUndo = 110, kKeyEngine111 = 111, kKeyEngineList = 173;
constexpr uint32_t kShadowSignal = 1, kShadowFake = 2;

void gadget_show(PictureWindow* w, GadgetRecord* g) {
  if (w->panel.attached && (g->flags & GADGET_ACTIVE)) notify_activate(g);
}

// "Shadow mask": a plain toggle switches between real and signal colours; with the first
// modifier it switches the fake colours on and off.
void shadow_toggle(PictureWindow* w, uint32_t flags) {
  picture_flip_end(w);
  SidePanel* p = &w->panel;
  uint32_t& mode = p->shadow.value.choice;
  if (flags & kInputShift) mode = mode == kShadowFake ? 0 : kShadowFake;
  else mode = mode ? 0 : kShadowSignal;
  gadget_show(w, &p->shadow.gadget.gadget);
  shadow_mode_apply(w, 3);
}

// Palette coupling, which the movie scope row of the entry list does not take.
void coupling_toggle(PictureWindow* w) {
  if (w->state.flags & kDisplayMovieScope) return;
  w->state.flags ^= kDisplayCoupling;
  w->panel.coupling.value.choice = (w->state.flags & kDisplayCoupling) ? 1 : 0;
  gadget_show(w, &w->panel.coupling.gadget.gadget);
}

bool action_is(uint32_t action, const char* name) { return action && action == action_by_name(name); }

// The message becomes the level window's own gadget message code.
void level_gadget_message(MessageRecord* m, uint32_t code) {
  m->code = MSG_CHANGED;
  std::memset(m->payload, 0, sizeof m->payload);
  payload_put_u32(m, code, 0);
}

struct ToolAction {
  const char* name;
  int32_t tool;
};
constexpr ToolAction kToolActions[] = {{"paint_mask", kToolMask}, {"paint_picker", kToolPicker},
                                       {"paint_fill", kToolFill}, {"paint_outline", kToolOutline},
                                       {"paint_draw", kToolDraw}, {"paint_line", kToolLine}};

}  // namespace

void tool_choose(PictureWindow* w, int32_t tool) {
  w->state.flags &= ~kFillRectangles;
  tool_page_switch(w, tool, 0);
}

bool panel_action_run(PictureWindow* w, uint32_t action) { return panel_action_apply(w, action, 0); }

bool panel_action_apply(PictureWindow* w, uint32_t action, uint32_t flags) {
  if (!action) return false;
  if (action == action_by_name("paint_shadow_toggle")) {
    shadow_toggle(w, flags);
    return true;
  }
  if (action == action_by_name("paint_palette_coupling")) {
    coupling_toggle(w);
    return true;
  }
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
    tool_choose(w, t.tool);
    return true;
  }
  const uint32_t preset = action_by_name("paint_preset1");
  if (preset && action >= preset && action < preset + kPresets) {
    tablet_slot_select(w, int32_t(action - preset), w->current_device);
    return true;
  }
  return colour_editor_action(w, action) || panel_option_key(w, action, flags);
}

void tablet_device_follow(PictureWindow* w, int32_t device) {
  if (device < 0 || device >= kTabletDevices || device == w->current_device) return;
  tablet_slot_select(w, picture_settings()->slots[device], device);
}

bool panel_help_key(PictureWindow* w, MessageRecord* m) {
  if (m->code != MESSAGE_INPUT) return false;
  KeyPayload* k = key_payload(m);
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  if (!(m->flags & MESSAGE_RELEASE)) {
    if (k->key_code != kKeyHelp && k->key_code != kKeyMouseButton && k->key_code != kKeyWheel) {
      const uint32_t action = keymap_lookup(input, kPaintContext);
      if (!action_is(action, "help") && !action_is(action, "close")) return false;
    } else if (k->key_code != kKeyHelp) {
      return false;
    }
    // The press only arms the key; its release acts, after the key has left this window.
    w->help_key_held = true;
    k->key_code = kKeyNone;
    return true;
  }
  if (!w->help_key_held) return false;
  w->help_key_held = false;
  const uint8_t kind = k->key_code;
  if (kind == kKeyMouseButton || kind == kKeyUndo || kind == kKeyEngine111 || kind == kKeyEngineList) return true;
  const uint32_t action = kind == kKeyHelp ? action_by_name("help") : keymap_lookup(input, kHelpContext);
  if (action_is(action, "help")) level_gadget_message(m, kLevelHelp);
  else if (action_is(action, "close")) level_gadget_message(m, kLevelClose);
  return true;
}

bool panel_action_key(PictureWindow* w, MessageRecord* m) {
  if (panel_help_key(w, m)) return true;
  if (m->code != MESSAGE_INPUT || (m->flags & MESSAGE_RELEASE)) return false;
  KeyPayload* k = key_payload(m);
  if (k->key_code == kKeyMouseButton) {
    // A press of the pen brings the drawing state of the tablet in use; a click ends a flip.
    if (m->flags & (kInputLeftButton | kInputRightButton | kInputMiddleButton)) tablet_device_follow(w, tablet_current());
    picture_flip_end(w);
  }
  if (k->key_code == kKeyNone || k->key_code == kKeyMouseButton || k->key_code == kKeyWheel) return false;
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  // The Undo key and the engine's clear input are actions of their own.
  const uint32_t action = k->key_code == kKeyUndo        ? action_by_name("undo")
                          : k->key_code == kKeyEngineList ? action_by_name("clear")
                                                          : keymap_lookup(input, kPaintContext);
  if (panel_edit_action(w, m, action)) {
    k->key_code = kKeyNone;
    return true;
  }
  // The keys both variants share with the top bar; an item-list step has become the strip's own
  // message, which the level window carries out.
  const int32_t bar = top_bar_key_action(w->level, m, action);
  if (bar >= 0) {
    if (bar != STATUS_OK) canvas_refresh(w, kRefreshRequest);
    return true;
  }
  if (panel_action_apply(w, action, m->flags)) {
    k->key_code = kKeyNone;
    return true;
  }
  // "first" and "last" flip through the level, except while the pointer presses without panning.
  const uint32_t pressed = w->state.flags & (kInputPressed | kInputPan);
  if (pressed == kInputPressed || capture_message_filter(w->level, m, action) != STATUS_OK) return false;
  k->key_code = kKeyNone;
  picture_info_line(w);
  w->state.flags &= ~kDisplayEnclosePass;
  level_window_poll_start(w->level);
  return true;
}

bool panel_slot_event(PictureWindow* w, const MessageRecord* m, uint32_t code) {
  SidePanel* p = &w->panel;
  if (code == kLevelStop) {
    // Stop: a batch over the strip selection ends at its next step.
    LevelWindow* l = w->level;
    if ((w->state.flags & kPictureFlagBatch) && l->pending_list) l->pending_list[0] = 0;
    return true;
  }
  if (code == kLevelColoursChanged) {
    canvas_refresh(w, kRefreshRequest);
    if (w->panel_page == kPageModelSheet) {
      model_sheet_render(w);
      view_refresh(&p->model_view);
    }
    if (p->entry_texts[0]) gadget_show(w, &p->entry_list.gadget.gadget);
    for (PanelButton& pen : p->pens) gadget_show(w, &pen.gadget.gadget);
    gadget_show(w, &p->target.gadget.gadget);
    return true;
  }
  if (code == kPanelSmoothing) {
    w->line_smoothing = uint8_t(p->smoothing.value.choice);
    return true;
  }
  // A preset button answers the entry chosen from its menu (0 for a plain click) and is known by
  // its value record; its own code carries the entry in its value.
  int32_t slot = -1, entry = 0;
  const void* source = m ? payload_pointer(m, 8) : nullptr;
  for (int32_t i = 0; i < kPresets; ++i)
    if (source == &p->presets[i].value) slot = i, entry = int32_t(code);
  if (slot < 0 && code >= kPanelPreset1 && code < kPanelPreset1 + kPresets) {
    slot = int32_t(code - kPanelPreset1);
    entry = int32_t(p->presets[slot].value.choice);
  }
  if (slot >= 0) {
    // The slot becomes the device's; a menu entry then saves, loads or links it.
    p->presets[slot].value.choice = 0;
    tablet_slot_select(w, slot, w->current_device);
    if (entry > 0) {
      w->drawing.preset_entry[slot] = entry;
      drawing_state_action(w, slot);
    }
    return true;
  }
  if (code == kPanelUpdateEntry || code == kPanelNewEntry) {
    // "Update entry" stores into the selected colour, "Add entry" appends one.
    PaletteTarget& t = w->palette_target;
    t.entry_name = p->entry_name_text;
    t.code = uint8_t(p->palette_code.value.magnitude);
    t.row = t.row_saved = w->state.sublayer_list_row;
    palette_attach(w, code == kPanelNewEntry ? 256 : int32_t(p->colour_list.value.choice), kAttachEntry);
    return true;
  }
  if (code == kPanelDrawOn) {
    w->palette.draw_on = int32_t(p->draw_on.value.choice);
    return true;
  }
  return false;
}
