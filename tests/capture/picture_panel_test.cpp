// The side panel's helpers: recent names, label lists under the user's rights, the display
// settings' button rows and packing, gadget refreshes, the busy message's completion, and in a
// window of the engine the morph tool's pointer hook driven by real clicks and the symbol
// button's two outlines read back from the screen.
#include "tests/compositor/fx_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "capture/capture_state.h"
#include "capture/picture_panel.h"
#include "files/file_module.h"
#include "files/message_request.h"
#include "foundation/charmap.h"
#include "foundation/key_map.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "image/image_descriptor.h"
#include "paint/picture_window_state.h"
#include "player/playback_counter.h"

namespace {

// The helpers under test take the window state and reach the panel through state.capture and
// capture.panel, so SetUp links the three by hand. No complete picture window is needed; tests
// that want real input or pixels open a plain test window instead.
class PicturePanelTest : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    // The capture state is initialised before the panel pointer is stored in it, so that the
    // initialisation can't wipe the link.
    capture_state_init(&capture);
    state.capture = &capture;
    capture.panel = &panel;
  }
  void TearDown() override {
    // The recent names are blocks owned by the panel, and they are freed here while the panel
    // still exists.
    recent_names_free(&panel.recent);
    capture_state_release(&capture);
    // The rights live in the file module's state, outside this fixture, so a test that changes
    // them would otherwise affect the tests after it.
    if (file_state()) file_state()->rights = saved_rights;
    WidgetFixture::TearDown();
  }

  std::vector<std::string> recent() const {
    std::vector<std::string> out;
    // Unused places in the list are null and are skipped, so the result's length is the number of
    // names held.
    for (const char* block : panel.recent.blocks)
      if (block) out.push_back(recent_name_full(block));
    return out;
  }

  CaptureState capture;
  PictureWindowState state{};
  PicturePanel panel{};
  // Read when the fixture is constructed, before SetUp and the test body can change the rights.
  // With no file state it is 0, and TearDown then restores nothing.
  uint32_t saved_rights = file_state() ? file_state()->rights : 0;
};

using Names = std::vector<std::string>;

TEST_F(PicturePanelTest, RecentNamesKeepFiveMostRecentFirst) {
  for (const char* name : {"one", "two", "three", "four", "five"}) recent_name_add(&state, name);
  EXPECT_EQ(recent(), (Names{"five", "four", "three", "two", "one"}));
  recent_name_add(&state, "five");
  EXPECT_EQ(recent(), (Names{"five", "four", "three", "two", "one"})) << "the head again changes nothing";
  // "two" is taken from fourth place and put first; the names that stood before it move down by
  // one and "one" keeps its place, so the length stays five.
  recent_name_add(&state, "two");
  EXPECT_EQ(recent(), (Names{"two", "five", "four", "three", "one"})) << "a known name moves to the head";
  recent_name_add(&state, "six");
  EXPECT_EQ(recent(), (Names{"six", "two", "five", "four", "three"})) << "a sixth name drops the oldest";
  recent_name_add(&state, "");
  EXPECT_EQ(recent().size(), 5u) << "an empty display form is not recorded";
  EXPECT_EQ(recent().front(), "six");
  // A long name keeps at most 39 bytes of display form and the whole name.
  const std::string longer(60, 'x');
  recent_name_add(&state, longer.c_str());
  EXPECT_EQ(recent().front(), longer);
  // The last byte of the display form is kept for the terminator: the 60 characters are cut to
  // kRecentDisplayBytes - 1 for showing, while the check above still gets the full name back.
  EXPECT_EQ(std::strlen(recent_name_display(panel.recent.blocks[0])), kRecentDisplayBytes - 1);
}

size_t list_size(int32_t list) {
  size_t n = 0;
  // Label lists end with a null pointer, and that pointer is not counted.
  for (const char* const* p = picture_labels(list); *p; ++p) ++n;
  return n;
}

