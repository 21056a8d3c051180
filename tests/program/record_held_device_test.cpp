// Capturing from a camera whose pictures the case lets through when it wants, in the program as
// it is assembled: a card that streams a still drawing of two greys the case chooses, and only
// while the case opens its shutter, stands in for a camera over a line-test desk, and for one
// whose next picture is still on its way (a still camera's shot, a card that has just started).
// The pictures stored are compared with the drawing pixel by pixel. The capture layer lists the
// card first, as it lists a plugged-in card; the devices are probed again before each case, and
// the test device comes back after it.
#include "tests/program/record_driving.h"

#include <X11/keysym.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <cstdio>
#include <random>
#include <vector>

#include "capture/card_layer.h"
#include "capture/io_module.h"
#include "files/file_batch.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"
#include "image/picture_data.h"
#include "scene/picture_swap.h"
#include "tests/support/picture_items.h"
#include "tests/support/pixel_words.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;
const CardMode kHeldModes[] = {{1, kWidth, kHeight, true, 1, 25, kCardProgressive}};

// The held camera: a still frame of two greys, sent every 20 ms while the shutter is open; the
// lock keeps a drawing being placed out of a frame being sent.
struct HeldCamera {
  std::mutex lock;
  CardInputCallback* callback = nullptr;
  std::atomic<bool> running{false};
  std::atomic<bool> shutter_open{false};
  std::atomic<uint32_t> frames_sent{0};
  pthread_t thread{};
  bool started = false;
  std::vector<uint8_t> frame;
};

HeldCamera g_held_camera;

void* held_run(void*) {
  timespec pause{0, 20000000};
  while (g_held_camera.running.load()) {
    if (g_held_camera.shutter_open.load()) {
      std::lock_guard<std::mutex> held(g_held_camera.lock);
      const CardFrame frame{0, kWidth, kHeight, g_held_camera.frame.data(), int64_t(kWidth) * 2};
      g_held_camera.callback->frame_arrived(g_held_camera.callback, &frame, nullptr);
      g_held_camera.frames_sent.fetch_add(1);
    }
    nanosleep(&pause, nullptr);
  }
  return nullptr;
}

void held_stop(CardSource*) {
  g_held_camera.running = false;
  if (g_held_camera.started) pthread_join(g_held_camera.thread, nullptr);
  g_held_camera.started = false;
}

// The drawings the camera can show: which half of the frame is dark (none: the blank paper).
enum class Drawing { kLeftDark, kRightDark, kAllDark, kBlank };
constexpr uint8_t kDarkLuma = 40, kLightLuma = 200;

// Puts the drawing under the camera.
void drawing_place(Drawing d) {
  std::lock_guard<std::mutex> held(g_held_camera.lock);
  g_held_camera.frame.resize(size_t(kWidth) * 2 * kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; x += 2) {
      uint8_t* p = &g_held_camera.frame[(size_t(y) * kWidth + size_t(x)) * 2];
      const bool left = x < kWidth / 2;
      const bool dark = d == Drawing::kAllDark || (d != Drawing::kBlank && (d == Drawing::kLeftDark) == left);
      p[0] = p[2] = 128;  // U Y0 V Y1, no colour
      p[1] = p[3] = dark ? kDarkLuma : kLightLuma;
    }
}

void held_start(CardSource* source, const CardMode*, CardInputCallback* callback) {
  held_stop(source);
  if (g_held_camera.frame.empty()) drawing_place(Drawing::kLeftDark);
  g_held_camera.callback = callback;
  g_held_camera.running = true;
  g_held_camera.started = pthread_create(&g_held_camera.thread, nullptr, held_run, nullptr) == 0;
  if (!g_held_camera.started) g_held_camera.running = false;
}

CardSource g_held{"Held camera", kHeldModes, 1, held_start, held_stop, nullptr, nullptr, false, nullptr};

class HeldDeviceProgram : public RecordDriving {
 protected:
  void SetUp() override {
    RecordDriving::SetUp();
    g_held_camera.shutter_open = false;
    card_source_register(&g_held);
    capture_devices_reprobe(0);
  }
  void TearDown() override {
    RecordDriving::TearDown();
    card_source_register(nullptr);
    capture_devices_reprobe(0);
    g_held_camera.shutter_open = false;
  }

  static bool named(SceneRecord* scene, const char* name) {
    PathContext context = path_context_root(scene);
    return object_path_parse(&context, name, nullptr, nullptr, nullptr) != nullptr;
  }

  // Whether the live picture shows the drawing: the canvas's left and right quarters compared
  // on its middle row.
  static bool live_shows(const PictureWindow* p, Drawing d) {
    const uint32_t* c = p->state.canvas_map.buffer;
    const int32_t cw = p->state.canvas_width, ch = p->state.canvas_height;
    if (!c || cw < 8 || ch < 8) return false;
    const auto grey = [&](int32_t x) { return int32_t((c[int64_t(ch / 2) * cw + x] >> 8) & 0xFF); };
    const int32_t left = grey(cw / 4), right = grey(cw * 3 / 4);
    switch (d) {
      case Drawing::kLeftDark: return left + 64 <= right;
      case Drawing::kRightDark: return right + 64 <= left;
      case Drawing::kAllDark: return std::abs(left - right) < 8 && left < 128;
      case Drawing::kBlank: return std::abs(left - right) < 8 && left >= 128;
    }
    return false;
  }

  // The steps that put the drawing under the camera and wait until the live picture shows it.
  std::vector<Step> drawing_shown(PictureWindow** p, Drawing d) {
    return {{[d] {
               drawing_place(d);
               return true;
             }},
            {[p, d] { return live_shows(*p, d); }, 20},
            handled()};
  }

  // The steps that press a key in the level window.
  std::vector<Step> key_pressed(LevelWindow** l, KeySym k) {
    return {{[this, l, k] {
              xtest_focus(observer_, xid(&(*l)->window));
              key(k);
              return true;
            }, 5}};
  }

  // The steps that save the x-sheet window's scene with "Save", close the window once the save
  // has ended, and open the scene's x-sheet again from its file into *w.
  std::vector<Step> saved_and_reopened(const char* scene_name, XsheetWindow** w) {
    std::vector<Step> steps = saved_and_closed(w);
    for (const Step& s : xsheet_opening(scene_name, 0, w)) steps.push_back(s);
    return steps;
  }

  // The steps of the first two drawings of a line test in a new scene's Record panel: "Running
  // picture" on (and "Exposure sheet mode" when asked), a1 captured with the left half dark, a2
  // with "Next" and the right half dark; they end with the whole drawing dark under the camera.
  std::vector<Step> two_drawings_captured(const char* scene_name, bool sheet_mode, XsheetWindow** w,
                                          LevelWindow** l, PictureWindow** p) {
    drawing_place(Drawing::kLeftDark);
    g_held_camera.shutter_open = true;
    std::vector<Step> steps = record_opening(scene_name, w, l, p);
    steps.push_back({[this, l, p, sheet_mode] {
                       click_gadget_of(&(*l)->window, (*p)->record.running.gadget);  // "Running picture"
                       if (sheet_mode) click_gadget_of(&(*l)->window, (*p)->top.sheet_mode.gadget);
                       return true;
                     }, 5});
    steps.push_back(settled([p, sheet_mode] { return ((*p)->top.sheet_mode_value.choice & 1) == (sheet_mode ? 1 : 0); }));
    const struct {
      Drawing drawing;
      KeySym key;  // the capture key, then "Next"
      const char* made;
    } captures[] = {{Drawing::kLeftDark, XK_Return, "a1"}, {Drawing::kRightDark, XK_space, "a2"}};
    for (const auto& c : captures) {
      for (const Step& s : drawing_shown(p, c.drawing)) steps.push_back(s);
      for (const Step& s : key_pressed(l, c.key)) steps.push_back(s);
      steps.push_back({[l, made = c.made] { return named((*l)->scene, made); }, 40});
    }
    for (const Step& s : drawing_shown(p, Drawing::kAllDark)) steps.push_back(s);
    return steps;
  }
};

// A stored picture: its size and its first sublayer's words.
struct Stored {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> words;
};

