// Painting on a picture level opened in a level window on a private X server: strokes drawn with
// the pointer (with and without a pen's pressure) land in the picture exactly as the same stroke
// drawn through the painting engine, rubber-band lines, rectangles and ellipses are stamped at
// the release, a dragged mask becomes the selection, the keys undo a stroke and run the
// whole-picture step; the interpolation, the pen transition, the whole-picture fill rectangles,
// drawing-state links and the peg turn about its centre checked against their rules.
#include "tests/windows/picture/picture_window_fixture.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/canvas_load.h"
#include "capture/capture_frame.h"
#include "capture/capture_state.h"
#include "capture/picture_item_operation.h"
#include "capture/picture_view_overlays.h"
#include "capture/selection_masks.h"
#include "capture/sublayer_commit.h"
#include "display/tablets.h"
#include "gui/framebuffer_view.h"
#include "gui/scroller.h"
#include "gui/theme.h"
#include "image/bitmask.h"
#include "windows/picture/canvas_view.h"
#include "paint/pen_modes.h"
#include "paint/pen_shape_draw.h"
#include "paint/stroke_draw.h"
#include "paint/stroke_segment.h"
#include "scene/object_store.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"
#include "vector/shader_script.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_tools.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr int32_t kPaintW = 64, kPaintH = 48;
constexpr uint32_t kInk = 0xFFFF0000, kPaper = 0x0000FFFF, kWash = 0xFF00FF00;

uint16_t g_pen_pressure = 0;
bool pen_source(uint16_t* pressure, int32_t* tablet) {
  *pressure = g_pen_pressure;
  *tablet = 1;
  return true;
}

// A canvas point with its fractions, as the pointer reaches it.
struct FinePoint {
  int32_t window_x, window_y;
  CanvasPoint point;
};

class PaintingTest : public PictureWindowTest {
 protected:
  void TearDown() override {
    tablet_source_install(nullptr);
    PictureWindowTest::TearDown();
  }

  PictureWindow* open_blank(const char* name) {
    PictureWindow* w = open_on_item(picture_item(name, std::vector<uint32_t>(size_t(kPaintW) * kPaintH, kPaper),
                                                 kPaintW, kPaintH));
    if (!w) return nullptr;
    pen_plain(w, kInk);
    w->state.pen_mode = 0;
    return w;
  }

  // Pen shape 0 of size 12 at full pressure in the colour, with no pressure response, taper or
  // smoothing.
  static void pen_plain(PictureWindow* w, uint32_t colour) {
    PictureWindowState& s = w->state;
    s.pen_colour = 0;
    s.colour_slot_index = 0;
    s.colour_slots[0] = colour;
    s.pen_size = 12;
    s.pen_pressure = 255;
    s.pen_shape = 0;
    s.pressure_mode = s.opacity_mode = s.thickness_mode = 0;
    s.fill_inside = s.trace_on = s.line_gradient = 0;
    w->line_smoothing = 0;
  }

  // The window point at the centre of canvas pixel (x, y), and what the pointer reads there.
  FinePoint at(PictureWindow* w, int32_t x, int32_t y) {
    int32_t p[2] = {x, y};
    picture_points_to_view(&w->state, p, 1, true);
    ViewPoint v{};
    v.x = p[0];
    v.y = p[1];
    view_to_picture_fine(&w->state, &v);
    return {p[0], p[1], {v.picture_x, v.picture_y, v.fraction_x, v.fraction_y}};
  }

  // The steps of a stroke over the points (read when the steps run): press at the first, a
  // move to each of the others, release.
  // With times, each move's moment goes there.
  std::vector<Step> stroke_steps(const std::vector<FinePoint>* points, size_t count, unsigned which = 1,
                                 std::vector<std::chrono::steady_clock::time_point>* times = nullptr) {
    std::vector<Step> steps;
    steps.push_back({[this, points] {
                       xtest_move_to(observer_, xid(), (*points)[0].window_x, (*points)[0].window_y);
                       return true;
                     }, 5});
    steps.push_back({[this, which] {
                       button(true, which);
                       return true;
                     }, 5});
    for (size_t i = 1; i < count; ++i)
      steps.push_back({[this, points, i, times] {
                         if (times) times->push_back(std::chrono::steady_clock::now());
                         xtest_move_to(observer_, xid(), (*points)[i].window_x, (*points)[i].window_y);
                         return true;
                       }, 5});
    steps.push_back({[this, which] {
                       button(false, which);
                       return true;
                     }, 8});
    // The stroke's events handled before what it did is read.
    steps.push_back(handled());
    steps.push_back(handled());
    return steps;
  }
  // A choice button's popup opens on the context click and lists the choices after the
  // button's own text: choice c (1 the first) is chosen there.
  std::vector<Step> choice_from_menu(ButtonGadget& b, int choice) {
    return context_menu_choose(xid(), [&b](int* x, int* y) { hit_centre(b.gadget, x, y); }, b, choice - 1);
  }
  static void append(std::vector<Step>& to, std::vector<Step> more) {
    for (Step& s : more) to.push_back(std::move(s));
  }

  std::vector<Step> activation() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }

  static std::vector<uint32_t> canvas(PictureWindow* w) {
    painting_idle(w);
    const uint32_t* c = w->state.canvas_map.buffer;
    return c ? std::vector<uint32_t>(c, c + size_t(kPaintW) * kPaintH) : std::vector<uint32_t>{};
  }

  // The engine's own drawing of a stroke on the window's state, committed and shown: the
  // elements in order, the first with the continuation flag 0.
  static std::vector<uint32_t> engine_draw(PictureWindow* w, std::vector<StrokeElement> elements, int32_t kind,
                                           int32_t pressure) {
    PictureWindowState& s = w->state;
    pen_direction_seed(nullptr, 0);
    s.stroke_prev_width = -1;
    s.stroke_distance = 0;
    std::memset(s.coverage_mask, 0, size_t(kPaintW) * kPaintH);
    s.dirty_rect = {0, 0, 0, 0};
    s.flags |= kPictureFlagPendingEdit;
    s.stylus_pressure = pressure;
    for (size_t i = 0; i < elements.size(); ++i)
      pen_stroke_draw(&s, &elements[i], kind, i == 0 ? 0 : kStrokeSkipFirst);
    const Rect d = s.dirty_rect;
    const Rect r{std::max(d.x1, 0), std::max(d.y1, 0), std::min(d.x2, kPaintW), std::min(d.y2, kPaintH)};
    picture_compose(&s, &r, kCommitDecode);
    w->input.canvas_stale = true;
    return canvas(w);
  }

  static std::vector<StrokeElement> freehand(const std::vector<FinePoint>& points) {
    std::vector<StrokeElement> out;
    const CanvasPoint& first = points[0].point;
    out.push_back({first.x, first.y, first.x, first.y, first.fx, first.fy, first.fx, first.fy});
    for (size_t i = 1; i < points.size(); ++i) {
      const CanvasPoint &a = points[i - 1].point, &b = points[i].point;
      out.push_back({a.x, a.y, b.x, b.y, a.fx, a.fy, b.fx, b.fy});
    }
    return out;
  }

  static int64_t inked(const std::vector<uint32_t>& c) {
    int64_t n = 0;
    for (uint32_t v : c) n += v != kPaper && v != 0x0000FFFF && (v >> 24) != 0;
    return n;
  }
};

// Takes back the last step and shows the canvas again.
void undo_last(PictureWindow* w) {
  picture_compose(&w->state, nullptr, kCommitDecode);
  w->input.canvas_stale = true;
}

// A zig-zag stroke of short moves, drawn with the mouse (pressure 1000) and with the test pen at
// pressure 300 and the pressure response on: each lands as the engine draws the same points,
// and Control+Z takes it back to the blank picture.
TEST_F(PaintingTest, AStrokeDrawnWithThePointerIsTheEnginesStrokeAndUndoesWithTheKey) {
  PictureWindow* w = open_blank("stroke");
  ASSERT_NE(w, nullptr);
  w->state.tool_page = kToolDraw;
  const std::vector<uint32_t> blank = canvas(w);
  ASSERT_EQ(blank.size(), size_t(kPaintW) * kPaintH);
  static const struct {
    const char* name;
    int32_t pressure;  // 0: no pen
    int32_t pressure_mode;
  } cases[] = {{"mouse", 0, 0}, {"pen", 300, 1}};
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  std::vector<uint32_t> drawn;
  for (const auto& c : cases) {
    steps.push_back({[&, c = &c] {
      w->state.pressure_mode = c->pressure_mode;
      g_pen_pressure = uint16_t(c->pressure);
      tablet_source_install(c->pressure ? pen_source : nullptr);
      points = {at(w, 10, 10), at(w, 13, 12), at(w, 16, 15), at(w, 19, 14), at(w, 23, 18), at(w, 26, 22)};
      return true;
    }});
    append(steps, stroke_steps(&points, 6));
    steps.push_back({[&, c = &c] {
      drawn = canvas(w);
      EXPECT_GT(screenshot(xid(), std::string("painted_") + c->name), 0);
      key(XK_z, true);
      return true;
    }, 10});
    steps.push_back({[&, c = &c] {
      SCOPED_TRACE(c->name);
      EXPECT_GT(inked(drawn), 20) << "the stroke left ink";
      EXPECT_EQ(canvas(w), blank) << "undo gives back the blank picture";
      const int32_t pressure = c->pressure ? c->pressure : 1000;
      EXPECT_EQ(drawn, engine_draw(w, freehand(points), kStrokeKindFreehand, pressure))
          << "the pointer's stroke is the engine's stroke";
      undo_last(w);
      if (c->pressure) {
        EXPECT_NE(drawn, engine_draw(w, freehand(points), kStrokeKindFreehand, 1000))
            << "a light pen draws another line than a full one";
        undo_last(w);
      }
      EXPECT_EQ(canvas(w), blank);
      return true;
    }});
  }
  ASSERT_TRUE(run_steps(steps));
}

