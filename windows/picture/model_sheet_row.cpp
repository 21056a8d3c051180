// The side panel's model sheet row: "Model sheet:", the path input's menu and "From file".
#include "windows/picture/model_sheet_row.h"

#include <algorithm>
#include <cstring>

#include "capture/data_file_requests.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "foundation/file_request.h"
#include "foundation/key_map.h"
#include "foundation/text_string.h"
#include "foundation/text_tables.h"
#include "gui/input_task.h"
#include "gui/text_input.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "windows/level/level_window.h"
#include "windows/picture/colour_change.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/model_sheet.h"
#include "windows/picture/model_sheet_view.h"
#include "windows/picture/panel_file_requests.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"
#include "windows/information_notice.h"

namespace {

constexpr int32_t kSheetToResolve = 1;  // the view resolves the path again
constexpr uint32_t kItemName = 5, kItemRule = 6, kItemCursor = 7, kItemFile = 8, kItemRecent = 9;
constexpr uint32_t kCursorNameBytes = 494;  // "////" + name + "/0" within the path's bytes
// "Warning! Both the name of the cursor's level and the name of its content are used ..."
constexpr uint32_t kTextLevelNameNotUnique = 0x1001D2;

InputGadget& path_input(PictureWindow* w) { return w->panel.model_path.gadget; }
bool changed_mark(PictureWindow* w) { return path_input(w).input_flags & INPUT_ENDED; }
void changed_set(PictureWindow* w) { path_input(w).input_flags |= INPUT_ENDED; }
void changed_drop(PictureWindow* w) { path_input(w).input_flags &= ~INPUT_ENDED; }

void path_redraw(PictureWindow* w) {
  GadgetRecord& g = path_input(w).gadget;
  if (w->panel.attached && (g.flags & GADGET_ACTIVE)) input_update(&path_input(w));
}

// The current item's own name (at most the path's bytes); false without one.
bool item_name_into(PictureWindow* w, char* out) {
  LevelWindow* l = w->level;
  if (!w->state.item_record || !l->scene || !w->state.current_item_id) return false;
  const ObjectSlot* slot = object_slot_find(l->scene, ObjectId(w->state.current_item_id));
  if (!slot || !slot->node.name) return false;
  text_copy_chars(slot->node.name, out, kPanelTextBytes);
  return true;
}

// The path takes the name field's text, else the current item's name; false when neither exists
// (the path is then left alone).
bool path_from_name(PictureWindow* w) {
  char* path = w->panel.model_sheet_path;
  if (w->level->item_name[0]) {
    text_copy_chars(w->level->item_name, path, kPanelTextBytes);
    return true;
  }
  return item_name_into(w, path);
}

// The path's context: the level window's container, or the scene's root.
PathContext container_context(LevelWindow* l) {
  PathContext context = path_context_root(l->scene);
  if (int32_t(l->container_id) < 0) {
    if (ObjectSlot* container = object_slot_find(l->scene, ObjectId(l->container_id) & ~0x80000000u))
      path_context_enter(container, &context);
  }
  return context;
}

// A changed path makes the view resolve it again; the colour section is laid out anew.
void view_changed(PictureWindow* w) {
  changed_drop(w);
  w->model_sheet.sheet = 0;
  picture_colour_changed(w, kColourRelayout);
}

void close_step(PictureWindow* w) {
  if (w->panel_page == kPageModelSheet && changed_mark(w)) view_changed(w);
  else if (w->panel_page != kPageModelSheet) changed_drop(w);
}

void end_step(PictureWindow* w) {
  if (w->panel_page != kPageModelSheet) changed_drop(w);
  // While the input is being edited, its edit (the keyboard focus) ends first.
  if (w->level->window.focus_gadget == &path_input(w).gadget) {
    grab_end_request();
    close_step(w);
    return;
  }
  if (changed_mark(w)) view_changed(w);
  else picture_colour_changed(w, kColourSlotRedraw);
}

// Item 7: the level under the exposure-sheet cursor, named by its display name; an ambiguous
// name is told but still used.
void follow_cursor(PictureWindow* w) {
  char* path = w->panel.model_sheet_path;
  path[0] = 0;
  SheetPaneQueries* pane = sheet_pane_queries();
  ColumnEntry* level = pane->cursor_level ? pane->cursor_level(w->level) : nullptr;
  if (level && !reference_follow_rule(level, path)) information_notice_id(kTextLevelNameNotUnique, &w->state.messages);
}

// Items 9 and on: the recent path of that entry, when it exists.
bool recent_taken(PictureWindow* w, uint32_t item) {
  const uint32_t k = item - kItemRecent;
  if (k >= uint32_t(kRecentSheets) || !w->model_sheet.recent[k].path[0]) return false;
  text_copy_chars(w->model_sheet.recent[k].path, w->panel.model_sheet_path, kPanelTextBytes);
  return true;
}

void menu_item(PictureWindow* w, uint32_t item) {
  w->model_sheet.resolved = 0;
  switch (item) {
    case kItemName:
      if (!path_from_name(w)) w->panel.model_sheet_path[0] = 0;
      path_redraw(w);
      changed_set(w);
      close_step(w);
      return;
    case kItemRule:
      model_sheet_name_from_item(w);
      end_step(w);
      return;
    case kItemCursor:
      follow_cursor(w);
      path_redraw(w);
      changed_set(w);
      end_step(w);
      return;
    case kItemFile:
      model_sheet_file_request(w);
      return;
    default:
      if (item >= kItemRecent && recent_taken(w, item)) {
        path_redraw(w);
        changed_set(w);
        end_step(w);
        return;
      }
      close_step(w);
      return;
  }
}

bool alt_click(const MessageRecord* m) {
  const uint32_t alt = action_by_name("alt_menu1");
  return m && alt && keymap_lookup_buttons(m->flags, 0) == alt;
}

}  // namespace

static_assert(kCursorNameBytes + 6 == kPanelTextBytes);

void model_sheet_check(PictureWindow* w) {
  SidePanel& p = w->panel;
  if (p.model_sheet.value.choice & 1) {
    if (!p.model_sheet_path[0]) {
      path_from_name(w);
      path_redraw(w);
    }
    if (w->panel_page != kPageModelSheet) {
      w->panel_page = kPageModelSheet;
      w->model_sheet.sheet = kSheetToResolve;
      picture_colour_changed(w, kColourRelayout);
    }
    return;
  }
  if (w->panel_page != kPageModelSheet) return;
  ModelSheetView& v = w->model_sheet;
  if (v.held && w->level->scene) picture_release(w->level->scene, ObjectId(v.held), 0);
  v.held = 0;
  const int32_t slot = std::clamp(w->pen_page, 0, 4);
  // The page of the slot comes back: its palette colour or its direct colour.
  const int32_t request = colour_editor_mode(w, p.slot_palette[slot] ? 1 : 0, 0, 0);
  if (request) picture_colour_changed(w, uint32_t(request));
}

void model_sheet_path_event(PictureWindow* w, const MessageRecord* m) {
  InputGadget& input = path_input(w);
  if (input.input_flags & INPUT_POINTER_EDIT) {
    input.input_flags &= ~INPUT_POINTER_EDIT;
    if (!alt_click(m)) {
      close_step(w);
      return;
    }
    if (w->panel.model_sheet_path[0]) {
      model_sheet_name_from_item(w);
      end_step(w);
      return;
    }
    if (path_from_name(w)) {
      w->model_sheet.resolved = 0;
      path_redraw(w);
      changed_set(w);
    }
    close_step(w);
    return;
  }
  if (input.input_flags & INPUT_OWNER_ITEM) {
    input.input_flags &= ~INPUT_OWNER_ITEM;
    GadgetRecord* popup = w->level->window.popup_menu;
    const auto* value = popup ? static_cast<const GadgetValue*>(popup->value) : nullptr;
    menu_item(w, value ? value->choice : 0);
    return;
  }
  close_step(w);
}

void model_sheet_name_from_item(PictureWindow* w) {
  char* path = w->panel.model_sheet_path;
  LevelWindow* l = w->level;
  if (std::strcmp(path, "/") == 0 || !l->scene) return;
  PathContext context = container_context(l);
  char base[2 * kPanelTextBytes] = {};
  if (l->item_name[0] || !w->state.item_record) {
    text_copy_chars(l->item_name, base, kLevelTextBytes);
  } else if (ObjectSlot* slot = object_slot_find(l->scene, ObjectId(w->state.current_item_id))) {
    // The item's full path stands in for the empty name field while the path is encoded.
    if (object_path_build(&context, slot, base) != STATUS_OK) item_name_into(w, base);
  }
  char encoded[2 * kPanelTextBytes] = {};
  text_copy_chars(path, encoded, kPanelTextBytes);
  path_make_relative(encoded, base, &context);
  text_copy_chars(encoded, path, kPanelTextBytes);
  path_redraw(w);
  changed_set(w);
}

void model_sheet_file_request(PictureWindow* w) { panel_file_request_start(w, kPanelFileModelSheet); }

void model_sheet_load_done(FileRequest* request, int32_t status) {
  auto* w = static_cast<PictureWindow*>(request->data);
  request->data = nullptr;
  if (w && w->state.pending_file_request == request) w->state.pending_file_request = nullptr;
  auto* loaded = reinterpret_cast<AttributeRecord*>(request->result);
  if (!w || !loaded || (status != STATUS_OK && status != 100 && status != 101)) return;
  // The head record moves to a block of its own and takes the chain with it; the loader frees
  // what its record still holds.
  MemHandle head = 0;
  auto* copy = static_cast<AttributeRecord*>(mem4_alloc(sizeof(AttributeRecord), &head));
  if (!copy) {
    information_notice_id(kTextNoMemoryForOperation, &w->state.messages);
    return;
  }
  *copy = *loaded;
  loaded->next = 0;
  ModelSheetView& v = w->model_sheet;
  if (v.chain) chain_free(&v.chain, 0);
  v.chain = head;
  SidePanel& p = w->panel;
  if (std::strcmp(p.model_sheet_path, "/") != 0) {
    std::strcpy(p.model_sheet_path, "/");
    path_redraw(w);
  }
  if (!(p.model_sheet.value.choice & 1)) {
    p.model_sheet.value.choice = 1;
    if (p.attached && (p.model_sheet.gadget.gadget.flags & GADGET_ACTIVE)) notify_value(&p.model_sheet.gadget.gadget);
  }
  w->panel_page = kPageModelSheet;
  v.sheet = kSheetToResolve;
  picture_colour_changed(w, kColourRelayout);
  pointer_recheck(&w->level->window);
}
