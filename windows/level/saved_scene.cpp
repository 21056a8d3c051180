// A scene's save read into a scene record of its own.
#include "windows/level/saved_scene.h"

#include "files/message_request.h"
#include "foundation/text_tables.h"
#include "scene/scene_files.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "windows/level/scene_opening.h"

namespace {

// The new record reads the same file as the scene: its handler, options and path texts.
bool external_file_take(SceneRecord* saved, const SceneRecord* current) {
  saved->flags |= kSceneExternalFile;
  saved->external.handler = current->external.handler;
  // The four options are copied by value, whereas the texts below go through name_buffer_set,
  // which can fail.
  for (int i = 0; i < 4; ++i) saved->external.options[i] = current->external.options[i];
  if (!name_buffer_set(&saved->external.path, current->external.path)) return false;
  // A missing option text counts as success; only a copy that fails makes the result false, and
  // the caller then releases the half-filled record.
  return !current->external.option_text || name_buffer_set(&saved->external.option_text, current->external.option_text);
}

}  // namespace

SceneRecord* saved_scene_load(SceneRecord* current, bool previous, WindowRecord* progress) {
  const bool external = (current->flags & kSceneExternalFile) != 0;
  // An external scene needs just a path, any other both a movie and a nonzero scene number;
  // otherwise the result is null with no message.
  if (external ? !current->external.path : !current->movie || !current->scene_number) return nullptr;
  SceneRecord* saved = scene_record_new();
  if (!saved) {
    message_show(kTextNoMemoryForOperation);
    return nullptr;
  }
  // This one reference passes to the caller on success, so each failure path from here on has to
  // release it.
  scene_retain(saved);
  saved->movie = current->movie;
  if (external) {
    if (!external_file_take(saved, current)) {
      scene_release(saved);
      message_show(kTextNoMemoryForOperation);
      return nullptr;
    }
  } else {
    saved->movie_number = current->movie_number;
    saved->scene_number = current->scene_number;
  }
  const Status status = scene_load(saved, current->name ? current->name : "", progress,
                                   kSceneLoadNoFallback | (previous ? kSceneLoadFromPrevious : 0));
  if (status == STATUS_OK) return saved;
  if (status == STATUS_NO_MEMORY) {
    message_show(kTextNoMemoryForOperation);
  } else {
    // External is tested first, so an external scene with previous set gets the path notice, not
    // the backup one.
    const uint32_t notice = external   ? kNoticeLoadFailed | kNoticeWithPath
                            : previous ? kNoticeLoadFailed | kNoticeBackupFirst
                                       : kNoticeLoadFailed;
    // The notice is handed the new record, so the release has to come after it.
    scene_notice(nullptr, saved, notice);
  }
  scene_release(saved);
  return nullptr;
}
