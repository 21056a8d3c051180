// Capture into the level: the crop around content with its border and aspect rules, the scene's
// peg entries, and the Record variant under Xvfb: a name typed into the level window's name
// field, "Capture", "Next", "Accumulate" and "Scan in" pressed with XTest while a stand-in
// digitizer delivers frames (answering "no new frame" until one is ready), the capture page's
// values changed, and the level filled with items under stepped names.
#include "tests/windows/picture/picture_window_fixture.h"

#include <unistd.h>

#include <cstdlib>

#include <cstring>
#include <string>
#include <vector>

#include "capture/display_panels.h"
#include "capture/picture_registration.h"
#include "foundation/byte_order.h"
#include "gui/gadget_services.h"
#include "gui/message_routing.h"
#include "image/grey_conversions.h"
#include "image/picture_data.h"
#include "scene/attribute_chain.h"
#include "tests/support/image_tools.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"
#include "scene/object_paths.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/capture_into_level.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/record_panel.h"
#include "tests/windows/picture/png_digitizer.h"

namespace {

TEST(CaptureCrop, BorderAspectAndPlacementRules) {
  const int32_t square = 32767;  // the natural aspect of a square frame
  struct Case {
    ContentBounds b;
    int32_t w, h, aspect, border;
    bool keep;
    CaptureCrop want;
  } cases[] = {
      // 200 x 100 of content with 10%: 4 x 10 = 40 is more than 10% of either side.
      {{100, 100, 300, 200}, 1000, 1000, square, 10, false, {80, 80, 240, 140, int32_t(natural_fraction(240, 140))}},
      {{100, 100, 300, 200}, 1000, 1000, square, 0, false, {100, 100, 200, 100, int32_t(natural_fraction(200, 100))}},
      // No content: the pixel at (0, 0) with the frame's aspect.
      {{0, 0, 0, 0}, 640, 480, 37449, 5, false, {0, 0, 1, 1, 37449}},
      // Content at the edge with a border: pushed back inside rather than cut.
      {{0, 0, 50, 50}, 100, 100, square, 20, false, {0, 0, 100, 100, square}},
      {{60, 10, 100, 40}, 100, 100, square, 10, false, {20, 0, 80, 70, int32_t(natural_fraction(80, 70))}},
      // Keep the frame's aspect: the crop widens (or heightens) to the frame's shape.
      {{10, 10, 30, 50}, 200, 100, 43690, 0, true, {0, 10, 80, 40, 43690}},
      {{10, 10, 90, 20}, 200, 100, 43690, 0, true, {10, 0, 80, 40, 43690}},
  };
  for (const Case& c : cases) {
    const CaptureCrop got = capture_crop_fit(c.b, c.w, c.h, c.aspect, c.border, c.keep);
    EXPECT_EQ(got.x0, c.want.x0) << c.b.x0 << "," << c.b.y0 << " border " << c.border;
    EXPECT_EQ(got.y0, c.want.y0) << c.b.x0 << "," << c.b.y0 << " border " << c.border;
    EXPECT_EQ(got.cw, c.want.cw) << c.b.x0 << "," << c.b.y0 << " border " << c.border;
    EXPECT_EQ(got.ch, c.want.ch) << c.b.x0 << "," << c.b.y0 << " border " << c.border;
    EXPECT_EQ(got.aspect, c.want.aspect) << c.b.x0 << "," << c.b.y0 << " border " << c.border;
    EXPECT_LE(got.x0 + got.cw, c.w);
    EXPECT_LE(got.y0 + got.ch, c.h);
  }
}

TEST(CaptureCrop, AnAspectWithPixelsOfItsOwnKeepsThePixelShape) {
  // A 640 x 480 frame shown as 16:9 has pixels 4/3 wide; its left half keeps that shape, so the
  // half is 8:9 wide.
  const int32_t wide = 41943;
  const int32_t half = capture_crop_aspect(640, 480, wide, 320, 480);
  EXPECT_NEAR(double(half) / (65536 - half), 8.0 / 9.0, 0.002);
  // A natural aspect stays natural.
  EXPECT_EQ(capture_crop_aspect(640, 480, 37449, 320, 480), natural_fraction(320, 480));
  // A degenerate crop never divides by zero.
  EXPECT_EQ(capture_crop_aspect(640, 480, wide, 0, 0), wide);
}

TEST(CaptureContent, BoundsOfTheMarkedPixels) {
  std::vector<uint8_t> mask(size_t(8) * 6, 0);
  mask[size_t(1) * 8 + 5] = 64;
  mask[size_t(3) * 8 + 2] = 64 | 1;
  mask[size_t(4) * 8 + 6] = 1;  // bit 0x40 clear: no content
  const ContentBounds b = capture_content_bounds(mask.data(), 8, 6);
  EXPECT_EQ(b.x0, 2);
  EXPECT_EQ(b.y0, 1);
  EXPECT_EQ(b.x1, 6);
  EXPECT_EQ(b.y1, 4);
  std::vector<uint8_t> none(16, 0x80);
  const ContentBounds e = capture_content_bounds(none.data(), 4, 4);
  EXPECT_EQ(e.x1 - e.x0, 0);
}

class CaptureIntoLevelTest : public PictureWindowTest {
 protected:
  bool exists(const char* name) {
    PathContext root = path_context_root(scene_);
    uint32_t code = 0;
    return object_path_parse(&root, name, nullptr, &code, nullptr) != nullptr;
  }
  // The raw pixels of the named item's first picture, w x h; empty when it holds none.
  std::vector<uint32_t> written_pixels(const char* name, int32_t w, int32_t h) {
    PathContext root = path_context_root(scene_);
    uint32_t code = 0;
    ObjectSlot* slot = object_path_parse(&root, name, nullptr, &code, nullptr);
    AttributeRecord* head = slot ? object_head(slot) : nullptr;
    for (AttributeRecord* r = head ? attribute_record(head->next) : nullptr; r; r = attribute_record(r->next))
      if (r->tag == 'F') {
        std::vector<uint32_t> out(size_t(w) * size_t(h), 0);
        picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(r)), out.data(), r->size / 4, w, h,
                              nullptr);
        return out;
      }
    return {};
  }
};

