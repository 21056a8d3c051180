// Movie watchers, the views of a movie's scenes, level templates and scene entry binding.
#include "scene/movie_watchers.h"

#include <cstring>

#include "foundation/clock.h"
#include "scene/attribute_chain.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"

namespace {
// Head of the list movie_notify walks. Watchers are their owners' own records, so an owner calls
// movie_watcher_remove before the record's memory goes.
MovieWatcher* g_watchers = nullptr;

bool has_template_set(const MovieRecord* movie) {
  return attribute_find_exact(movie->attributes, '+', 1) != nullptr;
}

// A scene belongs to a movie through scene.movie, which scene_attach_view sets. Records without a
// block and scenes being destroyed are passed over.
template <class Call>
void live_scenes_of(const MovieRecord* movie, Call call) {
  for (SceneBlock* block = scene_blocks_first(); block; block = block->next) {
    for (SceneRecord& scene : block->records) {
      if (scene.block && scene.movie == movie && !(scene.flags & kSceneDestroying)) call(&scene);
    }
  }
}

void templates_apply_all(const MovieRecord* movie) {
  live_scenes_of(movie, [](SceneRecord* scene) { xsheets_apply_templates(scene->xsheets); });
}

bool catalogue_names_scene(const SceneEntry* entry, const SceneRecord* scene) {
  return entry->catalogue && scene->name && std::strcmp(entry->catalogue, scene->name) == 0;
}
}  // namespace

void movie_watcher_init(MovieWatcher* watcher) {
  watcher->back_link = nullptr;
  watcher->word = 0;
  watcher->callback = nullptr;
}

void movie_watcher_add(MovieWatcher* watcher) { list_link_head(&g_watchers, watcher); }
void movie_watcher_remove(MovieWatcher* watcher) { list_unlink(watcher); }
void movie_watchers_reset() { g_watchers = nullptr; }

void movie_notify(MovieRecord* movie, int32_t code) {
  // The levels are synced before the watchers are told, so a callback finds them already matched
  // to the templates. A null movie skips this pass but still reaches the watchers.
  if (code == kMovieScenesChanged && movie && has_template_set(movie)) templates_apply_all(movie);
  watcher_walk(&g_watchers, [movie, code](MovieWatcher* watcher) {
    if (watcher->callback) watcher->callback(watcher, movie, code);
  });
}

// Sets the contents-changed flag even when no scene is open, which is why
// movie_templates_merged_tell saves that flag and puts it back. Here the views hear first and the
// templates follow, the reverse of movie_notify.
void movie_notify_views(MovieRecord* movie, uint8_t tag, uint8_t subtag) {
  movie->flags |= kMovieContentsChanged;
  live_scenes_of(movie, [movie, tag, subtag](SceneRecord* scene) {
    watcher_walk(&scene->watchers, [movie, tag, subtag](SceneWatcher* watcher) {
      if (watcher->numbered_message) watcher->numbered_message(watcher, 0, movie, tag, subtag);
    });
  });
  if ((tag == 0 || tag == '+') && has_template_set(movie)) templates_apply_all(movie);
}

// A given scene is synced without asking whether the movie holds templates; that test guards only
// the pass over a whole movie.
void movie_templates_apply(MovieRecord* movie, SceneRecord* scene) {
  if (scene) {
    xsheets_apply_templates(scene->xsheets);
  } else if (movie && has_template_set(movie)) {
    templates_apply_all(movie);
  }
}

void xsheets_apply_templates(XsheetRecord* first) {
  for (XsheetRecord* xsheet = first; xsheet; xsheet = xsheet->next) {
    for (ColumnEntry* level = xsheet->levels; level; level = level->next) {
      if (attribute_find_exact(level->attributes, '+', 2)) level_template_sync(level, 1);
    }
  }
}

Status scene_attach_view(SceneRecord* scene, SceneEntry* entry, MovieRecord* movie, int notify) {
  if (!movie) movie = current_movie_get();
  // A scene list never read would be written back without the scenes already in the cache.
  if (movie && !(movie->flags & kMovieScenesInMemory)) movie_cache_read(movie);
  // The scene that held this entry before must let go of it, or two scenes would point at the same
  // entry.
  if (SceneRecord* previous = entry->scene; previous && previous != scene) {
    previous->flags &= ~kSceneEntryMovedOff;
    previous->entry = nullptr;
    previous->movie_number = 0;
  }
  entry->scene = scene;
  entry->key = scene->movie_number;
  entry->scene_id = scene->scene_number;
  // The scene's stamp wins when it came from the file or the entry has no date yet (second
  // 0xFFFFFFFF); otherwise the entry's date is put on the scene.
  if ((scene->flags & kSceneStampFromFile) || entry->scene_date.second == 0xFFFFFFFFu) {
    entry->scene_date = scene->time_stamp;
  } else {
    scene->time_stamp = entry->scene_date;
  }
  scene->entry = entry;
  scene->movie = movie;
  // An entry already linked keeps its place, without a notification, when its catalogue name is
  // the scene's name. Otherwise it is unlinked and inserted again under the movie, or left
  // unlinked when there is no movie.
  if (entry->back_link) {
    if (movie && catalogue_names_scene(entry, scene)) {
      movie->flags |= kMovieSceneAttached | kMovieScenesInMemory;
      scene_entry_names_update(scene);
      return STATUS_OK;
    }
    list_unlink(entry);
  }
  if (!movie) return STATUS_OK;
  movie->flags |= kMovieSceneAttached | kMovieScenesInMemory;
  scene_entry_names_update(scene);
  movie_scene_entry_insert(movie, entry);
  if (notify) movie_notify(movie, kMovieScenesChanged);
  return STATUS_OK;
}

// Answers STATUS_NONE when the change date was moved and STATUS_OK when it stands as it was.
Status scene_date_refresh(SceneRecord* scene) {
  SceneEntry* entry = scene->entry;
  if (!entry) return STATUS_OK;
  if (!(scene->flags & kSceneModified) && entry->change_date.second != 0xFFFFFFFFu) return STATUS_OK;
  DateStamp now;
  date_now(&now);
  // The entry's dates are local: the stamp is shifted by the local offset from UTC.
  const int64_t local = int64_t(now.day) * 86400 + now.second + utc_offset();
  // Day 10, second 86000 with an offset of 3600 makes 953600 seconds, which is day 11, second
  // 3200.
  now.day = uint32_t(local / 86400);
  now.second = uint32_t(local % 86400);
  if (now.day == entry->change_date.day && now.second == entry->change_date.second) return STATUS_OK;
  entry->change_date = now;
  return STATUS_NONE;
}
