// The camera row's path and the scene's mover items: taking a mover item over (edited in place,
// or copied into the camera row's temporary path), starting a new temporary path at a point,
// storing the camera row's path as a named mover item ("Capture") and converting a path into a
// position series after the user confirms ("Convert to points"). Each records its undo steps.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "windows/camera/camera_window_state.h"

struct MessageRequest;

// keep 1: the item becomes the one edited in place; keep 0: its attributes are copied into the
// temporary path (the path there before is recorded first).
void mover_take_over(CameraWindowState* state, ObjectId item, bool keep);
// 0, or 1000 when the path's record cannot be had (the temporary path is then left empty).
Status temp_path_start(CameraWindowState* state, double x, double y);
// 0, or 9 when the current row is not a mover row. A failed copy or undo step leaves the target
// item as it was and tells the user.
Status mover_capture(CameraWindowState* state);
// The view's flash after a capture: drawn lit for two ticks of its timer (a running flash
// starts again), then drawn as before; the tick comes as the level window's timer message.
void camera_view_flash(CameraWindowState* state);
void camera_view_flash_tick(CameraWindowState* state);
// Stops a running flash (the content closes).
void camera_view_flash_stop(CameraWindowState* state);
// A level row whose cell shows a mover item, when the row is to be read again: the key and key
// span from the layer's cell run, whether the cell's key pair is a range, and for an interlaced
// cell its number of fields (which "Convert to points" counts keys by).
void level_mover_row_read(CameraWindowState* state, const ColumnLayer* layer);
// Whether the camera row holds a path drawn since it was last stored ("Capture") or taken over:
// closing the window would lose it.
bool temp_path_unstored(const CameraWindowState* state);
// Frees the copy of the path last stored (the content closes).
void stored_path_free(CameraWindowState* state);
// Asks whether to close the window (or show another content, as the level window's leave mode
// says) and lose the path not stored; "Close" or "Continue" does it.
void close_unstored_question(CameraWindowState* state);
// Asks whether to convert the current path into a position series.
void convert_points_question(CameraWindowState* state);
void convert_points_answer(MessageRequest* request, int32_t answer);