TEST_F(CaptureIntoLevelTest, PegEntriesAreKeptPerAspectElevenAtMost) {
  Pegbar p;
  pegbar_init_bottom(&p);
  for (int32_t k = 0; k < 12; ++k) {
    p.placement.tx = k * 0.25;
    ASSERT_EQ(peg_entry_store(scene_, kPegEntriesFree, uint16_t(30000 + 100 * k), uint16_t(k), p), STATUS_OK);
  }
  auto* data = static_cast<uint8_t*>(attribute_find_simple(scene_->attributes, 'A', kPegEntriesFree, nullptr));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(attribute_header(data)->size, uint32_t(11 * kPegEntryBytes)) << "the oldest was dropped";
  uint16_t ratio = 0;
  Pegbar got;
  EXPECT_FALSE(peg_entry_find(scene_, kPegEntriesFree, 30000, &ratio, &got)) << "the first entry is gone";
  ASSERT_TRUE(peg_entry_find(scene_, kPegEntriesFree, 31104, &ratio, &got)) << "within 4 of 31100";
  EXPECT_EQ(ratio, 11);
  EXPECT_DOUBLE_EQ(got.placement.tx, 11 * 0.25);
  EXPECT_FALSE(peg_entry_find(scene_, kPegEntriesFree, 31105, &ratio, &got)) << "5 away is too far";
  // A known key is overwritten in place: the list keeps its length.
  p.placement.tx = -1;
  ASSERT_EQ(peg_entry_store(scene_, kPegEntriesFree, 30500, 77, p), STATUS_OK);
  data = static_cast<uint8_t*>(attribute_find_simple(scene_->attributes, 'A', kPegEntriesFree, nullptr));
  EXPECT_EQ(attribute_header(data)->size, uint32_t(11 * kPegEntryBytes));
  ASSERT_TRUE(peg_entry_find(scene_, kPegEntriesFree, 30500, &ratio, &got));
  EXPECT_EQ(ratio, 77);
  EXPECT_DOUBLE_EQ(got.placement.tx, -1);
  EXPECT_EQ(attribute_find_simple(scene_->attributes, 'A', kPegEntriesLocked, nullptr), nullptr);
}

