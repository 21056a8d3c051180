// The level groups dialog's context menus (the groups menu that combines another group into the
// selected one, the levels menu of membership, clipboard and selection entries), the selection
// of level rows by plain, toggling and range clicks, and the dialog's keys.
#include <cstring>

#include "display/draw_target.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "foundation/text_sets.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "windows/level/level_groups_dialog.h"

namespace {

// A choice past the last entry of either menu (the longer one ends at 8), so a freshly opened
// popup has no entry chosen.
constexpr uint32_t kNoMenuChoice = 99;
// Compared with the raw key code, so these two keys work even when the key map gives them no
// action.
constexpr uint8_t kHelpKey = 107, kClearKey = 173;
// The menus' texts by number: the groups menu, then the levels menu.
constexpr TextId kGroupsMenuTexts[4] = {0x100B8E, 0x100B90, 0x100B92, 0x100B94};  // "Copy group" ...
// The order must follow LevelsMenuEntry: a text's index is the entry number that is answered and
// the bit tested in the disabled mask.
constexpr TextId kLevelsMenuTexts[9] = {
    0x10048A, 0x10048C, 0x10048E,  // "Include selected", "Exclude selected", "Invert inclusion"
    6145, 6147, 6149,              // "Cut", "Copy", "Paste"
    0x100B96, 6155, 4255};         // "Select dependencies", "Select all", "Invert selection"

// The 128 memberships are four 32-bit words: group 70 is bit 6 of word 2. The & 3 wraps larger
// numbers onto existing groups (130 would read group 2), so callers must check the range first.
bool member_of(const ColumnEntry* l, uint32_t g) { return (l->groups[(g >> 5) & 3] >> (g & 31)) & 1; }

bool shown(LevelGroupsDialog* d) { return d->built && level_groups_is_open(d); }

void levels_redraw(LevelGroupsDialog* d) {
  if (shown(d)) list_update(&d->levels_list);
}

bool group_holds_a_level(const LevelGroupsDialog* d, uint32_t g) {
  for (ColumnEntry* l = d->xsheet ? d->xsheet->levels : nullptr; l; l = l->next) {
    if (member_of(l, g)) return true;
  }
  return false;
}

// Opens the shared popup with the texts of the numbers at (x, y).
bool menu_popup(LevelGroupsDialog* d, const TextId* texts, uint32_t count, uint32_t disabled,
                uint32_t kind, int32_t x, int32_t y) {
  // The texts are kept in the dialog because menu_value points at this array while the popup is
  // up. The nine entries of the levels menu and the closing null fill its ten slots exactly.
  for (uint32_t i = 0; i < count; ++i) d->menu_texts[i] = message_text_or_empty(texts[i]);
  d->menu_texts[count] = nullptr;
  d->menu_value = GadgetValue{0, kNoMenuChoice, VALUE_ARRAY_RAW, d->menu_texts};
  // Both menus share one button, so it is set up only while the window's popup is not yet this
  // gadget. Later openings just replace the value, the mask and the kind.
  if (d->window.popup_menu != &d->menu.gadget) {
    button_init(&d->menu, &d->menu_value, &d->window);
    d->menu.button_flags |= BUTTON_CHOICE;
    popup_menu_bind(&d->menu, &d->menu_value, &d->window);
  }
  d->menu.disabled_entries = disabled;
  d->menu_kind = kind;
  // The kind is already set when the popup opens, because the answer is routed by it. After a
  // failure it goes back to none, so a stray answer is ignored.
  if (choice_button_reinit(&d->menu, x, y) != STATUS_OK) {
    d->menu_kind = kGroupsMenuNone;
    return false;
  }
  return true;
}

uint32_t row_count(const LevelGroupsDialog* d) { return d->level_row_count; }

void select_all(LevelGroupsDialog* d, bool invert) {
  for (uint32_t row = 0; row < row_count(d); ++row) {
    level_groups_row_select(d, row, invert ? !level_groups_row_selected(d, row) : true);
  }
  levels_redraw(d);
}

// Extends the selection one row up or down from the current row; stepping onto a selected row
// drops the row left instead, which shrinks the range.
void skip(LevelGroupsDialog* d, int32_t step) {
  // With rows 3 to 5 selected and row 5 current, a step of -1 finds row 4 selected, drops row 5
  // and makes row 4 current. A step of +1 from row 5 adds row 6 instead. The anchor stays where it
  // was.
  const int32_t from = d->last_row;
  const int32_t to = from + step;
  if (!d->selection || to < 0 || uint32_t(to) >= row_count(d)) return;
  if (level_groups_row_selected(d, uint32_t(to))) {
    level_groups_row_select(d, uint32_t(from), false);
  } else {
    level_groups_row_select(d, uint32_t(from), true);
    level_groups_row_select(d, uint32_t(to), true);
  }
  d->last_row = to;
  if (shown(d)) list_select_row(&d->levels_list, uint32_t(to));
  levels_redraw(d);
}

}  // namespace

