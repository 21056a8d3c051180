// Playing a playlist: play items from the selected rows, their scenes loaded and held, the
// player opened on them and kept in step, and the list following the player.
#include "player/playlist_play.h"

#include <cstdlib>
#include <cstring>

#include "camera/column_layer.h"
#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "files/message_request.h"
#include "gui/gadget.h"
#include "player/player_services.h"
#include "player/player_window.h"
#include "player/playlist_entry.h"
#include "player/playlist_rows.h"
#include "player/playlist_services.h"
#include "player/playlist_timeline.h"
#include "player/playlist_window.h"
#include "player/playlist_window_ops.h"
#include "scene/movie_record.h"
#include "scene/movie_watchers.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_text.h"

namespace {

constexpr uint32_t kLoadPlayText = 41008, kLoadRenderText = 41010, kFreeingText = 41012;
constexpr uint32_t kProgressFlags = 0x90800000;
// Items with either flag still hold a place among the play items; playlist_follow_player passes
// over them only when it moves the x-sheet windows.
constexpr uint64_t kItemSkipped = kEntryInactive | kEntryDisabled;
constexpr int kLoadPasses = 4;  // a rebuild that keeps changing the rows is not retried forever
constexpr uint32_t kQuietRelease = 5;

// Null, for want of memory or because the message would not open, only means that no progress is
// shown: progress_set ignores it and the callers skip the close.
MessageRequest* progress_open(PlaylistWindow* w, uint32_t text) {
  MessageRequest* q = message_request_new();
  if (!q) return nullptr;
  q->flags = kProgressFlags;
  q->text_id = text;
  q->parent = &w->window;
  if (message_open(q, 0) != STATUS_OK) {
    message_window_close(q, 0);
    return nullptr;
  }
  return q;
}

void progress_set(MessageRequest* q, uint32_t done, uint32_t count) {
  if (!q || count == 0) return;
  // The share done is scaled to 0..255 for the fraction bits: 3 of 8 gives 765 / 8 = 95. The
  // product is taken in 64 bits so that a large count cannot overflow it.
  const uint32_t value = uint32_t(uint64_t(done) * 255 / count);
  // A step too small to change the fraction causes no redraw.
  if ((q->flags & MESSAGE_FRACTION) == (value & 0xFF)) return;
  q->flags = (q->flags & ~MESSAGE_FRACTION) | (value & 0xFF);
  progress_update(q, 0);
}

PlaylistRow* row_at(PlaylistWindow* w, uint32_t index) {
  for (PlaylistRow* r = w->rows; r; r = r->next)
    if (r->index == index) return r;
  return nullptr;
}

PlaylistWindow* window_of_context(CompositorContext* c) {
  auto* p = c ? static_cast<PlayerWindow*>(c->user_data) : nullptr;
  return p && p->owner ? reinterpret_cast<PlaylistWindow*>(p->owner) : nullptr;
}

void follow_from_compositor(CompositorContext* c) { playlist_follow_player(c, 1); }

// The layer picked in the player's last composition, or none.
const ColumnLayer* picked_layer(const PlayerWindow* p) {
  // The sign is tested before the cast, since a negative row would turn into a huge unsigned
  // index.
  if (!p->rows || p->composed_row < 0 || uint32_t(p->composed_row) >= p->row_count) return nullptr;
  return p->rows[p->composed_row].layer;
}

void follow_from_player(PlayerFrameCallback* self, PlayerWindow* p, int32_t) {
  if (self->data) playlist_follow_player(&p->context, 0);
}

// The scene of a row's entry with one reference, loaded when it is not; none when it cannot be.
SceneRecord* scene_take(PlaylistWindow* w, SceneEntry* entry) {
  if (entry->scene) {
    scene_retain(entry->scene);
    return entry->scene;
  }
  // Set before the load, so that items_build calls playlist_movie_refind after its loop whether
  // the load succeeds or not.
  w->flags |= kPlaylistLoading;
  PlaylistServices* s = playlist_services();
  SceneRecord* scene = s->scene_load ? s->scene_load(entry, w->movie) : nullptr;
  if (!scene) return nullptr;
  scene_attach_view(scene, entry, w->movie, 0);
  if (scene->flags & 0x200) {
    if (s->scene_notice) s->scene_notice(entry);
    scene->flags &= ~uint64_t(0x200);
  }
  return scene;
}

// One pass over the selected rows; 1000 when an item could not be had.
Status items_build(PlaylistWindow* w, int32_t mode, CompositorEntry** out) {
  *out = nullptr;
  // tail points at the link to fill next, at first the caller's head, so items keep the row order
  // and the first needs no case of its own.
  CompositorEntry** tail = out;
  const uint32_t first = w->select_first;
  PlaylistRow* row = row_at(w, first);
  if (!row || (row->flags & kPlaylistRowEnd)) return STATUS_OK;
  MessageRequest* progress = progress_open(w, mode == 0 ? kLoadPlayText : kLoadRenderText);
  const uint32_t count = w->select_end > first ? w->select_end - first : 1;
  Status result = STATUS_OK;
  uint32_t done = 0;
  // The pass stops at the first row whose scene or x-sheet cannot be had. The items made before it
  // are kept and the answer is still 0; only failed memory gives an error.
  for (; row && row->index < w->select_end && !(row->flags & kPlaylistRowEnd); row = row->next) {
    if (!row->scene) {
      w->flags |= kPlaylistLoading;
      break;
    }
    SceneRecord* scene = scene_take(w, row->scene);
    if (!scene) {
      w->flags |= kPlaylistLoading;
      break;
    }
    XsheetRecord* xsheet = xsheet_find_by_name(scene, row->xsheet_name);
    if (!xsheet) {
      // No item will carry this reference, so it is given back here.
      scene_release(scene);
      w->flags |= kPlaylistLoading;
      break;
    }
    auto* item = static_cast<CompositorEntry*>(std::calloc(1, sizeof(CompositorEntry)));
    if (!item) {
      scene_release(scene);
      result = STATUS_NO_MEMORY;
      break;
    }
    compositor_entry_init(item);
    item->xsheet = xsheet;
    item->playlist_row = row->index;
    item->playlist_scene_key = row->scene->key;
    item->playlist_scene_id = row->scene->scene_id;
    item->flags |= kEntryMovieRate;
    item->playlist_owner = w;
    if (mode == 0) item->length_callback = playlist_item_length_check;
    *tail = item;
    tail = &item->next;
    progress_set(progress, ++done, count);
  }
  // The refind waits until the loop has left the row chain. If the rows change meanwhile,
  // kPlaylistRowsChanged makes playlist_items_load take another pass.
  if (w->flags & kPlaylistLoading) {
    w->flags &= ~kPlaylistLoading;
    playlist_movie_refind(w);
  }
  if (progress) message_window_close(progress, 0);
  return result;
}

}  // namespace

