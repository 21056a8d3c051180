// The picture editor's own pen modes: pasting the floating piece (16), deforming the canvas
// through a deformation map (17), the fill of a marked region (20) and the recolouring fill
// (21), and the load of the selected sublayer's picture into its work buffer.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"
#include "paint/picture_window_state.h"

// Pastes columns x rows of source into canvas at displacement (x, y); cut_x, cut_y (0 or
// negative) are the columns and rows cut off at the canvas's left and top edges. mask is the
// piece's weight plane in source coordinates, limit the selection weights in canvas
// coordinates, either may be null. The source rectangle comes from the state (see the source).
void floating_piece_paste(const PictureWindowState* state, uint32_t* canvas, const uint32_t* source,
                          const uint8_t* mask, const uint8_t* limit, int32_t x, int32_t y,
                          int32_t cut_x, int32_t cut_y, int32_t columns, int32_t rows);
// Deforms rows [first_row, first_row + rows) of a band: canvas_rows, map_rows and limit (or
// null) point at the band's first row at the rectangle's left column; the piece mask (or null)
// is a whole plane read at the map's source position less (x, y).
void deformation_apply(int32_t width, int32_t height, const uint32_t* source, uint32_t* canvas_rows,
                       const uint32_t* map_rows, const uint8_t* limit, const uint8_t* piece_mask,
                       int32_t x, int32_t y, int32_t first_row, int32_t columns, int32_t rows);
// Modes 16 and 17 for the whole operation; answer 0.
Status floating_piece_mode(PictureWindowState* state, uint32_t* canvas);
Status deformation_mode(PictureWindowState* state, uint32_t* canvas);
// Modes 20 and 21 over rect with colour c; answer 41487 as their rules say.
Status region_fill(PictureWindowState* state, uint32_t* canvas, const Rect& rect, uint32_t c);
Status region_recolour_fill(PictureWindowState* state, uint32_t* canvas, const Rect& rect, uint32_t c);
// Fills sublayer_picture from the selected sublayer's stored picture, or with 0xFFFF.
void sublayer_picture_load(PictureWindowState* state);
