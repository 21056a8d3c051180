// The camera window's top row, output buttons and parameter panel: the gadget table, building and
// releasing, the layout of each panel mode, mode changes, enable states and the values shown.
#include "windows/camera/mover_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "camera/mover_records.h"
#include "compositor/display_settings.h"
#include "compositor/fx_module.h"
#include "files/config_load.h"
#include "files/message_texts.h"
#include "files/rights_file.h"
#include "foundation/class_registry.h"
#include "foundation/key_map.h"
#include "foundation/tag.h"
#include "gui/theme.h"
#include "gui/gadget_measure.h"
#include "gui/window_paint.h"
#include "scene/object_store.h"
#include "scene/xsheet_ops.h"
#include "windows/camera/camera_window_state.h"
#include "windows/dialog_parts.h"

namespace {

// The kind decides which member of a CameraGadget is in use: kCheck the check, kSlider the slider
// with its range, kNumber and kText the input, and the remaining kinds the button, differing only
// in their init call. A new kind needs a case in gadget_make, and one in gadget_show and
// mover_panel_release too unless it is a button, since their default cases treat it as one.
enum class Kind { kCheck, kPush, kEdit, kDanger, kToggle, kChoice, kMenu, kFile, kSlider, kNumber, kText };
// Tested by present() each time the gadgets are built. A gadget whose condition fails is not made:
// its made pointer stays null, and camera_gadget then answers null for its code as if it were not
// in the table.
enum class When { kAlways, kPrint, kRender, kRead, kWrite, kCache };

// One row of the gadget table. Row i describes panel.gadgets[i], so both arrays are walked with
// the same index and kind_of can get back from a gadget to its row.
struct Spec {
  uint32_t code;
  Kind kind;
  uint32_t caption;      // 0: the choices alone
  uint32_t choices[10];  // text ids, 0 ends
  // Name of the key map action the gadget stands for, looked up with action_by_name when the
  // gadget is made. With null the gadget's action field is left as its init call set it.
  const char* action;
  When when;
};

// In the order the gadgets are linked into the window.
const Spec kSpecs[] = {
    {kCamOverlayCheck, Kind::kCheck, 11265, {}, "mover_overlay_toggle", When::kAlways},
    {kCamOverlayInput, Kind::kText, 0, {}, nullptr, When::kAlways},
    {kCamSheetMode, Kind::kCheck, 11267, {}, "xsheet_mode", When::kAlways},
    {kCamOriginalPictures, Kind::kCheck, 12335, {}, nullptr, When::kCache},
    {kCamShowGrid, Kind::kCheck, 11269, {}, "mover_grid_toggle", When::kAlways},
    {kCamResetView, Kind::kPush, 11271, {}, "mover_base_pos", When::kAlways},
    {kCamFrameInput, Kind::kNumber, 0, {}, nullptr, When::kAlways},
    {kCamStereo, Kind::kMenu, 0,
     {12387, 12391, 12393, 12395, 12397, 12399, 12401, 12403, 12405, 12407}, nullptr, When::kAlways},
    {kCamPrint, Kind::kPush, 11283, {}, "print", When::kPrint},
    {kCamFinalQuality, Kind::kPush, 12291, {}, "mover_render_frame", When::kRender},
    {kMoverPanelCentralView, Kind::kCheck, 11285, {}, "mover_central_toggle", When::kAlways},
    {kMoverPanelUndo, Kind::kPush, 11287, {}, "undo", When::kAlways},
    {kMoverPanelLevel3d, Kind::kToggle, 11397, {}, "mover_3d", When::kAlways},
    {kMoverPanelNoise, Kind::kPush, 11293, {}, "mover_noise", When::kAlways},
    {kMoverPanelClear, Kind::kDanger, 11303, {}, "mover_clear_path", When::kAlways},
    {kMoverPanelOverlayAlone, Kind::kPush, 11305, {}, nullptr, When::kAlways},
    {kMoverPanelCapture, Kind::kEdit, 11289, {}, "mover_capture", When::kAlways},
    {kMoverPanelConvert, Kind::kPush, 11291, {}, nullptr, When::kAlways},
    {kMoverPanelFieldMotion, Kind::kCheck, 11307, {}, nullptr, When::kAlways},
    {kMoverPanelInterlaced, Kind::kCheck, 11309, {}, nullptr, When::kAlways},
    {kMoverPanelRelativeRotation, Kind::kCheck, 11275, {}, nullptr, When::kAlways},
    {kMoverPanelBalancedMotion, Kind::kCheck, 11277, {}, nullptr, When::kAlways},
    {kMoverPanelBalancedScale, Kind::kCheck, 11279, {}, nullptr, When::kAlways},
    {kMoverPanelApply3d, Kind::kCheck, 11395, {}, nullptr, When::kAlways},
    {kMoverPanelPanScan, Kind::kToggle, 11387, {}, "mover_pan_scan", When::kAlways},
    {kMoverPanelFreehand, Kind::kCheck, 11389, {}, nullptr, When::kAlways},
    {kMoverPanelNewPath, Kind::kPush, 11391, {}, "mover_new", When::kAlways},
    {kMoverPanelStart, Kind::kNumber, 0, {}, nullptr, When::kAlways},
    {kMoverPanelLength, Kind::kNumber, 0, {}, nullptr, When::kAlways},
    {kMoverPanelInsert, Kind::kChoice, 11299, {11441, 11447}, "mover_split", When::kAlways},
    {kMoverPanelDelete, Kind::kDanger, 11301, {}, "mover_delete", When::kAlways},
    {kMoverPanelSplit, Kind::kChoice, 11311, {11441, 11443, 11447, 11445}, "mover_split", When::kAlways},
    {kMoverPanelExtend, Kind::kPush, 11315, {}, "mover_extend", When::kAlways},
    {kMoverPanelSegmentType, Kind::kMenu, 0, {11473, 11475, 11477}, nullptr, When::kAlways},
    {kMoverPanelSubdivision, Kind::kMenu, 0, {11489, 11491, 11493, 11495}, nullptr, When::kAlways},
    {kMoverPanelKeepScale, Kind::kCheck, 11399, {}, nullptr, When::kAlways},
    {kMoverPanelMotionSpeed, Kind::kSlider, 0, {}, nullptr, When::kAlways},
    {kMoverPanelScaleSpeed, Kind::kSlider, 0, {}, nullptr, When::kAlways},
    {kMoverPanelRotationSpeed, Kind::kSlider, 0, {}, nullptr, When::kAlways},
    {kMoverPanelMotionInput, Kind::kNumber, 0, {}, nullptr, When::kAlways},
    {kMoverPanelScaleInput, Kind::kNumber, 0, {}, nullptr, When::kAlways},
    {kMoverPanelRotationInput, Kind::kNumber, 0, {}, nullptr, When::kAlways},
    {kMoverPanelComplementer, Kind::kCheck, 11337, {}, nullptr, When::kAlways},
    {kMoverPanelPosition, Kind::kMenu, 0, {}, nullptr, When::kAlways},
    {kMoverPanelKeyPosition, Kind::kCheck, 11339, {}, "mover_key_toggle", When::kAlways},
    {kMoverPanelFixed, Kind::kCheck, 11341, {}, "mover_fixed_toggle", When::kAlways},
    {kMoverPanelFlip, Kind::kPush, 11351, {}, nullptr, When::kAlways},
    {kMoverPanelLoad, Kind::kFile, 11377, {}, nullptr, When::kRead},
    {kMoverPanelSave, Kind::kFile, 11379, {}, nullptr, When::kWrite},
    {kMoverPanelRevert, Kind::kChoice, 11385, {4215, 4217}, nullptr, When::kAlways},
    {kMoverPanelTranspose, Kind::kCheck, 11353, {}, nullptr, When::kAlways},
    {kMoverPanelTransposeMenuOn, Kind::kCheck, 11355, {}, nullptr, When::kAlways},
    {kMoverPanelPictureContent, Kind::kMenu, 0,
     {11357, 11359, 11361, 11363, 11365, 11367, 11369, 11371, 11373}, nullptr, When::kAlways},
    {kMoverPanelBaseOffset, Kind::kCheck, 11375, {}, nullptr, When::kAlways},
};
constexpr int32_t kSpecCount = int32_t(sizeof kSpecs / sizeof kSpecs[0]);
// The gadgets live in a fixed array of kCameraGadgetCount entries indexed by table row, so a
// longer table would write past its end.
static_assert(kSpecCount <= kCameraGadgetCount, "the gadget table outgrew the panel");

// Labels: the four value inputs, "Start:", "Length:", the three speeds, "Stereoscopic:".
enum LabelIndex { kLabelValue0 = 0, kLabelStart = 4, kLabelLength = 5, kLabelSpeed0 = 6,
                  // These are indexes into panel.labels, label_values and kLabelTexts alike. The
                  // first four labels belong to value_inputs[0] to [3], and the three speed labels
                  // follow the order motion, scale, rotation that the sliders are placed in.
                  kLabelStereo = 9 };
// In LabelIndex order. The first four are only starting texts: value_labels_set replaces them with
// the ones of the panel mode.
constexpr uint32_t kLabelTexts[kCameraLabelCount] = {11321, 11323, 11325, 11327, 11295,
                                                     11297, 11329, 11331, 11333, 12385};

// The texts of the four value input labels by panel mode (0: the label is not shown).
void value_label_ids(uint32_t mode, uint32_t ids[4]) {
  // Each table holds the texts for one meaning of the four inputs. Modes that share a meaning
  // share a table and differ only in how many entries they use.
  static const uint32_t kPeg[4] = {11343, 11345, 11347, 11349};
  static const uint32_t kPlace[4] = {11321, 11323, 11325, 11327};
  static const uint32_t kDelta[4] = {11401, 11403, 11405, 11407};
  const uint32_t* from = nullptr;
  std::fill_n(ids, 4, 0u);
  switch (mode) {
    case 1: case 4: from = kPeg; break;
    case 2: case 3: case 5: case 6: case 9: case 10: case 13: case 14: from = kPlace; break;
    case 7: from = kDelta; break;
    case 11: ids[0] = 11313; return;  // "At percent:"
    case 12: ids[0] = 11335; return;  // "Radius:"
    default: return;
  }
  // Only as many ids as the mode has inputs are copied, and the others keep the 0 written above.
  // The modes that reach this point have all set from, because modes 11 and 12 and the default
  // return earlier.
  const int32_t n = panel_mode_inputs(int32_t(mode));
  for (int32_t i = 0; i < n; ++i) ids[i] = from[i];
}

// In the rights word a set bit takes the right away, so a gadget is present while its bit is
// clear.
bool present(When when, uint32_t rights) {
  switch (when) {
    case When::kAlways: return true;
    // Printing also needs a handler class registered under these two tags. Without one the button
    // is not made, even when the right is there.
    case When::kPrint: {
      ClassRecord* record = nullptr;
      return !(rights & kRightPrint) &&
             class_handler_find(make_tag("PRFB"), make_tag("HWFB"), &record) != nullptr;
    }
    case When::kRender: return !(rights & kRightRender);
    case When::kRead: return !(rights & kRightReadFromFile);
    case When::kWrite: return !(rights & kRightWriteToFile);
    case When::kCache: {
      // "Original pictures" only while the picture cache keeps reduced copies.
      uint32_t sizes[2] = {0, 0};
      // sizes starts at zero, so if the call leaves the second entry alone the check box is not
      // made.
      cache_settings(nullptr, sizes, 1, 0);
      return sizes[1] > 1;
    }
  }
  return false;
}

// Hiding needs both steps: the empty rectangle takes the gadget's place away, and the cleared flag
// makes gadget_show's callers and gadgets_update pass over it. put() undoes both when a layout
// places the gadget again.
void hide(GadgetRecord* g) {
  g->box.rect = Rect{0, 0, 0, 0};
  g->flags &= ~GADGET_ACTIVE;
}

Kind kind_of(const CameraWindowState* s, const CameraGadget* g) {
  // The pointer difference is the table row, so g has to be an element of this window's
  // panel.gadgets and not a copy.
  return kSpecs[g - s->panel.gadgets].kind;
}

// Redraws a gadget with its value (and its layout after a move).
void gadget_show(CameraWindowState* s, CameraGadget* g) {
  // A gadget that was not made has no initialised control behind it, so it must not reach the
  // update calls.
  if (!g || !g->made) return;
  switch (kind_of(s, g)) {
    case Kind::kCheck: control_update(&g->check); break;
    case Kind::kSlider: scroller_update(&g->slider); break;
    case Kind::kNumber:
    case Kind::kText: input_update(&g->input); break;
    default: button_update(&g->button); break;
  }
}

// The stereoscopic choice a new window starts with: normal view, or with levels that show one
// eye only the display settings' stereo mode when it is one of the combined views (4 to 9),
// else "Mixed eyes".
uint32_t stereo_choice_initial(XsheetRecord* xsheet) {
  // The result is an index into the stereoscopic menu's ten choices. With stereo levels, a display
  // mode of 7 starts the menu at 7, while a mode of 2, or missing settings (taken as 0), start it
  // at 3.
  if (!xsheet_has_stereo_levels(xsheet)) return 0;
  const FxSettings* settings = fx_settings();
  const uint32_t mode = settings ? settings->stereo_mode : 0;
  return mode >= 4 && mode <= 9 ? mode : 3;
}

bool gadget_make(CameraWindowState* s, CameraGadget* g, const Spec& spec, uint32_t rights,
                 bool rebuild) {
  WindowRecord* window = &s->level->window;
  // Cleared before the presence test, because a rebuild may find the condition changed. A pointer
  // left from the earlier build would make the absent gadget look usable.
  g->made = nullptr;
  if (!present(spec.when, rights)) return false;
  // A rebuild makes the controls anew but carries over the user's choice, which lives in the value
  // record and not in the control.
  uint32_t kept = rebuild ? g->value.choice : 0;
  // These three start from 0 at each build, whatever they showed before.
  if (spec.code == kMoverPanelLevel3d || spec.code == kMoverPanelPanScan || spec.code == kMoverPanelRevert) kept = 0;
  // Only a new window takes the starting choice from the levels and display settings. On a rebuild
  // the choice made in the menu wins.
  if (spec.code == kCamStereo && !rebuild) kept = stereo_choice_initial(s->level->xsheet);
  int32_t n = 0;
  if (spec.caption) g->texts[n++] = message_text_or_empty(spec.caption);
  // A 0 ends the choices early, but a full row has no 0: the stereoscopic menu uses all ten
  // entries and the loop ends with the array.
  for (uint32_t id : spec.choices) {
    if (!id) break;
    g->texts[n++] = message_text_or_empty(id);
  }
  // The null ends the list for a control that reads it as an array. The caption, when there is
  // one, is entry 0 and the choices follow it, so "Insert" with two choices gives three texts and
  // then the null.
  g->texts[n] = nullptr;
  // A menu is passed as a list however many texts it has. For other kinds a single text is passed
  // directly, and none at all as an empty string.
  const bool list = n > 1 || spec.kind == Kind::kMenu;
  // The value points into the gadget's own texts array, and the control in turn gets the address
  // of the value. The CameraGadget must therefore stay where it is for as long as the control is
  // in use.
  g->value = GadgetValue{spec.code, kept, list ? VALUE_ARRAY_RAW : VALUE_TEXT_RAW,
                         list ? static_cast<const void*>(g->texts)
                              : static_cast<const void*>(n ? g->texts[0] : "")};
  switch (spec.kind) {
    case Kind::kCheck: g->made = &control_init(&g->check, &g->value, window)->gadget; break;
    case Kind::kPush: g->made = &button_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kEdit: g->made = &button_edit_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kDanger: g->made = &button_danger_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kFile: g->made = &button_file_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kToggle: g->made = &button_toggle_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kChoice: g->made = &button_choice_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kMenu:
      // The table has no texts for this menu, since its entries depend on the path. It reads the
      // window's position_texts instead, which position_texts_fill rewrites whenever the path is
      // shown.
      if (spec.code == kMoverPanelPosition) g->value.source = s->panel.position_texts;
      g->made = &button_menu_init(&g->button, &g->value, window)->gadget;
      break;
    case Kind::kSlider:
      // The range is written again on each build, with the former position carried over on a
      // rebuild. The speeds are single bytes in the path records, hence the limits 0 and 255.
      g->range = RangeValue{spec.code, rebuild ? g->range.position : 0, 255, 0};
      g->made = &slider_init(&g->slider, &g->range, window)->gadget;
      // The step function gets only the slider, so step_data gives it the window state, from which
      // it reads the other two speeds.
      g->slider.step_fn = speed_slider_step;
      g->slider.step_data = s;
      break;
    case Kind::kNumber: {
      const bool frames = spec.code == kMoverPanelStart || spec.code == kMoverPanelLength;
      // The starting values are 1 for the frame input and "Start:", 20 for "Length:" and 0 for the
      // speed inputs.
      const uint32_t first = spec.code == kMoverPanelStart || spec.code == kCamFrameInput ? 1
                             : spec.code == kMoverPanelLength                         ? 20
                                                                                 : 0;
      // The frame input is bounded only by the signed 32-bit range, start and length by four
      // digits, and the speeds by the byte they are stored in.
      const uint32_t most = spec.code == kCamFrameInput ? 0x7FFFFFFFu : frames ? 9999u : 255u;
      // On a rebuild the number record is left alone, so the value shown, and its limits, survive
      // the new control.
      if (!rebuild) g->number = NumberValue{spec.code, first, most, 0};
      input_init(&g->input, &g->number, window);
      g->input.input_flags |= INPUT_NUMERIC;
      g->made = &g->input.gadget;
      break;
    }
    case Kind::kText:
      // The input edits overlay_name in the window state directly. The last field is one less than
      // the buffer, leaving room for the ending zero.
      g->text = TextValue{spec.code, 0, s->overlay_name, sizeof s->overlay_name,
                          sizeof s->overlay_name - 1};
      g->made = &input_init(&g->input, &g->text, window)->gadget;
      break;
  }
  if (spec.kind == Kind::kToggle && g->value.choice) g->button.button_flags |= BUTTON_ON;
  if (spec.action) g->made->action = action_by_name(spec.action);
  return true;
}

// The label texts of the four value inputs for the mode.
void value_labels_set(CameraWindowState* s, uint32_t mode) {
  // A label whose id is 0 keeps its former text. That does not show, because the layout hides all
  // four value labels first and places only as many as the mode uses.
  uint32_t ids[4];
  value_label_ids(mode, ids);
  for (int32_t i = 0; i < 4; ++i) {
    if (ids[i]) s->panel.label_values[i] = dialog_text_value(0, ids[i]);
  }
}

// Places a gadget at (x, y) in its own width (or the given one) and the row's height.
int32_t put(GadgetRecord* g, int32_t x, int32_t y, int32_t height, int32_t width = -1) {
  // A null gadget takes no room: x comes back unchanged, so callers can pass the result of
  // Layout::at without testing it. Callers that add the gap themselves still add it.
  if (!g) return x;
  // A negative width asks for the gadget's own width, which is its measured minimum plus 8 pixels.
  // A width of 0 is taken as given.
  const int32_t w = width >= 0 ? width : g->box.min_width + 8;
  g->box.rect = Rect{x, y, x + w, y + height};
  g->flags |= GADGET_ACTIVE;
  return x + w;
}

// What the placing functions share for one layout pass: the window, the gap between gadgets and
// the row height. It holds no position, so x and y are handed from call to call.
struct Layout {
  CameraWindowState* s;
  int32_t gap, row;
  GadgetRecord* at(uint32_t code) {
    CameraGadget* g = camera_gadget(s, code);
    return g ? g->made : nullptr;
  }
  // The same width put() would use by itself, so a caller can test for room before placing. An
  // absent gadget counts as 0.
  int32_t width(uint32_t code) {
    GadgetRecord* g = at(code);
    return g ? g->box.min_width + 8 : 0;
  }
};

int32_t label_width(CameraWindowState* s, int32_t i) {
  const int32_t own = s->panel.labels[i].gadget.box.min_width + 4;
  // The four value labels change their text with the mode. Using the width of the widest text for
  // all of them keeps the inputs from shifting sideways between modes.
  return i < 4 ? std::max(own, s->panel.value_label_width) : own;
}

// The value inputs with their labels: one row of as many as the mode uses when they fit, else
// rows of two. Answers the next row's top.
int32_t inputs_place(CameraWindowState* s, const Layout& l, int32_t x0, int32_t x1, int32_t y,
                     int32_t count) {
  const int32_t input_w = std::max(gui_scale(70), 40);
  int32_t label_w = 0;
  for (int32_t i = 0; i < count; ++i) label_w = std::max(label_w, label_width(s, i));
  // The test asks for room for five pairs whatever the count, so modes with fewer inputs change to
  // two a row at the same width. With a gap of 4, inputs of 70 and labels of 60 the limit is 36 +
  // 350 + 300 = 686 pixels.
  const bool one_row = x1 - x0 >= 9 * l.gap + 5 * input_w + 5 * label_w;
  int32_t per_row = one_row ? count : std::min(count, 2);
  // Two a row only while both pairs fit in the box; a single pair narrows its input to the box.
  if (per_row == 2 && x1 - x0 < 2 * (label_w + input_w + 2 * l.gap)) per_row = 1;
  // Used only when there is one pair a row. With labels of 60 and a gap of 4, a box 120 wide
  // leaves 120 - 60 - 8 = 52 for the input. The lower bound keeps the width positive in a box
  // narrower than its label.
  const int32_t width = std::clamp(x1 - x0 - label_w - 2 * l.gap, 1, input_w);
  int32_t x = x0;
  for (int32_t i = 0; i < count; ++i) {
    // The step to a new row comes before placing, so a count that fills the last row exactly does
    // not leave an empty one. The max guards the remainder against a count of 0.
    if (i > 0 && i % std::max(per_row, 1) == 0) {
      y += l.row + l.gap;
      x = x0;
    }
    x = put(&s->panel.labels[i].gadget, x, y, l.row, label_w) + l.gap;
    x = put(&s->value_inputs[i].gadget, x, y, l.row, per_row == 1 ? width : input_w) + l.gap;
  }
  return y + l.row + l.gap;
}

int32_t row_place(Layout& l, int32_t x, int32_t y, std::initializer_list<uint32_t> codes) {
  for (uint32_t code : codes) {
    // Absent gadgets are passed over with their gap, so the ones after them close up. The row does
    // not wrap, and the x returned already includes the gap for whatever comes next.
    if (GadgetRecord* g = l.at(code)) x = put(g, x, y, l.row) + l.gap;
  }
  return x;
}

// Gadgets in rows from the box's left edge, a new row when the next one does not fit; answers
// the top of the row after them.
int32_t flow_place(Layout& l, const Rect& box, int32_t y, std::initializer_list<uint32_t> codes) {
  int32_t x = box.x1;
  for (uint32_t code : codes) {
    GadgetRecord* g = l.at(code);
    if (!g) continue;
    // A gadget wider than the box is cut to the box width, or it would run out of the box even on
    // a row of its own.
    const int32_t w = std::min(l.width(code), box.x2 - box.x1);
    // The first gadget of a row is never moved down. Without the x > box.x1 test a gadget that
    // fills the whole box would leave an empty row above it.
    if (x > box.x1 && x + w > box.x2) {
      x = box.x1;
      y += l.row + l.gap;
    }
    x = put(g, x, y, l.row, w) + l.gap;
  }
  return y + l.row + l.gap;
}

// The mode-specific gadgets in the mode box.
void mode_box_place(CameraWindowState* s, Layout& l, const Rect& box, uint32_t mode,
                    const PanelContext& context) {
  const int32_t x0 = box.x1, x1 = box.x2;
  int32_t y = box.y1;
  const int32_t inputs = panel_mode_inputs(int32_t(mode));
  switch (mode) {
    case 0:
      // Without a mover on the camera row there is nothing to edit yet, so the two ways of
      // starting a path are offered here. For modes 1 to 8 common_box_place shows them instead.
      if (context.camera_row_without_mover) row_place(l, x0, y, {kMoverPanelFreehand, kMoverPanelNewPath});
      break;
    case 1: case 2: case 3: case 4: case 5: case 6: {
      // "Transpose", the vector menus and "Base offset" (at the right) along a row, going on
      // in the next row where the box ends.
      int32_t x = row_place(l, x0, y, {kMoverPanelTranspose});
      // It changes x and y of the enclosing case by reference. Nothing moves while the row is
      // still empty, so an oversized group stays on the first row.
      const auto room_for = [&](int32_t w) {
        if (x > x0 && x + w > x1) {
          x = x0;
          y += l.row + l.gap;
        }
      };
      if (mode >= 4) {
        // The check box and its menu are measured together so that they wrap as a pair and the
        // menu is never alone on the next row.
        room_for(l.width(kMoverPanelTransposeMenuOn) + l.gap + l.width(kMoverPanelPictureContent));
        x = row_place(l, x, y, {kMoverPanelTransposeMenuOn, kMoverPanelPictureContent});
      }
      if (GadgetRecord* g = l.at(kMoverPanelBaseOffset)) {
        room_for(l.width(kMoverPanelBaseOffset));
        // Aligned to the right edge, but never over what is already on the row. In a box from 0 to
        // 400 a width of 90 gives a left edge of 310, unless the gadgets before it end further
        // right.
        put(g, std::max(x, x1 - l.width(kMoverPanelBaseOffset)), y, l.row);
      }
      y = inputs_place(s, l, x0, x1, y + l.row + l.gap, inputs);
      if (mode == 1 || mode == 4) {
        row_place(l, x0, y, {kMoverPanelRevert, kMoverPanelFlip});
        y += l.row + l.gap;
      }
      row_place(l, x0, y, {kMoverPanelLoad, kMoverPanelSave});
      break;
    }
    case 7:
      y = inputs_place(s, l, x0, x1, y, inputs);
      row_place(l, x0, y, {kMoverPanelKeepScale});
      y += l.row + l.gap;
      row_place(l, x0, y, {kMoverPanelRevert, kMoverPanelLoad, kMoverPanelSave});
      break;
    case 9: case 10: {
      row_place(l, x0, y, {mode == 9 ? kMoverPanelInsert : kMoverPanelPosition});
      // "Extend" and "Delete" side by side, "Delete" ending at the middle of the box at most.
      const int32_t pair = l.width(kMoverPanelExtend) + l.gap + l.width(kMoverPanelDelete);
      const int32_t first = mode == 9 ? l.width(kMoverPanelInsert) : l.width(kMoverPanelPosition);
      // The pair normally ends at the middle of the box, but the first gadget's width has
      // precedence. In a box from 0 to 600 with a pair of 164 and a gap of 4, a first gadget of
      // 100 gives max(104, 136) = 136, and one of 180 gives 184.
      const int32_t x = std::max(x0 + first + l.gap, (x0 + x1) / 2 - pair);
      row_place(l, x, y, {kMoverPanelExtend, kMoverPanelDelete});
      y = inputs_place(s, l, x0, x1, y + l.row + l.gap, inputs);
      row_place(l, x0, y, {kMoverPanelKeyPosition, kMoverPanelFixed});
      y += l.row + l.gap;
      if (mode == 10) {
        const uint32_t sliders[3] = {kMoverPanelMotionSpeed, kMoverPanelScaleSpeed, kMoverPanelRotationSpeed};
        const uint32_t numbers[3] = {kMoverPanelMotionInput, kMoverPanelScaleInput, kMoverPanelRotationInput};
        int32_t lw = 0;
        // One width for the three labels lines up the left edges of the sliders below each other.
        for (int32_t i = 0; i < 3; ++i) lw = std::max(lw, label_width(s, kLabelSpeed0 + i));
        const int32_t number_w = std::max(gui_scale(40), 30);
        for (int32_t i = 0; i < 3; ++i) {
          int32_t x = put(&s->panel.labels[kLabelSpeed0 + i].gadget, x0, y, l.row, lw) + l.gap;
          // The slider takes what the label and the number leave. In a very narrow box it stays 10
          // pixels wide, and the number is then pushed past the box edge.
          const int32_t slider_w = std::max(x1 - x - number_w - l.gap, 10);
          x = put(l.at(sliders[i]), x, y, l.row, slider_w) + l.gap;
          put(l.at(numbers[i]), x, y, l.row, number_w);
          y += l.row + l.gap;
        }
      }
      row_place(l, x0, y, {kMoverPanelLoad, kMoverPanelSave});
      break;
    }
    case 11:
      y = inputs_place(s, l, x0, x1, y, inputs);
      y = flow_place(l, box, y, {kMoverPanelPosition, kMoverPanelDelete, kMoverPanelSplit});
      for (int32_t i = 0; i < 2; ++i) {
        // The two segment labels are kept apart from panel.labels and take their own widths, so
        // the menus after them need not line up.
        const int32_t x = put(&s->panel.segment_labels[i].gadget, x0, y, l.row) + l.gap;
        row_place(l, x, y, {i == 0 ? kMoverPanelSegmentType : kMoverPanelSubdivision});
        y += l.row + l.gap;
      }
      break;
    case 12:
      y = inputs_place(s, l, x0, x1, y, inputs);
      row_place(l, x0, y, {kMoverPanelComplementer});
      break;
    case 13: case 14:
      inputs_place(s, l, x0, x1, y, inputs);
      break;
    default:
      break;
  }
}

// The common set: "Central view", the push-button row, "Start:"/"Length:", the check-box grid and
// "Undo" at the bottom.
void common_box_place(CameraWindowState* s, Layout& l, const Rect& box, uint32_t mode,
                      const PanelContext& context) {
  int32_t y = box.y1;
  int32_t x = box.x1;
  if (context.row_is_level) x = row_place(l, x, y, {kMoverPanelLevel3d});
  row_place(l, x, y, {kMoverPanelCentralView});
  y += l.row + l.gap;
  if (mode <= 8) {
    // Mode 0 is left out because mode_box_place has already put the same two gadgets in the mode
    // box. A gadget has a single rectangle, so placing it here too would move it.
    if (context.camera_row_without_mover && mode != 0) {
      row_place(l, box.x1, y, {kMoverPanelFreehand, kMoverPanelNewPath});
    }
  } else {
    // The two share one place in the row: clearing applies to the temporary path of a camera row
    // without a mover, and the other button is shown in the remaining cases.
    const uint32_t second = context.camera_row_without_mover ? kMoverPanelClear : kMoverPanelOverlayAlone;
    if (mode >= 10) y = flow_place(l, box, y, {kMoverPanelCapture, second, kMoverPanelConvert, kMoverPanelNoise});
    else y = flow_place(l, box, y, {kMoverPanelCapture, second, kMoverPanelNoise});
    if (context.on_camera_row) {
      const int32_t number_w = std::max(gui_scale(50), 36);
      int32_t xs = put(&s->panel.labels[kLabelStart].gadget, box.x1, y, l.row,
                       label_width(s, kLabelStart)) + l.gap;
      xs = put(l.at(kMoverPanelStart), xs, y, l.row, number_w) + 2 * l.gap;
      xs = put(&s->panel.labels[kLabelLength].gadget, xs, y, l.row, label_width(s, kLabelLength)) + l.gap;
      put(l.at(kMoverPanelLength), xs, y, l.row, number_w);
      y += l.row + l.gap;
    }
    // The check boxes and the Pan & Scan toggle in a centred grid.
    std::vector<GadgetRecord*> grid;
    for (uint32_t code : {kMoverPanelFieldMotion, kMoverPanelInterlaced, kMoverPanelRelativeRotation,
                          kMoverPanelBalancedMotion, kMoverPanelBalancedScale, kMoverPanelApply3d, kMoverPanelPanScan}) {
      const bool segment_flag = code == kMoverPanelRelativeRotation || code == kMoverPanelBalancedMotion ||
                                code == kMoverPanelBalancedScale;
      // These three flags are read from a path record, so mode 9 and below leave them out of the
      // grid. They stay hidden because panel_hide has run before.
      if (segment_flag && mode < 10) continue;
      if (GadgetRecord* g = l.at(code)) grid.push_back(g);
    }
    const int32_t count = int32_t(grid.size());
    const int32_t box_w = box.x2 - box.x1;
    int32_t widest = 1;
    for (GadgetRecord* g : grid) widest = std::max(widest, g->box.min_width + 8);
    // As many columns as fit; a short last row is avoided down to three columns.
    int32_t columns = std::clamp(box_w / widest, 1, std::max(count, 1));
    while (columns < count && columns > 3 && count % columns > 2) --columns;
    // More columns when the rows would run below "Undo".
    const int32_t rows_fit = std::max((box.y2 - y - l.row) / (l.row + l.gap), 1);
    // The division rounds up to the columns needed for the rows that fit. With 72 pixels left,
    // rows of 20 and a gap of 4, rows_fit is (72 - 20) / 24 = 2, and 7 gadgets need (7 + 1) / 2 =
    // 4 columns. The inner min keeps the columns from exceeding the gadgets.
    columns = std::max(columns, std::min((count + rows_fit - 1) / rows_fit, count));
    // When height has forced more columns than the width allows, the cells become narrower than
    // the widest gadget, so that the row still stays inside the box.
    const int32_t cell = std::min(widest, box_w / columns);
    const int32_t rows = (count + columns - 1) / std::max(columns, 1);
    const int32_t grid_h = rows * (l.row + l.gap);
    const int32_t undo_h = l.row;
    const int32_t left = std::max(box.y2 - y - grid_h - undo_h, 0);
    // A quarter of the spare height goes above the grid and the rest between it and "Undo". With
    // 72 pixels to spare the grid moves down by 18.
    y += left / 4;
    const int32_t gx = box.x1 + (box_w - columns * cell) / 2;
    for (int32_t i = 0; i < count; ++i) {
      put(grid[size_t(i)], gx + (i % columns) * cell, y + (i / columns) * (l.row + l.gap), l.row,
          cell - l.gap);
    }
    y += grid_h;
  }
  if (GadgetRecord* undo = l.at(kMoverPanelUndo)) {
    // "Undo" sits on the bottom edge of the box. When the rows above already reach further down it
    // follows them instead, so that it never covers them.
    const int32_t uy = std::max(y, box.y2 - l.row);
    put(undo, box.x1, uy, l.row);
  }
}

PanelContext context_of(CameraWindowState* s) {
  // The rights are read again for each context, so a layout follows the rights file as it is then,
  // while the presence of the gadgets dates from the last build.
  const uint32_t rights = read_rights_file();
  PanelContext c{};
  c.on_camera_row = (s->flags & kCamOnCameraRow) != 0;
  // The mover id is 0 when the row has no mover. This is the state in which a temporary path can
  // be drawn.
  c.camera_row_without_mover = c.on_camera_row && !s->mover_item_id;
  c.row_is_level = (s->flags & kCamRowIsLevel) != 0;
  c.may_read_file = !(rights & kRightReadFromFile);
  c.may_write_file = !(rights & kRightWriteToFile);
  return c;
}

// The common set of the panel's present mode: the codes after the mode-specific ones.
struct CommonSet {
  // The array holds the mode's own codes first and the common ones from first up to end. has()
  // searches only the second part, so a code of the mode box is not taken for a common one.
  uint32_t codes[kCameraGadgetCount];
  size_t first, end;
  bool has(uint32_t code) const {
    return std::find(codes + first, codes + end, code) != codes + end;
  }
};
CommonSet common_set_of(CameraWindowState* s) {
  CommonSet set{};
  // It answers for s->panel_mode as it is now, so a caller changing modes has to store the new
  // mode before asking.
  set.end = panel_mode_gadgets(int32_t(s->panel_mode), context_of(s), set.codes, &set.first);
  return set;
}

// Every panel gadget (the four value inputs and the labels included) hidden; with keep, the
// gadgets of the common set and their labels stay where they are.
void panel_hide(CameraWindowState* s, const CommonSet* keep) {
  // These belong to the top row and the output buttons, which have layout functions of their own.
  // Hiding them here would lose them, as mover_panel_layout does not place them again.
  static const uint32_t kRowCodes[] = {kCamOverlayCheck, kCamOverlayInput,     kCamSheetMode,
                                       kCamShowGrid,     kCamOriginalPictures, kCamResetView,
                                       kCamFrameInput,   kCamStereo,           kCamPrint,
                                       kCamFinalQuality};
  for (int32_t i = 0; i < kSpecCount; ++i) {
    CameraGadget& g = s->panel.gadgets[i];
    if (!g.made) continue;
    if (std::find(std::begin(kRowCodes), std::end(kRowCodes), kSpecs[i].code) != std::end(kRowCodes)) continue;
    if (keep && keep->has(kSpecs[i].code)) continue;
    hide(g.made);
  }
  for (int32_t i = 0; i < kCameraLabelCount; ++i) {
    if (i == kLabelStereo) continue;
    // "Start:" and "Length:" labels have no code of their own, so they are kept when the input
    // they describe is kept.
    if (keep && ((i == kLabelStart && keep->has(kMoverPanelStart)) || (i == kLabelLength && keep->has(kMoverPanelLength)))) continue;
    hide(&s->panel.labels[i].gadget);
  }
  for (LabelGadget& label : s->panel.segment_labels) hide(&label.gadget);
  // The value inputs are hidden even when the common set is kept, because they belong to the mode
  // box and their number changes with the mode.
  for (InputGadget& input : s->value_inputs) hide(&input.gadget);
}

void panel_hide_all(CameraWindowState* s) { panel_hide(s, nullptr); }

// The panel's two boxes: the mode-specific gadgets in the left 15/32, the common set in the rest.
int32_t panel_split(const Rect& area) { return area.x1 + (area.x2 - area.x1) * 15 / 32; }

// Finds the record of a point by walking from the start, since records differ in size. Record 0 is
// the first key, and record n is the segment that leads to point n. Null means the mover is no
// path or has no such record, which callers use as their test for "no next segment".
const uint8_t* path_record(AttributeRecord* head, uint32_t index) {
  PathView path;
  if (!head || mover_form(head) != kMoverPath || !mover_path_view(head, &path)) return nullptr;
  uint32_t offset = 0;
  for (uint32_t n = 0; n < index; ++n) {
    const uint8_t flags = path.data[offset + kKeyFlags];
    // The last segment is marked by a flag, so asking for a record after it stops here. The first
    // record is a plain key, and for it the segment count is tested instead.
    if (n > 0 && (flags & kPathLast)) return nullptr;
    const uint32_t next = n == 0 ? kKeySize : segment_record_size(path.data[offset + kKeyFlags]);
    if (n == 0 && path.segments == 0) return nullptr;
    offset += next;
    // At least a key's size must remain at the new offset, because callers read the key fields of
    // the record without a test of their own.
    if (offset + kKeySize > path.size) return nullptr;
  }
  return path.data + offset;
}

// The "Position %c" menu's entries for a path whose last point is last.
void position_texts_fill(CameraWindowState* s, uint32_t last) {
  // Points and the segments after them alternate, so point i is entry 2i and its segment is entry
  // 2i + 1. For a last point of 2 the entries are point 0, segment 0, point 1, segment 1, point 2.
  // mover_panel_refresh computes the menu's choice by the same rule.
  CameraPanel& p = s->panel;
  const char* point = message_text_or_empty(11460);
  const char* segment = message_text_or_empty(11458);
  uint32_t n = 0;
  for (uint32_t i = 0; i <= last && n + 1 < 64; ++i) {
    std::snprintf(p.position_entries[n], sizeof p.position_entries[n], point, int(i));
    p.position_texts[n] = p.position_entries[n];
    ++n;
    // No segment starts at the last point, so the list ends with a point.
    if (i == last) break;
    std::snprintf(p.position_entries[n], sizeof p.position_entries[n], segment, int(i));
    p.position_texts[n] = p.position_entries[n];
    ++n;
  }
  p.position_texts[n] = nullptr;
}

void choice_put(CameraWindowState* s, uint32_t code, uint32_t value, bool show) {
  CameraGadget* g = camera_gadget(s, code);
  // An unchanged value returns before any drawing, which keeps repeated refreshes from flickering.
  // A hidden gadget still gets the new value and shows it at the next layout.
  if (!g || g->value.choice == value) return;
  g->value.choice = value;
  if (show && (g->made->flags & GADGET_ACTIVE)) gadget_show(s, g);
}

void number_put(CameraWindowState* s, uint32_t code, uint32_t value, bool show) {
  CameraGadget* g = camera_gadget(s, code);
  if (!g || g->number.magnitude == value) return;
  // While the input has the focus the user may be typing in it, and a refresh must not replace the
  // text. The record keeps its old value too, so a later refresh still sees the difference.
  if (s->level->window.focus_gadget == g->made) return;
  g->number.magnitude = value;
  if (show && (g->made->flags & GADGET_ACTIVE)) gadget_show(s, g);
}

void slider_put(CameraWindowState* s, uint32_t code, uint32_t value, bool show) {
  CameraGadget* g = camera_gadget(s, code);
  if (!g || g->range.position == value) return;
  if (g->made->flags & GADGET_GRAB) return;  // not while it is dragged
  g->range.position = value;
  if (show && (g->made->flags & GADGET_ACTIVE)) gadget_show(s, g);
}

}  // namespace

