// The side panel's gadgets that carry a key action, each clicked with XTest and then reached
// with the key bound to its action, through the level window's event loop: the click and the
// key both give the action's change (tool page, drawing-state slot, pen slot, shadow mask,
// Undo, sublayer, selection action, leak closure, the selection buttons).
#include "tests/windows/picture/picture_window_fixture.h"

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "capture/selection_masks.h"
#include "capture/sublayer_commit.h"
#include "capture/sublayers.h"
#include "foundation/key_map.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr int32_t kTableW = 40, kTableH = 30;
constexpr uint32_t kTablePaper = 0xFFFFFFFF;
constexpr uint32_t kPanelKeyContext = 0x583500;

// A key with its modifiers, as the display turns it into the key map's input.
struct BoundKey {
  KeySym sym;
  bool shift, control;
};

// The first key (letters, digits, function keys, a few named keys) the key map binds to the
// action in the paint context; false when none is.
bool key_bound_to(uint32_t action, BoundKey* out) {
  auto bound = [action](uint8_t code, uint8_t character, uint32_t flags) {
    return keymap_lookup(KeyInput{code, character, 0, flags}, kPanelKeyContext) == action;
  };
  // Plain keys first: a modifier may change what the action does.
  for (int i = 0; i < 26; ++i)
    if (bound(uint8_t(i), uint8_t('a' + i), 0)) return *out = {KeySym(XK_a + i), false, false}, true;
  for (int i = 0; i < 10; ++i)
    if (bound(uint8_t(kKeyDigit0 + i), uint8_t('0' + i), 0)) return *out = {KeySym(XK_0 + i), false, false}, true;
  for (int i = 0; i < 10; ++i) {
    if (bound(uint8_t(kKeyF1 + i), 0, 0)) return *out = {KeySym(XK_F1 + i), false, false}, true;
  }
  const struct {
    uint8_t code;
    uint8_t character;
    KeySym sym;
  } named[] = {{kKeySpace, ' ', XK_space}, {kKeyReturn, 13, XK_Return}, {kKeyTab, 9, XK_Tab},
               {kKeyBackspace, 8, XK_BackSpace}, {kKeyDelete, 127, XK_Delete}};
  for (const auto& n : named)
    if (bound(n.code, n.character, 0)) return *out = {n.sym, false, false}, true;
  for (int i = 0; i < 26; ++i) {
    if (bound(uint8_t(i), uint8_t('A' + i), kInputShift)) return *out = {KeySym(XK_a + i), true, false}, true;
    if (bound(uint8_t(kKeyControlA + i), uint8_t(1 + i), kInputControl))
      return *out = {KeySym(XK_a + i), false, true}, true;
  }
  for (int i = 0; i < 10; ++i)
    if (bound(uint8_t(160 + i), 0, kInputShift)) return *out = {KeySym(XK_F1 + i), true, false}, true;
  return false;
}

PanelButton* tool_button(SidePanel& p, int32_t tool) {
  for (PanelButton& t : p.tools)
    if (t.value.value == uint32_t(kPanelToolMask + tool - 1)) return &t;
  return nullptr;
}

void select_everything(PictureWindow* w) {
  if (!(w->state.flags & kPictureFlagSelectionActive)) selection_operation(&w->state, kSelectionInvert);
  canvas_ensure(&w->state);
}
void select_nothing(PictureWindow* w) {
  if (w->state.piece_mask) selection_operation(&w->state, kSelectionDropFloating);
  if (w->state.flags & kPictureFlagSelectionActive) selection_operation(&w->state, kSelectionClear);
  canvas_ensure(&w->state);
}

// One gadget of the panel and the action bound to it: the state is prepared, the gadget is
// clicked (or its menu entry chosen), and read gives want; then the same from the key.
struct PanelActionCase {
  const char* action;
  int32_t tool;  // the tool page that shows the gadget (kToolNone: any)
  GadgetRecord* (*gadget)(SidePanel&, int32_t arg);
  int entry;  // > 0: the entry chosen from the gadget's menu (its position), else a plain click
  int32_t arg;
  void (*prepare)(PictureWindow*, int32_t arg);
  int32_t (*read)(PictureWindow*, int32_t arg);
  int32_t want;
};

