// Pictures registered by their pegbars: the corner points against an independent numpy model,
// the cases that must render plainly, the copy test, the cropped picture's pegbar, and the
// render itself on a small picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camera/pegbar.h"
#include "capture/picture_registration.h"
#include "foundation/byte_order.h"
#include "image/image_descriptor.h"
#include "image/pixel_map.h"
#include "image/run_coded_image.h"
#include "paint/picture_window_state.h"
#include "player/picture_io.h"
#include "raster/resample.h"
#include "scene/fixed17.h"
#include "tests/scene/picture_fixture.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"

namespace {

// 'H' data: width, height, fraction and, when given, the peg line (flag 0x80).
std::vector<uint8_t> registration_header(int32_t w, int32_t h, int32_t fraction, const double* pegs = nullptr) {
  // The layout is three big-endian 16-bit words at offsets 0, 2 and 4, the flag byte at 6 and four
  // 4-byte fixed-point values from offset 8, which makes 8 + 4 * 4 = 24 bytes. Without pegs the
  // zero fill leaves the flag clear and the data ends after 8 bytes.
  std::vector<uint8_t> data(pegs ? 24 : 8, 0);
  be16_write(data.data(), uint16_t(w));
  be16_write(data.data() + 2, uint16_t(h));
  be16_write(data.data() + 4, uint16_t(fraction));
  if (pegs) {
    data[6] = 0x80;
    for (int i = 0; i < 4; ++i) fixed17_write(data.data() + 8 + 4 * i, pegs[i]);
  }
  return data;
}

Pegbar bottom_pegbar() {
  Pegbar p;
  pegbar_init_bottom(&p);
  return p;
}

// Seventeen significant digits bring a double back unchanged when the JSON is parsed, so the model
// works on the same inputs as the C++ code. Comma, sign, digits, point and exponent take at most
// 25 characters, which fits the 40-byte buffer.
std::string list_text(const double* v, int n) {
  std::string s = "[";
  char one[40];
  for (int i = 0; i < n; ++i) {
    std::snprintf(one, sizeof one, "%s%.17g", i ? "," : "", v[i]);
    s += one;
  }
  return s + "]";
}

TEST(PictureRegisterCorners, CornersMatchAnIndependentSimilarity) {
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  const double pegs_a[4] = {-0.5, -1.1, 0.7, -1.0};
  const double pegs_b[4] = {0.75, 1.3125, -0.75, 1.3125};
  // One header falls back on the default peg line and two carry their own. The line in pegs_b runs
  // from right to left at positive y, so both direction and side vary.
  struct Header {
    int32_t w, h, f;
    const double* pegs;
  } headers[] = {{640, 480, 37449, nullptr}, {320, 240, 37449, pegs_a}, {200, 300, 40000, pegs_b}};
  // A row gives the two ends of the line and then the placement in the order tx, ty, b, a.
  const Pegbar bars[] = {
      bottom_pegbar(),
      {-0.6, -0.9, 0.6, -0.9, {0.1, -0.05, 0.2, 0.9}},   // placed: offset, turned and scaled
      {0.75, -1.3125, -0.75, -1.3125, kSimilarityIdentity},  // the line given the other way
      {0.2, -0.5, 0.9, 0.1, {0, 0, -0.3, 1.2}},
  };
  const LayerPlacement placements[] = {kLayerPlacementIdentity, {0.1, -0.2, std::sin(0.5), std::cos(0.5)},
                                       {0.3, 0, 0, 1}};
  // Bits 8 to 10 hold the peg position and bit 11 (0x800) mirrors the picture: 0x1500 is position
  // 5 unmirrored, 0x1E00 is position 6 mirrored.
  const uint32_t cells[] = {0x80001000u, 0x80001100u, 0x80001400u, 0x80001500u, 0x80001800u, 0x80001E00u};
  const int32_t targets[][3] = {{640, 480, 37449}, {720, 576, 41943}, {500, 400, 36408}};
  struct Got {
    bool placed;
    ResampleRequest r;
  };
  std::vector<Got> got;
  std::string json = "{\"corners\":[";
  int n = 0;
  // The product is 3 headers * 5 pegbars * 3 placements * 6 cells * 3 targets = 810 cases. Index
  // -1 stands for no pegbar, which is why the array size is cast to int: compared as unsigned, -1
  // would be huge and the loop would not run.
  for (const Header& hd : headers)
    for (int b = -1; b < int(std::size(bars)); ++b)
      for (const LayerPlacement& l : placements)
        for (uint32_t cell : cells)
          for (const auto& t : targets) {
            const std::vector<uint8_t> h = registration_header(hd.w, hd.h, hd.f, hd.pegs);
            ResampleRequest r{};
            const Pegbar* bar = b < 0 ? nullptr : &bars[b];
            const bool placed =
                picture_register_corners(h.data(), uint32_t(h.size()), cell, t[0], t[1], t[2], bar, &l, &r);
            got.push_back({placed, r});
            std::string header = "[" + std::to_string(hd.w) + "," + std::to_string(hd.h) + "," +
                                 std::to_string(hd.f);
            // The opening bracket of the peg list is cut off and its closing bracket kept, so the
            // four values continue the header's array and also end it.
            if (hd.pegs) header += "," + list_text(hd.pegs, 4).substr(1, std::string::npos - 1);
            else header += "]";
            std::string bar_text = "null";
            if (bar) {
              const double v[8] = {bar->x0, bar->y0, bar->x1, bar->y1,
                                   bar->placement.tx, bar->placement.ty, bar->placement.b, bar->placement.a};
              bar_text = list_text(v, 8);
            }
            const double lv[4] = {l.x, l.y, l.r, l.s};
            // The running number in the name ties a model result to its entry in got. Both grow by
            // one in each pass, so case n has to be the entry at index n.
            json += (n ? ",{" : "{") + std::string("\"name\":\"c") + std::to_string(n) + "\",\"header\":" + header +
                    ",\"pegbar\":" + bar_text + ",\"placement\":" + list_text(lv, 4) +
                    ",\"cell\":" + std::to_string(cell) + ",\"target\":[" + std::to_string(t[0]) + "," +
                    std::to_string(t[1]) + "," + std::to_string(t[2]) + "]}";
            ++n;
          }
  json += "]}";
  ModelResults model = run_numpy_models(source_path("tests/capture/view_models.py"), json);
  int placed_count = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    // The model's result keys carry the index and the case name, for example "corners 5 c5" or
    // "plain 5 c5".
    const std::string name = std::to_string(i) + " c" + std::to_string(i);
    if (!got[i].placed) {
      EXPECT_EQ(model.count("plain " + name), 1u) << name << " renders plainly here but not in the model";
      continue;
    }
    ++placed_count;
    // This must stop the test before the lookup below, because operator[] on the map would insert
    // an empty entry for a missing key.
    ASSERT_EQ(model.count("corners " + name), 1u) << name << " is placed here but plain in the model";
    const std::vector<double>& m = model["corners " + name];
    ASSERT_EQ(m.size(), 6u);
    const ResampleRequest& r = got[i].r;
    const int64_t values[6] = {r.x0, r.y0, r.x1, r.y1, r.x2, r.y2};
    // Truncated toward zero; a model value a hair across an integer may truncate one apart.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(double(values[k]), std::trunc(m[k]), 1.0) << name << " value " << k;
  }
  // Agreement on plain renders alone would pass the loop without comparing any corner, so more
  // than half of the cases have to be placed.
  EXPECT_GT(placed_count, n / 2);
}