TEST_F(CaptureIntoLevelTest, PressedCapturesFillTheLevelWithSteppedNames) {
  // Seven frames from PNG files, a grey square of its own on a white sheet in each.
  constexpr int32_t kW = 48, kH = 36;
  ASSERT_EQ(png_library_load(), STATUS_OK);
  PngDigitizer source;
  source.folder = testing::TempDir() + "capture_frames_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p " + source.folder).c_str()), 0);
  for (int32_t k = 0; k < 7; ++k) {
    std::vector<uint32_t> frame(size_t(kW) * kH, 0xFFFFFFFFu);
    const uint32_t g = uint32_t(20 + 25 * k);
    for (int32_t y = 8; y < 20; ++y)
      for (int32_t x = 10 + k; x < 30 + k; ++x) frame[size_t(y) * kW + size_t(x)] = 0xFF000000u | g << 16 | g << 8 | g;
    ASSERT_TRUE(png_frame_write(source.folder, k, frame, kW, kH));
  }
  source.frames = 0;  // the frames are let out one at a time by the script
  source.client.owner = &source;
  source.client.message = png_digitizer_message;
  source.client.format = kVdigiFormatColour;
  source.client.flags = kVdigiColour;
  source.client.frame_sizes[1] = {kW, kH};
  frame_source_attach(&source.client);
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  RecordPanel& r = w->record;
  ASSERT_TRUE(r.built);
  CaptureParameters& p = w->capture.parameters;
  p.values[kCapZoom] = 255;
  p.values[kCapResolution] = 4000;
  p.values[kCapFieldWidth] = p.values[kCapFieldHeight] = 0;
  p.values[kCapAverage] = 0;
  p.values[kCapWhitePaper] = 1;  // the square is the ink on the sheet
  w->capture.rotation = 0;
  record_running_set(w, 1);
  r.advance_value = NumberValue{kRecAdvance, 1, 9999, 0};
  w->state.capture_client = &source.client;
  level_->item_name[0] = 0;
  input_update(&level_->item_input);
  canvas_refresh(w, kRefreshParameters | kRefreshFrameSize);
  level_window_poll_start(level_);
  // The next PNG frame let out (one only), then waited for until the canvas shows it.
  auto let_out = Step{[&] {
    if (source.frames < 7) ++source.frames;
    return true;
  }, 0};
  auto shown = Step{[&] { return source.next == source.frames && w->state.canvas_map.buffer; }, 5};
  auto press = [&](GadgetRecord& g) {
    return Step{[this, &g] {
      click_gadget(xid(), g);
      return true;
    }, 30};
  };
  std::vector<Step> steps = {{[this] {
                                 xtest_focus(observer_, xid());
                                 return (level_->window.flags & WINDOW_ACTIVE) != 0;
                               }, 10},
                             press(level_->item_input.gadget)};
  for (KeySym k : {XK_f, XK_0, XK_0, XK_1}) steps.push_back({[this, k] {
                                                 key(k);
                                                 return true;
                                               }, 5});
  steps.push_back({[&] { return std::strcmp(level_->item_name, "f001") == 0; }, 5});
  steps.push_back(let_out);
  steps.push_back(shown);
  steps.push_back(press(r.capture.gadget));
  steps.push_back({[&] { return exists("f001"); }});
  // The capture page's values: "Accumulate" adds the live frame, its "Clear" wakes up.
  steps.push_back(let_out);
  steps.push_back(shown);
  steps.push_back(press(r.accumulate.gadget));
  // The click is handled on the window's next pass: wait for it.
  steps.push_back({[&] {
    return w->capture.average_count == 1 && !(r.accu_clear.gadget.flags & GADGET_INACTIVE_LOOK);
  }});
  for (int32_t k = 2; k <= 5; ++k) {
    steps.push_back(let_out);
    steps.push_back(shown);
    steps.push_back(press(r.next.gadget));
    const std::string name = "f00" + std::to_string(k);
    steps.push_back({[&, name] { return exists(name.c_str()); }});
    if (k == 2)
      steps.push_back({[&] {
        // The capture used the accumulation up.
        return w->capture.average_count == 0 && (r.accu_clear.gadget.flags & GADGET_INACTIVE_LOOK);
      }});
  }
  steps.push_back({[&] {
    EXPECT_STREQ(level_->item_name, "f005");
    EXPECT_FALSE(exists("f006"));
    // Each plain capture holds one of the digitizer's frames whole, taken on white paper: frame
    // k's square of 20 x 12 pixels at column 10 + k in ink, the sheet around it transparent (f002
    // mixes in the accumulated frame).
    int32_t last_k = -1;
    for (const char* name : {"f001", "f003", "f004", "f005"}) {
      const std::vector<uint32_t> got = written_pixels(name, kW, kH);
      if (got.size() != size_t(kW) * kH) {
        ADD_FAILURE() << name << " holds no picture of the frame's size";
        continue;
      }
      int32_t left = -1, right = -1;
      for (int32_t x = 0; x < kW; ++x)
        if ((got[size_t(14) * kW + size_t(x)] >> 24) == 0xFF) {
          if (left < 0) left = x;
          right = x;
        }
      const int32_t k = left - 10;
      if (k < 0 || k >= 7) {
        ADD_FAILURE() << name << " square at " << left;
        continue;
      }
      EXPECT_EQ(right - left + 1, 20) << name;
      EXPECT_EQ(got[size_t(14) * kW + size_t(left + 5)], 0xFF000000u) << name << ": the square is ink";
      EXPECT_EQ(got[size_t(2) * kW + 2] >> 24, 0u) << name << ": the sheet";
      EXPECT_EQ(got[size_t(7) * kW + size_t(left + 5)] >> 24, 0u) << name << ": above the square";
      EXPECT_GT(k, last_k) << name << " holds a later frame than the capture before";
      last_k = k;
    }
    EXPECT_GT(screenshot(xid(), "record_variant"), 0);
    return true;
  }});
  // "Running picture" switched off by a click; "Scan in" then waits for one fresh frame.
  steps.push_back({[&] {
    int x, y;
    hit_centre(r.running.gadget, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
    return true;
  }, 30});
  steps.push_back({[&] { return r.running_value.choice == 0 && !w->live.running; }});
  steps.push_back(press(r.scan.gadget));
  // The client waits for a fresh frame.
  steps.push_back({[&] { return (source.client.flags & 0x1400) != 0; }});
  steps.push_back({[&] {
    w->state.capture_client = nullptr;
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  std::system(("rm -rf " + source.folder).c_str());
  png_library_unload();
}

TEST_F(CaptureIntoLevelTest, ANameOfAFolderWritesNothingAndKeepsTheName) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  PathContext root = path_context_root(scene_);
  ASSERT_NE(object_create_at_path("folder", &root, 'D', 0), nullptr);
  frame_source_attach(&w->record.client);
  std::strcpy(level_->item_name, "folder");
  w->capture.average_count = 2;
  EXPECT_EQ(capture_start(w, 1, w->state.flags), STATUS_OK);
  EXPECT_STREQ(level_->item_name, "folder");
  EXPECT_EQ(w->capture.average_count, 2) << "the accumulation is kept";
  std::strcpy(level_->item_name, "pic7");
  EXPECT_EQ(capture_start(w, 2, w->state.flags), STATUS_OK);
  EXPECT_STREQ(level_->item_name, "pic8") << "Next steps the name, then writes";
  EXPECT_TRUE(exists("pic8"));
  EXPECT_FALSE(exists("pic7"));
  w->capture.rotation = 4;
  std::strcpy(level_->item_name, "pic20");
  EXPECT_EQ(capture_start(w, 1, w->state.flags), STATUS_OK);
  EXPECT_FALSE(exists("pic20")) << "no capture while the pegs are configured";
}

}  // namespace

namespace {

TEST_F(CaptureIntoLevelTest, TopBarReferencesAndPlacementTogglesKeepTheirRules) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  TopBar& b = w->top;
  std::strcpy(level_->item_name, "drawing");
  // "Over:" on with an empty name takes the name field's name and resolves it.
  b.over_value.choice = 1;
  EXPECT_EQ(top_bar_command(level_, kTopOver, nullptr), 41487) << "the Over item is there: compose again";
  EXPECT_STREQ(w->state.references[0].name, "drawing");
  EXPECT_NE(w->state.references[0].id, 0u);
  EXPECT_FALSE(b.mix_level.gadget.flags & GADGET_INACTIVE_LOOK);
  EXPECT_TRUE(b.under_name.gadget.flags & GADGET_INACTIVE_LOOK);
  // Off again: the mixing slider goes dim with both references off; the name stays.
  b.over_value.choice = 0;
  top_bar_command(level_, kTopOver, nullptr);
  EXPECT_TRUE(b.mix_level.gadget.flags & GADGET_INACTIVE_LOOK);
  EXPECT_STREQ(w->state.references[0].name, "drawing");
  // One placement toggle lit at a time: a press switches the toggle and puts the others out.
  for (int32_t i : {0, 2, 3}) {
    top_bar_command(level_, uint32_t(i == 0 ? kTopOverPlus : i == 2 ? kTopOnionPlus : kTopOnionAfterPlus), nullptr);
    for (int32_t k = 0; k < kPlusButtons; ++k)
      EXPECT_EQ((b.plus[k].button_flags & BUTTON_ON) != 0, k == i) << "pressed " << i << ", toggle " << k;
  }
  // The onion menus: a toggle lit exactly while its count is not 0.
  b.before_value.choice = 0;
  top_bar_command(level_, kTopOnionBefore, nullptr);
  EXPECT_FALSE(b.onion_before.button_flags & BUTTON_ON);
  b.before_value.choice = 2;
  top_bar_command(level_, kTopOnionBefore, nullptr);
  EXPECT_TRUE(b.onion_before.button_flags & BUTTON_ON);
  EXPECT_EQ(w->state.onion_before, 2);
}

}  // namespace

namespace {

TEST(ReferenceFollowRule, TheLinkRuleStaysWithinTheNameField) {
  struct Case {
    std::string level;
    std::string want;
  } cases[] = {
      {"bg", "////bg/0"},
      {"a/b", "////a?b/0"},  // a slash of the level's name would end the level part
      {std::string(700, 'x'), "////" + std::string(kFollowNameBytes - 1, 'x') + "/0"},
  };
  for (const Case& c : cases) {
    std::vector<char> text(c.level.begin(), c.level.end());
    text.push_back(0);
    ColumnEntry level{};
    level.name = text.data();
    char name[kReferenceNameBytes];
    std::memset(name, 0x55, sizeof name);
    EXPECT_TRUE(reference_follow_rule(&level, name)) << "a level alone is unique";
    EXPECT_EQ(std::string(name), c.want) << c.level.size();
    EXPECT_LT(std::strlen(name), size_t(kReferenceNameBytes));
  }
}

}  // namespace

namespace {

TEST_F(CaptureIntoLevelTest, TheOverFieldsMenuCopiesTheCurrentName) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  std::strcpy(level_->item_name, "drawing");
  w->top.over_value.choice = 1;
  top_bar_command(level_, kTopOver, nullptr);
  std::strcpy(w->state.references[0].name, "elsewhere");
  input_update(&w->top.over_name);
  ASSERT_NE(level_->window.popup_menu, nullptr);
  auto* popup = static_cast<ButtonGadget*>(level_->window.popup_menu->owner);
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return (level_->window.flags & WINDOW_ACTIVE) != 0;
                              }, 10}};
  const GadgetRecord& field = w->top.over_name.gadget;
  for (const Step& s : context_menu_choose(xid(), [&field](int* x, int* y) { hit_centre(field, x, y); }, *popup, 5))
    steps.push_back(s);
  steps.push_back({[&] { return std::strcmp(w->state.references[0].name, "drawing") == 0; }});
  EXPECT_TRUE(run_steps(steps, 4000)) << w->state.references[0].name;
}

}  // namespace

