// The camera view's geometry against a model computed apart (rotation matrices, the device
// rule written out): field points through the view transform to pixels and back over zooms,
// turns and view sizes; the device scale in both of its cases; the scroll bars and the zoom
// slider in step both ways; the grid spacing at its bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "windows/camera/camera_view_geometry.h"

namespace {

// One row gives the inputs and the model's answer at two stages. A mismatch in u, v therefore
// points at the field transform, while a mismatch in the pixels alone points at the device
// mapping.
struct GeometryCase {
  // Slider step, not a scale: the rows use 0, 200 and 511, which stand for scales of 1/32, about
  // 0.4685 and about 31.57.
  uint32_t zoom;
  double turn_degrees;
  int32_t width, height;
  double x, y;
  // Worked out as u = s(0.25 + x cos + y sin) and v = s(-0.125 + y cos - x sin). For zoom 0, turn
  // -90 and the point (1, -0.5) this gives u = 0.75/32 = 0.0234375 and v = 0.875/32 = 0.02734375.
  double u, v;            // view units
  // The view's centre plus the units times half the view height, with y turned over because pixels
  // count downwards. At 640 x 480 the centre is (330, 260), so u = 0.0078125 gives 330 + 0.0078125
  // * 240 = 331.875, and v = -0.00390625 gives 260.9375.
  double pixel_x, pixel_y;  // in a device at (10, 20)
};

// zoom, turn, view size, field point, and the model's view units and pixels; the transform has
// tx = 0.25·s, ty = -0.125·s.
const GeometryCase kGeometryCases[] = {
    {0, 0.0, 640, 480, 0.0000, 0.0000, 0.0078125, -0.00390625, 331.875, 260.9375},
    {0, 0.0, 640, 480, 1.0000, -0.5000, 0.0390625, -0.01953125, 339.375, 264.6875},
    {0, 0.0, 640, 480, -1.3330, 0.7500, -0.033843749999999999, 0.01953125, 321.8775, 255.3125},
    {0, 0.0, 300, 600, 0.0000, 0.0000, 0.0078125, -0.00390625, 162.34375, 321.171875},
    {0, 0.0, 300, 600, 1.0000, -0.5000, 0.0390625, -0.01953125, 171.71875, 325.859375},
    {0, 0.0, 300, 600, -1.3330, 0.7500, -0.033843749999999999, 0.01953125, 149.84687500000001, 314.140625},
    {0, 30.0, 640, 480, 0.0000, 0.0000, 0.0078125, -0.00390625, 331.875, 260.9375},
    {0, 30.0, 640, 480, 1.0000, -0.5000, 0.027063293868263713, -0.033062896934131857, 336.49519052838332, 267.93509526419166},
    {0, 30.0, 640, 480, -1.3330, 0.7500, -0.016544120726395523, 0.037219345401197777, 326.02941102566507, 251.06735710371254},
    {0, 30.0, 300, 600, 0.0000, 0.0000, 0.0078125, -0.00390625, 162.34375, 321.171875},
    {0, 30.0, 300, 600, 1.0000, -0.5000, 0.027063293868263713, -0.033062896934131857, 168.11898816047912, 329.91886908023957},
    {0, 30.0, 300, 600, -1.3330, 0.7500, -0.016544120726395523, 0.037219345401197777, 155.03676378208135, 308.83419637964067},
    {0, -90.0, 640, 480, 0.0000, 0.0000, 0.0078125, -0.00390625, 331.875, 260.9375},
    {0, -90.0, 640, 480, 1.0000, -0.5000, 0.0234375, 0.02734375, 335.625, 253.4375},
    {0, -90.0, 640, 480, -1.3330, 0.7500, -0.015625000000000003, -0.045562499999999999, 326.25, 270.935},
    {0, -90.0, 300, 600, 0.0000, 0.0000, 0.0078125, -0.00390625, 162.34375, 321.171875},
    {0, -90.0, 300, 600, 1.0000, -0.5000, 0.0234375, 0.02734375, 167.03125, 311.796875},
    {0, -90.0, 300, 600, -1.3330, 0.7500, -0.015625000000000003, -0.045562499999999999, 155.3125, 333.66874999999999},
    {200, 0.0, 640, 480, 0.0000, 0.0000, 0.11713547713189375, -0.058567738565946874, 358.11251451165452, 274.05625725582723},
    {200, 0.0, 640, 480, 1.0000, -0.5000, 0.5856773856594687, -0.29283869282973435, 470.56257255827245, 330.28128627913622},
    {200, 0.0, 640, 480, -1.3330, 0.7500, -0.50743088693536365, 0.29283869282973435, 208.21658713551273, 189.71871372086378},
    {200, 0.0, 300, 600, 0.0000, 0.0000, 0.11713547713189375, -0.058567738565946874, 195.14064313956811, 337.57032156978408},
    {200, 0.0, 300, 600, 1.0000, -0.5000, 0.5856773856594687, -0.29283869282973435, 335.70321569784062, 407.85160784892031},
    {200, 0.0, 300, 600, -1.3330, 0.7500, -0.50743088693536365, 0.29283869282973435, 7.7707339193909206, 232.14839215107969},
    {200, 30.0, 640, 480, 0.0000, 0.0000, 0.11713547713189375, -0.058567738565946874, 358.11251451165452, 274.05625725582723},
    {200, 30.0, 640, 480, 1.0000, -0.5000, 0.40576919552252466, -0.49572329059099668, 427.38460692540593, 378.97358974183919},
    {200, 30.0, 640, 480, -1.3330, 0.7500, -0.24805164480179104, 0.55804234010957532, 270.46760524757013, 126.06983837370191},
    {200, 30.0, 300, 600, 0.0000, 0.0000, 0.11713547713189375, -0.058567738565946874, 195.14064313956811, 337.57032156978408},
    {200, 30.0, 300, 600, 1.0000, -0.5000, 0.40576919552252466, -0.49572329059099668, 281.73075865675742, 468.71698717729902},
    {200, 30.0, 300, 600, -1.3330, 0.7500, -0.24805164480179104, 0.55804234010957532, 85.584506559462682, 152.5872979671274},
    {200, -90.0, 640, 480, 0.0000, 0.0000, 0.11713547713189375, -0.058567738565946874, 358.11251451165452, 274.05625725582723},
    {200, -90.0, 640, 480, 1.0000, -0.5000, 0.35140643139568128, 0.40997416996162811, 414.33754353496352, 161.60619920920925},
    {200, -90.0, 640, 480, -1.3330, 0.7500, -0.23427095426378752, -0.68313410263320429, 273.77497097669101, 423.95218463196903},
    {200, -90.0, 300, 600, 0.0000, 0.0000, 0.11713547713189375, -0.058567738565946874, 195.14064313956811, 337.57032156978408},
    {200, -90.0, 300, 600, 1.0000, -0.5000, 0.35140643139568128, 0.40997416996162811, 265.42192941870439, 197.00774901151158},
    {200, -90.0, 300, 600, -1.3330, 0.7500, -0.23427095426378752, -0.68313410263320429, 89.718713720863747, 524.94023078996133},
    {511, 0.0, 640, 480, 0.0000, 0.0000, 7.8924255690209373, -3.9462127845104686, 2224.1821365650248, 1207.0910682825124},
    {511, 0.0, 640, 480, 1.0000, -0.5000, 39.462127845104689, -19.731063922552345, 9800.9106828251261, 4995.455341412563},
    {511, 0.0, 640, 480, -1.3330, 0.7500, -34.189987564998702, 19.731063922552345, -7875.5970155996893, -4475.455341412563},
    {511, 0.0, 300, 600, 0.0000, 0.0000, 7.8924255690209373, -3.9462127845104686, 2527.7276707062811, 1503.8638353531405},
    {511, 0.0, 300, 600, 1.0000, -0.5000, 39.462127845104689, -19.731063922552345, 11998.638353531407, 6239.3191767657036},
    {511, 0.0, 300, 600, -1.3330, 0.7500, -34.189987564998702, 19.731063922552345, -10096.99626949961, -5599.3191767657036},
    {511, 30.0, 640, 480, 0.0000, 0.0000, 7.8924255690209373, -3.9462127845104686, 2224.1821365650248, 1207.0910682825124},
    {511, 30.0, 640, 480, 1.0000, -0.5000, 27.340164160999947, -33.401146003052311, 6891.6393986399871, 8276.2750407325548},
    {511, 30.0, 640, 480, -1.3330, 0.7500, -16.713374904060583, 37.600116903249301, -3681.20997697454, -8764.0280567798327},
    {511, 30.0, 300, 600, 0.0000, 0.0000, 7.8924255690209373, -3.9462127845104686, 2527.7276707062811, 1503.8638353531405},
    {511, 30.0, 300, 600, 1.0000, -0.5000, 27.340164160999947, -33.401146003052311, 8362.0492482999834, 10340.343800915693},
    {511, 30.0, 300, 600, -1.3330, 0.7500, -16.713374904060583, 37.600116903249301, -4854.0124712181751, -10960.035070974791},
    {511, -90.0, 640, 480, 0.0000, 0.0000, 7.8924255690209373, -3.9462127845104686, 2224.1821365650248, 1207.0910682825124},
    {511, -90.0, 640, 480, 1.0000, -0.5000, 23.677276707062813, 27.623489491573281, 6012.5464096950755, -6369.637477977587},
    {511, -90.0, 640, 480, -1.3330, 0.7500, -15.784851138041878, -46.028625918530111, -3458.3642731300506, 11306.870220447227},
    {511, -90.0, 300, 600, 0.0000, 0.0000, 7.8924255690209373, -3.9462127845104686, 2527.7276707062811, 1503.8638353531405},
    {511, -90.0, 300, 600, 1.0000, -0.5000, 23.677276707062813, 27.623489491573281, 7263.1830121188441, -7967.0468474719837},
    {511, -90.0, 300, 600, -1.3330, 0.7500, -15.784851138041878, -46.028625918530111, -4575.455341412563, 14128.587775559034},
};

// Takes each row forwards from field to units to pixel, comparing both stages with the model, then
// back through the two inverse functions to the field point it started from.
TEST(CameraViewGeometry, FieldPointsReachThePixelsOfTheModelAndComeBack) {
  for (const GeometryCase& c : kGeometryCases) {
    const double s = camera_zoom_scale(c.zoom);
    const double a = c.turn_degrees * M_PI / 180.0;
    // The zoom is held inside the sine and cosine parts, so the root of their squared sum is s.
    // The translation is in view units and is not scaled again by the transform, which is why s is
    // multiplied in here.
    const ViewTransform t{0.25 * s, -0.125 * s, s * std::sin(a), s * std::cos(a)};
    const CameraPoint units = view_units_from_field(t, {c.x, c.y});
    EXPECT_NEAR(units.x, c.u, 1e-12) << c.zoom << " " << c.turn_degrees << " " << c.x;
    EXPECT_NEAR(units.y, c.v, 1e-12) << c.zoom << " " << c.turn_degrees << " " << c.x;
    // Passing the view's own size as the scaled size stands for a GUI scale of one, so both axes
    // get the same pixels per unit. Unequal axes are covered by the device scale test below.
    const ViewScale scale = camera_view_scale(c.width, c.height, c.width, c.height);
    const CameraPoint pixel = view_pixel_from_units(scale, 10, 20, c.width, c.height, units);
    // The tolerance is wider than the one for units because the pixels at zoom 511 run to five
    // digits, where rounding in a double is coarser.
    EXPECT_NEAR(pixel.x, c.pixel_x, 1e-9);
    EXPECT_NEAR(pixel.y, c.pixel_y, 1e-9);
    // The way back starts from the computed pixel, not the table's, so this half checks only that
    // the inverses undo the forward functions.
    const CameraPoint back_units = view_units_from_pixel(scale, 10, 20, c.width, c.height, pixel);
    const CameraPoint field = field_from_view_units(t, back_units);
    EXPECT_NEAR(field.x, c.x, 1e-9);
    EXPECT_NEAR(field.y, c.y, 1e-9);
  }
}

// The scale is 1024^(zoom / 512) / 32, so 256 steps multiply it by 32: step 0 is 1/32 and step 256
// is 1. A full 32 would need step 512, one past the last step used here.
TEST(CameraViewGeometry, ZoomScaleSpansOneThirtySecondToNearlyThirtyTwo) {
  EXPECT_DOUBLE_EQ(camera_zoom_scale(0), 1.0 / 32.0);
  EXPECT_DOUBLE_EQ(camera_zoom_scale(256), 1.0);
  EXPECT_DOUBLE_EQ(camera_zoom_scale(511), std::pow(1024.0, 511.0 / 512.0) / 32.0);
  EXPECT_NEAR(camera_zoom_scale(200), 0.468542, 1e-6);
}

// A GUI scale changes the pixels per unit across the view but leaves those down it at half the
// view height. The comparisons are exact, so a change in the order of the arithmetic or in the
// rounding can show up here.
TEST(CameraViewGeometry, DeviceScaleFollowsTheGuiScaleInBothCases) {
  const struct {
    int32_t w, h, scaled_w, unscaled_h;
    // A 16-bit fraction, scaled_w / (scaled_w + h) * 65536 with the rest cut off: 1280 / (1280 +
    // 480) gives 47662.5, stored as 47662.
    uint32_t aspect;
    // py is h / 2, and px is that value times w / scaled_w: 240 * 640 / 1280 = 120 in the third
    // row, and 300 * 300 / 450 = 200 in the fourth.
    double px, py;
  } cases[] = {
      {640, 480, 640, 480, 37449, 240, 240},
      {300, 600, 300, 600, 21845, 300, 300},
      {640, 480, 1280, 240, 47662, 120, 240},  // height below the scaled width
      {300, 600, 450, 900, 28086, 200, 300},   // height at least the scaled width
  };
  for (const auto& c : cases) {
    const ViewScale s = camera_view_scale(c.w, c.h, c.scaled_w, c.unscaled_h);
    EXPECT_EQ(s.view_aspect, c.aspect) << c.w << "x" << c.h << " at " << c.scaled_w;
    EXPECT_EQ(s.px, c.px) << c.w << "x" << c.h << " at " << c.scaled_w;
    EXPECT_EQ(s.py, c.py) << c.w << "x" << c.h << " at " << c.scaled_w;
  }
}

// The track is 1024 long and a knob covers the visible share of it, so zooming in shrinks the
// knob. A view without translation has both knobs centred on 512.
TEST(CameraViewGeometry, ScrollBarsOfACentredViewAndTheKnobLimits) {
  const struct {
    uint32_t zoom;
    int32_t width, height;
    // The knob across comes from the already truncated knob down, times width / height. At zoom
    // 200 the knob down is 68.3, cut to 68, and 68 * 640 / 480 = 90.7 gives 90; starting from the
    // untruncated 68.3 would give 91.
    int32_t v_knob, h_knob;
  } cases[] = {
      {0, 640, 480, 1024, 1024},    // 32 / (1/32) = 1024, across clamped
      {200, 640, 480, 68, 90},
      {256, 640, 480, 32, 42},
      {511, 640, 480, 1, 1},        // 32 / 31.96 truncates to 1, never 0
      {200, 100, 800, 68, 8},
  };
  for (const auto& c : cases) {
    const double s = camera_zoom_scale(c.zoom);
    const CameraScrollBars bars = camera_scrollbars_from_view({0, 0, 0, s}, c.width, c.height);
    EXPECT_EQ(bars.v_knob, c.v_knob) << c.zoom;
    EXPECT_EQ(bars.h_knob, c.h_knob) << c.zoom;
    // A position is the knob's start, not its middle, and the half is an integer division. A knob
    // of 68 starts at 478, one of 1024 at 0, and one of 1 at 512.
    EXPECT_EQ(bars.v_position, 512 - c.v_knob / 2) << c.zoom;
    EXPECT_EQ(bars.h_position, 512 - c.h_knob / 2) << c.zoom;
  }
}

TEST(CameraViewGeometry, ScrollPositionsStayInsideTheTrack) {
  const double s = camera_zoom_scale(200);
  // At this zoom a translation of 50 already asks for a position thousands of steps off the track,
  // so all the finite values need clamping. The NaN needs its own care: it fails ordinary
  // comparisons, and converting it to an integer is undefined in C++.
  for (double t : {-1e6, -50.0, 50.0, 1e6, std::nan("")}) {
    const CameraScrollBars bars = camera_scrollbars_from_view({t, t, 0, s}, 640, 480);
    EXPECT_GE(bars.h_position, 0) << t;
    // The upper limit depends on the knob, since its far end must also stay on the track: with
    // knobs of 90 and 68 the last positions are 934 across and 956 down.
    EXPECT_LE(bars.h_position, 1024 - bars.h_knob) << t;
    EXPECT_GE(bars.v_position, 0) << t;
    EXPECT_LE(bars.v_position, 1024 - bars.v_knob) << t;
  }
}

TEST(CameraViewGeometry, ZoomApplyKeepsTheTurnAndFollowsTheBars) {
  const double a = 0.4;
  const double d = camera_zoom_scale(300);
  // Starts at scale 0.6 with a turn, so applying zoom 300 (about 1.814) has to rescale both parts
  // by the same factor to keep the angle.
  ViewTransform t{0, 0, 0.6 * std::sin(a), 0.6 * std::cos(a)};
  ViewTransform drag = t;
  // Bars made for the new zoom, with knobs of 22 across and 17 down starting at 501 and 504. The
  // halves 11 and 8 bring both middles back to 512, which is why the translation below comes out
  // as zero.
  CameraScrollBars bars = camera_scrollbars_from_view({0, 0, 0, d}, 640, 480);
  EXPECT_TRUE(camera_zoom_apply(&t, &drag, 300, bars));
  EXPECT_NEAR(view_transform_scale(t), d, 1e-12);
  EXPECT_NEAR(std::atan2(t.sin_part, t.cos_part), a, 1e-12);
  EXPECT_NEAR(drag.cos_part, t.cos_part, 1e-12);
  EXPECT_NEAR(t.tx, 0.0, 1e-12);
  EXPECT_NEAR(t.ty, 0.0, 1e-12);
  // Applying the same values again changes nothing (so the view is not polled for ever).
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(camera_zoom_apply(&t, &drag, 300, bars)) << i;
  // Bars moved: the translation is (512 - (kh/2 + h)) d/32 and (kv/2 + v - 512) d/32.
  bars.h_position = 400;
  // The axes have opposite signs: a bar moved towards its start makes tx grow, while ty grows as
  // its bar moves towards the end. Here tx = (512 - 411) d / 32, about 5.73, and ty = (608 - 512)
  // d / 32, about 5.44.
  bars.v_position = 600;
  EXPECT_TRUE(camera_zoom_apply(&t, &drag, 300, bars));
  EXPECT_DOUBLE_EQ(t.tx, (512 - (bars.h_knob / 2 + 400)) * d / 32);
  EXPECT_DOUBLE_EQ(t.ty, (bars.v_knob / 2 + 600 - 512) * d / 32);
  EXPECT_EQ(drag.tx, t.tx);
  // And the bars read back from the new view are the ones that made it.
  const CameraScrollBars back = camera_scrollbars_from_view(t, 640, 480);
  // The view is still turned by 0.4, so the knob size has to come from the full scale. The cosine
  // part alone, about 1.67, would give a knob down of 19 instead of 17.
  EXPECT_EQ(back.h_knob, bars.h_knob);
  EXPECT_EQ(back.v_knob, bars.v_knob);
  // One step of slack, because the position passes through a floating-point translation and back
  // to an integer.
  EXPECT_NEAR(back.h_position, 400, 1);
  EXPECT_NEAR(back.v_position, 600, 1);
}

// The squared scale picks the grid: above 3 gives 33 lines, above 0.12 gives 17, and the rest give
// 9. Both bounds belong to the coarser grid, and spacing times (count - 1) is 8 in all three, so
// the grid covers the same extent at each density.
TEST(CameraViewGeometry, GridLineCountFollowsTheSquaredZoomAtItsBounds) {
  // Pairs whose squares sum exactly to the bounds 3 and 0.12.
  const struct {
    // Two parts are used to hit a bound because a single one can miss it: the double nearest to
    // the root of 3 squares to slightly less than 3, which would not test the equal case.
    double sin_part, cos_part;
    int32_t count;
    double spacing;
  } cases[] = {
      {0.0, 2.0, 33, 0.25},
      {1.7320461887605654, 0.004, 17, 0.5},   // exactly 3
      {0.0, 1.0, 17, 0.5},
      {0.34640871813509544, 0.001, 9, 1.0},   // exactly 0.12
      {0.0, 0.1, 9, 1.0},
  };
  for (const auto& c : cases) {
    const FieldGridLines lines = field_grid_lines({0, 0, c.sin_part, c.cos_part});
    EXPECT_EQ(lines.count, c.count) << c.sin_part << " " << c.cos_part;
    EXPECT_EQ(lines.spacing, c.spacing) << c.sin_part << " " << c.cos_part;
  }
}

}  // namespace