bool level_groups_menu_open(LevelGroupsDialog* d, uint32_t group, int32_t x, int32_t y) {
  const uint32_t t = d->selected_group;
  // The range test stands before the membership scan, which would wrap a too large number onto
  // another group. Group 0 skips the scan.
  const bool refused = t == 0 || group == t || group >= kGroupCount || (d->cell_code && group == 0) ||
                       (group != 0 && !group_holds_a_level(d, group));
  if (refused) {
    level_groups_select(d, t);
    return false;
  }
  d->source_group = group;
  // With no level in the selected group, excluding from it or intersecting with it could change
  // nothing, so entries 2 and 3 are disabled (mask 12).
  const uint32_t disabled = group_holds_a_level(d, t) ? 0 : (1u << kGroupExcludeGroup) | (1u << kGroupCommon);
  if (!menu_popup(d, kGroupsMenuTexts, 4, disabled, kGroupsMenuGroups, x, y)) {
    level_groups_select(d, t);
    return false;
  }
  return true;
}

void level_groups_menu_answer(LevelGroupsDialog* d, uint32_t entry) {
  const uint32_t kind = d->menu_kind;
  // Cleared before anything else runs, so one opening is answered at most once.
  d->menu_kind = kGroupsMenuNone;
  if (kind == kGroupsMenuLevels) {
    level_groups_levels_menu_answer(d, entry);
    return;
  }
  if (kind != kGroupsMenuGroups) return;
  level_groups_select(d, d->selected_group);
  // This also drops the "no choice" value 99 and makes the cast to GroupCombineOp below valid.
  if (entry > kGroupCommon || d->source_group == d->selected_group) return;
  level_groups_combine(d, d->source_group, GroupCombineOp(entry));
}

uint32_t level_groups_levels_menu_mask(LevelGroupsDialog* d) {
  // "all" starts false for an empty list, so having no rows does not count as having everything
  // selected.
  bool any = false, all = row_count(d) > 0, marked = false;
  for (uint32_t row = 0; row < row_count(d); ++row) {
    const bool on = level_groups_row_selected(d, row);
    any |= on;
    all &= on;
  }
  for (ColumnEntry* l = d->xsheet ? d->xsheet->levels : nullptr; l; l = l->next) {
    marked |= (l->flags & kLevelCopyMark) != 0;
  }
  // The three inclusion entries and "Invert selection" never get a bit here. With nothing
  // selected, no copy mark and an empty group the mask is 8 + 16 + 32 + 64 = 120: cut, copy, paste
  // and dependencies.
  uint32_t mask = 0;
  if (!any) mask |= (1u << kLevelsCut) | (1u << kLevelsCopy);
  if (!marked) mask |= 1u << kLevelsPaste;
  if (all || !d->selection) mask |= 1u << kLevelsSelectAll;
  if (!group_holds_a_level(d, d->selected_group)) mask |= 1u << kLevelsDependencies;
  return mask;
}

bool level_groups_levels_menu_open(LevelGroupsDialog* d, int32_t x, int32_t y) {
  if (!d->selected_group) return false;
  return menu_popup(d, kLevelsMenuTexts, 9, level_groups_levels_menu_mask(d), kGroupsMenuLevels, x, y);
}

void level_groups_levels_menu_answer(LevelGroupsDialog* d, uint32_t entry) {
  if (!d->selected_group || entry > kLevelsInvertSelection) return;
  // The mask is computed afresh because the keys come here without a menu having been opened. The
  // entry was limited to 8 above, so the shift stays in range.
  if (level_groups_levels_menu_mask(d) & (1u << entry)) return;
  switch (entry) {
    case kLevelsInclude: level_groups_membership(d, kGroupInclude); return;
    case kLevelsExclude: level_groups_membership(d, kGroupExclude); return;
    case kLevelsInvert: level_groups_membership(d, kGroupInvert); return;
    case kLevelsCut: level_groups_copy(d, true); return;
    case kLevelsCopy: level_groups_copy(d, false); return;
    case kLevelsPaste: level_groups_paste(d); return;
    case kLevelsDependencies: level_groups_select_dependencies(d); return;
    case kLevelsSelectAll: select_all(d, false); return;
    default: select_all(d, true); return;
  }
}