TEST(PictureRegisterCorners, PlainRendersAndTheMirroredCorner) {
  const std::vector<uint8_t> h = registration_header(640, 480, 37449);
  const Pegbar bottom = bottom_pegbar();
  ResampleRequest r{};
  EXPECT_FALSE(picture_register_corners(h.data(), 8, 0x80001000u, 640, 480, 37449, nullptr, nullptr, &r))
      << "no pegbar and no placement";
  // The header has no peg flag, so the picture uses the default line, the same one the bottom
  // pegbar has. With an identity placement nothing would move.
  EXPECT_FALSE(picture_register_corners(h.data(), 8, 0x80001000u, 640, 480, 37449, &bottom, &kLayerPlacementIdentity,
                                        &r))
      << "both lines are the default line";
  Pegbar flat = bottom;
  flat.placement = {0.2, 0.1, 0, 0};
  EXPECT_FALSE(picture_register_corners(h.data(), 8, 0x80001000u, 640, 480, 37449, &flat, nullptr, &r))
      << "a pegbar with no turn and no scale disables registration";
  // Only the length passed in is short; the buffer behind it still holds all 8 bytes, so the
  // refusal has to come from the length.
  EXPECT_FALSE(picture_register_corners(h.data(), 4, 0x80001000u, 640, 480, 37449, &bottom, nullptr, &r))
      << "a header too short to hold a size";

  // The same default lines as above are no longer plain once bit 0x800 asks for mirroring. The
  // three points are top left, top right and bottom left, so mirroring swaps x between 0 and 640
  // and leaves y alone.
  ASSERT_TRUE(picture_register_corners(h.data(), 8, 0x80001800u, 640, 480, 37449, &bottom, nullptr, &r));
  EXPECT_EQ(r.x0, 640) << "the mirrored top-left corner lies where the top-right one would";
  EXPECT_EQ(r.y0, 0);
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.x2, 640);
  EXPECT_EQ(r.y2, 480);

  // Both requests start from the same zero values, so members the call leaves untouched compare
  // equal in the memcmp.
  ResampleRequest four{}, seven{};
  ASSERT_TRUE(picture_register_corners(h.data(), 8, 0x80001400u, 640, 480, 37449, &bottom, nullptr, &four));
  ASSERT_TRUE(picture_register_corners(h.data(), 8, 0x80001700u, 640, 480, 37449, &bottom, nullptr, &seven));
  EXPECT_EQ(std::memcmp(&four, &seven, sizeof four), 0) << "peg positions 4 and 7 both go three lengths back";
  // The default line runs from x = -0.75 to 0.75, and 480 pixels of height cover 2 units, so one
  // length is 1.5 * 240 = 360 pixels and three make 1080.
  EXPECT_EQ(four.x0, 3 * 360) << "three line lengths of 1.5 units, 240 pixels a unit";
}

