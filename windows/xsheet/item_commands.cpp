// The item processor of the x-sheet window. It works on the side list's selection range, or on
// the selected entry alone, in the shown folder. Changes that cannot be undone (emptying, a new
// item over an existing one) wait for the user's answer to a question whose default is Cancel.
#include "windows/xsheet/item_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "files/message_request.h"
#include "foundation/number_text.h"
#include "foundation/text_format.h"
#include "foundation/text_tables.h"
#include "scene/attribute_chain.h"
#include "scene/cell_texts.h"
#include "scene/item_delete.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/undo_journal.h"
#include "windows/level/saved_scene.h"
#include "windows/xsheet/cell_operations.h"
#include "windows/xsheet/item_file_transfers.h"
#include "windows/xsheet/item_rename.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/window_question.h"
#include "windows/xsheet/xsheet_print.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kTextFolderNotEmpty = 1048654,
                   kTextEmptyFolder = 1048656, kTextFolderOverwrite = 1048658,
                   kTextNameUsed = 1048660;
constexpr uint32_t kTextEmptyButton = 4221, kTextNewButton = 4205, kTextCancel = 9;

// Null while the window has no sheet. The commands test for that themselves or rely on the check
// at the top of item_command_run.
SceneRecord* scene_of(XsheetWindow* w) { return w->xsheet ? w->xsheet->scene : nullptr; }

ObjectId entry_id(NameNode* n) { return object_id_of(object_slot_of(n)); }

// The items the command works on: the range's entries, or the selected entry.
std::vector<NameNode*> subject(XsheetWindow* w) {
  std::vector<NameNode*> out;
  uint32_t row = 0;
  // The range is half open, and equal ends mean there is none: first 2 and end 5 take rows 2, 3
  // and 4, while 0 and 0 fall back to the selected row. If the list has no such row, the result is
  // empty, so callers must allow for that.
  const bool range = w->range_end > w->range_first;
  for (NameNode* n = w->side_entries; n; n = n->next, ++row) {
    if (range ? row >= w->range_first && row < w->range_end : row == w->side_row) out.push_back(n);
  }
  return out;
}

ObjectSlot* slot_of(SceneRecord* scene, ObjectId id) { return scene ? object_slot_find(scene, id) : nullptr; }

// The side list's selected entry, 0 without one.
ObjectId selected_id(XsheetWindow* w) {
  uint32_t row = 0;
  for (NameNode* n = w->side_entries; n; n = n->next, ++row)
    if (row == w->side_row) return entry_id(n);
  return 0;
}

// Tells the watchers of the shown folder that its contents changed. A side_folder of ~0u is passed
// on as 0.
void announce_folder(XsheetWindow* w) {
  if (SceneRecord* scene = scene_of(w)) scene_notify_contents(scene, w->side_folder == ~0u ? 0 : w->side_folder);
}

// A question of the window with one name in its text; the answer comes to `done` with the
// pending record as its data.
struct PendingQuestion {
  // Holds what the command needs once the answer comes, which may be long after the command
  // returned. Items are kept as ids and looked up again then, because list entries and slots may
  // have gone in the meantime. The text argument lives in here too, so that it lasts as long as
  // the question does.
  XsheetWindow* window;
  uint32_t word;
  std::vector<ObjectId> ids;
  char text[kPathTextSize];
  char name[kPathTextSize];
  FormatItem argument[1];
};

// Cancel is the default: the OK key answers the button before the last.
const uint32_t kEmptyButtons[] = {kTextCancel, kTextEmptyButton, 0};
const uint32_t kNewButtons[] = {kTextCancel, kTextNewButton, 0};

void question_answered(MessageRequest* question, int32_t answer);

// Takes ownership of the record: question_answered deletes it, or this function does when the
// question can't be opened. Callers fill in the name beforehand, since the argument is formatted
// from it here, and must not touch the record afterwards.
void ask(XsheetWindow* w, PendingQuestion* p, uint32_t text_id, const uint32_t* buttons) {
  p->argument[0] = format_text(p->name, true);
  if (!window_question_open(&w->window, text_id, buttons, MESSAGE_ICON_WARNING, p->argument, p,
                            question_answered, &w->message_windows))
    delete p;
}

// Makes the object named by the text (or empties the item of that name): 0, or why not.
Status object_make(XsheetWindow* w, const char* text, uint8_t kind) {
  SceneRecord* scene = scene_of(w);
  PathContext context = xsheet_window_path_context(w);
  AttributeRecord* head = object_create_at_path(text, &context, kind, 0);
  if (!head) return STATUS_FAILED;
  // The upper 20 bits of the size word hold the object's id and the low 12 are cut off: 0x00345010
  // gives 0x00345000.
  const ObjectId id = head->size & ~0xFFFu;
  // Set before the reload below, so that the rebuilt list can select the new object.
  w->side_select = id;
  scene_notify_object_and_container(scene, id);
  side_list_reload(w);
  return STATUS_OK;
}

void items_empty(XsheetWindow* w, const std::vector<ObjectId>& ids) {
  SceneRecord* scene = scene_of(w);
  for (ObjectId id : ids) {
    // The ids were collected before the question was asked, so an item may have been deleted by
    // now; such an id is passed over.
    ObjectSlot* slot = slot_of(scene, id);
    if (!slot || object_is_container(slot)) continue;
    AttributeRecord* head = object_head(slot);
    // An item with neither kind nor data is already empty and needs no undo entry or notice.
    if (!head->tag && !head->next) continue;
    object_empty(scene, slot, 0);
    undo_select_key(scene, id);
    scene_notify_object(scene, id);
  }
  announce_folder(w);
}

void question_answered(MessageRequest* question, int32_t answer) {
  auto* p = static_cast<PendingQuestion*>(question->data);
  // Clearing the data makes a second call for the same request stop at the null check, so the
  // record is deleted only once.
  question->data = nullptr;
  if (!p) return;
  message_list_unlink(question);
  XsheetWindow* w = p->window;
  // The window may have lost its sheet while the question was open; then even a confirmed answer
  // changes nothing.
  if (answer == kItemAnswerGo && w->xsheet) {
    if (p->word == 0x400C) items_empty(w, p->ids);
    else object_make(w, p->text, 0);
  }
  delete p;
}

// New items: one, or ten for "Next 10", stopping at the first failure or question.
void items_new(XsheetWindow* w, uint32_t word) {
  w->state &= ~kXsheetWindowRefreshing;
  const int times = word == 0x4490 ? 10 : 1;
  for (int i = 0; i < times; ++i) {
    // Bit 0x80 is set in 0x4090 and 0x4490 but not in 0x4010, 0x4014 or 0x4110. With it the name
    // is stepped before the object is made, so ten rounds step it ten times, each from the name
    // the round before left.
    if (word & 0x80) {
      XsheetGadget* g = xsheet_gadget_entry(w, kXsAdvanceValue);
      // The gadget keeps sign and magnitude apart; without the gadget the step is 1.
      const int32_t step = g ? (g->number.negative ? -int32_t(g->number.magnitude) : int32_t(g->number.magnitude)) : 1;
      text_number_step(w->item_text, step, int32_t(kPathTextSize), int32_t(std::strlen(w->item_text)), 0, 0);
      xsheet_gadget_redraw(w, kXsItem);
    }
    PathContext context = xsheet_window_path_context(w);
    ObjectSlot* existing = w->item_text[0] ? object_path_parse(&context, w->item_text, nullptr, nullptr, nullptr) : nullptr;
    // This word refuses a name already in use outright, where the other item words go on to ask.
    if (word == 0x4110 && existing) {
      item_input_error(w, kItemInputRefused);
      return;
    }
    if (!w->item_text[0]) {
      item_input_error(w, kItemInputEmpty);
      return;
    }
    uint8_t kind = 0;
    // 0x4014 makes a folder, kind 'D'. Any object of that name, item or folder, stops it, and no
    // question is offered.
    if (word == 0x4014) {
      if (existing) {
        if (XsheetGadget* g = xsheet_gadget_entry(w, kXsItem)) g->input.input_flags |= kItemInputRefused;
        xsheet_gadget_redraw(w, kXsItem);
        message_show_name(kTextNameUsed, existing->node.name);
        return;
      }
      kind = 'D';
    } else if (existing && object_is_container(existing)) {
      message_show_name(kTextFolderOverwrite, existing->node.name);
      return;
    } else if (existing) {
      // The item of that name would be emptied, which no undo brings back: ask first.
      auto* p = new PendingQuestion{w, word, {object_id_of(existing)}, {}, {}, {}};
      // The name is copied because the input text can change while the question waits. The answer
      // comes later through question_answered, which makes this one item; the remaining rounds of
      // a "Next 10" are not resumed.
      std::snprintf(p->text, sizeof p->text, "%s", w->item_text);
      std::snprintf(p->name, sizeof p->name, "%s", existing->node.name);
      ask(w, p, kTextNewOverExisting, kNewButtons);
      return;
    }
    if (object_make(w, w->item_text, kind) != STATUS_OK) return;
  }
}

// A single folder among the items refuses the whole command before anything is asked or emptied.
// The question names only the first item, but its answer applies to each id collected here.
void empty_command(XsheetWindow* w, const std::vector<NameNode*>& items) {
  for (NameNode* n : items) {
    if (object_is_container(object_slot_of(n))) {
      message_show_name(kTextEmptyFolder, n->name);
      return;
    }
  }
  if (items.empty()) return;
  auto* p = new PendingQuestion{w, 0x400C, {}, {}, {}, {}};
  for (NameNode* n : items) p->ids.push_back(entry_id(n));
  std::snprintf(p->name, sizeof p->name, "%s", items.front()->name);
  ask(w, p, kTextEmptyItems, kEmptyButtons);
}

// The id to select after the entry goes: its next entry's, else its previous entry's.
ObjectId neighbour_id(NameNode* n) {
  if (n->next) return entry_id(n->next);
  return n->previous ? entry_id(n->previous) : 0;
}

void delete_command(XsheetWindow* w, const std::vector<NameNode*>& items) {
  // The whole selection is checked before the first deletion, so a folder with contents leaves
  // everything in place. Empty folders may be deleted.
  for (NameNode* n : items) {
    ObjectSlot* slot = object_slot_of(n);
    if (object_is_container(slot) && slot->children) {
      message_show_name(kTextFolderNotEmpty, n->name);
      return;
    }
  }
  SceneRecord* scene = scene_of(w);
  // Ids and folder flags are gathered while the list entries are still valid; once deleting
  // starts, the entries are not read again.
  std::vector<std::pair<ObjectId, bool>> ids;
  for (NameNode* n : items) ids.push_back({entry_id(n), object_is_container(object_slot_of(n))});
  ObjectId next = items.empty() ? 0 : neighbour_id(items.back());
  // When the last entry has no successor, the neighbour is its predecessor, which may be going
  // too. With entries A, B, C, D and the range C to D, the neighbour of D is C, so the selection
  // moves to B, the entry before the range. It becomes 0 when the whole list goes.
  for (auto& [id, _] : ids)
    if (id == next) next = items.front()->previous ? entry_id(items.front()->previous) : 0;
  // The range counts rows, which would mean other entries after the deletion.
  w->range_first = w->range_end = 0;
  w->state |= kXsheetWindowRemoving;
  for (auto [id, folder] : ids) folder ? scene_folder_delete(scene, id) : scene_item_delete(scene, id);
  w->state &= ~kXsheetWindowRemoving;
  w->side_select = next;
  announce_folder(w);
  side_list_reload(w);
}

// Every object some cell of some level of the scene shows.
std::unordered_set<uint32_t> used_items(SceneRecord* scene) {
  std::unordered_set<uint32_t> used;
  for (ExposureColumn* e = scene->columns; e; e = e->next) {
    ColumnCursor cursor;
    if (column_cursor_init(&cursor, e, 0) != STATUS_OK) continue;
    uint32_t frame = 0;
    while (const ExposureRun* run = column_cursor_run(&cursor)) {
      // A run's code is resolved first, and only a code that stands for an id counts. Cutting its
      // low 12 bits gives the form object_id_of returns, which delete_unused looks up.
      const uint32_t code = column_resolve_code(e, run->code);
      if (cell_is_id(code)) used.insert(code & ~0xFFFu);
      // Moves on by what is left of the run after the cursor's offset: runs of 8 and 4 frames from
      // the start give 8, then 12. The walk ends at the column's total length or when the seek
      // fails.
      frame += run->length - cursor.offset;
      if (frame >= e->total_length || column_cursor_seek(&cursor, frame) != STATUS_OK) break;
    }
  }
  return used;
}

// The items in list order, folders walked into (the folders themselves are not listed).
void items_walk(ObjectSlot* slot, std::vector<ObjectSlot*>* out) {
  if (!object_is_container(slot)) {
    out->push_back(slot);
    return;
  }
  for (NameNode* n = slot->children; n; n = n->next) items_walk(object_slot_of(n), out);
}

// The slots are good only until the scene changes, so delete_unused and unify turn them into ids
// before they remove anything.
std::vector<ObjectSlot*> walked(const std::vector<NameNode*>& items) {
  std::vector<ObjectSlot*> out;
  for (NameNode* n : items) items_walk(object_slot_of(n), &out);
  return out;
}

void delete_unused(XsheetWindow* w, const std::vector<NameNode*>& items) {
  SceneRecord* scene = scene_of(w);
  if (items.empty() || !scene) return;
  // Use is judged over the columns of the whole scene, though only items in the selection or
  // inside its folders can be deleted. The folders stay, even when this empties them.
  const std::unordered_set<uint32_t> used = used_items(scene);
  std::vector<ObjectId> gone;
  for (ObjectSlot* slot : walked(items))
    if (!used.count(object_id_of(slot))) gone.push_back(object_id_of(slot));
  w->state |= kXsheetWindowRemoving;
  for (ObjectId id : gone) {
    ObjectSlot* slot = slot_of(scene, id);
    if (!slot) continue;
    // The container has to be found before the deletion, while the slot still exists, and is told
    // afterwards.
    ObjectSlot* container = object_container(slot, scene);
    scene_item_delete(scene, id);
    if (container) scene_notify_contents(scene, object_id_of(container));
  }
  w->state &= ~kXsheetWindowRemoving;
  announce_folder(w);
  side_list_reload(w);
}

// A cheap fingerprint for unify. Differing keys or sums rule a pair out; matching ones still need
// the full comparison of the chains.
struct Signature {
  uint32_t key, sum;
  ObjectId id;
};

Signature signature_of(ObjectSlot* slot) {
  AttributeRecord* head = object_head(slot);
  uint32_t key = head->tag;
  // With bit 0x80 set, the mark bit 0 and the status bits 2 to 4 count as well, so items of
  // different status are not unified. Kind 0x50 with mark byte 0x89 gives 0x50 + (0x09 << 8) =
  // 0x950. Without bit 0x80 the key is the kind alone.
  if (head->owner & 0x80) key += uint32_t(head->owner & 0x1D) << 8;
  key &= 0x1FFF;
  return {key, attribute_chain_sum(head->next), object_id_of(slot)};
}

// Keeps the first of several identical items in list order and replaces the later ones with it,
// comparing each item with those kept so far.
void unify(XsheetWindow* w, const std::vector<NameNode*>& items) {
  SceneRecord* scene = scene_of(w);
  if (!scene) return;
  const std::vector<ObjectSlot*> all = walked(items);
  if (all.size() < 2) return;
  std::vector<Signature> table;
  std::vector<ObjectId> ids;
  for (ObjectSlot* s : all) ids.push_back(object_id_of(s));
  for (ObjectId id : ids) {
    ObjectSlot* slot = slot_of(scene, id);
    if (!slot) continue;
    const Signature sig = signature_of(slot);
    const uint8_t kind = object_head(slot)->tag;
    bool duplicate = false;
    for (const Signature& earlier : table) {
      if (earlier.key != sig.key || earlier.sum != sig.sum) continue;
      ObjectSlot* kept = slot_of(scene, earlier.id);
      if (!kept || object_head(kept)->tag != kind) continue;
      // Different data can have the same sum, so the chains themselves decide.
      if (attribute_chains_equal(object_head(kept)->next, object_head(slot)->next) != STATUS_OK) continue;
      // The notice goes out before the replacement, while both items can still be found in the
      // scene.
      scene_notify_replaced(scene, id, earlier.id);
      ObjectSlot* container = object_container(slot, scene);
      scene_item_replace(scene, id, earlier.id);
      if (container) scene_notify_contents(scene, object_id_of(container));
      duplicate = true;
      break;
    }
    // Only items that stay enter the table: of three equal items A, B and C, both B and C are
    // replaced by A.
    if (!duplicate) table.push_back(sig);
  }
  announce_folder(w);
  side_list_reload(w);
}

// Revert: the items take their data from the scene's last save, or from the save before it,
// read into a scene record of their own (a scene kept in a file of its own reads that file);
// folders and items the save does not hold stay.
void revert(XsheetWindow* w, const std::vector<NameNode*>& items, bool penultimate) {
  SceneRecord* scene = scene_of(w);
  if (items.empty() || !scene) return;
  SceneRecord* loaded = saved_scene_load(scene, penultimate, &w->window);
  if (!loaded) return;
  std::vector<ObjectId> ids;
  for (NameNode* n : items)
    if (!object_is_container(object_slot_of(n))) ids.push_back(entry_id(n));
  for (ObjectId id : ids) {
    ObjectSlot* mine = slot_of(scene, id);
    ObjectSlot* theirs = slot_of(loaded, id);
    // An item missing from either scene, or saved as a folder under that id, keeps its present
    // data.
    if (!mine || !theirs || object_is_container(theirs)) continue;
    // Brings the saved item's picture in before its chain is moved; picture_release below is the
    // matching call.
    picture_swap_in(loaded, id);
    AttributeRecord* head = object_head(mine);
    AttributeRecord* from = object_head(theirs);
    if (head->next) chain_free_at(head->next);
    // The chain is moved, not copied, which is why the item's old chain is freed first and the
    // saved item's link is set to 0 below. Otherwise releasing the loaded scene would take the
    // data the item now uses.
    head->next = from->next;
    head->owner = from->owner;
    head->tag = from->tag;
    head->subtag = from->subtag;
    head->flags = from->flags;
    from->next = 0;
    picture_release(loaded, id, 0);
    picture_unload(scene, id);
    scene_notify_object_and_container(scene, id);
  }
  scene_release(loaded);
}

void marks(XsheetWindow* w, const std::vector<NameNode*>& items, uint32_t word) {
  SceneRecord* scene = scene_of(w);
  for (NameNode* n : items) {
    AttributeRecord* head = object_head(object_slot_of(n));
    uint8_t mark = head->owner;
    // The first three words set, clear and toggle mark bit 0, leaving the status alone.
    switch (word & 0xFFFF) {
      case 0x6090: mark |= 1; break;
      case 0x6110: mark &= ~1; break;
      case 0x6010: mark ^= 1; break;
      // Status words clear bits 2 to 4, put the status from bits 16 to 18 there and set 0x80 to
      // show that one is present. Word 0x26030 carries status 2, so a mark byte of 0x01 becomes
      // 0x01 | 0x80 | 0x08 = 0x89.
      default: mark = uint8_t((mark & 0xE3) | 0x80 | ((word >> 16) & 7) << 2); break;
    }
    if (object_mark_set(head, mark) == STATUS_OK) continue;
    const ObjectId id = entry_id(n);
    scene_notify_object(scene, id);
    ObjectSlot* container = object_container(object_slot_of(n), scene);
    scene_notify_contents(scene, container ? object_id_of(container) : 0);
  }
  side_list_reload(w);
}

}  // namespace

namespace {

// Print item: the range's items, else the item "Item:" names, else the selected entry's.
void print_items(XsheetWindow* w, const std::vector<NameNode*>& items, bool large) {
  const bool range = w->range_end > w->range_first;
  if (range && item_print_pending(w)) return;
  if (range) {
    // The extra zeroed element ends the list: three items take four elements, the last one 0. The
    // list is handed to item_print_command and not freed here.
    auto* ids = static_cast<ObjectId*>(std::calloc(items.size() + 1, sizeof(ObjectId)));
    if (!ids) return;
    size_t n = 0;
    for (NameNode* node : items) ids[n++] = entry_id(node);
    item_print_command(w, 0, ids, large);
    return;
  }
  PathContext context = xsheet_window_path_context(w);
  ObjectSlot* named = w->item_text[0] ? object_path_parse(&context, w->item_text, nullptr, nullptr, nullptr) : nullptr;
  ObjectId id = named ? object_id_of(named) : 0;
  // The selected entry is the last resort, and is not used while the effects tab is shown.
  if (!id && !(w->state & kXsheetWindowEffectsTab) && !items.empty()) id = entry_id(items.front());
  if (id) item_print_command(w, id, nullptr, large);
}

}  // namespace

// A chosen menu entry decides by itself; the alt modifiers count only for a press on the caption,
// choice 0. For New item, alt on the caption gives 0x4090 as entry 2 does, while entry 3 gives
// 0x4490 with or without alt.
uint32_t item_command_word(uint32_t code, uint32_t c, bool alt, bool alt2) {
  switch (code) {
    case kXsLoadItem: return 0x4001;
    case kXsSaveItem: return alt ? 0x4003 | kItemSaveByName : 0x4003;
    case kXsNewItem: return c == 2 || (c == 0 && alt) ? 0x4090 : c == 3 ? 0x4490 : c == 4 ? 0x4014 : 0x4010;
    case kXsRevert: return c == 2 || (c == 0 && alt) ? 0x5200 : 0x4200;
    case kXsRename:
      return c == 2 || (c == 0 && alt) ? 0x40B0 : c == 3 || (c == 0 && alt2) ? 0x4130 : c == 4 ? 0x41B0 : 0x4030;
    case kXsEmpty: return 0x400C;
    case kXsDeleteItem: return c == 2 ? 0x4088 : c == 3 ? 0x4108 : 0x4008;
    case kXsPrintItem: return c == 1 ? 0x4810 : 0x4890;
    case kXsMark:
      // The eight entries 4 to 11 become status 0 to 7, which just fits three bits: entry 6 gives
      // 0x26030 and entry 11 gives 0x76030.
      if (c >= 4 && c <= 11) return 0x6030 | (c - 4) << 16;
      return c == 1 || (c == 0 && alt) ? 0x6090 : c == 2 || (c == 0 && alt2) ? 0x6110 : 0x6010;
    default: return 0;
  }
}

void item_command_run(XsheetWindow* w, uint32_t word) {
  if (!w->xsheet || !scene_of(w)) return;
  // The low 16 bits choose the command. The full word is still needed below for the save-by-name
  // bit and for the status that marks reads.
  const uint32_t command = word & 0xFFFF;
  switch (command) {
    // These work on the typed name rather than on the selection, so they run before the items are
    // collected and also with an empty list.
    case 0x4010: case 0x4090: case 0x4490: case 0x4014: case 0x4110:
      items_new(w, command);
      return;
    default:
      break;
  }
  const std::vector<NameNode*> items = subject(w);
  switch (command) {
    case 0x4001:
      // Only the selected entry is passed on; the rows of a range are collected from the window by
      // the loader itself.
      item_load_command(w, selected_id(w));
      return;
    case 0x4003: {
      if (items.empty()) return;
      std::vector<ObjectId> ids;
      for (NameNode* n : items) ids.push_back(entry_id(n));
      // The save copies the ids, so this local list may go when the case ends.
      item_save_command(w, ids.data(), uint32_t(ids.size()), (word & kItemSaveByName) != 0);
      return;
    }
    case 0x4810: case 0x4890: print_items(w, items, command == 0x4890); return;
    case 0x4200: case 0x5200: revert(w, items, command == 0x5200); return;
    case 0x4030: case 0x40B0: case 0x4130: case 0x41B0: {
      if (items.empty()) return;
      item_input_errors_clear(w);
      if (command == 0x4130) std::strcpy(w->item_text, "//.==");
      if (command == 0x41B0) {
        const char* t = w->item_text;
        const bool sign = *t == '+' || *t == '-';
        const char* digits = t + (sign ? 1 : 0);
        const size_t n = std::strlen(digits);
        // Takes one to 493 digits after an optional sign. With the five-character prefix and the
        // sign that makes at most 499 characters, 500 with the closing zero.
        if (n == 0 || n > 493 || std::strspn(digits, "0123456789") != n) {
          item_input_error(w, kItemInputBadNumber);
          return;
        }
        char made[kPathTextSize];
        // Built in a separate buffer because the digits still point into the input text. "12"
        // becomes "//=//+12" and "-5" becomes "//=//-5".
        std::snprintf(made, sizeof made, "//=//%c%s", sign ? *t : '+', digits);
        std::strcpy(w->item_text, made);
      }
      // Bit 0x80 is set for 0x40B0 and 0x41B0 and clear for 0x4030 and 0x4130. The rename takes
      // its pattern from the input text, so the text has to be ready by now.
      items_rename(w, entry_id(items.front()), uint32_t(items.size()), (command & 0x80) != 0);
      // A text that still begins with "//" is a rename pattern and not an item's name, so the
      // field is filled from the entry again.
      if (std::strncmp(w->item_text, "//", 2) == 0) item_text_from_entry(w);
      xsheet_gadget_redraw(w, kXsItem);
      return;
    }
    case 0x400C: empty_command(w, items); return;
    case 0x4008: if (!items.empty()) delete_command(w, items); return;
    case 0x4088: delete_unused(w, items); return;
    case 0x4108: unify(w, items); return;
    case 0x6090: case 0x6110: case 0x6010: case 0x6030: marks(w, items, word); return;
    default: return;
  }
}
