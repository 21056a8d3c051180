// The command handler of an x-sheet window: the engine's window messages (layout, poll, close,
// keys) and every command of the window's buttons, menus and keys and of its tables' menus.
// Commands end as a cell operation word, a cell mark or search word or an item command word;
// the cell operations the tables already perform (lengthen, shorten, delete, undo) are done
// here; Print opens the printer settings dialog for the x-sheet.
#include <algorithm>
#include <cstring>

#include "files/message_hooks.h"
#include "files/rights_file.h"
#include "foundation/key_map.h"
#include "foundation/service_hooks.h"
#include "gui/gadget_services.h"
#include "gui/input_task.h"
#include "gui/list_view.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "scene/scene_life.h"
#include "scene/xsheet_ops.h"
#include "windows/xsheet/cell_operations.h"
#include "windows/xsheet/effect_cell_dialog.h"
#include "windows/xsheet/item_buttons.h"
#include "windows/xsheet/item_commands.h"
#include "windows/xsheet/item_input.h"
#include "windows/xsheet/level_window_link.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_notices.h"
#include "windows/xsheet/xsheet_print.h"
#include "windows/xsheet/side_list_effects.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/side_list_menu.h"
#include "windows/xsheet/side_list_rows.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kKeyContext = 0x11500;
constexpr uint32_t kHelpTopic = 0x10080000;
constexpr uint8_t kKeyHelp = 107, kKeyPrint = 111, kKeyClear = 173;
constexpr uint32_t kOwnerLoad = 0, kOwnerSaveAs = 2;

XsheetWindow* window_of(WindowRecord* w) { return reinterpret_cast<XsheetWindow*>(w); }

// The active table with a cursor column, or none.
XsheetTable* cursor_table(XsheetWindow* w) {
  XsheetTable* t = w->active_table;
  return t && t->cursor_column ? t : nullptr;
}

bool alt_held(const MessageRecord* m, const char* name) {
  return keymap_lookup_buttons(m->flags, 0) == action_by_name(name);
}

// The window asks for a layout with a request bit set around it.
void relayout(XsheetWindow* w, uint32_t request) {
  w->state |= request;
  w->window.gadgets = nullptr;
  xsheet_window_build(w);
  w->state &= ~request;
  if (w->window.flags & WINDOW_OPEN) window_redraw_rect(&w->window, nullptr);
}

void enabled_only_apply(XsheetWindow* w) {
  const uint32_t options = xsheet_pane_options(w);
  const uint64_t wanted = (options & kPaneRightToLeft ? kTableRightToLeft : 0) |
                          (options & kPaneEnabledOnly ? kTableHideDisabled : 0);
  for (XsheetPane* p = w->panes; p; p = p->next) {
    for (XsheetTable& t : p->tables) {
      const uint64_t before = t.flags;
      t.flags = (t.flags & ~(kTableRightToLeft | kTableHideDisabled)) | wanted;
      if (t.flags != before) xsheet_table_measure_columns(t.columns, 0);
    }
  }
  relayout(w, kXsheetWindowKeepSides);
}

void insert_mode_set(XsheetWindow* w, uint32_t mode) {
  XsheetGadget* g = xsheet_gadget_entry(w, kXsInsertMode);
  if (!g) return;
  g->value.choice = mode;
  xsheet_insert_mode_mark(w);
  xsheet_gadget_redraw(w, kXsInsertMode);
}

void step_change(XsheetWindow* w, int32_t delta) {
  XsheetGadget* g = xsheet_gadget_entry(w, kXsStepValue);
  if (!g) return;
  const int32_t step = int32_t(g->number.magnitude) + delta;
  if (step < 1 || step > 9999) return;
  g->number.magnitude = uint32_t(step);
  xsheet_gadget_redraw(w, kXsStepValue);
}

}  // namespace

