// The capture page's shared control, buttons and device list: the value callbacks of the field
// size and aspect steps, and the page driven through the engine's real loop by pointer input:
// the parameter chosen from its list brings the slider or the choice, the slider steps through
// the standard sizes, and the paper's "Clear" button goes off once the paper is gone.
#include "tests/compositor/fx_fixture.h"
#include "tests/capture/stand_in_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "capture/capture_frame.h"
#include "capture/io_module.h"
#include "capture/capture_page.h"
#include "capture/capture_state.h"
#include "capture/capture_tables.h"
#include "compositor/display_views.h"
#include "compositor/list_rows.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "capture/picture_panel.h"
#include "foundation/class_registry.h"
#include "gui/message_routing.h"
#include "image/image_descriptor.h"
#include "paint/picture_window_state.h"

namespace {

// Request 3 moves a value up to the next standard size and 0 moves it down, while the cases for 1
// and 2 expect the value back unchanged. Up from the largest size leads to 0, and down from 0
// leads to the largest, so repeated steps run in a ring.
TEST(CaptureSteps, FieldSizesStepThroughTheStandardSizesAndWrap) {
  struct Case {
    CaptureStepFn step;
    int32_t request, value, want;
  };
  // A value between two sizes goes to the next one in the step's direction: width 700 goes up to
  // 720, 721 goes down to 720, and height 1000 goes down to 858. The smallest width, 176, steps
  // down to 0 first and reaches 4096 with the step after that.
  const Case cases[] = {
      {field_width_step, 3, 0, 176},     {field_width_step, 3, 700, 720},  {field_width_step, 3, 4096, 0},
      {field_width_step, 0, 0, 4096},    {field_width_step, 0, 721, 720},  {field_width_step, 0, 176, 0},
      {field_width_step, 1, 333, 333},   {field_height_step, 3, 0, 144},   {field_height_step, 3, 2160, 0},
      {field_height_step, 0, 0, 2160},   {field_height_step, 0, 1000, 858},
      // Aspect values are fractions less 100.
      {field_aspect_step, 3, 46186 - 100, 25032 - 100},  // "DCP Scope 2.39:1" wraps to the golden ratio
      {field_aspect_step, 3, 37449 - 100, 37913 - 100},  // "TV 4:3" to "35mm 21:15.3"
      {field_aspect_step, 0, 25032 - 100, 46186 - 100},
      {field_aspect_step, 0, 40000 - 100, 38390 - 100},  // from between presets to the one below
      {field_aspect_step, 2, 12345, 12345},
  };
  // The client pointer is null throughout, so the steps have to work from the request and the
  // value alone.
  for (const Case& c : cases) EXPECT_EQ(c.step(nullptr, c.request, c.value), c.want) << c.value << " " << c.request;
}

// With a null client, call 1 must answer STATUS_CONTINUE and call 2 STATUS_OK, so neither may read
// through the pointer.
TEST(CaptureSteps, AClientWithoutADeviceHasNothingNewToGrab) {
  EXPECT_EQ(capture_idle_callback(nullptr, 1), STATUS_CONTINUE);
  EXPECT_EQ(capture_idle_callback(nullptr, 2), STATUS_OK);
}

// Gives the test digitizers an attach function that succeeds without any hardware behind it.
Status attach_none(VdigiClient*, const VdigiInfo*) { return STATUS_OK; }

// Puts the page's gadgets into a real window and plays the part of the panel around them: the
// window's behaviour turns change messages into parameter values. The functions under test are
// handed just the state and reach the page through state.capture->page.
class CapturePageTest : public FxFixture {
 protected:
  // The base fixture comes first. The two links must be in place before any capture_ function is
  // called with &state, and the labels before build() asks picture_labels for the parameter names.
  void SetUp() override {
    FxFixture::SetUp();
    capture_state_init(&capture);
    state.capture = &capture;
    capture.page = &page;
    picture_labels_init();
  }
  // The default digitizer is cleared before its record leaves the registry, because a test may
  // have selected devices[0]. The records are members of the fixture, so they must be unregistered
  // before it is destroyed. The base fixture goes last, after the gadgets that were attached to
  // its window.
  void TearDown() override {
    vdigi_default_clear();
    for (ClassRecord& r : devices) class_unregister(&r);
    scroller_release(&page.slider);
    button_release(&page.choice);
    button_release(&page.paper_clear);
    for (ButtonGadget& b : page.mask_buttons) button_release(&b);
    button_release(&parameters);
    label_release(&page.label);
    // Unlike the gadgets above, the list is initialised by label_build alone, so its release
    // depends on the flag.
    if (list_built) list_release(&list);
    capture_state_release(&capture);
    FxFixture::TearDown();
  }

