// The outline of the picture a level row shows in the camera view: the picture placed in the
// view and framed through the middles of its sides, in the field colour, or in the warning colour
// when the x-sheet's frame format shows the picture larger than its own resolution (it would be
// enlarged in the output). The frame's style follows the stereoscopic view.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "raster/resample.h"

struct AttributeRecord;
struct CameraWindowState;
struct ColumnLayer;
struct OverlayTarget;

// The answer of picture_enlarged_check for a picture shown larger than its own size.
constexpr Status kStatusPictureEnlarged = 41487;

// Whether the placed picture is larger than its own size plus 2 pixels either way: 0 no (also
// for an item that is not a picture or a format width that is not positive), 41487 yes, 8 when
// the picture has no header. The own size is the full picture's when the header is a proxy's.
Status picture_enlarged_check(const AttributeRecord* item, const ResampleRequest& placement,
                              int32_t format_width);

struct PictureOutlineLook {
  uint32_t colour;
  int32_t style;  // of field_grid_quad_draw
};
// The outline's colour and style by the stereoscopic view (0 to 9) and the enlargement.
PictureOutlineLook picture_outline_look(uint32_t stereo_mode, bool enlarged);

// The style of the right eye's outline in a view of both eyes (stereoscopic views 3 to 9).
int32_t right_eye_style(uint32_t stereo_mode);

// Draws the outline of the picture the layer shows at the frame composed; false when the layer
// shows no picture or it cannot be placed (the row then counts as one without a picture).
bool picture_outline_draw(CameraWindowState* state, ColumnLayer* layer, const OverlayTarget& target);
