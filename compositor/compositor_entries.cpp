// Entries of a compositor context: their column layers and watchers, their release, the output
// timeline they span, and the watcher handlers that turn the context invalid on a change.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "compositor/layers_build.h"
#include "compositor/palette_tables.h"
#include "compositor/frame_prepare.h"
#include "scene/movie_record.h"
#include "scene/picture_swap.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "sound/block_chain.h"

namespace {

// Builds and frees the column layers of a context's entries, works out which frames those entries
// span, and answers the scene, x-sheet and level watchers. Setup publishes entry_list as
// context->entries once the whole list has its layers; releasing an entry a second time finds
// nothing left to free. A handler that has references to drop does so before it calls invalidate.
// That function stores kStateInvalid ahead of the change callback, so the callback already sees
// the new state.
void invalidate(CompositorContext* context) {
  if (!context) return;
  context->state = kStateInvalid;
  if (context->change_callback) context->change_callback(context);
}

SceneRecord* entry_scene(const CompositorEntry* entry) {
  return entry->xsheet ? entry->xsheet->scene : nullptr;
}

// Zeroing the id makes a second call do nothing, so the proxy drop, the change handler and the
// layer's release cannot release one picture twice.
void held_picture_drop(ColumnLayer* layer, SceneRecord* scene) {
  if (!layer->held_picture) return;
  picture_release(scene, layer->held_picture, 0);
  layer->held_picture = 0;
}

// What a layer owns besides its record.
void layer_parts_free(ColumnLayer* layer, SceneRecord* scene) {
  std::free(layer->palette_table);
  layer->palette_table = nullptr;
  mover_state_release(layer);
  held_picture_drop(layer, scene);
  block_chain_free(&layer->envelope_blocks);
  layer->volume_envelope = nullptr;
}

// The loop ends because column_layer_unlink takes the first layer off this list, which leaves
// *head at the next one.
void layer_list_free(ColumnLayer** head, SceneRecord* scene) {
  while (ColumnLayer* layer = *head) {
    column_layer_unlink(layer);
    layer_parts_free(layer, scene);
    if (layer->watcher) level_watcher_free(layer->watcher);
    std::free(layer);
  }
}

ColumnLayer* layer_of(LevelWatcher* watcher) { return reinterpret_cast<ColumnLayer*>(watcher->words[0]); }
CompositorEntry* entry_of(SceneWatcher* watcher) {
  return static_cast<CompositorEntry*>(watcher->user_data);
}

// Takes the longest length found so far, so calls can be chained over two lists: 40 from one and
// 55 in the next give 55.
uint32_t longest_exposure(const ColumnLayer* layers, uint32_t longest) {
  for (const ColumnLayer* layer = layers; layer; layer = layer->next) {
    if (layer->level && layer->level->column && layer->level->column->total_length > longest) {
      longest = layer->level->column->total_length;
    }
  }
  return longest;
}

// Releases an entry whose x-sheet or scene is going away and forgets that x-sheet.
void entry_forget(CompositorEntry* entry) {
  // The release comes first because it reaches the scene through entry->xsheet, and held pictures
  // are released against that scene.
  compositor_entry_release(entry);
  entry->xsheet = nullptr;
}

}  // namespace

// The cleared flags tell compositor_entry_release that the watch records are not linked. The end
// field is left out, since entry_list_length computes it.
void compositor_entry_init(CompositorEntry* entry) {
  entry->next = nullptr;
  entry->xsheet = nullptr;
  entry->layers = entry->hidden_layers = nullptr;
  entry->palette_chain = entry->layer_palette_chain = 0;
  entry->flags = entry->flags2 = 0;
  entry->start = entry->in_point = entry->length = 0;
  entry->transition_length = entry->transition_kind = 0;
  entry->solo_group = 0;
  entry->length_callback = nullptr;
  entry->playlist_owner = nullptr;
  entry->playlist_row = entry->playlist_scene_key = entry->playlist_scene_id = 0;
  entry->range_first_seen = entry->range_end_seen = 0;
}

// Both list pointers stay null until the last entry is built, so a failure returns with no entries
// published and layer_count as it was.
Status compositor_entries_setup(CompositorContext* context) {
  context->entries = nullptr;
  context->sound.sound_entries = nullptr;
  uint64_t count = 0;
  for (CompositorEntry* entry = context->entry_list; entry; entry = entry->next) {
    if (Status status = entry_layers_build(context, entry, 0, &count); status != STATUS_OK) return status;
  }
  context->entries = context->entry_list;
  context->sound.sound_entries = context->entry_list;
  context->layer_count = count;
  return STATUS_OK;
}