TEST(PictureCropPlacement, TheCropStaysWhereItWasInTheField) {
  const Pegbar old{-0.6, -0.9, 0.6, -0.9, {0.1, 0.2, 0.3, 0.8}};
  Pegbar out{};
  const int32_t whole[4] = {0, 0, 640, 480};
  picture_crop_placement(whole, 640, 480, 37449, &old, &out);
  EXPECT_EQ(std::memcmp(&out, &old, sizeof out), 0) << "the full picture keeps everything";

  // The rectangle is left, top, right, bottom. The centre of this half lies at x = 480, 160 pixels
  // right of the picture's centre, and 160 / 240 gives the expected offset of 2/3. The height is
  // unchanged, so the scale stays 1.
  const int32_t right_half[4] = {320, 0, 640, 480};
  picture_crop_placement(right_half, 640, 480, 37449, nullptr, &out);
  EXPECT_DOUBLE_EQ(out.placement.tx, 2.0 / 3);
  EXPECT_DOUBLE_EQ(out.placement.ty, 0);
  EXPECT_DOUBLE_EQ(out.placement.a, 1);
  EXPECT_DOUBLE_EQ(out.placement.b, 0);
  EXPECT_EQ(out.x0, -0.75) << "the bottom pegbar's line";

  // The lower-left quarter under a turned and scaled placement: offset through the placement,
  // r and s halved with the height.
  const int32_t quarter[4] = {0, 240, 320, 480};
  picture_crop_placement(quarter, 640, 480, 37449, &old, &out);
  // The quarter's centre is halfway from the picture's centre to the left and bottom edges. Upward
  // is positive, so fy is -0.5, and the horizontal half is stretched by the aspect of 4/3 to -2/3.
  // The old placement then turns and scales this offset before adding its own: tx = 0.8 * -2/3 +
  // 0.3 * -0.5 + 0.1, about -0.583.
  const double ax = (4.0 / 3) * -0.5, fy = -0.5;
  EXPECT_DOUBLE_EQ(out.placement.tx, 0.8 * ax + 0.3 * fy + 0.1);
  EXPECT_DOUBLE_EQ(out.placement.ty, -0.3 * ax + 0.8 * fy + 0.2);
  EXPECT_DOUBLE_EQ(out.placement.a, 0.4);
  EXPECT_DOUBLE_EQ(out.placement.b, 0.15);
  EXPECT_EQ(out.x1, 0.6) << "the line is kept";

  // With a vanishing aspect the horizontal offset of the right half shrinks to nearly nothing; the
  // second check makes sure no division turned it into infinity or NaN.
  picture_crop_placement(right_half, 640, 480, 0, nullptr, &out);
  EXPECT_NEAR(out.placement.tx, 0, 1e-9) << "a fraction of 0 counts as a vanishing aspect";
  EXPECT_TRUE(std::isfinite(out.placement.tx));
}