// The picture of the item of that name as the scene holds it; empty without one.
Stored stored_picture(SceneRecord* scene, const char* name) {
  Stored out;
  PathContext context = path_context_root(scene);
  ObjectSlot* slot = object_path_parse(&context, name, nullptr, nullptr, nullptr);
  if (!slot) return out;
  const ObjectId id = object_id_of(slot);
  if (picture_swap_in(scene, id) != STATUS_OK) return out;
  AttributeRecord* head = object_head(slot);
  const uint8_t* header = nullptr;
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next))
    if (r->tag == 'H' && r->size >= 8) header = attribute_data(r);
  if (header) {
    out.width = be16_read(header);
    out.height = be16_read(header + 2);
  }
  for (AttributeRecord* r = attribute_record(head->next); r && header; r = attribute_record(r->next)) {
    if (r->tag != 'F') continue;
    std::vector<uint32_t> data(r->size / 4 + 1);
    std::memcpy(data.data(), attribute_data(r), r->size);
    out.words.assign(size_t(out.width) * out.height, 0);
    if (picture_decode_expand(data.data(), out.words.data(), r->size / 4, out.width, out.height, nullptr) != STATUS_OK)
      out.words.clear();
    break;
  }
  picture_release(scene, id, 0);
  return out;
}

// The drawing a stored picture shows, pixel by pixel: each half of it one word all over (the
// column or two at the middle, where the halves meet, left out), the dark half holding more ink.
// None when the picture is not such a clean copy of one of the camera's drawings.
std::optional<Drawing> drawing_of(const Stored& s) {
  if (s.width < 16 || s.height < 16 || s.words.size() != size_t(s.width) * s.height) return std::nullopt;
  const int32_t middle = s.width / 2;
  const uint32_t left = s.words[0], right = s.words[size_t(s.width) - 1];
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) {
      if (x >= middle - 1 && x <= middle + 1) continue;
      if (s.words[size_t(y) * s.width + x] != (x < middle ? left : right)) return std::nullopt;
    }
  if (left == right) return alpha(left) >= 128 ? std::optional(Drawing::kAllDark) : std::nullopt;
  if (alpha(left) >= alpha(right) + 64) return Drawing::kLeftDark;
  if (alpha(right) >= alpha(left) + 64) return Drawing::kRightDark;
  return std::nullopt;
}

// A capture whose picture comes while the scene is being saved lands in the level once the save
// has ended, and the scene counts as changed: the saved file, opened again, holds the scene as it
// was when the save began.
// Fault: the capture was written into the scene between two steps of the save; the save then
// marked the scene as saved although its file did not hold the captured picture, so closing the
// x-sheet window asked nothing and the drawing was lost.
TEST_F(HeldDeviceProgram, APictureThatComesDuringASaveIsKeptAsAnUnsavedChange) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  SceneRecord* scene = nullptr;
  std::vector<Step> steps = record_opening("held_save", &w, &l, &p);
  steps.push_back({[&] {
                     // Drawings of noise that the save writes over many of its steps.
                     scene = l->scene;
                     std::mt19937 random(7);
                     for (int i = 0; i < 200; ++i) {
                       std::vector<uint32_t> noise(size_t(160) * 160);
                       for (uint32_t& word : noise) word = 0xFF000000u | (random() & 0xFFFFFFu);
                       char name[16];
                       std::snprintf(name, sizeof name, "n%d", i + 1);
                       EXPECT_NE(picture_item_add(scene, name, noise, 160, 160), 0u);
                     }
                     return true;
                   }, 5});
  steps.push_back(handled());
  steps.push_back({[&] {
                     xtest_focus(observer_, xid(&l->window));
                     key(XK_Return);  // the capture key
                     return true;
                   }, 5});
  steps.push_back({[&] { return (p->state.flags & kDisplayCapturePending) != 0; }, 10});
  ASSERT_TRUE(run_steps(steps));
  steps = {};
  steps.push_back({[&] {
                     click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSave));
                     return true;
                   }, 5});
  // The picture comes while the save writes.
  steps.push_back({[&] {
                     if (file_batch_save_running() == STATUS_OK) return false;
                     g_held_camera.shutter_open = true;
                     return true;
                   }, 10});
  // The case holds only when the device's frame has come before the save ended.
  bool came_in_time = false;
  steps.push_back({[&] {
                     const VdigiClient* c = p->state.capture_client;
                     if (c && (c->flags & kClientFreshFrame)) return false;
                     came_in_time = file_batch_saves(scene);
                     return true;
                   }, 40});
  steps.push_back({[&] { return file_batches_running() == nullptr && named(scene, "a1"); }, 40});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(came_in_time) << "the save ended before the device's frame came";
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(scene->flags & kSceneModified) << "the captured drawing counts as saved";
  steps = {close_clicked(&w), {[&] { return message_of(kTextCloseUnsavedScene) || !xsheet_windows_first(); }, 10}};
  ASSERT_TRUE(run_steps(steps));
  EXPECT_NE(message_of(kTextCloseUnsavedScene), nullptr) << "closing asks nothing about the captured drawing";
  if (message_of(kTextCloseUnsavedScene)) ASSERT_TRUE(run_steps(message_answer(kTextCloseUnsavedScene, 1)));
  ASSERT_TRUE(run_until([] { return xsheet_windows_first() == nullptr; }));
  g_held_camera.shutter_open = false;
  // The file holds the scene as the save began: its drawings, not the capture that came after.
  steps = xsheet_opening("held_save", 0, &w);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_NE(w, nullptr);
  scene = w->xsheet->scene;
  EXPECT_TRUE(named(scene, "n1"));
  EXPECT_TRUE(named(scene, "n200"));
  EXPECT_FALSE(named(scene, "a1"));
  EXPECT_TRUE(run_steps(closing(&w)));
}

