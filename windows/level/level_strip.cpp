// The item strip of the level window: its current row taken as the current item, ranges of
// rows selected with the pointer and the previous/next keys, the pending list of the range's
// items that a content takes one after the other, folders opened by a double activation, and
// an item selected in it by id.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "files/message_request.h"
#include "foundation/key_map.h"
#include "foundation/text_string.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "windows/level/level_window.h"
#include "windows/level/name_prefix.h"

namespace {

constexpr uint32_t kTextDiffItems = 0x1000C2;
// A message with none of these bits counts as a key move. level_strip_step clears them on purpose
// to get that treatment from row_taken.
constexpr uint32_t kPressFlags =
    MESSAGE_LEFT_BUTTON | MESSAGE_RIGHT_BUTTON | MESSAGE_MIDDLE_BUTTON | MESSAGE_RELEASE;
constexpr uint32_t kDoubleActivation = 0x40000;
constexpr uint32_t kRangeShowsAnchor = 0x20;
constexpr uint32_t kStepPrevious = 57, kStepNext = 58, kParentCommand = 56;
// The key code of a wheel step that the list counts as whole rows.
constexpr uint8_t kStripStepKey = 175;

// Walks from the head, so the cost grows with the row; a row past the end gives null, which
// callers use as their range check.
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

// Containers answer 'D' whatever their tag. Since mode_kind never answers 'D', a folder inside a
// range makes level_window_pending_build refuse it.
uint8_t row_kind(const NameNode* node) {
  if (!node) return 0;
  const ObjectSlot* slot = object_slot_of(const_cast<NameNode*>(node));
  if (object_is_container(slot)) return 'D';
  return object_head(slot)->tag;
}

ObjectId row_id(NameNode* node) { return node ? object_id_of(object_slot_of(node)) : 0; }

// 0 means the mode takes no pending list.
uint8_t mode_kind(const LevelWindow* l) {
  if (l->mode == kLevelModePicture) return 'P';
  if (l->mode == kLevelModeSound) return 'S';
  return 0;
}

// The range is half open and takes its two rows in either order: rows 5 and 2 give first 2, end 6.
// It is empty when first equals end.
void range_set(LevelWindow* l, uint32_t a, uint32_t b) {
  l->selection_first = std::min(a, b);
  l->selection_end = std::max(a, b) + 1;
}

void pending_free(LevelWindow* l) {
  std::free(l->pending_list);
  l->pending_list = nullptr;
  l->pending_cursor = nullptr;
}

// Drops the range (the anchor goes with it) and redraws the strip.
void range_drop(LevelWindow* l) {
  l->selection_end = l->selection_first;
  l->anchor_item = 0;
  level_strip_reload(l);
  // The reload has just asked for the redraw, so a redraw still owed is dropped.
  l->flags &= ~kLevelStripRedraw;
}

void current_name_show(LevelWindow* l, NameNode* node) {
  l->current_item = row_id(node);
  text_copy_chars(node && node->name ? node->name : "", l->item_name, kLevelTextBytes);
  input_update(&l->item_input);
}

// A hook command with the strip's row, flags as given.
int hook_with(LevelWindow* l, uint32_t command, uint32_t flags) {
  if (!l->command_hook) return 0;
  MessageRecord m{};
  m.target = &l->window;
  m.code = MSG_CHANGED;
  m.flags = flags;
  // The command goes in the first four payload bytes and the row in the next four, the layout that
  // level_strip_activated reads its row from.
  std::memcpy(m.payload, &command, 4);
  std::memcpy(m.payload + 4, &l->strip_list_value.choice, 4);
  return l->command_hook(&m);
}

void current_row_set(LevelWindow* l, uint32_t row) {
  l->strip_list_value.choice = row;
  list_select_row(&l->item_strip, row);
}

// The path text of a folder as the path field shows it: its names from the root, each ended
// by '/'.
Status folder_path_set(LevelWindow* l, ObjectSlot* folder) {
  PathContext root = path_context_root(l->scene);
  const Status status = object_path_build(&root, folder, l->path_text);
  if (status != STATUS_OK) return status;
  const size_t n = std::strlen(l->path_text);
  // Both the '/' and the closing zero must fit behind the n characters already there.
  if (n + 1 >= kLevelTextBytes) return STATUS_DAMAGED;
  l->path_text[n] = '/';
  l->path_text[n + 1] = 0;
  return STATUS_OK;
}

void folder_open(LevelWindow* l, NameNode* node) {
  // The order matters. The range counts rows of the old folder, so it goes first; clearing
  // kLevelPathCurrent then makes the refresh read the new path. The anchor is searched after the
  // refresh, which empties the range the search may set.
  level_window_pending_clear(l);
  if (folder_path_set(l, object_slot_of(node)) != STATUS_OK) return;
  l->flags &= ~kLevelPathCurrent;
  level_window_strip_refresh(l);
  level_window_anchor_find(l);
  input_update(&l->path_input);
  level_strip_reload(l);
}

// Steps 5 to 8 of an activation: the current row's object becomes the current item, a folder
// opens on a double activation, a plain release builds the pending list of the range.
int row_taken(LevelWindow* l, MessageRecord* m, uint32_t command) {
  NameNode* node = node_at(l, l->strip_list_value.choice);
  if (!node) return l->command_hook ? l->command_hook(m) : 0;
  const uint32_t flags = m->flags;
  const bool release = (flags & MESSAGE_RELEASE) != 0;
  const bool opened = (flags & kDoubleActivation) != 0;
  // A folder does not become the current item: a single click on it does nothing, and it opens
  // only on the release of a double activation.
  if (row_kind(node) == 'D') {
    if (release && opened) folder_open(l, node);
    return 0;
  }
  // One row is taken for a press, a double activation, a key move or an empty range. Only a plain
  // button release over a range goes on to build the pending list.
  if (!release || opened || !(flags & kPressFlags) || l->selection_first == l->selection_end) {
    // While the strip selects ranges, level_strip_activated and level_strip_step keep anchor_row
    // themselves, as it may be the fixed end of a range.
    if (!(l->flags & kLevelStripSelects)) l->anchor_row = l->strip_list_value.choice;
    l->current_item = row_id(node);
    if (l->selection_first == l->selection_end || !(flags & kPressFlags)) l->anchor_item = l->current_item;
    current_name_show(l, node);
    if (opened) command = kLevelItemOpened;
  } else {
    // Without a pending list the hook is not called, so the content does not start on a range that
    // was refused.
    if (level_window_pending_build(l) != STATUS_OK) return 0;
    // The pending list begins with the range's first row, so that row becomes current even if the
    // pointer was released on another.
    current_row_set(l, l->selection_first);
    NameNode* first = node_at(l, l->selection_first);
    l->current_item = row_id(first);
    if (command != kLevelLoadRow) current_name_show(l, first);
  }
  return hook_with(l, command, flags);
}

}  // namespace

