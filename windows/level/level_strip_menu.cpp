// The context menu of the level window's item strip: key marks of the selected items, their
// deletion (asked for first, since it cannot be undone), "Deselect", "Select same prefixes",
// "Select all" and the item properties.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/draw_target.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "foundation/log.h"
#include "foundation/text_sets.h"
#include "foundation/text_format.h"
#include "foundation/text_string.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "scene/cell_clipboard.h"
#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "scene/item_delete.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "windows/level/level_window.h"
#include "windows/level/scene_properties.h"

namespace {

constexpr uint32_t kAskDeleteItems = 0x2000C4;
constexpr uint32_t kDeleteButtons[3] = {16399, 9, 0};
// Ids are compared without their low 12 bits: 0x12345 and 0x12FFF both reduce to 0x12000 and count
// as the same item.
constexpr uint32_t kIdCompareMask = 0xFFFFF000u;
// Lies outside the entry numbers 0 to 7, so a menu that ends without a pick cannot be taken for an
// entry.
constexpr uint32_t kNoChoice = 99;
constexpr uint8_t kKeyMark = 0x1, kMarkValid = 0x80;

// Each value is also the entry's bit in the disabled mask and its position in the picture mode
// menu. In the other modes position 4 holds "Properties", so a pick there arrives as kDeselect and
// level_strip_menu_answer sorts it out by the mode.
enum Entry : uint32_t {
  kSetMark = 0,
  kClearMark = 1,
  kInvertMark = 2,
  kDelete = 3,
  kDeselect = 4,
  kSamePrefixes = 5,
  kSelectAll = 6,
  kProperties = 7,
};

// The entries' texts: "Set key mark", "Clear key mark", "Invert key mark", "Delete item",
// "Delete items", "Deselect", "Select same prefixes", "Select all", "Properties".
const TextId kEntryTexts[] = {4247, 4249, 4251, 4229, 4231, 4253, 4257, 6155, 16403};

// The index counts kEntryTexts, not Entry: the table has two delete texts, so everything after
// them sits one higher. "Deselect" is entry 4 but text 5.
const char* entry_text(int i) { return message_text_or_empty(kEntryTexts[i]); }


// Walks the list from its head and gives null for a row past the end, so callers need no separate
// range check.
NameNode* node_at(const LevelWindow* l, uint32_t row) {
  NameNode* n = l->strip_head;
  for (uint32_t i = 0; n && i < row; ++i) n = n->next;
  return n;
}

uint32_t row_count(const LevelWindow* l) {
  uint32_t n = 0;
  for (NameNode* node = l->strip_head; node; node = node->next) ++n;
  return n;
}

bool is_folder(NameNode* n) { return n && object_is_container(object_slot_of(n)); }
ObjectId id_of(NameNode* n) { return n ? object_id_of(object_slot_of(n)) : 0; }
// The range is half open, and equal ends mean no range whatever their value. Dropping a range
// therefore just sets the end to the first row.
bool has_range(const LevelWindow* l) { return l->selection_first != l->selection_end; }

// The rows a menu entry works on: the range, or the current row alone.
void inspected(const LevelWindow* l, uint32_t* first, uint32_t* end) {
  // Both cases give a half-open pair: a range of 2 to 5 covers rows 2, 3 and 4, and current row 7
  // alone gives 7 and 8.
  if (has_range(l)) {
    *first = l->selection_first;
    *end = l->selection_end;
  } else {
    *first = l->strip_list_value.choice;
    *end = *first + 1;
  }
}

void range_drop(LevelWindow* l) {
  l->selection_end = l->selection_first;
  l->anchor_item = 0;
  level_strip_reload(l);
  // Cleared after the reload, so that a redraw request still pending at this point does not
  // outlive the call.
  l->flags &= ~kLevelStripRedraw;
}

// Makes the row's item the current one and puts its name in the name field, cut to
// kLevelTextBytes. An unnamed item shows empty text; a row that does not exist leaves everything
// as it was.
void show_row(LevelWindow* l, uint32_t row) {
  NameNode* n = node_at(l, row);
  if (!n) return;
  l->current_item = id_of(n);
  text_copy_chars(n->name ? n->name : "", l->item_name, kLevelTextBytes);
  input_update(&l->item_input);
}

uint8_t mode_kind(const LevelWindow* l) {
  return l->mode == kLevelModePicture ? 'P' : l->mode == kLevelModeSound ? 'S' : 0;
}

// After a new range: the strip redrawn, the pending list built, the range's first item shown
// through the content, then the current row shown again.
void range_taken(LevelWindow* l) {
  level_strip_reload(l);
  level_window_pending_build(l);
  const uint32_t current = l->strip_list_value.choice;
  // The item-changed command is run with the list's value pointing at the range's first row, so
  // the value is lent to it for one call and put back before the second call. Leaving out the
  // restore would move the user's current row.
  l->strip_list_value.choice = l->selection_first;
  level_window_hook_command(l, kLevelItemChanged);
  l->strip_list_value.choice = current;
  show_row(l, current);
  level_window_hook_command(l, kLevelItemChanged);
}

void marks_change(LevelWindow* l, uint32_t entry) {
  uint32_t first, end;
  inspected(l, &first, &end);
  // The node advances together with the row number, so the list is walked once, and the loop also
  // stops at the list's end if the range reaches further.
  NameNode* n = node_at(l, first);
  for (uint32_t row = first; row < end && n; ++row, n = n->next) {
    if (is_folder(n)) continue;
    AttributeRecord* head = object_head(object_slot_of(n));
    // The top bit, kMarkValid, is taken off before the new value is worked out; the other bits are
    // kept. A stored 0x85 gives 0x05, which "Clear" turns into 0x04 and "Invert" also into 0x04.
    const uint8_t mark = object_mark_get(head) & 0x7F;
    const uint8_t wanted = entry == kSetMark ? mark | kKeyMark
                           : entry == kClearMark ? mark & ~kKeyMark
                                                 : mark ^ kKeyMark;
    if (object_mark_set(head, wanted) == STATUS_OK) continue;
    scene_notify_object(l->scene, id_of(n));
    scene_notify_contents(l->scene, l->shown_container);
  }
  level_strip_reload(l);
}

// What the question needs until it is answered. Items are held by id, not by node or row, because
// the strip may be rebuilt in the meantime. The ids run on past the struct's end in the same
// allocation, so `ids` has to stay the last member.
struct DeleteQuestion {
  LevelWindow* level;
  FormatItem count_item;  // the question's %d
  uint32_t count;
  ObjectId ids[1];
};

void delete_answered(MessageRequest* q, int32_t answer) {
  auto* data = static_cast<DeleteQuestion*>(q->data);
  // The data is taken out of the request before use, so it has one owner here and is freed once,
  // whatever the answer was.
  q->data = nullptr;
  if (data && answer == 1 && data->level->scene) {
    level_strip_items_delete(data->level, data->ids, data->count);
  }
  std::free(data);
}

void delete_ask(LevelWindow* l) {
  uint32_t first, end;
  inspected(l, &first, &end);
  const uint32_t rows = end - first;
  // Sized for every row of the range, although folders will leave some places unused. The zeroed
  // memory also starts `count` at 0.
  auto* data = static_cast<DeleteQuestion*>(
      std::calloc(1, sizeof(DeleteQuestion) + sizeof(ObjectId) * rows));
  if (!data) return;
  data->level = l;
  NameNode* n = node_at(l, first);
  for (uint32_t row = first; row < end && n; ++row, n = n->next) {
    if (!is_folder(n)) data->ids[data->count++] = id_of(n);
  }
  // A selection of nothing but folders leaves the count at 0, and then no question is asked.
  MessageRequest* q = data->count ? message_request_new() : nullptr;
  if (!q) {
    std::free(data);
    return;
  }
  q->completion = delete_answered;
  q->data = data;
  q->flags = MESSAGE_ICON_WARNING;
  q->parent = &l->window;
  q->text_id = kAskDeleteItems;
  q->button_ids = kDeleteButtons;
  q->values[0] = int32_t(data->count);
  // The request keeps a pointer to this item, so it lives in the question's data and not on the
  // stack, which is gone when the text is drawn later.
  data->count_item = format_int(int32_t(data->count), true);
  q->arguments = &data->count_item;
  if (message_open(q, 0) != STATUS_OK) {
    log_error("delete items failed");
    message_window_close(q, 0);
    return;
  }
  display_bell();
  message_list_link(q, &l->questions);
}

// Opens the properties on the first row of the range and passes the number of rows along: a range
// of 3 to 7 shows row 3 with a count of 4. The slot is looked up again by id in the scene, and
// nothing opens if it is not found.
void properties(LevelWindow* l) {
  if (!l->strip_head || !l->xsheet) return;
  const bool range = has_range(l);
  NameNode* n = node_at(l, range ? l->selection_first : l->strip_list_value.choice);
  if (!n) return;
  const uint32_t count = range ? l->selection_end - l->selection_first : 1;
  ObjectSlot* slot = l->scene ? object_slot_find(l->scene, id_of(n)) : nullptr;
  if (slot) item_properties_show(slot, l->xsheet, &l->window, count);
}

}  // namespace

