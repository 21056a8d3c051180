// Test support for the picture-level passes: a morph level acting on one group, pictures placed
// over the whole frame, the picture resampled into an effect layer's grid as the layer receives
// it, the three maps of the call, and mask columns applied to a plain target.
#pragma once
#include "tests/renderer/column_fixture.h"  // first: gtest before the X headers

#include "renderer/morph_warp.h"
#include "renderer/picture_place.h"
#include "renderer/render_column.h"
#include "renderer/render_picture.h"
#include "tests/renderer/test_pictures.h"

namespace picture_level {

inline constexpr uint8_t kTarget = 12;  // the group the morph acts on
inline constexpr uint32_t kFlag = 0xFF000000;

// Codes of layout 1 that take every pixel from the row below; the last row points beyond the
// picture.
inline std::vector<uint32_t> row_below(int32_t w, int32_t h) {
  std::vector<uint32_t> codes(size_t(w * h), kFlag | 1);
  for (int32_t y = 0; y < h; ++y) codes[size_t(y * w)] = kFlag | uint32_t(w);  // each row start one row on
  return codes;
}

inline std::vector<Pixel16> stripes(int64_t w, int64_t h) {
  std::vector<Pixel16> p(size_t(w * h));
  for (int64_t i = 0; i < w * h; ++i) p[size_t(i)] = {0xFFFF, uint16_t(i / w * 4000), uint16_t(i % w * 3000), 0x1234};
  return p;
}

inline constexpr int64_t W = 12, H = 9;

class RenderPicture : public ColumnTest {
 public:
  void SetUp() override {
    ColumnTest::SetUp();
    for (PixelMap* m : {&result, &picture_map, &third}) pixmap_init(m);
  }
  void TearDown() override {
    for (PixelMap* m : {&result, &picture_map, &third}) pixmap_release(m);
    ColumnTest::TearDown();
  }
  // A morph item of the layout whose code map is `codes`.
  ObjectId morph_item(const char* path, const std::vector<uint32_t>& codes, int32_t w, int32_t h, uint8_t layout) {
    const ObjectId id = make(path, 'X');
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    AttributeRecord* header = attribute_add(&head->next, 8);
    header->tag = 'H';
    uint8_t* d = attribute_data(header);
    std::memset(d, 0, 8);
    be16_write(d, uint16_t(w));
    be16_write(d + 2, uint16_t(h));
    be16_write(d + 4, uint16_t(aspect_fraction(w, h)));
    data_record(id, codes, w, h, layout);
    return id;
  }
  // Level 1 shows the morph, acting on group kTarget.
  void morph_level(const std::vector<uint32_t>& codes, int32_t w, int32_t h, uint8_t layout, uint8_t unfocus = 255) {
    level_set_up(1, 0, 1);
    level(1)->settings[1] = unfocus;
    expose(1, {{4, morph_item("morph", codes, w, h, layout) | uint32_t(kTarget)}});
  }
  // The picture placed over the whole frame.
  Placement placed(std::vector<Pixel16>& picture, int64_t w, int64_t h) {
    Placement p{};
    p.source_pixels = picture.data();
    p.axis_p[1] = 1;
    p.axis_q[0] = 1;
    p.source_width = w;
    p.source_height = h;
    p.source_aspect = aspect_fraction(w, h);
    return p;
  }
  void run(Placement* p, uint32_t group = kTarget) {
    uint32_t set[4] = {};
    set[group / 32] |= 1u << (group % 32);
    render_picture(first(), &context, p, set, &result, &picture_map, &third, -1, nullptr, kRayModeAlpha, nullptr, 0);
  }
  // The picture resampled into a grid of its own size through the identity placement, as the
  // effect layers receive it.
  std::vector<Pixel16> in_grid(std::vector<Pixel16> picture, int64_t w, int64_t h) {
    std::vector<Pixel16> grid(size_t(w * h));
    Placement p = placed(picture, w, h);
    p.target_pixels = grid.data();
    p.target_width = w;
    p.target_height = h;
    p.target_aspect = aspect_fraction(w, h);
    placement_corners(&p);
    picture_place_pixel16(&p, context.response_curve, nullptr);
    return grid;
  }
  const Pixel16* out() const { return reinterpret_cast<const Pixel16*>(result.buffer); }
  // Runs the call on the W x H stripes placed over the whole frame; answers the stripes as an
  // effect layer of the frame's size receives them, to compare the result (out()) with.
  std::vector<Pixel16> run_on_stripes() {
    auto picture = stripes(W, H);
    const auto grid = in_grid(picture, W, H);
    Placement p = placed(picture, W, H);
    run(&p);
    EXPECT_EQ(p.source_pixels, static_cast<void*>(result.buffer)) << "the result is the placement's source";
    return grid;
  }
  // Whether the result of run_on_stripes is the stripes left as they were received.
  bool stripes_left_as_they_are() {
    const auto grid = run_on_stripes();
    return std::memcmp(out(), grid.data(), grid.size() * sizeof(Pixel16)) == 0;
  }
  // The mask columns of a group applied to an opaque grey W x H target.
  std::vector<Pixel16> masked_grey(uint32_t group) {
    std::vector<Pixel16> target(size_t(W * H), Pixel16{0xFFFF, 0x8000, 0x8000, 0x8000});
    uint32_t set[4] = {};
    set[group / 32] |= 1u << (group % 32);
    PixelMap work;
    pixmap_init(&work);
    render_column(first(), &context, &work, target.data(), set, uint32_t(W), uint32_t(H), aspect_fraction(W, H), -1, 0,
                  0);
    pixmap_release(&work);
    return target;
  }

  PixelMap result, picture_map, third;
};

}  // namespace picture_level
