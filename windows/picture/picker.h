// The picker: takes a colour from where the pointer is and makes it the current pen slot's
// colour (or the target colour): from the picture under the pointer, from the model sheet view,
// from a side panel gadget (the palette colour list, the pen slot buttons, the target button,
// the colour range strips) or from a colour range. The sublayer the picked pixel came from
// becomes the drawing layer, its colour space sets "Linear color space", and with palette
// coupling on the picked colour is written into the selected entry of the current palette.
#pragma once
#include <cstdint>

#include "image/pixel_map.h"

struct AttributeRecord;
struct PictureWindow;

// Modes of picker_step.
constexpr int32_t kPickRendered = 0;       // the rendered picture (all layers together)
constexpr int32_t kPickRenderedPress = 1;  // the same at a press (the model sheet)
constexpr int32_t kPickToolDrag = 2;       // picker tool drag or split step
constexpr int32_t kPickToolPress = 3;      // picker tool press
constexpr int32_t kPickTargetColour = 4;   // the target colour ("Target color:")
constexpr int32_t kPickRange = 0x8;        // from a colour range strip
constexpr int32_t kPickSecondRange = 0x10;  // with kPickRange: the second range
constexpr int32_t kPickRangeSet = 0x1;      // with kPickRange: set the range point instead

// One sublayer rendered alone for the picker tool's drag: kept while the picture is unchanged.
struct PickedLayer {
  const AttributeRecord* layer;  // the 'F' record it was rendered from
  uint32_t size;                 // its stored size when rendered
  uint64_t digest;               // of its stored data when rendered
  uint8_t subtag;                // layer number in bits 3-5, colour space in bits 0-1
  int32_t row;                   // its row in the entry list
  uint32_t* pixels;              // raw, width x height
};
struct PickerCache {
  const AttributeRecord* item;  // the item head the layers belong to
  int32_t width, height;
  PickedLayer* layers;
  int32_t count, capacity;
  bool valid;
  int32_t pointer[2];  // the pointer in window coordinates, for picks over gadgets
};

// Picks at (x, y) of a picture of width x height (item: its head record; selector: the layers,
// bits 3-10, a non-negative value without them meaning all eight). work is the pixel map the
// layers are rendered into. With kPickRange, x is the pointer's window x over the strip.
void picker_step(PictureWindow* window, uint32_t selector, int32_t width, int32_t height, int32_t x, int32_t y,
                 AttributeRecord* item, PixelMap* work, int32_t mode);
// The picker tool at a press (3) or a drag (2) on the canvas at the pointer.
void picker_tool_step(PictureWindow* window, int32_t mode);
// A pick at (x, y): picture pixels, or model sheet pixels when sheet is set. The cache's
// pointer holds the pointer in window coordinates (for a gadget when the point is outside).
void picker_pick_at(PictureWindow* window, int32_t x, int32_t y, int32_t mode, bool sheet);
// The index of a colour range strip's position: 0..255 when reading (0 at or left of the frame),
// 1..255 when setting.
int32_t colour_range_index(int32_t x, int32_t strip_left, int32_t strip_width, int32_t frame, bool setting);
// The rendered layers are freed (with the window).
void picker_release(PictureWindow* window);
