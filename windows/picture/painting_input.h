// Painting input: what a press, drag and release over the picture window's canvas do. The Paint
// variant turns the pointer track into picture points with 1/256-pixel fractions, adds inner
// points to long moves, smooths freehand tracks with a moving average and hands each point to
// the tool gestures; the Record variant draws the capture mask with rubber-band shapes, drags
// the crop rectangle and edits the peg geometry. A drag bound to panning or zooming moves the
// view instead. Also the recorded track and the rubber bands drawn over the view.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"
#include "paint/stroke_segment.h"

struct GadgetRecord;
struct MessageRecord;
struct PictureWindow;
struct PictureWindowState;
struct RedoStep;

// A picture point: whole pixels and fractions 0..255 (1/256 pixel).
struct CanvasPoint {
  int32_t x, y;
  int16_t fx, fy;
};

constexpr int32_t kPointBlockPoints = 512;
struct PointBlock {
  PointBlock* next;
  CanvasPoint points[kPointBlockPoints];
};

// Bits of display_flags (the state's flag word) that the painting input uses.
constexpr uint32_t kInputHandedOff = 0x1;        // the drag moves a reference, pattern or selection
constexpr uint32_t kInputCaptureRuns = 0x2;      // a capture into the level runs: no strokes
constexpr uint32_t kInputStrokePending = 0x4;    // a shape or stroke still to be stamped
constexpr uint32_t kInputPressed = 0x8;
constexpr uint32_t kInputClosure = 0x10;         // Paint: leak closure; Record: a marker drag
constexpr uint32_t kInputPan = 0x200;
constexpr uint32_t kInputZoom = 0x400;
constexpr uint32_t kInputClosureEnded = 0x8000;
constexpr uint32_t kInputFillKept = 0x40000, kInputRepeatRect = 0x80000;
constexpr uint32_t kInputCropDrag = 0x100000 | 0x2000000;
constexpr uint32_t kInputRecordMove = 0x200000;
constexpr uint32_t kInputBand = 0x10000000;      // a rubber band is on the view

// What the painting input keeps in the picture window.
struct PaintingInput {
  CanvasPoint last_point, pointer;
  Rect fill_rect;      // x1, y1, x2, y2, right and bottom exclusive
  Rect stroke_bounds;  // inclusive track box; while a band is shown, its view rectangle
  PointBlock* point_blocks;
  PointBlock* point_block;
  int64_t point_count;
  int32_t pen_pressure;  // 0..1000
  uint8_t smoothing_shift, smoothing_slot;
  int32_t marker_press, marker_press_mode, marker_press_group;
  int32_t closure_point[2];
  // The tool gestures: the element handed to the pen, the last snapped point and its offset.
  StrokeElement shape_segment;
  int32_t snapped_point[2], snap_offset[2];
  // Edge following: the distance to the followed edge at the last step, whether it keeps to the
  // other side, and the edge mask's capacity; the smudge picture's size in words.
  int32_t edge_distance;
  int32_t track_previous[2];  // the Edges track's previous point
  bool edge_other_side;
  int64_t edge_capacity, smudge_words;
  // The picture operations: the code to run and how code 7 stores.
  int32_t operation_code, store_mode, store_argument;
  uint8_t region_select_mode;  // low 5 bits: how the select-and-fill codes build their selection
  Rect repeat_rect;
  int32_t repeat_size[2];
  // Record variant: the mask shape (0 rectangle, 1 ellipse, 2 freehand), the last point of a
  // freehand mask path, the crop rectangle in 1/16384 and the peg geometry P0, P1, Q, R (in
  // normalised field coordinates) with its aspect.
  int32_t mask_shape;
  int32_t mask_path_last[2];
  int32_t crop_fractions[4];
  int32_t crop_drag_value;
  double peg_placement[8];
  uint32_t peg_aspect;
  uint32_t pegs_display_option;
  bool canvas_stale;  // the canvas is composed again at the next idle pass
  // The canvas rows a running stroke changed since the last idle pass: only they are composed
  // again then. Empty: the whole canvas is.
  Rect stroke_damage;
  RedoStep* redo_steps;  // what the undos of the current item took back, the last first
};

// The whole canvas is composed again at the next idle pass.
inline void canvas_stale_whole(PaintingInput& input) {
  input.canvas_stale = true;
  input.stroke_damage = {0, 0, 0, 0};
}

// The canvas view gadget's handler.
int canvas_input_handler(MessageRecord* message, GadgetRecord* gadget);
// Appends a point to the recorded track and widens stroke_bounds; a point that cannot be
// stored is dropped.
void stroke_point_append(PictureWindow* window, const CanvasPoint& point);
// Draws the recorded track over the view (XOR); with a clip (view coordinates) only the segments
// that meet it.
void stroke_path_draw(PictureWindow* window, const Rect* clip);
// The rubber band of the running gesture: redraw 0 advances it to the pointer, 1 draws it again.
void shape_rubber_band_step(PictureWindow* window, int32_t redraw, const Rect* clip);
// The canvas view's overlay callback.
void shape_rubber_band_redraw(PictureWindow* window, const Rect* clip);
// Frees the recorded track's blocks (with the window).
void point_blocks_free(PictureWindow* window);

// The number of inner points the interpolation adds between two raw points dX, dY apart
// (1/256 pixel): min(distance / 2048, 3) for a move; for a replay or release with smoothing
// 3, 15 or 31.
int32_t stroke_inner_points(int64_t dx, int64_t dy, bool move, int32_t line_smoothing);

// The peg geometry {P0, P1, Q, R} (x, y each) after R became new_r with the lock: P0 and P1
// turn about Q by the rotation from the old R to the new one.
void peg_lock_turn(double* placement, const double new_r[2]);
// "pos_align" on peg marker 0..7: markers 0..2 turn the line P0 P1 square to R (moving P1,
// P0 or both halves), markers 3..7 snap R to the nearest axis and move Q with it (5 back, 7
// forward, 4 and 6 across it scaled by the aspect, 3 not at all). False when nothing changed.
bool peg_align(double* placement, int32_t marker, uint32_t peg_aspect);
