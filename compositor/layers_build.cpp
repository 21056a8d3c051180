// Column layers of compositor entries: one per level, watched through the level, appended in
// column order to the entry's shown or hidden list.
#include "compositor/layers_build.h"

#include <cstdlib>
#include <cstring>

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "compositor/frame_prepare.h"
#include "compositor/palette_tables.h"

namespace {

// Turns the levels of an entry's x-sheet into column layers, shown ones in one list and, on
// request, hidden ones in another. compositor_layers_build walks the entries and passes each to
// entry_layers_build, which loads palettes and installs watchers if there is a context, then
// makes, appends and fills the layers. Bits in the entry's flags record which of these steps are
// done, so a repeated build skips them. A level counts as shown when bit 0 of its first group word
// is set.
bool shown(const ColumnEntry* level) { return level->groups[0] & 1; }

// A new layer of the entry for the level, its watcher linked into the level's list; null
// without memory.
ColumnLayer* layer_new(CompositorContext* context, CompositorEntry* entry, ColumnEntry* level) {
  // Zeroed memory matters: a null link means the layer is in no list, and shown_layer_setup only
  // ORs into layer_flags.
  auto* layer = static_cast<ColumnLayer*>(std::calloc(1, sizeof(ColumnLayer)));
  if (!layer) return nullptr;
  LevelWatcher* watcher = level_watcher_new(level);
  if (!watcher) {
    std::free(layer);
    return nullptr;
  }
  // Word 0 leads from the watcher back to its layer; layer->watcher leads the other way.
  watcher->words[0] = reinterpret_cast<uintptr_t>(layer);
  watcher->destroy = layer_level_destroyed;
  watcher->change = context && context->layer_change_hook ? context->layer_change_hook
                                                          : layer_level_changed;
  layer->watcher = watcher;
  layer->level = level;
  layer->entry = entry;
  layer->context = context;
  layer->transpose = kSimilarityIdentity;
  return layer;
}

// What a shown layer takes from its level: the display and sound bytes, the group set and, on
// request, the list state bits; with a context its palettes and geometry.
void shown_layer_setup(CompositorContext* context, ColumnLayer* layer, uint32_t flags) {
  const ColumnEntry* level = layer->level;
  if (context) column_layer_palettes_load(layer);
  column_layer_display_take(layer, level);
  // The bits keep their place, so row_flags becomes 0x10000 or 0 and row_half 0x40000 or 0.
  layer->row_flags = (flags & kLayersBuildCopyOff) ? level->flags & kLevelRowOff : 0;
  layer->row_half = (flags & kLayersBuildCopyHalf) ? level->flags & kLevelRowHalf : 0;
  if (context && (level->flags & context->level_off_mark)) layer->layer_flags |= kLayerSwitchedOff;
  if (context) column_layer_geometry_setup(context, layer);
}

uint32_t shown_levels(const XsheetRecord* xsheet) {
  uint32_t n = 0;
  for (const ColumnEntry* level = xsheet->levels; level; level = level->next) n += shown(level);
  return n;
}

// Reads the scene through entry->xsheet, so the caller must have checked both pointers. Setting
// kEntryWatching at the end keeps a later build from adding the watchers twice.
void watchers_install(CompositorContext* context, CompositorEntry* entry) {
  SceneWatcher* scene_watch = &entry->scene_watch;
  scene_watcher_add(scene_watch, entry->xsheet->scene);
  scene_watch->destroy = entry_scene_destroyed;
  scene_watch->object_changed = entry_scene_object_changed;
  scene_watch->contents_changed =
      context->contents_hook ? context->contents_hook : entry_scene_contents_changed;
  scene_watch->numbered_message = entry_scene_message;
  scene_watch->user_data = entry;
  XsheetWatcher* xsheet_watch = &entry->xsheet_watch;
  xsheet_watcher_add(xsheet_watch, entry->xsheet);
  xsheet_watch->change = entry_xsheet_changed;
  xsheet_watch->destroy = entry_xsheet_destroyed;
  xsheet_watch->flags = kXsheetWatchLevels;
  xsheet_watch->words[0] = 0;
  entry->context = context;
  entry->flags |= kEntryWatching;
}

}  // namespace

// Walks to the end by the address of each next pointer. The layer keeps that address in link,
// either the list head itself or the previous layer's next, so unlinking needs neither the head
// nor a special case for the first layer.
void column_layer_append(ColumnLayer** head, ColumnLayer* layer) {
  ColumnLayer** link = head;
  ColumnLayer* prev = nullptr;
  while (*link) {
    prev = *link;
    link = &prev->next;
  }
  layer->next = nullptr;
  layer->prev = prev;
  layer->link = link;
  *link = layer;
}

void column_layer_unlink(ColumnLayer* layer) {
  if (!layer->link) return;
  *layer->link = layer->next;
  if (layer->next) {
    layer->next->prev = layer->prev;
    // The follower takes over the link; otherwise unlinking it later would write into the layer
    // removed here.
    layer->next->link = layer->link;
  }
  layer->next = layer->prev = nullptr;
  layer->link = nullptr;
}

void column_layer_display_take(ColumnLayer* layer, const ColumnEntry* level) {
  const uint8_t* s = level->settings;
  layer->opacity = s[0];
  layer->blur = s[1];
  std::memcpy(layer->tint, s + 2, 3);
  layer->left_volume = s[8];
  layer->right_volume = s[9];
  layer->self_mask = s[10];
  layer->alpha_curve = s[11];
  std::memcpy(layer->groups, level->groups, sizeof layer->groups);
}

Status entry_layers_build(CompositorContext* context, CompositorEntry* entry, uint32_t flags,
                          uint64_t* rows) {
  *rows += 1;
  // The entry's own row is already counted here. The entry is not marked built, so a later build
  // tries it again.
  if (!entry->xsheet || !entry->xsheet->scene) return STATUS_OK;
  // Flags passed now have no effect on a built entry: asking for hidden layers at this point adds
  // none.
  if (entry->flags & kEntryLayersBuilt) {
    *rows += shown_levels(entry->xsheet);
    return STATUS_OK;
  }
  if (context) {
    if (!(entry->flags & kEntryPalettesLoaded)) entry_palettes_load(context, entry);
    if (!(entry->flags & kEntryWatching)) watchers_install(context, entry);
  }
  if (context && context->hidden_change_hook) flags |= kLayersBuildHidden;
  for (ColumnEntry* level = entry->xsheet->levels; level; level = level->next) {
    const bool visible = shown(level);
    if (!visible && !(flags & kLayersBuildHidden)) continue;
    ColumnLayer* layer = layer_new(context, entry, level);
    if (!layer) {
      compositor_entry_release(entry);
      return STATUS_NO_MEMORY;
    }
    // Runs before shown_layer_setup reads these bits, so a copy requested together with clearing
    // gives 0. Hidden levels skipped above keep their bits.
    if (flags & kLayersBuildClearState) level->flags &= ~(kLevelRowOff | kLevelRowHalf);
    if (!visible) {
      // Replaces the change handler layer_new chose. Hidden layers get no display values or
      // geometry and add no row.
      if (context && context->hidden_change_hook) layer->watcher->change = context->hidden_change_hook;
      column_layer_append(&entry->hidden_layers, layer);
      continue;
    }
    column_layer_append(&entry->layers, layer);
    shown_layer_setup(context, layer, flags);
    *rows += 1;
  }
  // Set only once every level has been handled, so an entry that ran out of memory is not taken
  // for built.
  entry->flags |= kEntryLayersBuilt;
  return STATUS_OK;
}

Status compositor_layers_build(CompositorContext* context, CompositorEntry* first, uint32_t flags) {
  if (context) {
    context->current_entry = nullptr;
    // With a context the caller's list is ignored. If an entry fails, current_entry stays null and
    // layer_count keeps its old value.
    first = context->entry_list;
  }
  uint64_t rows = 0;
  for (CompositorEntry* entry = first; entry; entry = entry->next) {
    if (Status status = entry_layers_build(context, entry, flags, &rows); status != STATUS_OK) {
      return status;
    }
  }
  if (context) {
    context->current_entry = first;
    // Two entries with 3 and 0 shown levels give 1 + 3 + 1 + 0 = 5.
    context->layer_count = rows;
  }
  return STATUS_OK;
}
