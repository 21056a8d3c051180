// The command handler of an x-sheet window: the engine's window messages (layout, poll, close,
// keys) and every command of the window's buttons, menus and keys and of its tables' menus.
// Commands end as a cell operation word, a cell mark or search word or an item command word;
// the cell operations the tables already perform (lengthen, shorten, delete, undo) are done
// here, the others and the commands whose windows and dialogs come later tell the user that they
// are not available yet.
#include <algorithm>

#include "files/message_hooks.h"
#include "foundation/key_map.h"
#include "foundation/service_hooks.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "scene/scene_life.h"
#include "scene/xsheet_ops.h"
#include "windows/unavailable_notice.h"
#include "windows/xsheet/effect_cell_dialog.h"
#include "windows/xsheet/item_buttons.h"
#include "windows/xsheet/item_input.h"
#include "windows/xsheet/side_list_effects.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/side_list_menu.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kKeyContext = 0x11500;
constexpr uint32_t kHelpTopic = 0x10080000;
constexpr uint8_t kKeyHelp = 107, kKeyPrint = 111, kKeyClear = 173;
constexpr uint32_t kOwnerLoad = 0, kOwnerSaveAs = 2;

// Cell operation words.
constexpr uint32_t kOpFlash = 0x40, kOpLengthen = 0x80, kOpShorten = 0x100, kOpDelete = 0x8,
                   kOpUndo = 0x200, kOpUndoKeep = 0x400;

XsheetWindow* window_of(WindowRecord* w) { return reinterpret_cast<XsheetWindow*>(w); }

// The active table with a cursor column, or none.
XsheetTable* cursor_table(XsheetWindow* w) {
  XsheetTable* t = w->active_table;
  return t && t->cursor_column ? t : nullptr;
}

void frames_commit(XsheetTable* t, uint8_t mode) {
  t->edit_mode = mode;
  xsheet_table_edit_commit(t);
  t->edit_mode = kEditNone;
}

// The cell operations: the frame edits and undo of the active table.
void cell_operation(XsheetWindow* w, uint32_t word) {
  word &= ~kOpFlash;
  if (!word) return;
  XsheetTable* t = cursor_table(w);
  if (word == kOpUndo || word == (kOpUndo | kOpUndoKeep)) {
    if (w->active_table) xsheet_table_undo(w->active_table, word & kOpUndoKeep ? 1 : 0);
    return;
  }
  if (!t) return;
  switch (word & ~0x400u) {
    case kOpLengthen: frames_commit(t, kEditLengthen); return;
    case kOpShorten: frames_commit(t, kEditShorten); return;
    case kOpDelete: frames_commit(t, kEditDelete); return;
    default: unavailable_notice("x-sheet cell operation: not available yet"); return;
  }
}

void later(const char* what) { unavailable_notice(what); }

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

void xsheet_window_tab_select(XsheetWindow* w, uint32_t code) {
  const uint32_t before = w->state & (kXsheetWindowActionsTab | kXsheetWindowEffectsTab);
  const uint32_t after = code == kXsTabActions ? kXsheetWindowActionsTab
                         : code == kXsTabEffects ? kXsheetWindowEffectsTab : 0;
  for (uint32_t tab = kXsTabActions; tab <= kXsTabEffects; ++tab)
    if (XsheetGadget* g = xsheet_gadget_entry(w, tab)) g->value.choice = tab == code ? 1 : 0;
  if (before == after) return;
  w->state = (w->state & ~(kXsheetWindowActionsTab | kXsheetWindowEffectsTab)) | after;
  relayout(w, kXsheetWindowKeepSides);
  if ((before ^ after) & kXsheetWindowEffectsTab) {
    side_list_effects_show(w, after & kXsheetWindowEffectsTab);
    w->side_row = 0;
    if (!(after & kXsheetWindowEffectsTab)) {
      // Back from the effects: the folder's entries are read again.
      w->side_entries = nullptr;
      w->side_root_first = 0;
      w->side_folder = ~0u;
      side_list_reload(w);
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

void print_request(XsheetWindow* w) {
  if (!xsheet_window_gadget(w, kXsPrint) || !w->active_table) return;
  later("x-sheet printing: not available yet");
}

// The choice a menu button was left on is the entry chosen; it goes back to the caption.
uint32_t choice_taken(XsheetWindow* w, uint32_t code) {
  XsheetGadget* g = xsheet_gadget_entry(w, code);
  if (!g) return 0;
  const uint32_t c = g->value.choice;
  g->value.choice = 0;
  return c;
}

void command(XsheetWindow* w, uint32_t code) {
  switch (code) {
    case 2: cell_operation(w, kOpLengthen); return;
    case 3: cell_operation(w, kOpShorten); return;
    case 7: cell_operation(w, kOpDelete); return;
    case 12:
    case 13:
      if (effect_cell_open_at_cursor(w)) return;
      break;
    case 15:
    case 16:
      if (XsheetTable* t = cursor_table(w)) {
        TableColumn* c = code == 15 ? t->cursor_column->next : t->cursor_column->previous;
        if (c) xsheet_table_set_cursor(t, c, t->cursor_row);
      }
      return;
    case kXsPlay:
      choice_taken(w, code);
      later("playing the x-sheet: not available yet");
      return;
    case kXsRecord:
      choice_taken(w, code);
      later("the level window from the x-sheet: not available yet");
      return;
    case kXsSave: later("saving the scene: not available yet"); return;
    case kXsSaveAs: owner_request(w, kOwnerSaveAs); return;
    case kXsLoadFrom: owner_request(w, kOwnerLoad); return;
    case kXsStartNew: new_scene(w); return;
    case kXsPrint:
      choice_taken(w, code);
      print_request(w);
      return;
    case kXsHelp: hook_help_show(kHelpTopic); return;
    case kXsClose: xsheet_window_switch_to(w, nullptr); return;
    case kXsEnabledOnly: enabled_only_apply(w); return;
    case kXsStepValue:
      if (XsheetGadget* g = xsheet_gadget_entry(w, kXsStepValue); g && g->number.magnitude == 0) {
        g->number.magnitude = 1;
        xsheet_gadget_redraw(w, kXsStepValue);
      }
      return;
    case kXsInsertMode: xsheet_insert_mode_mark(w); xsheet_gadget_redraw(w, kXsInsertMode); return;
    case kXsAdvance: case kXsAdvanceValue: case kXsPath: return;
    case kXsPlus:
    case kXsMinus: {
      const uint32_t c = choice_taken(w, code);
      if (c <= 1) cell_operation(w, code == kXsPlus ? kOpLengthen : kOpShorten);
      else later("x-sheet cell operation: not available yet");
      return;
    }
    case kXsDelete: cell_operation(w, kOpDelete); return;
    case kXsUndo: cell_operation(w, kOpUndo); return;
    case kXsSeries:
      if (XsheetTable* t = cursor_table(w)) xsheet_table_fill_series(w->item_text, t);
      return;
    case kXsTabActions: case kXsTabItems: case kXsTabEffects: xsheet_window_tab_select(w, code); return;
    case kXsParent:
      if (xsheet_window_gadget(w, kXsParent)->flags & GADGET_INACTIVE_LOOK) return;
      side_list_parent(w);
      return;
    case kXsPaste: case kXsNext: case kXsBack: case kXsBlank: case kXsSearch: case kXsRelabel:
      choice_taken(w, code);
      later("x-sheet cell operation: not available yet");
      return;
    default:
      break;
  }
  // A greyed item button does nothing.
  if (GadgetRecord* g = xsheet_window_gadget(w, code); g && (g->flags & GADGET_INACTIVE_LOOK)) {
    choice_taken(w, code);
    return;
  }
  if (code >= kXsLoadItem && code <= kXsMark) {
    choice_taken(w, code);
    later("x-sheet item command: not available yet");
  } else if ((code >= 5 && code <= 6) || (code >= 11 && code <= 14) || (code >= 18 && code <= 24)) {
    later("x-sheet cell operation: not available yet");
  }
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
                        kParent = action_by_name("xs_parent");
  if (!action) return false;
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
  } else {
    return false;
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
  else if (action == kPrintItem && xsheet_window_gadget(w, kXsPrintItem)) later("x-sheet item command: not available yet");
  else if (action == kPlay && xsheet_window_gadget(w, kXsPlay)) later("playing the x-sheet: not available yet");
  else if (action == kGrab && xsheet_window_gadget(w, kXsRecord)) later("the level window from the x-sheet: not available yet");
  else if (action == kOverride) later("the playback override dialog from the x-sheet: not available yet");
}

int key_message(XsheetWindow* w, MessageRecord* m) {
  const KeyPayload* k = key_payload(m);
  if (k->key_code == kKeyWheel) return 0;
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
  key_action(w, keymap_lookup(input, kKeyContext), m);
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
  if (GadgetRecord* g = xsheet_window_gadget(w, code); g && g->window && (w->window.flags & WINDOW_OPEN))
    window_redraw_rect(&w->window, &g->box.rect);
}

int xsheet_window_command(MessageRecord* m) {
  WindowRecord* target = m->target;
  if (!target) return 0;
  XsheetWindow* w = window_of(target);
  if (w->active_table && w->active_table->cursor_column) side_list_follow_level(w, nullptr);
  switch (m->code) {
    case MSG_KEY: return key_message(w, m);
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
      command(w, payload_u32(m));
      return 0;
    default:
      return 0;
  }
}