TEST_F(PicturePanelTest, LabelListsAndTheMorphListUnderTheUsersRights) {
  ASSERT_NE(file_state(), nullptr);
  // With no right withheld the morph list has its full seven entries, which the shorter lists
  // further down are measured against.
  file_state()->rights = 0;
  picture_labels_init();
  const struct {
    int32_t list;
    size_t size;
    const char* first;
  } lists[] = {{kLabelsCapture, 30, "Input"},         {kLabelsRotation, 10, "None"},
               {kLabelsSublayers, 8, "1. Generic"},   {kLabelsDisplayMode, 7, "Color"},
               {kLabelsStereo, 4, "Off"},             {kLabelsPenModes, 16, "Replace"},
               {kLabelsPenShapes, 30, "Square"},      {kLabelsSublayerFilter, 11, "Any sublayer"},
               {kLabelsPictureOperations, 20, "Capture"}, {kLabelsMorph, 7, "Morph"},
               {kLabelsOnionAfter, 4, "+0"},          {kLabelsNameActions, 6, "Copy current name here"}};
  for (const auto& l : lists) {
    EXPECT_EQ(list_size(l.list), l.size) << l.first;
    EXPECT_STREQ(picture_labels(l.list)[0], l.first);
  }
  // Index 29 is the last of the 30 pen shapes, so this together with the size pins both ends of
  // the list.
  EXPECT_STREQ(picture_labels(kLabelsPenShapes)[29], "Conical");
  file_state()->rights = 0x10;  // no writing to files
  // The rights are read when the lists are built, so a changed right shows after
  // picture_labels_init has run again. Withholding 0x10 takes two of the seven morph entries away.
  picture_labels_init();
  EXPECT_EQ(list_size(kLabelsMorph), 5u);
  file_state()->rights = 0x20;  // no reading from files: saving stays
  picture_labels_init();
  // An assertion rather than an expectation, because the next line reads index 3 and must not run
  // on a shorter list.
  ASSERT_EQ(list_size(kLabelsMorph), 6u);
  EXPECT_STREQ(picture_labels(kLabelsMorph)[3], "Save morph");
}

// The panel's numbered labels come from the built-in texts (so a language file can replace
// them), and the capture parameters' keys name their numbers.
TEST_F(PicturePanelTest, NumberedLabelsAreTheBuiltInTextsOfTheirNumbers) {
  // The base texts are shared by the whole test program and may be loaded already. When they are
  // not, the character map is set up first and the texts are loaded after it.
  if (!base_text_by_id(kTextClose)) {
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
    ASSERT_EQ(texts_load(text_set_base(), kBaseKeyTable, kBaseTextTable, 0), STATUS_OK);
  }
  // The lists outlast a single test and may have been built under other rights or before the texts
  // were loaded, so they are built again here.
  picture_labels_init();
  const struct {
    // Within a list the numbers go up by two for each index. Capture starts at 8961, so index 1 is
    // 8963 and index 29 is 8961 + 58 = 9019; pen shapes start at 9729, so index 24 is 9729 + 48 =
    // 9777.
    int32_t list, index;
    TextId id;
    const char* text;
  } cases[] = {{kLabelsCapture, 0, 8961, "Input"},
               {kLabelsCapture, 1, 8963, "Brightness"},
               {kLabelsCapture, 29, 9019, "Shadow mask"},
               {kLabelsStereo, 1, 8453, "Over picture as left eye"},
               {kLabelsStereo, 2, 8455, "Under picture as right eye"},
               {kLabelsPenShapes, 0, 9729, "Square"},
               {kLabelsPenShapes, 24, 9777, "Leaf-litter"},
               {kLabelsPenShapes, 29, 9787, "Conical"},
               {kLabelsPenModes, 0, 9793, "Replace"},
               {kLabelsPenModes, 15, 9823, "Clone"},
               {kLabelsPictureOperations, 16, 10073, "Copy to the level"},
               {kLabelsPictureOperations, 17, 10075, "Copy from the level"}};
  for (const auto& c : cases) {
    const char* text = base_text_by_id(c.id);
    ASSERT_NE(text, nullptr) << c.id;
    EXPECT_STREQ(text, c.text) << c.id;
    // Both sides are char pointers, so this compares addresses and not characters: a label that
    // was an equal but separate copy would fail.
    EXPECT_EQ(picture_labels(c.list)[c.index], text) << c.id << ": the label is the numbered text itself";
  }
  // The same numbers are reached from the other side, by looking up the key's name.
  EXPECT_EQ(id_by_text(text_set_base()->keys, "vdigi_brightness"), 8963u);
  EXPECT_EQ(id_by_text(text_set_base()->keys, "vdigi_shadow"), 9019u);
}