// A line test: a drawing captured, the next one captured with "Next", the first one captured
// again over its item with its name typed into "Item:"; each item holds the drawing that lay under
// the camera when it was captured, pixel by pixel, and the scene saved and opened again holds the
// same pictures word for word.
TEST_F(HeldDeviceProgram, CapturedDrawingsAreStoredAsTheCameraShowedThem) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(run_steps(two_drawings_captured("held_line_test", false, &w, &l, &p)));
  ASSERT_TRUE(wait_idle());
  // The first drawing again, over a1.
  const Stored first = stored_picture(l->scene, "a1");
  std::vector<Step> steps = item_name_entered(&l, "a1", 0);
  steps.push_back({[&] { return stored_picture(l->scene, "a1").words != first.words; }, 40});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  g_held_camera.shutter_open = false;
  SceneRecord* scene = l->scene;
  const struct {
    const char* name;
    Drawing drawing;
  } expected[] = {{"a1", Drawing::kAllDark}, {"a2", Drawing::kRightDark}};
  Stored captured[2];
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].name);
    captured[i] = stored_picture(scene, expected[i].name);
    const std::optional<Drawing> d = drawing_of(captured[i]);
    ASSERT_TRUE(d.has_value()) << "the picture is no clean copy of a drawing";
    EXPECT_EQ(int(*d), int(expected[i].drawing));
  }
  EXPECT_FALSE(named(scene, "a3"));
  // Saved, closed and opened again.
  ASSERT_TRUE(run_steps(saved_and_reopened("held_line_test", &w)));
  scene = w->xsheet->scene;
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].name);
    const Stored reopened = stored_picture(scene, expected[i].name);
    EXPECT_EQ(reopened.width, captured[i].width);
    EXPECT_EQ(reopened.height, captured[i].height);
    EXPECT_TRUE(reopened.words == captured[i].words) << "the picture read back differs from the one captured";
  }
  EXPECT_TRUE(run_steps(closing(&w)));
}

