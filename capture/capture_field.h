// The capture field and its pegs: where the field frame lies over the live frame, how it is
// fitted into the picture when an aspect changes, how the live frame maps into the captured
// picture, the crop frame and the handle points the view draws, and the picture's size, aspect
// and stored pegs read from the current picture item.
//
// Normalised coordinates: the origin at the picture's centre, y from -1 at the bottom edge to +1
// at the top, x in the same unit (the picture spans -F to +F, F its width-to-height ratio). The
// frame's right half-axis is R = r (V.y, -V.x), r the field's ratio; its corners C +- V +- R.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "image/image_descriptor.h"

struct PegFrame;
struct PictureWindowState;
struct ResampleRequest;

// Peg frame defaults: pegs (-0.6, -0.9) and (0.6, -0.9), centre (0, 0.15), V = (0, 0.8).
void peg_frame_default(PegFrame* frame, int32_t field_aspect);

// The ratio an aspect fraction a stands for, a / (65536 - a), or width / height when a is the
// natural fraction of that size. 0 for a fraction of 0 or below; never divides by 0.
double aspect_ratio(int32_t a, int32_t width, int32_t height);

// Fills the request's destination size and corner points from the peg frame (source size set by
// the caller): the field becomes the output picture. frame_aspect is the live frame's aspect
// fraction; field_width and field_height (0: from the field's height in the frame) and the
// resolution in 1/4000 size the output.
void capture_field_map(const PegFrame* frame, ResampleRequest* request, int32_t frame_aspect, int32_t field_width,
                       int32_t field_height, int32_t resolution);
// Fits the configured frame into the picture after the field or picture aspect changed:
// scaled down to fit, then shifted inside. A change is recorded for undo first.
void capture_field_geometry_update(PictureWindowState* state);
// Records the configured frame for undo with the clip mask: count 5 the pegs and the field
// aspect, 9 also the centre and V (17 fraction bits).
void capture_geometry_undo_record(PictureWindowState* state, void* scene, int32_t count);
// A normalised point in picture pixels.
void normalised_to_picture(const PictureWindowState* state, double x, double y, double* px, double* py);
// The crop frame as four view points: (left, top), (right, top), (left, bottom), (right, bottom).
void crop_rect_to_view(const PictureWindowState* state, FbPoint* quad);
// The shown frame's marker points in view coordinates: the pegs' midpoint, the two pegs, the
// centre, then the middles of the left, top, right and bottom sides; with the crop frame shown
// its four corners follow. Answers the count (8 or 12); out has room for 12.
int32_t field_frame_markers(PictureWindowState* state, FbPoint* out);
// The field handles in view coordinates: stored in the capture state while the picture's own
// frame is valid (0x10000), else their bounding rectangle goes to out (when given).
void field_frame_to_view(PictureWindowState* state, Rect* out);
// Takes the picture's width, height and aspect from the current picture item (the scene's
// format without one; 320 x 240 without a scene) and, for "Original", places its stored pegs.
// With take, a different picture than the one held is taken for use and the old one released.
void picture_item_geometry_get(PictureWindowState* state, bool take);
