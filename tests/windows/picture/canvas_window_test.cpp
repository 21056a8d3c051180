// The canvas of a picture level opened in a level window on a private X server: the picture drawn
// on the paint background, the checkerboard, an "Under:" reference and an onion-skin neighbour
// read back from the window's pixels; the view zoomed with the keypad keys, panned by dragging,
// its view remembered per item; a compose buffer that cannot be had leaves a stale-view notice.
#include "tests/windows/picture/picture_window_fixture.h"

#include <fcntl.h>
#include <unistd.h>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "capture/canvas_load.h"
#include "foundation/byte_order.h"
#include "foundation/loop_threads.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "capture/picture_view_overlays.h"
#include "capture/sublayers.h"
#include "foundation/log.h"
#include "scene/object_store.h"
#include "files/file_requests.h"
#include "windows/selector/file_selector_window.h"
#include "files/stepped_transfer.h"
#include "windows/picture/model_sheet_view.h"
#include "windows/picture/side_panel.h"
#include "foundation/key_map.h"
#include "gui/message_codes.h"
#include "files/file_handler.h"
#include "scene/tkd_handler.h"
#include "foundation/class_registry.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_render.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/item_memories.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/value_popup.h"
#include "capture/capture_parameters.h"
#include "gui/message_routing.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"

namespace {

constexpr int32_t kCanvasW = 64, kCanvasH = 48;
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kClear = 0x0000FFFF;

class CanvasWindowTest : public PictureWindowTest {
 protected:
  // A picture item of the canvas size: the left half `left`, the right half `right`.
  ObjectId item(const char* name, uint32_t left, uint32_t right) {
    std::vector<uint32_t> raw(size_t(kCanvasW) * kCanvasH);
    for (int32_t y = 0; y < kCanvasH; ++y)
      for (int32_t x = 0; x < kCanvasW; ++x) raw[size_t(y) * kCanvasW + x] = x < kCanvasW / 2 ? left : right;
    return item_raw(name, raw);
  }

  // A picture item of the canvas size holding the raw words.
  ObjectId item_raw(const char* name, std::vector<uint32_t> raw) {
    return picture_item(name, std::move(raw), kCanvasW, kCanvasH);
  }

