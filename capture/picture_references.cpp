// Named references, onion-skin neighbours and following the exposure sheet.
#include "capture/picture_references.h"

#include <cstring>

#include "capture/picture_panel.h"
#include "paint/picture_window_state.h"
#include "scene/exposure_column.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_record.h"

namespace {

// These low twelve bits are cleared before an id is looked up or compared as an object: 0x80001003
// finds the object 0x80001000.
constexpr uint32_t kCellFlags = 0xFFF;
constexpr uint8_t kKeyMark = 0x81;
constexpr uint8_t kTypeMark = 0x80, kTypeKinds = 0x1C;
constexpr int32_t kToolPageSource = 2;
constexpr int32_t kSourceFromLink = 5;

SceneRecord* scene_of(const PictureWindowState* s) { return static_cast<SceneRecord*>(s->scene); }

bool starts_with(const char* text, const char* prefix) {
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A context in the level window's folder.
PathContext folder_context(PictureWindowState* s) {
  SceneRecord* scene = scene_of(s);
  PathContext context = path_context_root(scene);
  // A negative container id names an object to enter; any other value leaves the context at the
  // scene's root.
  if (s->container_id < 0) path_context_enter(object_slot_find(scene, uint32_t(s->container_id)), &context);
  return context;
}

// The picture object an id names, or null.
AttributeRecord* picture_head(SceneRecord* scene, uint32_t id) {
  // Object ids have their top bit set and so are negative as signed numbers. Zero and other cell
  // codes are turned away here without a lookup.
  if (int32_t(id) >= 0) return nullptr;
  ObjectSlot* slot = object_slot_find(scene, id & ~kCellFlags);
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  return head && head->tag == 'P' ? head : nullptr;
}

// Only the picture-only window needs the flag; the other variants use the current item in any
// case.
bool variant_uses_current_item(const PictureWindowState* s) {
  return s->window_variant != kPictureWindowPictureOnly || (s->variant_flags & kVariantCurrentItem);
}

// The full path of an object into buffer ("" when it does not exist).
void path_of(PictureWindowState* s, uint32_t id, char* buffer) {
  // The buffer is emptied first so that every early return leaves a valid string. It must hold
  // kPathTextSize bytes, as the callers here provide.
  buffer[0] = 0;
  ObjectSlot* slot = id ? object_slot_find(scene_of(s), id & ~kCellFlags) : nullptr;
  if (!slot) return;
  PathContext context = folder_context(s);
  // A failed build may have left part of a path behind, so the text is emptied again.
  if (object_path_build(&context, slot, buffer) != STATUS_OK) buffer[0] = 0;
}

// What a reference's name names: an id (0 none) and a sublayer byte.
void reference_lookup(PictureWindowState* s, const char* name, uint32_t* id, uint8_t* sublayer) {
  *id = 0;
  *sublayer = 0;
  // The four-slash form must be tested before the two-slash one, which it would also match. It is
  // answered by the exposure sheet hook alone: if the hook is missing or fails, the id stays 0 and
  // the name is not tried as a path.
  if (starts_with(name, "////")) {
    uint32_t linked = 0;
    uint8_t byte = 0;
    if (s->hooks && s->hooks->xsheet_link_name && s->hooks->xsheet_link_name(s, name + 4, &linked, &byte) &&
        int32_t(linked) < 0) {
      *id = linked;
      *sublayer = byte;
    }
    return;
  }
  char base[kPathTextSize];
  const char* item_name = s->item_name ? s->item_name : "";
  // A two-slash name is relative to the current item, whose path has to be built when the window
  // has no item name. Which id counts as current depends on the window variant.
  if (!item_name[0] && starts_with(name, "//")) {
    const bool current = s->window_variant == kPictureWindowPictureOnly && (s->variant_flags & kVariantCurrentItem);
    path_of(s, current ? s->level_item_id : s->current_item_id, base);
  } else {
    std::strncpy(base, item_name, sizeof base - 1);
    // strncpy writes no closing zero when it cuts a long name, so one is set here.
    base[sizeof base - 1] = 0;
  }
  char path[kPathTextSize];
  path_resolve_relative(base, name, path, s->window_variant == kPictureWindowPictureOnly ? &s->numbering_context
                                                                                         : nullptr);
  PathContext context = folder_context(s);
  uint32_t code = 0;
  ObjectSlot* slot = object_path_parse(&context, path, nullptr, &code, sublayer);
  if (slot) *id = object_id_of(slot);
}

// Resolves one reference slot; true when its id or sublayer byte changed.
bool reference_resolve(PictureWindowState* s, int32_t index) {
  PictureReference& r = s->references[index];
  SceneRecord* scene = scene_of(s);
  uint32_t id;
  uint8_t sublayer;
  reference_lookup(s, r.name, &id, &sublayer);
  bool changed = false;
  // An id that names something other than a picture counts as no reference at all, and the
  // sublayer byte found with it is then ignored.
  if (id && picture_head(scene, id)) {
    if (id != r.id || sublayer != r.sublayer) {
      r.id = id;
      r.sublayer = sublayer;
      // Placement and field state belonged to the previous picture, so they start afresh with a
      // new id. A changed sublayer alone also resets them.
      r.placement = kLayerPlacementIdentity;
      r.field_state = 0;
      changed = true;
    }
  } else if (r.id || r.sublayer) {
    r.id = 0;
    r.sublayer = 0;
    r.placement = kLayerPlacementIdentity;
    r.field_state = kReferenceFieldEmpty;
    changed = true;
  }
  // resident_id records which picture this slot holds in memory, apart from the one it refers to.
  // A changed sublayer causes no swap, while picture_references_release clears only resident_id,
  // so the next resolve brings the picture in again.
  if (r.id != r.resident_id) {
    if (r.resident_id) picture_release(scene, r.resident_id, 0);
    if (r.id) picture_swap_in(scene, r.id);
    r.resident_id = r.id;
  }
  // The name is recorded only when the slot turns to another picture, not at each resolve. A slot
  // that has lost its picture has recent_id 0, so finding the same picture later records it once
  // more.
  if (r.id != r.recent_id && r.id) recent_name_add(s, r.name);
  r.recent_id = r.id;
  return changed;
}

// The pictures the onion skin shows: an existing picture passing the display filters.
bool onion_passes(const PictureWindowState* s, uint32_t code) {
  const AttributeRecord* head = picture_head(scene_of(s), code);
  if (!head) return false;
  const uint8_t mark = head->owner;
  // Both bits of the key mark are required, while the type filter below wants its mark bit and at
  // least one kind bit. An owner byte of 0x84 passes the type filter but not this one.
  if (s->key_pictures_only && (mark & kKeyMark) != kKeyMark) return false;
  if (s->type_marked_only && !((mark & kTypeMark) && (mark & kTypeKinds))) return false;
  return true;
}

// The first frame of the cursor's run, or the column's length past its end.
uint32_t run_start(const ColumnCursor& c) {
  // With the cursor on frame 12, three frames into its run, the run starts at 9. Past the end the
  // total length is returned, so that stepping back one frame lands on the column's last frame.
  return column_cursor_run(&c) ? c.frame - c.offset : c.column->total_length;
}

// The cell code at the cursor after resolving remap entries (0 past the end).
uint32_t cursor_code(const ColumnCursor& c) {
  const ExposureRun* run = column_cursor_run(&c);
  return run ? column_resolve_code(c.column, run->code) : 0;
}

void onion_from_sheet(PictureWindowState* s, ExposureColumn* column, int32_t frame, uint32_t ids[kOnionSlots]) {
  ColumnCursor c;
  column_cursor_init(&c, column, uint32_t(frame < 0 ? 0 : frame));  // past the end it stands at the end
  uint32_t current = 0;
  if (column_cursor_run(&c)) {
    current = cursor_code(c);
  } else {
    // Past the end no cell says what is current, so the window's own item is used, if its variant
    // has one.
    if (s->window_variant != kPictureWindowPictureOnly) current = s->current_item_id;
    else if (s->variant_flags & kVariantCurrentItem) current = s->level_item_id;
    if (c.frame != 0) {
      const uint32_t at = c.frame;
      column_cursor_seek(&c, at - 1);
      // If the last cell already shows the current item, the cursor stays on it, so that the item
      // does not become its own predecessor. In a column of 10 frames whose last run starts at 6,
      // the backward search then begins at frame 5; otherwise it begins at 9.
      if (!current || ((cursor_code(c) ^ current) & ~kCellFlags)) column_cursor_seek(&c, at);
    }
  }
  if (current && s->onion_current && picture_head(scene_of(s), current)) ids[kOnionCurrent] = current & ~kCellFlags;
  const uint32_t back = c.frame;
  int32_t slot = kOnionCurrent - 1;
  // Slots are filled outwards from the middle. A picture that fails the filters uses no slot, so
  // the search goes on until enough are found or frame 0 is reached. onion_before must not exceed
  // kOnionCurrent, or slot would fall below the array.
  for (uint32_t start = run_start(c); slot >= kOnionCurrent - s->onion_before && start > 0; start = run_start(c)) {
    column_cursor_seek(&c, start - 1);
    const uint32_t code = cursor_code(c);
    if (onion_passes(s, code)) ids[slot--] = code & ~kCellFlags;
  }
  // The backward search has moved the cursor, so it returns to the starting point before looking
  // ahead.
  column_cursor_seek(&c, back);
  if (!column_cursor_run(&c)) return;
  slot = kOnionCurrent + 1;
  for (;;) {
    if (slot > kOnionCurrent + s->onion_after) break;
    // The next run begins where this one ends: a run from 6 with length 4 leads to frame 10.
    // Reaching the total length ends the search, so the run pointer is valid on every pass.
    const uint32_t next = run_start(c) + column_cursor_run(&c)->length;
    if (next >= column->total_length) break;
    column_cursor_seek(&c, next);
    const uint32_t code = cursor_code(c);
    if (onion_passes(s, code)) ids[slot++] = code & ~kCellFlags;
  }
}

void onion_from_siblings(PictureWindowState* s, uint32_t ids[kOnionSlots]) {
  SceneRecord* scene = scene_of(s);
  ObjectSlot* current = nullptr;
  // The starting object is sought in three steps: the item name where the window goes by it, then
  // the level item, then whatever the strip hook answers. The first one found is used.
  if (!variant_uses_current_item(s) && s->item_name && s->item_name[0]) {
    PathContext context = folder_context(s);
    current = object_path_parse(&context, s->item_name, nullptr, nullptr, nullptr);
  }
  if (!current && s->level_item_id) current = object_slot_find(scene, s->level_item_id & ~kCellFlags);
  if (!current && s->hooks && s->hooks->strip_current_reload) {
    const uint32_t id = s->hooks->strip_current_reload(s);
    if (id) current = object_slot_find(scene, id & ~kCellFlags);
  }
  if (!current) return;
  const uint32_t id = object_id_of(current);
  // The current picture is shown even if the key or type filter would refuse it; the filters apply
  // to its neighbours only.
  if (s->onion_current && object_head(current)->tag == 'P') ids[kOnionCurrent] = id;
  int32_t slot = kOnionCurrent - 1;
  for (NameNode* n = current->node.previous; n && slot >= kOnionCurrent - s->onion_before; n = n->previous) {
    const uint32_t code = object_id_of(object_slot_of(n));
    if (onion_passes(s, code)) ids[slot--] = code;
  }
  slot = kOnionCurrent + 1;
  for (NameNode* n = current->node.next; n && slot <= kOnionCurrent + s->onion_after; n = n->next) {
    const uint32_t code = object_id_of(object_slot_of(n));
    if (onion_passes(s, code)) ids[slot++] = code;
  }
}

// Collects the neighbours; true when any slot changed.
bool onion_collect(PictureWindowState* s) {
  // The ids start at zero, so with the onion skin switched off the code below releases all the
  // pictures held and clears their slots.
  uint32_t ids[kOnionSlots] = {};
  if (s->onion_switch & 3) {
    ExposureColumn* column = nullptr;
    int32_t frame = 0;
    if (s->xsheet_mode && s->hooks && s->hooks->xsheet_link_frame && s->hooks->xsheet_link_frame(s, &column, &frame)) {
      // When the hook succeeds without a column, no neighbours are shown; the siblings are used
      // only when the sheet link is absent or fails.
      if (column) onion_from_sheet(s, column, frame, ids);
    } else {
      onion_from_siblings(s, ids);
    }
  }
  SceneRecord* scene = scene_of(s);
  // The new pictures are brought in before the old ones are released, so one that is in both sets
  // is not let go in between.
  for (uint32_t id : ids)
    if (id) picture_swap_in(scene, id);
  bool changed = false;
  for (int32_t i = 0; i < kOnionSlots; ++i) {
    if (s->onion_ids[i]) picture_release(scene, s->onion_ids[i], 0);
    // Slots are compared one by one, so the same pictures in other places also count as a change
    // and make both onion caches invalid.
    changed |= s->onion_ids[i] != ids[i];
    s->onion_ids[i] = ids[i];
  }
  if (changed) s->onion_cache_valid[0] = s->onion_cache_valid[1] = 0;
  return changed;
}

void item_name_refresh(PictureWindowState* s) {
  if (!variant_uses_current_item(s) || !s->hooks || !s->hooks->item_field_set) return;
  char path[kPathTextSize];
  path_of(s, s->level_item_id, path);
  s->hooks->item_field_set(s, path);
}

void reference_names_refresh(PictureWindowState* s, uint32_t request) {
  for (int32_t i = 0; i < 2; ++i) {
    PictureReference& r = s->references[i];
    // Names starting with two slashes, and so also those with four, are kept as typed: replacing
    // them by a full path would stop them from following the current item or the sheet.
    if (!(request & (1u << i)) || int32_t(r.id) >= 0 || starts_with(r.name, "//")) continue;
    char path[kPathTextSize];
    path_of(s, r.id, path);
    std::memcpy(r.name, path, sizeof r.name);
    if (s->hooks && s->hooks->reference_field_changed) s->hooks->reference_field_changed(s, i);
  }
}

}  // namespace

// This overwrites the ids without releasing any picture, so it is meant for a new window or one
// already passed through picture_references_release.
void picture_references_init(PictureWindowState* window) {
  for (PictureReference& r : window->references) {
    r = PictureReference{};
    r.placement = kLayerPlacementIdentity;
    r.field_state = kReferenceFieldEmpty;
  }
  for (uint32_t& id : window->onion_ids) id = 0;
  window->onion_cache_valid[0] = window->onion_cache_valid[1] = 0;
  // With -1 as the start value, frame 0 counts as a new frame at the first call.
  window->followed_frame = window->handled_frame = -1;
}

Status picture_references_resolve(PictureWindowState* window, uint32_t request) {
  if (!window->scene) return STATUS_OK;
  // This request only rewrites the names from the ids already held, and returns before any other
  // bit is looked at.
  if (request & kResolveNamesOnly) {
    reference_names_refresh(window, request);
    return STATUS_OK;
  }
  if (request & kResolveRelative) {
    for (int32_t i = 0; i < 2; ++i)
      if (starts_with(window->references[i].name, "//")) request |= 1u << i;
    if (window->onion_switch & 3) request |= kResolveOnion;
  }
  bool changed = false;
  for (int32_t i = 0; i < 2; ++i)
    if (request & (1u << i)) changed |= reference_resolve(window, i);
  if (request & kResolveOnion) changed |= onion_collect(window);
  if (request & kResolveItemName) item_name_refresh(window);
  // STATUS_NONE reports here that something changed; it is not a failure.
  return changed ? STATUS_NONE : STATUS_OK;
}

Status picture_follow_frame(PictureWindowState* window) {
  const PictureWindowHooks* hooks = window->hooks;
  if (!window->xsheet_mode || !hooks || !hooks->xsheet_link_frame) return STATUS_OK;
  ExposureColumn* column = nullptr;
  int32_t frame = 0;
  if (!hooks->xsheet_link_frame(window, &column, &frame) || frame == window->handled_frame) return STATUS_OK;
  // The frame is noted before the checks that may stop here. A frame that arrives during a running
  // capture is therefore not taken up afterwards, until the sheet moves to another one.
  window->handled_frame = frame;
  if (hooks->capture_running && hooks->capture_running(window)) return STATUS_OK;
  if (window->window_variant == kPictureWindowPictureOnly && (window->variant_flags & kVariantFollowHeld)) {
    return STATUS_OK;
  }
  // Unlike handled_frame, this changes only when neither a running capture nor the hold flag
  // stopped the move.
  window->followed_frame = frame;
  if (!column || frame < 0) return STATUS_OK;
  ColumnCursor c;
  if (column_cursor_init(&c, column, uint32_t(frame)) != STATUS_OK) return STATUS_OK;
  const uint32_t code = cursor_code(c);
  if (!picture_head(scene_of(window), code)) return STATUS_OK;
  // The flag bits are ignored, so a cell that differs only in them does not select the item again.
  // strip_pick below runs in both cases.
  if ((code ^ window->level_item_id) & ~kCellFlags) {
    if (hooks->strip_select_item) hooks->strip_select_item(window, code);
  }
  if (hooks->strip_pick) hooks->strip_pick(window);
  if (window->window_variant == kPictureWindowReference && window->tool_page == kToolPageSource && hooks->source_resolve) {
    hooks->source_resolve(window, kSourceFromLink);
  }
  return STATUS_NONE;
}

void picture_references_release(PictureWindowState* window) {
  SceneRecord* scene = scene_of(window);
  if (!scene) return;
  for (PictureReference& r : window->references) {
    if (r.resident_id) picture_release(scene, r.resident_id, 0);
    // Clearing the ids keeps a second call from releasing the same picture twice. r.id and the
    // name remain, so the reference can be resolved again.
    r.resident_id = 0;
  }
  for (uint32_t& id : window->onion_ids) {
    if (id) picture_release(scene, id, 0);
    id = 0;
  }
}

// The id may name an object that is not a picture, since only reference_resolve checks that. No
// reference slot is changed.
void picture_name_lookup(PictureWindowState* window, const char* name, uint32_t* id, uint8_t* sublayer) {
  reference_lookup(window, name, id, sublayer);
}
