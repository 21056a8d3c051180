// A stroke in progress on a picture of three sublayers, drawn with the pointer on a private X
// server: after the moves, the canvas that only the stroke's rows were composed into, and the
// view drawn from it, are exactly what composing the whole picture and the whole view gives,
// for the pen modes that paint pixel by pixel (drawn through the kept sublayers) and for one
// that reads neighbours (composed whole); the middle sublayer and the lowest one selected.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "capture/canvas_load.h"
#include "capture/picture_view_overlays.h"
#include "capture/sublayer_commit.h"
#include "capture/sublayers.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "paint/pen_modes.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/picture_tools.h"

namespace {

constexpr int32_t kRowsW = 96, kRowsH = 64;

// A picture of stripes and a soft diagonal in the seed's colours, half of it transparent.
std::vector<uint32_t> rows_layer_pixels(uint32_t seed) {
  std::vector<uint32_t> raw(size_t(kRowsW) * kRowsH, 0x0000FFFF);
  for (int32_t y = 0; y < kRowsH; ++y)
    for (int32_t x = 0; x < kRowsW; ++x) {
      if (((x + y * int32_t(seed)) / 5) % 2) continue;
      const uint32_t alpha = 0x60u + uint32_t((x * 3 + y) % 0xA0);
      raw[size_t(y) * kRowsW + x] = alpha << 24 | ((seed * 0x3B1D57u + uint32_t(x) * 0x0304u + uint32_t(y) * 0x050000u) & 0xFFFFFF);
    }
  return raw;
}

class StrokeRowsTest : public PictureWindowTest {
 protected:
  // The item: layer 0 from the picture, layers 1 (blend mode 1) and 2 (plain) over it.
  PictureWindow* open_three() {
    const ObjectId id = picture_item("rows", rows_layer_pixels(3), kRowsW, kRowsH);
    AttributeRecord* head = object_head(object_slot_find(scene_, id));
    for (int32_t layer = 1; layer <= 2; ++layer) {
      std::vector<uint32_t> raw = rows_layer_pixels(uint32_t(3 + layer * 4));
      compress_runs(raw.data(), kRowsW, kRowsH);
      raw.resize(size_t(picture_encode(raw.data(), picture_pack(raw.data(), kRowsW, kRowsH))));
      AttributeRecord* f = attribute_add(&head->next, uint32_t(raw.size() * 4));
      if (!f) return nullptr;
      f->tag = 'F';
      f->subtag = uint8_t(layer << 3 | (layer == 1 ? 1 : 0));
      std::memcpy(attribute_data(f), raw.data(), raw.size() * 4);
    }
    return open_on_item(id);
  }

  // Makes the row of the layer the selected one; false when the list has no such row.
  static bool rows_select_layer(PictureWindow* w, uint32_t layer) {
    int32_t index = 0;
    for (const SublayerEntry* e = w->state.sublayers; e; e = e->next, ++index)
      if (row_is_sublayer(e) && row_layer(e) == layer) {
        w->state.sublayer_index = index;
        canvas_stale_whole(w->input);
        painting_idle(w);
        return true;
      }
    return false;
  }

  std::vector<uint32_t> rows_screen(const PictureWindow* w) {
    XSync(g_display.main.display, False);
    const Rect& r = w->canvas_view.gadget.box.rect;
    XImage* image = XGetImage(observer_, xid(), r.x1, r.y1, unsigned(r.x2 - r.x1), unsigned(r.y2 - r.y1), AllPlanes,
                              ZPixmap);
    std::vector<uint32_t> out;
    if (!image) return out;
    for (int y = 0; y < r.y2 - r.y1; ++y)
      for (int x = 0; x < r.x2 - r.x1; ++x) out.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }

  std::vector<uint32_t> rows_canvas(const PictureWindow* w) {
    const uint32_t* c = w->state.canvas_map.buffer;
    return c ? std::vector<uint32_t>(c, c + size_t(kRowsW) * kRowsH) : std::vector<uint32_t>{};
  }

  Step rows_move(PictureWindow* w, int32_t x, int32_t y) {
    return {[this, w, x, y] {
              int32_t p[2] = {x, y};
              picture_points_to_view(&w->state, p, 1, true);
              xtest_move_to(observer_, xid(), p[0], p[1]);
              return true;
            }, 5};
  }
};

TEST_F(StrokeRowsTest, TheRowsOfARunningStrokeComposeAsTheWholePictureAndViewDo) {
  PictureWindow* w = open_three();
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  s.tool_page = kToolDraw;
  s.pen_colour = 0;
  s.colour_slot_index = 0;
  s.colour_slots[0] = 0xC0E02040;
  s.pen_size = 10;
  s.pen_pressure = 255;
  s.pen_shape = 0;
  s.pressure_mode = s.opacity_mode = s.thickness_mode = 0;
  w->line_smoothing = 0;
  static const struct {
    const char* name;
    uint32_t layer;
    int32_t pen_mode;
    bool rows;  // composed from the kept sublayers
  } cases[] = {{"replace", 1, kPenWrite, true},
               {"above", 1, kPenOver, true},
               {"behind", 1, kPenBehind, true},
               {"eraser", 1, kPenEraser, true},
               {"lowest", 0, kPenOver, true},
               {"sharpness", 1, kPenSharpness, false}};
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return true;
                              }},
                             {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  std::vector<uint32_t> before;
  for (const auto& c : cases) {
    steps.push_back({[&, c = &c] {
      EXPECT_TRUE(rows_select_layer(w, c->layer)) << c->name;
      s.pen_mode = c->pen_mode;
      before = rows_canvas(w);
      return true;
    }});
    steps.push_back(rows_move(w, 10, 12));
    steps.push_back({[this] {
                       button(true);
                       return true;
                     }, 5});
    const int32_t path[][2] = {{18, 20}, {30, 26}, {44, 22}, {58, 40}, {70, 44}, {84, 30}};
    for (const auto& p : path) steps.push_back(rows_move(w, p[0], p[1]));
    steps.push_back({[&, c = &c] {
      SCOPED_TRACE(c->name);
      painting_idle(w);
      canvas_refresh(w, kRefreshPoll);
      EXPECT_EQ(canvas_stroke_layers_id(&s) != 0, c->rows) << "the kept sublayers serve the stroke's rows";
      EXPECT_EQ(w->flat_view.buffer != nullptr, c->rows) << "the view drawn last serves the stroke's rows";
      const std::vector<uint32_t> rows = rows_canvas(w);
      const std::vector<uint32_t> shown = rows_screen(w);
      EXPECT_NE(rows, before) << "the stroke is shown while it runs";
      picture_load_to_canvas(&s, kCanvasLoadNoEnsure);
      EXPECT_EQ(rows, rows_canvas(w)) << "the whole picture composed again";
      EXPECT_TRUE(canvas_compose(w));
      EXPECT_EQ(shown, rows_screen(w)) << "the whole view drawn again";
      if (c->rows) EXPECT_GT(screenshot(xid(), std::string("stroke_rows_") + c->name), 0);
      button(false);
      return true;
    }, 8});
    steps.push_back({[&] {
      picture_compose(&s, nullptr, 0);  // the stroke is taken back for the next case
      canvas_stale_whole(w->input);
      painting_idle(w);
      return true;
    }});
  }
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace
