// The side list's context menu and the items it loads into the scene's cell clipboard.
#include "windows/xsheet/side_list_menu.h"

#include <cstring>

#include "files/message_texts.h"
#include "foundation/text_string.h"
#include "gui/message_routing.h"
#include "gui/window_paint.h"
#include "scene/attribute_chain.h"
#include "scene/cell_clipboard.h"
#include "scene/cell_texts.h"
#include "scene/object_paths.h"
#include "sound/sound_markers.h"
#include "windows/level/scene_properties.h"
#include "windows/xsheet/item_buttons.h"
#include "windows/xsheet/side_list_effects.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

// Parked in popup_value.choice before the menu opens and again once an answer is read. It lies
// beyond the 24 text slots of a menu, so it can't be mistaken for an entry's index.
constexpr uint32_t kNoChoice = 99;
// Both bits have to be set for an entry to count as key marked; entries_enable compares the masked
// value for equality, so one bit alone reads as unmarked.
constexpr uint8_t kKeyMarkBits = 0x81;

// Commands the entries give.
constexpr uint32_t kCmdPaste = 5, kCmdAdjust = 14, kCmdDeselect = 20, kCmdSamePrefixes = 21,
                   kCmdSelectAll = 22, kCmdStepInto = 23, kCmdProperties = 24;

ListGadget* side_list(XsheetWindow* w) {
  XsheetGadget* g = xsheet_gadget_entry(w, kXsSideList);
  return g ? &g->list : nullptr;
}

// Walks the linked entries, so the cost grows with the folder. An empty list gives 0.
uint32_t row_count(XsheetWindow* w) {
  uint32_t n = 0;
  for (NameNode* e = w->side_entries; e; e = e->next) ++n;
  return n;
}

// The list cursor goes to the row pressed: outside a range the range goes; an item row becomes
// the current item with its path in "Item:".
void cursor_to(XsheetWindow* w, uint32_t row) {
  // The range is half open. With range_first 2 and range_end 5, a press on row 4 keeps the range
  // and the menu acts on all three rows, while a press on row 5 drops it.
  const bool range = w->range_end > w->range_first;
  if (range && (row < w->range_first || row >= w->range_end)) {
    w->range_first = w->range_end = 0;
    xsheet_gadget_redraw(w, kXsSideList);
    item_buttons_update_all(w);
  }
  if (row == w->side_row) return;
  side_list_row_select(w, row);
  // side_list_item_take returns at once for a folder and leaves the current item as it was, so
  // only the buttons are brought up to date here.
  if (side_entry_is_folder(side_list_entry(w, row))) item_buttons_update_all(w);
  else side_list_item_take(w);
}

// The order of these texts is a contract with side_list_menu_answer, which acts on the index
// alone: entries 2 and 3 hand their index on as the search choice.
void effects_menu(SideMenuState& s) {
  s.kind = kSideMenuEffects;
  s.texts[0] = side_text(4353, "Paste to the X-sheet");
  s.texts[1] = side_text(4173, "Adjust effect");
  s.texts[2] = side_text(4343, "Search in the X-sheet");
  s.texts[3] = side_text(4345, "Search in the cursor's level");
  s.texts[4] = nullptr;
  s.enable = 0;
}

// The grey bits of the item and folder menus from the entries they act on.
uint32_t entries_enable(XsheetWindow* w, bool range) {
  // Works from grey to usable: the word starts with bits 2 (set mark), 3 (clear mark) and 10
  // (empty) set, and an entry that can use a command clears its bit. One suitable entry in a range
  // is enough, and without an entry all three stay grey. The bit positions are those of the items
  // menu without its optional entries.
  const uint32_t first = range ? w->range_first : w->side_row;
  const uint32_t end = range ? w->range_end : first + 1;
  uint32_t word = 0x40C;
  // A range over the whole list has nothing left to add, so bits 14 (same prefixes) and 15 (select
  // all) are greyed too: in a list of 5 rows that is first 0 and end 5.
  if (range && first == 0 && end == row_count(w)) word = 0xC40C;
  NameNode* n = side_list_entry(w, first);
  for (uint32_t row = first; n && row < end && (word & 0x40C); ++row, n = n->next) {
    AttributeRecord* head = object_head(object_slot_of(n));
    if (!side_entry_is_folder(n) && head && (head->tag || head->next)) word &= ~0x400u;
    // A marked entry makes "Clear" usable, an unmarked one or one without a head makes "Set"
    // usable. A mixed range therefore offers both.
    if (head && (object_mark_get(head) & kKeyMarkBits) == kKeyMarkBits) word &= ~0x8u;
    else word &= ~0x4u;
  }
  // Bit 13 is "Deselect", which needs a range.
  if (!range) word |= 0x2000;
  return word;
}

