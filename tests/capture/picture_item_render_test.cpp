// Picture items rendered into pixel maps: the corners that steer the resampling against an
// independent numpy model, refusals, the copy on matching pegs, the peg shift, and flipping
// through the level with the use of the flipped-to picture held and given back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/capture_state.h"
#include "capture/picture_item_render.h"
#include "image/image_descriptor.h"
#include "image/pixel_map.h"
#include "paint/peg_recognition.h"
#include "paint/picture_window_state.h"
#include "player/picture_io.h"
#include "raster/resample.h"
#include "scene/fixed17.h"
#include "scene/object_paths.h"
#include "tests/scene/picture_fixture.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"

namespace {

// Checks how a picture item reaches the screen, from geometry to pixels to stepping through the
// level. The corner tests call picture_render_corners directly, comparing a grid of placements
// with a separate numpy calculation. The render tests draw a green picture with one red column
// through picture_item_render and find where the column went. The flip tests drive
// picture_flip_step, whose state (flipped-to id, distance, held picture) lives in the CaptureState
// the window points to, and read use counts from the object slots to see that each hold is given
// back.
constexpr uint32_t kGreen = 0xFF00FF00, kRed = 0xFFFF0000, kPaper = 0xFFFFFFFF;

struct RenderCase {
  PegFrame frame;
  PictureTransform transform;
  bool mirror;
  double pegs[4];
  int32_t item[3];  // width, height, aspect fraction
  int32_t out[3];   // width, height, aspect fraction
};

// Seventeen significant digits bring a double back unchanged from text, so the model computes with
// the same inputs as the code under test. The longest such number fits easily into 40 characters.
std::string numbers(const double* v, int n) {
  std::string s;
  char one[40];
  for (int i = 0; i < n; ++i) {
    std::snprintf(one, sizeof one, "%s%.17g", i ? "," : "", v[i]);
    s += one;
  }
  return s;
}

TEST(PictureRenderCorners, TheCornersMatchAnIndependentSimilarityWithinOnePixel) {
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  const PegFrame frames[] = {
      {-0.75, -1.3125, 0.75, -1.3125, 0, 0, 0, 1, 37449, 0},  // identity frame, the bottom bar
      {-0.6, -0.9, 0.6, -0.9, 0, 0.15, 0, 0.8, 37449, 0},      // the capture's default frame
      {0.2, -0.5, 0.9, 0.1, 0.1, 0.05, -0.3, 0.7, 41943, 0},   // turned and off centre
      {0.75, -1.3125, -0.75, -1.3125, 0, 0, 0, 1, 37449, 0},   // the targets given the other way
  };
  const PictureTransform transforms[] = {{0, 0, 0, 1}, {0.1, -0.2, std::cos(0.5), std::sin(0.5)}};
  const double pegs[][4] = {{-0.75, -1.3125, 0.75, -1.3125}, {-0.5, -1.1, 0.7, -1.0}};
  const int32_t items[][3] = {{640, 480, 37449}, {320, 240, 0}, {200, 300, 40000}};
  const int32_t outs[][3] = {{640, 480, 0}, {720, 576, 37449}, {500, 400, int32_t(frame_aspect_fraction(500, 400))}};
  // The cases are gathered into one JSON text and sent to a single Python run, instead of starting
  // the interpreter for each of the 4 * 2 * 2 * 2 * 3 * 3 = 288 combinations.
  std::string json = "{\"corners\":[";
  std::vector<std::pair<std::string, ResampleRequest>> got;
  std::vector<std::string> unplaced;
  int n = 0;
  for (const PegFrame& f : frames)
    for (const PictureTransform& t : transforms)
      for (int mirror = 0; mirror < 2; ++mirror)
        for (const auto& p : pegs)
          for (const auto& item : items)
            for (const auto& out : outs) {
              const std::string name = "c" + std::to_string(n);
              ResampleRequest r{};
              const bool placed = picture_render_corners(p, item[0], item[1], item[2], out[0], out[1], out[2], &f,
                                                         &t, mirror, &r);
              // Both outcomes are kept: a placed case is compared by its numbers, an unplaced one
              // must be reported as unplaced by the model too.
              if (placed) got.emplace_back(name, r);
              else unplaced.push_back(name);
              // Only the first eight members of the frame go to the model; its aspect fraction and
              // last member are left out.
              const double frame[8] = {f.peg1_x, f.peg1_y, f.peg2_x, f.peg2_y, f.centre_x, f.centre_y, f.up_x, f.up_y};
              const double tr[4] = {t.tx, t.ty, t.c, t.s};
              char tail[200];
              std::snprintf(tail, sizeof tail, "],\"mirror\":%d,\"item\":[%d,%d,%d],\"out\":[%d,%d,%d]}", mirror,
                            item[0], item[1], item[2], out[0], out[1], out[2]);
              // The increment does two jobs: it leaves out the comma before the first case and
              // moves the counter on for the next name. The name was built from the old value
              // above, so both sides use the same number.
              json += std::string(n++ ? "," : "") + "{\"name\":\"" + name + "\",\"frame\":[" + numbers(frame, 8) +
                      "],\"transform\":[" + numbers(tr, 4) + "],\"pegs\":[" + numbers(p, 4) + tail;
            }
  const ModelResults model = run_numpy_models(source_path("tests/capture/render_models.py"), json + "]}");
  for (const std::string& name : unplaced) EXPECT_EQ(model.count("unplaced " + name + " 0"), 1u) << name;
  // Guards against an empty success: if most cases were refused, the comparison loop below would
  // have little to check.
  ASSERT_GT(got.size(), unplaced.size());
  for (const auto& [name, r] : got) {
    const std::string key = "corners " + name + " 0";
    ASSERT_EQ(model.count(key), 1u) << key;
    const std::vector<double>& w = model.at(key);
    const int64_t mine[6] = {r.x0, r.y0, r.x1, r.y1, r.x2, r.y2};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(double(mine[i]), w[size_t(i)], 1.0) << name << " value " << i;
  }
}

TEST(PictureRenderCorners, NothingIsPlacedOnCoincidingTargetsOrAZeroFrame) {
  const double pegs[4] = {-0.75, -1.3125, 0.75, -1.3125};
  ResampleRequest r{};
  // With both targets on one point there is neither a direction nor a distance to fit the pegs to.
  // The second frame has separate targets but a zero up vector, where a usable one has, for
  // instance, (0, 1).
  const PegFrame same{0.5, 0.5, 0.5, 0.5, 0, 0, 0, 1, 37449, 0};
  const PegFrame flat{-0.5, 0, 0.5, 0, 0, 0, 0, 0, 37449, 0};
  EXPECT_FALSE(picture_render_corners(pegs, 64, 48, 0, 64, 48, 0, &same, nullptr, false, &r));
  EXPECT_FALSE(picture_render_corners(pegs, 64, 48, 0, 64, 48, 0, &flat, nullptr, false, &r));
}

TEST(PictureRenderCorners, PegShiftsOfTheIdBits) {
  // The shift is read from bits 8 to 10: the low two give the amount and the third makes it
  // negative, so 5 is -1 and 6 is -2. The pattern 4, a minus sign with amount 0, counts as -3, the
  // same as 7. The other bits set in the id must not matter.
  const int32_t want[8] = {0, 1, 2, 3, -3, -1, -2, -3};
  for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(render_peg_shift(0x80001000u | k << 8), want[k]) << k;
}

// Adds a capture state and an output map to the scene of the base fixture. The window state merely
// points to the capture state, and TearDown releases things in the reverse order of SetUp.
class PictureItemRenderTest : public PictureTest {
 public:
  void SetUp() override {
    PictureTest::SetUp();
    capture_state_init(&capture);
    state.capture = &capture;
    state.scene = scene;
    pixmap_init(&map);
  }
  void TearDown() override {
    pixmap_release(&map);
    capture_state_release(&capture);
    PictureTest::TearDown();
  }