TEST(DisplaySettingsRows, EightFourOrTwoButtonsARowByTheWidth) {
  // gap 4, minimum width 60: g = 64; 8 fit from 516, 4 from 260, 2 above 132.
  const struct {
    // The widths come in pairs on either side of each limit: 8 * 64 + 4 = 516 and 4 * 64 + 4 = 260
    // are still enough, but 2 * 64 + 4 = 132 is not, so the last limit is exclusive. A result of 0
    // means that not even two buttons fit.
    int32_t width, per_row;
  } cases[] = {{516, 8}, {515, 4}, {260, 4}, {259, 2}, {133, 2}, {132, 0}};
  for (const auto& c : cases) EXPECT_EQ(display_buttons_per_row(c.width, 4, 60), c.per_row) << c.width;
  ButtonGadget buttons[8]{};
  ButtonGadget* const row[8] = {&buttons[0], &buttons[1], &buttons[2], &buttons[3],
                                &buttons[4], &buttons[5], &buttons[6], &buttons[7]};
  // The arguments after the width are the gap, the smallest and largest button width, the button
  // height and the top. The return value is the height taken up, not the bottom edge: with a top
  // of 10 it is still 20.
  EXPECT_EQ(display_buttons_place(row, 600, 4, 60, 90, 20, 10), 20) << "one row";
  EXPECT_EQ(buttons[7].gadget.box.rect.y1, 10);
  // The gap comes out as the plain difference, so x2 is the first column past the button.
  EXPECT_EQ(buttons[1].gadget.box.rect.x1 - buttons[0].gadget.box.rect.x2, 4);
  // 596 / 8 is 74 in whole pixels, and less the gap of 4 that leaves 70.
  EXPECT_EQ(buttons[0].gadget.box.rect.x2 - buttons[0].gadget.box.rect.x1, 70) << "(600 - 4) / 8 less the gap";
  // 300 lies between 260 and 516, so four buttons go in a row, and the height is 20 + 4 + 20 = 44.
  EXPECT_EQ(display_buttons_place(row, 300, 4, 60, 90, 20, 10), 44) << "two rows of four";
  // The fifth button opens the second row: 10 + 20 + 4 = 34 down, and one gap in from the left.
  EXPECT_EQ(buttons[4].gadget.box.rect.y1, 34);
  EXPECT_EQ(buttons[4].gadget.box.rect.x1, 4);
  // At 900 the share would be 896 / 8 - 4 = 108, which the largest width cuts to 90.
  EXPECT_EQ(display_buttons_place(row, 900, 4, 60, 90, 20, 0), 20);
  EXPECT_EQ(buttons[0].gadget.box.rect.x2 - buttons[0].gadget.box.rect.x1, 90) << "no wider than the maximum";
}

TEST(DisplaySettingsRows, TheChoicesPackIntoThePlacementsFlagWord) {
  const DisplaySettingsChoices c{2, 3, 6, 5, true, true};
  const uint32_t word = display_settings_pack(c);
  // The sum is 0x959E. The two check flags take the single bits 0x4 and 0x8000, and the numbers
  // sit between them at bits 0, 3, 6 and 10.
  EXPECT_EQ(word, 2u | 4u | 3u << 3 | 6u << 6 | 5u << 10 | 0x8000u);
  const DisplaySettingsChoices back = display_settings_unpack(word);
  EXPECT_EQ(back.quality, 2);
  EXPECT_EQ(back.stereo, 3);
  EXPECT_EQ(back.mode, 6);
  EXPECT_EQ(back.choice, 5);
  EXPECT_TRUE(back.check && back.check2);
  // The shift binds tighter than the mask, so this reads the five bits from bit 10 up and stops
  // short of the flag at 0x8000. A choice of 9 is stored as 0, not cut down to 6.
  EXPECT_EQ(display_settings_pack({0, 0, 0, 9, false, false}) >> 10 & 31, 0u) << "a choice above 6 is not kept";
}

TEST(FullBufferSource, TheWholePictureIsOnePiece) {
  uint32_t words[12] = {};
  ImageDescriptor d;
  image_desc_init(&d);
  d.pixels = words;
  d.word_count = 12;
  int32_t length = 0;
  // The call answers twice: it returns the pixels with their length, and it also fills the
  // descriptor's own picture entry with the same two values.
  EXPECT_EQ(full_buffer_source(&d, &length), words);
  EXPECT_EQ(length, 12);
  EXPECT_EQ(d.picture.words, words);
  EXPECT_EQ(d.picture.length, 12);
}

