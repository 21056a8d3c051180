// Template creation and removal behind the movie's change check, and the shared-level notice
// with its answers.
#include "windows/level/shared_level_notice.h"

#include <cstdlib>
#include <cstring>

#include "capture/level_template_file.h"
#include "display/draw_target.h"
#include "files/message_request.h"
#include "foundation/log.h"
#include "scene/attribute_chain.h"
#include "scene/movie_record.h"
#include "scene/movie_watchers.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "windows/level/scene_opening.h"

namespace {

constexpr int32_t kSyncCompare = 0, kSyncRevert = 1, kSyncUpdate = 2, kSyncDisable = 3;
constexpr uint32_t kNoticeButtons[4] = {kTextUpdateTemplate, kTextDisableSharing, kTextRevert, 0};

// An open notice: its request, the watcher on its level, the level.
struct SharedNotice {
  SharedNotice* next;
  SharedNotice* previous;
  SharedNotice** back_link;
  MessageRequest* request;
  LevelWatcher* watcher;
  ColumnEntry* level;
};
SharedNotice* g_notices = nullptr;
SceneListDialog* g_guard = nullptr;

// The movie may be changed: the rights and the typed password, before anything is touched.
bool change_allowed(MovieRecord* movie, SceneListDialog* dialog) {
  const Status s = movie_change_check(dialog, movie, 0);
  return s == STATUS_OK;
}

SharedNotice* notice_of(const ColumnEntry* level) {
  for (SharedNotice* n = g_notices; n; n = n->next) {
    if (n->level == level) return n;
  }
  return nullptr;
}

void notice_free(SharedNotice* n) {
  list_unlink(n);
  if (n->watcher) level_watcher_free(n->watcher);
  std::free(n);
}

// The answer: "Update template" writes the level's values into its template record, "Disable
// sharing" stops sharing the differing settings; anything else puts the template's values back.
void answered(MessageRequest* request, int32_t answer) {
  auto* n = static_cast<SharedNotice*>(request->data);
  request->data = nullptr;
  if (!n) return;
  ColumnEntry* level = n->level;
  notice_free(n);
  if (answer == 1) {
    // The template belongs to the movie: refused, the level keeps its change and the template
    // its values, and the next change asks again.
    MovieRecord* movie = level_movie(level);
    if (!movie || !change_allowed(movie, g_guard)) return;
    if (level_template_sync(level, kSyncUpdate) != STATUS_OK) {
      templates_changed(movie, level_scene(level), g_guard);
    }
  } else if (answer == 2) {
    level_template_sync(level, kSyncDisable);
  } else {
    level_template_sync(level, kSyncRevert);
  }
}

// The level goes away while its notice is open: the notice closes as dismissed.
void level_gone(LevelWatcher* watcher) {
  for (SharedNotice* n = g_notices; n; n = n->next) {
    if (n->watcher != watcher) continue;
    n->watcher = nullptr;
    n->level = nullptr;
    MessageRequest* r = n->request;
    r->data = nullptr;
    notice_free(n);
    message_window_close(r, 0);
    return;
  }
}

// The notice could not be shown: the level is reverted and the user told so.
void reverted_untold(ColumnEntry* level, const char* why) {
  log_error(why);
  level_template_sync(level, kSyncRevert);
  message_show(kTextSharedReverted);
}

}  // namespace

SceneRecord* level_scene(const ColumnEntry* level) {
  if (level->xsheet && level->xsheet->scene) return level->xsheet->scene;
  return level->column ? level->column->owner : nullptr;
}

void templates_changed(MovieRecord* movie, SceneRecord* scene, SceneListDialog* dialog) {
  movie_notify_views(movie, '+', 0);
  // The templates are the movie's own chain, changed in memory: written with the other
  // station's template changes merged in, so both are kept.
  if (scene && scene->entry) movie_chain_write(movie, dialog);
}

MovieRecord* level_movie(const ColumnEntry* level) {
  SceneRecord* scene = level ? level_scene(level) : nullptr;
  return scene ? scene->movie : nullptr;
}

Status level_template_make(ColumnEntry* level, char* name, int32_t by_structure,
                           SceneListDialog* dialog) {
  MovieRecord* movie = level_movie(level);
  if (!movie) return STATUS_DENIED;
  size_t n = std::strlen(name);
  while (n && (name[n - 1] == ' ' || name[n - 1] == '\t')) name[--n] = 0;
  if (!n) {
    message_show(kTextTemplateNoName);
    return STATUS_DAMAGED;
  }
  if (level_template_find(movie, name)) {
    message_show(kTextTemplateNameExist);
    return STATUS_EXISTS;
  }
  if (!change_allowed(movie, dialog)) return kRefusedByRights;
  const Status s = level_template_create(level, name, by_structure);
  if (s != STATUS_OK) return s;
  templates_changed(movie, level_scene(level), dialog);
  return STATUS_OK;
}

Status level_template_remove(MovieRecord* movie, uint32_t index, ColumnEntry* level,
                             SceneListDialog* dialog) {
  if (!movie) return STATUS_FAILED;
  AttributeRecord* before = nullptr;
  AttributeRecord* found = nullptr;
  uint32_t i = 0;
  for (MemHandle h = movie->attributes; h;) {
    auto* record = attribute_record(h);
    if (record->tag == '+' && record->subtag == 1 && i++ == index) {
      found = record;
      break;
    }
    before = record;
    h = record->next;
  }
  if (!found) return STATUS_FAILED;
  if (!change_allowed(movie, dialog)) return kRefusedByRights;
  attribute_remove(&movie->attributes, found, before);
  templates_changed(movie, level ? level_scene(level) : nullptr, dialog);
  return STATUS_OK;
}

void shared_level_notice(ColumnEntry* level, WindowRecord* parent) {
  if (!level || level_template_sync(level, kSyncCompare) == STATUS_OK || notice_of(level)) return;
  auto* n = static_cast<SharedNotice*>(std::calloc(1, sizeof(SharedNotice)));
  LevelWatcher* watcher = n ? level_watcher_new(level) : nullptr;
  if (!watcher) {
    std::free(n);
    reverted_untold(level, "shared level: no memory for the notice");
    return;
  }
  n->watcher = watcher;
  n->level = level;
  watcher->destroy = level_gone;
  list_link_head(&g_notices, n);
  MessageRequest* r = message_request_new();
  if (!r) {
    notice_free(n);
    reverted_untold(level, "shared level: no memory for the notice");
    return;
  }
  n->request = r;
  r->text_id = kTextSharedTemplate;
  r->flags = MESSAGE_ICON_QUESTION;
  r->button_ids = kNoticeButtons;
  r->completion = answered;
  r->data = n;
  r->parent = parent;
  if (message_open(r, 0) != STATUS_OK) {
    r->data = nullptr;
    r->completion = message_no_reply;
    message_window_close(r, 0);
    notice_free(n);
    reverted_untold(level, "shared level: the notice window cannot be opened");
    return;
  }
  display_bell();
}

void shared_level_notice_guard(SceneListDialog* dialog) { g_guard = dialog; }

void shared_level_notices_close() {
  while (SharedNotice* n = g_notices) message_window_close(n->request, 0);
}
