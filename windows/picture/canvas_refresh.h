// The one way the picture window brings its canvas view up to date: a request marks a redraw
// and starts the level window's polling; the next idle poll composes the visible window of the
// canvas into the view through canvas_render. Also the table of the window's services that the
// canvas engine calls (view fit, drawing).
#pragma once
#include <cstdint>

#include "foundation/rect.h"

struct PictureWindow;
struct PictureWindowHooks;

// Flags of canvas_refresh.
constexpr uint32_t kRefreshPoll = 0;
constexpr uint32_t kRefreshParameters = 1;    // rebuild the capture tables and parameter bytes
constexpr uint32_t kRefreshFrameSize = 2;     // recompute the capture frame size
constexpr uint32_t kRefreshScrollSilent = 4;  // with kRefreshScroll: no notifications
constexpr uint32_t kRefreshScroll = 8;        // update the scroll state first
constexpr uint32_t kRefreshRequest = 0x10;    // only ask for a redraw
constexpr uint32_t kRefreshNoRedraw = 0x20;   // ask for nothing, start no polling

// Answers 1 when a live frame was shown in the poll, else 0.
int32_t canvas_refresh(PictureWindow* window, uint32_t flags);
// Composes and draws the present canvas at once: false when the view is hidden, busy or there is
// no memory for the compose buffer (then the canvas stays as it was and the log says so).
bool canvas_compose(PictureWindow* window);
// Draws the canvas rows that a running stroke changed (rows, in canvas pixels) into the view
// drawn last: false when that view cannot be reused (then the whole view is to be composed).
bool canvas_compose_rows(PictureWindow* window, const Rect& rows);
// The hook table the picture window puts into its state.
const PictureWindowHooks* canvas_window_hooks();