TEST_F(PicturePanelTest, OnlyChangedSelectedGadgetsAreRefreshed) {
  TestWindow* w = make_window("W");
  std::vector<TestGadget*> g;
  uint32_t values[4] = {10, 11, 12, 13};
  for (int i = 0; i < 4; ++i) {
    g.push_back(make_gadget("g" + std::to_string(i), w, {0, 0, 10, 10}));
    g[size_t(i)]->gadget.value = &values[i];
    panel.refresh[i] = &g[size_t(i)]->gadget;
  }
  panel.refresh_flags[0] = kPanelGadgetChanged;
  panel.refresh_flags[1] = kPanelGadgetChanged | 1;
  panel.refresh_flags[3] = kPanelGadgetChanged;
  // Bit i of the mask selects gadget i, so 0x3 picks the first two. Gadget 3 has changed but is
  // not selected, and it keeps its flag for a later call.
  panel_gadgets_refresh(&state, 0x3);
  EXPECT_EQ(received_by("g0", MSG_VALUE).size(), 1u);
  EXPECT_EQ(received_by("g1", MSG_VALUE).size(), 1u);
  EXPECT_TRUE(received_by("g2", MSG_VALUE).empty()) << "not changed";
  EXPECT_TRUE(received_by("g3", MSG_VALUE).empty()) << "not selected";
  // Gadget 1 started with an extra low bit beside the changed flag, to show that other bits
  // survive the refresh.
  EXPECT_EQ(panel.refresh_flags[1], 1u) << "only the changed flag is cleared";
  EXPECT_EQ(panel.refresh_flags[3], kPanelGadgetChanged);
}

TEST_F(PicturePanelTest, TheBusyMessageCountsThePlaybackDownAndHandsTheAnswerOn) {
  TestWindow* w = make_window("picture");
  MessageRequest request{};
  request.parent = &w->window;
  // Counting up twice stands for two running playbacks, so that the first completion can be seen
  // to leave one. Calling playback_busy with 0 asks without changing the count.
  playback_busy(kPlaybackCountUp);
  playback_busy(kPlaybackCountUp);
  busy_message_done(&request, 0);
  EXPECT_EQ(playback_busy(0), STATUS_NONE) << "one playback still runs";
  EXPECT_TRUE(received_by("picture", kBusyAnswerMessage).empty()) << "no answer, nothing handed on";
  // This second completion takes the count to zero, and its non-zero answer goes to the request's
  // parent window.
  busy_message_done(&request, 2);
  EXPECT_EQ(playback_busy(0), STATUS_OK);
  const std::vector<Received> got = received_by("picture", kBusyAnswerMessage);
  ASSERT_EQ(got.size(), 1u);
  int32_t answer;
  // The payload is raw message data, so the answer is copied out and not read through a cast
  // pointer.
  std::memcpy(&answer, got[0].payload, sizeof answer);
  EXPECT_EQ(answer, 2);
}

// A button state bound to action 8193 in the morph tool's context, and one that is not.
bool morph_state(uint32_t* bound, uint32_t* other) {
  *bound = *other = 0;
  // Three buttons with three modifier choices make nine states, and the first match of each sort
  // is kept. A state has at least its button bit set, so 0 can stand for "none found".
  for (uint32_t button : {MESSAGE_LEFT_BUTTON, MESSAGE_MIDDLE_BUTTON, MESSAGE_RIGHT_BUTTON})
    for (uint32_t mod : {0u, MESSAGE_SHIFT, MESSAGE_CONTROL}) {
      const uint32_t flags = button | mod;
      if (keymap_lookup_buttons(flags, 0x102000) == 8193) {
        if (!*bound) *bound = flags;
      } else if (!*other) {
        *other = flags;
      }
    }
  return *bound && *other;
}

