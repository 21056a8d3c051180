// Capture into the level: the frame on the canvas adjusted once more, blended with the
// accumulated frames, cropped (to the stored rectangle, or to its content with a border), joined
// with the saved eye frames into up to three sublayer pictures, and written as a picture item
// under the name in the level window's name field, which then moves on for the next capture.
// The same step runs the "Enclose" pass that measures the content of one frame or a range of
// items into the stored crop rectangle. Also the scene's peg entries kept per field aspect.
#pragma once
#include <cstdint>

#include "camera/pegbar.h"
#include "foundation/status.h"

struct PictureWindow;
struct SceneRecord;

// A rectangle of content in pixels, x1 and y1 one past; all 0 when there is none.
struct ContentBounds {
  int32_t x0, y0, x1, y1;
};

// The bounds of the pixels whose mask byte has bit 0x40 set.
ContentBounds capture_content_bounds(const uint8_t* mask, int32_t width, int32_t height);

// The crop around content bounds b in a w x h frame of field aspect a: the border (percent) added
// (at least 4 pixels a percent), the keep-ratio rule, centred on the content and pushed back
// inside the frame. *aspect is the cropped picture's field aspect.
struct CaptureCrop {
  int32_t x0, y0, cw, ch;
  int32_t aspect;
};
CaptureCrop capture_crop_fit(ContentBounds b, int32_t w, int32_t h, int32_t aspect, int32_t border,
                             bool keep_ratio);
// The field aspect of a cw x ch crop of a w x h picture of aspect a: a natural aspect stays
// natural; any other keeps its pixel shape.
int32_t capture_crop_aspect(int32_t w, int32_t h, int32_t a, int32_t cw, int32_t ch);

// The scene's peg entries: up to 11 entries of 36 bytes in the scene attribute 'A' with the
// subtag 0x10 (0x11 with the position lock), keyed by the capture aspect; an entry with the key
// is overwritten in place, a new one appended (the oldest dropped beyond 11). 0, or 1000 when the
// longer list cannot be made (the old one stays).
constexpr uint8_t kPegEntriesFree = 0x10;
constexpr uint8_t kPegEntriesLocked = 0x11;
constexpr int32_t kPegEntryBytes = 36;
constexpr int32_t kPegEntriesMax = 11;
Status peg_entry_store(SceneRecord* scene, uint8_t subtag, uint16_t key, uint16_t ratio, const Pegbar& pegs);
// The entry whose key lies nearest the aspect (distance below 5; the first of equals): true with
// its ratio and pegs.
bool peg_entry_find(SceneRecord* scene, uint8_t subtag, int32_t aspect, uint16_t* ratio, Pegbar* pegs);

// One capture step. 0 done (or one step of a batch or Enclose pass), 14 for a frame of no size,
// 1000 when the capture buffer or the content mask cannot be had.
Status capture_into_level(PictureWindow* window);
