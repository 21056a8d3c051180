// The chroma-key dialog: the luminance window moved with a picked colour, a pick that only
// switches its slot on, and the dialog under Xvfb over the Record variant fed by the stand-in
// digitizer: opened from the capture page, its slots chosen and switched with clicks, and a key
// colour picked with the pick key into each of the four slots from a live frame, checked
// against a numpy model of the frame.
#include "tests/windows/picture/picture_window_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/capture_parameters.h"
#include "capture/capture_settings_files.h"
#include "display/png_glue.h"
#include "foundation/text_tables.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/message_routing.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"
#include "tests/windows/picture/png_digitizer.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/chroma_key_dialog.h"
#include "windows/picture/chroma_key_memory.h"
#include "windows/picture/record_panel.h"

namespace {

// Each row moves a luminance window along with the key. The distances from the key to both ends
// carry over to the picked luminance: key 100 in 80 to 140 lies 20 above the low end and 40 below
// the high one, so a pick of 50 gives 30 to 90. A result that leaves 0 to 255 is shifted back
// whole: key 253 in 32 to 255 with a pick of 20 gives -201 to 22, which becomes 0 to 223. A key
// outside its window counts as the nearer end, so key 200 acts as 140 and a pick of 100 gives 40
// to 100.
TEST(ChromaLumaWindow, MovesWithThePickedLuminanceInsideTheByteRange) {
  const struct {
    const char* what;
    int32_t key, picked, low, high, want_low, want_high;
  } cases[] = {
      {"distances kept", 100, 50, 80, 140, 30, 90},
      {"shifted up from 0 keeping its width", 253, 20, 32, 255, 0, 223},
      {"shifted down from 255", 100, 240, 80, 140, 195, 255},
      {"a key above its window", 200, 100, 80, 140, 40, 100},
      {"a key below its window", 50, 100, 80, 140, 100, 160},
  };
  for (const auto& c : cases) {
    int32_t low = c.low, high = c.high;
    chroma_luma_window_move(c.key, c.picked, &low, &high);
    EXPECT_EQ(low, c.want_low) << c.what;
    EXPECT_EQ(high, c.want_high) << c.what;
  }
  // The luminance is a quarter of red, an eighth of blue, and half the sum of green and a quarter
  // of green, each division dropping its remainder. White therefore gives 63 + 31 + 159 = 253 and
  // not 255.
  EXPECT_EQ(chroma_luminance(0xFFFFFFFF), 253);
  EXPECT_EQ(chroma_luminance(0xFF102030), 4 + 6 + (32 + 8) / 2);
}

// Holds a window record that is all zeros and was never opened, which is enough for the pick logic
// because it works on the record and a frame buffer. The memory comes from calloc, so it is
// released with free, and a test has to check the pointer before using it.
struct PickWindow {
  PictureWindow* w = static_cast<PictureWindow*>(std::calloc(1, sizeof(PictureWindow)));
  ~PickWindow() { std::free(w); }
};

TEST(ChromaKeyPick, TheShownColourOnlySwitchesItsSlotOnAndAPointOutsideChangesNothing) {
  PickWindow pw;
  PictureWindow* w = pw.w;
  ASSERT_NE(w, nullptr);
  // The right and bottom edges are exclusive: x runs over 10 and 11 and y is 20 alone. The frame
  // buffer starts at the rectangle's corner, so frame[0] is point (10, 20) and frame[1] is point
  // (11, 20).
  w->state.view_visible = {10, 20, 12, 21};  // two pixels of one row
  ChromaKeyDialog& d = w->chroma_dialog;
  d.slot = 2;
  ChromaKey& key = w->capture.chroma.keys[2];
  key = ChromaKey{0xFF204060, 48, 10, 30, 127, 255};
  // Sliders 0 to 2 hold red, green and blue, and 4 and 5 the luminance minimum and maximum.
  // Together they show 0x204060, the colour of frame[0]. The top byte of that frame word is 0
  // while the key's is 0xFF, so the match must depend on the colour bytes alone.
  d.slider_values[0].position = 0x20, d.slider_values[1].position = 0x40, d.slider_values[2].position = 0x60;
  d.slider_values[4].position = 10, d.slider_values[5].position = 30;
  const uint32_t frame[2] = {0x00204060, 0xFFF0F0F0};
  d.pick_x = 10, d.pick_y = 20;
  chroma_key_pick(w, frame);
  // Slot index 2 owns bit 1 << 2, which is 0x4. The luminance window stays at 10 to 30 because the
  // picked colour equals the shown one.
  EXPECT_EQ(w->capture.chroma.flags, 0x4) << "the slot is switched on";
  EXPECT_EQ(key.luma_min, 10);
  EXPECT_EQ(key.luma_max, 30);

  // The flags are cleared first so that a slot wrongly switched on by an outside point would show.
  // The points lie on the exclusive right edge, one pixel left of the frame, and on the exclusive
  // bottom edge.
  w->capture.chroma.flags = 0;
  for (const auto& point : {std::pair{12, 20}, std::pair{9, 20}, std::pair{10, 21}}) {
    d.pick_x = point.first, d.pick_y = point.second;
    chroma_key_pick(w, frame);
    EXPECT_EQ(w->capture.chroma.flags, 0) << point.first << "," << point.second << " lies outside the frame";
    EXPECT_EQ(key.colour, 0xFF204060u);
  }

  d.pick_x = 11, d.pick_y = 20;
  chroma_key_pick(w, frame);
  // The frame word is stored with its colour bytes as the new key, and the pick has to bring the
  // sliders and the number fields along, since both display the same values.
  EXPECT_EQ(key.colour, 0xFFF0F0F0u);
  EXPECT_EQ(d.slider_values[0].position, 0xF0u) << "the sliders show the picked colour";
  EXPECT_EQ(d.field_values[2].magnitude, 0xF0u);
  EXPECT_EQ(w->capture.chroma.flags, 0x4);
}

// Opens the capture variant of the level window before building the dialog, because the dialog
// lives inside the PictureWindow record and takes its key settings from there. Tests that need the
// settings changed before the build call the two steps themselves.
class ChromaKeyDialogTest : public PictureWindowTest {
 protected:
  // The Record variant with the dialog open over it; null when either cannot be had.
  PictureWindow* dialog_opened() {
    if (open(kLevelModeCapture) != STATUS_OK) return nullptr;
    PictureWindow* w = window();
    return w && chroma_key_dialog_build(w, 0) == STATUS_OK ? w : nullptr;
  }
};

// At this size red reaches at most 63 * 4 = 252 and green 47 * 5 = 235, so neither overflows its
// byte in test_frame_word. A larger frame would let red spill into the alpha byte.
constexpr int32_t kFrameW = 64, kFrameH = 48;

// Red gives the column and green the row, so no two points share a colour and a pick that reads
// the wrong pixel is noticed. Point (2, 2) becomes red 8, green 10 and blue 4 + 14 = 18, which is
// 0xFF080A12.
uint32_t test_frame_word(int32_t x, int32_t y) {
  return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | uint32_t((x * y + 7 * x) & 0xFF);
}

TEST_F(ChromaKeyDialogTest, SlotsChosenWithClicksTakeTheirKeyColoursFromTheLiveFrame) {
  ASSERT_EQ(png_library_load(), STATUS_OK);
  std::vector<uint32_t> frame(size_t(kFrameW) * kFrameH);
  for (int32_t y = 0; y < kFrameH; ++y)
    for (int32_t x = 0; x < kFrameW; ++x) frame[size_t(y) * kFrameW + x] = test_frame_word(x, y);
  PngDigitizer dig;
  // The process id in the name keeps test processes running at the same time from sharing a frame
  // folder.
  dig.folder = testing::TempDir() + "chroma_frames_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p " + dig.folder).c_str()), 0);
  ASSERT_TRUE(png_frame_write(dig.folder, 0, frame, kFrameW, kFrameH));
  dig.frames = 1;
  dig.client.owner = &dig;
  dig.client.message = png_digitizer_message;
  dig.client.format = kVdigiFormatColour;
  dig.client.flags = kVdigiColour;
  dig.client.frame_sizes[1] = {kFrameW, kFrameH};

  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  CaptureParameters& p = w->capture.parameters;
  p.values[kCapZoom] = 255;
  p.values[kCapResolution] = 4000;
  p.values[kCapFieldAspect] = 37449 - 100;
  p.values[kCapFieldWidth] = p.values[kCapFieldHeight] = 0;
  p.values[kCapAverage] = 0;
  p.values[kCapTransparency] = 0;
  w->capture.rotation = 0;
  record_running_set(w, 1);
  w->state.capture_client = &dig.client;
  // The refresh comes after the parameters, the rotation and the client are set, so that it works
  // from the finished set-up.
  canvas_refresh(w, kRefreshParameters | kRefreshFrameSize);
  ChromaKeyDialog& d = w->chroma_dialog;
  ChromaKeySettings& keys = w->capture.chroma;
  EXPECT_EQ(keys.flags, 0) << "a fresh display setting starts with the key off";
  // The starting key is white, whose luminance is 253, with a window from 32 to 255. The first
  // pick moves that window: (2, 2) has luminance 2 + 6 + 2 = 10, so 32 to 255 turns into -211 to
  // 12 and is shifted up to 0 to 223.
  EXPECT_EQ(keys.keys[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(keys.keys[0].threshold, 48);
  EXPECT_EQ(keys.keys[0].luma_min, 32);
  EXPECT_EQ(keys.keys[0].luma_max, 255);
  EXPECT_EQ(keys.keys[0].softness, 127);

  // The window id is looked up at each call and not stored here, because the dialog is only opened
  // later by one of the steps.
  auto dialog_xid = [&] { return d.window.platform.x_window; };
  // Picture points picked into slots 1 to 4: dark, bright, middle, and a corner.
  const int32_t points[4][2] = {{2, 2}, {60, 44}, {31, 23}, {63, 0}};
  // Keeps what the dialog showed just before a pick, together with the point the pick then used.
  // The new luminance window depends on the old colour and window, so the model needs both as
  // input.
  struct Shown {
    uint32_t colour;
    int32_t low, high;
    int32_t x, y;
  };
  std::vector<Shown> shown_before(4);
  std::string json = "{\"cases\":[";

  // The steps are only collected here and run in run_steps below. They hold references to the
  // locals of this test, which therefore have to stay alive until then.
  std::vector<Step> steps;
  // Waits until the digitizer has moved past its first frame and the canvas has a buffer, since a
  // pick needs a picture to read from.
  steps.push_back({[&] { return dig.next >= 1 && w->state.canvas_map.buffer; }, 10});
  steps.push_back({[&] {
                     click_gadget(xid(), w->record.chroma.gadget);
                     return true;
                   }});
  // Waits for the open flag too, because the clicks that follow are sent to the dialog's own
  // window.
  steps.push_back({[&] { return chroma_key_dialog_open(w) && (d.window.flags & WINDOW_OPEN); }, 20});
  steps.push_back({[&] {
    EXPECT_FALSE(w->record.chroma.button_flags & BUTTON_ON) << "the toggle shows the key, which is off";
    for (ButtonGadget& b : d.slots) EXPECT_TRUE(b.gadget.flags & GADGET_INACTIVE_LOOK) << "slots wait for the key";
    EXPECT_TRUE(d.sliders[0].gadget.flags & GADGET_INACTIVE_LOOK);
    click_gadget(dialog_xid(), d.enable.gadget);
    return true;
  }});
  steps.push_back({[&] { return (keys.flags & kChromaSwitch) != 0; }, 10});
  steps.push_back({[&] {
    // The toggle on the capture page lights only when the switch and at least one slot are on. The
    // switch alone wakes the slot buttons, while the sliders also need the current slot to be on.
    EXPECT_FALSE(w->record.chroma.button_flags & BUTTON_ON) << "no slot is active yet";
    EXPECT_FALSE(d.slots[1].gadget.flags & GADGET_INACTIVE_LOOK);
    EXPECT_TRUE(d.sliders[0].gadget.flags & GADGET_INACTIVE_LOOK) << "slot 1 itself is still off";
    return true;
  }});
  // Slot 1 is already current when the dialog opens, so it needs just the click that switches it
  // on; the others need one click to select and a second to switch on. The steps copy k, because
  // the loop has ended by the time they run.
  for (int32_t k = 0; k < 4; ++k) {
    if (k != 0) {
      // A click on another slot only selects it.
      steps.push_back({[&, k] {
        click_gadget(dialog_xid(), d.slots[k].gadget);
        return true;
      }});
      steps.push_back({[&, k] { return d.slot == k; }, 10});
      steps.push_back({[&, k] {
        EXPECT_FALSE(keys.flags & (1u << k)) << "a click on another slot only selects it";
        EXPECT_TRUE(d.slots[k].button_flags & BUTTON_ON);
        EXPECT_FALSE(d.slots[k - 1].button_flags & BUTTON_ON);
        return true;
      }});
    }
    // A click on the current slot switches it on.
    steps.push_back({[&, k] {
      click_gadget(dialog_xid(), d.slots[k].gadget);
      return true;
    }});
    steps.push_back({[&, k] { return (keys.flags & (1u << k)) != 0; }, 10});
    steps.push_back({[&, k] {
      EXPECT_TRUE(w->record.chroma.button_flags & BUTTON_ON) << "the key is in effect";
      EXPECT_FALSE(d.sliders[0].gadget.flags & GADGET_INACTIVE_LOOK) << "slot " << k;
      // The colour is put together from the three sliders, so the model starts from what the
      // dialog displays. It has to be read before the pick, which overwrites these values.
      shown_before[size_t(k)] = Shown{0xFF000000u | d.slider_values[0].position << 16 | d.slider_values[1].position << 8 |
                                          d.slider_values[2].position,
                                      int32_t(d.slider_values[4].position), int32_t(d.slider_values[5].position), 0, 0};
      // The clicks before this went to the dialog, so the focus is moved back to the picture
      // window, which has to receive the pick key.
      xtest_focus(observer_, xid());
      const Rect r = view_picture_rect(&w->canvas_view);
      // Aims at the middle of the frame pixel at whatever size the picture is shown. With a view
      // 128 wide starting at 0, column 2 gives 5 * 128 / 128 = 5, inside the screen pixels 4 and 5
      // that it covers. Multiplying before dividing keeps the precision.
      const int32_t x = r.x1 + ((2 * points[k][0] + 1) * (r.x2 - r.x1)) / (2 * kFrameW);
      const int32_t y = r.y1 + ((2 * points[k][1] + 1) * (r.y2 - r.y1)) / (2 * kFrameH);
      xtest_move_to(observer_, xid(), x, y);
      return true;
    }, 10});
    steps.push_back({[&] {
      key(XK_g);
      return true;
    }});
    steps.push_back({[&, k] {
      // The key press only requests the pick, so the step waits until nothing is pending and the
      // colour has left its starting white. White cannot be a picked colour here, because red in
      // the test frame never exceeds 252.
      if (d.chroma_pick_pending || keys.keys[k].colour == 0xFFFFFFFFu) return false;
      // Records the point really used, which may be one pixel off the target. The model then reads
      // the same pixel as the dialog, and the tolerance below cannot spoil the comparison.
      shown_before[size_t(k)].x = d.pick_x;
      shown_before[size_t(k)].y = d.pick_y;
      EXPECT_NEAR(d.pick_x, points[k][0], 1) << "slot " << k;
      EXPECT_NEAR(d.pick_y, points[k][1], 1) << "slot " << k;
      return true;
    }, 5});
  }
  steps.push_back({[&] {
    EXPECT_GT(screenshot(d.window.platform.x_window, "chroma_key_dialog"), 0);
    // The luminance minimum dragged above the maximum takes the maximum along.
    d.slider_values[4].position = 250;
    // The slider has been set by hand, so the change message is delivered straight to the handler,
    // which reads the new position from the slider value. It applies to slot 4, the last one
    // selected, hence keys[3].
    MessageRecord m{};
    m.target = reinterpret_cast<WindowRecord*>(&d.window);
    m.code = MSG_CHANGED;
    payload_put_u32(&m, kChromaLumaMin, 0);
    chroma_key_dialog_event(&m);
    EXPECT_EQ(d.slider_values[5].position, 250u);
    EXPECT_EQ(keys.keys[3].luma_max, 250);
    EXPECT_EQ(keys.keys[3].luma_min, 250);
    click_gadget(dialog_xid(), d.close.gadget);
    return true;
  }});
  ChromaKeySettings got{};
  // The settings are copied out and the client is detached while the window still exists. After
  // run_steps the checks use only this copy and shown_before, not w, d or keys.
  steps.push_back({[&] {
    if (chroma_key_dialog_open(w)) return false;
    got = keys;  // the window closes with the script
    w->state.capture_client = nullptr;
    return true;
  }, 5});
  ASSERT_TRUE(run_steps(steps));

  for (int32_t k = 0; k < 4; ++k) {
    const Shown& s = shown_before[size_t(k)];
    // Each case carries the whole frame, its width, the picked point and the values shown before,
    // so the model can work out the pick without any result from the dialog.
    json += std::string(k ? "," : "") + "{\"name\":\"slot" + std::to_string(k + 1) + "\",\"width\":" +
            std::to_string(kFrameW) + ",\"frame\":" + json_list(frame) + ",\"point\":[" + std::to_string(s.x) + "," +
            std::to_string(s.y) + "],\"shown\":[" + std::to_string(s.colour) + "," + std::to_string(s.low) + "," +
            std::to_string(s.high) + "]}";
  }
  const ModelResults model = run_numpy_models(source_path("tests/windows/picture/chroma_pick_model.py"), json + "]}");
  for (int32_t k = 0; k < 4; ++k) {
    // Results are looked up by case number and slot name, such as "pick 0 slot1". Each holds three
    // values: the colour, the luminance minimum and the maximum.
    const std::string name = "pick " + std::to_string(k) + " slot" + std::to_string(k + 1);
    const auto found = model.find(name);
    ASSERT_NE(found, model.end()) << name;
    ASSERT_EQ(found->second.size(), 3u);
    EXPECT_EQ(got.keys[k].colour, uint32_t(found->second[0])) << name;
    if (k == 3) continue;  // its window was dragged afterwards
    EXPECT_EQ(got.keys[k].luma_min, int32_t(found->second[1])) << name;
    EXPECT_EQ(got.keys[k].luma_max, int32_t(found->second[2])) << name;
  }
  // The low four bits are the four slots, and the remaining 0x80 is the main switch.
  EXPECT_EQ(got.flags, 0x8F);

  // Closing stored the keys in the display settings: a fresh restore finds them.
  ChromaKeyMemory memory{};
  ChromaKeyValues values{};
  // The memory starts zeroed, so the switch and slots found on below can only come from the stored
  // settings. Slot 4 is included with its dragged maximum of 250.
  chroma_key_restore(&memory, &values, 1280, 1024, 0, 0);
  EXPECT_TRUE(memory.dialog_switch);
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_TRUE(memory.slots[k].on) << k;
    EXPECT_EQ(memory.slots[k].colour, got.keys[k].colour) << k;
    EXPECT_EQ(memory.slots[k].luma_max, got.keys[k].luma_max) << k;
  }
  std::system(("rm -rf " + dig.folder).c_str());
  png_library_unload();
}

}  // namespace

