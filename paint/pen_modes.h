// The pen-mode compositor: applies the coverage mask to the canvas with the picture window's
// pen mode, colour source (plain colour, gradient table, pattern) and mixing kind, in bands of
// rows over the threads for wide rectangles.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"
#include "paint/picture_window_state.h"

enum PenMode : int32_t {
  kPenWrite = 0, kPenOver = 1, kPenBehind = 2, kPenRecolor = 3, kPenRemap = 4, kPenEraser = 5,
  kPenChromaKey = 6, kPenCutAlpha = 7, kPenHardCut = 8, kPenGamma = 9, kPenOverlay = 10, kPenHue = 11,
  kPenSharpness = 12, kPenThickness = 13, kPenSmudge = 14, kPenClone = 15, kPenFloatingPiece = 16,
  kPenDeform = 17, kPenWriteToo = 18, kPenWriteSelection = 19, kPenFill = 20, kPenRecolourFill = 21,
  kPenMask = 22, kPenClearSelection = 23
};

// Applies the mask to canvas (canvas_width x canvas_height words) inside rect, or the whole
// canvas for null; the rectangle is clipped to the canvas. Answers STATUS_NONE when palette
// references were written, else 0.
Status pen_mode_apply(PictureWindowState* state, uint32_t* canvas, const Rect* rect);
// The entry of the picture editing operations: the floating-piece modes 16 and 17, every other
// mode through pen_mode_apply.
Status pen_mode_apply_rect(PictureWindowState* state, uint32_t* canvas, const Rect* rect);
// The GAMMA curves as the picture window sets them up: identity tables with key 128.
void pen_curves_reset(PictureWindowState* state);
// Rebuilds tinted_gradient from a gradient table for the colour word's RGB.
void gradient_tint_build(PictureWindowState* state, const uint32_t* table, uint32_t colour);
