// The picture window test fixture, in the started program: a scene holding a picture item
// "drawing" in a movie of the case's own, and a level window record to open it in
// (tests/windows/picture/level_scene_program.h).
#pragma once
#include "tests/windows/picture/level_scene_program.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "capture/canvas_load.h"
#include "capture/picture_settings_chunk.h"
#include "capture/picture_view_overlays.h"
#include "capture/sublayers.h"
#include "foundation/byte_order.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "compositor/fx_module.h"
#include "display/display_state.h"
#include "display/tablets.h"
#include "foundation/class_registry.h"
#include "gui/graf_settings.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/sheet_module.h"
#include "windows/level/level_sheet_pane.h"
#include "windows/level/level_window.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/paint_memory.h"
#include "tests/support/picture_items.h"
#include "vector/shader_compile.h"
#include "windows/picture/picture_window.h"

namespace {

bool inside(const Rect& inner, const Rect& outer) {
  return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
}
bool shown(const GadgetRecord& g) { return g.box.rect.x2 > g.box.rect.x1 && g.box.rect.y2 > g.box.rect.y1; }
// The centre of a list row in window coordinates.
inline void list_row_point(const ListGadget& list, uint32_t row, int32_t* x, int32_t* y) {
  *x = (list.view.x1 + list.view.x2) / 2;
  *y = list.view.y1 + int32_t(row - list.top_row) * list.row_height + list.row_height / 2 - list.top_offset;
}

bool overlap(const Rect& a, const Rect& b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

class PictureWindowTest : public LevelSceneProgramFixture {
 protected:
  const char* movie_name() const override { return "pictures"; }
  std::vector<ItemSpec> item_specs() const override { return {{"drawing", 'P'}}; }

  void SetUp() override {
    LevelSceneProgramFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    picture_ = ids_[0];
    // The program may come up with a level window rectangle remembered from its layout file;
    // the cases open their windows in the cascade, where a first window goes without one.
    picture_settings()->level_width = -1;
  }
  Status open(int32_t mode) {
    return level_window_open(level_, nullptr, nullptr, scene_->xsheets, scene_, picture_, mode, 1, 0);
  }
  PictureWindow* window() { return picture_window_of(level_); }
  // The record panel's capture client served as by a device, for cases that put the device's
  // frames onto the canvas themselves (a capture without a device stores nothing).
  static void frame_source_attach(VdigiClient* client) {
    static const VdigiInfo kFrameSource{nullptr, "frames", make_tag("FRMS"), nullptr, 0, "frames"};
    client->device = &kFrameSource;
  }
  // A step that clicks a list row `times` times in a row (2: a double click).
  Step list_row_click(const ListGadget& list, uint32_t row, int times) {
    return {[this, &list, row, times] {
              int x = 0, y = 0;
              list_row_point(list, row, &x, &y);
              xtest_move_to(observer_, xid(), x, y);
              for (int i = 0; i < times; ++i) {
                button(true);
                button(false);
              }
              return true;
            }, 20};
  }

  // A choice button's list opens when the pointer leaves it with the button held; the entry is
  // chosen by releasing over it. The list leaves out the title, entry 0.
  std::vector<Step> choice_choose(ButtonGadget& b, int entry) {
    return {{[this, &b] {
               const Rect& r = b.gadget.box.rect;
               xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
               button(true);
               return true;
             }, 10},
            {[this, &b] {
               const Rect& r = b.gadget.box.rect;
               xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2, r.y2 + 4);
               return true;
             }, 10},
            {[this, &b, entry] {
               if (!(b.button_flags & BUTTON_POPUP_OPEN)) return false;
               int x, y;
               popup_entry_centre(b, entry - 1, &x, &y);
               xtest_move_to(observer_, xid(), x, y);
               return true;
             }, 10},
            {[this] {
               button(false);
               return true;
             }, 10}};
  }

  // Script steps: one that runs f and waits until the program has handled the input f sent (on
  // a loaded machine a key can take more passes than any fixed count), then `wait` passes more;
  // one that waits until f answers true.
  Step act(std::function<void()> f, int wait = 15) { return acted(std::move(f), wait); }
  Step until(std::function<bool()> f, int wait = 1) { return {f, wait}; }
  // The window gets the focus and its first idle pass takes its item onto the canvas.
  std::vector<Step> focused() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return (level_->window.flags & WINDOW_ACTIVE) != 0;
             }, 10},
            {[this] { return (window()->state.flags & kDisplayEnclosePass) != 0; }, 5}};
  }
  // The canvas's words, and how many of them are v.
  static std::vector<uint32_t> canvas_words(PictureWindow* w) {
    const uint32_t* c = w->state.canvas_map.buffer;
    return c ? std::vector<uint32_t>(c, c + size_t(w->state.canvas_width) * w->state.canvas_height)
             : std::vector<uint32_t>{};
  }
  static int64_t count_of(const std::vector<uint32_t>& c, uint32_t v) {
    int64_t n = 0;
    for (uint32_t x : c) n += x == v;
    return n;
  }
  // The window point at the middle of canvas pixel (x, y).
  void canvas_point(PictureWindow* w, int32_t x, int32_t y, int32_t* wx, int32_t* wy) {
    int32_t p[2] = {x, y};
    picture_points_to_view(&w->state, p, 1, true);
    *wx = p[0];
    *wy = p[1];
  }

  // A picture item of w x h holding the raw words on layer 0, with its header (4:3).
  ObjectId picture_item(const char* name, std::vector<uint32_t> raw, int32_t w, int32_t h) {
    const ObjectId id = picture_item_add(scene_, name, std::move(raw), w, h);
    EXPECT_NE(id, 0u);
    return id;
  }

  // Opens the Paint variant on the item with its picture on the canvas.
  PictureWindow* open_on_item(ObjectId item) {
    EXPECT_EQ(open(kLevelModePaint), STATUS_OK);
    PictureWindow* w = window();
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    w->state.current_item_id = item;
    level_->current_item = item;
    sublayer_state_init(&w->state);
    draw_layer_select(&w->state, 0);
    sublayer_list_build(&w->state);
    sublayer_list_refresh(&w->state, 0);
    picture_load_to_canvas(&w->state, kCanvasLoadNoEnsure);
    return w;
  }

  // The top bar lies in the side panel above the item strip, the canvas in the content area,
  // and no two top-bar gadgets overlap.
  void expect_laid_out(const char* what) {
    PictureWindow* w = window();
    ASSERT_NE(w, nullptr) << what;
    const Rect client{0, 0, level_->window.width, level_->window.height};
    TopBar& b = w->top;
    GadgetRecord* bar[] = {&b.sheet_mode.gadget, &b.over.gadget, &b.over_name.gadget,
                           &b.under.gadget, &b.under_name.gadget, &b.mix_level.gadget,
                           &b.onion.gadget, &b.onion_before.gadget, &b.onion_current.gadget,
                           &b.onion_after.gadget, &b.onion_level.gadget, &b.checkerboard.gadget,
                           &b.display_settings.gadget, &b.align_pixels.gadget, &b.zoom.gadget,
                           &b.view_scroller.gadget};
    for (size_t i = 0; i < std::size(bar); ++i) {
      EXPECT_TRUE(shown(*bar[i])) << what << " gadget " << i;
      EXPECT_TRUE(inside(bar[i]->box.rect, client)) << what << " gadget " << i;
      EXPECT_GE(bar[i]->box.rect.x1, level_->content_area.x2) << what << " gadget " << i << " is in the side panel";
      EXPECT_LE(bar[i]->box.rect.y2, level_->item_strip.gadget.box.rect.y1) << what << " gadget " << i;
      EXPECT_TRUE(bar[i]->flags & GADGET_ACTIVE) << what << " gadget " << i;
      for (size_t j = 0; j < i; ++j) {
        EXPECT_FALSE(overlap(bar[i]->box.rect, bar[j]->box.rect)) << what << " gadgets " << j << " and " << i;
      }
    }
    EXPECT_TRUE(shown(b.record.gadget)) << what << " strip " << level_->item_strip.gadget.box.rect.y1 << ".." << level_->item_strip.gadget.box.rect.y2 << " " << level_->window.height;
    EXPECT_TRUE(shown(b.paint.gadget)) << what;
    EXPECT_FALSE(overlap(b.record.gadget.box.rect, level_->item_strip.gadget.box.rect)) << what;
    const Rect& view = w->canvas_view.gadget.box.rect;
    EXPECT_TRUE(shown(w->canvas_view.gadget)) << what;
    EXPECT_TRUE(inside(view, level_->content_area)) << what;
  }

  ObjectId picture_ = 0;
};

}  // namespace