// The way from a gadget code to its gadget. Null before the build, after the release, for an
// unknown code and for a gadget that was not made, so callers have to test it. A non-null answer
// has a valid made pointer.
CameraGadget* camera_gadget(CameraWindowState* s, uint32_t code) {
  if (!s->panel.built) return nullptr;
  for (int32_t i = 0; i < kSpecCount; ++i) {
    if (kSpecs[i].code == code) return s->panel.gadgets[i].made ? &s->panel.gadgets[i] : nullptr;
  }
  return nullptr;
}

uint32_t camera_gadget_code_of(CameraWindowState* s, const void* value) {
  if (!s->panel.built || !value) return 0;
  for (int32_t i = 0; i < kSpecCount; ++i) {
    const CameraGadget& g = s->panel.gadgets[i];
    // Matched by address and not by content: each control was given one of these four records at
    // its init. The result is 0 when the value belongs to none of the panel's gadgets.
    if (g.made && (value == &g.value || value == &g.number || value == &g.text || value == &g.range)) {
      return kSpecs[i].code;
    }
  }
  return 0;
}

uint32_t camera_gadget_value(CameraWindowState* s, uint32_t code) {
  CameraGadget* g = camera_gadget(s, code);
  // An absent gadget reads as 0, the same as a cleared check box. Sliders and numbers keep their
  // values in range and number, so this does not answer for them.
  return g ? g->value.choice : 0;
}

