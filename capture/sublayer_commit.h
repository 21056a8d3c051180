// Writing the selected sublayer's picture chunk: a pending edit committed over a rectangle after
// its old pixels were recorded for undo, a sublayer cleared, and the item's last step undone and
// stored. The undo replay takes one step of the scene's journal back onto the window: pixels,
// whole sublayers, whole items, selection masks, colour ramps, sublayer operations and vector
// states. After an edit inside a selection the last two steps are reordered so that one undo
// takes back both.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"
#include "paint/picture_window_state.h"

// Modes of picture_compose.
constexpr int32_t kCommitDecode = 0;     // with a rectangle: commit; without: undo the last step
constexpr int32_t kCommitInPlace = 1;    // the work picture already holds the selected sublayer
constexpr int32_t kCommitClear = 15;     // without a rectangle: clear the selected sublayer

// Result bits of picture_undo_step.
constexpr uint32_t kUndoSublayerLoaded = 0x01;
constexpr uint32_t kUndoRectCleared = 0x02;
constexpr uint32_t kUndoSelectionChangedBit = 0x04;
constexpr uint32_t kUndoRampRestored = 0x08;
constexpr uint32_t kUndoPixelsRestored = 0x10;
constexpr uint32_t kUndoSublayerOperation = 0x40;
constexpr uint32_t kUndoOtherStep = 0x80;
constexpr uint32_t kUndoChainReplaced = 0x100;
constexpr uint32_t kUndoKindChanged = 0x200;

// What the picture window does around a commit; any field may be null.
struct SublayerCommitHooks {
  void (*busy_cursor)(PictureWindowState* state);
  void (*press_tracking_stop)(PictureWindowState* state);
  void (*message_once)(PictureWindowState* state, uint32_t text_id, const char* name);
  // Replays a vector step's change records; answers whether the next step chains to it.
  bool (*vector_replay)(PictureWindowState* state, const uint8_t* data, uint32_t length);
  void (*ramp_redraw)(PictureWindowState* state, int32_t which);
  // Moves the window's scene watcher to the head of the scene's watcher list.
  void (*watcher_first)(PictureWindowState* state);
  // Prepares the work picture for a batch-list pen; nonzero on failure.
  int32_t (*pen_prepare)(PictureWindowState* state, uint32_t* work);
  // A sublayer's record was replaced: the palettes that followed it are now held by the new
  // record's link word; a reference to the old word must take the new one.
  void (*palette_link_moved)(PictureWindowState* state, const MemHandle* from, const MemHandle* to);
};
SublayerCommitHooks* sublayer_commit_hooks();

// 0, 1000 (no memory for the work picture) or 1004 (the row's record is not a chunk).
Status picture_compose(PictureWindowState* state, const Rect* rect, int32_t mode);
uint32_t picture_undo_step(PictureWindowState* state, int32_t pop);
void undo_steps_swap(PictureWindowState* state);
struct StrokeElement;
// Draws the stroke once for every entry of the batch list (each setting the pen) and stores the
// result in the selected sublayer: 41487 for an empty list, 1004 for a row that is no chunk,
// 1000 without memory, else 0.
Status picture_script_replay(PictureWindowState* state, const StrokeElement* stroke, int32_t stroke_kind,
                             int32_t drawing_flags);
// Marks the recorded stroke path with the value 6 in the coverage mask.
void stroke_path_mark(PictureWindowState* state);
