// The move and morph pointer: drags over the canvas that do not paint. They move a reference
// picture (Over, Under, an onion layer) while its "+" toggle is on or pressed, move or warp the
// fill pattern after a fill, or move or warp the selected part of the picture with the mask
// tool ("Move" and "Morph" of the side panel). Drag messages only add up the offset and ask for
// an idle pass; the idle pass prepares the maps and the release composes the picture once.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"
#include "image/pixel_map.h"

struct GadgetRecord;
struct MessageRecord;
struct PictureWindow;
struct PictureWindowState;

// What the pointer keeps in the picture window.
struct MorphPointer {
  int (*move_handler)(MessageRecord* message, GadgetRecord* gadget);  // the Move toggle's own
  PixelMap floating_map;  // the sublayer as it was when the running drag started
  // The map the last finished warp left and the canvas size it was made for (null: none).
  const uint32_t* warped_map;
  int32_t warped_width, warped_height;
  bool map_lent;  // a menu operation runs on that map as if its warp were still provisional
};

// Subjects of a drag.
constexpr int32_t kMorphSubjectPattern = 0;  // the fill pattern or the selection
constexpr int32_t kMorphSubjectOver = 1, kMorphSubjectUnder = 2;
constexpr int32_t kMorphSubjectOnionBefore = 3, kMorphSubjectOnionAfter = 4;

// Bits of the state's flag word (with kInputHandedOff and kInputRecordMove of the painting
// input, which give a drag to this pointer).
constexpr uint32_t kMorphPressInside = 0x1000;     // the press hit the selected region
constexpr uint32_t kMorphRunningMove = 0x80000;    // a selection drag holds its floating copy
constexpr uint32_t kMorphFillMade = 0x2000000;     // a fill was just made: its pattern may move
constexpr uint32_t kMorphCanvasChanged = 0x4000000;
constexpr uint32_t kMorphSelectionChanged = 0x80000000;

// Handles a drag (2), idle (128), press or release (0x8000) message for the window; without a
// message composes the picture again with the present map: the region of a fill just made takes
// its pattern through it, and with the mask tool the picture (or its selection) is warped by it
// as a finished warp would be. 0 (also when there is nothing to compose), 1000 without a picture
// buffer, 10 when the current entry is no raster sublayer.
Status morph_pointer_event(MessageRecord* message, PictureWindow* window);
// The handler of the side panel's Move toggle: does what morph_pointer_event does and passes
// whatever that leaves alone (answer 0) to the toggle's own handler.
int morph_pointer_callback(MessageRecord* message, GadgetRecord* gadget);
// A message on a reference's "+" toggle: a press bound to "drag_only" drags that reference (the
// toggle counts while it is held down), and the drag's moves and release follow it.
void morph_pointer_toggle_event(MessageRecord* message, PictureWindow* window);
// Puts morph_pointer_callback on the Move toggle, keeping its own handler.
void morph_pointer_install(PictureWindow* window);
// The reference subject whose "+" toggle is on (or, with pressed, also held down) and whose mode
// is not Off, in the order Over, Under, onion before, onion after; kMorphSubjectPattern none.
// missing is set when that reference has no item (or onion value).
int32_t morph_subject(const PictureWindow* window, bool pressed, bool any_mode, bool* missing);
// Runs a map operation of the "Morph" menu (store, inverse, smoothing) on the window's map. A
// warp is the morph tool's provisional edit only while its drag runs: the release files it for
// undo and ends the edit, but the map it leaves is still the morph the menu works on. While that
// map is the window's, on a canvas of the size it was made for, the operation sees it as the
// provisional edit; the state's flags are as before afterwards.
Status morph_map_operation(PictureWindow* window, Status (*operation)(PictureWindowState* state, void* transfer,
                                                                        int32_t mode),
                           void* transfer, int32_t mode);
// Wraps a pattern offset into 0 .. size - 1.
int32_t pattern_offset_wrap(int32_t value, int32_t size);
// Frees the pointer's buffers (with the window).
void morph_pointer_free(PictureWindow* window);
