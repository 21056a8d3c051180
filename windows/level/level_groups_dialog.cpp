// The level groups dialog: its window, gadgets and layout, the membership operations on the
// selected group, the group names, and its watchers on the x-sheet and its scene.
#include "windows/level/level_groups_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display_state.h"
#include "compositor/list_rows.h"
#include "display/draw_target.h"
#include "display/top_window.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "foundation/service_hooks.h"
#include "foundation/text_sets.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "gui/window_list.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "windows/dialog_parts.h"
#include "windows/level/level_group_closure.h"

namespace {

constexpr uint32_t kHelpEditor = 0x1008000C, kHelpMover = 0x1008000E, kHelpEffect = 0x10080010;
// The completion callback gets this value while `cancelled` is still set at teardown, and 0 after
// OK.
constexpr int32_t kCancelledResult = 10;
constexpr int32_t kMinimumSize = 20;
constexpr uint32_t kListElement = 1184;
// Neither number has bit 0x40, so scene_message acts on both when a name is stored or removed.
constexpr uint32_t kMessageNames = 1, kMessageNameRemoved = 33;
// The dialog's texts by number.
constexpr TextId kTextSelectGroup = 0x10047C;  // "Select a group"
constexpr TextId kTextInfluenced = 0x10047E;  // "Influenced levels"
constexpr TextId kTextGroupName = 0x100480;  // "Group name:"
constexpr TextId kTextAllLevels = 0x100482;  // "All levels (All)"
constexpr TextId kTextOwnGroup = 0x100484;  // "Default group of the level"
constexpr TextId kTextFindUnused = 0x100486;  // "Find unused"
constexpr TextId kTextInclusion = 0x100488;  // "Inclusion"
constexpr TextId kTextInclusionMenu[3] = {0x10048A, 0x10048C, 0x10048E};  // "Include selected", "Exclude selected", "Invert inclusion"
constexpr TextId kTextHelp = 3, kTextOk = 7, kTextCancel = 9;

const char* text_of(TextId id) { return message_text_or_empty(id); }

// The size of the last closed dialog, shared by every dialog of the run. Zero or less means no
// size is known yet, and level_groups_open then calls first_size.
int32_t g_last_width = 0, g_last_height = 0;

// Tests one bit of a 128-bit set held in four words: group 37 is bit 5 of word 1. The `& 3` keeps
// the index inside the set for a larger g.
bool has(const uint32_t* set, uint32_t g) { return (set[(g >> 5) & 3] >> (g & 31)) & 1; }

// Walks the list from its head, so the cost grows with the row. The answer is null without an
// x-sheet or for a row past the last level, and callers must test for it.
ColumnEntry* level_at(const LevelGroupsDialog* d, uint32_t row) {
  ColumnEntry* l = d->xsheet ? d->xsheet->levels : nullptr;
  for (uint32_t i = 0; l && i < row; ++i) l = l->next;
  return l;
}

// Sets the level's membership of the selected group.
void member_set(LevelGroupsDialog* d, ColumnEntry* level, bool member) {
  // The mask names the one bit to change and `values` its new state: the same bit to join, zero to
  // leave. The word index is not masked here; it relies on level_groups_select and
  // level_groups_open keeping selected_group below kGroupCount.
  uint32_t mask[4] = {}, values[4] = {};
  const uint32_t g = d->selected_group;
  mask[g >> 5] = 1u << (g & 31);
  if (member) values[g >> 5] = mask[g >> 5];
  level_set_groups(level, mask, values);
}

bool any_selected(const LevelGroupsDialog* d) {
  for (uint32_t i = 0; i < d->selection_words; ++i) {
    if (d->selection[i]) return true;
  }
  return false;
}

// Every operation that changes memberships ends here, once after its loop rather than once a
// level. The lists are touched only while the gadgets exist and the window is open.
void changes_announce(LevelGroupsDialog* d) {
  if (d->xsheet) xsheet_notify_group_changes(d->xsheet);
  if (d->built && level_groups_is_open(d)) {
    list_update(&d->levels_list);
    list_update(&d->groups_list);
  }
}

// The union of all levels' group sets, so a set bit means that at least one level is in that
// group. level_groups_combine refuses a source group whose bit is clear.
void used_groups_take(LevelGroupsDialog* d) {
  std::memset(d->used_groups, 0, sizeof d->used_groups);
  for (ColumnEntry* l = d->xsheet ? d->xsheet->levels : nullptr; l; l = l->next) {
    for (int i = 0; i < 4; ++i) d->used_groups[i] |= l->groups[i];
  }
}

// The rows of the levels list and the selection bits, one a level.
bool rows_build(LevelGroupsDialog* d) {
  uint32_t n = 0;
  for (ColumnEntry* l = d->xsheet ? d->xsheet->levels : nullptr; l; l = l->next) ++n;
  // The old rows go first, as the number of levels may have changed. If the new array can't be
  // had, the row count becomes 0 and the loop below is skipped, which leaves an empty list.
  std::free(d->level_rows);
  d->level_rows = n ? static_cast<ChoiceEntry*>(std::calloc(n, sizeof(ChoiceEntry))) : nullptr;
  d->level_row_count = d->level_rows ? n : 0;
  uint32_t i = 0;
  for (ColumnEntry* l = d->xsheet ? d->xsheet->levels : nullptr; l && d->level_rows; l = l->next, ++i) {
    // The rows borrow these names instead of copying them, so they must be built again when levels
    // change. A column's content name goes before the level's own name, and a level with neither
    // shows an empty row.
    d->level_rows[i].text = l->column ? l->column->content_name : (l->name ? l->name : "");
    // The entries lie in one array but are also chained, and the last one ends the chain with
    // null.
    d->level_rows[i].next = i + 1 < n ? &d->level_rows[i + 1] : nullptr;
  }
  // One bit a level, rounded up to whole words: 32 levels need 1 word, 33 need 2. The buffer only
  // grows; a smaller x-sheet keeps the larger one. If allocation fails the word count is 0, which
  // the row selection functions test for.
  const uint32_t words = (n + 31) / 32;
  if (words > d->selection_words) {
    std::free(d->selection);
    d->selection = static_cast<uint32_t*>(std::calloc(words, 4));
    d->selection_words = d->selection ? words : 0;
  }
  // Bits are tied to row numbers, and a rebuilt list may have other levels at those rows, so the
  // old selection is dropped.
  if (d->selection) std::memset(d->selection, 0, size_t(d->selection_words) * 4);
  // The list gadget's value must follow the new array, since the one it pointed to has been freed.
  d->levels_value.source = d->level_rows;
  return true;
}

void group_texts_build(LevelGroupsDialog* d) {
  std::memset(d->named_groups, 0, sizeof d->named_groups);
  SceneRecord* scene = d->xsheet ? d->xsheet->scene : nullptr;
  // Row 0 is no real group: it stands for all levels when the dialog has no cell code, and for the
  // level's own group when it has one.
  d->group_texts[0] = text_of(d->cell_code ? kTextOwnGroup : kTextAllLevels);
  for (uint32_t g = 1; g < kGroupCount; ++g) {
    const auto* data = scene ? static_cast<const char*>(attribute_find_simple(scene->attributes, '*', uint8_t(g), nullptr)) : nullptr;
    if (data) {
      // The name starts 8 bytes into the attribute, where level_groups_name_store puts it. The
      // pointer leads into the scene's own data, so these texts must be built again after a name
      // is stored, replaced or removed; scene_message does that.
      d->group_texts[g] = data + 8;
      d->named_groups[g >> 5] |= 1u << (g & 31);
    } else {
      // A group without a name shows its number as two hexadecimal digits: group 26 reads "1A".
      std::snprintf(d->number_texts[g], sizeof d->number_texts[g], "%02X", g);
      d->group_texts[g] = d->number_texts[g];
    }
  }
  // The null ends the array for the list, so group_texts needs one entry more than there are
  // groups.
  d->group_texts[kGroupCount] = nullptr;
}

// Fills the edit buffer from the scene. Group 0 and groups without a name leave it empty, and a
// name too long for the buffer is cut to fit.
void name_load(LevelGroupsDialog* d) {
  d->name_text[0] = 0;
  SceneRecord* scene = d->xsheet ? d->xsheet->scene : nullptr;
  if (scene && d->selected_group) {
    if (const auto* data = static_cast<const char*>(
            attribute_find_simple(scene->attributes, '*', uint8_t(d->selected_group), nullptr))) {
      std::snprintf(d->name_text, sizeof d->name_text, "%s", data + 8);
    }
  }
  if (d->built && level_groups_is_open(d)) notify_value(&d->name_field.gadget);
}

// Group 0 has no members to edit and no name, so the gadgets that work on a group look inactive.
// This changes only the look; the operations themselves test for group 0. "Find unused" stays out
// of the list because it can pick a group from this state.
void inactive_set(LevelGroupsDialog* d) {
  const bool off = d->selected_group == 0;
  for (GadgetRecord* g : {&d->labels[kGroupsLabelLevels].gadget, &d->levels_list.gadget,
                          &d->inclusion.gadget, &d->labels[kGroupsLabelName].gadget,
                          &d->name_field.gadget}) {
    if (off) g->flags |= GADGET_INACTIVE_LOOK;
    else g->flags &= ~GADGET_INACTIVE_LOOK;
  }
}

void attach(LevelGroupsDialog* d, GadgetRecord* g) { dialog_attach(&d->window, g); }

// The first size: five times the widest of the dialog's texts by seventeen text lines with an
// owner, a share of the screen without one; held to the screen and to at least 20.
void first_size(LevelGroupsDialog* d, WindowRecord* owner) {
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  int32_t width, height;
  if (owner) {
    const char* const kButtonTexts[5] = {text_of(kTextFindUnused), text_of(kTextInclusion), text_of(kTextInclusionMenu[0]),
                                         text_of(kTextInclusionMenu[1]), text_of(kTextInclusionMenu[2])};
    const char* const kLabelTexts[12] = {
        text_of(kTextGroupName),        text_of(kGroupsTextMoveFrom),   text_of(kGroupsTextBegin),
        text_of(kGroupsTextMoveTo),     text_of(kGroupsTextEnd),        text_of(kGroupsTextOperation),
        text_of(kGroupsTextRefinement), text_of(kGroupsTextBrightness), text_of(kGroupsTextAlpha),
        text_of(kGroupsTextRed),        text_of(kGroupsTextGreen),      text_of(kGroupsTextBlue)};
    int32_t line = 0;
    // Button texts are measured with a frame on both sides, label texts without. Only the first
    // measurement fills in the line height.
    const int32_t outset = 2 * theme_frame(THEME_LOOK_DIALOG);
    const int32_t widest = std::max(dialog_texts_widest(&d->window, kButtonTexts, 5, outset, &line),
                                    dialog_texts_widest(&d->window, kLabelTexts, 12, 0, nullptr));
    width = 5 * widest;
    height = 17 * line;
  } else {
    // Integer arithmetic: a screen of 1920 by 1080 gives 1066 by 771.
    width = geometry.width * 100 / 180;
    height = geometry.height * 100 / 140;
  }
  // The screen limit is applied first and the minimum last, so the minimum wins if the two
  // conflict.
  g_last_width = std::max(std::min(width, geometry.width), kMinimumSize);
  g_last_height = std::max(std::min(height, geometry.height), kMinimumSize);
}

// The value holds the text by pointer and the gadget is built on that value, so both must live as
// long as the button. That is why they are members of the dialog and not locals.
void button_make(LevelGroupsDialog* d, ButtonConstructor make, ButtonGadget* b, GadgetValue* v,
                 uint32_t command, const char* text, const char* action) {
  *v = GadgetValue{command, 0, VALUE_TEXT_RAW, text};
  make(b, v, &d->window);
  if (action) b->gadget.action = action_by_name(action);
  attach(d, &b->gadget);
}

void gadgets_build(LevelGroupsDialog* d) {
  WindowRecord* w = &d->window;
  d->margin = theme_frame(THEME_LOOK_DIALOG) + 2;
  // The scaled gap can come out as 0, so at least one pixel is kept between rows.
  d->gap = std::max(gui_scale(d->margin), 1);
  const char* label_texts[kGroupsLabels] = {text_of(kTextSelectGroup), text_of(kTextInfluenced), text_of(kTextGroupName)};
  for (int i = 0; i < kGroupsLabels; ++i) {
    d->label_values[i] = GadgetValue{0, 0, VALUE_TEXT_RAW, label_texts[i]};
    label_init(&d->labels[i], &d->label_values[i], w);
    attach(d, &d->labels[i].gadget);
  }
  // The group names are kept as the name field hands them in: the list shows them as typed.
  d->groups_value = GadgetValue{kGroupsList, d->selected_group, VALUE_ARRAY, d->group_texts};
  list_init(&d->groups_list, &d->groups_value, w);
  dialog_list_attach(w, &d->groups_list);
  // Takes the row pointer as it is now, so rows_build must have run before. On a rebuild the rows
  // from the first opening are still there.
  d->levels_value = GadgetValue{kGroupsLevels, 0, VALUE_ENTRIES_RAW, d->level_rows};
  list_objects_init(&d->levels_list, &d->levels_value, w);
  // The check column is made as wide as a row is high. A press in it toggles membership instead of
  // changing the selection; see kGroupsLevels in command().
  d->levels_list.check_width = list_row_height(&d->levels_list);
  // Several levels are chosen with Control and Shift clicks: the buttons are read in the
  // selection context first, where a plain list takes them for a drag scroll and a double click
  // that would put the row's level into the group.
  d->levels_list.list_flags |= LIST_BUTTONS_5800;
  dialog_list_attach(w, &d->levels_list);
  // The length limit is one below the buffer size, which leaves room for the closing null.
  d->name_value = TextValue{kGroupsName, 0, d->name_text, kGroupNameBytes, kGroupNameBytes - 1};
  input_init(&d->name_field, &d->name_value, w);
  attach(d, &d->name_field.gadget);
  button_make(d, button_edit_init, &d->find_unused, &d->find_value, kGroupsFindUnused,
              text_of(kTextFindUnused), "find");
  // The button's own text is entry 0, so the menu entries start at 1. command() relies on this
  // order: 2 excludes, 3 inverts, and 0 or 1 includes.
  for (int i = 0; i < 3; ++i) d->inclusion_texts[i + 1] = text_of(kTextInclusionMenu[i]);
  d->inclusion_texts[0] = text_of(kTextInclusion);
  d->inclusion_texts[4] = nullptr;
  d->inclusion_value = GadgetValue{kGroupsInclusion, 0, VALUE_ARRAY_RAW, d->inclusion_texts};
  button_menu_init(&d->inclusion, &d->inclusion_value, w);
  attach(d, &d->inclusion.gadget);
  button_make(d, button_help_init, &d->help, &d->help_value, kGroupsHelp, text_of(kTextHelp), "help");
  button_make(d, button_exit_init, &d->ok, &d->ok_value, kGroupsOk, text_of(kTextOk), "ok");
  button_make(d, button_cancel_init, &d->cancel, &d->cancel_value, kGroupsCancel, text_of(kTextCancel), "close");
  level_groups_parameters_build(d);
  // Rich themes colour the level rows by mode and show the selection in them.
  d->fancy_rows = theme_complexity(kListElement) > 2 && theme_complexity(d->groups_list.list_code) > 2;
  d->level_drawer = ListRowDrawer{};
  d->level_drawer.measure = level_groups_level_row_layout;
  d->level_drawer.paint = level_groups_level_row_draw;
  d->level_drawer.owner = d;
  d->levels_list.row_drawer = &d->level_drawer;
  d->groups_list.row_drawer = nullptr;
  if (theme_complexity(d->groups_list.list_code) > 1) {
    d->group_drawer = ListRowDrawer{};
    d->group_drawer.paint = level_groups_group_row_draw;
    d->group_drawer.owner = d;
    d->groups_list.row_drawer = &d->group_drawer;
  }
  // Set only once all gadgets exist: refreshes elsewhere in the dialog test `built` before they
  // touch one.
  d->built = true;
  inactive_set(d);
}

void gadgets_release(LevelGroupsDialog* d) {
  // A second call does nothing, so a teardown that follows an earlier gadget release is harmless.
  if (!d->built) return;
  for (LabelGadget& l : d->labels) label_release(&l);
  list_release(&d->groups_list);
  list_release(&d->levels_list);
  input_release(&d->name_field);
  for (ButtonGadget* b : {&d->find_unused, &d->inclusion, &d->help, &d->ok, &d->cancel}) button_release(b);
  level_groups_parameters_release(d);
  // The popup menu button is released only while it is the window's current popup.
  if (d->window.popup_menu == &d->menu.gadget) button_release(&d->menu);
  d->menu_kind = kGroupsMenuNone;
  // The gadgets are members of the dialog and not separate allocations; the window's list and
  // focus pointer are cleared so that neither leads to a released gadget.
  d->window.gadgets = nullptr;
  d->window.focus_gadget = nullptr;
  d->built = false;
}

// Places rows from the bottom up: the buttons, the parameter block, then the name row. The two
// lists take the height that is left.
void layout(LevelGroupsDialog* d) {
  if (!d->built) return;
  const int32_t W = d->window.width, H = d->window.height, m = d->margin, g = d->gap;
  const int32_t rh = std::max({d->name_field.gadget.box.min_height, d->ok.gadget.box.min_height, 12});
  // Three buttons with four margins. With W = 400 and m = 8 a button is 122 wide; the last one
  // runs to W - m, so it takes the rounding remainder and becomes 124.
  const int32_t third = (W - 4 * m) / 3;
  const int32_t bottom = H - g - rh;
  d->help.gadget.box.rect = {m, bottom, m + third, bottom + rh};
  d->ok.gadget.box.rect = {2 * m + third, bottom, 2 * m + 2 * third, bottom + rh};
  d->cancel.gadget.box.rect = {3 * m + 2 * third, bottom, W - m, bottom + rh};
  // The parameter block answers the height at which it starts, and the name row goes one gap above
  // that.
  const int32_t name_y = level_groups_parameters_layout(d, bottom, rh) - g - rh;
  const int32_t label_w = d->labels[kGroupsLabelName].gadget.box.min_width;
  const int32_t find_w = d->find_unused.gadget.box.min_width + 2 * m;
  const int32_t incl_w = d->inclusion.gadget.box.min_width + 2 * m;
  d->labels[kGroupsLabelName].gadget.box.rect = {m, name_y, m + label_w, name_y + rh};
  d->inclusion.gadget.box.rect = {W - m - incl_w, name_y, W - m, name_y + rh};
  d->find_unused.gadget.box.rect = {W - 2 * m - incl_w - find_w, name_y, W - 2 * m - incl_w, name_y + rh};
  // The name field takes the width left between its label and "Find unused", with a margin on each
  // side.
  d->name_field.gadget.box.rect = {2 * m + label_w, name_y, W - 3 * m - incl_w - find_w, name_y + rh};
  const int32_t half = (W - 3 * m) / 2;
  const int32_t list_top = g + rh + g;
  // In a low window the lists keep at least one row of height, even if they then reach into the
  // name row.
  const int32_t list_bottom = std::max(list_top + rh, name_y - g);
  d->labels[kGroupsLabelSelect].gadget.box.rect = {m, g, m + half, g + rh};
  d->labels[kGroupsLabelLevels].gadget.box.rect = {2 * m + half, g, W - m, g + rh};
  d->groups_list.gadget.box.rect = {m, list_top, m + half, list_bottom};
  d->levels_list.gadget.box.rect = {2 * m + half, list_top, W - m, list_bottom};
  for (GadgetRecord* x = d->window.gadgets; x; x = x->next) x->flags |= GADGET_ACTIVE;
  // The gadgets are updated only after every rectangle is set, and the window is redrawn once at
  // the end.
  for (LabelGadget& l : d->labels) label_update(&l);
  list_update(&d->groups_list);
  list_update(&d->levels_list);
  input_update(&d->name_field);
  for (ButtonGadget* b : {&d->find_unused, &d->inclusion, &d->help, &d->ok, &d->cancel}) button_update(b);
  dialog_redraw(&d->window);
}

void xsheet_destroyed(XsheetWatcher* w) {
  // The watcher has two 32-bit words for its user, so the dialog's address is split there by
  // level_groups_open and joined again here.
  auto* d = reinterpret_cast<LevelGroupsDialog*>(w->words[0] | (uint64_t(w->words[1]) << 32));
  level_groups_close_if_open(d);
}

void xsheet_changed(XsheetWatcher* w, ColumnEntry*, const uint32_t* groups) {
  auto* d = reinterpret_cast<LevelGroupsDialog*>(w->words[0] | (uint64_t(w->words[1]) << 32));
  used_groups_take(d);
  // Without a group set the levels themselves may have changed, so the rows are rebuilt and the
  // selection is lost. A change of memberships alone keeps both.
  if (!groups) rows_build(d);
  if (d->built && level_groups_is_open(d)) {
    // The list remembers its row count and an entry of the array. Both may be out of date after
    // rows_build, and the entry may point into freed memory, so they are reset before the update.
    d->levels_list.list_flags &= ~LIST_COUNT_KNOWN;
    d->levels_list.cached_entry = nullptr;
    list_update(&d->levels_list);
    list_update(&d->groups_list);
  }
}

void scene_destroyed(SceneWatcher* w) {
  level_groups_close_if_open(static_cast<LevelGroupsDialog*>(w->user_data));
}

Status scene_message(SceneWatcher* w, int32_t number, void*, uint8_t tag, uint8_t subtag) {
  auto* d = static_cast<LevelGroupsDialog*>(w->user_data);
  // Messages with bit 0x40, or about an attribute other than '*', can't change a group name. Tag 0
  // names no particular attribute and is let through.
  if ((number & 0x40) || (tag && tag != '*')) return STATUS_OK;
  group_texts_build(d);
  if (d->built && level_groups_is_open(d)) {
    list_update(&d->groups_list);
    list_update(&d->levels_list);
  }
  const bool selected = subtag == d->selected_group;
  if (selected && d->change) d->change(d);
  // A name changed elsewhere shows in the field, unless the user is editing it.
  if ((selected || (number & 0x10)) && !(d->name_field.input_flags & INPUT_EDITING)) name_load(d);
  return STATUS_OK;
}

void watchers_unlink(LevelGroupsDialog* d) {
  // The flag is set only at the end of a successful opening, so watchers that were never added are
  // not unlinked.
  if (!d->watchers_linked) return;
  list_unlink(&d->xsheet_watcher);
  list_unlink(&d->scene_watcher);
  d->watchers_linked = false;
}

int command(LevelGroupsDialog* d, MessageRecord* m) {
  // The parameter gadgets get the message first; what they claim goes no further.
  if (level_groups_parameter_command(d, m)) return 0;
  const uint32_t id = payload_u32(m, 0);
  const void* reporter = payload_pointer(m, 8);
  // The inclusion button and the popup menu are told apart by the address of their value, before
  // the command number is looked at.
  if (reporter == &d->inclusion_value) {
    // The button itself includes; its menu entries include, exclude and invert.
    const uint32_t entry = d->inclusion_value.choice;
    if (d->selected_group) {
      level_groups_membership(d, entry == 2 ? kGroupExclude : entry == 3 ? kGroupInvert : kGroupInclude);
    }
    return 0;
  }
  if (reporter == &d->menu_value) {
    level_groups_menu_answer(d, d->menu_value.choice);
    return 0;
  }
  switch (id) {
    case kGroupsList:
      // A menu request arrives as an ordinary list message with a flag. The request is cleared at
      // once so that the next click counts as a click, and the served mark, set when a menu opens,
      // stops a second one for the same request.
      if (d->groups_list.list_flags & LIST_MENU_REQUESTED) {
        d->groups_list.list_flags &= ~LIST_MENU_REQUESTED;
        if (!(d->groups_list.list_flags & LIST_MENU_SERVED) &&
            level_groups_menu_open(d, payload_u32(m, 4), m->x, m->y)) {
          d->groups_list.list_flags |= LIST_MENU_SERVED;
        }
        return 0;
      }
      level_groups_select(d, payload_u32(m, 4));
      return 0;
    case kGroupsLevels: {
      // Without a selected group there is no membership to edit, so clicks and menu requests in
      // the levels list are dropped.
      if (!d->selected_group) return 0;
      if (d->levels_list.list_flags & LIST_MENU_REQUESTED) {
        d->levels_list.list_flags &= ~LIST_MENU_REQUESTED;
        if (!(d->levels_list.list_flags & LIST_MENU_SERVED) && level_groups_levels_menu_open(d, m->x, m->y)) {
          d->levels_list.list_flags |= LIST_MENU_SERVED;
        }
        return 0;
      }
      const uint32_t row = payload_u32(m, 4);
      const bool confirmed = (m->flags & 0x40000) != 0;  // the row confirmed with "ok"
      // A press in the check column, or a row confirmed with "ok", changes membership of that one
      // row and leaves the selection alone.
      if ((d->levels_list.list_flags & LIST_CHECK_PRESS) || confirmed) {
        d->levels_list.list_flags &= ~LIST_CHECK_PRESS;
        level_groups_toggle(d, row);
        return 0;
      }
      const uint32_t action = keymap_lookup_buttons(m->flags, 0x4000);
      // The action number is tested for zero first, so a click with no key binding counts as
      // plain.
      const RowClickKind kind = action && action == action_by_name("multiselect") ? kRowClickToggle
                                : action && action == action_by_name("select_range") ? kRowClickRange
                                                                                     : kRowClickPlain;
      level_groups_row_click(d, row, kind);
      return 0;
    }
    case kGroupsName: {
      // Plain themes store the name when its edit ends, richer ones at every change.
      const bool ended = (d->name_field.input_flags & INPUT_ENDED) != 0;
      d->name_field.input_flags &= ~INPUT_ENDED;
      if (ended || theme_complexity(widget_look(&d->name_field.gadget)) >= 2) level_groups_name_store(d);
      return 0;
    }
    case kGroupsFindUnused:
      level_groups_find_unused(d);
      return 0;
    case kGroupsHelp:
      level_groups_help(d);
      return 0;
    case kGroupsOk:
      // OK differs from Cancel only in this flag: both take the same teardown, which stores the
      // name either way.
      d->cancelled = 0;
      level_groups_teardown(d, 0);
      return 0;
    case kGroupsCancel:
      level_groups_teardown(d, 0);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

void level_groups_help(LevelGroupsDialog* d) {
  // The top two bits of the cell code choose the page: 01, as in 0x5F000000, is an effect, other
  // non-zero codes are movers, and 0 means the dialog was opened without a cell.
  hook_help_show(d->cell_code == 0 ? kHelpEditor : (d->cell_code >> 30) == 1 ? kHelpEffect : kHelpMover);
}

// Row 40 is bit 8 of word 1. A row beyond the buffer, or a missing buffer, answers false, so
// callers need no test of their own.
bool level_groups_row_selected(const LevelGroupsDialog* d, uint32_t row) {
  return d->selection && row / 32 < d->selection_words && ((d->selection[row / 32] >> (row & 31)) & 1);
}

void level_groups_row_select(LevelGroupsDialog* d, uint32_t row, bool on) {
  if (!d->selection || row / 32 >= d->selection_words) return;
  if (on) d->selection[row / 32] |= 1u << (row & 31);
  else d->selection[row / 32] &= ~(1u << (row & 31));
}

void level_groups_select(LevelGroupsDialog* d, uint32_t group) {
  if (group >= kGroupCount) return;
  // The typed name belongs to the group selected until now, so it must be stored before
  // selected_group changes; afterwards it would go to the new group.
  level_groups_name_store(d);
  d->selected_group = group;
  d->groups_value.choice = group;
  inactive_set(d);
  name_load(d);
  if (d->built && level_groups_is_open(d)) {
    list_select_row(&d->groups_list, group);
    layout(d);
  }
  // The callback runs last, when the group, the name buffer and the gadget states already agree.
  if (d->change) d->change(d);
}

void level_groups_membership(LevelGroupsDialog* d, GroupMembershipOp op) {
  if (!d->selected_group || !d->xsheet) return;
  const uint32_t g = d->selected_group;
  const bool some = any_selected(d);
  uint32_t row = 0;
  for (ColumnEntry* l = d->xsheet->levels; l; l = l->next, ++row) {
    // With a selection the operation covers the selected rows; without one it falls back to the
    // last row used.
    if (some ? !level_groups_row_selected(d, row) : int32_t(row) != d->last_row) continue;
    const bool member = has(l->groups, g);
    member_set(d, l, op == kGroupInclude ? true : op == kGroupExclude ? false : !member);
  }
  changes_announce(d);
}

// Acts on the given row alone, even when other rows are selected.
void level_groups_toggle(LevelGroupsDialog* d, uint32_t row) {
  ColumnEntry* l = level_at(d, row);
  if (!d->selected_group || !l) return;
  member_set(d, l, !has(l->groups, d->selected_group));
  used_groups_take(d);
  changes_announce(d);
}

bool level_groups_combine(LevelGroupsDialog* d, uint32_t group, GroupCombineOp op) {
  const uint32_t t = d->selected_group;
  used_groups_take(d);
  // A source is refused if it is the target itself, out of range or without levels. Group 0 as a
  // source means all levels, which makes sense only when the dialog was opened without a cell
  // code.
  if (!t || group == t || group >= kGroupCount || (d->cell_code && group == 0) ||
      (group && !has(d->used_groups, group)) || !d->xsheet) {
    return false;
  }
  const bool some = any_selected(d);
  uint32_t row = 0;
  for (ColumnEntry* l = d->xsheet->levels; l; l = l->next, ++row) {
    // Without a selection every level takes part, unlike level_groups_membership, which then uses
    // only the last row.
    if (some && !level_groups_row_selected(d, row)) continue;
    const bool in_g = group == 0 || has(l->groups, group);
    switch (op) {
      // With levels 1 and 2 in the target and 2 and 3 in the source, copy gives 2 and 3, include
      // gives 1, 2 and 3, exclude leaves 1, and common leaves 2.
      case kGroupCopy: member_set(d, l, in_g); break;
      case kGroupIncludeGroup: if (in_g) member_set(d, l, true); break;
      case kGroupExcludeGroup: if (in_g) member_set(d, l, false); break;
      case kGroupCommon: if (!in_g) member_set(d, l, false); break;
    }
  }
  changes_announce(d);
  return true;
}

// The clipboard is a pair of flags on the levels themselves: one says the level was copied, the
// other whether it was a member then. Levels outside the selection lose the copy mark, so each
// copy replaces the one before.
void level_groups_copy(LevelGroupsDialog* d, bool cut) {
  if (!d->selected_group || !any_selected(d) || !d->xsheet) return;
  const uint32_t g = d->selected_group;
  uint32_t row = 0;
  for (ColumnEntry* l = d->xsheet->levels; l; l = l->next, ++row) {
    if (!level_groups_row_selected(d, row)) {
      l->flags &= ~kLevelCopyMark;
      continue;
    }
    l->flags |= kLevelCopyMark;
    // The membership is recorded before a cut removes it; in the other order a paste could not
    // restore it.
    if (has(l->groups, g)) l->flags |= kLevelMemberMark;
    else l->flags &= ~kLevelMemberMark;
    if (cut) {
      level_groups_row_select(d, row, false);
      if (has(l->groups, g)) member_set(d, l, false);
    }
  }
  changes_announce(d);
}

// Gives the copied levels the membership they had in the source group, which can also take a level
// out of the target. Levels without the mark keep theirs. The marked levels become the selection,
// and the marks stay, so the same copy can be pasted into several groups.
void level_groups_paste(LevelGroupsDialog* d) {
  if (!d->selected_group || !d->xsheet) return;
  uint32_t row = 0;
  for (ColumnEntry* l = d->xsheet->levels; l; l = l->next, ++row) {
    const bool marked = (l->flags & kLevelCopyMark) != 0;
    level_groups_row_select(d, row, marked);
    if (marked) member_set(d, l, (l->flags & kLevelMemberMark) != 0);
  }
  changes_announce(d);
}

void level_groups_find_unused(LevelGroupsDialog* d) {
  if (!d->xsheet) return;
  uint32_t in_use[4];
  xsheet_groups_in_use(d->xsheet, in_use);
  // Starts at 1 because group 0 is not a real group. The lowest free group is selected; when all
  // are taken the bell sounds and the selection stays.
  for (uint32_t g = 1; g < kGroupCount; ++g) {
    if (!has(in_use, g)) {
      level_groups_select(d, g);
      return;
    }
  }
  display_bell();
}

void level_groups_select_dependencies(LevelGroupsDialog* d) {
  if (!d->selected_group || !d->xsheet || !d->selection) return;
  // level_groups_dependencies only sets bits, so the old selection must be cleared first. Its bit
  // i is level i in x-sheet order, the same numbering as the rows, which lets it write straight
  // into the selection.
  std::memset(d->selection, 0, size_t(d->selection_words) * 4);
  level_groups_dependencies(d->xsheet, d->selected_group, d->selection);
  if (d->built && level_groups_is_open(d)) list_update(&d->levels_list);
}

void level_groups_name_store(LevelGroupsDialog* d) {
  SceneRecord* scene = d->xsheet ? d->xsheet->scene : nullptr;
  const uint32_t g = d->selected_group;
  if (!scene || !g) return;
  // Receives the record before the found one, which attribute_remove needs to take it out of the
  // chain.
  AttributeRecord* before = nullptr;
  auto* data = static_cast<char*>(attribute_find_simple(scene->attributes, '*', uint8_t(g), &before));
  const size_t n = std::strlen(d->name_text);
  // An empty name means no name: an existing record is removed, and if there is none nothing
  // happens and nobody is notified.
  if (!n) {
    if (!data) return;
    attribute_remove(&scene->attributes, reinterpret_cast<AttributeRecord*>(data - kAttributeHeaderSize), before);
    scene_notify(scene, kMessageNameRemoved, nullptr, '*', uint8_t(g));
    return;
  }
  // Eight leading bytes, the name and its closing null: a name of 4 characters needs 13.
  const uint32_t size = uint32_t(8 + n + 1);
  if (data) {
    auto* record = reinterpret_cast<AttributeRecord*>(data - kAttributeHeaderSize);
    // Sizes are compared after rounding up to 4 bytes. Names of 4 to 7 characters all round to 16
    // and are overwritten in place; going from 3 characters (12) to 4 (16) needs a new record.
    if (((record->size + 3) & ~3u) == ((size + 3) & ~3u)) {
      // This function also runs at every group change and at closing, so an unchanged name returns
      // without a notification.
      if (std::strcmp(data + 8, d->name_text) == 0) return;
      std::memcpy(data + 8, d->name_text, n + 1);
      scene_notify(scene, kMessageNames, nullptr, '*', uint8_t(g));
      return;
    }
    attribute_remove(&scene->attributes, record, before);
  }
  auto* added = static_cast<char*>(scene_attribute_add(scene, size, '*', uint8_t(g)));
  if (!added) return;
  std::memset(added, 0, 8);
  std::memcpy(added + 8, d->name_text, n + 1);
  scene_notify(scene, kMessageNames, nullptr, '*', uint8_t(g));
}

Status level_groups_open(LevelGroupsDialog* d, XsheetRecord* xsheet, WindowRecord* owner,
                         ColumnEntry** current_level, int32_t x, int32_t y, uint32_t cell_code,
                         uint32_t initial_group, int32_t rebuild) {
  // On a rebuild the window, rows, selection and watchers are kept and only the gadgets and their
  // texts are made again. The position arguments are not used.
  if (rebuild) {
    if (!level_groups_is_open(d)) return STATUS_OK;
    d->window.gadgets = nullptr;
    level_groups_title_set(d);
    x11_window_title_set(&d->window);
    group_texts_build(d);
    gadgets_build(d);
    layout(d);
    return STATUS_OK;
  }
  window_init(&d->window);
  d->window.style = THEME_LOOK_DIALOG;
  d->window.flags |= WINDOW_SIZE_MESSAGES;
  d->window.handler = level_groups_handler;
  d->window.owner = owner;
  if (g_last_width <= 0 || g_last_height <= 0) first_size(d, owner);
  d->window.width = g_last_width;
  d->window.height = g_last_height;
  // The given point becomes the centre of the window: x = 500 with a width of 400 puts the left
  // edge at 300.
  d->window.x = x - g_last_width / 2;
  d->window.y = y - g_last_height / 2;
  // Both callbacks are cleared here, so the caller has to set them after this function returns.
  d->completion = nullptr;
  d->change = nullptr;
  d->owner_window = nullptr;
  d->cell_code = cell_code;
  d->xsheet = xsheet;
  d->current_level = current_level;
  level_groups_title_set(d);
  level_groups_parameters_take(d);
  // Starts as cancelled, so closing by any way other than OK reports a cancel.
  d->cancelled = 1;
  d->anchor_row = -1;
  d->last_row = 0;
  d->armed = d->ok_armed = d->help_armed = false;
  d->menu_kind = kGroupsMenuNone;
  window_add(&d->window);
  // On failure only the window has to be taken back: the rows and watchers of this opening don't
  // exist yet.
  if (window_open(&d->window) != STATUS_OK) {
    window_remove(&d->window);
    return STATUS_DENIED;
  }
  d->selected_group = initial_group < kGroupCount ? initial_group : 0;
  // The texts and rows come before the gadgets, which take pointers to them, and the name is
  // loaded last because its field must exist to be refreshed.
  group_texts_build(d);
  used_groups_take(d);
  rows_build(d);
  gadgets_build(d);
  name_load(d);
  xsheet_watcher_add(&d->xsheet_watcher, xsheet);
  d->xsheet_watcher.flags = 15;
  // All bits are set, so changes in every group are of interest, not just in the selected one.
  std::memset(d->xsheet_watcher.group_interest, 0xFF, sizeof d->xsheet_watcher.group_interest);
  d->xsheet_watcher.destroy = xsheet_destroyed;
  d->xsheet_watcher.change = xsheet_changed;
  const uint64_t self = reinterpret_cast<uintptr_t>(d);
  d->xsheet_watcher.words[0] = uint32_t(self);
  d->xsheet_watcher.words[1] = uint32_t(self >> 32);
  scene_watcher_add(&d->scene_watcher, xsheet->scene);
  d->scene_watcher.destroy = scene_destroyed;
  d->scene_watcher.numbered_message = scene_message;
  d->scene_watcher.user_data = d;
  d->watchers_linked = true;
  layout(d);
  return STATUS_OK;
}

void level_groups_close_if_open(LevelGroupsDialog* d) {
  if (level_groups_is_open(d)) level_groups_teardown(d, 0);
}

void level_groups_teardown(LevelGroupsDialog* d, int32_t mode) {
  // A mode other than 0 is the first half of a rebuild: the gadgets go, while the window, rows,
  // selection and watchers wait for level_groups_open.
  if (mode != 0) {
    gadgets_release(d);
    return;
  }
  // The watchers go first, so the notification sent when the name is stored doesn't come back to a
  // dialog that is being taken down.
  watchers_unlink(d);
  level_groups_name_store(d);
  std::free(d->selection);
  d->selection = nullptr;
  d->selection_words = 0;
  std::free(d->level_rows);
  d->level_rows = nullptr;
  // Called after the name is stored and while the window is still in place, so the callback finds
  // the final name and group.
  if (d->completion) d->completion(d, d->selected_group, d->cancelled ? kCancelledResult : 0);
  gadgets_release(d);
  if (d->window.width > 0 && d->window.height > 0) {
    // The size the user left becomes the size of the next dialog opened.
    g_last_width = d->window.width;
    g_last_height = d->window.height;
  }
  window_remove(&d->window);
}

int level_groups_handler(MessageRecord* m) {
  // The message's target is the window, so this cast needs `window` to stay at the very start of
  // LevelGroupsDialog.
  auto* d = reinterpret_cast<LevelGroupsDialog*>(m->target);
  switch (m->code) {
    case MSG_CHANGED:
      return command(d, m);
    case MESSAGE_RESIZED:
      layout(d);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      level_groups_close_if_open(d);
      return 0;
    case MSG_REBUILD:
      // A rebuild comes as two messages: with MF_OFF the gadgets are released, without it they are
      // built again on the window that stayed open.
      if (m->flags & MF_OFF) level_groups_teardown(d, -1);
      else level_groups_open(d, d->xsheet, d->window.owner, d->current_level, 0, 0, d->cell_code, d->selected_group, -1);
      return 0;
    case MSG_KEY:
      // The close key is tested before the dialog's own keys, and keys that neither claims go to
      // the window's default handling.
      if (dialog_close_key(m, &d->armed)) {
        level_groups_close_if_open(d);
        return 0;
      }
      if (level_groups_key(d, m)) return 0;
      return window_default_handler(m);
    default:
      return window_default_handler(m);
  }
}
