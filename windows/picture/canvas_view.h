// The picture window's canvas view: the visible part of the picture for the zoom level, the
// field shape and "Align pixels", kept in step with the level window's scroll bars, the view
// scroller and the framebuffer view's display size; the view actions of keys and the wheel
// (scrolling, zoom steps, the nine zoom presets, the whole field) and panning by dragging.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MessageRecord;
struct PictureWindow;
struct PictureWindowState;

// View action codes.
constexpr uint32_t kActionLeft = 6, kActionUp = 7, kActionRight = 8, kActionDown = 9;
constexpr uint32_t kActionScrollLeft = 0x1001, kActionScrollUp = 0x1002, kActionScrollRight = 0x1003,
                   kActionScrollDown = 0x1004;
constexpr uint32_t kActionZoom = 0x2002, kActionZoomIn = 0x2003, kActionZoomOut = 0x2004;
constexpr uint32_t kActionZoom1 = 0x2005, kActionZoom9 = 0x200D, kActionZoomFull = 0x80000;

// Bit of display_flags: a drag over the canvas zooms instead of panning.
constexpr uint32_t kDisplayDragZooms = 0x400;

// Mode -1 keeps the visible size and only re-places and re-announces it; 0 recomputes and
// notifies every gadget whose value changed; a positive mode recomputes silently.
void picture_view_scroll_update(PictureWindowState* state, int32_t mode);
// Makes every visible picture pixel a whole number of screen pixels: 41487 when the visible
// size or the display size changed, else 0.
Status canvas_align_pixels(PictureWindow* window, int32_t visible_width, int32_t visible_height);
// 0 when handled (or a zero step), 9 when the message is no input or nothing can move.
Status canvas_view_action(PictureWindow* window, MessageRecord* message, uint32_t code);
// A key or wheel message looked up in the variant's key bindings and run as a view action:
// true when the view took it.
bool canvas_view_key(PictureWindow* window, MessageRecord* message);
// point: window coordinates in, picture pixels out; 41487 when it did not move against the last
// point, else 0.
Status canvas_drag_pan(PictureWindow* window, int32_t* point);
// The level window's scroll bars moved: the visible window follows them.
void canvas_scroll_bars_changed(PictureWindow* window);
// A new zoom level from the zoom slider or an action: 9 when it is the present one.
Status canvas_zoom_set(PictureWindow* window, int32_t zoom, const MessageRecord* message);
// Copies the view's placement into the fields the point mapping and the overlays read.
void canvas_view_mapping_sync(PictureWindow* window);
