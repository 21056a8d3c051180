// The camera window following its owner: the frame and the level the owner's cursor is on become
// the frame the view shows and the row the window edits, once when the view is first composed in
// exposure sheet mode and whenever the owner's cursor moves.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ColumnEntry;
struct LevelWindow;

// The owner's current cell: its level (none when the item there is not a level) and its frame.
// False when the owner names no item. None installed: the window has no owner to follow.
struct CameraFollowHooks {
  bool (*current)(LevelWindow* window, ColumnEntry** level, uint32_t* frame);
};
void camera_follow_hooks_install(const CameraFollowHooks* hooks);
// The installed hooks, or none.
const CameraFollowHooks* camera_follow_hooks();

// Follows the owner's cell; the frame is clamped to the scene's last frame. Mode 0 changes the
// window silently, any other mode also asks for an idle pass, and mode 2 looks the level's row up
// even while a row without a layer (the overlay or camera row) is selected. 0, or
// STATUS_REFUSED when the owner names no item (nothing changes).
Status camera_window_frame_sync(LevelWindow* window, int32_t mode, int32_t unused);
