// The field mapping of live frames into captures, the fitting of the field into the picture with
// its undo record, the crop frame and the field handles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "capture/capture_services.h"
#include "capture/picture_view_overlays.h"
#include "capture_fixture.h"
#include "raster/resample.h"
#include "scene/attribute_chain.h"
#include "scene/bitmask_storing.h"
#include "scene/fixed17.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "scene/xsheet_ops.h"

namespace {

// The request starts all zero, so a size or corner that a test later finds non-zero was written by
// capture_field_map.
ResampleRequest frame_request(int32_t width, int32_t height) {
  ResampleRequest r{};
  r.source_width = width;
  r.source_height = height;
  return r;
}

// Replaces only the centre and the half axis of the default frame; the pegs stay as
// peg_frame_default placed them. A half axis of (0, 1) around (0, 0) spans the full picture
// height, as normalised y runs from -1 to 1.
PegFrame whole_frame(int32_t field_aspect) {
  PegFrame f;
  peg_frame_default(&f, field_aspect);
  f.centre_x = f.centre_y = 0;
  f.up_x = 0;
  f.up_y = 1;
  return f;
}

// With up_x already 0, clearing up_y leaves a half axis of length 0, which has neither direction
// nor scale. The mapping then has to fall back to fixed corners (0, 0), (2, 0) and (0, 2) in a 2
// by 2 output.
TEST(CaptureFieldMap, ZeroHalfAxisGivesTheTwoByTwoMapping) {
  PegFrame f = whole_frame(37449);
  f.up_y = 0;
  ResampleRequest r = frame_request(640, 480);
  capture_field_map(&f, &r, 37449, 0, 0, 4000);
  EXPECT_EQ(r.dest_width, 2);
  EXPECT_EQ(r.dest_height, 2);
  EXPECT_EQ(r.x0, 0);
  EXPECT_EQ(r.y0, 0);
  EXPECT_EQ(r.x1, 2);
  EXPECT_EQ(r.y1, 0);
  EXPECT_EQ(r.x2, 0);
  EXPECT_EQ(r.y2, 2);
}

// Point 0 is where the frame's top left corner lands in the output, point 1 the top right and
// point 2 the bottom left. Field and picture share one aspect here, so the two outlines coincide.
// Heights are compared exactly, while widths pass through the rounded aspect fraction and get a
// tolerance.
TEST(CaptureFieldMap, AFieldOverTheWholeFrameMapsItsCornersToTheOutputCorners) {
  const int32_t aspect = int32_t(frame_aspect_fraction(640, 480));
  PegFrame f = whole_frame(aspect);
  ResampleRequest r = frame_request(640, 480);
  capture_field_map(&f, &r, aspect, 0, 0, 4000);
  EXPECT_NEAR(r.dest_width, 640, 1);
  EXPECT_EQ(r.dest_height, 480);
  EXPECT_NEAR(double(r.x0), 0, 1);
  EXPECT_EQ(r.y0, 0);
  EXPECT_NEAR(double(r.x1), r.dest_width, 3);
  EXPECT_EQ(r.y1, 0);
  EXPECT_NEAR(double(r.x2), 0, 1);
  EXPECT_EQ(r.y2, 480);

  // A field of half the height: the frame lands twice as large around the output.
  f.up_y = 0.5;
  // The half axis of 0.5 covers 240 of the 480 rows, which become the output. The whole frame
  // still has 480 rows around the same centre, so it runs from (240 - 480) / 2 = -120 to -120 +
  // 480 = 360.
  capture_field_map(&f, &r, aspect, 0, 0, 4000);
  EXPECT_EQ(r.dest_height, 240);
  EXPECT_EQ(r.y0, -120);
  EXPECT_EQ(r.y2, 360);
  EXPECT_NEAR(double(r.x1 - r.x0), 2.0 * r.dest_width, 6);
  // Turned a quarter: the frame's top edge runs up the output's left side.
  f.up_x = 0.5;
  f.up_y = 0;
  capture_field_map(&f, &r, aspect, 0, 0, 4000);
  EXPECT_EQ(r.x0, r.x1);
  EXPECT_LT(r.x0, 0);
  EXPECT_GT(r.y0, r.y1);
}

// A width or height of 0 means that the size is derived from the field, scaled by resolution /
// 4000: 480 rows at 2000 give 240. Each axis is decided by itself, so a given width of 500 still
// leaves the height to the resolution.
TEST(CaptureFieldMap, ResolutionAndExplicitSizes) {
  const int32_t aspect = int32_t(frame_aspect_fraction(640, 480));
  const PegFrame f = whole_frame(aspect);
  ResampleRequest full = frame_request(640, 480);
  capture_field_map(&f, &full, aspect, 0, 0, 4000);
  struct Case {
    int32_t width, height, resolution;
    int32_t out_width, out_height;
  } cases[] = {
      {0, 0, 2000, full.dest_width / 2, 240},  // half the field's pixels
      {500, 0, 2000, 500, 240},                // an explicit width ignores the resolution
      {0, 300, 1000, full.dest_width / 4, 300},
      {0, 0, 1, 1, 1},  // never below one pixel
  };
  // The expected widths are taken from the measured full width rather than from 640, because the
  // rounded aspect may shift it by a pixel.
  for (const Case& c : cases) {
    ResampleRequest r = frame_request(640, 480);
    capture_field_map(&f, &r, aspect, c.width, c.height, c.resolution);
    EXPECT_NEAR(r.dest_width, c.out_width, 1) << c.width << " " << c.resolution;
    EXPECT_EQ(r.dest_height, c.out_height) << c.height << " " << c.resolution;
  }
}

// An aspect fraction f stands for the ratio f / (65536 - f): 49152 gives 3 and 37449 gives about
// 4:3. So 0 is a field without width, 65535 leaves a divisor of just 1, and 70000 makes the
// divisor negative. Each must still yield an output of at least one pixel.
TEST(CaptureFieldMap, AspectsOfZeroNeverDivide) {
  for (int32_t field : {0, 65535, 70000}) {
    for (int32_t frame : {0, 37449}) {
      PegFrame f = whole_frame(field);
      ResampleRequest r = frame_request(640, 480);
      capture_field_map(&f, &r, frame, 0, 0, 4000);
      EXPECT_GE(r.dest_width, 1);
      EXPECT_GE(r.dest_height, 1);
      capture_field_map(&f, &r, frame, 320, 0, 4000);
      EXPECT_EQ(r.dest_width, 320);
      // A division by a nearly vanished width would show up as a huge corner, so the bound of 2^40
      // catches it where a mere size check would pass.
      EXPECT_LT(std::llabs(r.x1), int64_t(1) << 40) << field << " " << frame;
    }
  }
  // A picture whose aspect is 0 maps normalised points without dividing.
  CaptureWindow w(64, 48);
  // The constructor has derived a valid aspect from 64 by 48, so the zeros can only be put in
  // afterwards.
  w.state->picture_aspect_fraction = 0;
  w.frames[0].field_aspect = 0;
  double px, py;
  normalised_to_picture(w.state.get(), 0.5, 0.5, &px, &py);
  EXPECT_TRUE(std::isfinite(px) && std::isfinite(py));
  // While pegs are configured the crop is placed through the field frame, so this choice brings
  // the zero field aspect into crop_rect_to_view as well.
  w.capture->rotation = kRotationConfigurePegs;
  w.state->view_width = 64;
  w.state->view_height = 48;
  w.state->visible_rect = Rect{0, 0, 64, 48};
  FbPoint quad[4];
  // The results of this call and the next are not compared; both only have to come back. The null
  // argument also shows that field_frame_to_view can be asked for no bounds.
  crop_rect_to_view(w.state.get(), quad);
  field_frame_to_view(w.state.get(), nullptr);
}

// Owns the scene whose journal receives the records. Declare it before the CaptureWindow that
// points at the scene, so that the window is destroyed first. The journal is cleared while its
// scene still exists.
struct Undo {
  SceneRecord* scene = scene_record_new();
  ~Undo() {
    undo_journal_clear(scene);
    scene_record_free(scene);
  }
  // The newest geometry record taken back: count, pegs, aspect and the frame.
  std::vector<int32_t> take(CaptureWindow& w) {
    // The load is made with a size of 64 by 48, so the windows used with it must have that size.
    // Only STATUS_CONTINUE means that a geometry record came back; any other status gives an empty
    // vector.
    uint32_t record[kMaskWordRecordWords] = {};
    if (bitmask_load(&w.capture->clip_mask, &w.capture->clip_stored, scene, record, 64, 48) != STATUS_CONTINUE) {
      return {};
    }
    // Word 0 counts the words behind it, hence the 1 + record[0] words copied. The conversion to
    // int32_t brings back the sign of negative coordinates, such as a peg at -3.
    return std::vector<int32_t>(record, record + 1 + record[0]);
  }
};

// The default half height of 0.8 at ratio 3 gives a half width of 2.4, but the picture reaches
// only 64 / 48 = 1.333 to each side. The scale k can therefore be at most 1.333 / 2.4, about
// 0.556, and it applies to the pegs as well.
TEST(CaptureFieldFit, AWiderFieldScalesEverythingDownThenShiftsItInside) {
  Undo undo;
  CaptureWindow w(64, 48);
  w.state->scene = undo.scene;
  // The fit changes the frame in place, so the values that the undo record must hold are copied
  // first.
  const PegFrame before = w.frames[0];
  // A field three times as wide as high: wider than the 4:3 picture.
  w.frames[0].field_aspect = 49152;
  w.frames[0].centre_x = 0.3;
  capture_field_geometry_update(w.state.get());
  const PegFrame& f = w.frames[0];
  const double F = 64.0 / 48, r = 3;
  const double k = f.up_y / before.up_y;
  EXPECT_LT(k, 1);
  EXPECT_NEAR((f.peg2_x - f.peg1_x) / (before.peg2_x - before.peg1_x), k, 1e-12) << "the pegs scale too";
  // The points to keep inside are both pegs and the field's edges. The half axis is upright, so
  // the half width r * up_y lies along x and the half height along y.
  const double xs[] = {f.peg1_x, f.peg2_x, f.centre_x - r * f.up_y, f.centre_x + r * f.up_y};
  const double ys[] = {f.peg1_y, f.peg2_y, f.centre_y - f.up_y, f.centre_y + f.up_y};
  for (double x : xs) EXPECT_LE(std::fabs(x), F + 1e-9);
  for (double y : ys) EXPECT_LE(std::fabs(y), 1 + 1e-9);
  EXPECT_NEAR(f.centre_x + r * f.up_y, F, 1e-9) << "shifted back in by the overshoot";

  // The geometry before the fit went to the undo journal with the frame (count 9).
  const std::vector<int32_t> record = undo.take(w);
  // Ten words are the count and nine values: four peg coordinates, the field aspect, the centre
  // and the half axis.
  ASSERT_EQ(record.size(), 10u);
  EXPECT_EQ(record[0], 9);
  EXPECT_EQ(record[1], fixed17_from_double(before.peg1_x));
  EXPECT_EQ(record[4], fixed17_from_double(before.peg2_y));
  EXPECT_EQ(record[5], 49152);
  // The centre was moved to 0.3 after the copy was taken, so this word is compared with 0.3 and
  // not with before.centre_x.
  EXPECT_EQ(record[6], fixed17_from_double(0.3));
  EXPECT_EQ(record[9], fixed17_from_double(before.up_y));

  // Nothing changes when neither aspect did.
  capture_field_geometry_update(w.state.get());
  // The first take has already removed the only record, so a second update that wrote anything
  // would be seen here.
  EXPECT_TRUE(undo.take(w).empty());
}

// A zero half axis leaves no field outline to fit, only the pegs. They span 6 while the picture is
// 2 * 1.333 wide, so 3 shrinks to 1.333. Being centred, they need no shift. The record then has a
// count, four peg coordinates and the aspect, without centre and half axis.
TEST(CaptureFieldFit, OnlyThePegsChangingRecordsFiveValues) {
  Undo undo;
  CaptureWindow w(64, 48);
  w.state->scene = undo.scene;
  PegFrame& f = w.frames[0];
  f.centre_x = f.centre_y = f.up_x = f.up_y = 0;
  f.peg1_x = -3;
  f.peg2_x = 3;
  f.peg1_y = f.peg2_y = 0;
  capture_field_geometry_update(w.state.get());
  EXPECT_NEAR(f.peg2_x, 64.0 / 48, 1e-12);
  const std::vector<int32_t> record = undo.take(w);
  ASSERT_EQ(record.size(), 6u);
  EXPECT_EQ(record[0], 5);
  EXPECT_EQ(record[1], fixed17_from_double(-3));
}

// Makes one picture pixel one view pixel, so expected view points can be worked out from picture
// coordinates. It copies the current picture size and must be called again if that changes;
// view_origin is left alone.
void view_one_to_one(CaptureWindow& w) {
  w.state->visible_rect = Rect{0, 0, w.state->picture_width, w.state->picture_height};
  w.state->view_width = w.state->picture_width;
  w.state->view_height = w.state->picture_height;
  w.capture->view_rect = Rect{0, 0, w.state->picture_width, w.state->picture_height};
}

// The quad is ordered top left, top right, bottom left, bottom right. The origin is added to each
// point: 10 + 64 = 74 and 20 + 48 = 68.
TEST(CaptureCrop, ResetCropCoversTheWholePicture) {
  CaptureWindow w(64, 48);
  view_one_to_one(w);
  w.capture->view_origin = FbPoint{10, 20};
  FbPoint quad[4];
  crop_rect_to_view(w.state.get(), quad);
  EXPECT_EQ(quad[0].x, 10);
  EXPECT_EQ(quad[0].y, 20);
  EXPECT_EQ(quad[3].x, 74);
  EXPECT_EQ(quad[3].y, 68);
  EXPECT_EQ(quad[1].x, 74);
  EXPECT_EQ(quad[2].y, 68);
  // The marker inset (eighths of a pixel) moves the edges inwards.
  w.capture->marker_inset = FbPoint{16, 24};
  // 16 / 8 = 2 pixels come off at the left and right, 24 / 8 = 3 at the top and bottom: 10 becomes
  // 12, 74 becomes 72, 20 becomes 23 and 68 becomes 65.
  crop_rect_to_view(w.state.get(), quad);
  EXPECT_EQ(quad[0].x, 12);
  EXPECT_EQ(quad[0].y, 23);
  EXPECT_EQ(quad[3].x, 72);
  EXPECT_EQ(quad[3].y, 65);
}

TEST(CaptureCrop, WhileConfiguringPegsTheCropLiesInTheFieldFrame) {
  CaptureWindow w(64, 48);
  view_one_to_one(w);
  w.capture->rotation = kRotationConfigurePegs;
  w.frames[0] = whole_frame(int32_t(frame_aspect_fraction(64, 48)));
  w.frames[0].up_x = 0;
  // Half of the picture's half height is 12 rows around row 24, and at the same aspect 16 columns
  // around column 32. That puts the corners near 16 and 48 across and 12 and 36 down.
  w.frames[0].up_y = 0.5;
  FbPoint quad[4];
  crop_rect_to_view(w.state.get(), quad);
  // The field is the picture's middle half; its corners at pixel centres.
  EXPECT_NEAR(quad[0].x, 16, 1);
  EXPECT_NEAR(quad[0].y, 12, 1);
  EXPECT_NEAR(quad[1].x, 48, 1);
  EXPECT_NEAR(quad[2].y, 36, 1);
  // The last corner completes the parallelogram from the three rounded ones, so it is compared
  // exactly while those have a tolerance of a pixel.
  EXPECT_EQ(quad[3].x, quad[1].x + quad[2].x - quad[0].x);
  EXPECT_EQ(quad[3].y, quad[1].y + quad[2].y - quad[0].y);
}

// Global because the service is a plain function pointer and can carry no state of its own. Clear
// it before each call whose points are examined.
std::vector<FbPoint> g_bounds_points;
void bounds_capture(PictureWindowState*, const FbPoint* points, int32_t count, Rect* out) {
  g_bounds_points.assign(points, points + count);
  *out = Rect{1, 2, 3, 4};
}

TEST(CaptureHandles, OwnFrameHandlesAreStoredElseBounded) {
  CaptureWindow w(64, 48);
  view_one_to_one(w);
  // The service table is shared by the whole process, so the test ends with capture_services_reset
  // to put it back.
  capture_services()->view_markers_bounds = bounds_capture;
  g_bounds_points.clear();
  Rect out{};
  field_frame_to_view(w.state.get(), &out);
  EXPECT_EQ(out.x1, 1);
  ASSERT_EQ(g_bounds_points.size(), 9u) << "eight handles and the rotation handle";
  // The pegs' midpoint (0, -0.9) and the centre (0, 0.15) of the default frame.
  EXPECT_EQ(g_bounds_points[0].x, 32);
  // One normalised unit is half the picture height, 24 pixels, and y points up. The pegs at -0.9
  // thus land at 24 + 21.6 = 45.6 and the centre at 0.15 lands at 20.4.
  EXPECT_NEAR(g_bounds_points[0].y, 24 + 0.9 * 24, 1);
  EXPECT_NEAR(g_bounds_points[3].y, 24 - 0.15 * 24, 1);

  g_bounds_points.clear();
  w.state->flags = kPictureFlagOwnPegFrame | kPictureFlagCropFrameShown;
  // The two frames differ only in peg 1, so handle 1 shows which was read: x = -1 lands at 32 - 24
  // = 8. With both flags set the handles go into the capture record and the bounds service is not
  // called.
  w.frames[1] = w.frames[0];
  w.frames[1].peg1_x = -1;
  field_frame_to_view(w.state.get(), &out);
  EXPECT_TRUE(g_bounds_points.empty());
  EXPECT_EQ(w.capture->handle_count, 13);
  EXPECT_NEAR(w.capture->handles[1].x, 32 - 24, 1) << "peg 1 of the picture's own frame";
  capture_services_reset();
}

// The window starts at 10 by 10, so the sizes found afterwards must have been written by the call.
// The defaults agree with each other, 37449 being the fraction of 320 by 240.
TEST(CapturePictureGeometry, WithoutAPictureItemTheDefaultsApply) {
  CaptureWindow w(10, 10);
  picture_item_geometry_get(w.state.get(), true);
  EXPECT_EQ(w.state->picture_width, 320);
  EXPECT_EQ(w.state->picture_height, 240);
  EXPECT_EQ(w.state->picture_aspect_fraction, 37449);
}

}  // namespace

