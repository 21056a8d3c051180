// The canvas of a picture level opened in a level window on a private X server: the picture drawn
// on the paint background, the checkerboard, an "Under:" reference and an onion-skin neighbour
// read back from the window's pixels; the view zoomed with the keypad keys, panned by dragging,
// its view remembered per item; a compose buffer that cannot be had leaves a stale-view notice.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstring>
#include <vector>

#include "capture/canvas_load.h"
#include "foundation/byte_order.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "capture/picture_view_overlays.h"
#include "capture/sublayers.h"
#include "foundation/log.h"
#include "scene/object_store.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_render.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/item_memories.h"

namespace {

constexpr int32_t kCanvasW = 64, kCanvasH = 48;
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kClear = 0x0000FFFF;

class CanvasWindowTest : public PictureWindowTest {
 protected:
  // A picture item of the canvas size: the left half `left`, the right half `right`.
  ObjectId item(const char* name, uint32_t left, uint32_t right) {
    PathContext root = path_context_root(scene_);
    AttributeRecord* head = object_create_at_path(name, &root, 'P', 0);
    EXPECT_NE(head, nullptr);
    if (!head) return 0;
    std::vector<uint32_t> raw(size_t(kCanvasW) * kCanvasH);
    for (int32_t y = 0; y < kCanvasH; ++y)
      for (int32_t x = 0; x < kCanvasW; ++x) raw[size_t(y) * kCanvasW + x] = x < kCanvasW / 2 ? left : right;
    // The header (size and the 4:3 fraction) and one stored picture on layer 0.
    compress_runs(raw.data(), kCanvasW, kCanvasH);
    raw.resize(size_t(picture_encode(raw.data(), picture_pack(raw.data(), kCanvasW, kCanvasH))));
    AttributeRecord* f = attribute_add(&head->next, uint32_t(raw.size() * 4));
    f->tag = 'F';
    std::memcpy(attribute_data(f), raw.data(), raw.size() * 4);
    AttributeRecord* h = attribute_add(&head->next, 8);
    h->tag = 'H';
    uint8_t* d = attribute_data(h);
    be16_write(d, kCanvasW);
    be16_write(d + 2, kCanvasH);
    be16_write(d + 4, 37449);
    d[6] = d[7] = 0;
    return ObjectId(head->size & ~kIdModifierMask);
  }

  // Opens the Paint variant on `drawing` with its picture on the canvas.
  PictureWindow* open_painted(ObjectId drawing) {
    EXPECT_EQ(open(kLevelModePaint), STATUS_OK);
    PictureWindow* w = window();
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    w->state.current_item_id = drawing;
    sublayer_state_init(&w->state);
    draw_layer_select(&w->state, 0);
    sublayer_list_build(&w->state);
    sublayer_list_refresh(&w->state, 0);
    picture_load_to_canvas(&w->state, kCanvasLoadNoEnsure);
    return w;
  }

  // A step that asks for a redraw and waits until the poll has drawn it.
  Step redraw(PictureWindow* w) {
    return {[w] {
              canvas_refresh(w, kRefreshRequest);
              return true;
            }, 30};
  }

