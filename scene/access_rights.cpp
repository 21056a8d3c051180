// Access checks against the user lists of movies.
#include "scene/access_rights.h"

#include "files/rights_file.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"

namespace {
// Decides what the logged-in user may do by matching the login name against name lists, where an
// absent or empty list matches nobody. Ownership is tested first, so an owner who is also on the
// disabled list still gets in.
bool listed(const char* list, int32_t* group) {
  return list && list[0] && name_list_match(login_name(), list, group) == STATUS_OK;
}

bool owner(const MovieRecord* movie) {
  return name_list_match(login_name(), nullptr, nullptr) == STATUS_OK || listed(movie->owners, nullptr);
}
}  // namespace

Status object_access_check(const MovieRecord* movie, int32_t mode) {
  if (owner(movie)) return STATUS_OK;
  if (listed(movie->disabled, nullptr)) return STATUS_DENIED;
  if (mode == kAccessView) return STATUS_OK;
  if (mode == kAccessChange) return listed(movie->readers, nullptr) ? STATUS_DENIED : STATUS_OK;
  // Settings, and any mode not named above, are left to owners.
  return STATUS_DENIED;
}

uint32_t movie_user_slot(const MovieRecord* movie) {
  if (!movie->readers || !movie->readers[0] || owner(movie) || listed(movie->disabled, nullptr)) {
    return 0;
  }
  int32_t group = 0;
  if (!listed(movie->readers, &group)) return 0;
  return group >= 0 && group + 1 <= 254 ? uint32_t(group + 1) : 0;
}

void scene_entry_mark_own(SceneRecord* scene, const SceneEntry* entry, const MovieRecord* movie) {
  // Bits 5 to 12 of the entry flags hold its slot. The scene flag is only set here, not cleared,
  // when the slots differ.
  const uint32_t slot = (entry->flags >> 5) & 0xFF;
  if (slot == movie_user_slot(movie)) scene->flags |= kSceneOwnSlot;
}

bool movie_admits_scene(const SceneRecord* scene) {
  return scene && scene->movie && (scene->movie->render[1] & 0x1) && (scene->flags & kSceneOwnSlot);
}