void level_strip_reload(LevelWindow* l) {
  ListGadget* strip = &l->item_strip;
  l->strip_list_value.source = l->strip_head;
  // The known count and the cached entry may belong to the previous node list, so both are
  // forgotten before the list draws again. The choice must be set before this call, since it is
  // copied into current_row here.
  strip->list_flags &= ~LIST_COUNT_KNOWN;
  strip->cached_entry = nullptr;
  strip->current_row = l->strip_list_value.choice;
  list_update(strip);
}

// Takes the chosen row whatever its kind and leaves the range and anchor_item alone, unlike the
// path through level_strip_activated.
void level_strip_row_taken(LevelWindow* l, uint32_t command) {
  NameNode* node = node_at(l, l->strip_list_value.choice);
  if (!node) return;
  l->current_item = row_id(node);
  l->anchor_row = l->strip_list_value.choice;
  current_name_show(l, node);
  level_window_hook_command(l, command);
}

int level_strip_activated(LevelWindow* l, MessageRecord* m) {
  ListGadget* strip = &l->item_strip;
  if (strip->list_flags & LIST_MENU_REQUESTED) {
    // The request is used up at once so that it cannot fire again on the next activation. If no
    // menu comes up, the message goes on as an ordinary activation.
    strip->list_flags &= ~LIST_MENU_REQUESTED;
    if (strip->list_flags & LIST_MENU_SERVED) return 0;
    if (level_strip_context_menu(l, m) == STATUS_OK) return 0;
  }
  l->strip_list_value.choice = payload_u32(m, 4);
  const uint32_t row = l->strip_list_value.choice;
  if (l->flags & kLevelStripSelects) {
    const uint32_t action = keymap_lookup_buttons(m->flags, 0x4000);
    if (!(m->flags & kPressFlags)) {
      // key_row is the fixed end of a range made with keys, and a negative value means there is
      // none. With key_row 3 and the cursor on row 6, the range is 3 to 7.
      if (l->key_row >= 0) range_set(l, row, uint32_t(l->key_row));
      l->anchor_row = row;
      level_strip_reload(l);
    } else if (action == action_by_name("multiselect") || action == action_by_name("select_range")) {
      // The press (and a drag) spans the range from the anchor; the release builds its
      // pending list as the release of a plain click does.
      l->key_row = int32_t(l->anchor_row);
      // Until the release only the range and the chosen row change; the current item stays and the
      // hook is not called.
      if (!(m->flags & MESSAGE_RELEASE)) {
        range_set(l, l->anchor_row, row);
        level_strip_reload(l);
        return 0;
      }
      if (l->selection_first == l->selection_end) range_set(l, l->anchor_row, row);
      // With the double activation left in, row_taken would take the single row as opened instead
      // of building the pending list.
      m->flags &= ~kDoubleActivation;
      return row_taken(l, m, kLevelItemChanged);
    } else if (!(m->flags & kDoubleActivation)) {
      // A plain click starts over: both fixed ends move to this row and the old range and its
      // pending list go. range_drop clears anchor_item, which row_taken sets again from the
      // clicked row unless that is a folder.
      l->key_row = int32_t(row);
      l->anchor_row = row;
      pending_free(l);
      l->flags &= ~kLevelFollowAnchor;
      l->binding_flags &= ~kRangeShowsAnchor;
      if (l->selection_first != l->selection_end) range_drop(l);
    }
  }
  return row_taken(l, m, kLevelItemChanged);
}

