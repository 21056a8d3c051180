// Picture placement: corners of placed, pegged, mirrored and fitted pictures (against the
// complex-number model of compositor_models.py on a table of placements and camera fields),
// class-1 and depth-warp placements, the inverse record, the sampled size, and the entry point
// for a layer's picture item.
#include "tests/compositor/compositor_fixture.h"  // first: gtest before the X headers

#include <cmath>

#include "camera/pegbar.h"
#include "compositor/frame_prepare.h"
#include "compositor/picture_placement.h"
#include "renderer/compositor_step.h"
#include "tests/support/frame_aspects.h"
#include "tests/support/numpy_models.h"

namespace {

// The fraction is width / (width + height) in 65536ths: 16 / 25 gives about 41943, as 4 / 7 gives
// 37449 for 4:3 and 1 / 2 gives about 32768 for a square.
constexpr uint32_t k169 = 41942;  // aspect fraction of 16:9
// The two middle numbers carry the scale: 1 leaves the picture alone, and the warp of 0.5 tested
// below halves it about the frame centre.
constexpr double kIdentityWarp[4] = {0, 1, 1, 0};
// Eight numbers are two lines of two points each. The placement carries the second line onto the
// first, so two equal lines change nothing.
constexpr double kDefaultPeg[8] = {-0.75, -1.3125, 0.75, -1.3125, -0.75, -1.3125, 0.75, -1.3125};

// Top left, top right and bottom left of the placed picture in output pixels. The fourth corner
// follows from these three, and a corner may lie outside the frame.
struct Corners {
  int64_t x0, y0, x1, y1, x2, y2;
};

// Runs one placement without a sampling record or an inverse and returns just the corners. The
// mirror, the class-1 transform and the warp default to having no effect, so a test names only the
// part it is about.
Corners corners(const Similarity& t, const double* peg, uint8_t flags, int32_t w, int32_t h,
                uint32_t pa, uint32_t fa, int32_t ow, int32_t oh, const Similarity* mirror = nullptr,
                const Similarity* class1 = nullptr, const double* warp = kIdentityWarp) {
  ResampleRequest r{};
  r.dest_width = ow;
  r.dest_height = oh;
  placement_corners_compute(t, warp, class1, mirror, &r, w, h, pa, fa, peg, nullptr, flags, nullptr);
  return {r.x0, r.y0, r.x1, r.y1, r.x2, r.y2};
}

void expect_near(const Corners& got, const Corners& want, int64_t tolerance, const std::string& what) {
  EXPECT_NEAR(got.x0, want.x0, tolerance) << what;
  EXPECT_NEAR(got.y0, want.y0, tolerance) << what;
  EXPECT_NEAR(got.x1, want.x1, tolerance) << what;
  EXPECT_NEAR(got.y1, want.y1, tolerance) << what;
  EXPECT_NEAR(got.x2, want.x2, tolerance) << what;
  EXPECT_NEAR(got.y2, want.y2, tolerance) << what;
}

TEST(Placement, IdentityFillsAFrameOfTheSameShape) {
  const Corners full{0, 0, 640, 0, 0, 480};
  expect_near(corners(kSimilarityIdentity, nullptr, 0, 640, 480, k43, k43, 640, 480), full, 1, "plain");
  expect_near(corners(kSimilarityIdentity, kDefaultPeg, 0, 640, 480, k43, k43, 640, 480), full, 1,
              "the default peg line on the default bar");
  // A flip exchanges left and right: the picture's top left corner lands at x 640 and its top
  // right at x 0, while the rows stay as they were.
  const Corners flipped{640, 0, 0, 0, 640, 480};
  expect_near(corners(kSimilarityIdentity, nullptr, kPegFlip, 640, 480, k43, k43, 640, 480), flipped, 1, "flip");
  expect_near(corners(kSimilarityIdentity, kDefaultPeg, kPegFlip, 640, 480, k43, k43, 640, 480), flipped, 1,
              "flip with the peg line");
}

TEST(Placement, AZeroLengthPegLineOnlyMovesThePicture) {
  const double peg[8] = {-0.75, -1.3125, 0.75, -1.3125, 0.25, 0.5, 0.25, 0.5};
  // The start of the second line is carried to the start of the first: -0.75 - 0.25 = -1.0 and
  // -1.3125 - 0.5 = -1.8125. A line without length has no direction or size to take a rotation or
  // scale from.
  const Similarity moved{-1.0, -1.8125, 0, 1};
  expect_near(corners(kSimilarityIdentity, peg, 0, 640, 480, k43, k43, 640, 480),
              corners(moved, nullptr, 0, 640, 480, k43, k43, 640, 480), 1, "no rotation or scale");
}

TEST(Placement, ClassOneShearAndDepthWarp) {
  // As a class-1 transform the first number shifts a point in proportion to its height instead of
  // moving the whole picture. One unit is half the frame height, 240 pixels, so the top left
  // corner goes to 320 + 240 x (-0.5 - 4/3) = -120 and the bottom left one to 120.
  const Similarity shear{0.5, 0, 0, 1};
  Corners got = corners(kSimilarityIdentity, nullptr, 0, 640, 480, k43, k43, 640, 480, nullptr, &shear);
  EXPECT_NEAR(got.x0, 320 + 240 * (-0.5 - 4.0 / 3), 1);
  EXPECT_NEAR(got.x2, 320 + 240 * (0.5 - 4.0 / 3), 1);
  const double half[4] = {0, 0.5, 0.5, 0};
  expect_near(corners(kSimilarityIdentity, nullptr, 0, 640, 480, k43, k43, 640, 480, nullptr, nullptr, half),
              Corners{160, 120, 480, 120, 160, 360}, 1, "a depth warp of one half");
}

TEST(Placement, InverseAndSampling) {
  ResampleRequest r{};
  r.dest_width = 640;
  r.dest_height = 480;
  double inverse[6];
  SamplingRecord sampling = {};
  const Similarity doubled{0.25, -0.5, 0, 2};
  placement_corners_compute(doubled, kIdentityWarp, nullptr, nullptr, &r, 640, 480, k43, k43, nullptr,
                            sampling, 0, inverse);
  // The inverse of a scale of 2 has 0.5 in its two middle places, and the offset follows as it was
  // given, not divided by the scale.
  const double want[6] = {0, 0.5, 0.5, 0, 0.25, -0.5};
  // Adding 0.0 turns a negative zero into a plain one, so a failure message does not show a stray
  // sign.
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(inverse[i] + 0.0, want[i]) << i;
  EXPECT_EQ(sampling[2], 0) << "shown larger: nothing sampled";
  // At half size the sampled size is 640 x 0.5 = 320 by 480 x 0.5 = 240. It goes both into the
  // request and into the last two numbers of the record, while the first keeps the picture's own
  // width.
  const Similarity half{0, 0, 0, 0.5};
  placement_corners_compute(half, kIdentityWarp, nullptr, nullptr, &r, 640, 480, k43, k43, nullptr,
                            sampling, 0, nullptr);
  EXPECT_NEAR(sampling[2], 320, 1);
  EXPECT_NEAR(sampling[3], 240, 1);
  EXPECT_EQ(r.source_width, sampling[2]);
  EXPECT_EQ(sampling[0], 640);
  // A fresh record is needed, since the one above still holds 320 by 240. The request is reused on
  // purpose: its source width must go back from 320 to 640.
  SamplingRecord untouched = {};
  const Similarity most{0, 0, 0, 0.9};
  placement_corners_compute(most, kIdentityWarp, nullptr, nullptr, &r, 640, 480, k43, k43, nullptr,
                            untouched, 0, nullptr);
  EXPECT_EQ(untouched[2], 0) << "at 0.9 of its size nothing is sampled";
  EXPECT_EQ(r.source_width, 640);
}

// The sampling grid of a placement: its edge lengths, shrunk by the view's scale only when that
// enlarges, rounded half up, never below 2 by 2.
TEST(Placement, SampleGridFollowsTheEdgesAndTheViewScale) {
  // The view's scale is the length of (b, a). In the fifth case it is 5, and the top edge (80, 60)
  // is 100 long, so 100 / 5 = 20 columns; the left edge has no length and gets the minimum of 2.
  // In the last case 20.5 must give 21, which rounding to even would not.
  const struct Case {
    int64_t x0, y0, x1, y1, x2, y2;
    double b, a;
    int32_t columns, rows;
  } cases[] = {
      {0, 0, 100, 0, 0, 50, 0, 1, 100, 50},     // identity scale
      {0, 0, 200, 0, 0, 100, 0, 2, 100, 50},    // enlarged twice: the picture's own sampling
      {0, 0, 50, 0, 0, 25, 0, 0.5, 50, 25},     // reduced: the placed size
      {0, 0, 30, 40, -40, 30, 0, 1, 50, 50},    // rotated edges of length 50
      {10, 10, 90, 70, 10, 10, 3, 4, 20, 2},    // scale 5; a degenerate left edge
      {0, 0, 5, 0, 0, 5, 0, 10, 2, 2},          // below 2 by 2
      {0, 0, 41, 0, 0, 43, 0, 2, 21, 22},       // 20.5 and 21.5 round up
  };
  for (const Case& c : cases) {
    ResampleRequest r{};
    r.x0 = c.x0, r.y0 = c.y0, r.x1 = c.x1, r.y1 = c.y1, r.x2 = c.x2, r.y2 = c.y2;
    placement_sample_grid(&r, c.b, c.a);
    EXPECT_EQ(r.source_width, c.columns) << c.x1 << " " << c.y1 << " " << c.a;
    EXPECT_EQ(r.source_height, c.rows) << c.x2 << " " << c.y2 << " " << c.a;
  }
}

TEST(Placement, CornersMatchTheModelOnATableOfPlacementsAndFields) {
  if (!numpy_available()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  // The 720 x 576 field has the aspect of 4:3 though its pixel counts are 5:4, so its pixels are
  // not square and a mix-up of pixel counts with aspects shows.
  struct Field {
    int32_t ow, oh;
    uint32_t fa;
  } fields[] = {{640, 480, k43}, {720, 576, k43}, {1280, 720, k169}};
  struct Picture {
    int32_t w, h;
    uint32_t pa;
  } pictures[] = {{640, 480, k43}, {1920, 1080, k169}, {720, 576, k43}, {512, 512, 32767}};
  const double turn = 30 * M_PI / 180;
  // The last two numbers are scale x sine and scale x cosine of the turn. The fourth placement is
  // thus half size, turned 30 degrees the other way and moved as well.
  const Similarity placements[] = {kSimilarityIdentity,
                                   {0.3, -0.2, 0, 1},
                                   {0, 0, std::sin(turn), std::cos(turn)},
                                   {-0.4, 0.1, 0.5 * std::sin(-turn), 0.5 * std::cos(-turn)},
                                   {0.1, 0.2, 0, 1.7}};
  // These two lines differ in slope and in length (about 1.50 against 1.30), so this peg rotates
  // and scales the picture as well as moving it.
  const double tilted[8] = {-0.75, -1.3125, 0.75, -1.25, -0.6, -1.2, 0.7, -1.1};
  const double* pegs[] = {nullptr, kDefaultPeg, tilted};
  const Similarity mirror{0.1, 0.0, 0.6, 0.8};  // a line through (0.1, 0) with a unit direction
  // The 3 x 4 x 5 x 3 x 3 = 540 cases are gathered into one request, so the model is started once;
  // the names tie its answers to the corners kept here.
  std::string json = "{\"corners\":[";
  std::vector<std::pair<std::string, Corners>> got;
  int n = 0;
  for (const Field& f : fields) {
    for (const Picture& p : pictures) {
      for (const Similarity& t : placements) {
        for (const double* peg : pegs) {
          for (int variant = 0; variant < 3; ++variant) {
            const bool flip = variant == 1;
            const bool mirrored = variant == 2;
            const std::string name = "c" + std::to_string(n++);
            got.emplace_back(name, corners(t, peg, flip ? kPegFlip : 0, p.w, p.h, p.pa, f.fa, f.ow, f.oh,
                                           mirrored ? &mirror : nullptr));
            char head[512];
            // Seventeen significant digits carry a double over exactly, so the model works on the
            // same placement.
            std::snprintf(head, sizeof head,
                          "{\"name\":\"%s\",\"t\":[%.17g,%.17g,%.17g,%.17g],\"flip\":%d,\"w\":%d,\"h\":%d,"
                          "\"pa\":%u,\"fa\":%u,\"ow\":%d,\"oh\":%d",
                          name.c_str(), t.tx, t.ty, t.b, t.a, flip, p.w, p.h, p.pa, f.fa, f.ow, f.oh);
            // The name has already counted n up, so n is 1 for the first case and that one gets no
            // comma before it.
            json += (n > 1 ? "," : "") + std::string(head);
            if (peg) {
              json += ",\"peg\":[";
              // std::to_string prints six decimals, which is enough here because the peg numbers
              // have at most four.
              for (int i = 0; i < 8; ++i) json += (i ? "," : "") + std::to_string(peg[i]);
              json += "]";
            }
            // These numbers must stay equal to those of the mirror above, or the model computes
            // another line.
            if (mirrored) json += ",\"mirror\":[0.1,0.0,0.6,0.8]";
            json += "}";
          }
        }
      }
    }
  }
  const ModelResults model = run_numpy_models(models_script(), json + "]}");
  for (const auto& [name, c] : got) {
    const std::string key = "corners " + name + " 0";
    // The assertion stops the test before a missing answer makes the lookup below throw.
    ASSERT_EQ(model.count(key), 1u) << key;
    const std::vector<double>& w = model.at(key);
    expect_near(c, Corners{int64_t(w[0]), int64_t(w[1]), int64_t(w[2]), int64_t(w[3]), int64_t(w[4]), int64_t(w[5])},
                1, name);
  }
}

class PictureItem : public CompositorTest {
 public:
  // Needs the first entry to exist. The status check does not stop the test, so a refused item
  // still returns a request.
  ResampleRequest place(ColumnLayer* layer, ObjectId id, Status want = STATUS_OK) {
    ResampleRequest r{};
    r.dest_width = 640;
    r.dest_height = 480;
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    EXPECT_EQ(picture_placement_compute(entries[0].get(), &r, layer, head, nullptr, k43, k43, 0), want);
    return r;
  }
};

TEST_F(PictureItem, WithoutAPlacementAPictureIsFittedToTheFrameHeight) {
  ObjectId wide = picture("wide", 1920, 1080, k169);
  entry(0);
  start();
  ResampleRequest r = place(entries[0]->layers, wide);
  // Fitted to 480 rows the picture is 480 x 16 / 9 = 853 pixels wide, so about 107 pixels hang
  // over on each side.
  EXPECT_LT(r.x0, 0) << "a 16:9 picture is wider than a 4:3 frame";
  EXPECT_EQ(r.x0 + r.x1, 640) << "and centred";
  EXPECT_EQ(r.y0, 0);
  EXPECT_EQ(r.y2, 480);
  entries[0]->layers->peg_position = kPegFlip;
  ResampleRequest flipped = place(entries[0]->layers, wide);
  EXPECT_EQ(flipped.x0, r.x1);
  EXPECT_EQ(flipped.x1, r.x0);
  // This is a 4:3 picture in spite of the variable's name, so it fills the frame exactly.
  ObjectId square = picture("same", 640, 480, k43);
  entries[0]->layers->peg_position = 0;
  r = place(entries[0]->layers, square);
  EXPECT_EQ(r.x0, 0);
  EXPECT_EQ(r.x1, 640);
  EXPECT_EQ(r.y2, 480);
}

// A header aspect of 0 (as pictures captured into a new level stored it) stands for the
// picture's own shape: such a picture is placed as its own fraction places it, fitted or through
// the camera view. Fault: it was placed at no width, and every frame played white.
TEST_F(PictureItem, AnAspectOfZeroIsThePicturesOwnShape) {
  ObjectId stored = picture("stored", 480, 480, 0);
  ObjectId own = picture("own", 480, 480, 32767);
  entry(0);
  for (const bool viewed : {false, true}) {
    compositor_init(&context, list(), 640, 480);
    context_live = true;
    if (viewed) {
      // The view shrinks to half size. The values and their flag are put in before the layer
      // geometry is set up, which is why the context is prepared here by hand.
      context.view_values = {0, 0, 0, 0.5};
      context.flags |= kContextViewValues;
    }
    column_layers_geometry_setup(&context, entries[0].get());
    const ResampleRequest got = place(entries[0]->layers, stored);
    const ResampleRequest wanted = place(entries[0]->layers, own);
    EXPECT_NEAR(got.x1 - got.x0, viewed ? 240 : 480, 1) << "placed at its width";
    // Compared exactly, not within a pixel: both pictures must come to the very same placement.
    EXPECT_EQ(std::vector<int64_t>({got.x0, got.y0, got.x1, got.y1, got.x2, got.y2}),
              std::vector<int64_t>({wanted.x0, wanted.y0, wanted.x1, wanted.y1, wanted.x2, wanted.y2}))
        << (viewed ? "in the camera view" : "fitted");
    compositor_free(&context);
    context_live = false;
  }
}

TEST_F(PictureItem, TheCameraViewPlacesEveryLayer) {
  ObjectId p = picture("p", 640, 480, k43);
  entry(0);
  compositor_init(&context, list(), 640, 480);
  context_live = true;
  context.view_values = {0, 0, 0, 0.5};
  context.flags |= kContextViewValues;
  column_layers_geometry_setup(&context, entries[0].get());
  ResampleRequest r = place(entries[0]->layers, p);
  EXPECT_NEAR(r.x0, 160, 1);
  EXPECT_NEAR(r.y0, 120, 1);
  EXPECT_NEAR(r.x1, 480, 1);
  EXPECT_NEAR(r.y2, 360, 1);
}

TEST_F(PictureItem, OnlyPicturesWithAHeaderArePlaced) {
  entry(0);
  start();
  // The two failures differ: an object of another kind is refused, while a picture object without
  // a header fails.
  ObjectId s = make("sound", 'S');
  place(entries[0]->layers, s, STATUS_REFUSED);
  ObjectId bare = make("bare", 'P');
  place(entries[0]->layers, bare, STATUS_FAILED);
  ObjectId x = picture("x", 640, 480, k43);
  // The header stays and only its tag changes, so the tag alone must not keep a picture from being
  // placed.
  object_head(object_slot_find(scene, x))->tag = 'X';
  place(entries[0]->layers, x);
}

}  // namespace