// A drawing put in between in exposure-sheet mode: with a1 and a2 captured, "Next" from a1 (its
// name typed into "Item:", Return with Shift) moves a2 on to a3 and captures the new drawing as
// a2; each item keeps its own picture.
TEST_F(HeldDeviceProgram, ADrawingCapturedInBetweenMovesTheNextOnesAlong) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(run_steps(two_drawings_captured("held_in_between", true, &w, &l, &p)));
  ASSERT_TRUE(wait_idle());
  std::vector<Step> steps = item_name_entered(&l, "a1", XK_Shift_L);
  steps.push_back({[&] { return named(l->scene, "a3"); }, 40});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  g_held_camera.shutter_open = false;
  const struct {
    const char* name;
    Drawing drawing;
  } expected[] = {{"a1", Drawing::kLeftDark}, {"a2", Drawing::kAllDark}, {"a3", Drawing::kRightDark}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const std::optional<Drawing> d = drawing_of(stored_picture(l->scene, e.name));
    ASSERT_TRUE(d.has_value()) << "the picture is no clean copy of a drawing";
    EXPECT_EQ(int(*d), int(e.drawing));
  }
  EXPECT_FALSE(named(l->scene, "a4"));
  EXPECT_STREQ(l->item_name, "a2");
  EXPECT_TRUE(closed_without_saving(&w));
}

// A capture "By pegs" (registration on the peg bar of the field, as it starts on a first run)
// stores the field's picture at the field aspect's shape with the drawing where the camera shows
// it, the pegs in the picture's header in the field's own units (the default pegs 0.6 either side
// of the middle and 0.9 down, in a field of half-height 0.8 centred 0.15 up), and the field with
// its pegs as the scene's peg entry for that aspect, which the scene keeps when saved and opened
// again.
TEST_F(HeldDeviceProgram, ACaptureByPegsStoresThePegsWithThePicture) {
  constexpr int kByPegs = 7;  // the entry "By pegs" of the rotation menu
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  drawing_place(Drawing::kLeftDark);
  g_held_camera.shutter_open = true;
  std::vector<Step> steps = record_opening("held_pegs", &w, &l, &p);
  steps.push_back({[&] {
                     click_gadget_of(&l->window, p->record.running.gadget);  // "Running picture"
                     return true;
                   }, 5});
  for (const Step& s : drawing_shown(&p, Drawing::kLeftDark)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(run_steps(menu_entry(&l->window, p->record.rotate, kByPegs)));
  steps = {settled([&] { return p->capture.rotation == kByPegs && p->state.canvas_height > 1; })};
  for (const Step& s : drawing_shown(&p, Drawing::kLeftDark)) steps.push_back(s);
  for (const Step& s : key_pressed(&l, XK_Return)) steps.push_back(s);  // the capture key
  steps.push_back({[&] { return named(l->scene, "a1"); }, 40});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  g_held_camera.shutter_open = false;
  const Stored picture = stored_picture(l->scene, "a1");
  EXPECT_NEAR(double(picture.width) / std::max(picture.height, 1), 4.0 / 3.0, 0.01);
  const std::optional<Drawing> d = drawing_of(picture);
  ASSERT_TRUE(d.has_value()) << "the picture is no clean copy of the drawing";
  EXPECT_EQ(int(*d), int(Drawing::kLeftDark));
  PathContext context = path_context_root(l->scene);
  ObjectSlot* slot = object_path_parse(&context, "a1", nullptr, nullptr, nullptr);
  ASSERT_NE(slot, nullptr);
  const uint8_t* header = nullptr;
  for (AttributeRecord* r = attribute_record(object_head(slot)->next); r; r = attribute_record(r->next))
    if (r->tag == 'H' && r->size >= 24) header = attribute_data(r);
  ASSERT_NE(header, nullptr) << "the picture's header holds no pegs";
  EXPECT_TRUE(header[6] & 0x80) << "the header does not mark its pegs";
  const double pegs[4] = {-0.75, -1.3125, 0.75, -1.3125};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(int32_t(be32_read(header + 8 + 4 * i)), int32_t(pegs[i] * 131072)) << i;
  const uint16_t aspect = uint16_t(p->state.picture_aspect);
  const auto peg_entry_key = [](SceneRecord* scene) {
    auto* entries = static_cast<uint8_t*>(attribute_find_simple(scene->attributes, 'A', 0x10, nullptr));
    return entries && attribute_header(entries)->size == 36 ? int32_t(be16_read(entries)) : -1;
  };
  EXPECT_EQ(peg_entry_key(l->scene), aspect) << "no peg entry for the field's aspect";
  ASSERT_TRUE(run_steps(menu_entry(&l->window, p->record.rotate, 0)));
  ASSERT_TRUE(run_steps({settled([&] { return p->capture.rotation == 0; })}));
  // The next Record window of the process opens with the rotation this one closes with.
  EXPECT_EQ(p->capture.rotation, 0) << "\"Rotate:\" was not set back to \"None\"";
  ASSERT_TRUE(run_steps(saved_and_reopened("held_pegs", &w)));
  EXPECT_EQ(peg_entry_key(w->xsheet->scene), aspect) << "the peg entry is lost with the save";
  EXPECT_TRUE(stored_picture(w->xsheet->scene, "a1").words == picture.words);
  EXPECT_TRUE(run_steps(closing(&w)));
}

// A capture still waiting for the device's picture when the level window is closed is given up
// with the window: the picture that comes afterwards lands nowhere, and the Record panel opened
// again waits for no capture.
TEST_F(HeldDeviceProgram, ACaptureWaitingWhenTheWindowClosesIsGivenUp) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = record_opening("held_closed", &w, &l, &p);
  steps.push_back(handled());
  for (const Step& s : key_pressed(&l, XK_Return)) steps.push_back(s);  // the capture key
  steps.push_back({[&] { return (p->state.flags & kDisplayCapturePending) != 0; }, 10});
  steps.push_back({[&] {
                     click_gadget_of(&l->window, l->close_button.gadget);
                     return true;
                   }, 5});
  steps.push_back({[&] { return !(l->window.flags & WINDOW_OPEN); }, 10});
  ASSERT_TRUE(run_steps(steps));
  SceneRecord* scene = w->xsheet->scene;
  g_held_camera.shutter_open = true;
  ASSERT_TRUE(wait_idle());
  steps = choice_pick(&w, kXsRecord, 0);
  steps.push_back({[&] {
                     l = w->level_window;
                     p = l && (l->window.flags & WINDOW_OPEN) ? picture_window_of(l) : nullptr;
                     return p && p->record.built && p->picture_window_variant == kVariantRecord;
                   }, 20});
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_FALSE(named(scene, "a1")) << "the capture given up landed in the level";
  EXPECT_EQ(p->state.flags & kDisplayCapturePending, 0u) << "the panel still waits for the capture";
  g_held_camera.shutter_open = false;
  EXPECT_TRUE(closed_without_saving(&w));
}