// Can run twice: emptied lists end their loops at once, and the kEntryWatching test keeps the
// watch records from being unlinked again. The entry itself and its palette_chain remain.
void compositor_entry_release(CompositorEntry* entry) {
  SceneRecord* scene = entry_scene(entry);
  layer_list_free(&entry->layers, scene);
  layer_list_free(&entry->hidden_layers, scene);
  mem4_chain_free(&entry->layer_palette_chain);
  if (entry->flags & kEntryWatching) {
    list_unlink(&entry->scene_watch);
    list_unlink(&entry->xsheet_watch);
    entry->flags &= ~kEntryWatching;
  }
  entry->flags &= ~kEntryLayersBuilt;
}

void compositor_entries_release(CompositorContext* context) {
  // Kept locally because context->entries is nulled before the first release. The entries
  // themselves are not freed here.
  CompositorEntry* list = context->entries;
  context->entries = nullptr;
  for (CompositorEntry* entry = list; entry; entry = entry->next) {
    compositor_entry_release(entry);
    mem4_chain_free(&entry->palette_chain);
    entry->flags &= ~kEntryPalettesLoaded;
  }
  mem4_chain_free(&context->palette_chain);
  context->flags &= ~kContextPalettesLoaded;
  for (PixelMap& map : context->work_maps) pixmap_release(&map);
}

// Hidden layers are not visited. Answers 1 if at least one picture was dropped, else 0.
int compositor_proxies_drop(CompositorContext* context) {
  int dropped = 0;
  for (CompositorEntry* entry = context->entries; entry; entry = entry->next) {
    for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
      if (!layer->held_picture) continue;
      held_picture_drop(layer, entry_scene(entry));
      dropped = 1;
    }
  }
  return dropped;
}

CompositorEntry* entry_list_first_placed(CompositorEntry* entry_list) {
  while (entry_list && !entry_list->xsheet) entry_list = entry_list->next;
  return entry_list;
}

// The first entry with an x-sheet sets the rate for the whole list; without one the answer is 0.
// The movie's rate needs both kEntryMovieRate and a scene with a movie.
uint32_t entry_list_frame_rate(CompositorEntry* entry_list) {
  CompositorEntry* first = entry_list_first_placed(entry_list);
  if (!first) return 0;
  const MovieRecord* movie = first->xsheet->scene ? first->xsheet->scene->movie : nullptr;
  return (first->flags & kEntryMovieRate) && movie ? movie->frame_rate : xsheet_frame_rate(first->xsheet);
}

uint32_t entry_list_length(CompositorEntry* entry_list) {
  // The callbacks run first: one that retimes the entries moves those before it as well.
  for (CompositorEntry* entry = entry_list; entry; entry = entry->next) {
    if (entry->length && entry->length_callback) entry->length_callback(entry);
  }
  uint32_t largest = 0;
  for (CompositorEntry* entry = entry_list; entry; entry = entry->next) {
    if (entry->length) {
      entry->end = entry->start + entry->length;
    } else {
      uint32_t longest = longest_exposure(entry->hidden_layers, longest_exposure(entry->layers, 0));
      // The end is exclusive and counts what the longest exposure leaves after the in point: start
      // 100, in point 10 and 50 exposed frames give 140.
      if (entry->in_point < longest) {
        entry->end = entry->start + longest - entry->in_point;
      } else {
        // Nothing is exposed from the in point on, and the subtraction above would wrap or leave
        // an empty entry. It gets one frame instead, so start 100 ends at 101.
        entry->flags |= kEntryOpenEnd;
        entry->end = entry->start + 1;
      }
    }
    if (entry->end > largest) largest = entry->end;
  }
  return largest;
}

uint32_t layer_list_frame_range(CompositorEntry* entry_list, uint32_t* first) {
  // The length comes first because its callbacks may move entries, and the starts must be read
  // afterwards. An empty list gives 0 for both results.
  uint32_t largest = entry_list_length(entry_list);
  uint32_t smallest = entry_list ? entry_list->start : 0;
  for (CompositorEntry* entry = entry_list; entry; entry = entry->next) {
    if (entry->start < smallest) smallest = entry->start;
  }
  if (first) *first = smallest;
  return largest;
}