// Rubber-band line, rectangle and ellipse: the release stamps the shape the drag spanned.
TEST_F(PaintingTest, RubberBandShapesAreStampedWhereTheyWereDragged) {
  PictureWindow* w = open_blank("shapes");
  ASSERT_NE(w, nullptr);
  w->state.pen_size = 4;
  const std::vector<uint32_t> blank = canvas(w);
  static const struct {
    const char* name;
    int32_t tool, shape, kind;
  } cases[] = {{"line", kToolLine, 0, kStrokeKindLine},
               {"rectangle", kToolOutline, kShapeRectangle, kShapeRectangle},
               {"ellipse", kToolOutline, kShapeEllipse, kShapeEllipse}};
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  std::vector<uint32_t> drawn;
  for (const auto& c : cases) {
    steps.push_back({[&, c = &c] {
      w->state.tool_page = c->tool;
      w->panel.shape = c->shape;
      points = {at(w, 8, 6), at(w, 30, 20), at(w, 50, 38)};
      return true;
    }});
    append(steps, stroke_steps(&points, 3));
    steps.push_back({[&, c = &c] {
      SCOPED_TRACE(c->name);
      drawn = canvas(w);
      EXPECT_GT(screenshot(xid(), std::string("shape_") + c->name), 0);
      EXPECT_EQ(w->state.flags & kInputBand, 0u) << "the band is taken back";
      undo_last(w);
      EXPECT_EQ(canvas(w), blank);
      const CanvasPoint a = points.front().point, b = points.back().point;
      StrokeElement e{a.x, a.y, b.x, b.y, a.fx, a.fy, b.fx, b.fy};
      // The shapes span the pixels from the pressed one to the released one.
      if (c->kind != kStrokeKindLine) e = {a.x, a.y, b.x, b.y, 0, 0, 0, 0};
      EXPECT_EQ(drawn, engine_draw(w, {e}, c->kind, 1000));
      // The middle of an outline stays blank; the line passes through it.
      const uint32_t middle = drawn[size_t(22) * kPaintW + 29];
      EXPECT_EQ(middle != kPaper, c->kind == kStrokeKindLine) << std::hex << middle;
      undo_last(w);
      canvas(w);
      return true;
    }});
  }
  ASSERT_TRUE(run_steps(steps));
}