  // A 64 x 48 picture: green with a red column at x = 50.
  ObjectId marked(const char* name) {
    // The column is well off centre, so each movement lands somewhere else: a mirror puts it at 63
    // - 50 = 13, a shift by one peg distance at 50 - 36 = 14.
    std::vector<uint32_t> raw(64 * 48, kGreen);
    for (int y = 0; y < 48; ++y) raw[size_t(y) * 64 + 50] = kRed;
    return picture(name, 64, 48, {stored_picture(raw, 64, 48)});
  }
  // Assumes the 64 pixel wide output used throughout these tests and does no bounds check.
  uint32_t at(int x, int y) const { return map.buffer[y * 64 + x]; }
  // The use count shares its word with other bits, so it is masked out before comparing.
  uint32_t uses(ObjectId id) { return slot_of(id)->swap[kSwapUseWord] & kSwapUseCount; }

  CaptureState capture;
  PictureWindowState state{};
  PixelMap map;
};

TEST_F(PictureItemRenderTest, ASoundItemIsRefusedAndTheMapLeftAlone) {
  const ObjectId sound = make("voice", 'S');
  map.requested = 64 * 48;
  ASSERT_NE(pixmap_reserve(&map), nullptr);
  // A pattern that neither the picture nor the paper contains, so a write to the checked pixels
  // would show, including the last one of the map.
  fill_words(map.buffer, 0x12345678, 64 * 48);
  EXPECT_EQ(picture_item_render(&state, &map, sound, kPaper, 64, 48, 0, nullptr, nullptr, kPictureIoAllLayers,
                                kPictureIoNoMask),
            STATUS_REFUSED);
  EXPECT_EQ(at(10, 10), 0x12345678u);
  EXPECT_EQ(at(63, 47), 0x12345678u);
  EXPECT_EQ(picture_item_render(&state, &map, 0x8FF00000u, kPaper, 64, 48, 0, nullptr, nullptr, kPictureIoAllLayers,
                                kPictureIoNoMask),
            STATUS_FAILED)
      << "an id that names no object";
}

TEST_F(PictureItemRenderTest, PegsOnTheTargetsCopyThePictureAndAPegShiftMovesItOnePegDistance) {
  const ObjectId id = marked("a");
  // The item has no stored pegs: the bottom peg bar, which the placement also names.
  const PegFrame bar{-0.75, -1.3125, 0.75, -1.3125, 0, 0, 0, 1, 37449, 0};
  ASSERT_EQ(picture_item_render(&state, &map, id, kPaper, 64, 48, 0, &bar, nullptr, kPictureIoAllLayers,
                                kPictureIoNoMask),
            STATUS_OK);
  // Exact colours are demanded across the whole row: with the pegs already on their targets, the
  // neighbours of the red column must not be blended.
  for (int x = 0; x < 64; ++x) EXPECT_EQ(at(x, 20), x == 50 ? kRed : kGreen) << x;

  // One peg distance (1.5 units) is 1.5 * 24 = 36 pixels at this size: the red column goes to 14.
  ASSERT_EQ(picture_item_render(&state, &map, id | 0x100, kPaper, 64, 48, 0, &bar, nullptr, kPictureIoAllLayers,
                                kPictureIoNoMask),
            STATUS_OK);
  // Stays at -1 if no pure red pixel is found, which then fails the check. One pixel of tolerance
  // is allowed because this placement is no longer a straight copy.
  int red = -1;
  for (int x = 0; x < 64; ++x)
    if (at(x, 20) == kRed) red = x;
  EXPECT_NEAR(red, 14, 1);
  // The picture moved 36 pixels to the left, so columns from about 28 on are uncovered: 63 shows
  // paper, while 20 still shows the picture.
  EXPECT_EQ(at(63, 20), kPaper) << "the paper shows where the moved picture left";
  EXPECT_EQ(at(20, 20), kGreen);
}

TEST_F(PictureItemRenderTest, AMirroredItemOnItsOwnPegsShowsTheColumnOnTheOtherSide) {
  const ObjectId id = marked("a");
  const PegFrame bar{-0.75, -1.3125, 0.75, -1.3125, 0, 0, 0, 1, 37449, 0};
  ASSERT_EQ(picture_item_render(&state, &map, id | kRenderMirror, kPaper, 64, 48, 0, &bar, nullptr,
                                kPictureIoAllLayers, kPictureIoNoMask),
            STATUS_OK);
  int red = -1;
  for (int x = 0; x < 64; ++x)
    if (at(x, 20) == kRed) red = x;
  // The pegs lie symmetrically about the centre, so mirroring takes column x to 63 - x, and 50
  // becomes 13.
  EXPECT_NEAR(red, 13, 1);
}

TEST_F(PictureItemRenderTest, FlippingForwardAndBackEndsOnTheCurrentPictureAndGivesItsUseBack) {
  const ObjectId a = marked("a"), b = marked("b"), c = marked("c");
  make("d", 'S');
  // The level is a, b, c, d in order of creation, with d a sound. Counting starts at b: forward
  // reaches c, d is refused, and stepping back to b ends the flip.
  state.item_name = "b";
  EXPECT_EQ(picture_flip_step(&state, 0), STATUS_OK);
  EXPECT_EQ(capture.flip_id, c);
  EXPECT_EQ(capture.flip_distance, 1);
  EXPECT_EQ(uses(c), 1u) << "the flipped-to picture is held";
  // A refused step must leave the flip as it was: c is still the shown picture, so the user can go
  // on from there.
  EXPECT_EQ(picture_flip_step(&state, 0), STATUS_REFUSED) << "the next item is no picture";
  EXPECT_EQ(capture.flip_id, c);
  EXPECT_EQ(picture_flip_step(&state, kFlipBackward), STATUS_OK) << "back on the current picture";
  EXPECT_EQ(capture.flip_id, 0u);
  EXPECT_EQ(capture.flip_held, 0u);
  EXPECT_EQ(uses(c), 0u) << "and its use given back";
  EXPECT_EQ(picture_flip_step(&state, kFlipBackward), STATUS_OK);
  EXPECT_EQ(capture.flip_id, a);
  EXPECT_EQ(capture.flip_distance, -1);
  EXPECT_EQ(picture_flip_step(&state, kFlipBackward), STATUS_REFUSED) << "nothing before the first item";
  EXPECT_EQ(picture_flip_step(&state, 0), STATUS_OK);
  EXPECT_EQ(capture.flip_id, 0u);
  // Returning to b from the other side releases a as well, and b itself, being the window's own
  // picture, is never counted as held.
  EXPECT_EQ(uses(a), 0u);
  EXPECT_EQ(uses(b), 0u);
}

// Which item the flip counts from, by window kind: the reference window takes its current
// header's item, the others the name field's item; a name that finds nothing falls back on the
// first entry of the reloaded item list.
uint32_t g_reload_first = 0;
// Counts how often the fallback list was asked for, which separates rows that would end on the
// same picture by another route.
int g_reloads = 0;
uint32_t first_of_reloaded_list(PictureWindowState*) {
  ++g_reloads;
  return g_reload_first;
}

// The competing sources in a row are chosen to lead to different pictures where possible. In the
// first, the header's a steps to b, while the name would give d and the list c. In the fifth, name
// and list both lead to d, so the reload count has to tell them apart.
TEST_F(PictureItemRenderTest, TheFlipCountsFromTheItemTheWindowKindNames) {
  const ObjectId a = marked("a"), b = marked("b"), c = marked("c");
  const ObjectId d = marked("d");
  PictureWindowHooks hooks{};
  hooks.item_list_reload = first_of_reloaded_list;
  state.hooks = &hooks;
  struct Case {
    int32_t variant;
    ObjectId current;
    const char* name;
    ObjectId reloaded;
    Status answer;
    ObjectId flipped;  // after one step forward
    int reloads;
  } cases[] = {
      {kPictureWindowReference, a, "c", b, STATUS_OK, b, 0},      // the header's item, not the name
      {kPictureWindowLevel, a, "b", c, STATUS_OK, c, 0},          // the name, not the header
      {kPictureWindowLevel, a, "nothing", b, STATUS_OK, c, 1},    // unknown name: the list's first
      {kPictureWindowLevel, a, nullptr, a, STATUS_OK, b, 1},      // no name either
      {kPictureWindowReference, 0, "c", c, STATUS_OK, d, 1},
      {kPictureWindowLevel, a, "nothing", 0, STATUS_REFUSED, 0, 1},  // an empty list
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.variant << " " << (k.name ? k.name : "-"));
    state.window_variant = k.variant;
    state.current_item_id = k.current;
    state.item_name = k.name;
    g_reload_first = k.reloaded;
    g_reloads = 0;
    EXPECT_EQ(picture_flip_step(&state, 0), k.answer);
    EXPECT_EQ(capture.flip_id, k.flipped);
    EXPECT_EQ(g_reloads, k.reloads);
    // Each row must leave no flip behind, because the next row's step would otherwise continue
    // from it. In the last row no flip began, and the id simply stays zero.
    picture_flip_step(&state, kFlipBackward);  // back on the current item: the flip ends
    EXPECT_EQ(capture.flip_id, 0u);
  }
}

