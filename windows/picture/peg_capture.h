// The Record variant's peg work: the "Rotate:" change with its mask exchange, the view markers
// of the peg points or the crop rectangle, the capture mask's undo (which brings back a peg
// configuration filed with it), the peg region kept while the field guides are on, and the peg
// modes of the live frame ("Test recognition", "Recognize pegs", "By pegs").
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct PictureWindow;

// Puts the choice r (0 .. 9) of "Rotate:" in force: leaving the field guides turns the region
// drawn under them into the peg mask (what the capture mask held before is filed for undo);
// the rotations without pegs drop the capture mask (filed for undo); the peg image goes unless
// a recognition mode follows; then the markers and the frame size follow.
void capture_rotation_change(PictureWindow* window, int32_t r);
// Turns the field guides off as a rotation change does (the region drawn under them becomes the
// peg mask).
void peg_guides_leave(PictureWindow* window);
// The view's markers: with "Configure pegs" the peg points (and the crop corners with cropping)
// on a configured frame fitted anew; else none, or the four crop corners with cropping outside
// "Test recognition". The peg modes 4 and 5 turn the field guides on.
void capture_markers_update(PictureWindow* window);
// Takes the capture mask's newest undo step back: 0 for a mask step, 102 for a peg
// configuration step (applied with "Configure pegs": pegs, frame and field shape), 9 when
// nothing is filed, else the failure of the load.
Status capture_mask_restore(PictureWindow* window);
// While the field guides are on: a peg mask of another size goes, and on entering, the peg
// mask takes a copy of the capture mask (the capture mask then holds the peg region drawn).
void peg_guides_masks_update(PictureWindow* window);
// With "Configure pegs", "Test recognition", "Original on pegs" and "Original" the view's field
// shape follows a live frame of fw x fh; with the last two the field shape parameter too.
void peg_aspect_follow(PictureWindow* window, int32_t fw, int32_t fh);
// "Configure pegs" and "Test recognition": the size a capture by the pegs would give a frame of
// fw x fh (the field within it, sized by "Field width", "Field height" and "Resolution") is kept
// for the info line, which is rebuilt when it changed; true then.
bool peg_field_size_update(PictureWindow* window, int32_t fw, int32_t fh);
// The peg modes 5 to 7 of a live frame of fw x fh: the frame's holes found within the capture
// mask (5, shown as the peg image) or the peg mask (6), or the configured frame (7), mapped into
// the canvas. False for the other modes or when the canvas cannot be had.
bool peg_frame_to_canvas(PictureWindow* window, const uint32_t* frame, int32_t fw, int32_t fh, uint32_t format);
// The configured peg frame from the peg points being dragged (and back after a fit).
void configured_frame_from_points(PictureWindow* window);
void configured_frame_to_points(PictureWindow* window);