void xsheet_tabs_mark(XsheetWindow* w) {
  const uint32_t shown = (w->state & kXsheetWindowActionsTab)   ? kXsTabActions
                         : (w->state & kXsheetWindowEffectsTab) ? kXsTabEffects
                                                                : kXsTabItems;
  for (uint32_t tab = kXsTabActions; tab <= kXsTabEffects; ++tab) {
    XsheetGadget* g = xsheet_gadget_entry(w, tab);
    if (!g || !g->made) continue;
    const uint64_t on = tab == shown ? BUTTON_ON : 0;
    g->value.choice = on ? 1 : 0;
    if ((g->button.button_flags & BUTTON_ON) == on) continue;
    g->button.button_flags = (g->button.button_flags & ~BUTTON_ON) | on;
    xsheet_gadget_redraw(w, tab);
  }
}

void xsheet_window_tab_select(XsheetWindow* w, uint32_t code) {
  const uint32_t before = w->state & (kXsheetWindowActionsTab | kXsheetWindowEffectsTab);
  const uint32_t after = code == kXsTabActions ? kXsheetWindowActionsTab
                         : code == kXsTabEffects ? kXsheetWindowEffectsTab : 0;
  w->state = (w->state & ~(kXsheetWindowActionsTab | kXsheetWindowEffectsTab)) | after;
  xsheet_tabs_mark(w);
  if (before == after) return;
  relayout(w, kXsheetWindowKeepSides);
  if ((before ^ after) & kXsheetWindowEffectsTab) {
    side_list_thumbnails_follow_tab(w);
    side_list_effects_show(w, after & kXsheetWindowEffectsTab);
    w->side_row = 0;
    if (!(after & kXsheetWindowEffectsTab)) {
      // Back from the effects: the folder's entries are read again.
      side_list_reread(w);
    }
    item_buttons_grey(w);
  }
}

