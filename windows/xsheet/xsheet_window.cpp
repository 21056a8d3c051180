// Opening x-sheet windows: the record, its placement (the x-sheet's stored rectangle, a
// remembered one, or a cascade slot), the gadgets of the command column and side panel as the
// user's rights allow them, and the title.
#include "windows/xsheet/xsheet_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "capture/field_aspect_name.h"
#include "display/display_state.h"
#include "files/file_requests.h"
#include "files/message_texts.h"
#include "files/rights_file.h"
#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "foundation/shortcut_names.h"
#include "foundation/text_format.h"
#include "gui/gadget_measure.h"
#include "gui/list_view.h"
#include "gui/separator.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "scene/scene_list.h"
#include "scene/xsheet_format.h"
#include "windows/xsheet/mark_button_face.h"
#include "windows/xsheet/side_list_effects.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/side_list_rows.h"
#include "windows/xsheet/xsheet_dialogs.h"

namespace {

// Picks the initialiser in gadget_make and the matching release in xsheet_window_gadgets_release,
// so a new kind has to be handled in both switches. The release switch treats a kind it doesn't
// list as a button.
enum class Kind : uint8_t {
  kChoice, kFile, kDanger, kWarningChoice, kHelp, kExit, kCheck, kNumber, kText, kLabel,
  kMenuToggle, kSeparator, kTab, kList, kGlyphs, kPush, kEdit, kSizer
};

// When a gadget is present, from the rights word and whether the window has an owner.
enum class When : uint8_t {
  // Tested by present() against rights bits that deny: a set bit takes the right away. kSaveOwner
  // also needs the window to have an owner.
  kAlways, kPlay, kRecord, kSave, kSaveOwner, kPrint, kReadFile, kWriteItem
};

// An action whose bound keys a gadget's tip shows; `shift` asks for the Shift forms of its keys.
struct KeyHint {
  const char* action;
  bool shift = false;
};

// One table row describes one gadget. Its position in the tables is also its index in
// XsheetWindow::gadgets, and gadget_make turns the row into the record, its texts, its key actions
// and its tip.
struct GadgetSpec {
  uint32_t code;
  Kind kind;
  When when;
  // Zero gives an empty first text and no caption tip.
  uint32_t caption;
  // For most kinds these follow the caption in the gadget's text list. For kMenuToggle the caption
  // slot is dropped and they stand alone.
  uint32_t menu[16];  // text ids, 0 ends
  KeyHint keys[2] = {};  // the second's keys follow the first's
};

// The insert-mode texts are two apart, so mode m is text 4289 + 2 * m. The menu of the
// kXsInsertMode row must keep that spacing and order, because the tip is computed and not looked
// up.
constexpr uint32_t kTextStep = 4147, kTextFirstInsertMode = 4289;
// Shared by the Plus and Minus menus, so both offer the same entries in the same order.
constexpr uint32_t kPatterns[] = {4323, 4325, 4327, 4329, 4331, 4333};

// Order matters: the side list has to come before the Thumbnails row, as glyphs_present looks for
// a list already made. A row left out would not stop the build but leave a zeroed entry at the
// end, which reads as an ever-present choice button with code 0.
const GadgetSpec kSpecs[kXsheetGadgetCount - 2] = {
    {kXsPlay, Kind::kChoice, When::kPlay, 4129, {4305, 4307}, {{"xs_play_dialog"}}},
    {kXsRecord, Kind::kChoice, When::kRecord, 4131, {}, {{"xs_grab_dialog"}}},
    {kXsSave, Kind::kFile, When::kSave, 4133, {}, {{"save"}}},
    {kXsSaveAs, Kind::kFile, When::kSaveOwner, 4135, {}, {{"save_as"}, {"save", true}}},
    {kXsLoadFrom, Kind::kFile, When::kSaveOwner, 4137, {}, {{"open"}, {"xs_open_item", true}}},
    {kXsStartNew, Kind::kDanger, When::kSaveOwner, 4139, {}, {{"xs_new_scene"}}},
    {kXsPrint, Kind::kChoice, When::kPrint, 4141, {4297, 4299}, {{"print"}, {"xs_print_item", true}}},
    {kXsHelp, Kind::kHelp, When::kAlways, 3, {}, {{"help"}}},
    {kXsClose, Kind::kExit, When::kAlways, 1, {}, {{"close", true}}},
    {kXsEnabledOnly, Kind::kCheck, When::kAlways, 4143, {}},
    {kXsAdvance, Kind::kCheck, When::kAlways, 4145, {}, {{"xs_advance_toggle"}}},
    {kXsAdvanceValue, Kind::kNumber, When::kAlways, 0, {}},
    {kXsStepLabel, Kind::kLabel, When::kAlways, kTextStep, {}},
    {kXsStepValue, Kind::kNumber, When::kAlways, 0, {}, {{"xs_step_minus"}, {"xs_step_plus"}}},
    {kXsInsertMode, Kind::kMenuToggle, When::kAlways, 0, {4289, 4291, 4293, 4295}, {{"xs_insmode_step"}, {"xs_insmode_clrstp"}}},
    {0, Kind::kSeparator, When::kAlways, 0, {}},
    {kXsTabActions, Kind::kTab, When::kAlways, 4185, {}},
    {kXsTabItems, Kind::kTab, When::kAlways, 4187, {}},
    {kXsTabEffects, Kind::kTab, When::kAlways, 4189, {}},
    {kXsSideList, Kind::kList, When::kAlways, 0, {}},
    {kXsThumbnails, Kind::kGlyphs, When::kAlways, 4263, {}},
    {1, Kind::kLabel, When::kAlways, 4279, {}},
    {kXsPath, Kind::kText, When::kAlways, 0, {}},
    {kXsPaste, Kind::kChoice, When::kAlways, 4149, {4353, 4355}, {{"paste"}, {"paste", true}}},
    {kXsNext, Kind::kPush, When::kAlways, 4151, {}},
    {kXsBack, Kind::kChoice, When::kAlways, 4153, {4363, 4365}},
    {kXsBlank, Kind::kDanger, When::kAlways, 4155, {}},
    {kXsPlus, Kind::kChoice, When::kAlways, 4157,
     {4159, 4321, 4309, kPatterns[0], kPatterns[1], kPatterns[2], kPatterns[3], kPatterns[4], kPatterns[5]},
     {{"xs_frame_add"}, {"xs_peg_plus"}}},
    {kXsMinus, Kind::kChoice, When::kAlways, 4161,
     {4163, 4321, 4311, kPatterns[0], kPatterns[1], kPatterns[2], kPatterns[3], kPatterns[4], kPatterns[5]},
     {{"xs_frame_sub"}, {"xs_peg_minus"}}},
    {kXsDelete, Kind::kDanger, When::kAlways, 4165, {}, {{"xs_delete"}}},
    {kXsUndo, Kind::kDanger, When::kAlways, 4175, {}, {{"xs_undo"}, {"xs_undo_keep_crsr"}}},
    {kXsSearch, Kind::kChoice, When::kAlways, 4177, {4341, 4343, 4345}, {{"find"}}},
    {kXsParent, Kind::kPush, When::kAlways, 4179, {}, {{"xs_parent"}}},
    {2, Kind::kLabel, When::kAlways, 4281, {}},
    {kXsItem, Kind::kText, When::kAlways, 0, {}},
    {kXsRelabel, Kind::kDanger, When::kAlways, 4181, {}},
    {kXsSeries, Kind::kDanger, When::kAlways, 4183, {}},
    {kXsLoadItem, Kind::kFile, When::kReadFile, 4191, {}, {{"xs_open_item"}}},
    {kXsSaveItem, Kind::kFile, When::kWriteItem, 4193, {}},
    {kXsNewItem, Kind::kChoice, When::kAlways, 4205, {4205, 4207, 4209, 4211}},
    {kXsRevert, Kind::kChoice, When::kAlways, 4213, {4215, 4217}},
    {kXsRename, Kind::kChoice, When::kAlways, 4219, {4369, 4371, 4375, 4373}},
    {kXsEmpty, Kind::kDanger, When::kAlways, 4221, {}},
    {kXsDeleteItem, Kind::kWarningChoice, When::kAlways, 4227, {4229}},
    {kXsMark, Kind::kChoice, When::kAlways, 4245,
     {4247, 4249, 4251, 16477, 16479, 16481, 16483, 16485, 16487, 16489, 16491}},
    {kXsEdit, Kind::kEdit, When::kAlways, 4241, {}},
};

// The print-item button and the side sizer complete the chain after Edit.
const GadgetSpec kTail[2] = {
    {kXsPrintItem, Kind::kChoice, When::kPrint, 4261, {4297, 4299}, {{"xs_print_item"}}},
    {kXsSideSizer, Kind::kSizer, When::kAlways, 0, {}},
};

// The action code of a key hint, with the bit that asks for the Shift forms; 0 for none.
uint32_t hint_action(const KeyHint& hint) {
  // A code of 0 stays 0 even when shift is set; otherwise an unknown action would turn into a bare
  // Shift bit. A row with fewer than two hints passes a null name here.
  const uint32_t code = action_by_name(hint.action);
  return code && hint.shift ? code | kShortcutShiftForm : code;
}

// Head of the list of open windows, newest first. Each window's `link` points at the pointer that
// leads to it, this one or the previous window's `next`.
XsheetWindow* g_windows = nullptr;
// Bit i stands for cascade slot i, 0 to 12. placement_choose sets it and xsheet_window_unlink
// clears it.
uint32_t g_slot_mask = 0;

// The capture entries of the Record button the rights allow.
// The capture entries of the Record button the rights permit (Record, Paint, Sounds, Movers):
// their texts and the level-window mode each opens.
int32_t record_entries(uint32_t rights, uint32_t* ids, int32_t* modes = nullptr) {
  // Entries are packed without gaps, so an entry's position depends on the rights. With only
  // kRightDigitizePicture denied the list is 8499, 8199, 8201 with modes 61, 2, 3, and the first
  // entry opens mode 61. `ids`, and `modes` when given, need room for four.
  int32_t n = 0;
  auto add = [&](uint32_t id, int32_t mode) {
    if (modes) modes[n] = mode;
    ids[n++] = id;
  };
  if (!(rights & kRightDigitizePicture)) add(8497, 62);
  if (!(rights & kRightDrawPicture)) add(8499, 61);
  // Sounds stays as long as one of its two rights is left; it goes when both are denied.
  if ((rights & (kRightDigitizeSound | kRightEditSound)) != (kRightDigitizeSound | kRightEditSound)) add(8199, 2);
  if (!(rights & kRightEditMovements)) add(8201, 3);
  return n;
}

}  // namespace

