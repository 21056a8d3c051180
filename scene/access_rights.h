// Who may look at a movie, change it or change its settings: the owner list of the rights file
// makes a user an owner of every movie, a movie's own owner list adds owners, its disabled list
// shuts users out and its read-only list lets users look without changing. A read-only user's
// group in that list is the slot of the scenes the user may still work on.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MovieRecord;
struct SceneRecord;
struct SceneEntry;

constexpr int32_t kAccessView = 0;
constexpr int32_t kAccessChange = 1;
constexpr int32_t kAccessSettings = 2;

// 0 allowed, 14 refused.
Status object_access_check(const MovieRecord* movie, int32_t mode);
// The logged-in user's group in the movie's read-only list + 1 (1..255), or 0.
uint32_t movie_user_slot(const MovieRecord* movie);
// Whether the movie admits changes to the scene although the user may not change the movie: the
// movie's flag for scenes of the user's own slot, and the scene of that slot.
bool movie_admits_scene(const SceneRecord* scene);
// Lets a read-only user work on a scene of the user's own slot (scene flag 0x4000).
void scene_entry_mark_own(SceneRecord* scene, const SceneEntry* entry, const MovieRecord* movie);