  // The first number of each value is the id that comes back in the payload of MSG_CHANGED: 1 the
  // parameter menu, 2 the slider, 3 the choice, 4 "Clear" and 5 to 7 the mask buttons. The
  // behaviour below tells its senders apart by these ids.
  TestWindow* build() {
    TestWindow* w = open_window("W", 20, 20, 460, 260);
    box_init(&background);
    background.rect = {0, 0, 460, 260};
    w->window.background_boxes = &background;
    // The menu lists the capture labels in their own order, so the chosen row can be used directly
    // as the parameter's number.
    parameter_value = GadgetValue{1, 0, VALUE_ARRAY, picture_labels(kLabelsCapture)};
    button_menu_init(&parameters, &parameter_value, &w->window);
    place(&parameters.gadget, w, {10, 10, 220, 34});
    button_update(&parameters);
    // The strip shared by the name label and the control; the label's layout starts at its left
    // edge.
    page.area = Rect{10, 50, 440, 80};
    // The range is provisional: capture_slider_update below sets the total and the position for
    // the selected parameter. The id 2 is what has to stay.
    page.slider_value = RangeValue{2, 0, 2, 1};
    slider_init(&page.slider, &page.slider_value, &w->window);
    place(&page.slider.gadget, w, {10, 50, 440, 50 + page.slider.pref_height});
    // The value refers to the page's own array, so its texts can still be filled in further down,
    // before the window is drawn.
    page.choice_value = GadgetValue{3, 0, VALUE_ARRAY_RAW, page.on_off_list};
    button_menu_init(&page.choice, &page.choice_value, &w->window);
    place(&page.choice.gadget, w, {10, 50, 220, 74});
    // Slider and choice lie at the same place, so just one of them may be active. The page starts
    // with the slider, and capture_slider_update swaps the two from then on.
    page.choice.gadget.flags &= ~GADGET_ACTIVE;
    // The index in each of these lists is the parameter's value: row 1 of the paper list is shown
    // for a white paper parameter of 1.
    page.paper_list[0] = "Black is transparent", page.paper_list[1] = "White is transparent";
    page.colour_list[0] = "Grayscale picture", page.colour_list[1] = "Color picture";
    page.on_off_list[0] = "Off", page.on_off_list[1] = "On";
    clear_value = GadgetValue{4, 0, VALUE_TEXT_RAW, "Clear"};
    button_init(&page.paper_clear, &clear_value, &w->window);
    place(&page.paper_clear.gadget, w, {10, 100, 110, 124});
    button_update(&page.paper_clear);
    // The buttons are 100 wide with gaps of 10: i = 2 spans x 230 to 330. They start at y 140,
    // below the test frame, which ends at 132.
    for (int i = 0; i < 3; ++i) {
      mask_values[i] = GadgetValue{uint32_t(5 + i), 0, VALUE_TEXT_RAW, "Mask"};
      button_init(&page.mask_buttons[i], &mask_values[i], &w->window);
      place(&page.mask_buttons[i].gadget, w, {10 + 110 * i, 140, 110 + 110 * i, 164});
      button_update(&page.mask_buttons[i]);
    }
    page.mask_buttons_shown = true;
    // From here on frame_show has somewhere to draw; until then it returns at once.
    window = &w->window;
    // The selection has to be set before the update, since capture_slider_update ignores a
    // parameter that is not the selected one.
    page.selected = kCapBrightness;
    capture_slider_update(&state, kCapBrightness);
    // With neither a paper nor a clip mask held, this leaves the "Clear" button and the mask
    // buttons disabled.
    capture_gadgets_enable(&state, 0);
    // Answers MSG_CHANGED by moving the gadget's value into the capture state, and notes the id
    // first, so that a test can also count the messages.
    w->behaviour = [this](MessageRecord* m) {
      if (m->code != MSG_CHANGED) return 0;
      const uint32_t id = payload_u32(m);
      notices.push_back(id);
      if (id == 1) {
        // The selection changes before the update for the same reason as in build(). Steps that
        // wait on page.selected are released by this line.
        page.selected = int32_t(parameter_value.choice);
        capture_slider_update(&state, page.selected);
        // The handler is null unless label_build installed it, so tests without a label skip the
        // layout. The pass comes after capture_slider_update because the label's layout depends on
        // whether the slider or the choice is now shown.
        if (page.label.gadget.handler) {  // the panel's layout pass for the new name
          page.label_value.choice = parameter_value.choice;
          MessageRecord layout{};
          layout.code = MSG_REBUILD;
          page.label.gadget.handler(&layout, &page.label.gadget);
        }
      } else if (id == 2) {
        capture.parameters.values[page.selected] = int32_t(page.slider_value.position);
      } else if (id == 3) {
        // A change of the choice also redraws the test frame, which is how the negative becomes
        // visible. A slider change stores its value without a redraw.
        capture.parameters.values[page.selected] = int32_t(page.choice_value.choice);
        frame_show();
      } else if (id == 4) {
        // The paper goes first, because the enabling that follows looks at whether one is still
        // held.
        pixmap_release(&capture.paper);
        capture_gadgets_enable(&state, 0);
      }
      return 0;
    };
    return w;
  }