void level_groups_row_click(LevelGroupsDialog* d, uint32_t row, RowClickKind kind) {
  if (!d->selection || row >= row_count(d)) return;
  if (kind == kRowClickToggle) {
    bool any = false;
    for (uint32_t i = 0; i < d->selection_words; ++i) any |= d->selection[i] != 0;
    // If row 2 is the anchor and nothing is selected, toggling row 5 selects both 2 and 5. An
    // anchor beyond the present rows is ignored.
    if (!any && d->anchor_row >= 0 && uint32_t(d->anchor_row) != row &&
        uint32_t(d->anchor_row) < row_count(d)) {
      level_groups_row_select(d, uint32_t(d->anchor_row), true);
    }
    level_groups_row_select(d, row, !level_groups_row_selected(d, row));
    d->anchor_row = int32_t(row);
  } else if (kind == kRowClickRange && d->anchor_row >= 0) {
    const uint32_t a = uint32_t(d->anchor_row);
    const uint32_t lo = a < row ? a : row, hi = a < row ? row : a;
    const uint32_t last = uint32_t(d->last_row);
    // With the anchor at 4 and the last click at 8, a range click on 6 drops 7 and 8 and keeps 4
    // to 6. Rows selected outside the old range are left alone, and the anchor does not move, so
    // further range clicks pivot on it.
    const uint32_t old_lo = a < last ? a : last, old_hi = a < last ? last : a;
    for (uint32_t i = old_lo; i <= old_hi && i < row_count(d); ++i) {
      if (i < lo || i > hi) level_groups_row_select(d, i, false);
    }
    for (uint32_t i = lo; i <= hi; ++i) level_groups_row_select(d, i, true);
  } else {
    // A range click without an anchor also ends up here and acts as a plain click.
    std::memset(d->selection, 0, size_t(d->selection_words) * 4);
    level_groups_row_select(d, row, true);
    d->anchor_row = int32_t(row);
  }
  d->last_row = int32_t(row);
  levels_redraw(d);
}

bool level_groups_key(LevelGroupsDialog* d, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  const KeyInput input{k->key_code, k->ascii, 0, m->flags};
  uint32_t action = keymap_lookup(input, 0x400);
  // The second lookup counts only when the first finds no action.
  if (!action) action = keymap_lookup(input, 0x100);
  auto is = [action](const char* name) { return action != 0 && action == action_by_name(name); };
  const bool release = (m->flags & MF_OFF) != 0;
  const bool help = is("help") || k->key_code == kHelpKey;
  const bool ok = is("ok");
  if (help || ok) {
    // Help and OK act on release, and only if their press arrived here first. A release without
    // that press is taken but does nothing.
    bool& armed = help ? d->help_armed : d->ok_armed;
    if (!release) {
      armed = true;
      return true;
    }
    if (!armed) return true;
    armed = false;
    if (help) {
      level_groups_help(d);
    } else {
      // Set before the teardown, which reports the result to the completion.
      d->cancelled = 0;
      level_groups_teardown(d, 0);
    }
    return true;
  }
  if (release) return false;
  const bool editable = d->selected_group != 0;
  const uint32_t current = d->last_row >= 0 ? uint32_t(d->last_row) : 0;
  if (is("find")) {
    level_groups_find_unused(d);
  } else if (!editable) {
    // With group 0 selected the editing keys are taken without effect. The two skip keys are not
    // in this list and are reported as not taken.
    return is("apply") || is("clear") ||
           k->key_code == kClearKey || is("invert") ||
           is("select") || is("cut") ||
           is("copy") || is("paste") ||
           is("select_all");
  } else if (is("apply")) {
    // Group 0 holds every level, so copying it puts every level into the selected group.
    level_groups_combine(d, 0, kGroupCopy);
  } else if (is("clear") || k->key_code == kClearKey) {
    level_groups_membership(d, kGroupExclude);
  } else if (is("invert")) {
    level_groups_membership(d, kGroupInvert);
  } else if (is("skip_up")) {
    skip(d, -1);
  } else if (is("skip_down")) {
    skip(d, 1);
  } else if (is("select")) {
    level_groups_toggle(d, current);
  } else if (is("cut")) {
    // Going through the menu's answer applies the same disabled mask: "cut" with no row selected
    // changes nothing, yet the key counts as taken.
    level_groups_levels_menu_answer(d, kLevelsCut);
  } else if (is("copy")) {
    level_groups_levels_menu_answer(d, kLevelsCopy);
  } else if (is("paste")) {
    level_groups_levels_menu_answer(d, kLevelsPaste);
  } else if (is("select_all")) {
    level_groups_levels_menu_answer(d, kLevelsSelectAll);
  } else {
    return false;
  }
  return true;
}