TEST_F(PictureItemRenderTest, TheFlipFindsTheNameInTheWindowsContainer) {
  // A second "b" at the root, directly before the folder. If the name were looked up there, a
  // forward step would meet the folder instead of reaching the inner c.
  const ObjectId outer = marked("b");
  const ObjectId folder = make("folder", 'D');
  PathContext inside = path_context_root(scene);
  path_context_enter(slot_of(folder), &inside);
  ASSERT_NE(object_create_at_path("a", &inside, 'D', 0), nullptr);
  // Created without picture data: stepping goes by the item's type, so empty picture objects are
  // enough here.
  ASSERT_NE(object_create_at_path("b", &inside, 'P', 0), nullptr);
  ASSERT_NE(object_create_at_path("c", &inside, 'P', 0), nullptr);
  const ObjectId inner_c = object_id_of(path_context_find(&inside, "c"));
  state.container_id = int32_t(folder);
  state.item_name = "b";
  EXPECT_EQ(picture_flip_step(&state, 0), STATUS_OK);
  EXPECT_EQ(capture.flip_id, inner_c) << "the next item after the folder's own b";
  EXPECT_NE(capture.flip_id, outer);
  EXPECT_EQ(picture_flip_step(&state, kFlipBackward), STATUS_OK);
  EXPECT_EQ(picture_flip_step(&state, kFlipBackward), STATUS_REFUSED) << "before b is a folder";
}

TEST_F(PictureItemRenderTest, APictureOnlyWindowStaysOnItsPictureAndEndsAFlipOntoIt) {
  const ObjectId a = marked("a"), b = marked("b");
  state.window_variant = kPictureWindowPictureOnly;
  state.item_name = "b";
  EXPECT_EQ(picture_flip_step(&state, kFlipBackward), STATUS_NONE)
      << "without a flip a backward step starts on the picture itself";
  EXPECT_EQ(capture.flip_id, 0u);
  EXPECT_EQ(uses(a), 0u);

  // The window is switched to the level kind just to start a flip onto a, since the picture-only
  // kind would not leave its own picture.
  state.window_variant = kPictureWindowLevel;
  ASSERT_EQ(picture_flip_step(&state, kFlipBackward), STATUS_OK);
  ASSERT_EQ(capture.flip_id, a);
  // The name field moved onto the flipped-to picture: a forward step ends the flip there.
  state.window_variant = kPictureWindowPictureOnly;
  state.item_name = "a";
  // The step moves nowhere: the name already matches the flipped-to picture, so the flip is over
  // and the hold on a has to be released.
  EXPECT_EQ(picture_flip_step(&state, 0), STATUS_OK);
  EXPECT_EQ(capture.flip_id, 0u);
  EXPECT_EQ(capture.flip_held, 0u);
  EXPECT_EQ(uses(a), 0u) << "the held picture is given back";
  EXPECT_EQ(uses(b), 0u);
}

}  // namespace