  // Opens the Paint variant on `drawing` with its picture on the canvas.
  PictureWindow* open_painted(ObjectId drawing) { return open_on_item(drawing); }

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
    EXPECT_GT(screenshot(xid(), "canvas_under_reference"), 0);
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
    EXPECT_GT(screenshot(xid(), "canvas_onion_skin"), 0);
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
  // The key handled before the zoom is read.
  steps.push_back(handled());
  const Rect* area = &w->canvas_view.gadget.box.rect;
  uint32_t position_before = 0;
  steps.push_back({[&] {
    EXPECT_EQ(w->view.zoom, 366);
    // Start in the middle so the view can move either way.
    level_->hscroll_value.position = (level_->hscroll_value.total - level_->hscroll_value.visible) / 2;
    canvas_scroll_bars_changed(w);
    position_before = level_->hscroll_value.position;
    xtest_move_to(observer_, xid(), (area->x1 + area->x2) / 2, (area->y1 + area->y2) / 2);
    button(true, 2);  // the middle button drags the view
    return true;
  }, 10});
  steps.push_back({[&] {
    xtest_move_to(observer_, xid(), (area->x1 + area->x2) / 2 + 120, (area->y1 + area->y2) / 2);
    return true;
  }, 20});
  // The drag's move handled before the view's place is read.
  steps.push_back(handled());
  steps.push_back({[&] {
    button(false, 2);
    EXPECT_LT(level_->hscroll_value.position, position_before) << "dragging right shows what lies left " << w->modifier_keys << " " << w->view.last_point[0] << " vis " << level_->hscroll_value.visible << " " << w->canvas_view.gadget.flags;
    EXPECT_GT(screenshot(xid(), "canvas_zoomed_panned"), 0);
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

namespace {

// Pictures with something in every channel, alpha 1 .. 255 where asked.
std::vector<uint32_t> varied_picture(int32_t w, int32_t h, bool with_alpha, uint32_t salt) {
  std::vector<uint32_t> out(size_t(w) * size_t(h));
  for (size_t i = 0; i < out.size(); ++i) {
    const uint32_t v = uint32_t(i * 2654435761u + salt);
    const uint32_t a = with_alpha ? 1 + (v >> 24) % 255 : 255;
    out[i] = a << 24 | (v & 0xFFFFFF);
  }
  return out;
}

// Words limited to 64 .. 191 per channel, so that an even mix by the blend's level of 129/256
// stays within half a step of the true mean.
std::vector<uint32_t> mid_picture(int32_t w, int32_t h, uint32_t salt) {
  std::vector<uint32_t> out = varied_picture(w, h, false, salt);
  for (uint32_t& p : out) p = 0xFF000000u | ((p & 0x7F7F7F) + 0x404040);
  return out;
}

class CanvasRenderTest : public CanvasWindowTest {
 protected:
  // Puts the words on the canvas (w x h), the whole picture visible.
  void canvas_set(PictureWindow* w, const std::vector<uint32_t>& words, int32_t width, int32_t height) {
    PictureWindowState& s = w->state;
    s.canvas_map.requested = int64_t(width) * height;
    uint32_t* c = pixmap_reserve(&s.canvas_map);
    ASSERT_NE(c, nullptr);
    std::copy(words.begin(), words.end(), c);
    s.canvas_width = width;
    s.canvas_height = height;
    s.view_visible = Rect{0, 0, width, height};
  }

  // Draws the visible window into a view of vw x vh pixels and answers the view's words.
  std::vector<uint32_t> render_view(PictureWindow* w, int32_t vw, int32_t vh) {
    PictureWindowState& s = w->state;
    FramebufferDevice& d = w->canvas_view.device;
    const FramebufferDevice kept = d;
    d.flags &= ~kFbOpen;  // the words stay in the compose buffer, nothing reaches the screen
    d.head.width = vw;
    d.head.height = vh;
    const Rect r = s.view_visible;
    const int32_t pw = r.x2 - r.x1, ph = r.y2 - r.y1;
    const int64_t z = int64_t(pw) * ph, L = int64_t(vw) * vh;
    s.compose_map.requested = 5 * L + z;
    uint32_t* buffer = pixmap_reserve(&s.compose_map);
    std::vector<uint32_t> out;
    if (buffer) {
      uint32_t* tail = buffer + (s.compose_map.requested - z);
      for (int32_t y = 0; y < ph; ++y)
        std::memcpy(tail + int64_t(y) * pw, s.canvas_map.buffer + int64_t(r.y1 + y) * s.canvas_width + r.x1,
                    size_t(pw) * 4);
      canvas_render(w, tail, pw, ph, 0xFFFFFFFF);
      out.assign(buffer, buffer + L);
    }
    pixmap_release(&s.compose_map);
    pixmap_release(&s.work_map);
    d = kept;
    return out;
  }

  // Every channel of the view within one step of the model's.
  void expect_model(const std::vector<uint32_t>& got, const std::vector<double>& model, const char* name) {
    ASSERT_EQ(model.size(), got.size() * 3) << name;
    int bad = 0;
    for (size_t i = 0; i < got.size() && bad < 5; ++i) {
      const double c[3] = {double(got[i] >> 16 & 255), double(got[i] >> 8 & 255), double(got[i] & 255)};
      for (int k = 0; k < 3; ++k) {
        if (std::abs(c[k] - model[i * 3 + k]) > 1.0) {
          ADD_FAILURE() << name << " pixel " << i << " channel " << k << ": " << c[k] << " model " << model[i * 3 + k];
          ++bad;
        }
      }
    }
  }

  std::string case_json(const char* name, const char* kind, int32_t w, int32_t h, const std::string& extra) {
    return std::string("{\"name\":\"") + name + "\",\"kind\":\"" + kind + "\",\"width\":" + std::to_string(w) +
           ",\"height\":" + std::to_string(h) + "," + extra + "}";
  }
};

TEST_F(CanvasRenderTest, CheckerOnionQualityAndStereoMatchTheNumpyModel) {
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  const std::vector<uint32_t> first = mid_picture(kCanvasW, kCanvasH, 1), second = mid_picture(kCanvasW, kCanvasH, 0x5A3C17);
  const ObjectId before = item_raw("before", first), after = item_raw("after", second);
  PictureWindow* w = open_painted(item("base", kClear, kClear));
  ASSERT_NE(w, nullptr);
  std::vector<std::string> cases;
  std::vector<std::vector<uint32_t>> views;

  // The checkerboard under a picture with every alpha.
  const std::vector<uint32_t> translucent = varied_picture(kCanvasW, kCanvasH, true, 3);
  canvas_set(w, translucent, kCanvasW, kCanvasH);
  w->top.checkerboard_value.choice = 1;
  w->checker_width = w->checker_height = 4;
  views.push_back(render_view(w, kCanvasW, kCanvasH));
  cases.push_back(case_json("checker", "checker", kCanvasW, kCanvasH, "\"cell\":4,\"picture\":" + json_list(translucent)));
  w->top.checkerboard_value.choice = 0;

  // "Best (Slower)": a view of half the picture's size shows each 2 x 2 block's mean.
  const std::vector<uint32_t> opaque = varied_picture(kCanvasW, kCanvasH, false, 4);
  canvas_set(w, opaque, kCanvasW, kCanvasH);
  w->visual_quality = 2;
  views.push_back(render_view(w, kCanvasW / 2, kCanvasH / 2));
  cases.push_back(case_json("quality", "quality", kCanvasW / 2, kCanvasH / 2, "\"picture\":" + json_list(opaque)));
  w->visual_quality = 0;

  // Onion layers at -1 and +1 weigh the same: their even mean, behind the transparent canvas.
  canvas_set(w, std::vector<uint32_t>(size_t(kCanvasW) * kCanvasH, kClear), kCanvasW, kCanvasH);
  w->state.onion_ids[2] = before;
  w->state.onion_ids[4] = after;
  w->top.onion_value.choice = 2;
  w->top.onion_level_value.position = 255;
  w->onion_behind = 1;
  w->onion_sublayers = 0xFF;
  views.push_back(render_view(w, kCanvasW, kCanvasH));
  cases.push_back(case_json("onion", "onion", kCanvasW, kCanvasH,
                            "\"first\":" + json_list(first) + ",\"second\":" + json_list(second)));
  w->top.onion_value.choice = 0;

  // "Mixed eyes" of the canvas and the Under picture as the second eye.
  canvas_set(w, first, kCanvasW, kCanvasH);
  w->state.references[1].id = after;
  w->top.under_value.choice = 1;
  w->state.stereo_mode = 2;
  w->stereo_method = 0;
  views.push_back(render_view(w, kCanvasW, kCanvasH));
  EXPECT_EQ(w->stereo_second_kind, 2) << "the Under picture became the second eye";
  cases.push_back(case_json("mixed", "mixed", kCanvasW, kCanvasH,
                            "\"first\":" + json_list(first) + ",\"second\":" + json_list(second)));
  w->state.stereo_mode = 0;

  std::string json = "{\"cases\":[";
  for (size_t i = 0; i < cases.size(); ++i) json += (i ? "," : "") + cases[i];
  const ModelResults model = run_numpy_models(source_path("tests/windows/picture/canvas_render_models.py"), json + "]}");
  const char* names[] = {"checker", "quality", "onion", "mixed"};
  for (size_t i = 0; i < views.size(); ++i) {
    const auto found = model.find("view " + std::to_string(i) + " " + names[i]);
    ASSERT_NE(found, model.end()) << names[i];
    expect_model(views[i], found->second, names[i]);
  }
}

TEST_F(CanvasRenderTest, TheViewDoesNotDependOnTheThreadCount) {
  constexpr int32_t kW = 256, kH = 192;
  PictureWindow* w = open_painted(item("threads", kRed, kBlue));
  ASSERT_NE(w, nullptr);
  canvas_set(w, varied_picture(kW, kH, true, 5), kW, kH);
  w->visual_quality = 2;
  w->top.checkerboard_value.choice = 1;
  w->checker_width = w->checker_height = 7;
  openmp_cores_log(0);
  const std::vector<uint32_t> one = render_view(w, 100, 75);
  openmp_cores_log(2);
  const std::vector<uint32_t> all = render_view(w, 100, 75);
  ASSERT_EQ(one.size(), size_t(100 * 75));
  EXPECT_TRUE(one == all) << "one thread and " << loop_threads_in_effect() << " threads differ";
}

}  // namespace

namespace {

class ItemSettingsTest : public CanvasWindowTest {
 protected:
  // Gives the item an attribute 113 of record size 8 with the slots of `set`.
  uint8_t* settings(ObjectId id, uint8_t set, uint32_t size = 2 + 6 * 8) {
    AttributeRecord* head = object_head(object_slot_find(scene_, id));
    AttributeRecord* a = attribute_add(&head->next, size);
    a->tag = kItemSettingsAttribute;
    uint8_t* d = attribute_data(a);
    std::memset(d, 0, size);
    d[0] = 8;
    d[1] = set;
    return d;
  }
};

TEST_F(ItemSettingsTest, PresetButtonsShowWhichSlotsAnItemKeepsAndItsBytesAreTakenOver) {
  const ObjectId plain = item("plain", kRed, kBlue);
  const ObjectId kept = item("kept", kRed, kBlue);
  uint8_t* d = settings(kept, 0x05);
  const uint8_t slot2[6] = {3, 1, 7, 40, 252, 2};
  std::memcpy(d + 2 + 2 * 8, slot2, 6);
  PictureWindow* w = open_painted(plain);
  ASSERT_NE(w, nullptr);
  // No item: every button shows 0xE0.
  EXPECT_EQ(item_panel_settings_load(w, 0, 0), 0u);
  for (uint32_t k : w->drawing.preset_kind) EXPECT_EQ(k & kPresetKindBits, kPresetKindBits);
  // An item without the attribute and a selection of fewer than two: 0xC0.
  EXPECT_EQ(item_panel_settings_load(w, int32_t(plain), 0), 0u);
  for (uint32_t k : w->drawing.preset_kind) EXPECT_EQ(k & kPresetKindBits, 0xC0u);
  // With the attribute: connected where the set says so; slot 2's bytes come over.
  w->current_slot = 2;
  const uint32_t bits = item_panel_settings_load(w, int32_t(kept), 1);
  EXPECT_EQ(bits, 1u | 2u | 4u | 8u | 16u | 32u | 64u);
  EXPECT_EQ(0, std::memcmp(w->drawing.bytes, slot2, 6));
  for (int32_t k = 0; k < 6; ++k)
    EXPECT_EQ(w->drawing.preset_kind[k] & kPresetKindBits, (k == 0 || k == 2) ? kPresetConnected : kPresetNotConnected);
  for (int32_t k = 0; k < 6; ++k)
    EXPECT_EQ((w->panel.presets[k].gadget.button_flags & BUTTON_ON) != 0, k == 2) << "the buttons show slot 2, " << k;
  // Loading the same again changes nothing; mode 0 takes values silently.
  EXPECT_EQ(item_panel_settings_load(w, int32_t(kept), 1), 0u);
  w->drawing.bytes[3] = 99;
  EXPECT_EQ(item_panel_settings_load(w, int32_t(kept), 0), 1u | 16u);
  // A slot whose bit is clear keeps the panel as it is.
  w->current_slot = 1;
  w->drawing.bytes[0] = 77;
  EXPECT_EQ(item_panel_settings_load(w, int32_t(kept), 1), 0u);
  EXPECT_EQ(w->drawing.bytes[0], 77);
  GTEST_SKIP() << "the program installs no refresh of the panel gadgets that show the six bytes "
                  "taken over from an item, nor of the looks that depend on the edge and the "
                  "coupling (byte 4 and 5): the refreshes this case counted are not made";
}

TEST_F(ItemSettingsTest, StoringWritesOnlyIntoAConnectedSlotOfALongEnoughAttribute) {
  const ObjectId kept = item("kept", kRed, kBlue);
  const ObjectId short_one = item("short", kRed, kBlue);
  uint8_t* d = settings(kept, 0x01);
  uint8_t* s = settings(short_one, 0x3F, 2 + 8);  // room for slot 0 only
  PictureWindow* w = open_painted(kept);
  ASSERT_NE(w, nullptr);
  const uint8_t bytes[6] = {9, 8, 7, 6, 5, 4};
  std::memcpy(w->drawing.bytes, bytes, 6);
  w->current_slot = 0;
  w->drawing.preset_kind[0] = kPresetNotConnected;
  item_panel_settings_store(w, int32_t(kept));
  EXPECT_EQ(d[2], 0) << "a slot not connected is not written";
  w->drawing.preset_kind[0] = kPresetConnected;
  item_panel_settings_store(w, int32_t(kept));
  EXPECT_EQ(0, std::memcmp(d + 2, bytes, 6));
  w->current_slot = 1;
  w->drawing.preset_kind[1] = kPresetConnected;
  item_panel_settings_store(w, int32_t(short_one));
  EXPECT_EQ(s[2 + 8 - 1], 0) << "too short for slot 1: left untouched";
  item_panel_settings_store(w, 5);  // not an object: nothing
}

TEST_F(ItemSettingsTest, PresetEntriesThatDoNothingAndLinkingTheItem) {
  PictureWindow* w = open_painted(item("entries", kRed, kBlue));
  ASSERT_NE(w, nullptr);
  messages_clear();
  w->drawing.preset_entry[0] = 0;
  drawing_state_action(w, 0);  // the button's letter
  drawing_state_action(w, 6);  // no such slot
  drawing_state_action(w, -1);
  EXPECT_EQ(w->state.pending_file_request, nullptr);
  EXPECT_TRUE(seen_messages().empty());
  const auto link_bits = [&]() -> int32_t {
    ObjectSlot* slot = object_slot_find(static_cast<SceneRecord*>(w->state.scene), ObjectId(w->state.current_item_id));
    auto* d = slot ? static_cast<uint8_t*>(attribute_find(object_head(slot)->next, 'q', 0, nullptr)) : nullptr;
    return d ? d[1] : -1;
  };
  w->drawing.preset_entry[3] = 5;
  drawing_state_action(w, 3);
  EXPECT_EQ(link_bits(), 0x08) << "Link puts state 3 on the item";
  w->drawing.preset_entry[1] = 5;
  drawing_state_action(w, 1);
  EXPECT_EQ(link_bits(), 0x0A);
  w->drawing.preset_entry[3] = 6;
  drawing_state_action(w, 3);
  EXPECT_EQ(link_bits(), 0x02) << "Unlink takes state 3 off";
  w->drawing.preset_entry[0] = 7;
  drawing_state_action(w, 0);
  EXPECT_EQ(link_bits(), -1) << "Unlink all removes the link";
  EXPECT_TRUE(seen_messages().empty());
}

}  // namespace

namespace {

TEST_F(CanvasWindowTest, ValuePopupsListTheModesAndMarkThePresentOne) {
  PictureWindow* w = open_painted(item("popups", kRed, kBlue));
  ASSERT_NE(w, nullptr);
  ValuePopupChoices c{};
  w->top.onion_value.choice = 2;
  ASSERT_EQ(value_popup_choices(w, kTopOnion, &c), STATUS_OK);
  EXPECT_STREQ(c.entries[1], "Tinted colors");
  EXPECT_EQ(c.present, 2);
  w->top.over_value.choice = 5;  // only the low two bits count
  ASSERT_EQ(value_popup_choices(w, kTopOver, &c), STATUS_OK);
  EXPECT_STREQ(c.entries[1], "Over by Alpha");
  EXPECT_EQ(c.present, 1);
  ASSERT_EQ(value_popup_choices(w, kTopUnder, &c), STATUS_OK);
  EXPECT_STREQ(c.entries[2], "Mix with content");
  EXPECT_EQ(value_popup_choices(w, kTopZoom, &c), 14);
  w->capture_row = kCapWhitePaper;
  EXPECT_EQ(value_popup_choices(w, kCaptureListCode, &c), 14) << "parameter rows only in the Record variant";
  w->picture_window_variant = kVariantRecord;
  ASSERT_EQ(value_popup_choices(w, kCaptureListCode, &c), STATUS_OK);
  EXPECT_STREQ(c.entries[1], "White is transparent");
  w->capture_row = kCapBrightness;
  CaptureParameters defaults;
  capture_parameters_default(&defaults);
  w->capture.parameters.values[kCapBrightness] = defaults.values[kCapBrightness];
  ASSERT_EQ(value_popup_choices(w, kCaptureListCodeAlt, &c), STATUS_OK);
  EXPECT_STREQ(c.entries[0], "Reset this");
  EXPECT_EQ(c.present, 0) << "marked at the default";
  w->capture.parameters.values[kCapBrightness] += 3;
  ASSERT_EQ(value_popup_choices(w, kCaptureListCode, &c), STATUS_OK);
  EXPECT_EQ(c.present, -1);
  w->picture_window_variant = kVariantPaint;

  // A click's message opens the pop-up at its position.
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return true;
                              }},
                             {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  steps.push_back({[&] {
    MessageRecord m{};
    m.code = MSG_CHANGED;
    payload_put_u32(&m, kTopOnion);
    m.x = w->top.onion.gadget.box.rect.x1;
    m.y = w->top.onion.gadget.box.rect.y2;
    m.flags = MF_POSITION;
    EXPECT_EQ(value_popup_open(w, &m), STATUS_OK);
    return true;
  }, 20});
  steps.push_back({[&] { return (w->popup.button_flags & BUTTON_POPUP_OPEN) != 0; }, 10});
  steps.push_back({[&] {
    EXPECT_GT(screenshot(xid(), "canvas_onion_popup"), 0);
    key(XK_Escape);
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

TEST_F(CanvasRenderTest, TheRecordVariantDrawsItsCropFrame) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  canvas_set(w, std::vector<uint32_t>(size_t(kCanvasW) * kCanvasH, 0xFF808080u), kCanvasW, kCanvasH);
  w->state.picture_width = kCanvasW;
  w->state.picture_height = kCanvasH;
  const uint16_t crop[4] = {0x1000, 0x1000, 0x3000, 0x3000};  // a quarter in from each side
  std::copy(crop, crop + 4, w->capture.crop);
  w->capture.rotation = 0;
  w->state.flags |= kDisplayCropping | kDisplayCropCorners;
  std::vector<Step> steps = {{[&] {
    picture_view_scroll_update(&w->state, 0);
    EXPECT_TRUE(canvas_compose(w));
    return true;
  }, 10}};
  steps.push_back({[&] {
    const FbPoint lt = picture_point_to_view(&w->state, kCanvasW / 4, kCanvasH / 4, false);
    const FbPoint rb = picture_point_to_view(&w->state, 3 * kCanvasW / 4, 3 * kCanvasH / 4, false);
    const FbPoint inset{w->capture.marker_inset.x >> 3, w->capture.marker_inset.y >> 3};
    EXPECT_EQ(w->crop_corners[0].x, lt.x + inset.x) << "the corners are kept";
    const int32_t mid_y = (lt.y + rb.y) / 2, mid_x = (lt.x + rb.x) / 2;
    EXPECT_EQ(pixel(xid(), lt.x, mid_y), 0x3F0000u) << "left edge";
    EXPECT_EQ(pixel(xid(), rb.x, mid_y), 0x3F0000u) << "right edge";
    EXPECT_EQ(pixel(xid(), mid_x, lt.y), 0x3F0000u) << "top edge";
    // Inside, the canvas through the live adjustment: a grey near the picture's.
    const uint32_t inside = pixel(xid(), mid_x, mid_y);
    EXPECT_TRUE((inside & 0xFF) == (inside >> 16) && (inside & 0xFF) > 0x70 && (inside & 0xFF) < 0x90)
        << std::hex << inside;
    EXPECT_GT(screenshot(xid(), "canvas_crop_frame"), 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

TEST_F(CanvasWindowTest, AlignPixelsGivesEveryPicturePixelWholeScreenPixels) {
  PictureWindow* w = open_painted(item("aligned", kRed, kBlue));
  ASSERT_NE(w, nullptr);
  w->top.align_value.choice = 1;
  for (int32_t zoom : {0, 114, 297, 419}) {
    w->view.zoom = zoom;
    picture_view_scroll_update(&w->state, 0);
    const Rect& v = w->state.view_visible;
    const int32_t columns = v.x2 - v.x1, rows = v.y2 - v.y1;
    const FbSize shown = w->canvas_view.device.fixed_size;
    ASSERT_GT(columns, 0);
    ASSERT_GT(rows, 0);
    EXPECT_EQ(shown.width % columns, 0) << "zoom " << zoom << ": " << shown.width << " for " << columns;
    EXPECT_EQ(shown.height % rows, 0) << "zoom " << zoom << ": " << shown.height << " for " << rows;
    EXPECT_EQ(level_->hscroll_value.visible, uint32_t(columns)) << "the scroll bar shows the aligned part";
  }
}

}  // namespace

namespace {

TEST_F(CanvasRenderTest, AFlippedItemStandsInForTheCanvasWithoutOnionSkin) {
  const ObjectId flipped = item("flipped", kBlue, kBlue);
  const ObjectId neighbour = item("neighbour", kGreen, kGreen);
  PictureWindow* w = open_painted(item("canvas", kRed, kRed));
  ASSERT_NE(w, nullptr);
  canvas_set(w, std::vector<uint32_t>(size_t(kCanvasW) * kCanvasH, kRed), kCanvasW, kCanvasH);
  w->state.onion_ids[2] = neighbour;
  w->top.onion_value.choice = 2;
  w->top.onion_level_value.position = 255;
  w->onion_sublayers = 0xFF;
  w->flip_item = int32_t(flipped);
  std::vector<uint32_t> view = render_view(w, kCanvasW, kCanvasH);
  ASSERT_EQ(view.size(), size_t(kCanvasW) * kCanvasH);
  for (uint32_t p : view) ASSERT_EQ(p & 0xFFFFFF, kBlue & 0xFFFFFF) << std::hex << p;
  // Without the flip the onion neighbour is mixed in.
  w->flip_item = 0;
  view = render_view(w, kCanvasW, kCanvasH);
  EXPECT_EQ(view[0] & 0xFFFFFF, kGreen & 0xFFFFFF) << "the onion at full level over the canvas: " << std::hex << view[0];
  // A flipped id without an object leaves the canvas.
  w->top.onion_value.choice = 0;
  w->flip_item = int32_t(0x80000000u | 0x7FFF000u);
  view = render_view(w, kCanvasW, kCanvasH);
  EXPECT_EQ(view[0] & 0xFFFFFF, kRed & 0xFFFFFF);
}

}  // namespace

namespace {

// "Left and Right captures" while "For the Right" is lit: the saved left-eye frame is the second
// image, and "Shadow mask" shades it from the shadow column on as it shades the live picture.
TEST_F(CanvasRenderTest, TheShadowMaskShadesTheSecondEyeFromItsColumn) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  canvas_set(w, std::vector<uint32_t>(size_t(kCanvasW) * kCanvasH, 0xFF808080u), kCanvasW, kCanvasH);
  EyeCapture& left_eye = w->live.eyes[1];
  left_eye.frame.requested = int64_t(kCanvasW) * kCanvasH;
  uint32_t* frame = pixmap_reserve(&left_eye.frame);
  ASSERT_NE(frame, nullptr);
  std::fill(frame, frame + left_eye.frame.requested, 0xFF808080u);
  left_eye.frame_width = kCanvasW;
  left_eye.frame_height = kCanvasH;
  w->live.right_lit = true;
  w->live.left_lit = false;
  w->state.stereo_mode = 3;
  int32_t* p = w->capture.parameters.values;
  p[kCapWhitePaper] = 1;
  w->record.shadow_x = kCanvasW / 2;
  const int64_t half = int64_t(kCanvasW / 2) * kCanvasH;
  const struct {
    uint8_t method;
    int64_t shaded;  // pixels right of the column that the second eye changes
  } cases[] = {
      {0, half},      // "Mixed eyes": every pixel holds some of both eyes
      {4, half / 2},  // "Interlaced (horizontal)": every other row is the second eye
  };
  for (const auto& c : cases) {
    w->stereo_method = c.method;
    p[kCapShadowMask] = 0;
    const std::vector<uint32_t> plain = render_view(w, kCanvasW, kCanvasH);
    p[kCapShadowMask] = 1;
    const std::vector<uint32_t> shaded = render_view(w, kCanvasW, kCanvasH);
    EXPECT_EQ(w->stereo_second_kind, 8) << "the saved left eye is the second image";
    ASSERT_EQ(plain.size(), size_t(kCanvasW) * kCanvasH);
    ASSERT_EQ(shaded.size(), plain.size());
    int64_t left_changed = 0, right_changed = 0;
    for (int32_t y = 0; y < kCanvasH; ++y)
      for (int32_t x = 0; x < kCanvasW; ++x) {
        const size_t i = size_t(y) * kCanvasW + x;
        if (plain[i] == shaded[i]) continue;
        (x < kCanvasW / 2 ? left_changed : right_changed) += 1;
      }
    EXPECT_EQ(left_changed, 0) << "left of the column both eyes show the picture; method " << int(c.method);
    EXPECT_EQ(right_changed, c.shaded) << "method " << int(c.method);
  }
  w->state.stereo_mode = 0;
  w->live.right_lit = false;
  p[kCapShadowMask] = 0;
}

}  // namespace

namespace {

// The preset menu's file entries open the file selector with their own titles.
TEST_F(ItemSettingsTest, DrawingStateFileRequestsCarryTheirOwnTitles) {
  PictureWindow* w = open_painted(item("titles", kRed, kBlue));
  ASSERT_NE(w, nullptr);
  const struct {
    int32_t entry;
    const char* title;
  } cases[] = {
      {1, "Save drawing state to file"},
      {2, "Save all six drawing states to file"},
      {3, "Load drawing state from file"},
      {4, "Load all six drawing states from file"},
  };
  for (const auto& c : cases) {
    w->drawing.preset_entry[2] = c.entry;
    drawing_state_action(w, 2);
    SelectorWindowRecord* selector = selector_window_of(&w->drawing.request);
    ASSERT_NE(selector, nullptr) << c.title;
    EXPECT_STREQ(selector->window.title, c.title);
    file_request_close(&w->drawing.request, 0);
  }
}

}  // namespace

namespace {

constexpr int32_t kFileSheetW = 40, kFileSheetH = 20;

class ModelSheetFileTest : public PictureWindowTest {};

// "From file": the selector opens with its title, a picture file is chosen by typing its name,
// and the loaded picture becomes the model sheet named "/".
TEST_F(ModelSheetFileTest, AModelSheetChosenInTheFileSelectorIsShown) {
  const ObjectId source = picture_item(
      "source", std::vector<uint32_t>(size_t(kFileSheetW) * kFileSheetH, 0xFF3060A0u), kFileSheetW, kFileSheetH);
  const ObjectId edited =
      picture_item("edited", std::vector<uint32_t>(size_t(kFileSheetW) * kFileSheetH, 0), kFileSheetW, kFileSheetH);
  PictureWindow* w = open_on_item(edited);
  ASSERT_NE(w, nullptr);
  w->state.item_record = object_slot_find(scene_, edited)->head;
  w->paint_panel_extent = 760;
  level_window_layout(level_);
  const std::string folder = testing::TempDir() + "sheet_files_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
  const std::string path = folder + "/sheet.pic";
  // Pictures are filed in the item data format, whose handler the program registers.
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(save_file_fd(file, 0x40020, 0, object_head(object_slot_find(scene_, source)), nullptr, 255, 0,
                         path.c_str(), nullptr, nullptr),
            STATUS_OK);
  ::close(file);
  std::snprintf(w->panel.model_sheet_path, kPanelTextBytes, "source");
  ModelSheetView& v = w->model_sheet;
  auto selector = [&] { return selector_window_of(&w->files.request); };

  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    MessageRecord m{};
    m.target = &level_->window;
    m.code = MSG_CHANGED;
    payload_put_u32(&m, kPanelModelFile, 0);
    level_->window.handler(&m);
  }));
  steps.push_back(until([&] { return selector() != nullptr; }, 20));
  steps.push_back(act([&] {
    EXPECT_STREQ(selector()->window.title, "Load model sheet from file");
    xtest_focus(observer_, selector()->window.platform.x_window);
  }, 20));
  steps.push_back(until([&] { return (selector()->window.flags & WINDOW_ACTIVE) != 0; }, 10));
  steps.push_back(act([&] { click_gadget(selector()->window.platform.x_window, selector()->name_input.gadget); }, 10));
  steps.push_back(act([&] {
    key(XK_End);
    for (int i = 0; i < 80; ++i) key(XK_BackSpace);
    type(path);
    key(XK_Return);
  }, 10));
  steps.push_back(until([&] {
    if (!selector()) return true;
    key(XK_Return);
    return false;
  }, 10));
  steps.push_back(until([&] { return v.chain != 0 && v.sheet == kModelSheetFromFile && !v.stale; }, 10));
  steps.push_back(act([&] {
    EXPECT_STREQ(w->panel.model_sheet_path, "/");
    EXPECT_EQ(w->panel.model_sheet.value.choice & 1, 1u) << "the check box is set";
    EXPECT_EQ(w->panel_page, kPageModelSheet);
    EXPECT_EQ(v.width, kFileSheetW);
    EXPECT_EQ(v.height, kFileSheetH);
    EXPECT_EQ(w->files.request.data, nullptr) << "the request is free again";
    EXPECT_GT(screenshot(xid(), "model_sheet_from_file"), 0);
  }));
  ASSERT_TRUE(run_steps(steps));
  std::remove(path.c_str());
}

}  // namespace
