// Peg recognition on synthetic punched sheets: holes drawn at a known rotation, scale and shift,
// the placement compared with the inverse of that transform followed by the field's own map.
#include "paint/peg_recognition.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/image_descriptor.h"
#include "raster/resample.h"
#include "tests/paint/mask_check.h"

namespace {

constexpr int32_t kW = 800, kH = 600;

struct Point {
  double x, y;
};

// Sheet pixel -> mask pixel: rotate by angle (degrees, clockwise on screen) and scale about the
// picture centre, then shift.
struct SheetPlacement {
  double angle, scale, shift_x, shift_y;
  Point forward(Point p) const {
    const double c = std::cos(angle * M_PI / 180) * scale, s = std::sin(angle * M_PI / 180) * scale;
    const double x = p.x - kW / 2.0, y = p.y - kH / 2.0;
    return {c * x - s * y + kW / 2.0 + shift_x, s * x + c * y + kH / 2.0 + shift_y};
  }
  Point inverse(Point p) const {
    const double c = std::cos(angle * M_PI / 180) / scale, s = std::sin(angle * M_PI / 180) / scale;
    const double x = p.x - kW / 2.0 - shift_x, y = p.y - kH / 2.0 - shift_y;
    return {c * x + s * y + kW / 2.0, -s * x + c * y + kH / 2.0};
  }
};

Point field_to_pixel(double fx, double fy) { return {kW / 2.0 + fx * kH / 2.0, kH / 2.0 - fy * kH / 2.0}; }
Point pixel_to_field(Point p) { return {(p.x - kW / 2.0) / (kH / 2.0), (kH / 2.0 - p.y) / (kH / 2.0)}; }

PegFrame frame(double centre_y, double up) {
  PegFrame f{};
  f.peg1_x = -0.6;
  f.peg1_y = -0.8;
  f.peg2_x = 0.6;
  f.peg2_y = -0.8;
  f.centre_y = centre_y;
  f.up_y = up;
  f.field_aspect = int32_t(frame_aspect_fraction(kW, kH));
  return f;
}

// Where a sheet pixel lands in the target: the frame's field rectangle fills the target.
Point field_map(const PegFrame& f, Point sheet_pixel) {
  const Point p = pixel_to_field(sheet_pixel);
  const double vx = f.up_x, vy = f.up_y, v2 = vx * vx + vy * vy;
  const double dx = p.x - f.centre_x, dy = p.y - f.centre_y;
  const double along_up = (dx * vx + dy * vy) / v2, along_right = (dx * vy - dy * vx) / v2;
  return {kW / 2.0 + along_right * kH / 2.0, kH / 2.0 - along_up * kH / 2.0};
}

struct Ellipse {
  Point centre;
  double rx, ry;
};

// Sets 0x40 on every mask pixel whose centre, carried back onto the sheet, lies in a hole.
std::vector<uint8_t> draw_sheet(const std::vector<Ellipse>& holes, const SheetPlacement& placement) {
  std::vector<uint8_t> mask(size_t(kW) * kH, 0);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const Point s = placement.inverse({x + 0.5, y + 0.5});
      for (const Ellipse& e : holes) {
        const double u = (s.x - e.centre.x) / e.rx, v = (s.y - e.centre.y) / e.ry;
        if (u * u + v * v <= 1) mask[size_t(y) * kW + x] = 0x40;
      }
    }
  return mask;
}

// The same sheet drawn by Pillow; empty when Pillow is missing or fails.
std::vector<uint8_t> draw_sheet_pillow(const std::vector<Ellipse>& holes, const SheetPlacement& placement) {
  const char* out_dir = std::getenv("TAMLO_TEST_OUTPUT");
  const std::string path = std::string(out_dir ? out_dir : "/tmp") + "/peg_sheet_" + std::to_string(::getpid());
  std::string command = "/usr/bin/python3 " + mask_check_dir() + "/peg_sheet.py " + path;
  for (double v : {double(kW), double(kH), placement.angle, placement.scale, placement.shift_x, placement.shift_y})
    command += " " + std::to_string(v);
  for (const Ellipse& e : holes)
    command += " " + std::to_string(e.centre.x) + "," + std::to_string(e.centre.y) + "," + std::to_string(e.rx) +
               "," + std::to_string(e.ry);
  std::vector<uint8_t> mask;
  if (std::system(command.c_str()) != 0) return mask;
  mask.resize(size_t(kW) * kH);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f || std::fread(mask.data(), 1, mask.size(), f) != mask.size()) mask.clear();
  if (f) std::fclose(f);
  std::remove(path.c_str());
  return mask;
}