namespace {

// A new empty scene in this window (the window holds its own reference).
void new_scene(XsheetWindow* w) {
  if (!xsheet_window_gadget(w, kXsSaveAs)) return;
  XsheetRecord* x = xsheet_new(nullptr, nullptr, nullptr, 0);
  if (!x) return;
  SceneRecord* scene = x->scene;
  xsheet_window_switch_to(w, x);
  if (scene) scene_release(scene);
}

void owner_request(XsheetWindow* w, int32_t code) {
  if (w->owner_link.request) w->owner_link.request(w, &w->window, code);
}

void print_request(XsheetWindow* w, uint32_t choice = 0, bool alt = false, bool alt2 = false) {
  if (!xsheet_window_gadget(w, kXsPrint) || !w->active_table) return;
  xsheet_print_command(w, choice, alt, alt2);
}

// The choice a menu button was left on is the entry chosen; it goes back to the caption.
uint32_t choice_taken(XsheetWindow* w, uint32_t code) {
  XsheetGadget* g = xsheet_gadget_entry(w, code);
  if (!g) return 0;
  const uint32_t c = g->value.choice;
  g->value.choice = 0;
  return c;
}

// A press that starts a command makes its button the flash button; an operation word with the
// flash bit starts the flash timer, whose ticks repeat the command while the button stays held.
void flash_run(XsheetWindow* w, uint32_t code, uint32_t word) {
  w->flash_button = xsheet_window_gadget(w, code);
  w->flash_command = code;
  cell_operation_run(w, word);
  if (!(word & kCellOpFlash) || (w->state & kXsheetWindowFlash) || !w->flash_button) return;
  w->state |= kXsheetWindowFlash;
  gadget_timer_restart(&w->flash_timer, nullptr);
}

// The flash ends once its button is no longer pressed.
void flash_check(XsheetWindow* w) {
  if (!(w->state & kXsheetWindowFlash)) return;
  if (w->flash_button && (w->flash_button->flags & GADGET_PRESS_GRAB)) return;
  w->state &= ~kXsheetWindowFlash;
  timer_stop(&w->flash_timer);
}

// A tick of the flash timer while the button is held (the pointer on it, the press kept): the
// command's step again.
void flash_held(XsheetWindow* w) {
  const GadgetRecord* b = w->flash_button;
  if (!b || (b->flags & (GADGET_HOVER | GADGET_PRESS_GRAB)) != (GADGET_HOVER | GADGET_PRESS_GRAB)) return;
  // The menu buttons repeat while their menu is shut; Back, + and - then leave out the step of
  // the release.
  const XsheetGadget* g = xsheet_gadget_entry(w, w->flash_command);
  const bool menu_shut = g && !(g->button.button_flags & BUTTON_POPUP_OPEN);
  auto repeat_menu = [&](uint32_t word, bool mark) {
    if (!menu_shut) return;
    if (mark) xsheet_gadget_entry(w, w->flash_command)->button.button_flags |= BUTTON_CANCELLED;
    cell_operation_run(w, word);
  };
  switch (w->flash_command) {
    case kXsPaste: repeat_menu(0x2, false); return;
    case kXsBack: repeat_menu(kCellOpBack, true); return;
    case kXsPlus: repeat_menu(kCellOpLengthen, true); return;
    case kXsMinus: repeat_menu(kCellOpShorten, true); return;
    case kXsNext: cell_operation_run(w, kCellOpNext); return;
    case kXsBlank: cell_operation_run(w, 0x6); return;
    case kXsDelete: cell_operation_run(w, 0x8); return;
    case kXsUndo: cell_operation_run(w, 0x200); return;
    default: return;
  }
}

void command(XsheetWindow* w, uint32_t code, const MessageRecord* m) {
  const bool alt = alt_held(m, "alt_menu1"), alt2 = alt_held(m, "alt_menu2");
  switch (code) {
    case 2: cell_operation_run(w, kCellOpLengthen); return;
    case 3: cell_operation_run(w, kCellOpShorten); return;
    case 5: cell_operation_run(w, 0x442); return;
    case 6: cell_operation_run(w, 0x406); return;
    case 7: cell_operation_run(w, kCellOpInsert); return;
    case 11: cell_mark_search_run(w, kSearchRevealCell); return;
    case 12:
    case 13:
      if (!effect_cell_open_at_cursor(w)) xsheet_cell_open(w);
      return;
    case 14: cell_operation_run(w, 0x801); return;
    case 20: cell_operation_run(w, 0x409); return;
    case 21: cell_operation_run(w, 0x405); return;
    case 22: cell_operation_run(w, 0x401); return;
    case 23: cell_operation_run(w, 0x3); return;
    case 15:
    case 16:
      if (XsheetTable* t = cursor_table(w)) {
        TableColumn* c = code == 15 ? t->cursor_column->next : t->cursor_column->previous;
        if (c) xsheet_table_set_cursor(t, c, t->cursor_row);
      }
      return;
    case kXsPlay: {
      const uint32_t c = choice_taken(w, code);
      if (c == 2 || (c == 0 && alt)) playback_override_open_for_item(w);
      else xsheet_play(w, w->active_table);
      return;
    }
    case kXsRecord:
      xsheet_level_window_open(w, 0, xsheet_capture_mode(read_rights_file(), choice_taken(w, code)));
      return;
    case kXsSave: scene_save_or_render(w, alt ? 1 : 0); return;
    case kXsSaveAs: owner_request(w, kOwnerSaveAs); return;
    case kXsLoadFrom: owner_request(w, kOwnerLoad); return;
    case kXsStartNew: new_scene(w); return;
    case kXsPrint:
      print_request(w, choice_taken(w, code), alt, alt2);
      return;
    case kXsHelp: hook_help_show(kHelpTopic); return;
    case kXsClose: xsheet_window_switch_to(w, nullptr); return;
    case kXsEnabledOnly: enabled_only_apply(w); return;
    case kXsStepValue:
      // Only once the typing has ended: a Step emptied on the way to a new value is not put
      // back to 1 under the caret, where the digits typed next would land in front of it.
      if (XsheetGadget* g = xsheet_gadget_entry(w, kXsStepValue); g && (g->input.input_flags & INPUT_ENDED)) {
        g->input.input_flags &= ~INPUT_ENDED;
        if (g->number.magnitude == 0) {
          g->number.magnitude = 1;
          xsheet_gadget_redraw(w, kXsStepValue);
        }
      }
      return;
    case kXsInsertMode: xsheet_insert_mode_mark(w); xsheet_gadget_redraw(w, kXsInsertMode); return;
    case kXsAdvance: case kXsAdvanceValue: case kXsPath: return;
    case kXsPlus:
    case kXsMinus: {
      const uint32_t c = choice_taken(w, code);
      const bool plus = code == kXsPlus;
      if (c > 3) {
        ColumnEntry* level = nullptr;
        uint32_t first = 0, end = 0;
        if (XsheetTable* t = cursor_table(w); t && table_block_or_column(t, &level, &first, &end))
          column_runs_retime(level, first, end, c - 4);
      } else if (c == 2 || (c == 0 && alt)) {
        cell_mark_search_run(w, plus ? kMarkPegbarNext : kMarkPegbarPrevious);
      } else if (c == 3) {
        cell_operation_run(w, plus ? 0x90 : 0x110);
      } else {
        cell_operation_run(w, plus ? kCellOpLengthen : kCellOpShorten);
      }
      return;
    }
    case kXsDelete: flash_run(w, code, alt ? 0xC8 : 0x48); return;
    case kXsUndo: flash_run(w, code, alt ? 0x640 : 0x240); return;
    case kXsSeries:
      if (XsheetTable* t = cursor_table(w)) xsheet_table_fill_series(w->item_text, t);
      return;
    case kXsTabActions: case kXsTabItems: case kXsTabEffects: xsheet_window_tab_select(w, code); return;
    case kXsParent:
      if (xsheet_window_gadget(w, kXsParent)->flags & GADGET_INACTIVE_LOOK) return;
      side_list_parent(w);
      if (!(w->state & kXsheetWindowEffectsTab)) {
        if (std::strcmp(w->item_text, "/") == 0) {
          w->item_text[0] = 0;
          xsheet_gadget_redraw(w, kXsItem);
        }
        cell_operation_run(w, kCellOpStep);
      }
      return;
    case kXsPaste: {
      const uint32_t c = choice_taken(w, code);
      if (c == 2) {
        if (cursor_table(w)) cell_operation_run(w, 0x40A);
      } else {
        cell_operation_run(w, 0x442);
      }
      return;
    }
    case kXsNext: flash_run(w, code, 0x50); return;
    case kXsBack: {
      const uint32_t c = choice_taken(w, code);
      if (c == 1) {
        if (cursor_table(w)) cell_operation_run(w, kCellOpReverse);
      } else if (c == 2 || (c == 0 && alt)) {
        if (cursor_table(w)) cell_mark_search_run(w, kMarkMirror);
      } else {
        cell_operation_run(w, kCellOpBack);
      }
      return;
    }
    case kXsBlank:
      if (alt) cell_mark_search_run(w, kMarkPegbarA);
      else flash_run(w, code, 0x446);
      return;
    case kXsSearch: {
      const uint32_t c = choice_taken(w, code);
      static const uint32_t kWords[] = {kSearchReveal, kSearchReveal, kSearchXsheet, kSearchLevel};
      cell_mark_search_run(w, c == 0 && alt ? kSearchXsheet : kWords[std::min(c, 3u)]);
      return;
    }
    case kXsRelabel:
      if (XsheetTable* t = cursor_table(w)) {
        ColumnEntry* level = column_level(t->cursor_column);
        if (t->selection_column) {
          column_cells_rename(w->item_text, column_level(t->selection_column), t->selection_first,
                              t->selection_last + 1);
        } else {
          if (w->xsheet->scene) w->xsheet->scene->history.edit_frame = int32_t(t->cursor_row);
          column_cells_rename(w->item_text, level, t->cursor_row, t->cursor_row);
        }
      }
      return;
    case kXsEdit: xsheet_edit_command(w); return;
    default:
      break;
  }
  // A greyed item button does nothing.
  if (GadgetRecord* g = xsheet_window_gadget(w, code); g && (g->flags & GADGET_INACTIVE_LOOK)) {
    choice_taken(w, code);
    return;
  }
  if (code >= kXsLoadItem && code <= kXsMark) {
    const uint32_t word = item_command_word(code, choice_taken(w, code), alt, alt2);
    if (word) item_command_run(w, word);
  }
}

// A menu button's notice answers the entry chosen in its value word (0 for a click on the
// caption): the button is found by its value record, the entry becomes its choice and its value
// word its command again. True when the notice was one.
bool menu_button_notice(XsheetWindow* w, MessageRecord* m) {
  const void* value = payload_pointer(m, 8);
  if (!value) return false;
  if (m->flags & MF_HELD) {
    // The press of a menu button that repeats: it flashes, and the flash timer's ticks repeat
    // its step while it stays held; its own command follows on release.
    for (uint32_t code : {kXsBack, kXsPlus, kXsMinus, kXsPaste}) {
      XsheetGadget* g = xsheet_gadget_entry(w, code);
      if (!g || &g->value != value) continue;
      flash_run(w, code, kCellOpFlash);
      return true;
    }
    return false;
  }
  for (uint32_t code = kXsPlay; code <= kXsMark; ++code) {
    XsheetGadget* g = xsheet_gadget_entry(w, code);
    if (!g || &g->value != value || !(g->button.button_flags & BUTTON_MENU_LIST)) continue;
    g->value.choice = payload_u32(m);
    g->value.value = code;
    command(w, code, m);
    return true;
  }
  return false;
}

// The side list's gadget, or none.
ListGadget* side_list_gadget(XsheetWindow* w) {
  XsheetGadget* g = xsheet_gadget_entry(w, kXsSideList);
  return g ? &g->list : nullptr;
}

// The scroll actions: left and up move the side list's cursor up, right and down move it down,
// extending its range (cell operations 0x501 and 0x481).
bool scroll_action(uint32_t action, bool* up) {
  static const uint32_t kLeft = action_by_name("scroll_left"), kUp = action_by_name("scroll_up"),
                        kRight = action_by_name("scroll_right"), kDown = action_by_name("scroll_down");
  *up = action == kLeft || action == kUp;
  return *up || action == kRight || action == kDown;
}

// The key actions that end in a cell word, Save and the level properties; true when it was one.
bool cell_key_action(XsheetWindow* w, uint32_t action, const MessageRecord* m) {
  static const uint32_t kFind = action_by_name("find"), kPegA = action_by_name("xs_peg_to_a"),
                        kMirror = action_by_name("xs_peg_mirror"), kPegPlus = action_by_name("xs_peg_plus"),
                        kPegMinus = action_by_name("xs_peg_minus"), kFlip = action_by_name("xs_block_flip"),
                        kProps = action_by_name("xs_level_props"), kSave = action_by_name("save");
  XsheetTable* t = cursor_table(w);
  if (action == kFind) {
    cell_mark_search_run(w, m->flags & 0x1 ? kSearchReveal : kSearchXsheet);
  } else if (action == kPegA || action == kMirror || action == kPegPlus || action == kPegMinus) {
    cell_mark_search_run(w, action == kPegA ? kMarkPegbarA : action == kMirror ? kMarkMirror
                            : action == kPegPlus ? kMarkPegbarNext : kMarkPegbarPrevious);
  } else if (action == kFlip) {
    if (t) cell_operation_run(w, kCellOpReverse);
  } else if (action == kProps) {
    if (t && t->level_action) t->level_action(&t->level_action, column_level(t->cursor_column), &w->window, 0, 0, 0);
  } else if (action == kSave) {
    if (!xsheet_window_gadget(w, kXsSave)) return true;
    if (m->flags & 0x1) {
      if (xsheet_window_gadget(w, kXsSaveAs)) owner_request(w, kOwnerSaveAs);
      else scene_save_or_render(w, 1);
    } else {
      scene_save_or_render(w, 0);
    }
  } else {
    return false;
  }
  return true;
}

bool side_list_focused(const XsheetWindow* w) {
  const ListGadget* list = side_list_gadget(const_cast<XsheetWindow*>(w));
  return list && w->window.focus_gadget == &list->gadget;
}

// Escape, or a key bound to "cancel" among the list keys.
bool cancel_key(const MessageRecord* m) {
  static const uint32_t kCancel = action_by_name("cancel");
  const KeyPayload* k = key_payload(const_cast<MessageRecord*>(m));
  return k->key_code == kKeyEscape ||
         keymap_lookup(KeyInput{k->key_code, k->character, k->count, m->flags}, 0x100) == kCancel;
}

// A key action of the window; true when it was one.
bool key_action(XsheetWindow* w, uint32_t action, const MessageRecord* m) {
  static const uint32_t kHelp = action_by_name("help"), kPrint = action_by_name("print"),
                        kClose = action_by_name("close"), kPrintItem = action_by_name("xs_print_item"),
                        kPlay = action_by_name("xs_play_dialog"), kGrab = action_by_name("xs_grab_dialog"),
                        kOverride = action_by_name("xs_fmt_override"), kStep = action_by_name("xs_insmode_step"),
                        kClear = action_by_name("xs_insmode_clrstp"),
                        kOverwrite = action_by_name("xs_overwrite"),
                        kAdvance = action_by_name("xs_advance_toggle"),
                        kPlus = action_by_name("xs_step_plus"), kMinus = action_by_name("xs_step_minus"),
                        kRow = action_by_name("xs_row_cursor"), kNew = action_by_name("xs_new_scene"),
                        kOpen = action_by_name("open"), kSaveAs = action_by_name("save_as"),
                        kParent = action_by_name("xs_parent"), kDelete = action_by_name("xs_delete");
  if (!action && !(side_list_focused(w) && cancel_key(m))) return false;
  if (action == kHelp || action == kPrint || action == kClose || action == kPrintItem ||
      action == kPlay || action == kGrab || action == kOverride) {
    w->key_release_action = action;
    w->key_release_flags = m->flags;
    return true;
  }
  if (action == kStep) {
    XsheetGadget* g = xsheet_gadget_entry(w, kXsInsertMode);
    if (g) insert_mode_set(w, (g->value.choice + 1) % 4);
  } else if (action == kClear || action == kOverwrite) {
    XsheetGadget* g = xsheet_gadget_entry(w, kXsInsertMode);
    if (g && g->value.choice) insert_mode_set(w, 0);
  } else if (action == kAdvance) {
    if (XsheetGadget* g = xsheet_gadget_entry(w, kXsAdvance)) {
      g->value.choice ^= 1;
      xsheet_gadget_redraw(w, kXsAdvance);
    }
  } else if (action == kPlus) {
    step_change(w, 1);
  } else if (action == kMinus) {
    step_change(w, -1);
  } else if (action == kRow) {
    w->row_highlight ^= 1;
    for (XsheetPane* p = w->panes; p; p = p->next)
      for (XsheetTable& t : p->tables) xsheet_table_repaint_cursor(&t, t.cursor_column, t.cursor_row, 1);
  } else if (action == kNew) {
    new_scene(w);
  } else if (action == kOpen) {
    if (xsheet_window_gadget(w, kXsSaveAs)) owner_request(w, kOwnerLoad);
  } else if (action == kSaveAs) {
    if (xsheet_window_gadget(w, kXsSaveAs)) owner_request(w, kOwnerSaveAs);
  } else if (action == kParent) {
    side_list_parent(w);
  } else if (bool up = false; scroll_action(action, &up)) {
    // Scroll keys move the side list's cursor while the list holds the keyboard focus.
    ListGadget* list = side_list_gadget(w);
    if (list && w->window.focus_gadget == &list->gadget && !(m->flags & kInputControl))
      cell_operation_run(w, up ? 0x501 : 0x481);
  } else if (action == kDelete && side_list_focused(w)) {
    // Delete in the item list deletes the items of its range on the Actions page, as the Delete
    // button does; otherwise the cursor's frames, as the table's Delete does.
    if ((w->state & kXsheetWindowActionsTab) && w->range_end > w->range_first) {
      item_command_run(w, 0x4008);
    } else {
      cell_operation_run(w, 0x8);
    }
  } else if (side_list_focused(w) && cancel_key(m)) {
    // Escape in the item list belongs to the list: it never reaches the table, where the same
    // key takes back the last edit of the x-sheet.
  } else {
    return cell_key_action(w, action, m);
  }
  return true;
}

// What a key whose action waits for the release does then.
void key_released(XsheetWindow* w, uint8_t key_code) {
  static const uint32_t kHelp = action_by_name("help"), kPrint = action_by_name("print"),
                        kClose = action_by_name("close"), kPrintItem = action_by_name("xs_print_item"),
                        kPlay = action_by_name("xs_play_dialog"), kGrab = action_by_name("xs_grab_dialog"),
                        kOverride = action_by_name("xs_fmt_override");
  const uint32_t action = w->key_release_action;
  const uint32_t flags = w->key_release_flags;
  w->key_release_action = 0;
  if (!action) return;
  if (key_code == kKeyHelp || action == kHelp) hook_help_show(kHelpTopic);
  else if (key_code == kKeyPrint || action == kPrint) print_request(w);
  else if (action == kClose && (flags & 0x1)) xsheet_window_switch_to(w, nullptr);
  else if (action == kPrintItem && (flags & 0x1)) print_request(w);
  else if (action == kPrintItem && xsheet_window_gadget(w, kXsPrintItem))
    item_command_run(w, (w->state & kXsheetWindowItemPrintLarge) ? 0x4890 : 0x4810);
  else if (action == kPlay && xsheet_window_gadget(w, kXsPlay)) xsheet_play(w, w->active_table);
  else if (action == kGrab && xsheet_window_gadget(w, kXsRecord)) xsheet_level_window_open(w, 0, kLevelWindowCaptureMode);
  else if (action == kOverride) playback_override_open_for_item(w);
}

// A wheel turn over the side list (the list hands its wheel to the window): with Shift alone
// each step extends the list's range; other turns go back to the list, which moves its cursor
// and reports the row it reached as a press would.
int wheel_message(XsheetWindow* w, MessageRecord* m, const KeyInput& input) {
  ListGadget* list = side_list_gadget(w);
  bool up = false;
  if (!list || !(list->gadget.flags & GADGET_HOVER) || !scroll_action(keymap_lookup(input, kKeyContext), &up))
    return 0;
  if ((m->flags & (kInputShift | kInputControl)) == kInputShift) {
    cell_operation_run(w, up ? 0x501 : 0x481);
    return 0;
  }
  list->gadget.flags &= ~GADGET_KEYS_TO_WINDOW;
  m->flags |= MF_NOTICE;
  list_handler(m, &list->gadget);
  list->gadget.flags |= GADGET_KEYS_TO_WINDOW;
  if (m->code != MSG_CHANGED) return 0;
  m->flags &= ~MF_NOTICE;
  xsheet_window_command(m);
  return 1;
}

// A key the window has no action of its own for goes to the active table (typing, the cursor
// keys, Undo), as the table takes it when it holds the keyboard focus itself; modifier keys and
// pointer buttons stay here.
void key_to_table(XsheetWindow* w, MessageRecord* m, uint8_t key_code) {
  constexpr uint8_t kFirstModifier = 96, kPointerButton = 102;
  if (key_code >= kFirstModifier && key_code <= kPointerButton) return;
  XsheetTable* t = w->active_table;
  if (!t || w->window.focus_gadget == &t->gadget) return;
  if (drag_start(&t->gadget) != STATUS_OK) return;
  xsheet_table_handler(m, &t->gadget);
}

int key_message(XsheetWindow* w, MessageRecord* m) {
  const KeyPayload* k = key_payload(m);
  if (k->key_code == kKeyWheel) {
    if (k->count == 0) return 0;
    return wheel_message(w, m, KeyInput{k->key_code, k->character, k->count, m->flags});
  }
  if (m->flags & MF_OFF) {
    key_released(w, k->key_code);
    return 0;
  }
  if (k->key_code == kKeyHelp || k->key_code == kKeyPrint) {
    w->key_release_action = k->key_code;
    w->key_release_flags = m->flags;
    return 0;
  }
  if (k->key_code == kKeyClear) return 0;
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  if (!key_action(w, keymap_lookup(input, kKeyContext), m)) key_to_table(w, m, k->key_code);
  return 0;
}

}  // namespace