// "Accumulate" pressed three times over the same drawing, then "Next": the picture is the mean of
// the frames, the drawing itself, word for word the picture captured of it without accumulating.
// Fault: the frames taken by "Accumulate" were blank paper (the raw live frame they copy was
// never given to them), so the capture was blended three quarters towards white: the drawing's
// ink came out at a quarter of its cover.
TEST_F(HeldDeviceProgram, AccumulatedFramesOfOneDrawingGiveThatDrawing) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = two_drawings_captured("held_accumulate", false, &w, &l, &p);
  for (const Step& s : drawing_shown(&p, Drawing::kLeftDark)) steps.push_back(s);
  for (int i = 0; i < 3; ++i) {
    steps.push_back({[&] {
                       click_gadget_of(&l->window, p->record.accumulate.gadget);  // "Accumulate"
                       return true;
                     }, 5});
    steps.push_back(handled());
  }
  steps.push_back({[&] { return p->capture.average_count == 3; }, 10});
  for (const Step& s : key_pressed(&l, XK_space)) steps.push_back(s);  // "Next"
  steps.push_back({[&] { return named(l->scene, "a3"); }, 40});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  g_held_camera.shutter_open = false;
  const Stored plain = stored_picture(l->scene, "a1"), accumulated = stored_picture(l->scene, "a3");
  ASSERT_FALSE(accumulated.words.empty());
  EXPECT_EQ(accumulated.words.front(), plain.words.front()) << "the dark half";
  EXPECT_EQ(accumulated.words.back(), plain.words.back()) << "the light half";
  EXPECT_TRUE(accumulated.words == plain.words) << "the accumulated picture differs from the drawing's";
  EXPECT_TRUE(closed_without_saving(&w));
}

