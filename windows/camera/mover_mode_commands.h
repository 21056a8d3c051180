// What the user does in the camera window: the command hook that turns keys, the frame's and
// the content's gadget events and the idle poll into mover edits, row and frame changes and view
// changes, and the view's pointer handling (panning and zooming by drag, picking and dragging
// points, handles and keys, freehand paths, nudges, Extend), with the pixel-to-field mapping.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "windows/camera/camera_window_state.h"

struct MessageRecord;

// The pointer messages of the view: a press off the markers (dragging set) or a release
// (dragging clear), a move during a press, and a press on a marker, which picks it.
constexpr uint32_t kPointerPress = 0x8000, kPointerMove = 2, kPointerClick = 0x100000;

// Mapping types of camera_view_point_to_field.
constexpr int32_t kPointViewUnits = 0, kPointView = 1, kPointDragSnapped = 2, kPointDrag = 3;

// The command hook of the level window while the camera window is its content.
int mover_mode_handler(MessageRecord* message);
// One key action of the window (an action code of the key map): notches of a repeated key or
// the wheel, the wheel's signed count, and the pointer (x, y) when the key event carries it.
// Answers 1 when the action was the window's.
int mover_mode_action(CameraWindowState* state, uint32_t action, int32_t notches, int32_t wheel,
                      bool pointer, int32_t x, int32_t y);

// A gadget event of the top row, the output buttons or the parameter panel (message may be
// null when a key action works the gadget); answers 1 when the code is one of theirs.
int mover_panel_event(CameraWindowState* state, uint32_t code, MessageRecord* message);
// The key actions that work a gadget of the panel; answers 1 when the action was one of them.
int mover_panel_action(CameraWindowState* state, uint32_t action);

// Pointer input on the view, with the pointer at window position (x, y) and the message's button
// and modifier flags.
Status camera_view_pointer_handler(CameraWindowState* state, uint32_t code, int32_t x, int32_t y,
                                   uint32_t flags);
// The view gadget's handler: markers and the pointer handling, then the view's own handling.
int camera_view_gadget_handler(MessageRecord* message, GadgetRecord* gadget);

// 0 when the window pixel lies inside the view, else 41487; *out is written either way.
Status camera_view_point_to_field(const CameraWindowState* state, int32_t x, int32_t y,
                                  CameraPoint* out, int32_t type);
Status freehand_path_finish(CameraWindowState* state);
// Appends a freehand point (field units) to the temporary path.
void freehand_point_append(CameraWindowState* state, double x, double y);
// with_point: the key event's pointer (x, y) in the window.
Status mover_path_extend_at(CameraWindowState* state, bool with_point, int32_t x, int32_t y);
// A point (paths) or key (key lists) added at the cursor by splitting there, as one undo step;
// key_mark sets the new one's "Key position", fixed_mark (paths) its "Fixed".
void mover_insert_at_cursor(CameraWindowState* state, bool key_mark, bool fixed_mark);
// Directions: 0 left, 1 right, 2 up, 3 down.
void mover_point_nudge(CameraWindowState* state, int32_t direction);
void level_placement_nudge(CameraWindowState* state, int32_t direction);
Status camera_overlay_picture_find(CameraWindowState* state, bool force);

// The window polls; its idle pass draws the view again, showing what the change selected.
void camera_view_poll(CameraWindowState* state);
// The common endings of an edit.
void mover_edit_notice(CameraWindowState* state);
void camera_redraw_request(CameraWindowState* state);
// The frame shown set in the frame bar and the frame input; the row is read again at the frame.
void camera_frame_controls_set(CameraWindowState* state, uint32_t frame);
void camera_frame_change(CameraWindowState* state, uint32_t frame);
// A mover property (code, value) at the current point or key, with its undo step.
Status mover_property_edit(CameraWindowState* state, uint32_t code, int32_t value);
// The current mover (the item being edited, else the temporary path) into the mover state.
void camera_mover_sync(CameraWindowState* state);