XsheetGadget* xsheet_gadget_entry(XsheetWindow* w, uint32_t code) {
  GadgetRecord* made = xsheet_window_gadget(w, code);
  if (!made) return nullptr;
  for (XsheetGadget& g : w->gadgets)
    if (g.made == made) return &g;
  return nullptr;
}

void xsheet_gadget_redraw(XsheetWindow* w, uint32_t code) {
  GadgetRecord* g = xsheet_window_gadget(w, code);
  if (!g || !g->window || !(w->window.flags & WINDOW_OPEN)) return;
  // "Path:" and "Item:" show what they laid out of their buffers: a text the window wrote there
  // is laid out again, so that the field shows the text the commands use.
  if ((code == kXsPath || code == kXsItem) && (g->flags & GADGET_ACTIVE))
    input_layout(&xsheet_gadget_entry(w, code)->input, 15);
  window_redraw_rect(&w->window, &g->box.rect);
}

int xsheet_window_command(MessageRecord* m) {
  WindowRecord* target = m->target;
  if (!target) return 0;
  XsheetWindow* w = window_of(target);
  flash_check(w);
  level_window_follow_cursor(w);
  if (w->active_table && w->active_table->cursor_column) side_list_follow_level(w, nullptr);
  switch (m->code) {
    case MSG_KEY: return key_message(w, m);
    case MSG_IDLE:
      xsheet_window_poll(w);
      return 0;
    case MSG_TIP_REQUEST:
      xsheet_cell_tip(w);
      return 0;
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      if (payload_pointer(m, 8) == &w->flash_timer) flash_held(w);
      return 0;
    case MSG_CLOSE_REQUEST:
      xsheet_window_close_if_open(w, 0);
      return 0;
    case MSG_CLOSE:
      xsheet_window_switch_to(w, nullptr);
      return 0;
    case MESSAGE_RESIZED:
      for (int32_t i = 0; i < kXsheetGadgetCount; ++i)
        if (GadgetRecord* g = w->gadgets[i].made) g->flags &= ~GADGET_ACTIVE;
      target->gadgets = nullptr;
      xsheet_window_build(w);
      return 0;
    case MSG_REBUILD:
      // A language or theme change: the gadgets are released, then made again with the window's
      // values kept.
      if (m->flags & MF_OFF) {
        if (w->active_table && (w->active_table->flags & kTableEditorOpen)) xsheet_table_edit_close(w->active_table);
        xsheet_window_close_if_open(w, 1);
      } else {
        xsheet_window_open(w, nullptr, nullptr, -1);
      }
      return 0;
    case MSG_CHANGED:
      if (side_list_menu_choice(w, m)) return 0;
      if (w->panes && pane_value_route(w->panes, m)) return 0;
      if (payload_u32(m) == kXsItem) {
        item_input_command(w, m);
        return 0;
      }
      if (payload_u32(m) == kXsSideList) {
        side_list_pressed(w, m);
        return 0;
      }
      if (payload_u32(m) == kXsThumbnails) {
        side_list_thumbnails_command(w);
        return 0;
      }
      if (payload_u32(m) == kAskCopyItems || payload_u32(m) == kAskCopyItemsBefore)
        return clipboard_paste_question(w, payload_u32(m) == kAskCopyItemsBefore);
      if (menu_button_notice(w, m)) return 0;
      command(w, payload_u32(m), m);
      return 0;
    default:
      return 0;
  }
}