// Side slots at the pegs and a round centre hole of 5/8 their area between them.
std::vector<Ellipse> three_holes(const PegFrame& f) {
  const Point p1 = field_to_pixel(f.peg1_x, f.peg1_y), p2 = field_to_pixel(f.peg2_x, f.peg2_y);
  return {{p1, 10, 5.8}, {{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2}, 6, 6}, {p2, 10, 5.8}};
}
std::vector<Ellipse> two_holes(const PegFrame& f) {
  return {{field_to_pixel(f.peg1_x, f.peg1_y), 12, 12}, {field_to_pixel(f.peg2_x, f.peg2_y), 12, 12}};
}
// Things on a sheet that are no holes: a long pencil line and a large filled shape.
void add_drawing(std::vector<Ellipse>* holes) {
  holes->push_back({{300, 200}, 150, 2});
  holes->push_back({{550, 250}, 60, 45});
}

ResampleRequest request() {
  ResampleRequest r{};
  r.source_width = kW;
  r.source_height = kH;
  r.dest_width = kW;
  r.dest_height = kH;
  r.x0 = r.y0 = r.x1 = r.y1 = r.x2 = r.y2 = -77;
  return r;
}

// Three-hole placements keep the reference's hole spacing (the side holes are moved to the
// expected distance from the centre hole), so those sheets are only turned and shifted.
struct SheetCase {
  const char* name;
  int32_t kind;
  SheetPlacement placement;
  double centre_y, up;  // the reference frame's field
};

class PegSheet : public ::testing::TestWithParam<SheetCase> {};

void check_placement(const SheetCase& c, bool pillow) {
  const PegFrame reference = frame(c.centre_y, c.up);
  std::vector<Ellipse> holes = c.kind == kPegKindTwoHoles ? two_holes(reference) : three_holes(reference);
  add_drawing(&holes);
  std::vector<uint8_t> mask = pillow ? draw_sheet_pillow(holes, c.placement) : draw_sheet(holes, c.placement);
  ASSERT_FALSE(mask.empty()) << "Pillow did not draw the sheet";
  ResampleRequest r = request();
  PegFrame recognised{};
  ASSERT_EQ(peg_recognize(&reference, &recognised, &r, mask.data(), 0, c.kind), 0);

  // The request maps the mask into the target. The holes found on the moved sheet must land on
  // the configured pegs within 2 px of the sheet (enlarged with the field into the target; Pillow's
  // fill takes in the outline and may add half a pixel). Hole centres are whole pixels, up to a
  // pixel off each, so elsewhere the placement may turn by up to 2 px over the peg distance: the
  // reference field's corners must land on the target's corners within that turn carried to them.
  const double ux = double(r.x1 - r.x0) / kW, uy = double(r.y1 - r.y0) / kW;
  const double vx = double(r.x2 - r.x0) / kH, vy = double(r.y2 - r.y0) / kH;
  auto to_target = [&](Point mask_pixel) {
    return Point{r.x0 + ux * mask_pixel.x + vx * mask_pixel.y, r.y0 + uy * mask_pixel.x + vy * mask_pixel.y};
  };
  const Point peg_pixels[2] = {field_to_pixel(reference.peg1_x, reference.peg1_y),
                               field_to_pixel(reference.peg2_x, reference.peg2_y)};
  const double peg_distance = std::hypot(peg_pixels[1].x - peg_pixels[0].x, peg_pixels[1].y - peg_pixels[0].y);
  const Point peg_middle{(peg_pixels[0].x + peg_pixels[1].x) / 2, (peg_pixels[0].y + peg_pixels[1].y) / 2};
  const double enlarge = 1 / std::hypot(reference.up_x, reference.up_y);
  const double peg_limit = (pillow ? 2.5 : 2.0) * enlarge;
  for (const Point& peg : peg_pixels) {
    const Point got = to_target(c.placement.forward(peg)), want = field_map(reference, peg);
    EXPECT_NEAR(got.x, want.x, peg_limit);
    EXPECT_NEAR(got.y, want.y, peg_limit);
  }
  for (double side : {-1.0, 1.0})
    for (double up : {-1.0, 1.0}) {
      const double aspect = double(kW) / kH;
      const Point field{reference.centre_x + up * reference.up_x + side * aspect * reference.up_y,
                        reference.centre_y + up * reference.up_y - side * aspect * reference.up_x};
      const Point sheet = field_to_pixel(field.x, field.y);
      const Point got = to_target(c.placement.forward(sheet)), want = field_map(reference, sheet);
      const double reach = std::hypot(sheet.x - peg_middle.x, sheet.y - peg_middle.y) / peg_distance;
      const double limit = peg_limit + 2.0 * reach * enlarge;
      EXPECT_NEAR(got.x, want.x, limit) << side << "," << up;
      EXPECT_NEAR(got.y, want.y, limit) << side << "," << up;
    }

  // The recognised frame holds the holes where they are in the mask, in field units, and the
  // reference's field carried along with them.
  const double unit = 2.0 / kH;
  Point pegs[2] = {pixel_to_field(c.placement.forward(field_to_pixel(reference.peg1_x, reference.peg1_y))),
                   pixel_to_field(c.placement.forward(field_to_pixel(reference.peg2_x, reference.peg2_y)))};
  const double got_pegs[2][2] = {{recognised.peg1_x, recognised.peg1_y}, {recognised.peg2_x, recognised.peg2_y}};
  // Either hole order is a valid answer for a symmetric sheet; compare with the nearer.
  const bool swapped = std::hypot(got_pegs[0][0] - pegs[1].x, got_pegs[0][1] - pegs[1].y) <
                       std::hypot(got_pegs[0][0] - pegs[0].x, got_pegs[0][1] - pegs[0].y);
  if (swapped) std::swap(pegs[0], pegs[1]);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(got_pegs[i][0], pegs[i].x, 2 * unit);
    EXPECT_NEAR(got_pegs[i][1], pegs[i].y, 2 * unit);
  }
  const Point centre = pixel_to_field(c.placement.forward(field_to_pixel(reference.centre_x, reference.centre_y)));
  if (!swapped) {
    EXPECT_NEAR(recognised.centre_x, centre.x, 4 * unit);
    EXPECT_NEAR(recognised.centre_y, centre.y, 4 * unit);
    const double a = -c.placement.angle * M_PI / 180, s = c.placement.scale;
    EXPECT_NEAR(recognised.up_x, s * (std::cos(a) * reference.up_x - std::sin(a) * reference.up_y), 0.01);
    EXPECT_NEAR(recognised.up_y, s * (std::sin(a) * reference.up_x + std::cos(a) * reference.up_y), 0.01);
  }
  EXPECT_EQ(recognised.field_aspect, reference.field_aspect);
}

