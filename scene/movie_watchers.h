// Movie watchers: windows that show movies learn of changes of the movie database through one
// global watcher list; windows that show a scene learn when an attribute of its movie changes.
// Also the re-application of a movie's level templates to its open scenes, the binding of a
// loaded scene to its movie's scene entry and the refresh of the entry's change date.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MovieRecord;
struct SceneRecord;
struct SceneEntry;
struct XsheetRecord;

// Codes of movie_notify.
constexpr int32_t kMovieSettingsChanged = 0;
constexpr int32_t kMovieScenesChanged = 1;
constexpr int32_t kMovieDeleted = 2;
constexpr int32_t kMovieCreated = 3;
constexpr int32_t kMovieListRead = 4;
constexpr int32_t kMovieDeviceChanged = 5;

struct MovieWatcher {
  MovieWatcher* next;
  MovieWatcher* previous;
  MovieWatcher** back_link;
  uintptr_t word;  // the caller's own
  void (*callback)(MovieWatcher* watcher, MovieRecord* movie, int32_t code);
};

void movie_watcher_init(MovieWatcher* watcher);
void movie_watcher_add(MovieWatcher* watcher);
// Unlinks the watcher (when linked).
void movie_watcher_remove(MovieWatcher* watcher);
void movie_watchers_reset();

void movie_notify(MovieRecord* movie, int32_t code);
void movie_notify_views(MovieRecord* movie, uint8_t tag, uint8_t subtag);
void movie_templates_apply(MovieRecord* movie, SceneRecord* scene);
void xsheets_apply_templates(XsheetRecord* first);
Status scene_attach_view(SceneRecord* scene, SceneEntry* entry, MovieRecord* movie, int notify);
Status scene_date_refresh(SceneRecord* scene);