GadgetRecord* tool_gadget(SidePanel& p, int32_t tool) { return &tool_button(p, tool)->gadget.gadget; }
GadgetRecord* preset_gadget(SidePanel& p, int32_t slot) { return &p.presets[slot].gadget.gadget; }
GadgetRecord* pen_gadget(SidePanel& p, int32_t slot) { return &p.pens[slot].gadget.gadget; }

const PanelActionCase kPanelActionCases[] = {
    {"paint_mask", kToolNone, tool_gadget, 0, kToolMask, [](PictureWindow* w, int32_t) { tool_page_switch(w, kToolDraw, 0); },
     [](PictureWindow* w, int32_t) { return w->state.tool_page; }, kToolMask},
    {"paint_fill", kToolNone, tool_gadget, 0, kToolFill, [](PictureWindow* w, int32_t) { tool_page_switch(w, kToolDraw, 0); },
     [](PictureWindow* w, int32_t) { return w->state.tool_page; }, kToolFill},
    {"paint_draw", kToolNone, tool_gadget, 0, kToolDraw, [](PictureWindow* w, int32_t) { tool_page_switch(w, kToolFill, 0); },
     [](PictureWindow* w, int32_t) { return w->state.tool_page; }, kToolDraw},
    {"paint_line", kToolNone, tool_gadget, 0, kToolLine, [](PictureWindow* w, int32_t) { tool_page_switch(w, kToolDraw, 0); },
     [](PictureWindow* w, int32_t) { return w->state.tool_page; }, kToolLine},
    {"paint_outline", kToolNone, tool_gadget, 0, kToolOutline,
     [](PictureWindow* w, int32_t) { tool_page_switch(w, kToolDraw, 0); },
     [](PictureWindow* w, int32_t) { return w->state.tool_page; }, kToolOutline},
    {"paint_picker", kToolNone, tool_gadget, 0, kToolPicker,
     [](PictureWindow* w, int32_t) { tool_page_switch(w, kToolDraw, 0); },
     [](PictureWindow* w, int32_t) { return w->state.tool_page; }, kToolPicker},
    {"paint_preset3", kToolDraw, preset_gadget, 0, 2, [](PictureWindow* w, int32_t) { tablet_slot_select(w, 0, w->current_device); },
     [](PictureWindow* w, int32_t) { return w->current_slot; }, 2},
    {"paint_preset6", kToolDraw, preset_gadget, 0, 5, [](PictureWindow* w, int32_t) { tablet_slot_select(w, 0, w->current_device); },
     [](PictureWindow* w, int32_t) { return w->current_slot; }, 5},
    {"paint_pen2", kToolDraw, pen_gadget, 0, 1, [](PictureWindow* w, int32_t) { pen_slot_select(w, 0, 0); },
     [](PictureWindow* w, int32_t) { return w->pen_page; }, 1},
    {"paint_pen4", kToolDraw, pen_gadget, 0, 3, [](PictureWindow* w, int32_t) { pen_slot_select(w, 0, 0); },
     [](PictureWindow* w, int32_t) { return w->pen_page; }, 3},
    // The shadow mask shows the pen colours' signal colours on the canvas.
    {"paint_shadow_toggle", kToolDraw, [](SidePanel& p, int32_t) { return &p.shadow.gadget.gadget; }, 0, 0,
     [](PictureWindow* w, int32_t) {
       w->panel.shadow.value.choice = 0;
       shadow_mode_apply(w, 1);
     },
     [](PictureWindow* w, int32_t) { return w->state.layer_view_mode; }, 1},
    // Undo drops the fill and repeat rectangles.
    {"undo", kToolFill, [](SidePanel& p, int32_t) { return &p.undo.gadget.gadget; }, 0, 0,
     [](PictureWindow* w, int32_t) { w->state.flags |= 0x40000 | 0x80000; },
     [](PictureWindow* w, int32_t) { return int32_t(w->state.flags & (0x40000 | 0x80000)); }, 0},
    {"layer_3", kToolDraw, [](SidePanel& p, int32_t) { return &p.sublayer.gadget.gadget; }, 2, 0,
     [](PictureWindow* w, int32_t) { draw_layer_select(&w->state, 0); },
     [](PictureWindow* w, int32_t) { return w->state.draw_layer; }, 2},
    {"paint_sub", kToolMask, [](SidePanel& p, int32_t) { return &p.action.gadget.gadget; }, 2, 0,
     [](PictureWindow* w, int32_t) {
       w->panel.action.value.choice = 0;
       w->state.combine_mode = 0;
     },
     [](PictureWindow* w, int32_t) { return w->state.combine_mode; }, 2},
    {"paint_common", kToolMask, [](SidePanel& p, int32_t) { return &p.action.gadget.gadget; }, 3, 0,
     [](PictureWindow* w, int32_t) {
       w->panel.action.value.choice = 0;
       w->state.combine_mode = 0;
     },
     [](PictureWindow* w, int32_t) { return w->state.combine_mode; }, 3},
    {"paint_closure_toggle", kToolFill, [](SidePanel& p, int32_t) { return &p.closure.gadget.gadget; }, 0, 0,
     [](PictureWindow* w, int32_t) { w->panel.closure.value.choice = 0; },
     [](PictureWindow* w, int32_t) { return int32_t(w->panel.closure.value.choice); }, 1},
    // Invert over no selection selects everything; Deselect removes it; "Floating selection"
    // lifts the selection into a floating piece.
    {"invert", kToolMask, [](SidePanel& p, int32_t) { return &p.invert.gadget.gadget; }, 0, 0,
     [](PictureWindow* w, int32_t) { select_nothing(w); },
     [](PictureWindow* w, int32_t) { return int32_t((w->state.flags & kPictureFlagSelectionActive) != 0); }, 1},
    {"clear", kToolMask, [](SidePanel& p, int32_t) { return &p.deselect.gadget.gadget; }, 0, 0,
     [](PictureWindow* w, int32_t) { select_everything(w); },
     [](PictureWindow* w, int32_t) { return int32_t((w->state.flags & kPictureFlagSelectionActive) != 0); }, 0},
    {"paint_mask_to_select", kToolMask, [](SidePanel& p, int32_t) { return &p.floating.gadget.gadget; }, 0, 0,
     [](PictureWindow* w, int32_t) {
       select_nothing(w);
       select_everything(w);
     },
     [](PictureWindow* w, int32_t) { return int32_t(w->state.piece_mask != nullptr); }, 1},
    // "Select" pressed itself selects from the picture.
    {"paint_set_mask", kToolMask, [](SidePanel& p, int32_t) { return &p.select.gadget.gadget; }, 0, 0,
     [](PictureWindow* w, int32_t) { select_nothing(w); },
     [](PictureWindow* w, int32_t) { return int32_t((w->state.flags & kPictureFlagSelectionActive) != 0); }, 1},
    // "Fill" paints the pen colour over the selection.
    {"paint_region_fill", kToolMask, [](SidePanel& p, int32_t) { return &p.region_fill.gadget.gadget; }, 0, 0,
     [](PictureWindow* w, int32_t) {
       PictureWindowState& s = w->state;
       // An earlier fill is taken back first.
       if (s.canvas_map.buffer[5 * s.canvas_width + 5] != kTablePaper) {
         picture_compose(&s, nullptr, kCommitDecode);
         w->input.canvas_stale = true;
         canvas_ensure(&s);
       }
       select_nothing(w);
       select_everything(w);
     },
     [](PictureWindow* w, int32_t) {
       const PictureWindowState& s = w->state;
       return int32_t(s.canvas_map.buffer[5 * s.canvas_width + 5] != kTablePaper);
     },
     1},
};