bool playlist_playing(const PlaylistWindow* w) { return w->player.open; }

// Builds into a local list and swaps it in at the end, so a failure leaves the player and
// play_items untouched. Each pass drops the items of the one before. The loop ends once a pass
// leaves kPlaylistRowsChanged clear; after the fourth the last list is taken as it stands.
Status playlist_items_load(PlaylistWindow* w, int32_t mode) {
  CompositorEntry* items = nullptr;
  for (int pass = 0; pass < kLoadPasses; ++pass) {
    playlist_items_release(&items, w, 0);
    w->flags &= ~(kPlaylistRowsChanged | kPlaylistLoading);
    const Status status = items_build(w, mode, &items);
    if (status != STATUS_OK) {
      playlist_items_release(&items, w, 0);
      return status;
    }
    if (!(w->flags & kPlaylistRowsChanged)) break;
  }
  playlist_items_time(items);
  // The player is given the new items, or stopped when there are none, before the old ones are
  // freed; in the other order it would be left with freed entries.
  if (w->player.open) {
    if (items)
      player_entries_set(&w->player, items);
    else
      player_stop(&w->player);
  }
  playlist_items_release(&w->play_items, w, 0);
  w->play_items = items;
  return STATUS_OK;
}

// hold must match what the maker of the list added to handler_use_count: 0 for the window's items,
// 1 for a render job's copies. With a null window no progress is shown.
void playlist_items_release(CompositorEntry** list, PlaylistWindow* w, uint32_t hold) {
  uint32_t last_holders = 0;
  for (CompositorEntry* i = *list; i; i = i->next)
    if (i->xsheet && i->xsheet->scene && i->xsheet->scene->reference_count <= 1) ++last_holders;
  MessageRequest* progress = w && last_holders > kQuietRelease ? progress_open(w, kFreeingText) : nullptr;
  uint32_t freed = 0;
  while (CompositorEntry* item = *list) {
    *list = item->next;
    SceneRecord* scene = item->xsheet ? item->xsheet->scene : nullptr;
    if (scene) {
      // Read before scene_release, after which the scene may be gone.
      const bool last = scene->reference_count <= 1;
      if (scene->handler_use_count >= hold) scene->handler_use_count -= hold;
      scene_release(scene);
      if (last) progress_set(progress, ++freed, last_holders);
    }
    std::free(item);
  }
  if (progress) message_window_close(progress, 0);
}

void playlist_player_goto(PlaylistWindow* w, uint32_t row) {
  if (!w->player.open) return;
  CompositorEntry* item = w->play_items;
  while (item && item->playlist_row != row) item = item->next;
  if (!item) return;
  CompositorContext* c = &w->player.context;
  if (c->current_entry) c->current_entry->flags &= ~kEntryCurrent;
  c->current_entry = nullptr;
  c->start_entry = item;
  // The goto lands just past the transition: start 100, length 50 and transition 10 give frame
  // 110. A transition as long as the item would lead out of it, so then the start is used.
  const uint32_t frame = item->transition_length < item->length ? item->start + item->transition_length : item->start;
  view_goto_frame(&w->player, frame);
}

// With phase 1 the list moves only when the frame has left the current row's item. With 0 or below
// the x-sheet windows are moved first, and the current item is likewise kept while the frame lies
// in it, so overlapping items do not make the cursor jump between rows.
void playlist_follow_player(CompositorContext* c, int32_t phase) {
  PlaylistWindow* w = window_of_context(c);
  if (!w || !w->play_items) return;
  const uint32_t frame = c->frame;
  CompositorEntry* current = nullptr;
  for (CompositorEntry* i = w->play_items; i; i = i->next)
    if (i->playlist_row == w->current_row) current = i;
  if (phase <= 0) {
    PlaylistServices* s = playlist_services();
    // The picked layer's column takes the cursor in the windows of its own x-sheet.
    const ColumnLayer* picked = picked_layer(&w->player);
    const XsheetRecord* picked_xsheet = picked && picked->entry ? picked->entry->xsheet : nullptr;
    // Only the items the frame lies in: another item's frame would lie outside its x-sheet.
    for (CompositorEntry* i = w->play_items; i && s->xsheets_follow; i = i->next) {
      if (i->flags & kItemSkipped) continue;
      if (frame < i->start || frame >= i->start + i->length) continue;
      // The timeline frame is turned into a frame of the x-sheet: with start 100 and in_point 20,
      // frame 110 gives 110 + 20 - 100 = 30.
      s->xsheets_follow(i->xsheet, i->xsheet == picked_xsheet ? picked->level : nullptr,
                        frame + i->in_point - i->start, phase);
    }
  } else if (current && frame >= current->start && frame < current->start + current->length) {
    return;
  }
  CompositorEntry* chosen = phase <= 0 ? current : nullptr;
  if (!chosen || frame < chosen->start || frame >= chosen->start + chosen->length) {
    uint32_t best = UINT32_MAX;
    for (CompositorEntry* i = w->play_items; i; i = i->next) {
      // Counts the frames left in the item, so the one that ends soonest wins. An item already
      // over wraps to a huge number: at frame 60, items 0..49 and 40..99 give 4294967285 and 39,
      // and the second is chosen; at frame 45 they give 4 and 54, and the first is.
      const uint32_t to_end = i->start + i->length - frame - 1;
      if (to_end < best) {
        best = to_end;
        chosen = i;
      }
    }
  }
  if (!chosen) return;
  c->start_entry = chosen;
  if (chosen->playlist_row != w->current_row) {
    w->current_row = chosen->playlist_row;
    w->list_value.choice = w->current_row;
    if (w->built) list_select_row(&w->list, w->current_row);
    playlist_options_show(w, nullptr, false);
  }
}

void playlist_items_follow_edit(PlaylistWindow* w, bool rebuild) {
  if (!w->player.open) return;
  if (rebuild) {
    playlist_items_load(w, 0);
    return;
  }
  // When the items cannot be retimed the player is left without entries, while the window goes on
  // holding them.
  if (playlist_items_time(w->play_items) != STATUS_OK) player_entries_set(&w->player, nullptr);
}

void playlist_play(PlaylistWindow* w) {
  // The last row is the end row and no entry, so n is the number of entries; a list without rows
  // gives 0.
  const uint32_t n = w->row_count ? w->row_count - 1 : 0;
  if (w->player.open) {
    // An open player is closed and opened again below on the items the window already holds,
    // without building them anew.
    player_close(&w->player);
  } else if (w->select_first < w->select_end && w->select_first < n) {
    if (playlist_items_load(w, 0) != STATUS_OK) return;
  } else if (w->current_row < n) {
    // items_build reads only the selection, so without one the current row is made the selection.
    w->select_first = w->current_row;
    w->select_end = w->current_row + 1;
    w->flags |= kPlaylistRowsChanged;
    if (w->built) list_update(&w->list);
    if (playlist_items_load(w, 0) != STATUS_OK) return;
  }
  if (!w->play_items) return;
  if (open_player(&w->player, w->play_items, &w->window, 0, 0, 0) != STATUS_OK) return;
  CompositorContext* c = &w->player.context;
  c->start_callback = follow_from_compositor;
  c->flags |= kContextStartCallback;
  // The callback record lives in the window and the player gets only its address, so the window
  // must outlive the player's use of it.
  w->follow_callback = PlayerFrameCallback{follow_from_player, w};
  w->player.frame_callback = &w->follow_callback;
  uint32_t row = w->select_first;
  // The selection may begin on the end row or past it when held items are played again; the cursor
  // is then pulled back to the last entry.
  if (row >= n && n) row = n - 1;
  w->current_row = row;
  w->list_value.choice = row;
  if (w->built) list_select_row(&w->list, row);
  playlist_options_show(w, nullptr, false);
}
