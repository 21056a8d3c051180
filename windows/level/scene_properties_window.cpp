// The scene properties' "not available" answer until the properties window and the thumbnail
// build exist.
#include "windows/level/scene_properties.h"

#include "windows/unavailable_notice.h"

void scene_properties(SceneListDialog*, int32_t remake) {
  unavailable_notice(remake ? "scene thumbnails: not available yet"
                            : "scene properties: not available yet");
}
