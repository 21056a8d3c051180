// The player's layers, built once through the compositor, and the watchers of its scenes,
// x-sheets, levels, movie and colour curves.
#include "player/player_watchers.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "compositor/frame_prepare.h"
#include "compositor/frame_size.h"
#include "compositor/layers_build.h"
#include "compositor/palette_tables.h"
#include "display/view_colour.h"
#include "foundation/log.h"
#include "gui/window_list.h"
#include "player/player_layer_menu.h"
#include "player/player_services.h"
#include "player/player_window.h"
#include "scene/exposure_column.h"
#include "scene/movie_watchers.h"
#include "scene/picture_swap.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"

namespace {

// Geometry flags a layer takes from its level, set again with its geometry.
constexpr uint32_t kLayerGeometryFlags = kLayerPegbar | kLayerPosition3d | kLayerTranspose |
                                         kLayerKeepScale;
// The display's curve sets the player's pictures go through: the window's, and in full screen
// also the full-screen set and the external output switch.
constexpr uint32_t kColourListenWindow = 1;
constexpr uint32_t kColourListenFullScreen = 7;
// Numbered scene messages: bit 0x40 with kind 4 asks the watchers to let go of what they hold.
constexpr int32_t kMessageKindBit = 0x40, kMessageRelease = 4;

PlayerWindow* player_of_context(CompositorContext* c) {
  auto* p = c ? static_cast<PlayerWindow*>(c->user_data) : nullptr;
  return p && p->open ? p : nullptr;
}
ColumnLayer* layer_of(LevelWatcher* watcher) {
  return reinterpret_cast<ColumnLayer*>(watcher->words[0]);
}
CompositorEntry* scene_entry_of(SceneWatcher* watcher) {
  return static_cast<CompositorEntry*>(watcher->user_data);
}
CompositorEntry* xsheet_entry_of(XsheetWatcher* watcher) {
  return reinterpret_cast<CompositorEntry*>(reinterpret_cast<uint8_t*>(watcher) -
                                            offsetof(CompositorEntry, xsheet_watch));
}
bool level_shown(const ColumnEntry* level) { return level->groups[0] & 1; }

// The common ending of a change: a render ahead ends, the cache goes, and the next idle pass
// shows the frame again.
void frame_pending(PlayerWindow* p) {
  p->contents_changed = true;
  player_cache_drop(p);
  window_add_polled(&p->window);
}

// The list's rows name layers: those of entries released forget them until built again.
void rows_forget(PlayerWindow* p) {
  for (uint32_t i = 0; i < p->row_count; ++i) p->rows[i].layer = nullptr;
  p->rows_stale = true;
  p->layers_prepared = false;
}

// The range follows the entries' length again.
void end_again(PlayerWindow* p) {
  Playback* play = &p->play;
  playback_range(play, play->first, play->length, entry_list_length(p->entries));
}

void held_picture_drop(ColumnLayer* layer) {
  if (!layer->held_picture) return;
  const XsheetRecord* xsheet = layer->entry ? layer->entry->xsheet : nullptr;
  if (xsheet && xsheet->scene) picture_release(xsheet->scene, layer->held_picture, 0);
  layer->held_picture = 0;
}

void entry_layers_geometry(PlayerWindow* p, CompositorEntry* e) {
  if (e->flags & kEntryLayersBuilt) column_layers_geometry_setup(&p->context, e);
}

// The player's slots on an entry and its layers; a level's original-resolution mark becomes
// its layer's own mark when "Original pictures" exists.
void entry_watchers_follow(PlayerWindow* p, CompositorEntry* e) {
  if (e->flags & kEntryWatching) {
    SceneWatcher* s = &e->scene_watch;
    s->destroy = player_entry_destroyed;
    s->select_object = layer_pictures_release;
    s->object_changed = [](SceneWatcher* watcher, ObjectId id) {
      layer_pictures_release(watcher, id);
      CompositorEntry* entry = scene_entry_of(watcher);
      if (PlayerWindow* player = player_of_context(entry->context)) frame_pending(player);
    };
    s->contents_changed = player_pictures_released;
    s->numbered_message = player_xsheet_changed;
    e->xsheet_watch.change = player_levels_changed;
  }
  for (ColumnLayer* l = e->layers; l; l = l->next) {
    if (!l->watcher) continue;
    l->watcher->change = player_layer_changed;
    l->watcher->destroy = player_layer_destroyed;
    const bool own = p->original_present && l->level && (l->level->flags & kLevelPlayerOriginal);
    l->keep_picture = (l->keep_picture & ~1u) | (own ? 1u : 0u);
  }
  for (ColumnLayer* l = e->hidden_layers; l; l = l->next) {
    if (!l->watcher) continue;
    l->watcher->change = player_hidden_layer_changed;
    l->watcher->destroy = player_layer_destroyed;
  }
}

uint32_t rows_needed(const PlayerWindow* p) {
  uint32_t n = 0;
  for (const CompositorEntry* e = p->entries; e; e = e->next) {
    n += 1;
    for (const ColumnLayer* l = e->layers; l; l = l->next) n += 1;
  }
  return n;
}

// The format the frames are composed in as the first x-sheet gives it.
void format_note(PlayerWindow* p) {
  CompositorEntry* e = entry_list_first_placed(p->entries);
  FrameFormat f{};
  if (e) xsheet_format_get(e->xsheet, &f);
  p->format_seen = f;
}

// A frame format or movie change: a new rate sets the player's and the context's rate and the
// speed text; a new aspect, or a new size with "Optimal frame size", has the frames sized again.
void format_follow(PlayerWindow* p) {
  CompositorEntry* e = entry_list_first_placed(p->entries);
  if (!e) return;
  const uint32_t rate = xsheet_frame_rate(e->xsheet);
  if (rate && rate != p->play.rate) {
    p->play.rate = rate;
    p->context.sound.frame_rate = rate;
    p->context.frame_rate_copy = rate;
    player_speed_changed(p, p->play.speed);
  }
  const FrameFormat before = p->format_seen;
  format_note(p);
  const FrameFormat& now = p->format_seen;
  const bool resized = now.width != before.width || now.height != before.height;
  if (now.aspect != before.aspect || (resized && p->options.optimal_size)) {
    p->context.format_aspect = 0;
    p->context.frame_aspect = 0;
    p->composed_row = -1;
    // The sizes the compositor worked out for the entries go (a size the owner gave stays).
    constexpr uint64_t kSized = kEntryExplicitSize | kEntryBackgroundKnown;
    for (CompositorEntry* x = p->entries; x; x = x->next)
      if ((x->flags & kSized) == kSized) x->flags &= ~kSized;
    compositor_frame_size(&p->context, e);
  }
}

// Whether a shown layer still holds its level's display bytes and group words.
bool display_same(const ColumnLayer* layer, const ColumnEntry* level) {
  const uint8_t* s = level->settings;
  const uint8_t more[4] = {layer->left_volume, layer->right_volume, layer->self_mask,
                           layer->alpha_curve};
  return std::memcmp(layer->groups, level->groups, sizeof layer->groups) == 0 &&
         layer->opacity == s[0] && layer->blur == s[1] && std::memcmp(layer->tint, s + 2, 3) == 0 &&
         std::memcmp(more, s + 8, 4) == 0;
}

// The level's display bytes and group words into the layer, its derived flags cleared and its
// geometry set again.
void display_take(CompositorContext* c, ColumnLayer* layer, const ColumnEntry* level) {
  column_layer_display_take(layer, level);
  layer->layer_flags &= ~kLayerGeometryFlags;
  column_layer_geometry_setup(c, layer);
}

// A layer whose level is no longer shown moves to its entry's hidden list.
void layer_hide(ColumnLayer* layer) {
  column_layer_unlink(layer);
  column_layer_append(&layer->entry->hidden_layers, layer);
  layer->watcher->change = player_hidden_layer_changed;
}

// The list is drawn again when it shows the changed layer's row for the frame composed: its
// entry not skipped and its level shown.
void list_redraw_rule(PlayerWindow* p, const ColumnLayer* layer) {
  const CompositorEntry* e = layer->entry;
  if (!p->rows || (e->flags & (kEntryInactive | kEntryDisabled))) return;
  if (!level_shown(layer->level)) return;
  for (uint32_t i = 0; i < p->row_count; ++i)
    if (p->rows[i].layer == layer) p->rows_stale = true;
}

}  // namespace

bool player_rows_reserve(PlayerWindow* p, uint32_t n) {
  if (n + 1 <= p->row_capacity) return true;
  auto* rows = static_cast<LayerRowItem*>(std::malloc(sizeof(LayerRowItem) * (n + 1)));
  auto* texts = static_cast<const char**>(std::malloc(sizeof(const char*) * (n + 1)));
  if (!rows || !texts) {
    std::free(rows);
    std::free(texts);
    return false;
  }
  std::free(p->rows);
  std::free(p->row_texts);
  p->rows = rows;
  p->row_texts = texts;
  p->row_capacity = n + 1;
  p->row_count = 0;
  p->rows_stale = true;
  return true;
}

void player_level_marks_clear(CompositorEntry* entries, uint32_t marks) {
  for (CompositorEntry* e = entries; e; e = e->next) {
    if (!e->xsheet) continue;
    for (ColumnEntry* level = e->xsheet->levels; level; level = level->next) level->flags &= ~marks;
  }
}

bool player_layers_ready(PlayerWindow* p) {
  if (p->layers_prepared) return true;
  CompositorContext* c = &p->context;
  if (!p->marks_cleared)
    player_level_marks_clear(p->entries, kLevelPlayerHidden | kLevelPlayerOriginal);
  if (!(c->flags & kContextPalettesLoaded)) compositor_palettes_load(c);
  Status status = compositor_entries_setup(c);
  if (status == STATUS_OK && !player_rows_reserve(p, rows_needed(p))) status = STATUS_NO_MEMORY;
  if (status != STATUS_OK) {
    log_remark("player: no memory for the layers");
    compositor_entries_release(c);
    p->row_count = 0;
    p->rows_stale = true;
    return false;
  }
  p->marks_cleared = true;
  for (CompositorEntry* e = p->entries; e; e = e->next) entry_watchers_follow(p, e);
  end_again(p);
  format_note(p);
  p->rows_stale = true;
  p->layers_prepared = true;
  return true;
}

uint32_t player_layers_prepare(PlayerWindow* p, uint32_t frame, uint32_t limit) {
  player_layers_ready(p);
  p->context.frame = frame;
  return frame_layers_prepare(&p->context, limit);
}

void player_watchers_install(PlayerWindow* p) {
  CompositorContext* c = &p->context;
  c->user_data = p;
  c->layer_change_hook = player_layer_changed;
  c->contents_hook = player_pictures_released;
  c->level_off_mark = kLevelPlayerHidden;
  c->hidden_change_hook = player_hidden_layer_changed;
  c->cache_drop_callback = player_cache_flushed;
  c->change_callback = [](CompositorContext* context) {
    // A change the compositor's own watchers saw: everything is built again.
    if (PlayerWindow* player = player_of_context(context)) {
      player->release_all = true;
      rows_forget(player);
      frame_pending(player);
    }
  };
  // The entries the context set up on its own are built again with the player's slots.
  compositor_entries_release(c);
  p->layers_prepared = false;
  p->marks_cleared = false;
  movie_watcher_init(&p->movie_watch);
  p->movie_watch.word = reinterpret_cast<uintptr_t>(p);
  p->movie_watch.callback = player_movie_changed;
  movie_watcher_add(&p->movie_watch);
  colour_listener_init(&p->colour_listen);
  p->colour_listen.callback = player_colour_changed;
  p->colour_listen.user_data = p;
  p->colour_listen.mask = kColourListenWindow;
}

void player_colour_listen_follow(PlayerWindow* p) {
  p->colour_listen.mask = p->full_screen ? kColourListenFullScreen : kColourListenWindow;
}

void player_watchers_remove(PlayerWindow* p) {
  movie_watcher_remove(&p->movie_watch);
  colour_listener_unlink(&p->colour_listen);
}

void player_changes_serve(PlayerWindow* p) {
  p->contents_changed = false;
  CompositorContext* c = &p->context;
  bool any = false;
  for (CompositorEntry* e = p->entries; e; e = e->next) any = any || e->xsheet;
  if (p->close_pending || !any) {
    player_close(p);
    return;
  }
  if (p->cache_flushed) {
    p->cache_flushed = false;
    player_cache_drop(p);
  }
  if (p->release_all) {
    p->release_all = false;
    compositor_entries_release(c);
  }
  player_layers_ready(p);
  Playback* play = &p->play;
  end_again(p);
  if (play->flags & kPlayPlaying) {
    if (play->current >= play->end) player_request_stop(p);
    return;
  }
  playback_goto(play, play->current);
}

void player_layer_changed(LevelWatcher* watcher) {
  ColumnLayer* layer = layer_of(watcher);
  ColumnEntry* level = layer->level;
  PlayerWindow* p = player_of_context(layer->context);
  if (!p || !level) return;
  CompositorEntry* e = layer->entry;
  const ExposureColumn* column = level->column;
  const bool ranged = column && (column->flags & kColumnWindowSet);
  const bool lengths_differ = ranged && column->window.inserted != column->window.deleted;
  list_redraw_rule(p, layer);
  bool length_changed = level->flags & kLevelContentsReplaced;
  const uint32_t display_bits = kLevelNotifyingGroups | kLevelSettingsApplied;
  if ((level->flags & display_bits) || !display_same(layer, level)) {
    display_take(&p->context, layer, level);
    if (level_shown(level)) {
      if (lengths_differ) end_again(p);
      frame_pending(p);
      return;
    }
    held_picture_drop(layer);
    layer_hide(layer);
    p->rows_stale = true;
    length_changed = true;
  }
  if (length_changed) {
    end_again(p);
    frame_pending(p);
    return;
  }
  if (!ranged) return;
  // A change of cells after the hold composed now, the length kept, leaves the picture on
  // screen and the cache as they are: those frames are composed when they come.
  if (!lengths_differ &&
      uint64_t(column->window.start) + e->start > uint64_t(p->play.hold_end) + e->in_point)
    return;
  if (lengths_differ) end_again(p);
  frame_pending(p);
}

void player_layer_destroyed(LevelWatcher* watcher) {
  ColumnLayer* layer = layer_of(watcher);
  PlayerWindow* p = player_of_context(layer->context);
  if (p) {
    for (uint32_t i = 0; i < p->row_count; ++i) {
      if (p->rows[i].layer != layer) continue;
      p->rows[i].layer = nullptr;
      if (p->composed_row == int32_t(i)) p->composed_row = -1;
      if (p->layer_menu.row == int32_t(i)) p->layer_menu.row = -1;
    }
    p->rows_stale = true;
  }
  column_layer_destroyed(layer);
  if (!p) return;
  end_again(p);
  frame_pending(p);
}

void player_hidden_layer_changed(LevelWatcher* watcher) {
  ColumnLayer* layer = layer_of(watcher);
  ColumnEntry* level = layer->level;
  PlayerWindow* p = player_of_context(layer->context);
  if (!p || !level || !level_shown(level)) return;
  level->flags &= ~kLevelPlayerHidden;
  compositor_entry_release(layer->entry);  // frees this layer too
  rows_forget(p);
  frame_pending(p);
}

void player_levels_changed(XsheetWatcher* watcher, ColumnEntry*, const uint32_t*) {
  CompositorEntry* e = xsheet_entry_of(watcher);
  PlayerWindow* p = player_of_context(e->context);
  if (!p) return;
  compositor_entry_release(e);
  rows_forget(p);
  frame_pending(p);
}

void player_entry_destroyed(SceneWatcher* watcher) {
  CompositorEntry* entry = scene_entry_of(watcher);
  PlayerWindow* p = player_of_context(entry->context);
  const SceneRecord* scene = entry->xsheet ? entry->xsheet->scene : nullptr;
  // Nothing of the player may point into the scene going away; the player closes at the next
  // idle pass.
  for (CompositorEntry* e = p ? p->entries : entry; e; e = p ? e->next : nullptr) {
    if (e != entry && !(e->xsheet && e->xsheet->scene == scene)) continue;
    compositor_entry_release(e);
    e->xsheet = nullptr;
  }
  if (!p) return;
  p->close_pending = true;
  rows_forget(p);
  frame_pending(p);
}

Status player_xsheet_changed(SceneWatcher* watcher, int32_t number, void*, uint8_t tag,
                             uint8_t subtag) {
  CompositorEntry* entry = scene_entry_of(watcher);
  PlayerWindow* p = player_of_context(entry->context);
  if (!p) return STATUS_OK;
  CompositorContext* c = &p->context;
  if (number & kMessageKindBit) {
    if ((number & 7) != kMessageRelease) return STATUS_OK;
    compositor_entry_release(entry);
    rows_forget(p);
    frame_pending(p);
    return STATUS_OK;
  }
  switch (tag) {
    case 'A':
      if (subtag == 6) {
        const uint32_t end = p->play.end;
        end_again(p);
        if (p->play.end != end) player_cache_drop(p);
        format_follow(p);
        p->contents_changed = true;
        window_add_polled(&p->window);
        return STATUS_OK;
      }
      if (subtag != 3 && subtag != 4) return STATUS_OK;
      for (CompositorEntry* e = p->entries; e; e = e->next) entry_layers_geometry(p, e);
      break;
    case 'P':
      if (subtag != 101) return STATUS_OK;
      if (p->layers_prepared) {
        player_palettes_reload(c, nullptr, 0);
        p->contents_changed = true;
        window_add_polled(&p->window);
        return STATUS_OK;
      }
      p->release_all = true;
      rows_forget(p);
      break;
    case 0:
    case '_':
      for (CompositorEntry* e = p->entries; e; e = e->next) entry_layers_geometry(p, e);
      break;
    case '*':
      break;
    default:
      return STATUS_OK;
  }
  frame_pending(p);
  return STATUS_OK;
}

void layer_pictures_release(SceneWatcher* watcher, ObjectId id) {
  CompositorEntry* entry = scene_entry_of(watcher);
  CompositorContext* c = entry->context;
  if (!c) return;
  for (CompositorEntry* e = c->entries; e; e = e->next)
    for (ColumnLayer* l = e->layers; l; l = l->next)
      if (id == 0 || l->held_picture == id) held_picture_drop(l);
}

// A change of contents in an entry's scene: the pictures the layers hold are let go (they are
// read again when next composed); what the change does to the frames the level watchers tell.
Status player_pictures_released(SceneWatcher* watcher, ObjectId) {
  layer_pictures_release(watcher, 0);
  return STATUS_OK;
}

void player_movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code) {
  auto* p = reinterpret_cast<PlayerWindow*>(watcher->word);
  if (!p || !p->open || (movie && movie != p->context.movie)) return;
  if (code == kMovieScenesChanged) {
    player_palettes_reload(&p->context, nullptr, 0);
    if (p->composed_row >= 0) p->rows_stale = true;
  }
  player_title_build(p);
  format_follow(p);
  frame_pending(p);
}

void player_colour_changed(ColourListener* listener, MovieRecord* movie) {
  auto* p = static_cast<PlayerWindow*>(listener->user_data);
  // The view puts every picture on screen through the display's curves: new curves show at once.
  if (!p || !p->open || (movie && movie != p->context.movie)) return;
  frame_pending(p);
}

void player_cache_flushed(CompositorContext* c) {
  PlayerWindow* p = player_of_context(c);
  if (!p) return;
  // Called while a frame is being sized: the cache goes at the next idle pass.
  p->cache_flushed = true;
  p->contents_changed = true;
  window_add_polled(&p->window);
}