// A dragged rectangle with the mask tool becomes the selection, and only it.
TEST_F(PaintingTest, ADraggedMaskBecomesTheSelection) {
  PictureWindow* w = open_blank("masked");
  ASSERT_NE(w, nullptr);
  w->state.tool_page = kToolMask;
  w->panel.shape = kShapeRectangle;
  w->state.combine_mode = 0;
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  steps.push_back({[&] {
    points = {at(w, 5, 7), at(w, 12, 14), at(w, 20, 30)};
    return true;
  }});
  append(steps, stroke_steps(&points, 3));
  steps.push_back({[&] {
    const uint8_t* sel = w->state.selection_mask;
    EXPECT_NE(sel, nullptr);
    int32_t wrong = 0;
    for (int32_t y = 0; sel && y < kPaintH; ++y)
      for (int32_t x = 0; x < kPaintW; ++x) {
        const bool inside = x >= 5 && x <= 20 && y >= 7 && y <= 30;
        wrong += (sel[y * kPaintW + x] != 0) != inside;
      }
    EXPECT_EQ(wrong, 0);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// Control+W runs the tool's whole-picture step: the draw tool stamps a rectangle over the whole
// picture as the engine does; the fill tool fills it all with the pen colour.
TEST_F(PaintingTest, TheWholePictureKeyRunsTheToolsWholePictureStep) {
  PictureWindow* w = open_blank("whole");
  ASSERT_NE(w, nullptr);
  w->state.pen_size = 6;
  const std::vector<uint32_t> blank = canvas(w);
  std::vector<uint32_t> outlined;
  w->state.tool_page = kToolDraw;
  std::vector<Step> steps = activation();
  steps.push_back({[&] {
    key(XK_w, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    outlined = canvas(w);
    EXPECT_EQ(outlined[size_t(24) * kPaintW + 32], kPaper) << "only the outline";
    w->state.tool_page = kToolFill;
    w->state.colour_slots[0] = kWash;
    key(XK_z, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(canvas(w), blank) << "undone";
    key(XK_w, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    const std::vector<uint32_t> filled = canvas(w);
    int32_t other = 0;
    for (uint32_t v : filled) other += v != kWash;
    EXPECT_EQ(other, 0);
    undo_last(w);
    w->state.colour_slots[0] = kInk;
    EXPECT_EQ(canvas(w), blank);
    EXPECT_EQ(outlined, engine_draw(w, {{0, 0, kPaintW, kPaintH, 0, 0, 0, 0}}, kShapeRectangle, 1000));
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// A press without a picture item tells the user once and draws nothing; a pan with the middle
// button paints nothing.
TEST_F(PaintingTest, NoPictureAndPanDrawNothing) {
  PictureWindow* w = open_blank("pan");
  ASSERT_NE(w, nullptr);
  w->state.tool_page = kToolDraw;
  const std::vector<uint32_t> blank = canvas(w);
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  steps.push_back({[&] {
    points = {at(w, 10, 10), at(w, 20, 20)};
    return true;
  }});
  append(steps, stroke_steps(&points, 2, 2));
  steps.push_back({[&] {
    EXPECT_EQ(canvas(w), blank) << "a middle-button drag pans";
    EXPECT_EQ(w->state.flags & (kInputPressed | kInputPan), 0u);
    w->state.current_item_id = 0;
    w->state.item_record = 0;
    return true;
  }});
  append(steps, stroke_steps(&points, 2));
  append(steps, stroke_steps(&points, 2));
  steps.push_back({[&] {
    int shown = 0;
    for (const SeenMessage& m : seen_messages()) shown += m.text_id == 0x100060;
    EXPECT_EQ(shown, 1) << "shown once while it is open";
    EXPECT_EQ(w->state.flags & kInputPressed, 0u);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

TEST(PaintingRules, InnerPointsOfMovesAndOfTheSmoothedEnd) {
  const struct {
    int64_t dx, dy;
    bool move;
    int32_t smoothing, inner;
  } cases[] = {
      {2047, 0, true, 0, 0},   {2048, 0, true, 0, 1},     {0, -4095, true, 3, 1}, {4096, 0, true, 0, 2},
      {6144, 0, true, 2, 3},   {1 << 24, 1 << 24, true, 0, 3}, {100, 0, false, 1, 3}, {0, 0, false, 2, 15},
      {0, 0, false, 3, 31},    {5000, 0, false, 0, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stroke_inner_points(c.dx, c.dy, c.move, c.smoothing), c.inner) << c.dx << " " << c.dy;
}

TEST(PaintingRules, PenTransitionPositionsAndColours) {
  // Five pictures (six ids with the terminator: 24 bytes), evenly.
  for (int32_t counter = 1; counter <= 5; ++counter)
    EXPECT_EQ(transition_position(24, counter, 0), (counter - 1) * 256);
  EXPECT_EQ(transition_position(24, 0, 0), 0);
  EXPECT_EQ(transition_position(8, 2, 0), 0) << "one picture";
  // Ease in/out meets the middle; ease in and out bend either way.
  EXPECT_EQ(transition_position(12, 2, 3), 1024);
  const int32_t half_bytes = 4 * (3 + 1);  // three pictures: the second is at 512
  EXPECT_EQ(transition_position(half_bytes, 2, 0), 512);
  EXPECT_EQ(transition_position(half_bytes, 2, 3), 512);
  EXPECT_EQ(transition_position(half_bytes, 2, 1), 256);
  EXPECT_EQ(transition_position(half_bytes, 2, 2), 768);
  EXPECT_EQ(transition_byte(10, 30, 512), 20);
  EXPECT_EQ(transition_byte(30, 10, 1024), 10);
  // The first picture takes the first colour with the first alpha exactly.
  EXPECT_EQ(transition_colour_at(0xFF102030, 0x80405060, 0x40, 0), 0x40102030u);
  EXPECT_EQ(transition_colour_at(0xFF102030, 0x80405060, 0x40, 1024), 0x80405060u);
  EXPECT_EQ(transition_colour_at(0xFF102030, 0x00405060, 0x00, 0), 0xFFFFu) << "alpha 0 is transparent";
  // A palette colour changes its strength byte only.
  EXPECT_EQ(transition_colour_at(0x00201234, 0x00FF9999, 0x20, 1024), 0x00FF1234u);
  EXPECT_EQ(transition_colour_at(0x00201234, 0x00FF9999, 0x20, 0), 0x00201234u);
}

TEST(PaintingRules, WholePictureFillRectangles) {
  const struct {
    int32_t w, h;
    bool border;
    int32_t r[4];
  } cases[] = {{64, 48, false, {0, 0, 64, 48}}, {64, 48, true, {1, 1, 63, 47}}, {2, 2, true, {0, 0, 1, 1}},
               {1, 1, true, {0, 0, 1, 1}},      {3, 1, true, {1, 0, 2, 1}}};
  for (const auto& c : cases) {
    int32_t r[4];
    whole_fill_rect(c.w, c.h, c.border, r);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], c.r[i]) << c.w << "x" << c.h << " " << i;
  }
}

// Linking and unlinking drawing states keeps one 'q' attribute of 38 bytes on the item.
TEST_F(PaintingTest, DrawingStateLinksKeepOneAttribute) {
  PictureWindow* w = open_blank("linked");
  ASSERT_NE(w, nullptr);
  const auto attribute = [&](uint32_t* size) -> uint8_t* {
    ObjectSlot* slot = object_slot_find(scene_, ObjectId(w->state.current_item_id));
    auto* d = static_cast<uint8_t*>(attribute_find(object_head(slot)->next, 'q', 0, nullptr));
    if (d) *size = attribute_header(d)->size;
    return d;
  };
  uint32_t size = 0;
  EXPECT_EQ(drawing_state_link(w, 0x42), STATUS_OK) << "unlinking nothing";
  EXPECT_EQ(attribute(&size), nullptr);
  ASSERT_EQ(drawing_state_link(w, 2), STATUS_OK);
  uint8_t* d = attribute(&size);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(size, 38u);
  EXPECT_EQ(d[0], 6);
  EXPECT_EQ(d[1], 0x04);
  for (uint32_t i = 2; i < size; ++i) EXPECT_EQ(d[i], 0) << i;
  ASSERT_EQ(drawing_state_link(w, 5), STATUS_OK);
  EXPECT_EQ(attribute(&size)[1], 0x24);
  ASSERT_EQ(drawing_state_link(w, 0x42), STATUS_OK);
  EXPECT_EQ(attribute(&size)[1], 0x20);
  ASSERT_EQ(drawing_state_link(w, 0x45), STATUS_OK);
  EXPECT_EQ(attribute(&size), nullptr) << "the last unlink removes it";
  ASSERT_EQ(drawing_state_link(w, 1), STATUS_OK);
  ASSERT_EQ(drawing_state_link(w, 0x80), STATUS_OK);
  EXPECT_EQ(attribute(&size), nullptr);
  w->state.current_item_id = 0;
  EXPECT_EQ(drawing_state_link(w, 0), 14);
}

// The pegs turn rigidly about Q with R: checked against numpy's rotation of the same points.
TEST(PaintingRules, PegsTurnAboutTheirCentreWithR) {
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  const struct {
    double p[8];
    double r[2];
  } cases[] = {
      {{-0.5, 0.8, 0.5, 0.8, 0, 0, 0, 0.4}, {0.4, 0}},
      {{-0.3, 0.7, 0.4, 0.9, 0.1, -0.2, 0.2, 0.1}, {-0.1, 0.2}},
      {{0.2, 0.2, 0.6, 0.2, 0.4, 0.5, 1, 0}, {0, -2}},
      {{-0.9, -0.9, 0.9, 0.9, 0.3, 0.3, 0.5, 0.5}, {-0.5, 0.5}},
  };
  std::string json = "[";
  std::vector<std::vector<double>> got;
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::vector<double> p(cases[i].p, cases[i].p + 8);
    std::vector<double> in = p;
    in.push_back(cases[i].r[0]);
    in.push_back(cases[i].r[1]);
    json += (i ? "," : "") + json_list(in);
    peg_lock_turn(p.data(), cases[i].r);
    got.push_back(p);
  }
  json += "]";
  ModelResults want = run_numpy_models(source_path("tests/windows/picture/peg_turn_model.py"), json);
  for (size_t i = 0; i < got.size(); ++i) {
    const std::vector<double>& w = want["peg " + std::to_string(i) + " points"];
    ASSERT_EQ(w.size(), 8u) << i;
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(got[i][k], w[k], 1e-9) << i << " " << k;
  }
}

}  // namespace

namespace {

// The whole-picture item operations find the strip's selected item and the batch's next picture
// through the window.
TEST_F(PaintingTest, ItemOperationsSeeTheStripSelectionAndTheBatchsNextPicture) {
  PictureWindow* w = open_blank("operated");
  ASSERT_NE(w, nullptr);
  const PictureOperationHooks* h = picture_operation_hooks();
  ASSERT_NE(h->list_selected, nullptr);
  level_->anchor_item = picture_;
  level_->selection_first = 1;
  level_->selection_end = 1;
  EXPECT_EQ(h->list_selected(&w->state), 0u) << "no selection";
  level_->selection_end = 2;
  EXPECT_EQ(h->list_selected(&w->state), picture_);
  uint32_t list[] = {0x80000000u | 0x5000u, 0x80000000u | 0x6000u, 0};
  level_->pending_list = list;
  level_->pending_cursor = list + 1;
  EXPECT_EQ(h->next_cell_object(&w->state), 0x6000u);
  level_->pending_cursor = list + 2;
  EXPECT_EQ(h->next_cell_object(&w->state), 0u) << "the batch is at its end";
  level_->pending_list = level_->pending_cursor = nullptr;
}

}  // namespace

namespace {

constexpr int32_t kRecordW = 64, kRecordH = 48;

bool mask_bit(const Bitmask& m, int32_t x, int32_t y) {
  const uint32_t* row = m.buffer + int64_t(y) * (m.row_stride / 4);
  return (row[x / 32] >> (x % 32)) & 1;
}

class RecordInputTest : public PaintingTest {
 protected:
  PictureWindow* open_record() {
    EXPECT_EQ(open(kLevelModeCapture), STATUS_OK);
    PictureWindow* w = window();
    if (!w) return nullptr;
    PictureWindowState& s = w->state;
    s.canvas_map.requested = int64_t(kRecordW) * kRecordH;
    uint32_t* c = pixmap_reserve(&s.canvas_map);
    EXPECT_NE(c, nullptr);
    if (!c) return nullptr;
    std::fill(c, c + kRecordW * kRecordH, 0xFF808080u);
    s.canvas_width = s.picture_width = kRecordW;
    s.canvas_height = s.picture_height = kRecordH;
    s.view_visible = Rect{0, 0, kRecordW, kRecordH};
    picture_view_scroll_update(&s, 0);
    return w;
  }
};

// A rectangle and an ellipse dragged over the capture view go into the capture mask as the
// mask shape builder draws them over the dragged box.
TEST_F(RecordInputTest, DraggedMaskShapesGoIntoTheCaptureMask) {
  PictureWindow* w = open_record();
  ASSERT_NE(w, nullptr);
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  steps.push_back({[&] {
    w->input.mask_shape = 0;
    points = {at(w, 5, 7), at(w, 12, 14), at(w, 20, 30)};
    return true;
  }});
  append(steps, stroke_steps(&points, 3));
  steps.push_back({[&] {
    const Bitmask& m = w->capture.clip_mask;
    EXPECT_NE(m.buffer, nullptr);
    int32_t wrong = 0;
    for (int32_t y = 0; m.buffer && y < kRecordH; ++y)
      for (int32_t x = 0; x < kRecordW; ++x)
        wrong += mask_bit(m, x, y) != (x >= 5 && x <= 20 && y >= 7 && y <= 30);
    EXPECT_EQ(wrong, 0) << "the rectangle";
    EXPECT_EQ(w->state.flags & kInputBand, 0u) << "the band is taken back";
    bitmask_clear(&w->capture.clip_mask, w->capture.clip_mask.size);
    w->input.mask_shape = 1;
    points = {at(w, 30, 6), at(w, 40, 20), at(w, 60, 40)};
    return true;
  }});
  append(steps, stroke_steps(&points, 3));
  steps.push_back({[&] {
    const Bitmask& m = w->capture.clip_mask;
    Bitmask want;
    bitmask_init(&want);
    w->capture.mask_shape.kind = kMaskShapeEllipse;
    w->capture.mask_shape.bounds = Rect{30, 6, 61, 41};
    capture_mask_shape_build(&w->state, &want);
    int32_t wrong = 0, set = 0;
    for (int32_t y = 0; y < kRecordH; ++y)
      for (int32_t x = 0; x < kRecordW; ++x) {
        wrong += mask_bit(m, x, y) != mask_bit(want, x, y);
        set += mask_bit(m, x, y);
      }
    bitmask_free(&want);
    EXPECT_EQ(wrong, 0) << "the ellipse";
    EXPECT_TRUE(mask_bit(m, 45, 23)) << "the middle";
    EXPECT_FALSE(mask_bit(m, 30, 6)) << "a corner of the box";
    EXPECT_GT(set, 300);
    EXPECT_GT(screenshot(xid(), "record_mask_ellipse"), 0);
    key(XK_z, true);
    return true;
  }, 10});
  // Undo takes the ellipse's bits back, then the mask that the rectangle made.
  steps.push_back({[&] {
    const Bitmask& m = w->capture.clip_mask;
    EXPECT_NE(m.buffer, nullptr);
    int32_t set = 0;
    for (int32_t y = 0; m.buffer && y < kRecordH; ++y)
      for (int32_t x = 0; x < kRecordW; ++x) set += mask_bit(m, x, y);
    EXPECT_EQ(set, 0) << "the ellipse is undone";
    key(XK_z, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(w->capture.clip_mask.buffer, nullptr) << "the mask the first shape made is gone";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// In crop-by-drag mode the dragged rectangle becomes the crop rectangle in 1/16384.
TEST_F(RecordInputTest, ACropDragSetsTheCropRectangle) {
  PictureWindow* w = open_record();
  ASSERT_NE(w, nullptr);
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  steps.push_back({[&] {
    w->state.flags |= kInputCropDrag;
    points = {at(w, 16, 12), at(w, 30, 20), at(w, 47, 35)};
    return true;
  }});
  append(steps, stroke_steps(&points, 3));
  steps.push_back({[&] {
    const int32_t want[4] = {16 * 16384 / 64, 12 * 16384 / 48, 48 * 16384 / 64, 36 * 16384 / 48};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(w->input.crop_fractions[i], want[i]) << i;
      EXPECT_EQ(w->capture.crop[i], want[i]) << i;
    }
    EXPECT_EQ(w->state.flags & kInputBand, 0u);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// The crop rectangle's corner handles: with cropping on, the view's four markers stand at the
// crop corners; dragging the bottom right one with the pointer moves the right and bottom edges
// and leaves the left and top ones where they were.
TEST_F(RecordInputTest, DraggingACropCornerMovesItsTwoEdges) {
  PictureWindow* w = open_record();
  ASSERT_NE(w, nullptr);
  const uint16_t start[4] = {4096, 4096, 12288, 12288};  // (16, 12) to (48, 36)
  std::copy(start, start + 4, w->capture.crop);
  FbPoint markers[4] = {};
  std::vector<Step> steps = activation();
  steps.push_back({[&] {
    w->state.flags |= kDisplayCropping;
    w->canvas_view.markers = markers;
    w->canvas_view.marker_count = 4;
    picture_view_scroll_update(&w->state, 0);  // the view places its handles
    view_marker_sizes(&w->canvas_view);
    int32_t corner[2] = {48, 36};
    picture_points_to_view(&w->state, corner, 1, true);
    // The fourth handle stands at the bottom right corner, drawn just inside it.
    EXPECT_LE(markers[3].x, corner[0]);
    EXPECT_GE(markers[3].x, corner[0] - 8);
    EXPECT_LE(markers[3].y, corner[1]);
    EXPECT_GE(markers[3].y, corner[1] - 8);
    xtest_move_to(observer_, xid(), markers[3].x, markers[3].y);
    return true;
  }, 5});
  steps.push_back({[&] {
    button(true);
    return true;
  }, 5});
  // The press handled before the handle it chose is read.
  steps.push_back(handled());
  steps.push_back({[&] {
    EXPECT_EQ(w->canvas_view.selected_marker, 3);
    int32_t t[2] = {56, 44};
    picture_points_to_view(&w->state, t, 1, true);
    xtest_move_to(observer_, xid(), t[0] - w->canvas_view.grab_offset.x, t[1] - w->canvas_view.grab_offset.y);
    return true;
  }, 5});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 5});
  steps.push_back({[&] {
    w->canvas_view.markers = nullptr;
    w->canvas_view.marker_count = 0;
    EXPECT_EQ(w->capture.crop[0], start[0]);
    EXPECT_EQ(w->capture.crop[1], start[1]);
    // One picture pixel is 256 (across) or about 341 (down) in 1/16384 of the picture.
    EXPECT_NEAR(w->capture.crop[2], 56 * 16384 / 64, 256);
    EXPECT_NEAR(w->capture.crop[3], 44 * 16384 / 48, 342);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// "Configure pegs": the direction marker dragged with Control (the lock) turns the pegs about
// their centre Q by the turn of R, as numpy turns them; without the lock only R follows.
TEST_F(RecordInputTest, ALockedDirectionDragTurnsThePegsAboutTheirCentre) {
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  PictureWindow* w = open_record();
  ASSERT_NE(w, nullptr);
  w->capture.rotation = kRotationConfigurePegs;
  const double start[8] = {-0.4, 0.6, 0.4, 0.6, 0.0, 0.1, 0.0, 0.5};
  std::copy(start, start + 8, w->input.peg_placement);
  FbPoint markers[8];
  std::vector<Step> steps = activation();
  int32_t target[2] = {0, 0};
  steps.push_back({[&] {
    // Eight markers along the top row; marker 5 is R's.
    for (int i = 0; i < 8; ++i) {
      int32_t p[2] = {4 + 7 * i, 4};
      picture_points_to_view(&w->state, p, 1, true);
      markers[i] = {p[0], p[1]};
    }
    w->canvas_view.markers = markers;
    w->canvas_view.marker_count = 8;
    view_marker_sizes(&w->canvas_view);
    int32_t t[2] = {50, 30};
    target[0] = t[0];
    target[1] = t[1];
    picture_points_to_view(&w->state, t, 1, true);
    xtest_move_to(observer_, xid(), markers[5].x, markers[5].y);
    return true;
  }, 5});
  steps.push_back({[&] {
    XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Control_L), True, CurrentTime);
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(w->canvas_view.selected_marker, 5);
    int32_t t[2] = {target[0], target[1]};
    picture_points_to_view(&w->state, t, 1, true);
    xtest_move_to(observer_, xid(), t[0] - w->canvas_view.grab_offset.x, t[1] - w->canvas_view.grab_offset.y);
    return true;
  }, 5});
  steps.push_back({[&] {
    button(false);
    XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Control_L), False, CurrentTime);
    XFlush(observer_);
    return true;
  }, 5});
  steps.push_back({[&] {
    w->canvas_view.markers = nullptr;
    w->canvas_view.marker_count = 0;
    // Where the pointer ended in field coordinates: the new R runs from Q to it.
    const double half = double(((65536 - 37449) * int64_t(kRecordW) / 37449) / 2);
    const double u = (target[0] - kRecordW / 2.0) / half, v = (kRecordH / 2.0 - target[1]) / (kRecordH / 2.0);
    std::vector<double> in(start, start + 8);
    in.push_back(u - start[4]);
    in.push_back(v - start[5]);
    ModelResults want = run_numpy_models(source_path("tests/windows/picture/peg_turn_model.py"), "[" + json_list(in) + "]");
    const std::vector<double>& p = want["peg 0 points"];
    EXPECT_EQ(p.size(), 8u);
    for (size_t k = 0; k < p.size(); ++k) EXPECT_NEAR(w->input.peg_placement[k], p[k], 1e-9) << k;
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// "Configure pegs": a peg marker drag is filed for undo at the press, so the mask undo of the
// Record page brings the pegs back: the pair for a peg (marker 0), the whole frame with the
// centre Q (marker 3).
TEST_F(RecordInputTest, UndoAfterAPegDragBringsThePegsBack) {
  PictureWindow* w = open_record();
  ASSERT_NE(w, nullptr);
  w->capture.rotation = kRotationConfigurePegs;
  const double start[8] = {-0.4, 0.6, 0.4, 0.6, 0.0, 0.1, 0.0, 0.5};
  std::copy(start, start + 8, w->input.peg_placement);
  w->input.peg_aspect = 37449;
  FbPoint markers[8];
  std::vector<Step> steps = activation();
  for (int32_t marker : {0, 3}) {
    steps.push_back({[&, marker] {
      std::copy(start, start + 8, w->input.peg_placement);
      for (int i = 0; i < 8; ++i) {
        int32_t p[2] = {4 + 7 * i, 4};
        picture_points_to_view(&w->state, p, 1, true);
        markers[i] = {p[0], p[1]};
      }
      w->canvas_view.markers = markers;
      w->canvas_view.marker_count = 8;
      view_marker_sizes(&w->canvas_view);
      xtest_move_to(observer_, xid(), markers[marker].x, markers[marker].y);
      return true;
    }, 5});
    steps.push_back({[&] {
      button(true);
      return true;
    }, 5});
    steps.push_back({[&, marker] {
      EXPECT_EQ(w->canvas_view.selected_marker, marker);
      int32_t t[2] = {40, 36};
      picture_points_to_view(&w->state, t, 1, true);
      xtest_move_to(observer_, xid(), t[0] - w->canvas_view.grab_offset.x, t[1] - w->canvas_view.grab_offset.y);
      return true;
    }, 5});
    steps.push_back({[&] {
      button(false);
      return true;
    }, 5});
    steps.push_back({[&, marker] {
      w->canvas_view.markers = nullptr;
      w->canvas_view.marker_count = 0;
      EXPECT_FALSE(std::equal(start, start + 8, w->input.peg_placement)) << "marker " << marker << " moved nothing";
      record_page_command(w, nullptr, kRecMaskUndo);
      for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(w->input.peg_placement[k], start[k], 1.0 / 131072) << "marker " << marker << " value " << k;
      return true;
    }});
  }
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// "Heavy" line smoothing leaves the pointer's path at the corner and still ends exactly at the
// release point; "None" draws through the corner.
TEST_F(PaintingTest, HeavySmoothingLeavesThePathAndEndsAtTheRelease) {
  PictureWindow* w = open_blank("smoothed");
  ASSERT_NE(w, nullptr);
  w->state.tool_page = kToolDraw;
  w->state.pen_size = 3;
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  std::vector<uint32_t> plain, smooth;
  std::vector<std::chrono::steady_clock::time_point> times[2];
  for (uint8_t smoothing : {uint8_t(0), uint8_t(3)}) {
    steps.push_back({[&, smoothing] {
      w->line_smoothing = smoothing;
      points.clear();
      for (int32_t x = 8; x <= 40; x += 4) points.push_back(at(w, x, 8));
      for (int32_t y = 12; y <= 40; y += 4) points.push_back(at(w, 40, y));
      return true;
    }});
    append(steps, stroke_steps(&points, 17, 1, &times[smoothing ? 1 : 0]));  // nine along the top, eight down
    steps.push_back({[&, smoothing] {
      (smoothing ? smooth : plain) = canvas(w);
      EXPECT_GT(screenshot(xid(), smoothing ? "stroke_heavy" : "stroke_plain"), 0);
      undo_last(w);
      canvas(w);
      return true;
    }});
  }
  steps.push_back({[&] {
    const auto ink = [](const std::vector<uint32_t>& c, int32_t x, int32_t y) {
      return c[size_t(y) * kPaintW + x] != kPaper;
    };
    EXPECT_TRUE(ink(plain, 40, 8)) << "the plain stroke turns at the corner";
    // The smoothed one lags behind the pointer and leaves the plain path (a replay while the
    // pointer rests may still pull it into the corner on a slow machine).
    bool rested = false;
    for (size_t i = 1; i < times[1].size(); ++i) rested |= times[1][i] - times[1][i - 1] > std::chrono::milliseconds(100);
    int32_t left = 0;
    for (size_t i = 0; i < plain.size(); ++i) left += plain[i] != kPaper && smooth[i] == kPaper;
    if (!rested) EXPECT_GT(left, 10);
    EXPECT_TRUE(ink(smooth, 40, 40)) << "and still ends at the release";

    EXPECT_TRUE(ink(smooth, 8, 8)) << "and starts at the press";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// A click with the fill tool inside a drawn box fills the box and nothing outside it; undo takes
// the fill back and leaves the box.
TEST_F(PaintingTest, AFillClickFillsTheEnclosedArea) {
  PictureWindow* w = open_blank("filled");
  ASSERT_NE(w, nullptr);
  w->state.pen_size = 4;
  std::vector<Step> steps = activation();
  std::vector<FinePoint> box, click;
  std::vector<uint32_t> boxed;
  steps.push_back({[&] {
    w->state.tool_page = kToolOutline;
    w->panel.shape = kShapeRectangle;
    box = {at(w, 10, 10), at(w, 40, 30)};
    click = {at(w, 25, 20)};
    return true;
  }});
  append(steps, stroke_steps(&box, 2));
  steps.push_back({[&] {
    boxed = canvas(w);
    w->state.tool_page = kToolFill;
    w->state.colour_slots[0] = kWash;
    return true;
  }});
  append(steps, stroke_steps(&click, 1));
  steps.push_back({[&] {
    const std::vector<uint32_t> filled = canvas(w);
    EXPECT_EQ(filled[size_t(20) * kPaintW + 25], kWash) << "inside";
    EXPECT_EQ(filled[size_t(40) * kPaintW + 55], kPaper) << "outside";
    EXPECT_EQ(filled[size_t(10) * kPaintW + 25], kInk) << "the box's line";
    EXPECT_GT(screenshot(xid(), "fill_click"), 0);
    key(XK_z, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(canvas(w), boxed);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// Shift held during a line drag keeps the line level: its end takes the start's row.
TEST_F(PaintingTest, ShiftKeepsALineLevel) {
  PictureWindow* w = open_blank("level");
  ASSERT_NE(w, nullptr);
  w->state.pen_size = 2;
  w->state.tool_page = kToolLine;
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  const KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L);
  steps.push_back({[&] {
    points = {at(w, 8, 20), at(w, 30, 26), at(w, 50, 30)};
    xtest_move_to(observer_, xid(), points[0].window_x, points[0].window_y);
    return true;
  }, 5});
  steps.push_back({[&] {
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
    XFlush(observer_);
    return true;
  }, 5});
  for (size_t i = 1; i < 3; ++i)
    steps.push_back({[&, i] {
      xtest_move_to(observer_, xid(), points[i].window_x, points[i].window_y);
      return true;
    }, 5});
  steps.push_back({[&] {
    button(false);
    XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
    XFlush(observer_);
    return true;
  }, 8});
  steps.push_back({[&] {
    const std::vector<uint32_t> drawn = canvas(w);
    EXPECT_NE(drawn[size_t(20) * kPaintW + 45], kPaper) << "along the start's row";
    EXPECT_EQ(drawn[size_t(30) * kPaintW + 50], kPaper) << "not toward the pointer";
    EXPECT_EQ(w->modifier_keys, 0u) << "the release forgets the keys";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// The pen engine's vertex list holding the given points (the engine reads its polygon, freehand
// and edges shapes from there); the old list goes.
void outline_set(PictureWindowState& s, const std::vector<CanvasPoint>& points) {
  for (OutlineBlock* b = s.outline; b;) {
    OutlineBlock* next = b->next;
    std::free(b);
    b = next;
  }
  auto* block = static_cast<OutlineBlock*>(std::calloc(1, sizeof(OutlineBlock)));
  for (const CanvasPoint& p : points) block->vertices[block->count++] = {p.x, p.y, p.fx, p.fy};
  s.outline = block;
  s.outline_count = block->count;
}

// The box of the points as the outline stamp takes it: right and bottom one past the last pixel.
StrokeElement track_box(const std::vector<CanvasPoint>& points) {
  Rect b{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const CanvasPoint& p : points)
    b = {std::min(b.x1, p.x), std::min(b.y1, p.y), std::max(b.x2, p.x), std::max(b.y2, p.y)};
  return {b.x1, b.y1, b.x2 + 1, b.y2 + 1, 0, 0, 0, 0};
}

// The 4-connected blank pixels around the seed: the flood region as a mask of 0xFF.
std::vector<uint8_t> blank_region(const std::vector<uint32_t>& canvas, int32_t sx, int32_t sy) {
  std::vector<uint8_t> region(canvas.size(), 0);
  std::vector<std::pair<int32_t, int32_t>> todo{{sx, sy}};
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || y < 0 || x >= kPaintW || y >= kPaintH) continue;
    const size_t at = size_t(y) * kPaintW + x;
    if (region[at] || canvas[at] != kPaper) continue;
    region[at] = 0xFF;
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  return region;
}

// Outlines of a polygon (clicked corners split off with Return while the button is held), a
// freehand track and a flooded area land as the engine draws the same shapes; each undoes with
// Control+Z and comes back with Control+Y, and a redo after a new stroke does nothing.
TEST_F(PaintingTest, OutlineTracksAndFloodsLandAsDrawnAndUndoAndRedo) {
  PictureWindow* w = open_blank("outlines");
  ASSERT_NE(w, nullptr);
  w->state.tool_page = kToolOutline;
  w->state.pen_size = 2;
  w->state.fill_tolerance = 0;
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  std::vector<uint32_t> before, drawn;

  // The stroke over the first count points; with splits, Return is pressed after each inner move.
  auto gesture = [&](size_t count, bool splits) {
    steps.push_back({[&] {
                       xtest_move_to(observer_, xid(), points[0].window_x, points[0].window_y);
                       return true;
                     }, 5});
    steps.push_back({[&] {
                       button(true);
                       return true;
                     }, 5});
    for (size_t i = 1; i < count; ++i) {
      steps.push_back({[&, i] {
                         xtest_move_to(observer_, xid(), points[i].window_x, points[i].window_y);
                         return true;
                       }, 5});
      if (splits && i + 1 < count)
        steps.push_back({[&] {
                           key(XK_Return);
                           return true;
                         }, 5});
    }
    steps.push_back({[&] {
                       button(false);
                       return true;
                     }, 8});
  };
  // Drawn, then undone, redone and undone again with the keys.
  auto undo_redo = [&](const char* name) {
    steps.push_back({[&, name] {
                       drawn = canvas(w);
                       EXPECT_GT(screenshot(xid(), std::string("outline_") + name), 0);
                       EXPECT_NE(drawn, before) << name << ": the shape left ink";
                       key(XK_z, true);
                       return true;
                     }, 10});
    steps.push_back({[&, name] {
                       EXPECT_EQ(canvas(w), before) << name << ": undone";
                       key(XK_y, true);
                       return true;
                     }, 10});
    steps.push_back({[&, name] {
                       EXPECT_EQ(canvas(w), drawn) << name << ": redone";
                       key(XK_z, true);
                       return true;
                     }, 10});
    steps.push_back({[&, name] {
                       EXPECT_EQ(canvas(w), before) << name << ": undone again";
                       return true;
                     }});
  };

  // Polygon: corners at the press, at each Return and at the release.
  steps.push_back({[&] {
    w->panel.shape = kShapePolygon;
    points = {at(w, 8, 8), at(w, 40, 10), at(w, 44, 36), at(w, 12, 30)};
    before = canvas(w);
    return true;
  }});
  gesture(4, true);
  undo_redo("polygon");
  steps.push_back({[&] {
    std::vector<CanvasPoint> corners;
    for (const FinePoint& p : points) corners.push_back(p.point);
    outline_set(w->state, corners);
    EXPECT_EQ(drawn, engine_draw(w, {track_box(corners)}, kShapePolygon, 1000));
    undo_last(w);
    // A middle point of the first edge is on the outline, the middle of the polygon is not.
    EXPECT_NE(drawn[size_t(9) * kPaintW + 24], kPaper);
    EXPECT_EQ(drawn[size_t(20) * kPaintW + 26], kPaper);
    return true;
  }});

  // Freehand: every move of less than 8 pixels is a point of the track.
  steps.push_back({[&] {
    w->panel.shape = kShapeFreehand;
    points = {at(w, 10, 10), at(w, 16, 9), at(w, 22, 12), at(w, 26, 18), at(w, 22, 24), at(w, 15, 25),
              at(w, 10, 20)};
    before = canvas(w);
    return true;
  }});
  gesture(7, false);
  undo_redo("freehand");
  steps.push_back({[&] {
    std::vector<CanvasPoint> track;
    for (const FinePoint& p : points) track.push_back(p.point);
    outline_set(w->state, track);
    EXPECT_EQ(drawn, engine_draw(w, {track_box(track)}, kShapeFreehand, 1000));
    undo_last(w);
    return true;
  }});

  // Flood: a box drawn first, then the outline of the blank area inside it.
  steps.push_back({[&] {
    w->panel.shape = kShapeRectangle;
    w->state.pen_size = 4;
    points = {at(w, 6, 6), at(w, 50, 40)};
    return true;
  }});
  gesture(2, false);
  steps.push_back({[&] {
    w->panel.shape = kShapeFlood;
    w->state.pen_size = 2;
    points = {at(w, 28, 22)};
    before = canvas(w);
    return true;
  }});
  gesture(1, false);
  undo_redo("flood");
  steps.push_back({[&] {
    const std::vector<uint8_t> region = blank_region(before, 28, 22);
    EXPECT_NE(w->state.edge_mask, nullptr);
    if (!w->state.edge_mask) return true;
    std::memcpy(w->state.edge_mask, region.data(), region.size());
    const CanvasPoint p = points[0].point;
    EXPECT_EQ(drawn, engine_draw(w, {{p.x, p.y, p.x, p.y, p.fx, p.fy, p.fx, p.fy}}, kShapeFlood, 1000));
    undo_last(w);
    EXPECT_EQ(canvas(w), before);
    // Only the inside of the box is outlined: the paper outside stays.
    EXPECT_EQ(drawn[size_t(45) * kPaintW + 58], kPaper);
    int32_t top = 22;
    while (top > 0 && region[size_t(top - 1) * kPaintW + 28]) --top;
    EXPECT_GT(top, 0) << "the box bounds the region";
    EXPECT_NE(drawn[size_t(top) * kPaintW + 28], kPaper) << "the region's top edge";
    EXPECT_EQ(drawn[size_t(22) * kPaintW + 28], kPaper) << "the middle of the region";
    return true;
  }});

  // A redo after another stroke has nothing to bring back.
  steps.push_back({[&] {
    w->panel.shape = kShapeEllipse;
    points = {at(w, 20, 20), at(w, 30, 30)};
    before = canvas(w);
    return true;
  }});
  gesture(2, false);
  steps.push_back({[&] {
    drawn = canvas(w);
    key(XK_z, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(canvas(w), before);
    w->panel.shape = kShapeRectangle;
    points = {at(w, 2, 2), at(w, 5, 5)};
    return true;
  }});
  gesture(2, false);
  steps.push_back({[&] {
    drawn = canvas(w);
    key(XK_y, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(canvas(w), drawn) << "the ellipse does not come back over the new rectangle";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// A press with a tablet's pen makes the drawing-state slot given to that tablet current; the
// mouse leaves the slot as it is.
TEST_F(PaintingTest, APenPressSwitchesToItsTabletsSlot) {
  PictureWindow* w = open_blank("tablet");
  ASSERT_NE(w, nullptr);
  w->state.tool_page = kToolDraw;
  int32_t* slots = picture_settings()->slots;
  const std::vector<int32_t> kept(slots, slots + 8);
  slots[0] = 3;  // the first tablet draws with slot 3
  const int32_t first = w->current_slot;
  ASSERT_NE(first, 3);
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  steps.push_back({[&] {
    points = {at(w, 10, 10), at(w, 14, 12)};
    return true;
  }});
  append(steps, stroke_steps(&points, 2));
  steps.push_back({[&] {
    EXPECT_EQ(w->current_slot, first) << "the mouse keeps the slot";
    g_pen_pressure = 500;
    tablet_source_install(pen_source);
    return true;
  }});
  append(steps, stroke_steps(&points, 2));
  steps.push_back({[&] {
    EXPECT_EQ(w->current_slot, 3) << "the pen's tablet chose its slot";
    return true;
  }});
  const bool done = run_steps(steps);
  std::copy(kept.begin(), kept.end(), slots);
  ASSERT_TRUE(done);
}

}  // namespace

namespace {

// The region operations: a dragged mask filled with the pen colour or erased; the selection built
// from the picture (or its inverse) filled or erased. Each undoes to the picture it started from.
TEST_F(PaintingTest, RegionOperationsFillOrEraseTheSelectedRegion) {
  std::vector<uint32_t> pixels(size_t(kPaintW) * kPaintH, kPaper);
  const Rect square{16, 12, 32, 28};
  for (int32_t y = square.y1; y < square.y2; ++y)
    for (int32_t x = square.x1; x < square.x2; ++x) pixels[size_t(y) * kPaintW + x] = kWash;
  PictureWindow* w = open_on_item(picture_item("regions", pixels, kPaintW, kPaintH));
  ASSERT_NE(w, nullptr);
  w->state.colour_slot_index = 0;
  w->state.colour_slots[0] = kInk;
  w->state.pen_colour = 0;
  w->state.pen_mode = kPenOver;
  w->state.combine_mode = 0;
  w->state.tool_page = kToolMask;
  w->panel.shape = kShapeRectangle;
  w->panel.unfocus.value.position = 0;  // a sharp selection
  const Rect dragged{5, 7, 21, 31};  // the mask drag from (5, 7) to (20, 30)
  static const struct {
    int32_t code;
    bool drag;
    uint32_t selected;  // what a selected pixel becomes; the others keep their colour
    bool inverse;       // the selection is everything but the square
  } cases[] = {
      {kOpRegionFill, true, kInk, false},        {kOpRegionErase, true, kPaper, false},
      {kOpRegionSelectFill, false, kInk, false}, {kOpRegionSelectErase, false, kPaper, false},
      {kOpRegionInvertFill, false, kInk, true},  {kOpRegionInvertErase, false, kPaper, true},
  };
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  std::vector<uint32_t> original;
  steps.push_back({[&] {
    original = canvas(w);
    points = {at(w, 5, 7), at(w, 12, 14), at(w, 20, 30)};
    return true;
  }});
  for (const auto& c : cases) {
    if (c.drag) append(steps, stroke_steps(&points, 3));
    steps.push_back({[&, c = &c] {
      SCOPED_TRACE(c->code);
      if (!c->drag) {
        selection_operation(&w->state, kSelectionClear);
        w->state.flags &= ~kPictureFlagSelectionActive;
      }
      w->input.operation_code = c->code;
      EXPECT_EQ(picture_operation_run(w, kStepOperation), STATUS_OK);
      const std::vector<uint32_t> now = canvas(w);
      int32_t wrong = 0;
      for (int32_t y = 0; y < kPaintH; ++y)
        for (int32_t x = 0; x < kPaintW; ++x) {
          const size_t at = size_t(y) * kPaintW + x;
          const bool in_square = x >= square.x1 && x < square.x2 && y >= square.y1 && y < square.y2;
          const bool in_drag = x >= dragged.x1 && x < dragged.x2 && y >= dragged.y1 && y < dragged.y2;
          const bool selected = c->drag ? in_drag : in_square != c->inverse;
          wrong += now[at] != (selected ? c->selected : original[at]);
        }
      EXPECT_EQ(wrong, 0);
      undo_last(w);
      selection_operation(&w->state, kSelectionClear);
      EXPECT_EQ(canvas(w), original) << "undone";
      return true;
    }});
  }
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// The raw pixels of an item's first picture chunk.
std::vector<uint32_t> item_pixels(SceneRecord* scene, ObjectId id) {
  std::vector<uint32_t> out(size_t(kPaintW) * kPaintH, 0);
  ObjectSlot* slot = object_slot_find(scene, id);
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  for (AttributeRecord* r = head ? attribute_record(head->next) : nullptr; r; r = attribute_record(r->next))
    if (r->tag == 'F') {
      picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(r)), out.data(), r->size / 4, kPaintW,
                            kPaintH, nullptr);
      break;
    }
  return out;
}

// The whole-picture fill over two pictures selected in the strip: the first runs at once, the
// second on the level window's idle pass, and then the batch ends on the last picture.
TEST_F(PaintingTest, ABatchGoesOnWithTheNextPictureOnTheIdlePass) {
  const std::vector<uint32_t> blank(size_t(kPaintW) * kPaintH, kPaper);
  const ObjectId first = picture_item("batch1", blank, kPaintW, kPaintH);
  const ObjectId second = picture_item("batch2", blank, kPaintW, kPaintH);
  PictureWindow* w = open_on_item(first);
  ASSERT_NE(w, nullptr);
  w->state.tool_page = kToolFill;
  w->state.colour_slot_index = 0;
  w->state.colour_slots[0] = kWash;
  w->state.pen_colour = 0;
  // The starter has taken the first picture off the list.
  auto* list = static_cast<uint32_t*>(std::malloc(3 * sizeof(uint32_t)));
  list[0] = first;  // object ids: bit 31 set
  list[1] = second;
  list[2] = 0;
  level_->pending_list = list;
  level_->pending_cursor = list + 1;
  std::vector<Step> steps = activation();
  steps.push_back({[&] {
    key(XK_w, true);
    return true;
  }, 5});
  steps.push_back({[&] { return !(w->state.flags & 0x4000); }, 5});
  steps.push_back({[&] {
    const std::vector<uint32_t> all(size_t(kPaintW) * kPaintH, kWash);
    EXPECT_EQ(item_pixels(scene_, first), all) << "the first picture";
    EXPECT_EQ(item_pixels(scene_, second), all) << "the second picture, on the idle pass";
    EXPECT_EQ(w->state.current_item_id, second) << "the batch ends on its last picture";
    EXPECT_EQ(level_->anchor_item, second);
    EXPECT_EQ(level_->pending_list, nullptr) << "the list is used up";
    EXPECT_EQ(w->progress_window, nullptr) << "the progress window is closed";
    EXPECT_EQ(w->panel.undo.gadget.gadget.flags & GADGET_INACTIVE_LOOK, 0u) << "Undo is back";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps, 3000));
}

}  // namespace

namespace {

// Peg alignment on each marker, on the geometry {P0, P1, Q, R} with P0 P1 a 3-4-5 line and R
// (0, 5), or R (3, 4) for the axis snaps.
TEST(PaintingRules, PegAlignmentSquaresTheLineOrSnapsR) {
  static const struct {
    int32_t marker;
    bool snap;         // R is (3, 4) instead of (0, 5)
    uint32_t aspect;   // 32768: the cross moves of Q are not scaled
    bool changed;
    double want[8];
  } cases[] = {
      {1, false, 32768, true, {0, 0, 5, 0, 0, 0, 0, 5}},      // P1 moves
      {2, false, 32768, true, {-2, 4, 3, 4, 0, 0, 0, 5}},     // P0 moves back
      {0, false, 32768, true, {-1, 2, 4, 2, 0, 0, 0, 5}},     // each by half
      {3, true, 32768, true, {0, 0, 3, 4, 0, 0, 0, 5}},       // only R
      {5, true, 32768, true, {0, 0, 3, 4, 3, -1, 0, 5}},      // Q back by the change
      {7, true, 32768, true, {0, 0, 3, 4, -3, 1, 0, 5}},      // Q forward
      {4, true, 32768, true, {0, 0, 3, 4, 1, 3, 0, 5}},       // Q across
      {6, true, 32768, true, {0, 0, 3, 4, -1, -3, 0, 5}},     // Q across the other way
      {4, true, 43691, true, {0, 0, 3, 4, 2, 6, 0, 5}},       // scaled by the aspect, 2:1
  };
  for (const auto& c : cases) {
    double p[8] = {0, 0, 3, 4, 0, 0, c.snap ? 3.0 : 0.0, c.snap ? 4.0 : 5.0};
    EXPECT_EQ(peg_align(p, c.marker, c.aspect), c.changed) << c.marker;
    for (int32_t i = 0; i < 8; ++i) EXPECT_NEAR(p[i], c.want[i], 2e-4) << "marker " << c.marker << " value " << i;
  }
  double square[8] = {-1, 0, 1, 0, 0, 0, 0, 2};
  EXPECT_FALSE(peg_align(square, 1, 32768)) << "already square";
  double axis[8] = {0, 0, 1, 0, 0, 0, 0, 2};
  EXPECT_FALSE(peg_align(axis, 5, 32768)) << "R on an axis";
  double none[8] = {0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_FALSE(peg_align(none, 0, 32768)) << "no R";
}

}  // namespace

namespace {

// With the mask tool a Flood press selects the blank area the press is in, bounded by the box
// drawn around it, and a Polygon with its corners split off selects its inside.
TEST_F(PaintingTest, MaskFloodAndPolygonSelectTheirAreas) {
  PictureWindow* w = open_blank("maskshapes");
  ASSERT_NE(w, nullptr);
  w->state.pen_size = 4;
  w->state.combine_mode = 0;
  w->state.fill_tolerance = 0;
  w->panel.unfocus.value.position = 0;
  w->panel.hard_edge.value.choice = 1;
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  std::vector<uint32_t> boxed;
  steps.push_back({[&] {
    w->state.tool_page = kToolOutline;
    w->panel.shape = kShapeRectangle;
    points = {at(w, 6, 6), at(w, 50, 40)};
    return true;
  }});
  append(steps, stroke_steps(&points, 2));
  steps.push_back({[&] {
    boxed = canvas(w);
    w->state.tool_page = kToolMask;
    w->panel.shape = kShapeFlood;
    points = {at(w, 28, 22)};
    return true;
  }});
  append(steps, stroke_steps(&points, 1));
  steps.push_back({[&] {
    const std::vector<uint8_t> region = blank_region(boxed, 28, 22);
    const uint8_t* sel = w->state.selection_mask;
    EXPECT_NE(sel, nullptr);
    int32_t wrong = 0;
    for (size_t i = 0; sel && i < region.size(); ++i) wrong += (sel[i] != 0) != (region[i] != 0);
    EXPECT_EQ(wrong, 0) << "the flood region is the selection";
    selection_operation(&w->state, kSelectionClear);
    w->panel.shape = kShapePolygon;
    points = {at(w, 10, 10), at(w, 30, 10), at(w, 30, 30), at(w, 10, 30)};
    return true;
  }});
  steps.push_back({[&] {
    xtest_move_to(observer_, xid(), points[0].window_x, points[0].window_y);
    return true;
  }, 5});
  steps.push_back({[&] {
    button(true);
    return true;
  }, 5});
  for (size_t i = 1; i < 4; ++i) {
    steps.push_back({[&, i] {
      xtest_move_to(observer_, xid(), points[i].window_x, points[i].window_y);
      return true;
    }, 5});
    if (i < 3)
      steps.push_back({[&] {
        key(XK_Return);
        return true;
      }, 5});
  }
  steps.push_back({[&] {
    button(false);
    return true;
  }, 8});
  steps.push_back(handled());
  steps.push_back({[&] {
    const uint8_t* sel = w->state.selection_mask;
    EXPECT_NE(sel, nullptr);
    if (!sel) return true;
    EXPECT_NE(sel[size_t(20) * kPaintW + 20], 0) << "inside the polygon";
    EXPECT_EQ(sel[size_t(20) * kPaintW + 40], 0) << "outside it";
    EXPECT_EQ(sel[size_t(5) * kPaintW + 20], 0) << "above it";
    int32_t outside = 0;
    for (int32_t y = 0; y < kPaintH; ++y)
      for (int32_t x = 0; x < kPaintW; ++x)
        if (sel[size_t(y) * kPaintW + x] && (x < 9 || x > 31 || y < 9 || y > 31)) ++outside;
    EXPECT_EQ(outside, 0) << "nothing beyond the corners";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// "Follow edges": a stroke drawn three pixels below a box's top edge is pulled onto the edge;
// without it the stroke stays where it was drawn.
TEST_F(PaintingTest, FollowEdgesPullsTheStrokeOntoTheNearEdge) {
  PictureWindow* w = open_blank("edges");
  ASSERT_NE(w, nullptr);
  w->state.pen_size = 2;
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  std::vector<uint32_t> boxed;
  steps.push_back({[&] {
    w->state.tool_page = kToolOutline;
    w->panel.shape = kShapeRectangle;
    points = {at(w, 4, 10), at(w, 60, 44)};
    return true;
  }});
  append(steps, stroke_steps(&points, 2));
  static const struct {
    bool follow;
  } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    steps.push_back({[&, c = &c] {
      boxed = canvas(w);
      w->state.tool_page = kToolDraw;
      w->panel.to_edges.value.choice = c->follow ? 1 : 0;
      points.clear();
      for (int32_t x = 10; x <= 44; x += 4) points.push_back(at(w, x, 13));
      return true;
    }});
    append(steps, stroke_steps(&points, 9));
    steps.push_back({[&, c = &c] {
      SCOPED_TRACE(c->follow ? "following" : "not following");
      const std::vector<uint32_t> drawn = canvas(w);
      int32_t on_row = 0, near_edge = 0;
      for (int32_t x = 24; x <= 40; ++x) {
        on_row += drawn[size_t(13) * kPaintW + x] != boxed[size_t(13) * kPaintW + x];
        for (int32_t y = 9; y <= 11; ++y) near_edge += drawn[size_t(y) * kPaintW + x] != boxed[size_t(y) * kPaintW + x];
      }
      if (c->follow) {
        EXPECT_EQ(on_row, 0) << "nothing left on the row drawn";
        EXPECT_GT(near_edge, 8) << "the stroke runs along the edge";
      } else {
        EXPECT_GT(on_row, 8);
        EXPECT_EQ(near_edge, 0);
      }
      undo_last(w);
      return true;
    }});
  }
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// Clone with "Pattern cloning" and no pattern: the press is refused with its message shown once,
// the option goes off and nothing is drawn.
TEST_F(PaintingTest, PatternCloningWithoutAPatternIsRefused) {
  PictureWindow* w = open_blank("cloning");
  ASSERT_NE(w, nullptr);
  w->state.tool_page = kToolDraw;
  w->state.pen_mode = kPenClone;
  w->state.pattern = nullptr;
  w->panel.clone_pattern.value.choice = 1;
  const std::vector<uint32_t> blank = canvas(w);
  std::vector<Step> steps = activation();
  std::vector<FinePoint> points;
  steps.push_back({[&] {
    points = {at(w, 10, 10), at(w, 20, 14)};
    return true;
  }});
  append(steps, stroke_steps(&points, 2));
  steps.push_back({[&] {
    EXPECT_EQ(canvas(w), blank);
    EXPECT_EQ(w->panel.clone_pattern.value.choice & 1, 0u) << "the option is cleared";
    int shown = 0;
    for (const SeenMessage& m : seen_messages()) shown += m.text_id == 0x100064;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(w->state.flags & kInputPressed, 0u) << "the gesture ended at the press";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// A smudge stroke drags the ink of the left half into the paper of the right half, where the
// pen went, with the draw and the line tool and with and without live feedback; the paper ahead
// of the stroke and away from it stays, smudging takes no pen colour, and the key takes it back.
TEST_F(PaintingTest, ASmudgeStrokeDragsInkAlongThePath) {
  std::vector<uint32_t> split(size_t(kPaintW) * kPaintH, kPaper);
  for (int32_t y = 0; y < kPaintH; ++y)
    for (int32_t x = 0; x < kPaintW / 2; ++x) split[size_t(y) * kPaintW + x] = kInk;
  PictureWindow* w = open_on_item(picture_item("smudge", split, kPaintW, kPaintH));
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  tool_page_switch(w, kToolDraw, 0);
  pen_plain(w, kWash);
  const uint32_t kept = theme_complexity(kViewThemeCode);
  static const struct {
    const char* name;
    int32_t tool;
    uint32_t complexity;
  } cases[] = {{"draw", kToolDraw, 0}, {"draw live", kToolDraw, 2}, {"line", kToolLine, 0}, {"line live", kToolLine, 2}};
  ASSERT_EQ(canvas(w), split);
  std::vector<Step> steps = activation();
  steps.push_back({[&] {
    const uint32_t f = w->panel.pen_mode.gadget.gadget.flags;
    return (f & GADGET_VISIBLE) && (f & GADGET_ACTIVE);
  }, 20});
  append(steps, popup_choose(xid(), w->panel.pen_mode.gadget, kPenSmudge));
  steps.push_back({[&] { return w->panel.pen_mode.value.choice == uint32_t(kPenSmudge); }, 20});
  std::vector<FinePoint> points;
  std::vector<uint32_t> drawn;
  for (const auto& c : cases) {
    steps.push_back({[&, c = &c] {
      s.tool_page = c->tool;
      theme_complexity_set(kViewThemeCode, c->complexity);
      points = {at(w, 26, 24), at(w, 30, 24), at(w, 34, 24), at(w, 38, 24), at(w, 42, 24)};
      return true;
    }});
    append(steps, stroke_steps(&points, 5));
    steps.push_back({[&] {
      drawn = canvas(w);
      key(XK_z, true);
      return true;
    }, 10});
    steps.push_back({[&, c = &c] {
      SCOPED_TRACE(c->name);
      EXPECT_EQ(s.pen_mode, kPenSmudge) << "the pen type menu chose the pen mode";
      const auto px = [&](int32_t x, int32_t y) { return drawn[size_t(y) * kPaintW + x]; };
      int64_t dragged = 0;
      for (int32_t x = kPaintW / 2; x < 44; ++x) dragged += (px(x, 24) >> 24) != 0 && (px(x, 24) & 0xFF0000) != 0;
      EXPECT_GT(dragged, 2) << "ink went right of the edge along the stroke";
      int64_t washed = 0;
      for (uint32_t v : drawn) washed += (v >> 24) != 0 && (v & 0x00FFFFFF) == (kWash & 0x00FFFFFF);
      EXPECT_EQ(washed, 0) << "smudge takes no pen colour";
      EXPECT_EQ(px(60, 24), kPaper) << "paper ahead of the stroke stays";
      EXPECT_EQ(px(40, 2), kPaper) << "paper away from the stroke stays";
      EXPECT_EQ(px(4, 24), kInk);
      EXPECT_EQ(canvas(w), split) << "undo gives back the picture";
      return true;
    }});
  }
  const bool ran = run_steps(steps);
  theme_complexity_set(kViewThemeCode, kept);
  ASSERT_TRUE(ran);
}

// The mask tool's "Select" choices keep their mask builder mode for the select-and-fill codes,
// and each "Fill" choice does what its region operation does when run directly: a choice chosen
// from the popups after a mask drag leaves the picture as the operation leaves it.
TEST_F(PaintingTest, SelectAndFillChoicesRunTheirRegionOperations) {
  std::vector<uint32_t> pixels(size_t(kPaintW) * kPaintH, kPaper);
  for (int32_t y = 12; y < 28; ++y)
    for (int32_t x = 16; x < 32; ++x) pixels[size_t(y) * kPaintW + x] = kWash;
  PictureWindow* w = open_on_item(picture_item("choices", pixels, kPaintW, kPaintH));
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  tool_page_switch(w, kToolMask, 0);
  s.colour_slot_index = 0;
  s.colour_slots[0] = kInk;
  s.pen_colour = 0;
  s.pen_mode = kPenOver;
  s.combine_mode = 0;
  w->panel.shape = kShapeRectangle;
  w->panel.unfocus.value.position = 0;
  SidePanel& p = w->panel;
  static const struct {
    int choice;
    uint8_t mode;
  } selects[] = {{1, 0}, {2, 1}, {3, 9}, {4, 17}, {5, 4}};
  std::vector<Step> steps = activation();
  steps.push_back({[&] {
    const uint32_t f = p.select.gadget.gadget.flags;
    return (f & GADGET_VISIBLE) && (f & GADGET_ACTIVE);
  }, 20});
  for (const auto& c : selects) {
    steps.push_back({[&] {
      w->input.region_select_mode = 0x1F;
      return true;
    }});
    append(steps, choice_from_menu(p.select.gadget, c.choice));
    steps.push_back({[&, c = &c] {
      SCOPED_TRACE(c->choice);
      EXPECT_EQ(w->input.region_select_mode & 0x1F, c->mode);
      selection_operation(&s, kSelectionClear);
      s.flags &= ~kPictureFlagSelectionActive;
      return true;
    }, 5});
  }
  std::vector<FinePoint> points;
  std::vector<uint32_t> original, chosen;
  steps.push_back({[&] {
    original = canvas(w);
    points = {at(w, 5, 7), at(w, 12, 14), at(w, 20, 30)};
    return true;
  }});
  for (int choice = 1; choice <= 6; ++choice) {
    append(steps, stroke_steps(&points, 3));
    append(steps, choice_from_menu(p.region_fill.gadget, choice));
    steps.push_back(settled([&] { return canvas(w) != original; }));
    steps.push_back({[&, choice] {
      SCOPED_TRACE(choice);
      chosen = canvas(w);
      EXPECT_NE(chosen, original) << "the choice changed the picture";
      undo_last(w);
      EXPECT_EQ(canvas(w), original);
      return true;
    }, 5});
    append(steps, stroke_steps(&points, 3));
    steps.push_back({[&, choice] {
      SCOPED_TRACE(choice);
      w->input.operation_code = kOpFillRepeat + choice;
      EXPECT_EQ(picture_operation_run(w, kStepOperation), STATUS_OK);
      EXPECT_EQ(canvas(w), chosen) << "the choice is its operation";
      undo_last(w);
      selection_operation(&s, kSelectionClear);
      s.flags &= ~kPictureFlagSelectionActive;
      return true;
    }});
  }
  // Without a picture the button tells so once and changes nothing.
  steps.push_back({[&] {
    s.current_item_id = 0;
    s.item_record = 0;
    return true;
  }});
  append(steps, choice_from_menu(p.region_fill.gadget, 1));
  steps.push_back({[&] {
    int shown = 0;
    for (const SeenMessage& m : seen_messages()) shown += m.text_id == 0x100060;
    EXPECT_EQ(shown, 1);
    return true;
  }, 5});
  ASSERT_TRUE(run_steps(steps));
}

// A script text handed to the compiler in one read.
int64_t script_text_read(void* context, uint8_t* buffer, uint32_t size) {
  auto* text = static_cast<std::string*>(context);
  const size_t n = std::min<size_t>(size, text->size());
  std::memcpy(buffer, text->data(), n);
  text->erase(0, n);
  return int64_t(n);
}

// The shader operation runs the compiled script over the picture and stores the result in the
// item; without a compiled script it answers no memory and leaves the picture as it was.
TEST_F(PaintingTest, TheShaderOperationRunsTheCompiledScriptOnThePicture) {
  std::vector<uint32_t> split(size_t(kPaintW) * kPaintH, kPaper), mirrored = split;
  for (int32_t y = 0; y < kPaintH; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      split[size_t(y) * kPaintW + x] = kInk;
      mirrored[size_t(y) * kPaintW + kPaintW - 1 - x] = kInk;
    }
  const ObjectId id = picture_item("shaded", split, kPaintW, kPaintH);
  PictureWindow* w = open_on_item(id);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->state.shader_program, nullptr);
  w->input.operation_code = kOpShader;
  EXPECT_EQ(picture_operation_run(w, kStepOperation), STATUS_NO_MEMORY);
  EXPECT_EQ(canvas(w), split) << "nothing ran";
  std::string text = "MIRROR 1;";
  ShaderScriptSource source{&text, script_text_read};
  ASSERT_EQ(shader_compile_source(&w->shader_view, &w->state, &source, "mirror.txt"), STATUS_OK);
  EXPECT_EQ(picture_operation_run(w, kStepOperation), STATUS_OK);
  EXPECT_EQ(item_pixels(scene_, id), mirrored) << "the item holds the result";
  EXPECT_EQ(canvas(w), mirrored) << "and the canvas shows it";
}

// Storing the canvas follows the store mode its starter chose: stored as it is, the item keeps
// the picture; stored through the up-down flip, the item holds the flipped picture.
TEST_F(PaintingTest, StoringTheCanvasFollowsItsStoreMode) {
  std::vector<uint32_t> top(size_t(kPaintW) * kPaintH, kPaper), bottom = top;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < kPaintW; ++x) {
      top[size_t(y) * kPaintW + x] = kInk;
      bottom[size_t(kPaintH - 1 - y) * kPaintW + x] = kInk;
    }
  const ObjectId id = picture_item("stored", top, kPaintW, kPaintH);
  PictureWindow* w = open_on_item(id);
  ASSERT_NE(w, nullptr);
  // The item operations work on the item's chain, as the item switch gives it.
  w->state.item_record = object_slot_find(scene_, id)->head;
  std::snprintf(w->level->item_name, sizeof w->level->item_name, "%s", "stored");
  static const struct {
    int32_t mode;
    bool flipped;
  } cases[] = {{kOperationStore, false}, {kOperationFlipUpDown, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::vector<uint32_t> before = item_pixels(scene_, id);
    w->input.operation_code = kOpStoreReload;
    w->input.store_mode = c.mode;
    w->input.store_argument = -1;
    EXPECT_EQ(picture_operation_run(w, kStepOperation), STATUS_OK);
    const std::vector<uint32_t> after = item_pixels(scene_, id);
    EXPECT_EQ(after, before == top ? (c.flipped ? bottom : top) : (c.flipped ? top : bottom));
    EXPECT_EQ(canvas(w), after) << "the canvas shows the stored picture";
  }
}

}  // namespace

namespace {

// Ink rows in one column of the canvas.
int32_t ink_height(const std::vector<uint32_t>& c, int32_t x) {
  int32_t n = 0;
  for (int32_t y = 0; y < kPaintH; ++y) n += c[size_t(y) * kPaintW + x] != kPaper;
  return n;
}

// The side panel's "Pen size:" and "Pressure:" sliders dragged and the pen shape menu picked with
// the pointer: the next stroke is drawn with what they show.
// Right after opening, before any slider is touched, the state holds the pen the panel shows:
// the first stroke is drawn at the "Pressure:" slider's full pressure, not at none.
TEST_F(PaintingTest, AStrokeRightAfterOpeningUsesThePenThePanelShows) {
  PictureWindow* w = open_on_item(picture_item("fresh", std::vector<uint32_t>(size_t(kPaintW) * kPaintH, kPaper),
                                               kPaintW, kPaintH));
  ASSERT_NE(w, nullptr);
  const SidePanel& p = w->panel;
  EXPECT_EQ(w->state.pen_size, int32_t(p.pensize.value.position));
  EXPECT_EQ(w->state.pen_pressure, int32_t(p.pressure.value.position));
  EXPECT_EQ(w->state.pen_pressure, 255);
  EXPECT_EQ(w->state.pen_shape, pen_shape_of_entry(p.pen_shape.value.choice));
  tool_page_switch(w, kToolDraw, 0);
  w->state.colour_slots[w->state.colour_slot_index] = kInk;
  std::vector<FinePoint> points;
  std::vector<uint32_t> drawn;
  std::vector<Step> steps = activation();
  steps.push_back({[&] {
    points = {at(w, 10, 24), at(w, 25, 24), at(w, 40, 24), at(w, 55, 24)};
    return true;
  }});
  append(steps, stroke_steps(&points, points.size()));
  steps.push_back({[&] {
    drawn = canvas(w);
    return true;
  }, 5});
  ASSERT_TRUE(run_steps(steps));
  EXPECT_GT(inked(drawn), 0) << "the stroke left ink";
  EXPECT_GT(count_of(drawn, kInk), 0) << "full pressure stamps the ink itself";
}

TEST_F(PaintingTest, PenSizePressureAndShapeFromThePanelReachTheStroke) {
  PictureWindow* w = open_blank("pen panel");
  ASSERT_NE(w, nullptr);
  tool_page_switch(w, kToolDraw, 0);
  SidePanel& p = w->panel;
  PictureWindowState& s = w->state;
  p.pensize.value.position = 4;
  p.pressure.value.position = 255;
  p.pen_shape.value.choice = 0;
  s.pen_size = 4;
  const std::vector<uint32_t> blank = canvas(w);
  std::vector<Step> steps = activation();
  steps.push_back({[&] {
    const uint32_t f = p.pensize.gadget.gadget.flags;
    return (f & GADGET_VISIBLE) && (f & GADGET_ACTIVE) && (p.pressure.gadget.gadget.flags & GADGET_ACTIVE);
  }, 20});
  // A knob dragged along its track by the share of the range given.
  auto drag = [&](PanelSlider& slider, int32_t from, int32_t to) {
    std::vector<Step> d;
    d.push_back({[&slider, from] {
      slider.value.position = uint32_t(from);
      scroller_update(&slider.gadget);
      return true;
    }, 5});
    d.push_back({[this, &slider] {
      const ScrollerGadget& g = slider.gadget;
      const Rect& r = g.gadget.box.rect;
      xtest_move_to(observer_, xid(), g.knob_start + g.knob_length / 2, (r.y1 + r.y2) / 2);
      button(true);
      return true;
    }, 5});
    d.push_back({[this, &slider, from, to] {
      const ScrollerGadget& g = slider.gadget;
      const Rect& r = g.gadget.box.rect;
      const int32_t free = g.track_end - g.track_start - g.knob_length;
      const int32_t dx = free * (to - from) / int32_t(slider.value.total - slider.value.visible);
      xtest_move_to(observer_, xid(), g.knob_start + g.knob_length / 2 + dx, (r.y1 + r.y2) / 2);
      return true;
    }, 5});
    d.push_back({[this] {
      button(false);
      return true;
    }, 8});
    return d;
  };
  std::vector<FinePoint> points;
  std::vector<uint32_t> drawn;
  auto line = [&] {
    std::vector<Step> l;
    l.push_back({[&] {
      points = {at(w, 10, 24), at(w, 20, 24), at(w, 30, 24), at(w, 40, 24), at(w, 50, 24)};
      return true;
    }});
    append(l, stroke_steps(&points, 5));
    l.push_back({[&] {
      drawn = canvas(w);
      return true;
    }, 5});
    return l;
  };
  // Size: the drawn line is as thick as the slider's pen (s + s * s / 32 quarter pixels).
  append(steps, drag(p.pensize, 4, 24));
  append(steps, line());
  steps.push_back({[&] {
    const int32_t size = int32_t(p.pensize.value.position);
    EXPECT_GE(size, 12) << "the knob moved";
    EXPECT_EQ(s.pen_size, size);
    const int32_t across = (size + size * size / 32) / 4;
    EXPECT_NEAR(ink_height(drawn, 30), across, 2) << "size " << size;
    EXPECT_EQ(drawn[size_t(24) * kPaintW + 30], kInk) << "full pressure stamps the ink itself";
    undo_last(w);
    EXPECT_EQ(canvas(w), blank);
    return true;
  }});
  // Pressure: a lighter stamp mixes the ink with the paper.
  append(steps, drag(p.pressure, 255, 120));
  append(steps, line());
  steps.push_back({[&] {
    const int32_t pressure = int32_t(p.pressure.value.position);
    EXPECT_LT(pressure, 200) << "the knob moved";
    EXPECT_EQ(s.pen_pressure, pressure);
    const uint32_t centre = drawn[size_t(24) * kPaintW + 30];
    EXPECT_NE(centre, kInk);
    EXPECT_NE(centre, kPaper);
    undo_last(w);
    s.pen_pressure = 255;
    p.pressure.value.position = 255;
    return true;
  }});
  // Shape: the menu's entries are in their display order, not by shape number.
  static const struct {
    int entry;
    uint8_t shape;
  } shapes[] = {{4, 29}, {5, 12}, {1, 1}};
  for (const auto& c : shapes) {
    append(steps, popup_choose(xid(), p.pen_shape.gadget, c.entry));
    steps.push_back({[&, c = &c] {
      SCOPED_TRACE(c->entry);
      EXPECT_EQ(s.pen_shape, c->shape);
      EXPECT_EQ(p.pen_shape.gadget.gadget.tip_text, 9729u + 2u * c->shape);
      return true;
    }, 5});
  }
  append(steps, line());
  steps.push_back({[&] {
    undo_last(w);
    EXPECT_EQ(drawn, engine_draw(w, freehand(points), kStrokeKindFreehand, 1000)) << "drawn round";
    undo_last(w);
    s.pen_shape = 0;
    EXPECT_NE(drawn, engine_draw(w, freehand(points), kStrokeKindFreehand, 1000)) << "not square";
    undo_last(w);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace
