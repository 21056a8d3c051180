// The scene loads' request checks and transfer mark.
#include "formats/scene_load_mark.h"

#include "files/message_request.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"

// Decides whether a scene load may start and holds the scene while it runs. scene_load_target
// finds the request's scene and refuses one whose handler_use_count is not zero. scene_load_mark
// raises that count, and scene_load_unmark must follow once for each mark.
Status scene_load_target(const FileTransfer* t, uint32_t busy_text, SceneRecord** scene,
                         XsheetRecord** xsheet) {
  *scene = nullptr;
  *xsheet = nullptr;
  if (!(t->flags & (kFileScene | kFileXsheet)) || (t->flags & (kFileReads | kFileWrites)) != kFileReads) {
    return STATUS_DENIED;
  }
  if (!t->object) return STATUS_DAMAGED;
  if (t->flags & kFileXsheet) {
    *xsheet = static_cast<XsheetRecord*>(t->object);
    *scene = (*xsheet)->scene;
  } else {
    *scene = static_cast<SceneRecord*>(t->object);
  }
  if (!*scene) return STATUS_DAMAGED;
  if ((*scene)->handler_use_count != 0) {
    message_show(busy_text);
    return STATUS_REFUSED;
  }
  return STATUS_OK;
}

void scene_load_mark(SceneRecord* scene) {
  scene->handler_use_count += 1;
  scene->flags |= kSceneLoading;
  scene_retain(scene);
}

void scene_load_unmark(SceneRecord* scene) {
  scene->handler_use_count -= 1;
  scene->flags &= ~kSceneLoading;
  // Comes last, since this may be the reference that keeps the scene alive.
  scene_release(scene);
}
