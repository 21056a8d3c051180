// The tool side of the picture operations: the pointer steps of the current tool, the tool
// dispatch that operations end with, and the idle pass that shows a stroke being drawn.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct FramebufferView;
struct MessageRecord;
struct PictureWindow;
struct Rect;

// Press, drag, split and release of the current tool (steps 2, 1, 3, 0).
Status tool_gesture_step(PictureWindow* window, int32_t step);
// The current tool's step after an operation: the pen tools draw over the whole picture.
Status tool_dispatch(PictureWindow* window);
// Shows what the running gesture drew since the last pass.
void painting_idle(PictureWindow* window);
// The whole-picture key of the Paint variant outside a gesture: the tool's whole-picture step.
// True when the key was taken.
bool painting_key(PictureWindow* window, MessageRecord* message);
// The canvas view's overlay: the rubber band of a running gesture.
void canvas_overlay_draw(FramebufferView* view, const Rect* clip);