int level_strip_step(LevelWindow* l, MessageRecord* m, uint32_t command) {
  const uint32_t n = row_count(l);
  if (!(l->flags & kLevelStripSelects) || n == 0) return 0;
  const uint32_t current = l->strip_list_value.choice;
  if (command == kStepPrevious && current == 0) return 0;
  if (command == kStepNext && current + 1 >= n) return 0;
  const uint32_t target = command == kStepPrevious ? current - 1 : current + 1;
  // A range later extended with keys starts from the row reached here.
  l->key_row = int32_t(target);
  // A range of at most one row restarts from the current row: Next on row 4 gives rows 4 and 5,
  // stored as 4 to 6.
  if (l->selection_end - l->selection_first <= 1) {
    range_set(l, current, target);
  } else if (current + 1 == l->selection_end) {
    // The current row is the range's last, so the end moves with it. With the range 2 to 6 and row
    // 5 current, Next makes the end 7 and Previous makes it 5.
    l->selection_end = target + 1;
    if (l->selection_end <= l->selection_first) range_set(l, l->selection_first, target);
  } else if (current == l->selection_first) {
    // Here the first row moves: with the range 2 to 6 and row 2 current, Previous gives 1 to 6 and
    // Next gives 3 to 6.
    l->selection_first = target;
    if (l->selection_first >= l->selection_end) range_set(l, l->selection_end - 1, target);
  } else {
    // The current row is at neither edge, so the old range is replaced by the two rows of this
    // step.
    range_set(l, current, target);
  }
  current_row_set(l, target);
  level_strip_reload(l);
  l->anchor_row = target;
  // The result is not needed: if the kinds are mixed the range has been dropped, and row_taken
  // below still takes the target row by itself.
  level_window_pending_build(l);
  // Without these bits row_taken takes the target row. With a release left in, it would build the
  // list and jump back to the range's first row.
  m->flags &= ~(MESSAGE_RELEASE | kDoubleActivation);
  m->flags &= ~kPressFlags;
  return row_taken(l, m, kLevelItemChanged);
}