// The scene is being destroyed: every entry on it lets go of its layers, watchers and x-sheet,
// so that nothing of the context points into the freed scene.
void entry_scene_destroyed(SceneWatcher* watcher) {
  CompositorEntry* entry = entry_of(watcher);
  CompositorContext* context = entry->context;
  // Without a context there is no list to search, so just this entry is detached.
  if (!context) {
    entry_forget(entry);
    return;
  }
  // Read before the loop, because entry_forget also clears this entry's own x-sheet and the scene
  // could not be reached through it any more.
  SceneRecord* scene = entry_scene(entry);
  for (CompositorEntry* e = context->entry_list; e; e = e->next) {
    if (e->xsheet && e->xsheet->scene == scene) entry_forget(e);
  }
  invalidate(context);
}

// An id of 0 matches any held picture. The context turns invalid even when no layer held the given
// one.
void entry_scene_object_changed(SceneWatcher* watcher, ObjectId id) {
  CompositorEntry* entry = entry_of(watcher);
  CompositorContext* context = entry->context;
  for (CompositorEntry* e = context->entries; e; e = e->next) {
    for (ColumnLayer* layer = e->layers; layer; layer = layer->next) {
      if (layer->held_picture && (id == 0 || layer->held_picture == id)) {
        held_picture_drop(layer, entry_scene(e));
      }
    }
  }
  invalidate(context);
}

Status entry_scene_contents_changed(SceneWatcher* watcher, ObjectId container) {
  (void)container;
  invalidate(entry_of(watcher)->context);
  return STATUS_OK;
}

Status entry_scene_message(SceneWatcher* watcher, int32_t flags, void* object, uint8_t tag,
                           uint8_t subtag) {
  (void)object;
  bool alters_pictures;
  // With bit 0x40 set the low three bits alone decide and the tag is ignored: 0x44 alters
  // pictures, 0x45 does not.
  if (flags & 0x40) {
    alters_pictures = (flags & 7) == 4;
  } else {
    alters_pictures = tag == 0 || tag == '*' || tag == '_' ||
                      (tag == 'A' && (subtag == 3 || subtag == 4 || subtag == 6)) ||
                      (tag == 'P' && subtag == 101);
  }
  if (alters_pictures) invalidate(entry_of(watcher)->context);
  return STATUS_OK;
}

void entry_xsheet_changed(XsheetWatcher* watcher, ColumnEntry* level, const uint32_t* groups) {
  (void)level;
  (void)groups;
  // The watcher is embedded in the entry as xsheet_watch, so stepping back by that member's offset
  // yields the entry.
  auto* entry = reinterpret_cast<CompositorEntry*>(reinterpret_cast<uint8_t*>(watcher) -
                                                   offsetof(CompositorEntry, xsheet_watch));
  invalidate(entry->context);
}

// The x-sheet is being freed on its own (its scene stays): the entry forgets it.
void entry_xsheet_destroyed(XsheetWatcher* watcher) {
  auto* entry = reinterpret_cast<CompositorEntry*>(reinterpret_cast<uint8_t*>(watcher) -
                                                   offsetof(CompositorEntry, xsheet_watch));
  // The x-sheet must still be readable here, as the release looks up its scene. The entry survives
  // the call, so its context can be read next.
  entry_forget(entry);
  invalidate(entry->context);
}

// The scene store gives the watcher record back after this call, so the layer forgets it
// whether or not it is still attached.
void layer_level_destroyed(LevelWatcher* watcher) {
  ColumnLayer* layer = layer_of(watcher);
  CompositorContext* context = layer->context;
  // layer_level_changed clears the context on a change. Such a layer stays in its list without a
  // level, and layer_list_free later skips its null watcher.
  if (!context) {
    layer->watcher = nullptr;
    layer->level = nullptr;
    return;
  }
  // This frees the layer, which is why the context was copied out beforehand.
  column_layer_destroyed(layer);
  invalidate(context);
}

// The watcher is forgotten, not freed, and the scene is found through layer->entry, which must
// still exist. The layer pointer is dead on return.
void column_layer_destroyed(ColumnLayer* layer) {
  layer->watcher = nullptr;
  layer->level = nullptr;
  layer->context = nullptr;
  column_layer_unlink(layer);
  layer_parts_free(layer, entry_scene(layer->entry));
  std::free(layer);
}

void layer_level_changed(LevelWatcher* watcher) {
  ColumnLayer* layer = layer_of(watcher);
  CompositorContext* context = layer->context;
  if (!context) return;
  // With the context cleared, further changes of this level return early instead of invalidating
  // again.
  layer->context = nullptr;
  invalidate(context);
}