// Asks for the same list the Record button's menu is built from, so the button is present exactly
// when it has at least one entry to offer.
bool xsheet_capture_permitted(uint32_t rights) {
  uint32_t ids[4];
  return record_entries(rights, ids) > 0;
}

// `choice` counts from 1, because slot 0 of the button's texts is its caption; choice 0 therefore
// gives kLevelWindowCaptureMode. The rights must be the ones the menu was built with, or the same
// number would mean another entry.
int32_t xsheet_capture_mode(uint32_t rights, uint32_t choice) {
  uint32_t ids[4];
  int32_t modes[4];
  const int32_t n = record_entries(rights, ids, modes);
  return choice >= 1 && int32_t(choice) <= n ? modes[choice - 1] : kLevelWindowCaptureMode;
}

namespace {

bool present(When when, uint32_t rights, bool has_owner) {
  // Needs both write bits clear: denying either the scene or the x-sheet removes Save.
  const bool save = !(rights & (kRightWriteScene | kRightWriteXsheet));
  switch (when) {
    case When::kAlways: return true;
    case When::kPlay: return !(rights & kRightPlayScene);
    case When::kRecord: return xsheet_capture_permitted(rights);
    case When::kSave: return save;
    case When::kSaveOwner: return save && !(rights & kRightWriteScene) && has_owner;
    case When::kPrint: return !(rights & kRightPrint);
    case When::kReadFile: return !(rights & kRightReadFromFile);
    case When::kWriteItem: return !(rights & (kRightWriteObjects | kRightWriteToFile));
  }
  // Reached only by a value outside the enumerators.
  return false;
}

// The Thumbnails control exists only where the side list's theme draws its own rows.
bool glyphs_present(XsheetWindow* w) {
  // `made` is tested first because the value of a gadget that was not made says nothing. If the
  // side list itself is absent, the Thumbnails control is absent too.
  for (XsheetGadget& g : w->gadgets)
    if (g.made && g.value.value == kXsSideList) return theme_complexity(g.list.list_code) >= 2;
  return false;
}

// Builds one gadget from its entry; false when it is absent.
bool gadget_make(XsheetWindow* w, XsheetGadget* g, const GadgetSpec& spec, uint32_t rights,
                 bool rebuild) {
  // Cleared before the tests below, so that a gadget left out reads as absent to gadget_of and to
  // the release, even if a rebuild finds an earlier pointer here.
  g->made = nullptr;
  if (!present(spec.when, rights, w->owner != nullptr)) return false;
  if (spec.kind == Kind::kGlyphs && !glyphs_present(w)) return false;
  WindowRecord* window = &w->window;
  // Read before g->value is overwritten further down; a rebuild thus keeps check marks and menu
  // choices, while a new window starts at 0.
  const uint32_t kept_choice = rebuild ? g->value.choice : 0;
  int32_t n = 0;
  g->texts[n++] = spec.caption ? message_text_or_empty(spec.caption) : "";
  if (spec.code == kXsRecord) {
    uint32_t ids[4];
    // The Record menu depends on the rights, so it is filled here and its table row has an empty
    // menu.
    const int32_t k = record_entries(rights, ids);
    for (int32_t i = 0; i < k; ++i) g->texts[n++] = message_text_or_empty(ids[i]);
  }
  // Stops at the first zero id, or after 16 entries if the row is full.
  for (uint32_t id : spec.menu) {
    if (!id) break;
    g->texts[n++] = message_text_or_empty(id);
  }
  // Ends the list. The longest row, Mark, uses 13 slots: the caption, 11 entries and this null. A
  // longer menu must still fit g->texts.
  g->texts[n] = nullptr;
  if (spec.kind == Kind::kMenuToggle) {
    // The caption is the current choice: the list is the choices alone.
    for (int32_t i = 0; i < n; ++i) g->texts[i] = g->texts[i + 1];
  }
  // A lone caption is passed as plain text, a caption with entries as the array. The value points
  // into this gadget's own `texts`, so the XsheetWindow must stay at its address while the gadget
  // lives.
  g->value = GadgetValue{spec.code, kept_choice, n > 1 || spec.kind == Kind::kMenuToggle ? VALUE_ARRAY_RAW : VALUE_TEXT_RAW,
                         n > 1 || spec.kind == Kind::kMenuToggle ? static_cast<const void*>(g->texts)
                                                                 : static_cast<const void*>(g->texts[0])};
  switch (spec.kind) {
    case Kind::kChoice: g->made = &button_choice_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kFile: g->made = &button_file_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kDanger: g->made = &button_danger_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kWarningChoice:
      g->made = &button_danger_choice_init(&g->button, &g->value, window)->gadget;
      break;
    case Kind::kHelp: g->made = &button_help_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kExit: g->made = &button_exit_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kEdit: g->made = &button_edit_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kPush: g->made = &button_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kGlyphs:
      g->made = &size_check_init(&g->glyphs, &g->value, window)->gadget;
      break;
    case Kind::kTab: g->made = &button_tab_init(&g->button, &g->value, window)->gadget; break;
    case Kind::kMenuToggle:
      g->made = &button_menu_toggle_init(&g->button, &g->value, window)->gadget;
      break;
    case Kind::kCheck: g->made = &control_init(&g->check, &g->value, window)->gadget; break;
    case Kind::kLabel: g->made = &label_init(&g->label, &g->value, window)->gadget; break;
    case Kind::kNumber: {
      const bool step = spec.code == kXsStepValue;
      // The number record is set up once, for a new window. A rebuild leaves it alone, so the
      // entered value survives while the input gadget over it is initialised again.
      if (!rebuild) g->number = NumberValue{spec.code, step ? 1u : 0u, 9999, 0};
      input_init(&g->input, &g->number, window);
      g->input.input_flags |= INPUT_NUMERIC;
      // The Advance value carries a sign (a negative advance steps backwards).
      if (spec.code == kXsAdvanceValue) g->input.input_flags |= INPUT_SIGNED;
      // Wide enough for its longest number, so that the whole value shows, not only its first
      // digits.
      char longest[16];
      // Gives "-9999" for Advance and "9999" for Step. The signed flag must therefore be set
      // before this point.
      std::snprintf(longest, sizeof longest, "%s%u", (g->input.input_flags & INPUT_SIGNED) ? "-" : "",
                    g->number.maximum);
      g->input.gadget.box.min_width = std::max(g->input.gadget.box.min_width, input_width_for(&g->input, longest));
      g->made = &g->input.gadget;
      break;
    }
    case Kind::kText: {
      // The text lives in the window and not in the gadget, so making the gadget again does not
      // clear the buffer. Of its 500 bytes, 499 are for characters and one for the terminator.
      char* buffer = spec.code == kXsPath ? w->path_text : w->item_text;
      g->text = TextValue{spec.code, 0, buffer, 500, 499};
      input_init(&g->input, &g->text, window);
      g->made = &g->input.gadget;
      break;
    }
    case Kind::kSeparator: g->made = separator_init(&g->plain, nullptr, window); break;
    case Kind::kList:
      // Replaces the text value built above: the list starts with no entries and with choice 0.
      // The kept choice is lost here, so a rebuild has to select the row again afterwards.
      g->value = GadgetValue{spec.code, 0, VALUE_ENTRIES, nullptr};
      g->made = &list_objects_init(&g->list, &g->value, window)->gadget;
      // The wheel over the list reaches the window, which extends the range on Shift.
      g->made->flags |= GADGET_KEYS_TO_WINDOW;
      break;
    case Kind::kSizer:
      g->sizer_value = SizerValue{spec.code, 0, 1, 0};
      g->made = &sizer_init(&g->sizer, &g->sizer_value, window)->gadget;
      break;
  }
  // The menu buttons act on every entry chosen, the one shown included.
  if (spec.kind == Kind::kChoice || spec.kind == Kind::kWarningChoice) g->button.button_flags |= BUTTON_NOTIFY_SAME;
  // Holding one of these repeats its command: the window hears of the press.
  if (spec.code == kXsBack || spec.code == kXsPlus || spec.code == kXsMinus || spec.code == kXsPaste)
    g->button.button_flags |= BUTTON_PRESS_NOTICE;
  if (spec.code == kXsMark) mark_button_face_install(w, &g->button);
  // Both hints are written on every build; a row without hints is meant to end up with 0, which
  // stands for no action.
  g->made->action = hint_action(spec.keys[0]);
  g->made->action_more = hint_action(spec.keys[1]);
  // A tip names the gadget by its caption, with the keys of its actions under it; the Step value
  // is named by its label, the insert-mode choice by the mode it shows.
  if (spec.code == kXsStepValue) g->made->tip_text = kTextStep;
  else if (spec.code == kXsInsertMode) xsheet_insert_mode_mark(w);
  else if (spec.caption && spec.kind != Kind::kLabel) g->made->tip_text = spec.caption;
  return true;
}

// Joins the two tables into one index range, 0 to kXsheetGadgetCount - 1, with the last two places
// coming from kTail. Loops over w->gadgets use the same index, so the two must stay in step.
const GadgetSpec& spec_at(int32_t i) {
  return i < kXsheetGadgetCount - 2 ? kSpecs[i] : kTail[i - (kXsheetGadgetCount - 2)];
}

// The window's rectangle: the x-sheet's stored one, else a cascade slot on the screen.
void placement_choose(XsheetWindow* w, XsheetRecord* xsheet) {
  // Records in w->placement where the rectangle came from: 100 for the x-sheet's own, 99 for the
  // remembered one, 0 to 12 for a cascade slot, and 13 when no slot was free. xsheet_window_unlink
  // relies on these numbers to know whether there is a slot to give back.
  WindowRecord& r = w->window;
  // A negative width means that the x-sheet has no stored rectangle.
  if (xsheet && xsheet->window_rect[2] >= 0) {
    int32_t* stored = xsheet->window_rect;
    r.x = stored[0];
    r.y = stored[1];
    r.width = stored[2];
    r.height = stored[3];
    w->placement = 100;
    if (xsheet->side_width > 0) w->side_width = xsheet->side_width;
    // Shifts the stored corner for the next window on this x-sheet, so it doesn't cover this one
    // exactly: stored at 40, 30, the first window opens there and the second at 50, 40.
    stored[0] += 10;
    stored[1] += 10;
    return;
  }
  ShguiState* module = shgui_state();
  if (module && module->settings.rect[2] >= 0) {
    // The rectangle the last closed window left, taken once.
    int32_t* remembered = module->settings.rect;
    r.x = remembered[0];
    r.y = remembered[1];
    r.width = std::max(20, remembered[2]);
    r.height = std::max(20, remembered[3]);
    // Marks the rectangle as used. The next window falls through to the cascade unless
    // xsheet_window_settings_store has written a new one meanwhile.
    remembered[2] = -1;
    w->placement = 99;
    // Stored plus one so that 0 can mean "none" while a side panel of width 0 can still be
    // remembered, as 1.
    if (module->settings.side_width_plus1 > 0) w->side_width = module->settings.side_width_plus1 - 1;
    return;
  }
  // Stays 13 when the slots 0 to 12 are all taken.
  int32_t b = 13;
  for (int32_t i = 0; i < 13; ++i) {
    if (!(g_slot_mask & (1u << i))) {
      b = i;
      g_slot_mask |= 1u << i;
      break;
    }
  }
  DisplayGeometry g{};
  display_geometry_get(&g);
  // An empty geometry becomes 1 by 1, and the limits below then give the smallest window, 20 by
  // 20.
  const int32_t W = std::max(g.width, 1), H = std::max(g.height, 1);
  const int32_t P = g.window_factor > 0 ? g.window_factor : 70;
  // The share of the screen has a floor of 800 by 600, but the screen itself and a limit tied to
  // its other side win over that floor. On 1920 by 1080 with no factor set, and GUI scaling
  // leaving numbers unchanged, the width is min(1920, 1728, 1344) = 1344 and the height min(1080,
  // 1200, 756) = 756.
  const int32_t width = std::max(20, std::min({W, gui_unscale(H * 16 / 10), std::max(800, W * P / 100)}));
  const int32_t height = std::max(20, std::min({H, gui_scale(W * 5 / 8), std::max(600, H * P / 100)}));
  // Bit 0 of the slot picks left or right, bit 1 top or bottom, and each further group of four
  // moves in by 1/64 of the screen. On that 1920 by 1080 screen slot 1 starts at 456, 33 and slot
  // 5 at 456 + 30, 33 + 16 = 486, 49.
  int32_t left = (b & 1) ? W - W / 16 - width : W / 32;
  int32_t top = (b & 2) ? H - H / 16 - height : H / 32;
  const int32_t steps = b == 13 ? 3 : b / 4;
  left += steps * (W / 64);
  top += steps * (H / 64);
  r.x = left;
  r.y = top;
  r.width = width;
  r.height = height;
  w->placement = b;
  // From now on the x-sheet has a stored rectangle, so its next window takes the first branch, ten
  // pixels further on, and uses up no slot.
  if (xsheet) {
    xsheet->window_rect[0] = left + 10;
    xsheet->window_rect[1] = top + 10;
    xsheet->window_rect[2] = width;
    xsheet->window_rect[3] = height;
  }
}

// Finds made gadgets only and returns null for one that the rights or the theme left out, so
// callers must test the result.
XsheetGadget* gadget_of(XsheetWindow* w, uint32_t code) {
  for (int32_t i = 0; i < kXsheetGadgetCount; ++i)
    if (spec_at(i).code == code && w->gadgets[i].made) return &w->gadgets[i];
  return nullptr;
}

// A new window's check boxes, values and entry mode start from the module settings.
void settings_take(XsheetWindow* w) {
  // Runs after the gadgets are made, as it writes straight into their values. Absent gadgets are
  // skipped.
  ShguiState* module = shgui_state();
  if (!module) return;
  const ShguiSettings& s = module->settings;
  if (XsheetGadget* g = gadget_of(w, kXsAdvance)) g->value.choice = s.flags & kShguiAdvanceOn ? 1 : 0;
  if (XsheetGadget* g = gadget_of(w, kXsEnabledOnly)) g->value.choice = s.flags & kShguiEnabledOnly ? 1 : 0;
  if (XsheetGadget* g = gadget_of(w, kXsAdvanceValue)) {
    // The number gadget holds sign and size apart: an advance of -3 becomes magnitude 3 with
    // negative 1.
    g->number.magnitude = uint32_t(std::min(9999, std::abs(s.advance)));
    g->number.negative = s.advance < 0 ? 1 : 0;
  }
  // A stored step of 0 or less becomes 1, since the step must move at least one place.
  if (XsheetGadget* g = gadget_of(w, kXsStepValue)) g->number.magnitude = uint32_t(std::clamp(s.step, 1, 9999));
  if (XsheetGadget* g = gadget_of(w, kXsInsertMode)) {
    // Two flags make one choice from 0 to 3: high alone is 2, low alone is 1.
    g->value.choice = (s.flags & kShguiInsertHigh ? 2u : 0u) | (s.flags & kShguiInsertLow ? 1u : 0u);
    // gadget_make marked the button while its choice was still 0, so lamp and tip have to be
    // brought up to date.
    xsheet_insert_mode_mark(w);
  }
  if (XsheetGadget* g = gadget_of(w, kXsThumbnails)) {
    // Bit 0 is the on/off state and the size sits above it: switched on with shared size 2 gives 1
    // | 4 = 5. xsheet_window_settings_store takes it apart the same way.
    g->value.choice = (s.flags & kShguiThumbnails ? 1 : 0) | thumbnail_size_shared() << 1;
    if (s.flags & kShguiThumbnails) w->state |= kXsheetWindowThumbnails;
  }
}

void gadgets_make(XsheetWindow* w, bool rebuild) {
  // Read once, so that one set of rights decides about every gadget of this pass.
  const uint32_t rights = read_rights_file();
  for (int32_t i = 0; i < kXsheetGadgetCount; ++i) gadget_make(w, &w->gadgets[i], spec_at(i), rights, rebuild);
  // Skipped on a rebuild, where the module settings would overwrite what the user has since
  // changed in this window.
  if (!rebuild) settings_take(w);
  // The tabs made again show the page shown: a new window's is the Items page.
  xsheet_tabs_mark(w);
  side_list_rows_install(w);
}

void title_append_format(char* out, uint32_t capacity, uint32_t id, const FormatItem* items) {
  // `capacity` is the size of the whole buffer, not of the space left. `out` must already hold a
  // terminated string, and a full buffer is left unchanged.
  const size_t used = std::strlen(out);
  if (used + 1 >= capacity) return;
  text_format(message_text_or_empty(id), items, out + used, uint32_t(capacity - used), 0);
}

XsheetWindowLink* link_of(XsheetWindow* w) { return w ? &w->owner_link : nullptr; }

// `flags` arrives as `rebuild`: a non-zero value makes an existing window's gadgets again instead
// of opening a window.
XsheetWindow* open_hook(XsheetWindow* w, XsheetRecord* xsheet, ScenePicker* picker, int32_t flags) {
  return xsheet_window_open(w, xsheet, picker, flags);
}

const XsheetWindowHooks kHooks{open_hook, xsheet_window_switch_to, link_of};

}  // namespace