namespace {

// The content box of frames with scattered opaque pixels on a transparent sheet against Pillow,
// and the pegbar of crops against a numpy model.
TEST(CaptureCropModels, ContentBoxesAndCropPegbarsMatchTheModels) {
  if (!pillow_present()) GTEST_SKIP() << "Pillow and numpy are needed";
  struct Frame {
    int32_t w, h;
    std::vector<uint32_t> pixels;
  };
  std::vector<Frame> frames;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int32_t k = 0; k < 6; ++k) {
    Frame f{int32_t(8 + next() % 40), int32_t(6 + next() % 30), {}};
    f.pixels.assign(size_t(f.w) * f.h, 0x00FFFFFFu);
    const int32_t dots = k == 0 ? 0 : int32_t(1 + next() % 12);  // frame 0 has no content
    for (int32_t d = 0; d < dots; ++d) f.pixels[next() % f.pixels.size()] = 0xFF000000u | (next() & 0xFFFFFF);
    frames.push_back(f);
  }
  struct Crop {
    int32_t rect[4], w, h, fraction;
    bool old;
  };
  const Crop crops[] = {
      {{0, 0, 320, 240}, 640, 480, 37449, false},   {{100, 40, 500, 400}, 640, 480, 37449, true},
      {{10, 10, 90, 30}, 200, 100, 41943, true},    {{0, 50, 640, 480}, 640, 480, 41943, false},
      {{320, 0, 640, 480}, 640, 480, 32767, true},
  };
  Pegbar old{-0.8, -1.25, 0.7, -1.3, Similarity{0.125, -0.25, 0.2, 0.9}};
  std::string json = "{\"frames\":[";
  for (size_t k = 0; k < frames.size(); ++k) {
    std::vector<uint32_t> alpha;
    for (uint32_t p : frames[k].pixels) alpha.push_back(p >> 24);
    json += std::string(k ? "," : "") + "{\"w\":" + std::to_string(frames[k].w) + ",\"h\":" +
            std::to_string(frames[k].h) + ",\"alpha\":" + json_list(alpha) + "}";
  }
  json += "],\"crops\":[";
  for (size_t i = 0; i < std::size(crops); ++i) {
    const Crop& c = crops[i];
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s{\"rect\":[%d,%d,%d,%d],\"w\":%d,\"h\":%d,\"fraction\":%d,\"old\":%s}", i ? "," : "", c.rect[0],
                  c.rect[1], c.rect[2], c.rect[3], c.w, c.h, c.fraction,
                  c.old ? "[-0.8,-1.25,0.7,-1.3,0.125,-0.25,0.2,0.9]" : "null");
    json += text;
  }
  const ModelResults model =
      run_numpy_models(source_path("tests/windows/picture/capture_crop_models.py"), json + "]}");
  for (size_t k = 0; k < frames.size(); ++k) {
    const Frame& f = frames[k];
    std::vector<uint8_t> mask(f.pixels.size());
    bytemask_dark_pixels(f.pixels.data(), mask.data(), nullptr, f.w, f.h, 7);
    const ContentBounds b = capture_content_bounds(mask.data(), f.w, f.h);
    const auto found = model.find("bbox " + std::to_string(k) + " frame");
    ASSERT_NE(found, model.end());
    const std::vector<double> want = found->second;
    ASSERT_EQ(want.size(), 4u);
    EXPECT_EQ(b.x0, int32_t(want[0])) << "frame " << k;
    EXPECT_EQ(b.y0, int32_t(want[1])) << "frame " << k;
    EXPECT_EQ(b.x1, int32_t(want[2])) << "frame " << k;
    EXPECT_EQ(b.y1, int32_t(want[3])) << "frame " << k;
  }
  for (size_t i = 0; i < std::size(crops); ++i) {
    const Crop& c = crops[i];
    Pegbar got;
    picture_crop_placement(c.rect, c.w, c.h, c.fraction, c.old ? &old : nullptr, &got);
    const auto found = model.find("pegbar " + std::to_string(i) + " crop");
    ASSERT_NE(found, model.end());
    const std::vector<double>& want = found->second;
    ASSERT_EQ(want.size(), 8u);
    const double values[8] = {got.x0, got.y0, got.x1, got.y1, got.placement.tx, got.placement.ty, got.placement.b,
                              got.placement.a};
    for (int32_t v = 0; v < 8; ++v) EXPECT_NEAR(values[v], want[size_t(v)], 1e-9) << "crop " << i << " value " << v;
  }
}

}  // namespace

namespace {

TEST(CropBorderText, PercentFractionsAndLimits) {
  struct Case {
    const char* text;
    bool read;
    int32_t border;
  } cases[] = {
      {"5%", true, 5}, {"0.05", true, 5}, {"5", true, 63}, {"70%", true, 63}, {"0", true, 0}, {"abc", false, 17},
  };
  for (const Case& c : cases) {
    int32_t border = 17;
    EXPECT_EQ(crop_border_parse(c.text, &border), c.read) << c.text;
    EXPECT_EQ(border, c.border) << c.text;
  }
}

TEST_F(CaptureIntoLevelTest, EncloseStoresTheContentsCropAndActiveCroppingWritesIt) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  RecordPanel& r = w->record;
  ASSERT_NE(r.panels, nullptr);
  record_page_command(w, nullptr, kRecCrop);  // the crop window opens
  CropToContentPanel& p = r.panels->crop_panel;
  ASSERT_TRUE(p.built);
  // "Crop enabled" on, no border: the content of a 64 x 32 frame is a black square at (16, 8);
  // with the capture's first values (drawings on white paper) the white sheet is transparent.
  p.box_values[2].choice = 1;
  r.panels->crop.options &= ~0x3Fu;
  record_crop_sync(w);
  EXPECT_TRUE(r.crop.button_flags & BUTTON_ON) << "the page's Crop toggle follows";
  constexpr int32_t kW = 64, kH = 32;
  w->state.picture_width = kW;
  w->state.picture_height = kH;
  w->state.canvas_map.requested = kW * kH;
  uint32_t* c = pixmap_reserve(&w->state.canvas_map);
  ASSERT_NE(c, nullptr);
  std::fill(c, c + kW * kH, 0xFFFFFFFFu);
  for (int32_t y = 8; y < 24; ++y)
    for (int32_t x = 16; x < 32; ++x) c[y * kW + x] = 0xFF000000u;
  MessageRecord enclose{};
  enclose.target = &p.window;
  enclose.code = MSG_CHANGED;
  payload_put_u32(&enclose, kCropEnclose, 0);
  EXPECT_EQ(crop_panel_handler(&enclose), 0);
  // The capture's sharpening softens the square's rim, which may fall below the content
  // threshold: the stored rectangle lies on the square, at most a pixel inside each edge.
  const int32_t x0 = w->capture.crop[0] * kW / 16384, y0 = w->capture.crop[1] * kH / 16384;
  const int32_t x1 = w->capture.crop[2] * kW / 16384, y1 = w->capture.crop[3] * kH / 16384;
  EXPECT_TRUE(x0 >= 16 && x0 <= 17) << x0;
  EXPECT_TRUE(y0 >= 8 && y0 <= 9) << y0;
  EXPECT_TRUE(x1 >= 31 && x1 <= 32) << x1;
  EXPECT_TRUE(y1 >= 23 && y1 <= 24) << y1;
  // The stored rectangle crops the next capture.
  w->state.flags &= ~kDisplayEnclosePass;
  std::strcpy(level_->item_name, "cropped");
  ASSERT_EQ(capture_into_level(w), STATUS_OK);
  PathContext root = path_context_root(scene_);
  uint32_t code = 0;
  ObjectSlot* slot = object_path_parse(&root, "cropped", nullptr, &code, nullptr);
  ASSERT_NE(slot, nullptr);
  auto* header = static_cast<const uint8_t*>(attribute_find(slot->head, 'H', 0, nullptr));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(be16_read(header), x1 - x0);
  EXPECT_EQ(be16_read(header + 2), y1 - y0);
  // Active cropping on a frame without content writes the one pixel at (0, 0).
  p.box_values[3].choice = 1;
  record_crop_sync(w);
  std::fill(c, c + kW * kH, 0xFFFFFFFFu);
  std::strcpy(level_->item_name, "empty");
  ASSERT_EQ(capture_into_level(w), STATUS_OK);
  slot = object_path_parse(&root, "empty", nullptr, &code, nullptr);
  ASSERT_NE(slot, nullptr);
  header = static_cast<const uint8_t*>(attribute_find(slot->head, 'H', 0, nullptr));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(be16_read(header), 1);
  EXPECT_EQ(be16_read(header + 2), 1);
  EXPECT_EQ(w->capture.crop[2], 16384) << "active cropping leaves the stored rectangle whole";
  // A stored rectangle of no width or height (as a settings file may give) keeps one pixel.
  p.box_values[3].choice = 0;
  record_crop_sync(w);
  w->capture.crop[0] = w->capture.crop[2] = 8192;
  w->capture.crop[1] = 100;
  w->capture.crop[3] = 16384;
  std::strcpy(level_->item_name, "sliver");
  ASSERT_EQ(capture_into_level(w), STATUS_OK);
  slot = object_path_parse(&root, "sliver", nullptr, &code, nullptr);
  ASSERT_NE(slot, nullptr);
  header = static_cast<const uint8_t*>(attribute_find(slot->head, 'H', 0, nullptr));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(be16_read(header), 1);
  EXPECT_EQ(be16_read(header + 2), kH);
}

}  // namespace