  // The test frame source: a grey ramp from dark at the left to light at the right, processed
  // with the live parameters; its transparency is shown as grey beside the page's controls.
  static constexpr int32_t kFrameWidth = 64, kFrameHeight = 32, kFrameX = 300, kFrameY = 100;
  // Rebuilds the ramp on each call, since capture_frame_process works on the buffer in place and
  // would otherwise process its own last result.
  void frame_show() {
    if (!window) return;
    frame.resize(size_t(kFrameWidth) * kFrameHeight);
    for (int32_t y = 0; y < kFrameHeight; ++y)
      for (int32_t x = 0; x < kFrameWidth; ++x) {
        // The grey runs from 32 at x = 0 to 32 + 3 * 63 = 221 at x = 63, so it stays within a byte
        // and leaves room at both ends.
        const uint32_t g = uint32_t(32 + 3 * x);
        frame[size_t(y) * kFrameWidth + size_t(x)] = 0xFF000000u | g << 16 | g << 8 | g;
      }
    // The picture takes the size of the buffer, and the tables are built anew before the frame is
    // processed, so that a parameter changed since the last call takes effect.
    state.picture_width = kFrameWidth, state.picture_height = kFrameHeight;
    capture_tables_build(&state);
    const Rect region{0, 0, kFrameWidth, kFrameHeight};
    capture_frame_process(&state, frame.data(), &region, 0, kCaptureLivePreview);
    // Works on a copy and turns each pixel's alpha into an opaque grey: alpha 0xC0 becomes
    // 0xFFC0C0C0. Brighter on the screen therefore means more opaque, not a lighter source.
    shown = frame;
    for (uint32_t& word : shown) {
      const uint32_t a = word == 0x0000FFFF ? 0 : word >> 24;
      word = 0xFF000000u | a << 16 | a << 8 | a;
    }
    // The descriptor points at the words of shown, which is a member and so outlives this call.
    ImageDescriptor picture;
    image_desc_init(&picture);
    picture.width = kFrameWidth, picture.height = kFrameHeight, picture.word_count = kFrameWidth * kFrameHeight;
    picture.picture.words = shown.data();
    picture_display_show(window, &picture, nullptr, kFrameX, kFrameY);
  }

  // Returns the steps that pick a row from the parameter menu. The last one holds the run until
  // the behaviour has taken the message, so steps appended after it see the new selection.
  std::vector<Step> choose_parameter(TestWindow* w, int32_t index) {
    std::vector<Step> s = popup_choose(xid(w), parameters, index);
    s.push_back({[this, index] { return page.selected == index; }, 10});
    return s;
  }

  // The name label beside the control, with the parameter list whose rows it copies.
  void label_build(TestWindow* w) {
    // Call it after build(), whose window it needs, and before the steps run. The label starts on
    // the parameter that is selected at that moment.
    list_value = GadgetValue{8, 0, VALUE_ARRAY, picture_labels(kLabelsCapture)};
    list_init(&list, &list_value, &w->window);
    list_built = true;
    page.parameter_list = &list;
    page.label_value = GadgetValue{9, uint32_t(page.selected), VALUE_ARRAY, picture_labels(kLabelsCapture)};
    label_init(&page.label, &page.label_value, &w->window);
    // Set after label_init so that it replaces the handler of a plain label. It also switches on
    // the layout pass in the window's behaviour.
    page.label.gadget.handler = capture_label_draw;
    // The width of 50 is a placeholder; the first layout pass replaces it with that of the text.
    place(&page.label.gadget, w, {10, 50, 60, 80});
  }