TEST_F(PicturePanelTest, TheMorphHookSeesBoundClicksFirstAndTheWrappedHandlerSeesAll) {
  uint32_t bound, other;
  ASSERT_TRUE(morph_state(&bound, &other)) << "the default bindings give the morph tool a button";
  TestWindow* w = open_window("W", 20, 20, 200, 120);
  TestGadget* view = make_gadget("view", w, {20, 20, 180, 100});
  view->answer = 0;
  // At each press the view sees, how often the morph tool had been called.
  std::vector<int> morph_calls_at_press;
  // The morph tool's callback is a plain function pointer and its lambda can capture nothing, so
  // the counter is static. It is set to 0 on the next line because a static would keep its value
  // if the test were repeated.
  static int morph_calls;
  morph_calls = 0;
  view->behaviour = [&](MessageRecord* m) {
    // The count is noted at the press itself, which makes the order visible: 1 means the tool had
    // run before the view got the message, 0 would mean that the view came first.
    if (m->code == MSG_GRAB && !(m->flags & MF_OFF)) morph_calls_at_press.push_back(morph_calls);
    return 0;
  };
  panel.morph_pointer = [](GadgetRecord*, WindowRecord*) { ++morph_calls; };
  // Installed after the view's answer and behaviour are set; the hook takes the place of the
  // gadget's handler and passes messages on to the one it wrapped.
  morph_pointer_hook_install(&state, &view->gadget, 2);
  EXPECT_EQ(view->gadget.handler, &morph_pointer_hook2);
  auto press_with = [&](uint32_t flags) {
    const unsigned which = flags & MESSAGE_LEFT_BUTTON ? 1 : flags & MESSAGE_MIDDLE_BUTTON ? 2 : 3;
    const KeySym mod = flags & MESSAGE_SHIFT ? XK_Shift_L : flags & MESSAGE_CONTROL ? XK_Control_L : 0;
    return Step{[=, this] {
                  // The modifier key goes down before the click and up after it, so that the press
                  // itself carries the modifier flag.
                  if (mod) XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, mod), True, CurrentTime);
                  click(w, 100, 60, which);
                  if (mod) XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, mod), False, CurrentTime);
                  // Xlib queues requests on the client side; without the flush the key release
                  // could stay there and the modifier remain down on the server.
                  XFlush(observer_);
                  return true;
                },
                30};
  };
  int after_first = -1;
  std::vector<Step> steps = activate(w);
  steps.push_back(press_with(bound));
  steps.push_back({[&] {
                     // The later checks compare with this value and not with 1, because the bound
                     // click may call the tool again after its press.
                     after_first = morph_calls;
                     return !morph_calls_at_press.empty();
                   },
                   10});
  steps.push_back(press_with(other));
  steps.push_back({[&] { return morph_calls_at_press.size() >= 2; }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(morph_calls_at_press.size(), 2u);
  EXPECT_EQ(morph_calls_at_press[0], 1) << "the bound press reaches the morph tool before the view";
  EXPECT_EQ(morph_calls_at_press[1], after_first) << "an unbound press goes to the view alone";
  EXPECT_EQ(morph_calls, after_first);
}

TEST_F(PicturePanelTest, TheSymbolButtonDrawsALightAndADarkOutline) {
  TestWindow* w = open_window("W", 20, 20, 120, 80);
  GadgetValue value{1, 0, VALUE_PLAIN, nullptr};
  ButtonGadget button;
  button_init(&button, &value, &w->window);
  place(&button.gadget, w, {20, 20, 60, 60});
  button_update(&button);
  symbol_button_draw(&button);
  // The frame's width depends on the theme, so the sample points are worked out from it. They lie
  // one pixel in from the left and right inner edges, at 20 + f + 1 and 60 - f - 2.
  const int32_t f = theme_frame(button.face_code);
  const uint32_t light = pixel(w, 20 + f + 1, 30), dark = pixel(w, 60 - f - 2, 30);
  EXPECT_EQ(light, 0xFFFFFFu) << "the first outline in the light edge colour";
  EXPECT_EQ(dark, 0x606060u) << "the second in the dark one";
  screenshot(w, "symbol_button");
  button.gadget.flags |= GADGET_INACTIVE_LOOK;
  symbol_button_draw(&button);
  EXPECT_EQ(pixel(w, 20 + f + 1, 30), pixel(w, 60 - f - 2, 30)) << "inactive: both in the button's colour";
  ButtonGadget small;
  button_init(&small, &value, &w->window);
  // The width of 2 * f + 4 leaves an inside of just 4 pixels between the frames.
  place(&small.gadget, w, {80, 20, 80 + 2 * f + 4, 60});
  button_update(&small);
  // Read after button_update has painted the button, so the comparison shows what
  // symbol_button_draw adds by itself.
  const uint32_t before = pixel(w, 80 + f + 1, 30);
  symbol_button_draw(&small);
  EXPECT_EQ(pixel(w, 80 + f + 1, 30), before) << "too small an inside draws nothing";
  button_release(&small);
  button_release(&button);
}

}  // namespace