// Returns the entries to disable, one bit per Entry value. Bits 0 and 1 start set, and the loop
// clears them as it finds items that "Set" or "Clear" would change.
uint32_t level_strip_menu_mask(LevelWindow* l) {
  const uint32_t rows = row_count(l);
  uint32_t mask;
  if (l->mode == kLevelModePicture) {
    // 115 is bits 0, 1, 4, 5 and 6: no selecting at all. 19 is bits 0, 1 and 4: nothing to
    // deselect. 99 is bits 0, 1, 5 and 6: all rows are already selected, so only "Deselect" is
    // left of the three; it has nothing to do with kNoChoice.
    if (!(l->flags & kLevelStripSelects)) mask = 115;
    else if (!has_range(l)) mask = 19;
    else if (l->selection_first == 0 && l->selection_end >= rows) mask = 99;
    else mask = 3;
  } else {
    mask = 3;
  }
  if (is_folder(node_at(l, l->strip_list_value.choice))) mask |= 1u << kDelete;
  uint32_t first, end;
  inspected(l, &first, &end);
  NameNode* n = node_at(l, first);
  for (uint32_t row = first; row < end && n && (mask & 3); ++row, n = n->next) {
    if (is_folder(n)) continue;
    const uint8_t mark = object_mark_get(object_head(object_slot_of(n)));
    // An item counts as marked when both bits are set: 0x81 enables "Clear", while 0x80 or 0x01
    // enables "Set". A mixed range enables both, and a range of folders leaves both disabled.
    if ((mark & (kMarkValid | kKeyMark)) == (kMarkValid | kKeyMark)) mask &= ~2u;
    else mask &= ~1u;
  }
  return mask;
}

Status level_strip_context_menu(LevelWindow* l, MessageRecord* m) {
  if (!l->strip_head) return STATUS_DENIED;
  const uint32_t clicked = payload_u32(m, 4);
  NameNode* clicked_node = node_at(l, clicked);
  if (!clicked_node) return STATUS_DENIED;
  // The list has already taken the clicked row as its value; the current row is still the
  // one before the click.
  const bool changed = clicked != l->item_strip.current_row;
  if (changed) {
    l->strip_list_value.choice = clicked;
    list_select_row(&l->item_strip, clicked);
  }
  // The end is exclusive: with a range of 2 to 5, a click on row 5 drops the range and one on row
  // 4 keeps it, so the menu then works on all three rows.
  if (has_range(l) && (clicked < l->selection_first || clicked >= l->selection_end)) {
    std::free(l->pending_list);
    l->pending_list = l->pending_cursor = nullptr;
    range_drop(l);
  }
  const char** e = l->context_entries;
  e[0] = entry_text(0);
  e[1] = entry_text(1);
  e[2] = entry_text(2);
  e[3] = entry_text(l->selection_end - l->selection_first > 1 ? 4 : 3);
  // Texts 5 to 8 go to positions 4 to 7, matching the Entry values; the null ends the array. The
  // other modes get just "Properties", at position 4.
  if (l->mode == kLevelModePicture) {
    for (int i = 0; i < 4; ++i) e[4 + i] = entry_text(5 + i);
    e[8] = nullptr;
  } else {
    e[4] = entry_text(8);
    e[5] = nullptr;
  }
  // Taken after the range and the current row have settled, because the mask is worked out from
  // both.
  const uint32_t mask = level_strip_menu_mask(l);
  if (changed) {
    if (is_folder(clicked_node)) return STATUS_DENIED;
    uint32_t first, end;
    inspected(l, &first, &end);
    show_row(l, first);
  }
  l->strip_menu_value = GadgetValue{0, kNoChoice, VALUE_ARRAY_RAW, l->context_entries};
  if (l->window.popup_menu != &l->strip_menu.gadget) {
    button_init(&l->strip_menu, &l->strip_menu_value, &l->window);
    l->strip_menu.button_flags |= BUTTON_CHOICE;
    popup_menu_bind(&l->strip_menu, &l->strip_menu_value, &l->window);
  }
  // Set at each opening, also when the button is reused from an earlier one, since the marks and
  // the range may have changed.
  l->strip_menu.disabled_entries = mask;
  const Status status = choice_button_reinit(&l->strip_menu, m->x, m->y);
  if (status != STATUS_OK) return status;
  l->item_strip.list_flags |= LIST_MENU_SERVED;
  if (changed) level_window_hook_command(l, kLevelItemChanged);
  return STATUS_OK;
}

void level_strip_menu_answer(LevelWindow* l, uint32_t entry) {
  if (entry == kNoChoice || !l->scene) return;
  const bool picture = l->mode == kLevelModePicture;
  if (entry <= kInvertMark) {
    marks_change(l, entry);
    return;
  }
  if (entry == kDelete) {
    // The mask is worked out afresh, so a deletion that is disabled for the present selection is
    // not asked for.
    if (!(level_strip_menu_mask(l) & (1u << kDelete))) delete_ask(l);
    return;
  }
  if (entry == kProperties || (entry == kDeselect && !picture)) {
    properties(l);
    return;
  }
  if (entry == kDeselect) {
    if (l->strip_head && (l->flags & kLevelStripSelects) && has_range(l)) {
      level_window_pending_clear(l);
    }
    return;
  }
  if (!(l->flags & kLevelStripSelects) || !l->strip_head) return;
  // Starts as the whole strip, which is what "Select all" needs; "Select same prefixes" replaces
  // both ends.
  uint32_t first = 0, end = row_count(l);
  if (entry == kSamePrefixes) {
    level_strip_prefix_range(l, l->strip_list_value.choice, mode_kind(l), &first, &end);
  } else if (entry != kSelectAll) {
    return;
  }
  // An unchanged range ends here, which spares the reload, the rebuilt pending list and the two
  // item-changed commands of range_taken.
  if (first == l->selection_first && end == l->selection_end) return;
  l->selection_first = first;
  l->selection_end = end;
  range_taken(l);
}

// Deletes by id and returns how many deletions succeeded; an item that cannot be deleted is passed
// over and the rest still go.
uint32_t level_strip_items_delete(LevelWindow* l, const ObjectId* ids, uint32_t count) {
  SceneRecord* scene = l->scene;
  uint32_t deleted = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const ObjectId id = ids[i];
    if (scene_item_delete(scene, id) != STATUS_OK) continue;
    if ((l->anchor_item & kIdCompareMask) == (id & kIdCompareMask)) l->anchor_item = 0;
    ++deleted;
  }
  // The range and the pending list describe rows that have now shifted, so both are dropped, and
  // the contents message goes out once for the whole batch. If nothing was deleted, the selection
  // stays.
  if (deleted) {
    std::free(l->pending_list);
    l->pending_list = l->pending_cursor = nullptr;
    l->selection_end = l->selection_first;
    scene_notify_contents(scene, l->shown_container);
  }
  return deleted;
}
