// Editing where a level's pictures sit in the frame: the level's 3D position, its transpose,
// its peg line (its own, a pegbar of the x-sheet or of the scene, or the overlay's), and the
// registration of the shown picture (its own peg line or one of its eight vectors). Edits come
// from pointer drags, typed values, position data records (from a file or kept in memory) and
// the saved scene ("Revert"); each records its undo step and tells the scene's watchers.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "windows/camera/camera_window_state.h"

struct FileRequest;

// Edit types: drags of handles 0-4 (0-4), a drag on no handle (-1), a pivot turn (-2), clicks
// with the modifier on handles 0-4 (6-10), value inputs 1-4 (12-15), transpose inputs x, y and
// scale with angle (16-18), position data (19, and 20 for the transpose).
constexpr int32_t kEditMove = -1, kEditPivotTurn = -2;

// What an edit works with: for pointer types the pointer and its motion since the last
// position, in the frame of what is edited (the view's field for the 3D position, the level's
// own placement for peg lines, the picture's handle axes for its registration); for typed and
// record types the values.
struct PlacementInput {
  int32_t type;
  bool lock;
  double point[2];   // the pointer (drags and clicks)
  double motion[2];  // type -1; registration types 3 and -1: the move the picture is to make
  double values[4];  // types 12-20
  double axes[2];    // type 4: the pointer's offset from handle 3 in the picture's handle axes
  double reach;      // type 4: the distance from handle 3 to handle 4 in those axes
  double pivot[2];   // turns about the pivot: the pivot in the same frame as the pointer
  double ratio[2];   // type -2: the pointer's offset from the pivot now over the one before
};

// Answer the bit of the type (1 << type) after a change, 0 otherwise.
uint32_t level_3d_position_edit(CameraWindowState* state, const PlacementInput& input);
uint32_t registration_edit(CameraWindowState* state, const PlacementInput& input);
uint32_t pegbar_transpose_edit(CameraWindowState* state, const PlacementInput& input);

// The 28-byte record of "Save": flags word, then four 15.17 values.
void position_data_apply(CameraWindowState* state, const uint8_t* record);
// Checks a loaded position file: the record after the family magic and kind, or none.
const uint8_t* position_file_record(const uint8_t* bytes, uint32_t size);
void position_file_loaded(FileRequest* request, int32_t cancelled);
// "Revert" of the current row's placement: previous 0 to the last save, 1 to the one before.
void placement_revert(CameraWindowState* state, int32_t previous);
// "Keep original scale" and "180 degree flip" of the panel.
void keep_scale_toggle(CameraWindowState* state, bool on);
void peg_line_flip(CameraWindowState* state);

// The view's pointer edits: the pointer in window pixels (3D position and registration) or in
// view units (peg lines), the marker or click type as the code. 0 after a change.
Status level_3d_position_pointer(CameraWindowState* state, CameraPoint pixel, int32_t code);
Status registration_pointer(CameraWindowState* state, CameraPoint pixel, int32_t code);
Status pegbar_transpose_pointer(CameraWindowState* state, CameraPoint units, int32_t code);

// A typed value input (0-3) in panel modes 1 to 7.
void placement_value_typed(CameraWindowState* state, uint32_t input, const char* text);
// The row the window edits, from the layer list's current row: its layer, its level and the
// picture its current cell shows.
void camera_row_refresh(CameraWindowState* state);
// Whether the row layer's placement turns the level against the view (its registration then
// only scales on handle 4 and takes no pivot turn).
bool level_placement_turned(const CameraWindowState* state, const ColumnLayer* layer);