namespace {

// A scene holding one picture object whose header attribute 'H' has the given bytes.
struct PictureScene {
  SceneRecord* scene = nullptr;
  ObjectId id = 0;
  // A failed step returns early and leaves scene null or id 0, so a test can check the id before
  // it relies on the picture.
  explicit PictureScene(const std::vector<uint8_t>& header) {
    XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
    if (!xsheet) return;
    scene = xsheet->scene;
    PathContext context = path_context_root(scene);
    AttributeRecord* head = object_create_at_path("drawing", &context, 'P', 0);
    if (!head) return;
    // The object id is kept in the size word above its low 12 bits, which are masked off here.
    id = head->size & ~0xFFFu;
    AttributeRecord* h = attribute_add(&head->next, uint32_t(header.size()));
    if (!h) return;
    h->tag = 'H';
    std::copy(header.begin(), header.end(), attribute_data(h));
  }
  ~PictureScene() {
    if (scene) scene_release(scene);
  }
};

// Width, height and aspect are stored high byte first at bytes 0, 2 and 4, the flags at byte 6: a
// width of 200 becomes 0x00, 0xC8. The rest stays zero. The size must be at least 7.
std::vector<uint8_t> header_bytes(int w, int h, int aspect, uint8_t flags, size_t size) {
  std::vector<uint8_t> b(size, 0);
  b[0] = uint8_t(w >> 8), b[1] = uint8_t(w);
  b[2] = uint8_t(h >> 8), b[3] = uint8_t(h);
  b[4] = uint8_t(aspect >> 8), b[5] = uint8_t(aspect);
  b[6] = flags;
  return b;
}

// The four peg values of 4 bytes each start at byte 8 and end at 24, the header's size. Their
// round trip through fixed point is why the results are compared within 1e-5.
TEST(CapturePictureGeometry, ReadsTheHeaderAndPlacesStoredPegsForOriginal) {
  std::vector<uint8_t> header = header_bytes(200, 100, 43690, 0x80, 24);
  const double pegs[4] = {-0.5, -0.9, 0.5, -0.9};
  for (int k = 0; k < 4; ++k) fixed17_write(header.data() + 8 + 4 * k, pegs[k]);
  PictureScene picture(header);
  ASSERT_NE(picture.id, 0u);
  CaptureWindow w(10, 10);
  w.state->scene = picture.scene;
  w.state->current_item_id = picture.id;
  w.capture->rotation = kRotationOriginal;
  picture_item_geometry_get(w.state.get(), true);
  EXPECT_EQ(w.state->picture_width, 200);
  EXPECT_EQ(w.state->picture_height, 100);
  EXPECT_EQ(w.state->picture_aspect_fraction, 43690);
  EXPECT_EQ(w.capture->held_picture, picture.id);
  // Through the default frame: C = (0, 0.15), V = (0, 0.8).
  ASSERT_TRUE(w.state->flags & kPictureFlagPegsPlaced);
  // A stored peg (x, y) becomes C + x * U + y * V, where U is V turned a quarter to the right,
  // here (0.8, 0). So x = -0.5 * 0.8 = -0.4 and y = 0.15 - 0.9 * 0.8 = -0.57.
  EXPECT_NEAR(w.capture->placed_pegs[0], -0.4, 1e-5);
  EXPECT_NEAR(w.capture->placed_pegs[1], 0.15 - 0.72, 1e-5);
  EXPECT_NEAR(w.capture->placed_pegs[2], 0.4, 1e-5);

  // A turned frame turns the pegs with it.
  w.frames[0].up_x = 0.8;
  w.frames[0].up_y = 0;
  // With V = (0.8, 0), U becomes (0, -0.8). The stored y now moves the peg along x, -0.9 * 0.8 =
  // -0.72, and the stored x moves it along y, 0.15 + 0.4 = 0.55.
  picture_item_geometry_get(w.state.get(), true);
  EXPECT_NEAR(w.capture->placed_pegs[0], 0.0 + -0.9 * 0.8, 1e-5);
  EXPECT_NEAR(w.capture->placed_pegs[1], 0.15 + 0.5 * 0.8, 1e-5);

  // Other rotation choices leave the pegs alone; a zero V places nothing.
  w.frames[0].up_x = 0;
  // The flag is still set from the calls before, so it has to be cleared to show that this call
  // does not set it.
  w.state->flags = 0;
  picture_item_geometry_get(w.state.get(), false);
  EXPECT_FALSE(w.state->flags & kPictureFlagPegsPlaced);
  // Gives back the picture held since the calls with take set, while its scene still exists.
  picture_release(picture.scene, picture.id, 0);
}

// The header's own size is 50 by 25, but the full size is read from bytes 160 to 163, high byte
// first: 0x0320 = 800 and 0x0190 = 400. They are the last four of its 164 bytes.
TEST(CapturePictureGeometry, AProxyHeaderGivesTheFullSize) {
  std::vector<uint8_t> header = header_bytes(50, 25, 43690, 0x40, 164);
  header[160] = 0x03, header[161] = 0x20;  // 800
  header[162] = 0x01, header[163] = 0x90;  // 400
  PictureScene picture(header);
  CaptureWindow w(10, 10);
  w.state->scene = picture.scene;
  w.state->current_item_id = picture.id;
  picture_item_geometry_get(w.state.get(), false);
  EXPECT_EQ(w.state->picture_width, 800);
  EXPECT_EQ(w.state->picture_height, 400);
  EXPECT_EQ(w.capture->held_picture, 0u) << "nothing taken without take";
}

}  // namespace