TEST_P(PegSheet, PlacesTheDrawingOnThePegs) { check_placement(GetParam(), false); }

// The sheets again, rasterised by Pillow's polygon fill instead of our own ellipse test.
TEST_P(PegSheet, PlacesAPillowDrawnSheetOnThePegs) {
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-pil is not installed (scripts/setup installs it)";
  check_placement(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, PegSheet,
    ::testing::Values(SheetCase{"three_in_place", 0, {0, 1, 0, 0}, 0, 1},
                      SheetCase{"three_rotated_shifted", 0, {4, 1, 12, -9}, 0, 1},
                      SheetCase{"three_turned_other_way", 0, {-6, 1, -15, 5}, 0, 1},
                      SheetCase{"three_into_a_smaller_field", 0, {3, 1, 7, -4}, 0.15, 0.8},
                      SheetCase{"three_side_hole_off_the_picture", 0, {0, 1, -240, 0}, 0, 1},
                      SheetCase{"three_side_hole_cut_by_the_edge", 0, {0, 1, -226, 0}, 0, 1},
                      SheetCase{"two_in_place", kPegKindTwoHoles, {0, 1, 0, 0}, 0, 1},
                      SheetCase{"two_rotated_scaled_shifted", kPegKindTwoHoles, {-5, 1.03, -10, 8}, 0, 1},
                      SheetCase{"two_into_a_smaller_field", kPegKindTwoHoles, {2, 0.98, 6, 3}, 0.15, 0.8}),
    [](const ::testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

// Sheets whose holes are missing, too far apart or of the wrong shape give no placement.
TEST(PegRecognition, SheetWithoutPegsLeavesTheRequest) {
  const PegFrame reference = frame(0, 1);
  const Point p1 = field_to_pixel(reference.peg1_x, reference.peg1_y);
  const std::vector<std::vector<Ellipse>> sheets = {
      {},
      {{p1, 12, 12}, {{p1.x + 250, p1.y}, 12, 12}},           // two round holes, too close
      {{p1, 10, 5.8}, {{p1.x + 90, p1.y}, 6, 6}, {{p1.x + 180, p1.y}, 10, 5.8}},  // three, at half spacing
      {{p1, 24, 7}, {{p1.x + 360, p1.y}, 24, 7}},             // long slots where round holes belong
  };
  for (int32_t kind : {0, kPegKindTwoHoles})
    for (size_t i = 0; i < sheets.size(); ++i) {
      std::vector<Ellipse> holes = sheets[i];
      add_drawing(&holes);
      std::vector<uint8_t> mask = draw_sheet(holes, {0, 1, 0, 0});
      ResampleRequest r = request();
      PegFrame recognised{};
      EXPECT_EQ(peg_recognize(&reference, &recognised, &r, mask.data(), 0, kind), 8) << kind << " " << i;
      EXPECT_EQ(r.x0, -77);
      EXPECT_EQ(r.y2, -77);
      EXPECT_EQ(recognised.peg1_x, reference.peg1_x);
      EXPECT_EQ(recognised.up_y, reference.up_y);
    }
}

TEST(PegRecognition, BadReferenceFramesAnswerDamaged) {
  const PegFrame good = frame(0, 1);
  std::vector<uint8_t> mask = draw_sheet(three_holes(good), {0, 1, 0, 0});
  PegFrame same_pegs = good;
  same_pegs.peg2_x = same_pegs.peg1_x;
  same_pegs.peg2_y = same_pegs.peg1_y;
  ResampleRequest r = request();
  PegFrame recognised{};
  EXPECT_EQ(peg_recognize(&same_pegs, &recognised, &r, mask.data(), 0, 0), 1004);
  EXPECT_EQ(r.x0, -77);
  EXPECT_EQ(recognised.peg2_x, same_pegs.peg2_x);

  // Holes are found, but a frame without an up vector gives no placement.
  PegFrame no_up = good;
  no_up.up_y = 0;
  EXPECT_EQ(peg_recognize(&no_up, nullptr, &r, mask.data(), 0, 0), 1004);
  EXPECT_EQ(r.x1, -77);
}

TEST(PegRecognition, TripleRanksBeforeEveryPair) {
  const PegFrame reference = frame(0, 1);
  std::vector<uint8_t> mask = draw_sheet(three_holes(reference), {0, 1, 0, 0});
  ResampleRequest r = request();
  ASSERT_EQ(peg_recognize(&reference, nullptr, &r, mask.data(), 0, 0), 0);
  int32_t count = 0;
  const PegCandidate* list = peg_search_candidates(&count);
  ASSERT_GE(count, 2);
  EXPECT_LT(list[0].score, 1500);
  for (int32_t i = 1; i < count; ++i) EXPECT_LE(list[i - 1].score, list[i].score);
}

// A row of equal round holes at the expected spacing gives more pairs than the list keeps: the
// six best stay, best first.
TEST(PegRecognition, CandidateListKeepsTheSixBest) {
  std::vector<Ellipse> holes;
  for (int i = 0; i < 6; ++i) holes.push_back({{100.0 + 110 * i + (i % 2), 300}, 12, 12 + 0.4 * i});
  std::vector<uint8_t> mask = draw_sheet(holes, {0, 1, 0, 0});
  peg_search_set_mask(mask.data(), kW, kH, 1, 1);
  ASSERT_EQ(peg_search_two(120, 17, 110 * 110, 5000), kPegCandidateMax);
  int32_t count = 0;
  const PegCandidate* list = peg_search_candidates(&count);
  ASSERT_EQ(count, kPegCandidateMax);
  for (int32_t i = 1; i < count; ++i) EXPECT_LE(list[i - 1].score, list[i].score);
  // Every pair is of neighbouring holes, and the rounder the pair the better its score.
  for (int32_t i = 0; i < count; ++i) EXPECT_NEAR(std::abs(list[i].x2 - list[i].x1), 110, 2);
  EXPECT_LT(std::max(list[0].x1, list[0].x2), 330);
}

// Scanned input of any size: tiny, empty or missing masks and non-square aspects never read out
// of bounds or divide by zero.
TEST(PegRecognition, DegenerateInputsStayInBounds) {
  const PegFrame reference = frame(0, 1);
  struct Size {
    int32_t w, h, aspect;
  };
  for (const Size s : {Size{0, 0, 0}, Size{1, 1, 0}, Size{1, 600, 0}, Size{800, 1, 0}, Size{3, 2, 65535},
                       Size{40, 30, 1}, Size{-5, 10, 0}}) {
    std::vector<uint8_t> mask(size_t(std::max(s.w, 1)) * std::max(s.h, 1), 0x40);
    ResampleRequest r = request();
    r.source_width = s.w;
    r.source_height = s.h;
    const Status status = peg_recognize(&reference, nullptr, &r, mask.data(), s.aspect, 0);
    EXPECT_TRUE(status == 0 || status == 8) << s.w << "x" << s.h;
  }
  ResampleRequest r = request();
  EXPECT_EQ(peg_recognize(&reference, nullptr, &r, nullptr, 0, kPegKindTwoHoles), 8);
  PegFrame far_pegs = reference;
  far_pegs.peg2_x = 1e12;
  std::vector<uint8_t> mask(size_t(kW) * kH, 0);
  EXPECT_EQ(peg_recognize(&far_pegs, nullptr, &r, mask.data(), 0, 0), 8);
  EXPECT_EQ(r.x0, -77);
}

}  // namespace
