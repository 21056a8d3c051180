// Test support for the mask-column and picture-level passes: a compositor scene whose levels
// show small pictures (stored through the picture data coder), prepared at frame 0, with the
// level bytes set to neutral values.
#pragma once
#include "tests/compositor/compositor_fixture.h"  // first: gtest before the X headers

#include <vector>

#include "compositor/frame_prepare.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "renderer/pixel16.h"
#include "renderer/placement.h"
#include "renderer/render_slot.h"

class ColumnTest : public CompositorTest {
 public:
  // Stores a raw picture as a picture data record of the item (subtag: mode and sublayer).
  void data_record(ObjectId id, std::vector<uint32_t> raw, int32_t w, int32_t h, uint8_t subtag = 0) {
    store_picture_data(id, std::move(raw), w, h, subtag);
  }
  // A picture item of square pixels with one block.
  ObjectId shown(const char* path, const std::vector<uint32_t>& raw, int32_t w, int32_t h) {
    const ObjectId id = picture(path, uint16_t(w), uint16_t(h), uint16_t(aspect_fraction(w, h)));
    data_record(id, raw, w, h);
    return id;
  }
  // Level bytes: full opacity, no unfocus, every block shown and no matte (0x88), full alpha weight, every sublayer; kind
  // and own group.
  void level_set_up(int index, int kind, uint8_t own_group) {
    uint8_t* s = level(index)->settings;
    s[0] = 255;
    s[1] = 255;
    s[5] = 0xFF;
    s[6] = uint8_t(kind);
    s[kLevelOwnGroupByte] = own_group;
    s[10] = 0x88;
    s[11] = 255;
  }
  // Starts the context on one entry and prepares frame 0.
  void prepare(int32_t w, int32_t h) {
    if (entries.empty()) entry(0, 0, 4);
    start(w, h);
    context.flags |= kContextSwapProxies;  // every layer draws its full picture
    context.sublayer_mask = 0xFF;
    response_curve_build(context.response_curve, 0);
    context.frame = 0;
    frame_layers_prepare(&context, 1000);
  }
  CompositorEntry* first() { return entries.front().get(); }
};

// A W x H raw picture: `inside` where the test says so, else transparent.
template <typename F>
std::vector<uint32_t> raw_picture(int32_t w, int32_t h, uint32_t inside, F covered) {
  std::vector<uint32_t> p(size_t(w * h), kTransparentWord);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (covered(x, y)) p[size_t(y * w + x)] = inside;
  return p;
}