// "Get" on the blank paper under the camera takes that paper for "Subtract paper": a drawing on
// it captured afterwards keeps its ink where the drawing is dark and none where the paper shows.
// Fault: "Get" took blank white instead of the frame (the raw live frame it copies was never given
// to it), so the paper's grey stayed in the picture as ink, as without "Get".
TEST_F(HeldDeviceProgram, ThePaperTakenWithGetIsSubtracted) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = two_drawings_captured("held_paper", false, &w, &l, &p);
  for (const Step& s : drawing_shown(&p, Drawing::kBlank)) steps.push_back(s);
  steps.push_back({[&] {
                     click_gadget_of(&l->window, p->record.paper_get.gadget);  // "Get"
                     return true;
                   }, 5});
  steps.push_back({[&] { return p->capture.paper.buffer != nullptr; }, 10});
  for (const Step& s : drawing_shown(&p, Drawing::kLeftDark)) steps.push_back(s);
  for (const Step& s : key_pressed(&l, XK_space)) steps.push_back(s);  // "Next"
  steps.push_back({[&] { return named(l->scene, "a3"); }, 40});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  g_held_camera.shutter_open = false;
  const Stored plain = stored_picture(l->scene, "a1"), subtracted = stored_picture(l->scene, "a3");
  ASSERT_FALSE(subtracted.words.empty());
  ASSERT_GT(alpha(plain.words.back()), 0u) << "the paper's grey is ink without the paper taken";
  EXPECT_EQ(alpha(subtracted.words.back()), 0u) << "the paper's grey stays as ink";
  EXPECT_GT(alpha(subtracted.words.front()), 128u) << "the drawing's ink is gone";
  EXPECT_TRUE(closed_without_saving(&w));
}

// With "Running picture" off the canvas keeps the picture it has, and "Scan in" brings the one
// under the camera now: a drawing put there long after the last picture was taken shows, and is
// the one captured.
// Fault: the card kept the first frame that came after the last picture was taken, and "Scan in"
// showed that one, the drawing that had lain under the camera then; the capture stored it.
TEST_F(HeldDeviceProgram, ScanInShowsTheDrawingUnderTheCameraNow) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  drawing_place(Drawing::kLeftDark);
  g_held_camera.shutter_open = true;
  std::vector<Step> steps = record_opening("held_scan", &w, &l, &p);
  steps.push_back({[&] { return live_shows(p, Drawing::kLeftDark); }, 20});
  steps.push_back(handled());
  // The next drawing, some seconds later: the camera has sent many pictures of it meanwhile.
  uint32_t sent = 0;
  steps.push_back({[&] {
                     drawing_place(Drawing::kRightDark);
                     sent = g_held_camera.frames_sent.load();
                     return true;
                   }});
  steps.push_back({[&] { return g_held_camera.frames_sent.load() >= sent + 40; }});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(live_shows(p, Drawing::kLeftDark)) << "the canvas followed the camera with the live picture off";
  steps = {{[&] {
              click_gadget_of(&l->window, p->record.scan.gadget);  // "Scan in"
              return true;
            }, 5},
           {[&] { return live_shows(p, Drawing::kRightDark); }, 20}};
  EXPECT_TRUE(run_steps(steps, 4000)) << "Scan in shows the drawing that lay under the camera before";
  // The scan's blanking of the screen ends before anything else is clicked.
  ASSERT_TRUE(run_until([&] { return !(p->state.flags & kRecScanRunning); }));
  ASSERT_TRUE(wait_idle());
  steps = key_pressed(&l, XK_Return);  // the capture key
  steps.push_back({[&] { return named(l->scene, "a1"); }, 40});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  g_held_camera.shutter_open = false;
  const std::optional<Drawing> d = drawing_of(stored_picture(l->scene, "a1"));
  ASSERT_TRUE(d.has_value()) << "the picture is no clean copy of a drawing";
  EXPECT_EQ(int(*d), int(Drawing::kRightDark)) << "the capture stored the drawing that lay there before";
  EXPECT_TRUE(closed_without_saving(&w));
}

}  // namespace