void level_window_pending_clear(LevelWindow* l) {
  pending_free(l);
  l->binding_flags &= ~kRangeShowsAnchor;
  // An empty range is left alone, so anchor_item survives and the strip is not redrawn.
  if (l->selection_first != l->selection_end) range_drop(l);
}

void level_window_selection_reset(LevelWindow* l) {
  l->flags &= ~(kLevelStripSelects | kLevelFollowAnchor);
  level_window_pending_clear(l);
}

Status level_window_pending_build(LevelWindow* l) {
  pending_free(l);
  const uint8_t kind = mode_kind(l);
  if (!kind || l->selection_first == l->selection_end) return STATUS_FAILED;
  const uint32_t rows = l->selection_end - l->selection_first;
  // One word per row and one for the closing zero, so 3 rows take 16 bytes. The product is made in
  // 64 bits because 4 times a large row count would wrap in 32.
  auto* list = static_cast<uint32_t*>(std::malloc(4 * uint64_t(rows) + 4));
  if (!list) return STATUS_NO_MEMORY;
  uint32_t n = 0;
  NameNode* node = node_at(l, l->selection_first);
  for (uint32_t i = 0; i < rows && node; ++i, node = node->next) {
    // A single row of another kind refuses the whole range: the range is dropped and the user is
    // told.
    if (row_kind(node) != kind) {
      std::free(list);
      range_drop(l);
      message_show(kTextDiffItems);
      return STATUS_DAMAGED;
    }
    list[n++] = row_id(node);
  }
  list[n] = 0;
  l->pending_list = list;
  l->pending_size = 4 * (n + 1);
  l->pending_cursor = list;
  // The first item is handed out right away and the cursor moves to the second. On an empty list
  // the cursor stays on the closing zero, so the next request ends the list.
  l->anchor_item = *l->pending_cursor;
  if (*l->pending_cursor) ++l->pending_cursor;
  return STATUS_OK;
}

Status level_window_next_pending_item(LevelWindow* l) {
  // The closing zero ends the list and frees it. For items A and B the build hands out A, the
  // first call here B, and the second call fails with anchor_item 0.
  if (!l->pending_cursor || !*l->pending_cursor) {
    pending_free(l);
    l->anchor_item = 0;
    return STATUS_FAILED;
  }
  l->anchor_item = *l->pending_cursor++;
  return STATUS_OK;
}

Status level_window_selection_collapse(LevelWindow* l) {
  l->flags &= ~kLevelFollowAnchor;
  l->binding_flags &= ~kRangeShowsAnchor;
  // STATUS_NONE tells the caller that the range changed, STATUS_OK that it did not. Unlike
  // range_drop, this neither redraws the strip nor clears anchor_item.
  if (l->selection_first == l->selection_end) return STATUS_OK;
  l->selection_end = l->selection_first;
  return STATUS_NONE;
}

Status level_window_anchor_find(LevelWindow* l) {
  if (!(l->flags & kLevelFollowAnchor)) return STATUS_OK;
  uint32_t row = 0;
  for (NameNode* n = l->strip_head; n; n = n->next, ++row) {
    // The modifier bits are masked on both sides, so ids that differ only in them count as the
    // same item.
    if ((row_id(n) & ~kIdModifierMask) != (l->anchor_item & ~kIdModifierMask)) continue;
    l->binding_flags |= kRangeShowsAnchor;
    if (l->selection_first == row && l->selection_end == row + 1) return STATUS_OK;
    l->selection_first = row;
    l->selection_end = row + 1;
    return STATUS_NONE;
  }
  // The item is not in this strip, so following stops and a range left from before is emptied.
  l->flags &= ~kLevelFollowAnchor;
  l->binding_flags &= ~kRangeShowsAnchor;
  if (l->selection_first == l->selection_end) return STATUS_OK;
  l->selection_end = l->selection_first;
  return STATUS_NONE;
}

Status level_window_strip_refresh(LevelWindow* l) {
  // Read before the range is emptied below, since the answer tells whether there was one to lose.
  const bool had_range = l->selection_first != l->selection_end;
  // The path is read again only when someone has cleared the flag, as folder_open does; the range
  // is emptied in either case.
  if (!(l->flags & kLevelPathCurrent)) {
    l->flags |= kLevelPathCurrent;
    level_window_path_refresh(l);
  }
  l->selection_end = l->selection_first;
  return had_range ? STATUS_NONE : STATUS_OK;
}

void level_strip_item_step(LevelWindow* l, MessageRecord* m, int16_t count) {
  KeyPayload* k = key_payload(m);
  k->key_code = kStripStepKey;
  k->count = count;
  // The caller's message is reused as a key step, so its wheel and release bits must go before the
  // strip's handler sees it.
  m->flags &= ~(MESSAGE_RELEASE | MESSAGE_WHEEL);
  GadgetRecord* strip = &l->item_strip.gadget;
  if (strip->handler && (strip->flags & GADGET_ACTIVE)) strip->handler(m, strip);
}

// Answers 0 when the message is not for the strip and -1 when it has been dealt with; otherwise 15
// or 17 for a step, 1024 for key 173 without range selection, or the looked-up action for the
// caller to act on.
int32_t level_window_strip_keys(LevelWindow* l, MessageRecord* m) {
  if (m->code != MSG_KEY) return 0;
  KeyPayload* k = key_payload(m);
  const bool wheel = (m->flags & MESSAGE_WHEEL) != 0;
  if (wheel && k->count == 0) return 0;
  if (l->window.focus_gadget != &l->item_strip.gadget) return 0;
  if (k->key_code == 173) {
    if (!(l->flags & kLevelStripSelects)) return 1024;
    level_window_pending_clear(l);
    l->flags &= ~kLevelFollowAnchor;
    return -1;
  }
  const KeyInput input{k->key_code, k->ascii, int16_t(k->count), m->flags};
  // Clearing the code leaves nothing for later handlers to act on.
  auto swallow = [m] {
    m->code = 0;
    return -1;
  };
  // Rewrites the key message in place as a change message with the command and the current row.
  auto become = [l, m](uint32_t command) {
    m->code = MSG_CHANGED;
    payload_put_u32(m, command, 0);
    payload_put_u32(m, l->strip_list_value.choice, 4);
    return command == kStepPrevious ? 15 : command == kStepNext ? 17 : -1;
  };
  const uint32_t plain = keymap_lookup(input, 0);
  // Tested before the wider lookup below, so these keys are swallowed whatever that lookup would
  // make of them.
  if (plain == action_by_name("ok") || plain == action_by_name("select")) return swallow();
  if (k->key_code == 26 || keymap_lookup(input, 256) == action_by_name("cancel")) {
    return swallow();
  }
  const uint32_t action = keymap_lookup(input, 0x9500);
  if (action == action_by_name("skip_up")) return become(kStepPrevious);
  if (action == action_by_name("skip_down")) return become(kStepNext);
  const bool back = action == action_by_name("scroll_left") || action == action_by_name("scroll_up");
  const bool forth =
      action == action_by_name("scroll_right") || action == action_by_name("scroll_down");
  if (back || forth) {
    if (wheel) {
      // Without a known row count or range selection the wheel is not handled here, and its action
      // goes back to the caller.
      if (!(l->item_strip.list_flags & LIST_COUNT_KNOWN) && !(l->flags & kLevelStripSelects)) {
        return int32_t(action);
      }
      // Shift alone makes the wheel step the range; Shift with Control scrolls like the plain
      // wheel.
      if ((m->flags & (MESSAGE_SHIFT | MESSAGE_CONTROL)) == MESSAGE_SHIFT) {
        return become(back ? kStepPrevious : kStepNext);
      }
      // The handler has to run before the code is cleared, as it works from this same message.
      l->item_strip.gadget.handler(m, &l->item_strip.gadget);
      m->code = 0;
      return -1;
    }
    if (m->flags & MESSAGE_CONTROL) return swallow();
    // Only up and down step the row; the left and right actions from keys fall through and are
    // swallowed.
    if (action == action_by_name("scroll_up") || action == action_by_name("scroll_down")) {
      m->flags &= ~MESSAGE_RELEASE;
      return become(back ? kStepPrevious : kStepNext);
    }
    return swallow();
  }
  if (action == action_by_name("f_parent")) return become(kParentCommand);
  // Clearing and selecting all need range selection, so without it the action is passed back
  // first.
  if (!(l->flags & kLevelStripSelects)) return int32_t(plain ? plain : action);
  if (plain == action_by_name("clear")) {
    level_window_pending_clear(l);
    l->flags &= ~kLevelFollowAnchor;
    return -1;
  }
  if (plain == action_by_name("select_all") || action == action_by_name("select_all")) {
    level_strip_menu_answer(l, 6);
    return swallow();
  }
  return int32_t(plain ? plain : action);
}

void level_strip_prefix_range(LevelWindow* l, uint32_t row, uint8_t kind, uint32_t* first,
                              uint32_t* end) {
  *first = row;
  *end = row + 1;
  // The single row set above is the answer when the row does not exist or has no name.
  NameNode* current = node_at(l, row);
  if (!current || !current->name) return;
  const char* reference = current->name;
  uint32_t lowest = row;
  // Nodes are reached from the head, so each step up walks the list again. The first row of
  // another kind, without a name or without the prefix stops it, so matches beyond a gap are not
  // taken.
  while (lowest > 0) {
    NameNode* n = node_at(l, lowest - 1);
    if (row_kind(n) != kind || !n->name || !name_prefix_matches(n->name, reference)) break;
    --lowest;
  }
  // Counts one past the last match: from row 4, with rows 2 to 5 matching, the result is first 2
  // and end 6.
  uint32_t highest = row + 1;
  for (NameNode* n = current->next; n; n = n->next, ++highest) {
    if (row_kind(n) != kind || !n->name || !name_prefix_matches(n->name, reference)) break;
  }
  *first = lowest;
  *end = highest;
}

void level_window_select_item(LevelWindow* l, int32_t by, ObjectId item) {
  if (!l->scene) return;
  if (by == 0) item = l->current_item;
  // Only ids with the top bit set are looked up; any other, 0 included, ends in the bell.
  ObjectSlot* slot = int32_t(item) < 0 ? object_slot_find(l->scene, item) : nullptr;
  if (!slot) {
    display_bell();
    return;
  }
  ObjectSlot* folder = object_container(slot, l->scene);
  const ObjectId folder_id = folder ? object_id_of(folder) : 0;
  // The item lies outside the folder on show, so the strip must be filled from its folder before
  // the row search. With no folder, or a path that cannot be built, "//" is used.
  if (folder_id != l->shown_container) {
    if (!folder || folder_path_set(l, folder) != STATUS_OK) text_copy_chars("//", l->path_text, kLevelTextBytes);
    l->current_item = item;
    level_window_path_refresh(l);
  }
  uint32_t row = 0;
  for (NameNode* n = l->strip_head; n; n = n->next, ++row) {
    // If no row matches, the choice and the anchor row stay as they were. A match moves the cursor
    // without calling the hook.
    if ((row_id(n) & ~kIdModifierMask) == (item & ~kIdModifierMask)) {
      l->strip_list_value.choice = row;
      l->anchor_row = row;
      l->current_item = item;
      list_select_row(&l->item_strip, row);
      return;
    }
  }
}