void camera_gadget_set(CameraWindowState* s, uint32_t code, uint32_t value) {
  CameraGadget* g = camera_gadget(s, code);
  if (!g) return;
  g->value.choice = value;
  if (kind_of(s, g) == Kind::kToggle) {
    // A toggle draws its pressed state from the button flag, so the flag has to follow the stored
    // choice before the gadget is drawn.
    if (value) g->button.button_flags |= BUTTON_ON;
    else g->button.button_flags &= ~BUTTON_ON;
  }
  if (g->made->flags & GADGET_ACTIVE) gadget_show(s, g);
}

void mover_panel_build(CameraWindowState* s, bool rebuild) {
  WindowRecord* w = &s->level->window;
  const uint32_t rights = read_rights_file();
  CameraPanel& p = s->panel;
  // The position menu is given this list during the build, so the list has to be valid and ended
  // before the gadgets are made. A rebuild keeps the entries already there.
  if (!rebuild) position_texts_fill(s, 0);
  p.built = true;
  // Gadgets are attached in table order, which fixes their order in the window. Absent ones are
  // skipped and leave no gap in the window's list.
  for (int32_t i = 0; i < kSpecCount; ++i) {
    if (gadget_make(s, &p.gadgets[i], kSpecs[i], rights, rebuild)) dialog_attach(w, p.gadgets[i].made);
  }
  for (int32_t i = 0; i < kCameraLabelCount; ++i) {
    p.label_values[i] = dialog_text_value(0, kLabelTexts[i]);
    label_init(&p.labels[i], &p.label_values[i], w);
    dialog_attach(w, &p.labels[i].gadget);
  }
  for (int32_t i = 0; i < 2; ++i) {
    p.segment_label_values[i] = dialog_text_value(0, i == 0 ? 11317 : 11319);
    label_init(&p.segment_labels[i], &p.segment_label_values[i], w);
    dialog_attach(w, &p.segment_labels[i].gadget);
  }
  // The value labels change their texts with the mode: they are as wide as the widest.
  p.value_label_width = 0;
  // Every text the value labels can show is measured once with a scratch label, which is released
  // at once and never attached. A text added to value_label_ids should be added here as well, or
  // its label may be wider than the room given to it.
  for (uint32_t id : {11343u, 11345u, 11347u, 11349u, 11321u, 11323u, 11325u, 11327u, 11401u,
                      11403u, 11405u, 11407u, 11313u, 11335u}) {
    LabelGadget scratch{};
    GadgetValue value = dialog_text_value(0, id);
    label_init(&scratch, &value, w);
    p.value_label_width = std::max(p.value_label_width, scratch.gadget.box.min_width + 4);
    label_release(&scratch);
  }
  value_labels_set(s, s->panel_mode);
  // Nothing has a place yet, so the panel's gadgets stay hidden until mover_panel_layout runs.
  panel_hide_all(s);
}

void mover_panel_release(CameraWindowState* s) {
  CameraPanel& p = s->panel;
  // Makes a second call harmless. The made pointers are not cleared here: it is the built flag
  // that stops camera_gadget from handing out released gadgets.
  if (!p.built) return;
  for (int32_t i = 0; i < kSpecCount; ++i) {
    CameraGadget& g = p.gadgets[i];
    if (!g.made) continue;
    switch (kSpecs[i].kind) {
      case Kind::kCheck: control_release(&g.check); break;
      case Kind::kSlider: scroller_release(&g.slider); break;
      case Kind::kNumber:
      case Kind::kText: input_release(&g.input); break;
      default: button_release(&g.button); break;
    }
  }
  for (LabelGadget& label : p.labels) label_release(&label);
  for (LabelGadget& label : p.segment_labels) label_release(&label);
  p.built = false;
}

// Stacks the gadgets from the top of the band and answers the height used, which includes the gap
// after the last row. Rows whose gadget was not made take no height, so the answer depends on the
// rights and settings of the last build.
int32_t camera_top_row_layout(CameraWindowState* s, const Rect& band) {
  if (!s->panel.built) return 0;
  Layout l{s, std::max(s->level->gap, 2), 0};
  l.row = std::max(gui_scale(20), 14);
  const int32_t x0 = band.x1 + l.gap, x1 = band.x2 - l.gap;
  int32_t y = band.y1;
  if (GadgetRecord* g = l.at(kCamSheetMode)) {
    put(g, x0, y, l.row, x1 - x0);
    y += l.row + l.gap;
  }
  if (GadgetRecord* g = l.at(kCamOverlayCheck)) {
    const int32_t x = put(g, x0, y, l.row) + l.gap;
    // The name input takes the rest of the row after its check box, and at least 10 pixels when
    // the check box leaves less.
    put(l.at(kCamOverlayInput), x, y, l.row, std::max(x1 - x, 10));
    y += l.row + l.gap;
  }
  if (GadgetRecord* g = l.at(kCamOriginalPictures)) {
    put(g, x0, y, l.row, x1 - x0);
    y += l.row + l.gap;
  }
  if (GadgetRecord* g = l.at(kCamShowGrid)) {
    put(g, x0, y, l.row, x1 - x0);
    y += l.row + l.gap;
  }
  // "Reset view" with the zoom slider under it, the view scroller at their right.
  const int32_t pair = 2 * l.row + l.gap;
  const int32_t side = std::clamp(gui_unscale(pair), 4, std::max((x1 - x0) / 2, 4));
  const int32_t left_w = std::max(x1 - x0 - side - l.gap, 10);
  put(l.at(kCamResetView), x0, y, l.row, std::min(l.width(kCamResetView), left_w));
  // The zoom slider and the view scroller are not in the gadget table, so their rectangles are set
  // directly and their own layout calls below bring their inner parts into line.
  s->zoom_slider.gadget.box.rect = Rect{x0, y + l.row + l.gap, x0 + left_w, y + pair};
  s->view_scroller.gadget.box.rect = Rect{x1 - side, y, x1, y + side};
  // The scroller's frame has the shape of the camera field.
  s->view_scroller.aspect = s->frame_aspect ? s->frame_aspect : kCamFrameAspectDefault;
  // This comes after the rectangle and the aspect are set, so that the layout sees both new
  // values.
  view_scroller_layout(&s->view_scroller);
  scroller_layout(&s->zoom_slider);
  y += std::max(pair, side) + l.gap;
  return y - band.y1;
}