XsheetWindow* xsheet_windows_first() { return g_windows; }

// Answers from the table and the rights alone, without a window. For Thumbnails it can therefore
// say yes where gadget_make leaves the control out because of the theme. Labels are passed over.
bool xsheet_window_gadget_present(uint32_t code, uint32_t rights, bool has_owner) {
  for (int32_t i = 0; i < kXsheetGadgetCount; ++i)
    if (spec_at(i).code == code && spec_at(i).kind != Kind::kLabel) return present(spec_at(i).when, rights, has_owner);
  return false;
}

void xsheet_window_hooks_use() { xsheet_window_hooks_install(&kHooks); }

GadgetRecord* xsheet_window_gadget(XsheetWindow* w, uint32_t code) {
  // Returns the gadget header, or null both for an unknown code and for a gadget that was not
  // made.
  for (int32_t i = 0; i < kXsheetGadgetCount; ++i)
    if (spec_at(i).code == code) return w->gadgets[i].made;
  return nullptr;
}

void xsheet_window_title_make(XsheetWindow* w) {
  XsheetRecord* x = w->xsheet;
  if (!x) {
    w->title = nullptr;
    w->window.title = nullptr;
    return;
  }
  // One scratch block serves two strings, the title in its first 4096 bytes and the format
  // overrides in the next 4096. The finished title must be copied out, which text_display_encode
  // does at the end.
  auto* scratch = static_cast<char*>(scratch_buffer());
  char* title = scratch;
  char* overrides = scratch + 4096;
  title[0] = overrides[0] = 0;
  SceneRecord* scene = x->scene;
  if (scene && (scene->flags & kSceneModified)) {
    std::strcat(title, "[*] ");
    w->state |= kXsheetWindowModified;
  } else {
    w->state &= ~kXsheetWindowModified;
  }
  FrameFormat format{};
  const int32_t answer = xsheet_format_get(x, &format);
  // A negative answer carries the override bits; zero or above means that the x-sheet has no
  // format of its own to show.
  const int32_t bits = answer < 0 ? answer & kFormatOverrideMask : 0;
  if (bits) {
    if (bits & kFormatSpeed) {
      char rate[32];
      fixed_to_text(format.speed, 8, rate);
      // The list goes to the formatter without a count; `true` on its last item marks the end,
      // here and in the lists below.
      const FormatItem items[] = {format_text(rate, true)};
      title_append_format(overrides, 4096, 4118, items);
    }
    // Width and height share one text, so both are shown when either is overridden.
    if (bits & (kFormatWidth | kFormatHeight)) {
      const FormatItem items[] = {format_int(int32_t(format.width)), format_int(int32_t(format.height), true)};
      title_append_format(overrides, 4096, 4114, items);
    }
    if (bits & kFormatAspect) {
      char buffer[kAspectNameSize];
      const FormatItem items[] = {format_text(field_aspect_name(format.aspect, buffer, nullptr), true)};
      title_append_format(overrides, 4096, 4116, items);
    }
    if (bits & (kFormatIntervalFirst | kFormatIntervalSecond)) {
      // Frames are shown from 1 up and the end never lies before the start: 0 and 8 read as 1 and
      // 8, 5 and 3 as 5 and 5. With no second value the text names the first alone.
      const int32_t first = std::max<int32_t>(1, int32_t(format.interval_first));
      if (format.interval_second) {
        const int32_t last = std::max<int32_t>(first, int32_t(format.interval_second));
        const FormatItem items[] = {format_int(first), format_int(last, true)};
        title_append_format(overrides, 4096, 4120, items);
      } else {
        const FormatItem items[] = {format_int(first, true)};
        title_append_format(overrides, 4096, 4122, items);
      }
    }
    // The collected parts are wrapped into one text, placed after the modified mark and before the
    // names.
    const FormatItem items[] = {format_text(overrides, true)};
    title_append_format(title, 4096, 4112, items);
  }
  const char* xsheet_name = x->name && *x->name ? x->name : "?";
  const char* movie_name = scene && scene->movie && scene->movie->name && *scene->movie->name
                               ? scene->movie->name
                               : "?";
  if (scene && (scene->flags & kSceneExternalFile)) {
    // Stays "?" when the external scene has no path.
    char path[1024] = "?";
    if (scene->external.path) path_display_form(scene->external.path, path);
    const FormatItem items[] = {format_text(path), format_text(xsheet_name), format_text(movie_name, true)};
    title_append_format(title, 4096, 4098, items);
  } else {
    const char* scene_name = scene && scene->name && *scene->name ? scene->name : "?";
    // A numbered scene is named with x-sheet and movie. Failing that, an unnamed scene whose entry
    // has an empty catalogue string shows the movie alone, and the rest show scene and movie.
    if (scene && scene->scene_number) {
      const FormatItem items[] = {format_text(scene_name), format_text(xsheet_name), format_text(movie_name, true)};
      title_append_format(title, 4096, 4096, items);
    } else if ((!scene || !scene->name || !*scene->name) && scene && scene->entry &&
               scene->entry->catalogue && !scene->entry->catalogue[0]) {
      const FormatItem items[] = {format_text(movie_name, true)};
      title_append_format(title, 4096, 4102, items);
    } else {
      const FormatItem items[] = {format_text(scene_name), format_text(movie_name, true)};
      title_append_format(title, 4096, 4100, items);
    }
  }
  text_display_encode(title, w->title_text, kXsheetTitleSize);
  if (scene && (scene->flags & kSceneSecondModified) && !(scene->flags & kSceneExternalFile)) {
    const char* previous = message_text_or_empty(20609);
    // Appended whole or not at all; the strict comparison leaves room for the terminator.
    if (std::strlen(w->title_text) + std::strlen(previous) < kXsheetTitleSize)
      std::strcat(w->title_text, previous);
  }
  // Both pointers refer to the window's own buffer, because the scratch block is shared.
  w->title = w->title_text;
  w->window.title = w->title_text;
}