class PanelActionTableTest : public PictureWindowTest {
 protected:
  PictureWindow* open_table_item() {
    const ObjectId item = picture_item("table", std::vector<uint32_t>(size_t(kTableW) * kTableH, kTablePaper), kTableW, kTableH);
    PictureWindow* w = open_on_item(item);
    if (!w) return nullptr;
    w->paint_panel_extent = 760;
    EXPECT_EQ(level_window_layout(level_), STATUS_OK);
    for (int32_t& s : picture_settings()->slots) s = -1;
    picture_settings()->slots[0] = w->current_slot;
    return w;
  }
  void press(const BoundKey& k) {
    const KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L), control = XKeysymToKeycode(observer_, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(observer_, k.sym);
    if (k.shift) XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
    if (k.control) XTestFakeKeyEvent(observer_, control, True, CurrentTime);
    XTestFakeKeyEvent(observer_, code, True, CurrentTime);
    XTestFakeKeyEvent(observer_, code, False, CurrentTime);
    if (k.control) XTestFakeKeyEvent(observer_, control, False, CurrentTime);
    if (k.shift) XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
    XFlush(observer_);
  }
  // Waits until the row's state reads what its action gives, for as long as the X server takes
  // to hand the click or key over under load; the check after it names a row that never does.
  Step settled(PictureWindow* w, const PanelActionCase* row) {
    return ProgramFixture::settled([w, row] { return row->read(w, row->arg) == row->want; });
  }
};