void folder_menu(XsheetWindow* w, SideMenuState& s, NameNode* folder) {
  s.kind = kSideMenuFolder;
  // The order must match kCommands in side_list_menu_answer, entry for entry.
  const char* texts[] = {side_text(kSideTextStepIntoFolder, "Step into folder"),
                         side_text(4247, "Set key mark"),
                         side_text(4249, "Clear key mark"),
                         side_text(4251, "Invert key mark"),
                         side_text(4233, "Delete empty folder"),
                         side_text(kSideTextDeleteUnused, "Delete unused"),
                         side_text(kSideTextUnifyIdenticals, "Unify identicals"),
                         side_text(4257, "Select same prefixes"),
                         side_text(6155, "Select all"),
                         side_text(16403, "Properties")};
  int i = 0;
  for (const char* t : texts) s.texts[i++] = t;
  s.texts[i] = nullptr;
  const uint32_t word = entries_enable(w, false);
  // The mark commands stand one place earlier here than in the items menu, hence the shift. An
  // unmarked folder leaves 0x8 in the word, which becomes 0x4 and greys index 2, "Clear key mark".
  s.enable = ((word & 0x1E) >> 1) | 0x400;
  s.enable |= object_slot_of(folder)->children ? 0x10 : 0x50;
}

void items_menu(XsheetWindow* w, SideMenuState& s, NameNode* entry, bool range) {
  s.kind = kSideMenuItems;
  // A range of a single row still counts as a range for the commands, but gets the singular texts.
  const bool several = range && w->range_end - w->range_first > 1;
  AttributeRecord* head = entry ? object_head(object_slot_of(entry)) : nullptr;
  // Both flags are kept in the state because they move the indices of the entries behind them;
  // side_list_menu_answer needs them to find the entry meant.
  s.mover_entry = !range && head && head->tag == 'M';
  s.save_entry = xsheet_window_gadget(w, kXsSaveItem) != nullptr;
  int i = 0;
  s.texts[i++] = side_text(4353, "Paste to the X-sheet");
  s.texts[i++] = side_text(kSideTextEditItem, "Edit item");
  s.texts[i++] = side_text(4247, "Set key mark");
  s.texts[i++] = side_text(4249, "Clear key mark");
  s.texts[i++] = side_text(4251, "Invert key mark");
  s.texts[i++] = side_text(4215, "Revert to last save");
  s.texts[i++] = side_text(4217, "Revert to penultimate");
  s.texts[i++] = several ? side_text(4231, "Delete items") : side_text(4229, "Delete item");
  s.texts[i++] = side_text(kSideTextDeleteUnused, "Delete unused");
  s.texts[i++] = side_text(kSideTextUnifyIdenticals, "Unify identicals");
  s.texts[i++] = several ? side_text(kSideTextEmptyItems, "Empty items") : side_text(kSideTextEmptyItem, "Empty item");
  if (s.mover_entry) s.texts[i++] = side_text(4171, "Adjust mover");
  if (s.save_entry) s.texts[i++] = several ? side_text(kSideTextSaveItems, "Save items") : side_text(4193, "Save item");
  s.texts[i++] = side_text(4343, "Search in the X-sheet");
  s.texts[i++] = side_text(4345, "Search in the cursor's level");
  s.texts[i++] = side_text(4253, "Deselect");
  s.texts[i++] = side_text(4257, "Select same prefixes");
  s.texts[i++] = side_text(6155, "Select all");
  s.texts[i++] = side_text(16403, "Properties");
  s.texts[i] = nullptr;
  uint32_t word = entries_enable(w, range);
  // Bit 9 is "Unify identicals", which needs at least two rows.
  if (!several) word |= 0x200;
  // "Save item" comes in at index 11 and pushes the later entries up one. Bits 0 to 10 stay, bits
  // 10 to 15 are copied one higher, so "Save" is grey exactly when "Empty" is. An empty unmarked
  // item without a range goes from 0x2608 to 0x4E08: "Deselect" moves from bit 13 to 14.
  if (s.save_entry) word = (word & 0x7FF) | ((word & 0xFC00) << 1);
  if (s.mover_entry) word &= ~0x9000u;
  s.enable = word;
}

// The effect text of the selected row goes into "Item:".
void effect_text_take(XsheetWindow* w) {
  // The row indexes kEffectCellCodes, so one past the table leaves "Item:" untouched.
  if (w->side_row >= uint32_t(kEffectCount) || !w->xsheet) return;
  PathContext context = path_context_root(w->xsheet->scene);
  const char* text = cell_text_format(&context, kEffectCellCodes[w->side_row], kCellTextRooted, nullptr, nullptr);
  text_copy_chars(text ? text : "", w->item_text, sizeof w->item_text);
  xsheet_gadget_redraw(w, kXsItem);
}

void item_text_slash(XsheetWindow* w) {
  std::strcpy(w->item_text, "/");
  xsheet_gadget_redraw(w, kXsItem);
}

}  // namespace

const char* side_text(uint32_t id, const char* english) {
  // Id 0 skips the catalogue and gives the English text directly. The menus store the returned
  // pointer without copying the text, so it has to stay valid while the menu is open.
  const char* t = id ? message_text_or_empty(id) : "";
  return *t ? t : english;
}

void xsheet_window_command_send(XsheetWindow* w, uint32_t code, uint32_t choice) {
  // The choice must be in the gadget before the handler runs. Choice 0 leaves the gadget's present
  // choice alone, and a missing gadget doesn't stop the command.
  if (choice) {
    if (XsheetGadget* g = xsheet_gadget_entry(w, code)) g->value.choice = choice;
  }
  MessageRecord m{};
  m.code = MSG_CHANGED;
  m.target = &w->window;
  payload_put_u32(&m, code);
  xsheet_window_command(&m);
}

bool side_list_menu_open(XsheetWindow* w, MessageRecord* m) {
  ListGadget* list = side_list(w);
  if (!list || (list->list_flags & LIST_MENU_SERVED) || !w->xsheet) return false;
  const uint32_t row = payload_u32(m, 4);
  SideMenuState& s = w->side_menu;
  // Clearing the state first sets the kind to none, so a return further down leaves no earlier
  // menu to be answered.
  s = SideMenuState{};
  if (w->state & kXsheetWindowEffectsTab) {
    if (row != w->side_row) side_list_row_select(w, row);
    effects_menu(s);
  } else {
    NameNode* entry = side_list_entry(w, row);
    if (!entry) return false;
    cursor_to(w, row);
    // Read only after cursor_to, which may just have dropped the range. A folder inside a kept
    // range gets the items menu.
    const bool range = w->range_end > w->range_first;
    if (!range && side_entry_is_folder(entry)) folder_menu(w, s, entry);
    else items_menu(w, s, entry, range);
  }
  w->popup_value.choice = kNoChoice;
  w->popup_value.source_kind = VALUE_ARRAY_RAW;
  // The popup points into the window's own side_menu, not at a local, so the texts outlive this
  // call. The same pointer later identifies the menu in side_list_menu_choice.
  w->popup_value.source = s.texts;
  w->popup.disabled_entries = s.enable;
  if (choice_button_reinit(&w->popup, m->x, m->y) != STATUS_OK) {
    s.kind = kSideMenuNone;
    return false;
  }
  list->list_flags |= LIST_MENU_SERVED;
  return true;
}

bool side_list_menu_choice(XsheetWindow* w, MessageRecord* m) {
  // The message has to carry this popup's value, and the value must still point at the side list's
  // texts; otherwise the choice is left for another handler.
  if (w->side_menu.kind == kSideMenuNone || payload_pointer(m, 8) != &w->popup_value ||
      w->popup_value.source != w->side_menu.texts)
    return false;
  const uint32_t index = w->popup_value.choice;
  w->popup_value.choice = kNoChoice;
  side_list_menu_answer(w, index);
  return true;
}

void side_list_menu_answer(XsheetWindow* w, uint32_t i) {
  // Works on a copy, since the kind is cleared before any command runs. A second answer to the
  // same menu then finds kind none and does nothing.
  const SideMenuState s = w->side_menu;
  w->side_menu.kind = kSideMenuNone;
  // Greyed entries are refused here as well. The test against 32 keeps the shift within the width
  // of the word.
  if (i == kNoChoice || (i < 32 && (s.enable & (1u << i)))) return;
  switch (s.kind) {
    case kSideMenuEffects:
      if (i == 0) {
        effect_text_take(w);
        xsheet_window_command_send(w, kCmdPaste, 0);
      } else if (i == 1) {
        xsheet_window_command_send(w, kCmdAdjust, 0);
      } else if (i <= 3) {
        effect_text_take(w);
        xsheet_window_command_send(w, kXsSearch, i);
      }
      return;
    case kSideMenuFolder: {
      static const uint32_t kCommands[] = {kCmdStepInto, kXsMark, kXsMark, kXsMark, kXsDeleteItem,
                                           kXsDeleteItem, kXsDeleteItem, kCmdSamePrefixes,
                                           kCmdSelectAll, kCmdProperties};
      if (i >= 10) return;
      // Turns the index into the choice of the button's own menu: entries 1 to 3 give mark choices
      // 1 to 3, entries 4 to 6 give delete choices 1 to 3. Index 5, "Delete unused", sends choice
      // 2.
      const uint32_t choice = i >= 1 && i <= 3 ? i : i >= 4 && i <= 6 ? i - 3 : 0;
      xsheet_window_command_send(w, kCommands[i], choice);
      return;
    }
    case kSideMenuItems:
      break;
    case kSideMenuNone:
      return;
  }
  const bool range = w->range_end > w->range_first;
  if (i == 0) {
    if (range) {
      clipboard_items_load(w);
      item_text_slash(w);
    }
    xsheet_window_command_send(w, kCmdPaste, 0);
    return;
  }
  if (i == 1) return xsheet_window_command_send(w, kXsEdit, 0);
  if (i <= 4) return xsheet_window_command_send(w, kXsMark, i - 1);
  if (i <= 6) return xsheet_window_command_send(w, kXsRevert, i - 4);
  // Indices 7 to 9 become delete choices 1 to 3, the same numbers the folder menu sends for its
  // entries 4 to 6.
  if (i <= 9) return xsheet_window_command_send(w, kXsDeleteItem, i - 6);
  if (i == 10) {
    if (!(s.enable & 0x100)) xsheet_window_command_send(w, kXsEmpty, 0);
    return;
  }
  // The entries after "Empty": the optional "Adjust mover" and "Save item" are skipped when
  // absent.
  uint32_t k = i - 11;
  if (s.mover_entry) {
    if (k == 0) {
      if (!range) xsheet_window_command_send(w, kCmdAdjust, 0);
      return;
    }
    --k;
  }
  if (s.save_entry) {
    if (k == 0) return xsheet_window_command_send(w, kXsSaveItem, 0);
    --k;
  }
  switch (k) {
    case 0: xsheet_window_command_send(w, kXsSearch, 2); return;
    case 1: xsheet_window_command_send(w, kXsSearch, 3); return;
    case 2: xsheet_window_command_send(w, kCmdDeselect, 0); return;
    case 3: xsheet_window_command_send(w, kCmdSamePrefixes, 0); return;
    case 4: xsheet_window_command_send(w, kCmdSelectAll, 0); return;
    case 5: xsheet_window_command_send(w, kCmdProperties, 0); return;
    default: return;
  }
}

void clipboard_items_load(XsheetWindow* w) {
  if (w->range_end <= w->range_first || !w->xsheet || !w->xsheet->scene) return;
  NameNode* n = side_list_entry(w, w->range_first);
  if (!n) return;
  SceneRecord* scene = w->xsheet->scene;
  const uint32_t rows = w->range_end - w->range_first;
  clipboard_fill(scene, nullptr, rows);
  CellClipboard& clip = scene->clipboard;
  // The table must have room for each row before it is written; if not, nothing is loaded and the
  // flag below isn't set.
  if (!clip.table || clip.entry_count < rows) return;
  uint32_t count = 0, frames = 0;
  // Stops at the end of the list as well as of the range: a range from 3 to 8 in a list of 6 rows
  // has room for 5 runs but fills 3, which is why count and not rows is stored.
  for (; n && count < rows; n = n->next, ++count) {
    uint32_t code = 0, length = 1;
    if (!side_entry_is_folder(n)) {
      ObjectSlot* slot = object_slot_of(n);
      code = object_id_of(slot);
      AttributeRecord* head = object_head(slot);
      if (head && head->tag == 'S') {
        auto* header = static_cast<uint8_t*>(attribute_find(slot->head, 'H', 0, nullptr));
        const SoundSizes sound = sound_header_sizes(header, header ? attribute_header(header)->size : 0);
        // Starts at 0, so a conversion that yields no frames leaves the run at length 1.
        uint32_t sound_frames = 0;
        sound_sample_to_frame(sound.samples, sound.rate, w->xsheet, &sound_frames, 0);
        // A sound too short for one frame still takes one: a run is never empty.
        if (sound_frames > 0) length = sound_frames;
      }
    }
    clip.table[count] = ClipEntry{length, code, code};
    frames += length;
  }
  clip.entry_count = count;
  // Frames are the sum of the run lengths, not the number of rows: a folder, an item and a sound
  // of 48 frames make 3 entries and 50 frames.
  clip.frame_count = frames;
  scene->flags |= kSceneClipboardFromObjects;
}
