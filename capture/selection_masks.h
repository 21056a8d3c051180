// The picture window's selection: a byte mask of the canvas (0 unselected, else the weight),
// combined with each new tool stroke (set, add, subtract, intersect), inverted, cleared, turned
// into a floating selection that the pattern tools move and morph, and built from the picture's
// sublayers. Every change files a compact undo step (the old mask XOR the new one in the byte-run
// code) under the x-sheet's selection key. Also two small rectangle operations on masks and
// raw canvases.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"
#include "paint/picture_window_state.h"

// Codes of selection_operation.
constexpr int32_t kSelectionSet = 0;
constexpr int32_t kSelectionAdd = 1;
constexpr int32_t kSelectionSubtract = 2;
constexpr int32_t kSelectionIntersect = 3;
constexpr int32_t kSelectionClear = 13;
constexpr int32_t kSelectionInvert = 14;
constexpr int32_t kSelectionTake = 15;
constexpr int32_t kSelectionToFloating = 16;
constexpr int32_t kSelectionDropFloating = 17;
constexpr int32_t kSelectionBoundFloating = 18;

// Undo kinds of the selection steps.
constexpr uint32_t kUndoSelectionCreated = 259;
constexpr uint32_t kUndoSelectionChanged = 260;
constexpr uint32_t kUndoSelectionInverted = 261;
constexpr uint32_t kUndoSelectionDropChained = 262;
constexpr uint32_t kUndoSelectionChangedChained = 263;
constexpr uint32_t kUndoFloatingFromSelection = 264;
constexpr uint32_t kUndoFloatingChanged = 265;
constexpr uint32_t kUndoFloatingReplaced = 266;
constexpr uint32_t kUndoFloatingMoved = 267;

// Options of fill_mask_prepare.
constexpr uint32_t kSelectByColour = 0x01;
constexpr uint32_t kSelectSelectedOnly = 0x02;
constexpr uint32_t kSelectInterlace = 0x04;
constexpr uint32_t kSelectMatchShift = 3;
constexpr uint32_t kSelectInvert = 0x20;

// What the picture window does for the selection; any field may be null.
struct SelectionHooks {
  // Enables (1) or disables (0) the panel's selection buttons.
  void (*buttons_update)(PictureWindowState* state, int32_t enabled);
  // Stops, sets up with period 256 and starts the blink timer.
  void (*timer_restart)(PictureWindowState* state);
};
SelectionHooks* selection_hooks();

// The settings of the panel's "Select" control that fill_mask_prepare reads: the colour
// source (1-5 a drawing state, else the current one), "Unfocus:" and "Hard edge".
struct SelectSettings {
  int32_t colour_source;
  int32_t unfocus;
  bool hard_edge;
};

void selection_operation(PictureWindowState* state, int32_t code);
void floating_selection_place(PictureWindowState* state, int32_t commit);
// The floating selection's copy for a move (the saved floating mask and bounds) taken as a drag
// starts: while the drag runs (kPictureFlagPieceLifted) the piece is lifted from this copy and
// the floating selection is placed from it, and its move files the difference for undo. True
// when there is no floating selection or the copy was made; false when its buffer cannot be had.
bool floating_selection_save(PictureWindowState* state);
// One step of a floating selection's move: it is placed at the move offset (from the saved copy
// while kPictureFlagPieceLifted is set) and, with commit, becomes the floating selection there
// with an undo step. kFloatingStepChanged when it moved, 0 when there is none, it cannot be
// placed (pattern_tool_mode not 16 or 17) or it stayed where it was. A placement takes the
// coverage mask, whose fill region can then no longer be reused.
constexpr uint32_t kFloatingStepChanged = 0x4;
uint32_t floating_selection_step(PictureWindowState* state, int32_t commit);
// A selection step of the kind with length data bytes; its data area (swap: see
// picture_step_record) or null after the key's steps were dropped.
uint8_t* selection_undo_record(PictureWindowState* state, int32_t width, int32_t height, uint32_t kind,
                               uint32_t length, uint32_t* swap);
// Files the mask (canvas size; null: no data) as a step of the kind; clears the provisional bit.
void selection_undo_store(PictureWindowState* state, const uint8_t* mask, uint32_t kind);
// Builds the coverage mask from the sublayers as the input of a selection: 1000 when the work
// map or the mask cannot be had.
Status fill_mask_prepare(PictureWindowState* state, uint32_t options, const SelectSettings& settings);

void bytemask_rect_clear(uint8_t* mask, const Rect* clip, Rect rect, int32_t stride, int32_t dx, int32_t dy);
void canvas_rect_blend(uint32_t* canvas, const Rect* clip, Rect rect, uint32_t colour, int32_t strength,
                       int32_t stride, int32_t dx, int32_t dy);