XsheetWindow* xsheet_window_open(XsheetWindow* w, XsheetRecord* xsheet, ScenePicker* owner,
                                 int32_t rebuild) {
  // A rebuild works on a window that is already open and listed, so placement, list links and
  // module settings are not touched. The gadgets come first, since greying, fitting and building
  // all work on them.
  if (rebuild) {
    if (!w) return nullptr;
    gadgets_make(w, true);
    input_overlay_init(&w->cell_editor, &w->cell_editor_value, &w->window);
    // Walks by the address of each link because pane_create takes that address. The next link is
    // read after the call, so *link must still lead to a pane then.
    for (XsheetPane** link = &w->panes; *link; link = &(*link)->next)
      pane_create(link, (*link)->previous, &w->window, nullptr, 0, 1);
    xsheet_window_title_make(w);
    item_buttons_grey(w);
    xsheet_side_panel_fit(w);
    xsheet_window_build(w);
    if (w->state & kXsheetWindowEffectsTab) side_list_effects_show(w, true);
    else side_list_attach(w);
    // The list made anew starts scrolled to its top at its first row: it shows the chosen
    // entry again.
    side_list_row_select(w, w->side_row);
    return w;
  }
  bool allocated = false;
  // Tells a record made here from one the caller supplied: only the former is deleted when opening
  // fails, and only it gets kXsheetWindowAllocated.
  if (!w) {
    w = new (std::nothrow) XsheetWindow{};
    if (!w) return nullptr;
    allocated = true;
  } else {
    w->state = 0;
  }
  // Null means "not in the list", so xsheet_window_unlink does nothing for a window that never got
  // that far.
  w->link = nullptr;
  format_lists_ready();
  window_init(&w->window);
  timer_init(&w->flash_timer, &w->window, nullptr, 2048);
  w->flash_button = nullptr;
  w->flash_command = 0;
  w->side_width_chosen = false;
  // Must come before window_open, which needs the rectangle in the window record.
  placement_choose(w, xsheet);
  w->window.handler = xsheet_window_command;
  w->owner = owner;
  w->owner_link = XsheetWindowLink{xsheet, 0, owner, nullptr};
  w->xsheet = xsheet;
  // Set after the record's state is settled, as a supplied record has its state cleared above.
  if (allocated) w->state |= kXsheetWindowAllocated;
  xsheet_window_title_make(w);
  window_add(&w->window);
  if (window_open(&w->window) != STATUS_OK) {
    window_remove(&w->window);
    if (allocated) delete w;
    return nullptr;
  }
  // Puts the window at the head. The old head's link must move from g_windows to w->next, or
  // unlinking it later would overwrite the head of the list.
  w->next = g_windows;
  w->previous = nullptr;
  w->link = &g_windows;
  if (g_windows) {
    g_windows->previous = w;
    g_windows->link = &w->next;
  }
  g_windows = w;
  w->frame_rate = xsheet ? xsheet_frame_rate(xsheet) : 6400;
  w->table_rate = int32_t(w->frame_rate);
  w->state |= kXsheetWindowLeftRulers | kXsheetWindowRightRulers;
  w->panes = nullptr;
  w->active_table = nullptr;
  // A window without an x-sheet opens with no panes.
  if (xsheet) pane_create(&w->panes, nullptr, &w->window, xsheet, 0, 0);
  gadgets_make(w, false);
  // The last number is one less than the buffer, which keeps a byte for the terminator. This is
  // done for a new window alone; a rebuild reuses the value.
  w->cell_editor_value = TextValue{0, 0, w->cell_editor_text, sizeof w->cell_editor_text,
                                   sizeof w->cell_editor_text - 1};
  input_overlay_init(&w->cell_editor, &w->cell_editor_value, &w->window);
  w->popup_value = GadgetValue{0, 99, VALUE_ARRAY_RAW, w->cell_menu_texts};
  button_init(&w->popup, &w->popup_value, &w->window);
  w->popup.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&w->popup, &w->popup_value, &w->window);
  xsheet_window_build(w);
  side_list_start(w);
  return w;
}