  // The window pixel showing canvas pixel (x, y) at its centre.
  uint32_t canvas_pixel(PictureWindow* w, int32_t x, int32_t y) {
    int32_t p[2] = {x, y};
    picture_points_to_view(&w->state, p, 1, true);
    return pixel(xid(), p[0], p[1]);
  }
};

// Channels within one step of each other.
bool near(uint32_t got, uint32_t want) {
  for (int shift : {0, 8, 16}) {
    const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
    if (a - b > 1 || b - a > 1) return false;
  }
  return true;
}

TEST_F(CanvasWindowTest, ReferencesOnionSkinAndCheckerboardAreDrawnIntoTheView) {
  const ObjectId drawing = item("painted", kRed, kClear);
  const ObjectId under = item("under", kGreen, kGreen);
  const ObjectId before = item("before", kBlue, kBlue);
  PictureWindow* w = open_painted(drawing);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->state.canvas_width, kCanvasW);
  std::vector<Step> steps = {redraw(w)};
  steps.push_back({[&] {
    // The whole picture fits the view at zoom 0.
    EXPECT_EQ(w->state.view_visible.x1, 0);
    EXPECT_EQ(w->state.view_visible.x2, kCanvasW);
    EXPECT_EQ(w->state.view_visible.y2, kCanvasH);
    EXPECT_TRUE(near(canvas_pixel(w, 8, 20), 0xFF0000)) << std::hex << canvas_pixel(w, 8, 20);
    EXPECT_TRUE(near(canvas_pixel(w, 50, 20), 0xFFFFFF)) << "the transparent half on the white background "
                                                         << std::hex << canvas_pixel(w, 50, 20);
    w->top.checkerboard_value.choice = 1;
    return true;
  }});
  steps.push_back(redraw(w));
  steps.push_back({[&] {
    const uint32_t c = canvas_pixel(w, 50, 20);
    EXPECT_TRUE(near(c, kCheckerDark & 0xFFFFFF) || near(c, kCheckerLight & 0xFFFFFF)) << std::hex << c;
    EXPECT_TRUE(near(canvas_pixel(w, 8, 20), 0xFF0000));
    w->top.checkerboard_value.choice = 0;
    // "Under by Alpha" at full level: the Under picture shows through the transparent half.
    w->state.references[1].id = under;
    w->top.under_value.choice = 1;
    w->top.mix_value.position = 255;
    return true;
  }});
  steps.push_back(redraw(w));
  steps.push_back({[&] {
    EXPECT_TRUE(near(canvas_pixel(w, 50, 20), 0x00FF00)) << std::hex << canvas_pixel(w, 50, 20);
    EXPECT_TRUE(near(canvas_pixel(w, 8, 20), 0xFF0000));
    EXPECT_GT(server_.screenshot(xid(), "canvas_under_reference"), 0);
    // The onion skin in its original colours at half strength over the red half.
    w->top.under_value.choice = 0;
    w->state.onion_ids[2] = before;
    w->top.onion_value.choice = 2;
    w->top.onion_level_value.position = 128;
    w->onion_behind = 0;
    w->onion_sublayers = 0xFF;
    return true;
  }});
  steps.push_back(redraw(w));
  steps.push_back({[&] {
    const uint32_t c = canvas_pixel(w, 8, 20);
    EXPECT_TRUE(near(c, 0x7F0080) || near(c, 0x80007F)) << "an even mix of red and blue: " << std::hex << c;
    EXPECT_GT(server_.screenshot(xid(), "canvas_onion_skin"), 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(CanvasWindowTest, KeypadKeysZoomAndADragPansTheView) {
  const ObjectId drawing = item("zoomed", kRed, kBlue);
  PictureWindow* w = open_painted(drawing);
  ASSERT_NE(w, nullptr);
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return true;
                              }},
                             {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                             redraw(w)};
  const int32_t full_width = w->state.view_visible.x2 - w->state.view_visible.x1;
  steps.push_back({[&] {
    EXPECT_EQ(full_width, kCanvasW);
    const Rect& v = w->canvas_view.gadget.box.rect;
    xtest_move_to(observer_, xid(), (v.x1 + v.x2) / 2, (v.y1 + v.y2) / 2);
    key(XK_KP_Add);
    return true;
  }, 20});
  steps.push_back({[&] { return w->view.zoom == 32; }, 10});
  steps.push_back({[&] {
    EXPECT_LT(w->state.view_visible.x2 - w->state.view_visible.x1, kCanvasW);
    EXPECT_EQ(w->top.zoom_value.position, 32u) << "the zoom slider follows";
    key(XK_Num_Lock);  // the keypad's digits
    key(XK_KP_3);      // the third zoom preset
    return true;
  }, 20});
  steps.push_back({[&] { return w->view.zoom == 213; }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(w->view.zoom_previous, 32);
    EXPECT_EQ(level_->hscroll_value.total, uint32_t(kCanvasW));
    EXPECT_LT(level_->hscroll_value.visible, uint32_t(kCanvasW));
    key(XK_KP_3);  // the same preset again goes back
    return true;
  }, 20});
  steps.push_back({[&] { return w->view.zoom == 32; }, 10});
  steps.push_back({[&] {
    key(XK_KP_5);
    return true;
  }, 20});
  const Rect* area = &w->canvas_view.gadget.box.rect;
  uint32_t position_before = 0;
  steps.push_back({[&] {
    EXPECT_EQ(w->view.zoom, 366);
    // Start in the middle so the view can move either way.
    level_->hscroll_value.position = (level_->hscroll_value.total - level_->hscroll_value.visible) / 2;
    canvas_scroll_bars_changed(w);
    position_before = level_->hscroll_value.position;
    xtest_move_to(observer_, xid(), (area->x1 + area->x2) / 2, (area->y1 + area->y2) / 2);
    button(true);
    return true;
  }, 10});
  steps.push_back({[&] {
    xtest_move_to(observer_, xid(), (area->x1 + area->x2) / 2 + 120, (area->y1 + area->y2) / 2);
    return true;
  }, 20});
  steps.push_back({[&] {
    button(false);
    EXPECT_LT(level_->hscroll_value.position, position_before) << "dragging right shows what lies left " << w->modifier_keys << " " << w->view.last_point[0] << " vis " << level_->hscroll_value.visible << " " << w->canvas_view.gadget.flags;
    EXPECT_GT(server_.screenshot(xid(), "canvas_zoomed_panned"), 0);
    key(XK_KP_0);  // the whole field
    return true;
  }, 20});
  steps.push_back({[&] { return w->view.zoom == 0; }, 10});
  steps.push_back({[&] {
    key(XK_Num_Lock);
    return true;
  }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(level_->hscroll_value.position, 0u);
    EXPECT_EQ(w->state.view_visible.x2 - w->state.view_visible.x1, kCanvasW);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(CanvasWindowTest, EdgesAndRepeatedZoomsAnswerNothingToDo) {
  PictureWindow* w = open_painted(item("edges", kRed, kBlue));
  ASSERT_NE(w, nullptr);
  picture_view_scroll_update(&w->state, 0);
  MessageRecord m{};
  m.code = MESSAGE_INPUT;
  key_payload(&m)->key_code = 112;
  EXPECT_EQ(canvas_view_action(w, &m, kActionLeft), 9) << "already at the left edge";
  EXPECT_EQ(canvas_view_action(w, &m, kActionZoomFull), 9) << "already the whole field";
  EXPECT_EQ(canvas_view_action(w, &m, kActionZoomIn), STATUS_OK);
  EXPECT_EQ(w->view.zoom, 32);
  EXPECT_EQ(canvas_view_action(w, &m, kActionRight), STATUS_OK);
  EXPECT_GT(level_->hscroll_value.position, 0u);
  EXPECT_EQ(canvas_view_action(w, &m, kActionLeft), STATUS_OK);
  EXPECT_EQ(level_->hscroll_value.position, 0u);
  MessageRecord other{};
  other.code = MESSAGE_POINTER;
  EXPECT_EQ(canvas_view_action(w, &other, kActionZoomIn), 9) << "no input message";
  // A wheel message of no steps while the wheel scrolls does nothing.
  key_payload(&m)->key_code = kKeyWheel;
  key_payload(&m)->count = 0;
  EXPECT_EQ(canvas_view_action(w, &m, kActionScrollDown), 9);
  // A pan whose point maps onto the last point does not move.
  int32_t point[2] = {(w->canvas_view.gadget.box.rect.x1 + w->canvas_view.gadget.box.rect.x2) / 2,
                      (w->canvas_view.gadget.box.rect.y1 + w->canvas_view.gadget.box.rect.y2) / 2};
  int32_t mapped[2] = {point[0], point[1]};
  view_to_picture(&w->state, mapped);
  w->view.last_point[0] = mapped[0];
  w->view.last_point[1] = mapped[1];
  const uint32_t before = level_->hscroll_value.position;
  EXPECT_EQ(canvas_drag_pan(w, point), 41487);
  EXPECT_EQ(level_->hscroll_value.position, before);
}

TEST_F(CanvasWindowTest, EachItemComesBackToItsOwnView) {
  const ObjectId first = item("first", kRed, kBlue);
  const ObjectId second = item("second", kBlue, kRed);
  PictureWindow* w = open_painted(first);
  ASSERT_NE(w, nullptr);
  picture_view_scroll_update(&w->state, 0);
  // Nothing remembered yet; the previous item being the current one stores nothing.
  EXPECT_EQ(item_view_memory(w, int32_t(first)), 9);
  ASSERT_EQ(canvas_zoom_set(w, 366, nullptr), STATUS_OK);
  level_->hscroll_value.position = level_->hscroll_value.total - level_->hscroll_value.visible;
  const uint32_t end = level_->hscroll_value.position;
  canvas_scroll_bars_changed(w);
  // Switching to the second item: the first one's view is kept; the second has none.
  w->state.current_item_id = second;
  EXPECT_EQ(item_view_memory(w, int32_t(first)), 8);
  level_->hscroll_value.position = 0;
  canvas_scroll_bars_changed(w);
  // Back to the first: its place comes back.
  w->state.current_item_id = first;
  EXPECT_EQ(item_view_memory(w, int32_t(second)), STATUS_OK);
  EXPECT_EQ(level_->hscroll_value.position, end);
  EXPECT_EQ(w->state.view_visible.x1, int32_t(end));
  // Forgotten, it has no view to come back to.
  item_view_forget(w, int32_t(first));
  EXPECT_EQ(item_view_memory(w, int32_t(second)), 8);
}

TEST_F(CanvasWindowTest, AComposeBufferThatCannotBeHadLeavesAStaleViewNotice) {
  PictureWindow* w = open_painted(item("stale", kRed, kBlue));
  ASSERT_NE(w, nullptr);
  picture_view_scroll_update(&w->state, 0);
  std::vector<Step> steps = {redraw(w)};
  steps.push_back({[&] {
    // A view of impossible size asks for more words than can be had.
    w->state.view_visible = Rect{0, 0, kCanvasW, kCanvasH};
    FramebufferDevice& d = w->canvas_view.device;
    const int32_t keep_w = d.head.width, keep_h = d.head.height;
    d.head.width = d.head.height = 0x7FFFFFF;
    EXPECT_FALSE(canvas_compose(w));
    d.head.width = keep_w;
    d.head.height = keep_h;
    EXPECT_STRNE(w->status_text, "");
    EXPECT_TRUE(canvas_compose(w)) << "the next compose with room draws again";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
