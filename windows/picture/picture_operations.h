// Picture operations: the numbered edits of the current picture item (deleting or changing a
// sublayer, fills, undo, storing the canvas, the pen transition, linking drawing states), run
// once or one picture at a time over the pictures selected in the level window's strip; and
// the four pointer steps of the painting tools (press, drag, split, release) with the tool
// dispatch that operations end with and the step that turns a finished gesture into the change.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"

struct PictureWindow;

// Steps of picture_operation_run.
constexpr int32_t kStepRelease = 0, kStepDrag = 1, kStepPress = 2, kStepSplit = 3, kStepOperation = 4;

// Operation codes the windows start by number.
enum PictureOperationCode : int32_t {
  kOpToolWhole = 0,
  kOpShader = 1,
  kOpDeleteSublayer = 2,
  kOpChangeToNext = 3,
  kOpChangeTo = 4,
  kOpDuplicateAsNext = 5,
  kOpDuplicateAs = 6,
  kOpStoreReload = 7,
  kOpUnify = 8,
  kOpUnifyAlt = 9,
  kOpUndo = 10,
  kOpColourSpaceNormal = 11,
  kOpColourSpaceLinear = 12,
  kOpPenTransition = 13,
  kOpFillWhole = 14,
  kOpFillBorder = 15,
  kOpFillRepeat = 16,
  kOpRegionFill = 17,
  kOpRegionErase = 18,
  kOpRegionSelectFill = 19,
  kOpRegionSelectErase = 20,
  kOpRegionInvertFill = 21,
  kOpRegionInvertErase = 22,
  kOpLinkFirst = 23,
  kOpUnlinkFirst = 29,
  kOpUnlinkAll = 35,
};

// 0 done; 41487 refused; 1000 out of memory.
Status picture_operation_run(PictureWindow* window, int32_t step);
// One step of a batch over the strip's selected pictures.
void picture_operation_finish(PictureWindow* window);
// Whether the level window's batch list holds a picture still to do.
bool picture_batch_pending(const PictureWindow* window);
// Runs operation_code: over the pending batch when there is one, else once on the current item.
void picture_operation_start(PictureWindow* window);
// The canvas composed again over area with the pen mode given (the selection filled with the
// pen colour, or erased to transparent).
void region_compose(PictureWindow* window, const Rect& area, int32_t mode);
// Dims or lights again the buttons a running batch must not be pressed in: "Capture", "Undo"
// and the outline "Whole".
void picture_batch_buttons_dim(PictureWindow* window, bool dim);
// Code 0..5 links drawing state n, 0x40 | n unlinks it, 0x80 unlinks all: 0, 14 (no item) or
// 1000.
Status drawing_state_link(PictureWindow* window, int32_t code);
// The preset menu's link entries: over the strip's selected pictures the operation runs as a
// batch, otherwise the current item is linked or unlinked (word as drawing_state_link). Always
// true: linking is available.
bool drawing_state_link_run(PictureWindow* window, int32_t word, int32_t operation);
// The end of a gesture: the finished stroke, shape or selection becomes the picture change.
void tool_gesture_apply(PictureWindow* window);

// The pen transition's position 0..1024 of picture counter c (1 the first) among the batch of
// list_bytes (4 bytes an id, the terminator included), reshaped by the curve 0..3.
int32_t transition_position(int32_t list_bytes, int32_t counter, int32_t curve);
// A byte interpolated from a to b at position p.
int32_t transition_byte(int32_t a, int32_t b, int32_t p);
// The pen colour at position p from the first colour with the first alpha (or strength) to the
// last colour.
uint32_t transition_colour_at(uint32_t first, uint32_t last, uint8_t first_alpha, int32_t p);
// Gives the whole-picture item operations the strip's selection, the batch's next picture and
// the store's feedback on the canvas view.
void picture_operation_hooks_install();

// The fill rectangle {x0, y0, x1, y1} of the whole-picture fill codes 14 and 15 (border).
void whole_fill_rect(int32_t width, int32_t height, bool border, int32_t* rect);
