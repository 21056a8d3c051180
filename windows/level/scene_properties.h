// The scene properties of the scene list: the information window of the selected scenes, or
// their thumbnails rebuilt. Until the properties window is built it says so in a message.
#pragma once
#include <cstdint>

struct SceneListDialog;

// Remake 0 shows the properties of the dialog's selected scenes; 1 rebuilds their thumbnails.
void scene_properties(SceneListDialog* dialog, int32_t remake);