namespace {

TEST_F(CaptureIntoLevelTest, MaskChangesUndoAndFeedbackExchangesTheParameters) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  CaptureState& c = w->capture;
  ASSERT_EQ(bitmask_alloc(&c.clip_mask, w->state.picture_width, w->state.picture_height), STATUS_OK);
  auto bit = [&c](int32_t x, int32_t y) {
    const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(c.clip_mask.buffer) +
                                                        int64_t(y) * c.clip_mask.row_stride);
    return (row[x >> 5] >> (x & 31)) & 1;
  };
  reinterpret_cast<uint32_t*>(c.clip_mask.buffer)[0] = 0x5;  // pixels 0 and 2 of the first row
  record_page_command(w, nullptr, kRecMaskInvert);
  EXPECT_EQ(bit(0, 0), 0u);
  EXPECT_EQ(bit(1, 0), 1u);
  record_page_command(w, nullptr, kRecMaskUndo);
  EXPECT_EQ(bit(0, 0), 1u) << "the invert is undone";
  EXPECT_EQ(bit(1, 0), 0u);
  record_page_command(w, nullptr, kRecMaskClear);
  EXPECT_EQ(c.clip_mask.buffer, nullptr);
  record_page_command(w, nullptr, kRecMaskUndo);
  ASSERT_NE(c.clip_mask.buffer, nullptr) << "the clear is undone";
  EXPECT_EQ(bit(2, 0), 1u);
  // "Feedback from items" keeps the device's values and gives them back when it goes off.
  RecordPanel& r = w->record;
  // A digitizer's key (without one the device's values are the feedback set itself).
  c.device_tag = make_tag("DEVC");
  c.parameters.values[kCapBrightness] = 321;
  r.feedback_value.choice = 1;
  record_page_command(w, nullptr, kRecFeedback);
  EXPECT_TRUE(w->state.flags & kDisplayItemSource);
  c.parameters.values[kCapBrightness] = 17;  // changed while the items feed the capture
  r.feedback_value.choice = 0;
  record_page_command(w, nullptr, kRecFeedback);
  EXPECT_FALSE(w->state.flags & kDisplayItemSource);
  EXPECT_EQ(c.parameters.values[kCapBrightness], 321);
  r.feedback_value.choice = 1;
  record_page_command(w, nullptr, kRecFeedback);
  EXPECT_EQ(c.parameters.values[kCapBrightness], 17) << "the items' own values come back too";
}

}  // namespace