// Adds a window state and an output pixel map to the scene of PictureTest. Rendering may allocate
// colour tables and a palette holder in the state, so TearDown releases these before the base
// class takes its scene down.
class PictureRegistrationTest : public PictureTest {
 public:
  void SetUp() override {
    PictureTest::SetUp();
    state.scene = scene;
    pixmap_init(&map);
  }
  void TearDown() override {
    pixmap_release(&map);
    std::free(state.palette_tables);
    if (state.palette_holder) mem4_chain_free(&state.palette_holder);
    PictureTest::TearDown();
  }
  // A 64 x 48 picture: green with a red column at x = 50.
  ObjectId marked(const char* name) {
    std::vector<uint32_t> raw(64 * 48, 0xFF00FF00);
    for (int y = 0; y < 48; ++y) raw[size_t(y) * 64 + 50] = 0xFFFF0000;
    const ObjectId id = picture(name, 64, 48, {stored_picture(raw, 64, 48)});
    // The fraction is patched into the stored 'H' data at offset 4, so that the picture's own
    // aspect equals the one the tests pass for the target.
    uint8_t* h = header_of(chain_of(id));
    be16_write(h + 4, uint16_t(frame_aspect_fraction(64, 48)));
    return id;
  }
  // Gives the x of the first pure red pixel in row y, or -1 if there is none. The row stride is
  // fixed at 64, so the map must hold a render 64 pixels wide; blended reds do not count.
  int32_t red_column(int32_t y) const {
    for (int x = 0; x < 64; ++x)
      if (map.buffer[y * 64 + x] == 0xFFFF0000) return x;
    return -1;
  }

  PictureWindowState state{};
  PixelMap map;
};

TEST_F(PictureRegistrationTest, ObjectsThatCannotBeRendered) {
  const ObjectId sound = make("voice", 'S');
  struct Case {
    uint32_t cell;
    Status want;
  } cases[] = {{sound, STATUS_REFUSED}, {0x12345, STATUS_REFUSED}, {0x8FF00000u, STATUS_FAILED}};
  for (const Case& c : cases) {
    EXPECT_EQ(picture_register_render(&state, &map, c.cell, 0xFFFFFFFF, 64, 48, 0, nullptr, nullptr,
                                      kPictureIoAllLayers, kPictureIoNoMask),
              c.want)
        << std::hex << c.cell;
    // The check has to report the same status as the render for an object that cannot be drawn.
    EXPECT_EQ(picture_register_check(&state, c.cell, 64, 48, 0, nullptr, nullptr), c.want) << std::hex << c.cell;
  }
}