  CaptureState capture;
  PictureWindowState state{};
  CapturePage page{};
  ListGadget list{};
  GadgetValue list_value;
  bool list_built = false;
  ButtonGadget parameters;
  GadgetValue parameter_value, clear_value, mask_values[3];
  // The ids of the MSG_CHANGED messages in the order they arrived.
  std::vector<uint32_t> notices;
  ClassRecord devices[2]{};
  // The window keeps a pointer to this box, so it has to be a member rather than a local of
  // build().
  LayoutBox background;
  WindowRecord* window = nullptr;
  std::vector<uint32_t> frame, shown;
};

TEST_F(CapturePageTest, ChosenParametersBringTheirControlAndTheFieldWidthStepsThroughStandardSizes) {
  TestWindow* w = build();
  // The steps are only collected here and run inside run_steps at the end. The lambdas hold
  // references, so they see the state of that later moment.
  std::vector<Step> steps = activate(w);
  auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
  add(choose_parameter(w, kCapFieldWidth));
  steps.push_back({[&] {
    EXPECT_EQ(page.step, &field_width_step) << "the field width installs its step";
    EXPECT_TRUE(page.slider.gadget.flags & GADGET_ACTIVE);
    // The positions run from 0 to 4096, both included, which makes 4097.
    EXPECT_EQ(page.slider_value.total, 4097u);
    return true;
  }});
  // A click on the track after the knob steps up once: from automatic to the first size.
  steps.push_back({[&] {
                     // The field width is still 0, so the knob stands at the start of the track
                     // and a point 4 pixels before its end lies after it. The height is the middle
                     // of the gadget.
                     click(w, page.slider.track_end - 4, (page.slider.gadget.box.rect.y1 + page.slider.gadget.box.rect.y2) / 2);
                     return true;
                   },
                   30});
  // Waits until the change has been stored before the next parameter is chosen, because the
  // behaviour files a slider change under whatever is selected when it arrives.
  steps.push_back({[&] { return capture.parameters.values[kCapFieldWidth] != 0; }, 10});
  add(choose_parameter(w, kCapGamma));
  steps.push_back({[&] {
    EXPECT_EQ(page.step, nullptr) << "\"Gamma\" removes it";
    // The slider's own callback must go too, or gamma would jump between field widths.
    EXPECT_EQ(page.slider.step_fn, nullptr);
    EXPECT_EQ(page.slider_value.total, 129u);
    return true;
  }});
  add(choose_parameter(w, kCapWhitePaper));
  steps.push_back({[] { return true; }, 30});
  steps.push_back({[&] {
    EXPECT_FALSE(page.slider.gadget.flags & GADGET_ACTIVE) << "the choice takes the slider's place";
    EXPECT_TRUE(page.choice.gadget.flags & GADGET_ACTIVE);
    EXPECT_EQ(page.choice_value.source, page.paper_list);
    // No step sets this parameter, so the 1 is the value capture_state_init gave it.
    EXPECT_EQ(page.choice_value.choice, 1u);
    screenshot(w, "capture_page_paper_choice");
    return true;
  }});
  add(choose_parameter(w, kCapContrast));
  steps.push_back({[&] {
    EXPECT_TRUE(page.slider.gadget.flags & GADGET_ACTIVE) << "and gives it back for a numeric parameter";
    EXPECT_FALSE(page.choice.gadget.flags & GADGET_ACTIVE);
    EXPECT_EQ(page.slider_value.position, uint32_t(capture.parameters.values[kCapContrast]));
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
  // One click from 0 must land on the first standard width, not on 1 as a plain slider step would.
  EXPECT_EQ(capture.parameters.values[kCapFieldWidth], 176);
}

TEST_F(CapturePageTest, TakingThePaperEnablesItsClearButtonAndClearingDisablesIt) {
  TestWindow* w = build();
  EXPECT_FALSE(capture_gadget_enabled(&page.paper_clear.gadget)) << "no paper yet";
  state.picture_width = 16, state.picture_height = 12;
  ASSERT_EQ(capture_paper_get(&state), STATUS_OK);
  // Nothing but capture_paper_get was called since the last check, so it has to refresh the
  // buttons itself.
  EXPECT_TRUE(capture_gadget_enabled(&page.paper_clear.gadget));
  EXPECT_FALSE(capture_gadget_enabled(&page.mask_buttons[0].gadget)) << "no clip mask";
  std::vector<Step> steps = activate(w);
  steps.push_back({[&] {
                     click_gadget(xid(w), page.paper_clear.gadget);
                     return true;
                   },
                   30});
  // Holds the run until the first click has been handled; by then the paper is released and the
  // button disabled.
  steps.push_back({[&] { return !notices.empty(); }, 10});
  steps.push_back({[&] {
                     EXPECT_FALSE(capture_gadget_enabled(&page.paper_clear.gadget));
                     screenshot(w, "capture_page_paper_cleared");
                     click_gadget(xid(w), page.paper_clear.gadget);
                     return true;
                   },
                   40});
  ASSERT_TRUE(run_steps(steps));
  // Two clicks were made, and a second 4 here would mean that the disabled button still reported
  // one.
  EXPECT_EQ(notices, (std::vector<uint32_t>{4})) << "the disabled button takes no click";
}

TEST_F(CapturePageTest, TheDeviceListNamesTheRegisteredDigitizersAndSelectsTheActiveOne) {
  // No window is built in this test; the list needs only the state and its page.
  capture_input_list_build(&state);
  ASSERT_EQ(page.device_count, 1);
  EXPECT_STREQ(page.devices[0], "No input device");
  // The array ends with a null entry after device_count names.
  EXPECT_EQ(page.devices[1], nullptr);
  EXPECT_EQ(page.active_device, 0);

  // The class records point at these, so they are static and outlast the test body. The second has
  // no name and must appear as "?".
  static const VdigiInfo first{attach_none, "Camera one"}, second{attach_none, nullptr};
  devices[0] = ClassRecord{nullptr, nullptr, nullptr, make_tag("CAM1"), make_tag("VDIG"), nullptr, &first};
  devices[1] = ClassRecord{nullptr, nullptr, nullptr, make_tag("CAM2"), make_tag("VDIG"), nullptr, &second};
  ASSERT_EQ(class_register(nullptr, &devices[0]), STATUS_OK);
  ASSERT_EQ(class_register(nullptr, &devices[1]), STATUS_OK);
  capture_input_list_build(&state);
  // Row 0 stands for no device and is counted, so two digitizers make three rows. Its text also
  // changes now that there is something to select.
  ASSERT_EQ(page.device_count, 3);
  EXPECT_STREQ(page.devices[0], "Not selected");
  EXPECT_EQ(page.active_device, 0) << "no digitizer active yet";
  ASSERT_EQ(vdigi_default_select(&devices[0]), STATUS_OK);
  capture_input_list_build(&state);
  // The rows are found by their tags, so the test does not depend on the order in which the
  // registry lists the classes. Starting at -1 makes a missing one fail the checks below.
  int32_t named = -1, unnamed = -1;
  for (int32_t i = 1; i < page.device_count; ++i) {
    if (page.device_tags[i] == make_tag("CAM1")) named = i;
    if (page.device_tags[i] == make_tag("CAM2")) unnamed = i;
  }
  ASSERT_GT(named, 0);
  ASSERT_GT(unnamed, 0);
  EXPECT_STREQ(page.devices[named], "Camera one");
  EXPECT_STREQ(page.devices[unnamed], "?");
  EXPECT_EQ(page.active_device, named);
  EXPECT_EQ(page.devices[3], nullptr);
}

// The program's start leaves the cameras to a detection of their own: the capture panel's list,
// built when capture is first needed, still names every camera the library detects, numbered in
// the order of detection, with the first one active.
TEST_F(CapturePageTest, TheDeviceListNamesTheCamerasTheStartLeftToBeDetected) {
  ASSERT_NE(stand_in(), nullptr);
  *stand_in() = StandInControl{};
  stand_in_cameras({{"Cam A", "usb:1"}, {"Cam B", "usb:2"}});
  static const char* const names[] = {GPHOTO2_STAND_IN};
  gphoto2_library_names_set(names, 1);
  g_display_options.capture_flags = 0;
  preferred_capture_device(nullptr, 1);
  first_run_set(0);
  ASSERT_EQ(init_io(), STATUS_OK);
  // Nothing between init_io and this call asks for the cameras, so both must have been found by
  // the time it returns.
  capture_input_list_build(&state);
  ASSERT_EQ(page.device_count, 3);
  EXPECT_STREQ(page.devices[0], "Not selected");
  int32_t first = -1, second = -1;
  for (int32_t i = 1; i < page.device_count; ++i) {
    // The tags number the cameras in their fourth character: the first has a space there and the
    // second a 1.
    if (page.device_tags[i] == make_tag("GP2 ")) first = i;
    if (page.device_tags[i] == make_tag("GP21")) second = i;
  }
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_STREQ(page.devices[first], "GPhoto2-0: Cam A");
  EXPECT_STREQ(page.devices[second], "GPhoto2-1: Cam B");
  EXPECT_EQ(page.active_device, first) << "the first camera detected is the active device";
  exit_io();
  gphoto2_library_names_set(nullptr, 0);
}

}  // namespace

namespace {

TEST_F(CapturePageTest, ANegativeTurnedOnFromThePagesChoiceShowsTheTestFrameInverted) {
  TestWindow* w = build();
  capture.parameters.values[kCapWhitePaper] = 0;  // black is transparent: light stays opaque
  std::vector<Step> steps = activate(w);
  steps.push_back({[&] {
    frame_show();
    return true;
  }});
  // Filled by the next step, before the negative is chosen, and compared after it. They are locals
  // captured by reference, which holds because run_steps returns before they go out of scope.
  uint32_t dark = 0, light = 0;
  steps.push_back({[&] {
                     // Both samples lie two pixels inside the frame at half its height: x = 2 has
                     // a source grey of 38 and x = 62 one of 218.
                     dark = pixel(w, kFrameX + 2, kFrameY + 16);
                     light = pixel(w, kFrameX + kFrameWidth - 2, kFrameY + 16);
                     return true;
                   },
                   5});
  std::vector<Step> more = choose_parameter(w, kCapNegative);
  steps.insert(steps.end(), more.begin(), more.end());
  // Row 1 is "On". The pick sends id 3, whose handling stores the 1 and shows the frame again.
  more = popup_choose(xid(w), page.choice, 1);
  steps.insert(steps.end(), more.begin(), more.end());
  steps.push_back({[&] { return capture.parameters.values[kCapNegative] == 1; }, 10});
  steps.push_back({[&] {
    EXPECT_STREQ(value_text(&page.choice_value, page.choice_value.choice), "On");
    const uint32_t dark_after = pixel(w, kFrameX + 2, kFrameY + 16);
    const uint32_t light_after = pixel(w, kFrameX + kFrameWidth - 2, kFrameY + 16);
    // The frame is shown in pure grey, so the lowest byte stands for the whole pixel.
    EXPECT_GT(light & 0xFF, dark & 0xFF) << "black is transparent: the light end is the more opaque";
    EXPECT_GT(dark_after & 0xFF, light_after & 0xFF) << "the negative turns the ramp around";
    screenshot(w, "capture_page_negative_frame");
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// Without a window the control is chosen all the same: a device that names its inputs gets
// the choice with the names (converted for display), one that does not the slider over its
// inputs.
TEST(CapturePageControl, TheInputTakesTheChoiceOnlyWhenTheDeviceNamesItsInputs) {
  CaptureState capture;
  capture_state_init(&capture);
  PictureWindowState state{};
  state.capture = &capture;
  CapturePage page{};
  capture.page = &page;
  // Without build() the starting state is set by hand: the slider active, the choice not.
  page.slider.gadget.flags = GADGET_ACTIVE;
  capture.input_count = 3;
  capture.parameters.values[kCapInput] = 2;
  page.selected = kCapInput;
  capture_slider_update(&state, kCapInput);
  EXPECT_TRUE(page.slider.gadget.flags & GADGET_ACTIVE);
  // Positions 0 to 3 for an input count of 3, so the total is one more than the count.
  EXPECT_EQ(page.slider_value.total, 4u);
  EXPECT_EQ(page.slider_value.position, 2u);
  // The list ends with a null. The page borrows the array, and the checks below expect this very
  // pointer as the choice's source.
  const char* names[] = {"Composite", "S-Video", "HDMI", nullptr};
  page.input_names = names;
  capture_slider_update(&state, kCapInput);
  EXPECT_FALSE(page.slider.gadget.flags & GADGET_ACTIVE);
  EXPECT_TRUE(page.choice.gadget.flags & GADGET_ACTIVE);
  EXPECT_EQ(page.choice_value.source, static_cast<const void*>(names));
  EXPECT_EQ(page.choice_value.source_kind, VALUE_ARRAY);
  EXPECT_EQ(page.choice_value.choice, 2u);
  // The input is still selected, so the choice has to keep its 2 although the negative now holds
  // 1.
  capture.parameters.values[kCapNegative] = 1;
  capture_slider_update(&state, kCapNegative);
  EXPECT_EQ(page.choice_value.choice, 2u) << "a parameter that is not shown changes nothing";
  page.selected = kCapNegative;
  capture_slider_update(&state, kCapNegative);
  EXPECT_EQ(page.choice_value.source, static_cast<const void*>(page.on_off_list));
  EXPECT_EQ(page.choice_value.source_kind, VALUE_ARRAY_RAW);
  EXPECT_EQ(page.choice_value.choice, 1u);
  capture_state_release(&capture);
}

// The name label lays itself out on every parameter change: beside the slider at its text's
// width, so a longer name pushes the slider right; as a list row while a choice is shown, its
// text behind the row's mark square.
TEST_F(CapturePageTest, TheNameLabelTakesItsTextsWidthBesideTheControlOrLaysOutAsAListRow) {
  TestWindow* w = build();
  label_build(w);
  // A reference, so that each step reads the rectangle as the latest layout left it.
  const Rect& label = page.label.gadget.box.rect;
  // Measures a label as the gadget would draw it, in its font and on the window's own target. The
  // push and pop keep the font change from reaching other drawing.
  auto text_width = [&](int32_t parameter) {
    const char* text = picture_labels(kLabelsCapture)[parameter];
    DrawStackEntry entry;
    draw_push(&entry, &w->window.target);
    draw_set_font(page.label.font_code);
    Rect e{};
    text_extent(text, uint32_t(std::strlen(text)), &e);
    draw_pop();
    return e.x2 - e.x1;
  };
  // Carry the right edges from one step to the next, so that the two names can be compared.
  int32_t gamma_right = 0, aspect_right = 0;
  std::vector<Step> steps = activate(w);
  auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
  add(choose_parameter(w, kCapGamma));
  steps.push_back({[&] {
    EXPECT_EQ(label.x1, page.area.x1);
    // The margin counts twice, once on each side of the text.
    EXPECT_EQ(label.x2 - label.x1, text_width(kCapGamma) + 2 * page.label.hmargin);
    EXPECT_EQ(page.slider.gadget.box.rect.x1, label.x2) << "the slider starts where the name ends";
    gamma_right = label.x2;
    return true;
  }});
  add(choose_parameter(w, kCapFieldAspect));
  steps.push_back({[&] {
    aspect_right = label.x2;
    EXPECT_EQ(label.x2 - label.x1, text_width(kCapFieldAspect) + 2 * page.label.hmargin);
    EXPECT_GT(aspect_right, gamma_right) << "\"Field aspect ratio\" is longer than \"Gamma\"";
    EXPECT_EQ(page.slider.gadget.box.rect.x1, aspect_right);
    EXPECT_GE(page.slider.track_start, aspect_right) << "the slider's parts follow its new place";
    screenshot(w, "capture_page_label_beside_slider");
    return true;
  }});
  add(choose_parameter(w, kCapColourMode));
  steps.push_back({[] { return true; }, 30});
  steps.push_back({[&] {
    const int32_t row = list_row_height(&list);
    EXPECT_TRUE(page.choice.gadget.flags & GADGET_ACTIVE);
    // The mark square is as wide as the row is high, so the text cannot start before x = row.
    EXPECT_GE(page.label.text_x, row) << "a list row keeps its mark square before the text";
    EXPECT_GE(label.x2 - label.x1, text_width(kCapColourMode) + row);
    EXPECT_EQ(page.choice.gadget.box.rect.x1, label.x2);
    screenshot(w, "capture_page_label_as_row");
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace
