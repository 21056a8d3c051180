// Undo steps of the picture window: the step allocator the vector editor records through, the
// rectangle recorder used before a sublayer's pixels change, the whole-chain recorder used
// before an item is replaced, and the droppers of an item's and an x-sheet's selection steps.
// Every step goes into the scene's undo journal under the picture cache's cap and swap limit.
#pragma once
#include <cstdint>

#include "paint/picture_window_state.h"

struct AttributeRecord;

// Kinds of the steps recorded here.
constexpr uint32_t kUndoChain = 1;
constexpr uint32_t kUndoRect = 256;
constexpr uint32_t kUndoWholeSublayer = 257;
constexpr uint32_t kUndoSelectionFirst = 259;
constexpr uint32_t kUndoSelectionLast = 267;
constexpr uint32_t kUndoRampLast = 269;

// Flag word bit: the next rectangle step is recorded without pixels (undo clears the rectangle).
constexpr uint32_t kPictureFlagRectWithoutPixels = 0x80000000;

// The step value of the window's selected sublayer: the position code of the nearest sublayer
// with a chunk at or before the selected row (0 when there is none).
uint32_t picture_step_value(const PictureWindowState* window);
// Records a step {values} of the kind with size data bytes under the key with the picture
// cache's cap and limit; answers its data area, or null after marking the key. *swap receives
// the swap file number the caller hands to undo_swap_write (0: in memory).
uint8_t* picture_step_record(PictureWindowState* window, uint32_t key, const uint32_t values[5], uint32_t kind,
                             uint32_t size, uint32_t* swap);
// Writes a filled step's data to its swap file (none: nothing to do); a failed write frees the
// buffer and leaves the step in the journal.
void picture_step_finish(uint8_t* data, uint32_t swap);

// A step {step value, a, b, width, height} of the kind under the key; its data area or null.
uint8_t* undo_step_alloc(PictureWindowState* window, int32_t a, int32_t b, int32_t width, int32_t height,
                         uint32_t key, uint32_t kind, uint32_t size, uint32_t* swap);
// Records the rectangle {x0, y0, x1, y1} (null: the whole canvas) of pixels, a raw picture of
// the canvas width (null: no pixel data), as a step of the kind under the current item's key.
void undo_record_rect(PictureWindowState* window, const uint32_t* pixels, const int32_t* rect, uint32_t kind);
// Records the attributes after the object's head record as one kind 1 step under its id.
void undo_record_chain(PictureWindowState* window, AttributeRecord* head);
// Marks the current item's key, dropping its steps unless it is marked already.
void undo_forget_item(PictureWindowState* window);
// The key of the window's selection steps: its x-sheet's undo key plus 128, else 1.
uint32_t picture_selection_key(const PictureWindowState* window);
// Drops the selection steps of the x-sheet key: kinds 259..269 with mode 1, 259..267 with mode 2.
void undo_drop_selection_steps(PictureWindowState* window, int32_t mode);

// Replays the newest step of the current item (or the x-sheet key) onto the window, removing it
// from the journal when pop is 1: rectangles of pixels (kind 256), whole sublayers (257, after
// their sublayer is selected and loaded) and whole chains (1). Answers result bits: 0x01 a
// sublayer was selected and loaded, 0x02 a rectangle without pixels was cleared, 0x10 pixels of
// the work picture were restored, 0x80 the step belonged to another item, 0x100 the item's chain
// was replaced, 0x200 its kind letter changed; 0 when nothing was replayed.
uint32_t picture_undo_step(PictureWindowState* window, int32_t pop);

// Fills the vector editor's undo hook with undo_step_alloc.
void picture_undo_services_install();