// Places the buttons from right to left, so the first code is the rightmost. The answer is the
// left end of the space used, for the caller to lay out what stands left of the buttons. When
// nothing fits it equals right.
int32_t camera_bottom_buttons_layout(CameraWindowState* s, int32_t left, int32_t right, int32_t y,
                                     int32_t height) {
  if (!s->panel.built) return right;
  Layout l{s, std::max(s->level->gap, 2), height};
  int32_t x = right;
  for (uint32_t code : {kCamStereo, kCamFinalQuality, kCamPrint}) {
    GadgetRecord* g = l.at(code);
    if (!g) continue;
    const int32_t w = l.width(code);
    // At least 40 pixels after left are kept free. A button that does not fit is hidden, and the
    // loop goes on because a narrower one may still fit.
    if (x - w - l.gap < left + 40) {
      hide(g);
      continue;
    }
    x -= w;
    put(g, x, y, height, w);
    x -= l.gap;
    if (code == kCamStereo) {
      LabelGadget& label = s->panel.labels[kLabelStereo];
      const int32_t lw = label_width(s, kLabelStereo);
      // The label is placed after its menu since the row runs leftwards. The menu stays without
      // its label when only the label lacks room.
      if (x - lw - l.gap >= left + 40) {
        x -= lw;
        put(&label.gadget, x, y, height, lw);
        x -= l.gap;
      } else {
        hide(&label.gadget);
      }
    }
  }
  return x;
}

int32_t mover_panel_height(CameraWindowState* s) {
  const int32_t gap = std::max(s->level->gap, 2), row = std::max(gui_scale(20), 14);
  // Room for nine rows: with a row of 20 and a gap of 4 this is 9 * 24 = 216 pixels. The row and
  // gap are computed as in mover_panel_layout, and the two should change together.
  return 9 * (row + gap);
}

// Every shown gadget drawn again, but those of the kept common set.
static void gadgets_update(CameraWindowState* s, const CommonSet* kept);

// Hides everything that may move and then places what the present mode shows, so a gadget that the
// new mode does not mention ends up hidden. s->panel_mode and kCamKeepCommon have to be set before
// the call.
void mover_panel_layout(CameraWindowState* s) {
  if (!s->panel.built) return;
  // With keep_common the common set stays in place: only the mode's own gadgets move.
  const bool keep = (s->flags & kCamKeepCommon) != 0;
  const CommonSet common = common_set_of(s);
  panel_hide(s, keep ? &common : nullptr);
  const Rect area = s->panel.area;
  // An area this small shows no gadgets: they have been hidden above and are not placed again.
  if (area.x2 - area.x1 < 20 || area.y2 - area.y1 < 20) return;
  Layout l{s, std::max(s->level->gap, 2), std::max(gui_scale(20), 14)};
  const int32_t split = panel_split(area);
  const Rect mode_box{area.x1 + l.gap, area.y1, split - l.gap, area.y2};
  const Rect common_box{split + l.gap, area.y1, area.x2 - l.gap, area.y2};
  const PanelContext context = context_of(s);
  value_labels_set(s, s->panel_mode);
  mode_box_place(s, l, mode_box, s->panel_mode, context);
  if (!keep) common_box_place(s, l, common_box, s->panel_mode, context);
  // Drawn last, when each gadget has its final rectangle and text.
  gadgets_update(s, keep ? &common : nullptr);
}

static void gadgets_update(CameraWindowState* s, const CommonSet* kept) {
  if (!s->panel.built) return;
  for (int32_t i = 0; i < kSpecCount; ++i) {
    CameraGadget& g = s->panel.gadgets[i];
    if (kept && kept->has(kSpecs[i].code)) continue;
    if (g.made && (g.made->flags & GADGET_ACTIVE)) gadget_show(s, &g);
  }
  for (int32_t i = 0; i < kCameraLabelCount; ++i) {
    LabelGadget& label = s->panel.labels[i];
    // With the common set kept, these two labels have not moved and need no drawing.
    if (kept && (i == kLabelStart || i == kLabelLength)) continue;
    if (label.gadget.flags & GADGET_ACTIVE) label_update(&label);
  }
  for (LabelGadget& label : s->panel.segment_labels) {
    if (label.gadget.flags & GADGET_ACTIVE) label_update(&label);
  }
  for (InputGadget& input : s->value_inputs) {
    if (!(input.gadget.flags & GADGET_ACTIVE)) continue;
    // The inputs have just been given new rectangles, so their inner layout is redone before they
    // are drawn.
    input_layout(&input, 0xFF);
    input_update(&input);
  }
}

void mover_panel_gadgets_update(CameraWindowState* s) { gadgets_update(s, nullptr); }

void mover_panel_disable(CameraWindowState* s) {
  if (!s->panel.built) return;
  for (int32_t i = 0; i < kSpecCount; ++i) {
    // Only the active flag goes and the rectangles stay. This covers the top row and the output
    // buttons as well, so all three layouts have to run to make the whole set active again. The
    // value inputs are not touched.
    if (GadgetRecord* g = s->panel.gadgets[i].made) g->flags &= ~GADGET_ACTIVE;
  }
  for (LabelGadget& label : s->panel.labels) label.gadget.flags &= ~GADGET_ACTIVE;
  for (LabelGadget& label : s->panel.segment_labels) label.gadget.flags &= ~GADGET_ACTIVE;
}

void mover_panel_enable_update(CameraWindowState* s, bool redraw) {
  if (!s->panel.built) return;
  // Changes only the look: a gadget shown as unavailable keeps its active flag and its place. It
  // is drawn again only when the look really changed.
  auto look = [&](uint32_t code, bool enabled) {
    CameraGadget* g = camera_gadget(s, code);
    if (!g) return;
    const uint64_t before = g->made->flags & GADGET_INACTIVE_LOOK;
    if (enabled) g->made->flags &= ~GADGET_INACTIVE_LOOK;
    else g->made->flags |= GADGET_INACTIVE_LOOK;
    if (redraw && before != (g->made->flags & GADGET_INACTIVE_LOOK)) gadget_show(s, g);
  };
  const uint32_t mode = s->panel_mode;
  if (mode >= 1 && mode <= 6) {
    // The row's own picture comes first and the overlay picture stands in when there is none.
    // Without either, or without a scene, the kind is 0 and the picture controls look unavailable.
    ObjectId item = s->row.picture ? s->row.picture : s->overlay_picture_id;
    const uint8_t kind = item && s->level->scene ? object_kind_of(s->level->scene, item) : 0;
    const bool picture = kind == 'P' || kind == 'X';
    look(kMoverPanelTranspose, picture);
    look(kMoverPanelTransposeMenuOn, picture);
    // The content menu depends on the check box next to it, so that check box's value has to be up
    // to date before this runs.
    look(kMoverPanelPictureContent, picture && camera_gadget_value(s, kMoverPanelTransposeMenuOn));
  }
  if (mode == 9) look(kMoverPanelExtend, panel_extend_enabled(9, s->current_key, s->last_point));
  if (mode == 10) look(kMoverPanelExtend, panel_extend_enabled(10, s->current_point, s->last_point));
}

void mover_panel_refresh(CameraWindowState* s, bool partial) {
  if (!s->panel.built) return;
  const bool show = true;
  AttributeRecord* head = mover_state_head(&s->mover_state);
  const uint32_t mode = s->panel_mode;
  // A full refresh sets all bits. In a partial one panel_dirty limits only the six flag check
  // boxes below, while the other values are compared and put each time.
  const uint32_t dirty = partial ? s->panel_dirty : 0xFFFFFFFF;
  if (head && mode >= 9) {
    if (dirty & 0x1) choice_put(s, kMoverPanelFieldMotion, (head->subtag & kMoverFieldMotion) ? 1 : 0, show);
    if (dirty & 0x2) choice_put(s, kMoverPanelInterlaced, (head->subtag & kMoverInterlaced) ? 1 : 0, show);
    if (dirty & 0x4) choice_put(s, kMoverPanelApply3d, (head->subtag & kMoverApply3d) ? 1 : 0, show);
    // The flags that hold for the path as a whole are read from its first record.
    if (const uint8_t* first = path_record(head, 0)) {
      const uint8_t f = first[kKeyFlags];
      if (dirty & 0x40) choice_put(s, kMoverPanelRelativeRotation, (f & kPathRelativeRotation) ? 1 : 0, show);
      if (dirty & 0x80) choice_put(s, kMoverPanelBalancedMotion, (f & kPathProportionalSpeed) ? 1 : 0, show);
      if (dirty & 0x100) choice_put(s, kMoverPanelBalancedScale, (f & kPathProportionalSize) ? 1 : 0, show);
    }
  }
  if (head && mover_form(head) == kMoverPath) {
    PathView path;
    const uint32_t last = mover_path_view(head, &path) ? path.segments : 0;
    position_texts_fill(s, last);
    CameraGadget* menu = camera_gadget(s, kMoverPanelPosition);
    // The same numbering as in position_texts_fill: point 3 is entry 6, and the segment after it
    // is entry 7.
    const uint32_t entry = 2 * s->current_point + ((s->flags & kCamOnSegment) ? 1 : 0);
    if (menu) {
      // Limited to the last point's entry. With a last point of 2, a cursor marked as on the
      // segment after it would give 5, and 4 is used. The menu is drawn even if the choice is
      // unchanged, since its texts have just been rewritten.
      menu->value.choice = std::min(entry, 2 * last);
      if (menu->made->flags & GADGET_ACTIVE) gadget_show(s, menu);
    }
    // The slider and the number input of each speed are two views of one byte, so they are set
    // from the same field.
    if (const uint8_t* point = path_record(head, s->current_point)) {
      slider_put(s, kMoverPanelMotionSpeed, point[kKeySpeed], show);
      slider_put(s, kMoverPanelScaleSpeed, point[kKeyScaleRate], show);
      slider_put(s, kMoverPanelRotationSpeed, point[kKeyAngleRate], show);
      number_put(s, kMoverPanelMotionInput, point[kKeySpeed], show);
      number_put(s, kMoverPanelScaleInput, point[kKeyScaleRate], show);
      number_put(s, kMoverPanelRotationInput, point[kKeyAngleRate], show);
      choice_put(s, kMoverPanelKeyPosition, (point[kKeyFlags] & kKeyMark) ? 1 : 0, show);
      choice_put(s, kMoverPanelFixed, (point[kKeyFlags] & kKeyAnchor) ? 1 : 0, show);
    }
    // The record after the current point describes the segment leaving it. At the last point there
    // is none, and the segment controls keep what they showed before.
    if (const uint8_t* segment = path_record(head, s->current_point + 1)) {
      const uint8_t f = segment[kKeyFlags];
      // Segment kinds count from 1 and the menu from 0, so kind 2 selects choice 1. A kind of 0
      // also selects the first choice, as the max keeps the result from going below it.
      choice_put(s, kMoverPanelSegmentType, uint32_t(std::max((f & kSegmentKindMask) - 1, 0)), show);
      choice_put(s, kMoverPanelSubdivision, uint32_t((f & kEaseMask) >> 2), show);
      choice_put(s, kMoverPanelComplementer, (f & kArcLongWay) ? 1 : 0, show);
    }
  } else if (head) {
    uint32_t keys[kMaxKeys];
    const uint32_t count = mover_keys_read(head, keys);
    bool key = false;
    // For a key list the check box tells whether the cursor stands exactly on a key. The second
    // bound keeps the loop inside the array if the count is larger than its size.
    for (uint32_t i = 0; i < count && i < uint32_t(kMaxKeys); ++i) key = key || keys[i] == s->current_key;
    choice_put(s, kMoverPanelKeyPosition, key ? 1 : 0, show);
  }
  choice_put(s, kMoverPanelCentralView, s->central_view_on ? 1 : 0, show);
  choice_put(s, kCamShowGrid, s->grid_on ? 1 : 0, show);
  choice_put(s, kMoverPanelFreehand, s->freehand_on ? 1 : 0, show);
  s->panel_dirty = 0;
  // Runs after the values are put, because the enable states read some of them.
  mover_panel_enable_update(s, true);
}