TEST_F(PictureRegistrationTest, ThePictureLandsOnItsPegsAndTheMarkIsKept) {
  const ObjectId id = marked("a");
  // The render must copy this owner mark into the window state, where it is read back below.
  object_head(slot_of(id))->owner = 0x81;
  const Pegbar bottom = bottom_pegbar();
  const int32_t fraction = int32_t(frame_aspect_fraction(64, 48));
  ASSERT_EQ(picture_register_render(&state, &map, id, 0xFFFFFFFF, 64, 48, fraction, &bottom, nullptr,
                                    kPictureIoAllLayers, kPictureIoNoMask),
            STATUS_OK);
  EXPECT_EQ(state.last_drawn_mark, 0x81);
  // Target, line and aspect all match the picture's own, so the column stays where it was drawn.
  EXPECT_EQ(red_column(20), 50);
  EXPECT_EQ(state.palette_tables_built, 1) << "the window's colour tables are built on the way";

  // Shifted a quarter unit right by the layer placement: 24 pixels a unit, 6 pixels.
  const LayerPlacement shift{0.25, 0, 0, 1};
  ASSERT_EQ(picture_register_render(&state, &map, id, 0xFFFFFFFF, 64, 48, fraction, &bottom, &shift,
                                    kPictureIoAllLayers, kPictureIoNoMask),
            STATUS_OK);
  EXPECT_NEAR(red_column(20), 56, 1);
  // A shift of 6 pixels uncovers columns 0 to 5, and x = 2 lies well inside that strip, clear of
  // any blending at the picture's edge.
  EXPECT_EQ(map.buffer[20 * 64 + 2], 0xFFFFFFFFu) << "the background where the picture moved away";
}

TEST_F(PictureRegistrationTest, ACopySufficesOnlyForTheSameSizeLineAndAPureShift) {
  const ObjectId id = marked("a");
  const int32_t fraction = int32_t(frame_aspect_fraction(64, 48));
  const Pegbar bottom = bottom_pegbar();
  Pegbar other = bottom;
  // Both ends move by the same amount, so the line keeps its length and direction and differs only
  // in height.
  other.y0 = other.y1 = -1.25;
  struct Case {
    const char* what;
    int32_t w, f;
    const Pegbar* bar;
    LayerPlacement placement;
    Status want;
  } cases[] = {
      {"the same", 64, fraction, &bottom, kLayerPlacementIdentity, STATUS_OK},
      {"no pegbar", 64, fraction, nullptr, kLayerPlacementIdentity, STATUS_OK},
      {"a pure shift", 64, fraction, &bottom, {0.3, -0.1, 0, 1}, STATUS_OK},
      {"a shift without pegbar", 64, fraction, nullptr, {0.3, -0.1, 0, 1}, STATUS_OK},
      {"turned", 64, fraction, &bottom, {0, 0, 0.01, 1}, STATUS_NONE},
      {"scaled", 64, fraction, &bottom, {0, 0, 0, 1.5}, STATUS_NONE},
      {"another line", 64, fraction, &other, kLayerPlacementIdentity, STATUS_NONE},
      {"another width", 65, fraction, &bottom, kLayerPlacementIdentity, STATUS_NONE},
      {"another fraction", 64, 37449 + 1, &bottom, kLayerPlacementIdentity, STATUS_NONE},
  };
  for (const Case& c : cases) {
    // The mirror bit 0x800 is set in each of these calls, and the first four still expect
    // STATUS_OK: mirroring alone does not rule out a copy.
    EXPECT_EQ(picture_register_check(&state, id | 0x800, c.w, 48, c.f, c.bar, &c.placement), c.want) << c.what;
  }
  // The lookup also returns the predecessor in the attribute chain, which the removal needs to
  // unlink the header. Afterwards even the matching size and fraction give STATUS_NONE, since
  // there is nothing to compare them with.
  AttributeRecord* prev = nullptr;
  void* header = attribute_find(chain_of(id), 'H', 0, &prev);
  attribute_remove(&object_head(slot_of(id))->next, attribute_header(header), prev);
  EXPECT_EQ(picture_register_check(&state, id, 64, 48, fraction, nullptr, nullptr), STATUS_NONE)
      << "no header";
}

}  // namespace