namespace {

// "Switch off all" clears the key and every slot, unlights the capture page's toggle and greys
// the slot buttons; the luminance maximum dragged below the minimum takes the minimum along.
TEST_F(ChromaKeyDialogTest, SwitchOffAllClearsTheKeyAndEverySlot) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  ChromaKeySettings& keys = w->capture.chroma;
  // Slots 1 and 3 are on. The flags are set before the build so that the dialog and the toggle
  // start out from them.
  keys.flags = kChromaSwitch | 0x5;
  ASSERT_EQ(chroma_key_dialog_build(w, 0), STATUS_OK);
  ChromaKeyDialog& d = w->chroma_dialog;
  EXPECT_TRUE(w->record.chroma.button_flags & BUTTON_ON) << "the key is in effect";
  std::vector<Step> steps = activate(&d.window);
  steps.push_back({[&] {
    // Slot 1 is current, so its key takes the change. From a minimum of 32, a maximum of 10 would
    // leave the window upside down, so both end at 10.
    d.slider_values[5].position = 10;
    MessageRecord m{};
    m.target = reinterpret_cast<WindowRecord*>(&d.window);
    m.code = MSG_CHANGED;
    payload_put_u32(&m, kChromaLumaMax, 0);
    chroma_key_dialog_event(&m);
    EXPECT_EQ(d.slider_values[4].position, 10u);
    EXPECT_EQ(keys.keys[0].luma_min, 10);
    EXPECT_EQ(keys.keys[0].luma_max, 10);
    click_gadget(d.window.platform.x_window, d.off_all.gadget);
    return true;
  }, 10});
  // Waits for the whole word to become zero: the two slot bits have to go along with the main
  // switch, otherwise switching the key on again would bring the slots back.
  steps.push_back({[&] { return keys.flags == 0; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(d.enable_value.choice, 0u);
    EXPECT_FALSE(w->record.chroma.button_flags & BUTTON_ON);
    for (ButtonGadget& b : d.slots) EXPECT_TRUE(b.gadget.flags & GADGET_INACTIVE_LOOK);
    EXPECT_TRUE(d.sliders[0].gadget.flags & GADGET_INACTIVE_LOOK);
    chroma_key_dialog_close_if_open(w, 0);
    EXPECT_FALSE(chroma_key_dialog_open(w));
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// Capture settings read from a file bring their keys to the "Chroma key" toggle and to the open
// dialog's gadgets.
TEST_F(ChromaKeyDialogTest, KeysReadFromASettingsFileReachTheToggleAndTheDialog) {
  PictureWindow* w = dialog_opened();
  ASSERT_NE(w, nullptr);
  ChromaKeyDialog& d = w->chroma_dialog;
  EXPECT_FALSE(w->record.chroma.button_flags & BUTTON_ON);
  // What the file's 'K' block put into the settings.
  w->capture.chroma.flags = kChromaSwitch | 0x1;
  w->capture.chroma.keys[0] = ChromaKey{0xFF40A020, 30, 5, 200, 64, 128};
  CaptureSettingsValues values{};
  values.found = kFoundChroma;
  // The values passed along only mark that a chroma block was found. The keys themselves are
  // already in the window's capture settings, and the callback has to carry them from there to the
  // gadgets.
  w->record.files.loaded(&w->record.files, &values);
  EXPECT_TRUE(w->record.chroma.button_flags & BUTTON_ON);
  EXPECT_EQ(d.enable_value.choice, 1u);
  // From the colour 0xFF40A020, red 0x40 is checked on a slider and green 0xA0 in a number field,
  // so that both kinds of gadget are seen to be refreshed. Slider 5 shows the maximum of 200.
  EXPECT_EQ(d.slider_values[0].position, 0x40u);
  EXPECT_EQ(d.field_values[1].magnitude, 0xA0u);
  EXPECT_EQ(d.slider_values[5].position, 200u);
  EXPECT_FALSE(d.sliders[0].gadget.flags & GADGET_INACTIVE_LOOK) << "slot 1 is active";
  chroma_key_dialog_close_if_open(w, 0);
}

}  // namespace

namespace {

// Every text of the dialog is the base text its key names, so a language file that translates
// the key reaches the dialog; the English texts are the dialog's own.
TEST_F(ChromaKeyDialogTest, ItsTextsAreTheBaseTextsOfTheirKeys) {
  PictureWindow* w = dialog_opened();
  ASSERT_NE(w, nullptr);
  ChromaKeyDialog& d = w->chroma_dialog;
  // Looks up a key's text in two stages: the key table gives the key's number, and the number
  // gives the base text. An entry without text ends the table, and an unknown key returns null.
  auto keyed = [](const char* key) -> const char* {
    for (const TextTableEntry* e = kBaseKeyTable; e->text; ++e)
      if (std::string(e->text) == key) return base_text_by_id(e->number);
    return nullptr;
  };
  const struct {
    const char* key;
    const char* english;
    const void* shown;
  } texts[] = {
      {"ckey_headline", "Chrominance to transparency", d.window.title},
      {"ckey_on", "Chroma key enabled", d.enable_value.source},
      {"ckey_off_all", "Switch off all", d.off_all_value.source},
      {"paint_red", "Red:", d.label_values[0].source},
      {"paint_green", "Green:", d.label_values[1].source},
      {"paint_blue", "Blue:", d.label_values[2].source},
      {"ckey_c_thres", "Chrominance threshold:", d.label_values[3].source},
      {"ckey_l_min", "Luminance minimum:", d.label_values[4].source},
      {"ckey_l_max", "Luminance maximum:", d.label_values[5].source},
      {"ckey_softness", "Softness:", d.label_values[6].source},
      {"ckey_removal", "Color removal:", d.label_values[7].source},
      {"close", "Close", d.close_value.source},
  };
  for (const auto& t : texts) {
    const char* text = keyed(t.key);
    ASSERT_NE(text, nullptr) << t.key;
    EXPECT_STREQ(text, t.english) << t.key;
    // Compares addresses and not characters. A copy of the same English words inside the dialog
    // would pass the comparison above but would not follow a translation of the key.
    EXPECT_EQ(static_cast<const void*>(text), t.shown) << t.key << " is the text the dialog shows";
  }
  chroma_key_dialog_close(w, 0);
}

// The dialog's key opens it over the level window; a close request closes it.
TEST_F(ChromaKeyDialogTest, TheDialogKeyOpensItOverTheLevelWindow) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  ChromaKeyDialog& d = w->chroma_dialog;
  std::vector<Step> steps = activate(&level_->window);
  steps.push_back({[&] {
    key(XK_k);  // vdigi_chromakey_window
    return true;
  }, 10});
  steps.push_back({[&] { return chroma_key_dialog_open(w); }, 20});
  steps.push_back({[&] {
    const WindowRecord& l = level_->window;
    EXPECT_EQ(d.window.owner, &level_->window);
    // Halving odd widths drops the remainder, so the two centres may differ by one pixel.
    // Vertically the dialog's bottom edge has to sit exactly 10 pixels above the level window's.
    EXPECT_NEAR(d.window.x + d.window.width / 2, l.x + l.width / 2, 1) << "centred over the level window";
    EXPECT_EQ(d.window.y + d.window.height, l.y + l.height - 10);
    MessageRecord m{};
    m.target = reinterpret_cast<WindowRecord*>(&d.window);
    m.code = MSG_CLOSE_REQUEST;
    chroma_key_dialog_event(&m);
    EXPECT_FALSE(chroma_key_dialog_open(w));
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// Reads pixels back through the observer's own connection to the X server, so the tests judge what
// is really on the screen and not what the gadget records claim.
class ChromaKeySwatchTest : public PictureWindowTest {
 protected:
  // The colours (0xRRGGBB) a gadget of the dialog shows on the server.
  std::vector<uint32_t> shown_words(Window window, const Rect& r) {
    // Drawing requests may still be queued on the application's connection. XSync sends them and
    // waits until the server has handled them; without it the observer could read the picture from
    // before the drawing.
    XSync(g_display.main.display, False);
    std::vector<uint32_t> out;
    XImage* image =
        XGetImage(observer_, window, r.x1, r.y1, unsigned(r.x2 - r.x1), unsigned(r.y2 - r.y1), AllPlanes, ZPixmap);
    // An image that cannot be read gives an empty list, which then fails the checks that expect
    // more than 20 matching pixels.
    if (!image) return out;
    for (int y = 0; y < r.y2 - r.y1; ++y)
      for (int x = 0; x < r.x2 - r.x1; ++x) out.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }
};

// At the richer looks each slot button shows its key colour while the slot is on, and its "Off"
// label while it is off; a new key colour shows at once.
TEST_F(ChromaKeySwatchTest, ActiveSlotsShowTheirKeyColourAndInactiveOnesTheirLabel) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  ChromaKeySettings& keys = w->capture.chroma;
  keys.flags = kChromaSwitch | 0x1;
  keys.keys[0].colour = 0xFFC02010u;
  keys.keys[1].colour = 0xFF10C020u;  // off: not shown
  ASSERT_EQ(chroma_key_dialog_build(w, 0), STATUS_OK);
  ChromaKeyDialog& d = w->chroma_dialog;
  // Keeps the upper bits of the slot's face code and replaces the low five with 2, which gives the
  // code under which the complexity is read, raised and finally restored.
  const uint32_t look = (d.slots[0].face_code & ~0x1Fu) | 2;
  const uint32_t kept = theme_complexity(look);
  // The slots get their face drawer when the dialog is built, so raising the complexity on an open
  // dialog is not enough: it is closed and built again.
  if (kept < 2) {
    theme_complexity_set(look, 2);
    chroma_key_dialog_close(w, -1);
    ASSERT_EQ(chroma_key_dialog_build(w, -1), STATUS_OK);
  }
  ASSERT_NE(d.slots[0].face_drawer, nullptr) << "the slots draw their key colours";
  auto count = [](const std::vector<uint32_t>& words, uint32_t v) { return std::count(words.begin(), words.end(), v); };
  std::vector<Step> steps = activate(&d.window);
  steps.push_back({[&] {
    const Window x = d.window.platform.x_window;
    EXPECT_GT(count(shown_words(x, d.slots[0].gadget.box.rect), 0xC02010u), 20) << "slot 1 shows its key";
    EXPECT_EQ(count(shown_words(x, d.slots[1].gadget.box.rect), 0x10C020u), 0) << "slot 2 is off";
    EXPECT_GT(screenshot(x, "chroma_key_swatches"), 0);
    // Red 0x40 entered on the slider: the swatch follows.
    d.slider_values[0].position = 0x40;
    MessageRecord m{};
    m.target = reinterpret_cast<WindowRecord*>(&d.window);
    m.code = MSG_CHANGED;
    payload_put_u32(&m, kChromaRed, 0);
    // Only the red byte changes, so the key goes from 0xFFC02010 to 0xFF402010 while green and
    // blue stay. The screen is checked in the next step, after the dialog has had a chance to
    // redraw.
    chroma_key_dialog_event(&m);
    return true;
  }, 10});
  steps.push_back({[&] {
    const Window x = d.window.platform.x_window;
    EXPECT_EQ(keys.keys[0].colour, 0xFF402010u);
    EXPECT_GT(count(shown_words(x, d.slots[0].gadget.box.rect), 0x402010u), 20) << "the new key colour is shown";
    chroma_key_dialog_close_if_open(w, 0);
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(steps));
  // The complexity belongs to the theme and not to this dialog, so the earlier value is put back
  // for whatever runs next. If it was already 2 or more, this changes nothing.
  theme_complexity_set(look, kept);
}

}  // namespace