void mover_mode_record_sync(CameraWindowState* s, uint32_t mode) {
  MoverModeRecord& m = s->mover;
  // Below the first mover mode no mover is handed on, even if the state still has one. The tag
  // test then drops a record that is no mover.
  AttributeRecord* head = mode >= uint32_t(kMoverModeFirst) ? mover_state_head(&s->mover_state) : nullptr;
  m.mode = int32_t(mode);
  m.item = head && head->tag == 'M' ? head : nullptr;
  m.scroller_width = s->level->vbar_room;
  // The temporary path is in no container: its edits redraw the view through the poll.
  const bool temp = s->mover_state.item == &s->temp_slot;
  // The parent id without its modifier bits names the container that holds the mover. It is 0 for
  // the temporary path and when there is no mover.
  m.container = !temp && s->mover_state.item ? s->mover_state.item->parent & ~kIdModifierMask : 0;
  if (temp) m.flags |= kMoverRefreshPending;
  else m.flags &= ~kMoverRefreshPending;
}

void mover_panel_set_mode(CameraWindowState* s, uint32_t mode, int32_t how) {
  const bool level_now = (s->flags & kCamRowIsLevel) != 0;
  const bool level_before = (s->flags & kCamRowWasLevel) != 0;
  // Decided before anything is stored, because the rule compares the panel's old mode and the old
  // kind of row with the new ones.
  const PanelUpdate update = panel_mode_update(how, int32_t(s->panel_mode), int32_t(mode), level_now,
                                               level_before, (s->flags & kCamRowChanged) != 0);
  // The Pan & Scan panel follows the mover, or closes when there is none.
  if (how != 0) {
    // The record is synced first, since the Pan & Scan panel takes its mover from it and closes
    // when that is null.
    mover_mode_record_sync(s, mode);
    if (s->mover.pan_scan.built) {
      if (s->mover.item) pan_scan_panel_sync(&s->mover.pan_scan, s->mover.item, 1);
      else pan_scan_panel_close(&s->mover.pan_scan, 0);
    }
  }
  switch (update) {
    case PanelUpdate::kStore:
      // Only the number is remembered here. The gadgets still show the former mode until a later
      // call decides on a rebuild.
      s->panel_mode = mode;
      return;
    case PanelUpdate::kEnableStates:
      mover_panel_enable_update(s, true);
      return;
    case PanelUpdate::kPartialRefresh:
      mover_panel_refresh(s, true);
      return;
    case PanelUpdate::kRebuild:
      break;
    case PanelUpdate::kRebuildKeepCommon:
      // The flag passes the decision to mover_panel_layout and to the redraw below. It is cleared
      // at the end, so it holds for this one change only.
      s->flags |= kCamKeepCommon;
      break;
  }
  // The mode has to be stored before the layout, which reads it from the state both for the mode
  // box and for the common set.
  s->panel_mode = mode;
  if (level_now) s->flags |= kCamRowWasLevel;
  else s->flags &= ~kCamRowWasLevel;
  mover_panel_layout(s);
  // Gadgets are placed even while the window is closed, but painting has to wait until it is open.
  if (s->panel.built && (s->level->window.flags & WINDOW_OPEN)) {
    // Only the mode's box is drawn again when the common set stayed.
    Rect area = s->panel.area;
    if (s->flags & kCamKeepCommon) area.x2 = panel_split(area);
    window_redraw_rect(&s->level->window, &area);
  }
  // A full refresh, because gadgets that were hidden until now may hold values of another point or
  // mover.
  mover_panel_refresh(s, false);
  s->flags &= ~(kCamKeepCommon | kCamRowChanged);
  s->panel_dirty = 0;
}

// The slider's hook for single steps. Mode 1 steps down and mode 2 up, with speed_step choosing
// the new value from this slider's position and all three speeds. In any other mode, or without a
// window state, the proposed value is taken unchanged.
uint32_t speed_slider_step(ScrollerGadget* slider, uint32_t mode, uint32_t proposed, uint32_t,
                           uint32_t) {
  auto* s = static_cast<CameraWindowState*>(slider->step_data);
  if (!s || (mode != 1 && mode != 2)) return proposed;
  uint32_t speeds[3];
  const uint32_t codes[3] = {kMoverPanelMotionSpeed, kMoverPanelScaleSpeed, kMoverPanelRotationSpeed};
  for (int32_t i = 0; i < 3; ++i) {
    CameraGadget* g = camera_gadget(s, codes[i]);
    // An absent slider counts as speed 0 here, unlike in position_data_build.
    speeds[i] = g ? g->range.position : 0;
  }
  const auto* range = static_cast<const RangeValue*>(slider->gadget.value);
  return speed_step(mode == 1 ? -1 : 1, range->position, speeds);
}

// Collects the panel's present values and leaves parsing and checking to position_record_build,
// whose status is passed on along with the input it reports through bad_input.
Status position_data_build(CameraWindowState* s, uint8_t* record, int32_t* bad_input) {
  PositionInputs inputs{};
  inputs.mode = int32_t(s->panel_mode);
  inputs.field_motion = camera_gadget_value(s, kMoverPanelFieldMotion) != 0;
  const uint32_t codes[3] = {kMoverPanelMotionSpeed, kMoverPanelScaleSpeed, kMoverPanelRotationSpeed};
  for (int32_t i = 0; i < 3; ++i) {
    CameraGadget* g = camera_gadget(s, codes[i]);
    // 128, the middle of the 0 to 255 range, stands in for a slider that was not made.
    inputs.speeds[i] = g ? g->range.position : 128;
  }
  // All four texts are passed whatever the mode. The mode in inputs tells the builder how to read
  // them.
  for (int32_t i = 0; i < 4; ++i) inputs.texts[i] = s->value_text[i];
  return position_record_build(inputs, record, bad_input);
}

// Turns the error colour of a value input on or off. The state is kept only in the input's text
// role code, which camera_value_input_in_error reads back, so nothing else has to be updated.
void camera_value_input_error(CameraWindowState* s, int32_t i, bool on) {
  if (i < 0 || i > 3) return;
  InputGadget& in = s->value_inputs[i];
  // The input's own text role, or the error element's in the same look.
  const uint32_t role = on ? (THEME_ERROR | (in.text_code & THEME_LOOK_DIALOG) | THEME_ROLE_TEXT)
                           : (in.text_code | THEME_ROLE_TEXT);
  // Callers may set the same state again and again, as an unchanged role causes no drawing.
  if (in.text_role_code == role) return;
  in.text_role_code = role;
  // The role is stored even when the input is hidden or not built yet, and it takes effect the
  // next time the input is drawn.
  if (s->gadgets_built && (in.gadget.flags & GADGET_ACTIVE)) input_update(&in);
}

bool camera_value_input_in_error(const CameraWindowState* s, int32_t i) {
  // Only the element part of the role is compared, because the code set above also carries the
  // look and text role bits. An index outside 0 to 3 answers false.
  return i >= 0 && i <= 3 && theme_element(s->value_inputs[i].text_role_code) == theme_element(THEME_ERROR);
}