void xsheet_window_unlink(XsheetWindow* w) {
  // Makes a second call harmless and keeps the slot bit from being cleared twice, when another
  // window may already hold it.
  if (!w->link) return;
  *w->link = w->next;
  // The follower takes over both links before w's own are cleared; its `link` then points at
  // whatever pointer led to w.
  if (w->next) {
    w->next->previous = w->previous;
    w->next->link = w->link;
  }
  w->next = w->previous = nullptr;
  w->link = nullptr;
  // Placements 13, 99 and 100 hold no slot and are passed over.
  if (w->placement >= 0 && w->placement < 13) g_slot_mask &= ~(1u << w->placement);
}

void xsheet_window_gadgets_release(XsheetWindow* w) {
  // The row's kind names the member that gadget_make initialised, so the table must not change
  // between making and releasing. Clearing `made` lets a second call pass over the gadget.
  for (int32_t i = 0; i < kXsheetGadgetCount; ++i) {
    XsheetGadget& g = w->gadgets[i];
    if (!g.made) continue;
    switch (spec_at(i).kind) {
      case Kind::kCheck: control_release(&g.check); break;
      case Kind::kLabel: label_release(&g.label); break;
      case Kind::kNumber:
      case Kind::kText: input_release(&g.input); break;
      case Kind::kSeparator: separator_release(&g.plain); break;
      case Kind::kList: list_release(&g.list); break;
      case Kind::kSizer: sizer_release(&g.sizer); break;
      case Kind::kGlyphs: size_check_release(&g.glyphs); break;
      default: button_release(&g.button); break;
    }
    g.made = nullptr;
  }
}

void xsheet_insert_mode_mark(XsheetWindow* w) {
  XsheetGadget* g = gadget_of(w, kXsInsertMode);
  if (!g) return;
  // Mode 0 shows the button unlit, the other three modes lit. The tip follows the mode: choice 2
  // gives text 4289 + 4 = 4293.
  if (g->value.choice) g->button.button_flags |= BUTTON_ON;
  else g->button.button_flags &= ~BUTTON_ON;
  if (g->made) g->made->tip_text = kTextFirstInsertMode + 2 * (g->value.choice & 3);
}

void xsheet_window_settings_store(XsheetWindow* w) {
  // The counterpart of settings_take and of the remembered rectangle in placement_choose: what is
  // written here is what the next new window starts from.
  ShguiState* module = shgui_state();
  if (!module) return;
  ShguiSettings& s = module->settings;
  // A window without a real size leaves the remembered rectangle as it was. A positive width here
  // also makes a rectangle that was already taken available again.
  if (w->window.width > 0 && w->window.height > 0) {
    s.rect[0] = w->window.x;
    s.rect[1] = w->window.y;
    s.rect[2] = w->window.width;
    s.rect[3] = w->window.height;
    s.side_width_plus1 = w->side_width + 1;
  }
  // Keeps three bits that this window has no gadget for and drops the rest, which are set again
  // below from the window's present state.
  uint8_t flags = s.flags & (kShguiSaverOption8 | kShguiSaverOption10 | kShguiKept);
  if (XsheetGadget* g = gadget_of(w, kXsAdvanceValue))
    s.advance = g->number.negative ? -int32_t(g->number.magnitude) : int32_t(g->number.magnitude);
  if (XsheetGadget* g = gadget_of(w, kXsStepValue)) s.step = int32_t(g->number.magnitude);
  if (XsheetGadget* g = gadget_of(w, kXsAdvance); g && (g->value.choice & 1)) flags |= kShguiAdvanceOn;
  if (XsheetGadget* g = gadget_of(w, kXsInsertMode)) {
    if (g->value.choice & 2) flags |= kShguiInsertHigh;
    if (g->value.choice & 1) flags |= kShguiInsertLow;
  }
  if (w->state & kXsheetWindowThumbnails) flags |= kShguiThumbnails;
  // The size goes back through its own shared value and not through the flags: choice 5 gives (5
  // >> 1) & 3 = 2.
  if (XsheetGadget* g = gadget_of(w, kXsThumbnails)) thumbnail_size_share((g->value.choice >> 1) & 3);
  if (XsheetGadget* g = gadget_of(w, kXsEnabledOnly); g && (g->value.choice & 1)) flags |= kShguiEnabledOnly;
  s.flags = flags;
}