TEST_F(PanelActionTableTest, EachGadgetAndItsKeyGiveTheirAction) {
  PictureWindow* w = open_table_item();
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  std::vector<std::string> keyless;
  std::vector<Step> steps = focused();
  for (const PanelActionCase& c : kPanelActionCases) {
    const PanelActionCase* row = &c;
    // The page that shows the gadget, and the state before the click.
    steps.push_back(act([this, w, row] {
      xtest_move_to(observer_, xid(), 2, 2);
      if (row->tool != kToolNone && w->state.tool_page != row->tool) tool_page_switch(w, row->tool, 0);
      row->prepare(w, row->arg);
    }, 8));
    steps.push_back(until([&p, row] {
      const GadgetRecord* g = row->gadget(p, row->arg);
      return shown(*g) && (g->flags & GADGET_ACTIVE) != 0;
    }, 2));
    if (row->entry > 0) {
      ButtonGadget* menu = reinterpret_cast<ButtonGadget*>(row->gadget(p, row->arg));
      for (Step& s : popup_choose(xid(), *menu, row->entry)) steps.push_back(std::move(s));
    } else {
      steps.push_back(act([this, &p, row] { click_gadget(xid(), *row->gadget(p, row->arg)); }, 15));
    }
    steps.push_back(settled(w, row));
    steps.push_back(act([w, row] { EXPECT_EQ(row->read(w, row->arg), row->want) << row->action << ": the click"; }, 1));
    // The same from the key bound to the action.
    steps.push_back(act([this, w, row, &keyless] {
      row->prepare(w, row->arg);
      BoundKey k{};
      if (!key_bound_to(action_by_name(row->action), &k)) {
        keyless.push_back(row->action);
        return;
      }
      const GadgetRecord* g = row->gadget(w->panel, row->arg);
      // The pointer rests over the canvas side, away from the gadget.
      xtest_move_to(observer_, xid(), g->box.rect.x1 - 4 > 0 ? g->box.rect.x1 - 4 : 2, 4);
      press(k);
    }, 1));
    steps.push_back(settled(w, row));
    steps.push_back(act([w, row, &keyless] {
      if (!keyless.empty() && keyless.back() == row->action) return;
      BoundKey k{};
      key_bound_to(action_by_name(row->action), &k);
      EXPECT_EQ(row->read(w, row->arg), row->want)
          << row->action << ": the key " << XKeysymToString(k.sym) << (k.shift ? " with Shift" : "")
          << (k.control ? " with Control" : "");
    }, 1));
  }
  steps.push_back(act([this] { EXPECT_GT(screenshot(xid(), "panel_action_table"), 0); }, 1));
  ASSERT_TRUE(run_steps(steps, 60000));
  for (const std::string& a : keyless) ADD_FAILURE() << a << " has no key bound in the paint context";
}

}  // namespace

namespace {

// The keys with no gadget of their own: the erase over the selection, then the new-picture
// dialog opened and closed again by its key.
TEST_F(PanelActionTableTest, TheEraseAndDialogKeysAct) {
  PictureWindow* w = open_table_item();
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  BoundKey erase{}, dialog{};
  ASSERT_TRUE(key_bound_to(action_by_name("paint_region_erase"), &erase));
  ASSERT_TRUE(key_bound_to(action_by_name("paint_new_picture_dialog"), &dialog));
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    tool_page_switch(w, kToolMask, 0);
    select_everything(w);
    xtest_move_to(observer_, xid(), 2, 2);
    press(erase);
  }));
  steps.push_back(act([&] {
    const uint32_t word = s.canvas_map.buffer[5 * s.canvas_width + 5];
    EXPECT_NE(word, kTablePaper) << "erased";
    EXPECT_EQ(word >> 24, 0u) << "to transparent";
    press(dialog);
  }));
  steps.push_back(until([&] { return s.new_picture_dialog != nullptr; }, 5));
  steps.push_back(act([&] { press(dialog); }));
  steps.push_back(until([&] { return s.new_picture_dialog == nullptr; }, 5));
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace
