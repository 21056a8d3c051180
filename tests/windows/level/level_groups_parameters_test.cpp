// The level groups dialog opened for an effect or mover cell: the parameters each kind of cell
// shows and their values read from the cell code; the title; the Begin and End sliders' stops
// on the way to the start and to the end; and on a private X server the End slider clicked at
// its start four times (stopping at 128, at Begin, at 0, then wrapping to 255, the field and
// the owner following), a value typed into the Begin field moving its slider, a channel box
// ticked with a click, a mover's "To:" key chosen from its menu.
#include "tests/windows/level/scene_dialog_fixture.h"
#include "tests/support/fresh_process.h"

#include <cstring>
#include <string>
#include <vector>

#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "gui/theme.h"
#include "scene/cell_texts.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/sheet_module.h"
#include "scene/xsheet_ops.h"
#include "windows/level/level_groups_dialog.h"

namespace {

// Begin goes into bits 0 to 7 and End into bits 8 to 15, unmasked, so both must stay within 0 to
// 255. fade_code(40, 150) gives 0x40009628: 150 is 0x96 and 40 is 0x28.
uint32_t fade_code(uint32_t begin, uint32_t end) { return 0x40000000u | (end << 8) | begin; }

// Each test works on one zeroed dialog record that open() can close and open again with another
// cell code. What the dialog reports through its change callback is counted in changes_.
class LevelGroupsParametersTest : public SceneDialogFixture {
 protected:
  bool with_movie() const override { return false; }
  void SetUp() override {
    SceneDialogFixture::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function alone, so it has to be
    // looked for here before the set-up goes on.
    ASSERT_FALSE(HasFatalFailure());
    xsheet_ = xsheet_new(nullptr, "params", nullptr, 2);
    ASSERT_NE(xsheet_, nullptr);
    // The record must start zeroed, because open() and TearDown pass it to
    // level_groups_close_if_open even when nothing has been opened on it yet.
    dialog_ = static_cast<LevelGroupsDialog*>(std::calloc(1, sizeof(LevelGroupsDialog)));
    // The counter is static and outlives the test object, so a count left by the previous test has
    // to be cleared.
    changes_ = 0;
  }
  // The order matters: the dialog closes while its record and the scene it was opened on still
  // exist, then the record is freed, then the scene is released, and the base fixture ends last.
  void TearDown() override {
    level_groups_close_if_open(dialog_);
    std::free(dialog_);
    scene_release(xsheet_->scene);
    SceneDialogFixture::TearDown();
  }
  // The window is gone once run_steps returns, but the record stays allocated until TearDown. That
  // is why tests can still read positions and choices after their script.
  void script_ending() override { level_groups_close_if_open(dialog_); }
  using SceneDialogFixture::xid;
  Window xid() const { return dialog_->window.platform.x_window; }
  // Any earlier window is closed first, so a test can call this in a loop. The callback is set
  // after the opening has succeeded, so changes_ counts what happens from then on. A failed ASSERT
  // here leaves just this helper, so callers check HasFatalFailure themselves.
  void open(uint32_t code) {
    level_groups_close_if_open(dialog_);
    ASSERT_EQ(level_groups_open(dialog_, xsheet_, nullptr, nullptr, 400, 400, code, 0, 0), STATUS_OK);
    dialog_->change = [](LevelGroupsDialog*) { ++changes_; };
  }
  // This works for digits because the X name of a digit's keysym is the digit itself. Punctuation
  // has names in words, such as "minus", and would not be found this way.
  void type_digits(const char* text) {
    for (const char* c = text; *c; ++c) {
      char one[2] = {*c, 0};
      key(XStringToKeysym(one));
    }
  }

  XsheetRecord* xsheet_ = nullptr;
  LevelGroupsDialog* dialog_ = nullptr;
  // Static because the change callback is a lambda without captures, which has no test object to
  // reach.
  static int changes_;
};

int LevelGroupsParametersTest::changes_ = 0;

TEST_F(LevelGroupsParametersTest, EachCellKindShowsItsParametersFromTheCode) {
  struct Case {
    const char* what;
    uint32_t code;
    // The index is the box's place in the row, and places may be left empty: the audio case uses
    // box 1 alone and the render case box 3 alone.
    uint32_t checks[4];       // commands of the shown boxes, 0 none
    // For the channel boxes, code bits 11 down to 8 correspond to boxes 0 to 3. 0x800 | 0x200
    // ticks boxes 0 and 2, so the mask is 1 + 4 = 5; 0x400 | 0x100 ticks boxes 1 and 3, giving 2 +
    // 8 = 10.
    uint32_t ticked;          // bit i: box i ticked
    uint32_t parameter;       // command of the menu button, 0 none
    const char* entry;        // its chosen entry
    bool range;
    uint32_t begin, end;
    bool move;
    uint32_t from, to;
  };
  // Some bits depend on the kind of cell or on each other. 0x800000 turns the fade's steps from
  // ones to twos but ticks the doubled box for audio volume. In a compose cell bit 8 tells the end
  // of a nested composition from its start when bit 9 is set; alone it leaves the plain operation.
  // Mover keys count from 0 for A, so D to K is 3 to 10.
  const Case cases[] = {
      {"Fade", fade_code(40, 150), {}, 0, kParamSteps, "1-1-1-1...", true, 40, 150, false, 0, 0},
      {"Fade 2s", fade_code(7, 9) | 0x800000, {}, 0, kParamSteps, "2-2-2-2...", true, 7, 9, false, 0, 0},
      {"Audio volume doubled", 0x48000000u | 0x800000 | (200 << 8) | 10, {0, kParamDoubled, 0, 0}, 2, 0,
       nullptr, true, 10, 200, false, 0, 0},
      {"Inverted alpha and green", 0x5F000002u | 0x800 | 0x200,
       {kParamAlpha, kParamRed, kParamGreen, kParamBlue}, 5, 0, nullptr, false, 0, 0, false, 0, 0},
      {"Alpha from RGB red and blue", 0x5F000003u | 0x400 | 0x100,
       {kParamBrightness, kParamRed, kParamGreen, kParamBlue}, 10, 0, nullptr, false, 0, 0, false, 0, 0},
      {"Compose, bit 9 alone", 0x5F000004u | 0x200, {}, 0, kParamOperation, "Start of nested composition",
       false, 0, 0, false, 0, 0},
      {"Compose, bits 9 and 8", 0x5F000004u | 0x300, {}, 0, kParamOperation, "End of nested composition",
       false, 0, 0, false, 0, 0},
      {"Compose, bit 8 alone", 0x5F000004u | 0x100, {}, 0, kParamOperation, "Compose previous levels",
       false, 0, 0, false, 0, 0},
      {"Fine unfocus, bit 8", 0x5F000005u | 0x100, {}, 0, kParamRefinement, "1/4", false, 0, 0, false, 0, 0},
      {"Fine unfocus, bit 9", 0x5F000005u | 0x200, {}, 0, kParamRefinement, "1/8", false, 0, 0, false, 0, 0},
      {"Render to file, keep", 0x5F000009u | 0x800, {0, 0, 0, kParamKeep}, 8, 0, nullptr, false, 0, 0, false, 0, 0},
      {"Quick unfocus", 0x5F000001u, {}, 0, 0, nullptr, false, 0, 0, false, 0, 0},
      {"Mover, long form D to K", (0x3Au << 10) | (5u << 7) | 3, {}, 0, kParamSteps, "3-4-3-4...", false, 0, 0,
       true, 3, 10},
      {"Mover, short form B to C", cell_key_pair_encode(0x12, 2, 0), {}, 0, kParamSteps, "2-2-2-2...", false, 0,
       0, true, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.code);
    ASSERT_FALSE(HasFatalFailure());
    LevelGroupsDialog* d = dialog_;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(d->check_commands[i], c.checks[i]) << "box " << i;
      if (c.checks[i]) {
        EXPECT_EQ(d->check_values[i].choice & 1, (c.ticked >> i) & 1) << "box " << i;
        EXPECT_EQ(d->checks[i].gadget.window, &d->window) << "box " << i << " built";
      }
    }
    EXPECT_EQ(d->parameter_command, c.parameter);
    // The entry is compared by its text, looked up through the chosen index, so the test does not
    // depend on the order of the menu.
    if (c.entry) EXPECT_STREQ(d->parameter_texts[d->parameter_value.choice], c.entry);
    EXPECT_EQ(d->range_shown, c.range);
    // Each value is held twice, as a slider position and as the number in its field, and the two
    // must agree right after opening.
    if (c.range) {
      EXPECT_EQ(d->range_values[0].position, c.begin);
      EXPECT_EQ(d->range_values[1].position, c.end);
      EXPECT_EQ(d->range_numbers[0].magnitude, c.begin);
      EXPECT_EQ(d->range_numbers[1].magnitude, c.end);
    }
    EXPECT_EQ(d->move_shown, c.move);
    if (c.move) {
      EXPECT_EQ(d->move_values[0].choice, c.from);
      EXPECT_EQ(d->move_values[1].choice, c.to);
    }
    // The parameter rows lie between the name row and the buttons.
    if (c.range) {
      // y grows downwards, so the checks read from top to bottom: name row, Begin slider, End
      // slider, buttons. The last one makes sure that the slider has some width at all.
      EXPECT_GE(d->range_sliders[0].gadget.box.rect.y1, d->name_field.gadget.box.rect.y2);
      EXPECT_LE(d->range_sliders[1].gadget.box.rect.y2, d->ok.gadget.box.rect.y1);
      EXPECT_GE(d->range_sliders[1].gadget.box.rect.y1, d->range_sliders[0].gadget.box.rect.y2);
      EXPECT_GT(d->range_sliders[0].gadget.box.rect.x2, d->range_sliders[0].gadget.box.rect.x1);
    }
  }
}

// The very first opening with an owner takes its size from the dialog's texts (five times the
// widest by seventeen lines), not from the screen; later openings keep the last size. The first
// size is taken once a program run, so the check runs in a fresh copy of the test program.
TEST_F(LevelGroupsParametersTest, FirstSizeFromTheTextsWithAnOwner) {
  run_in_fresh_process([this] {
    // Findings are gathered as text and returned from the fresh process, in place of the EXPECT
    // macros used elsewhere.
    Problems p;
    TestWindow* owner = open_window("owner", 10, 10, 100, 100);
    p.expect(level_groups_open(dialog_, xsheet_, &owner->window, nullptr, 400, 400, 0, 0, 0) == STATUS_OK,
             "the first opening");
    const int32_t w = dialog_->window.width, h = dialog_->window.height;
    // The texts are measured on the dialog's own target with the dialog font, so that the figures
    // are comparable with its size. The pushed entry is a local variable and must be popped before
    // this scope ends.
    DrawStackEntry entry;
    draw_push(&entry, &dialog_->window.target);
    draw_set_font(THEME_LOOK_DIALOG);
    Rect wide{}, line{};
    text_extent("Exclude selected", 16, &wide);
    text_extent("Xg", 2, &line);
    draw_pop();
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    // At least, not exactly: another text of the dialog may be wider than this one. The next check
    // then requires a whole multiple of five.
    p.expect(w >= 5 * (wide.x2 - wide.x1), "room for the widest text five times: " + size);
    p.expect(w % 5 == 0, "a width of five times a text: " + size);
    // A line counts as at least 8 pixels high, so the height never falls below 17 * 8 = 136.
    p.expect(h == 17 * std::max(line.y2 - line.y1, 8), "seventeen lines high: " + size);
    // The screen's share would be 128000 / 180 = 711 in whole numbers.
    p.expect(w != 1280 * 100 / 180, "not the screen's share: " + size);
    level_groups_close_if_open(dialog_);
    p.expect(level_groups_open(dialog_, xsheet_, nullptr, nullptr, 400, 400, 0, 0, 0) == STATUS_OK,
             "the second opening");
    p.expect(dialog_->window.width == w, "the last size is kept");
    return p.text;
  });
}

// A language change releases the gadgets and builds them again: the values chosen stay.
TEST_F(LevelGroupsParametersTest, ALanguageChangeKeepsTheValues) {
  // The three codes cover the different rows: a range with a steps menu, a mover's two keys with a
  // steps menu, and the channel boxes.
  for (uint32_t code : {fade_code(40, 150), (0x3Au << 10) | (5u << 7) | 3, 0x5F000002u}) {
    open(code);
    ASSERT_FALSE(HasFatalFailure());
    LevelGroupsDialog* d = dialog_;
    // All values are moved away from what the code gives, including those that this kind of cell
    // does not show. A rebuild that read the code again would therefore be noticed.
    level_groups_range_both(d, 99);
    d->check_values[2].choice ^= 1;
    d->parameter_value.choice = 1;
    d->move_values[1].choice = 9;
    // The copy is shallow and serves for comparing plain values and the title. The group is
    // selected after it is taken, so the group is checked against 5 directly.
    const LevelGroupsDialog before = *d;
    level_groups_select(d, 5);
    MessageRecord m{};
    m.target = &d->window;
    m.code = MSG_REBUILD;
    // The rebuild comes as a pair: the message with MF_OFF releases the gadgets, and the one
    // without it builds them again.
    m.flags = MF_OFF;
    level_groups_handler(&m);
    m.flags = 0;
    level_groups_handler(&m);
    ASSERT_TRUE(level_groups_is_open(d));
    EXPECT_EQ(d->selected_group, 5u);
    EXPECT_EQ(d->range_values[0].position, before.range_values[0].position);
    EXPECT_EQ(d->range_values[1].position, before.range_values[1].position);
    EXPECT_EQ(d->check_values[2].choice, before.check_values[2].choice);
    EXPECT_EQ(d->parameter_value.choice, before.parameter_value.choice);
    EXPECT_EQ(d->move_values[1].choice, before.move_values[1].choice);
    EXPECT_STREQ(d->title, before.title);
  }
}

TEST_F(LevelGroupsParametersTest, Titles) {
  open(fade_code(0, 255));
  // rfind with position 0 can match at the very start alone, so this tests the prefix and leaves
  // the rest of the title open.
  EXPECT_EQ(std::string(dialog_->title).rfind("Fade: ", 0), 0u) << dialog_->title;
  open((0x12u << 10) | 1);
  EXPECT_STREQ(dialog_->title, "Mover");
  open(0);
  EXPECT_STREQ(dialog_->title, "Level groups");
  EXPECT_FALSE(dialog_->range_shown);
  EXPECT_EQ(dialog_->parameter_command, 0u);
}

TEST_F(LevelGroupsParametersTest, SliderStops) {
  open(fade_code(40, 200));
  LevelGroupsDialog* d = dialog_;
  struct Move {
    uint32_t mode, from, to;
  };
  // Begin 40, End 200, the slider at v: to the start and to the end.
  const Move moves[] = {
      {0, 150, 128}, {0, 128, 40}, {0, 40, 0}, {0, 0, 255}, {0, 210, 200}, {0, 255, 200}, {0, 100, 40},
      {0, 30, 0},    {3, 0, 40},   {3, 40, 128}, {3, 128, 200}, {3, 200, 255}, {3, 255, 0}, {3, 60, 128},
  };
  // A slider of the test's own, outside any window, lets each position be set without moving the
  // dialog's sliders. It reaches Begin and End through step_data.
  ScrollerGadget probe{};
  RangeValue value{0, 0, 255, 0};
  probe.gadget.value = &value;
  probe.step_data = d;
  for (const Move& m : moves) {
    value.position = m.from;
    EXPECT_EQ(level_groups_range_stop(&probe, m.mode, 77, 0, 0), m.to) << m.mode << " from " << m.from;
  }
  value.position = 90;
  // 77 is none of the stops, so getting it back shows that the proposed value was passed through.
  EXPECT_EQ(level_groups_range_stop(&probe, 1, 77, 0, 0), 77u) << "steps keep the proposed value";
  // Begin and End together.
  level_groups_range_both(d, 99);
  EXPECT_EQ(d->range_values[0].position, 99u);
  EXPECT_EQ(d->range_values[1].position, 99u);
  EXPECT_EQ(d->range_numbers[0].magnitude, 99u);
  EXPECT_EQ(d->range_numbers[1].magnitude, 99u);
}

TEST_F(LevelGroupsParametersTest, SliderClicksAndTypedValue) {
  open(fade_code(40, 150));
  ASSERT_FALSE(HasFatalFailure());
  LevelGroupsDialog* d = dialog_;
  std::vector<Step> steps = activate(&d->window);
  std::vector<uint32_t> seen;
  ScrollerGadget& end = d->range_sliders[1];
  // With Begin 40 and End 150, clicks at the start lead from 150 to 128, 40 and 0, and then round
  // to 255. Each click is followed by a step that waits for its effect, so two clicks cannot merge
  // into one observation.
  for (int i = 0; i < 4; ++i) {
    steps.push_back({[&] {
      // Without a jump zone the click would land on something else. The lambda returns a value, so
      // ASSERT cannot be used in it; the failure is recorded and the script goes on.
      if (end.jump_zone == 0) {
        ADD_FAILURE() << "the slider has no room at its start";
        return true;
      }
      const int x = end.track_start - end.jump_zone / 2;
      const int y = (end.gadget.box.rect.y1 + end.gadget.box.rect.y2) / 2;
      xtest_move_to(observer_, xid(), x, y);
      button(true);
      button(false);
      return true;
    }, 5});
    // The step is polled until the position differs from the last one seen, or from the opening
    // value 150 on the first round. The size check lets each round add one value. i is captured by
    // copy because the loop has ended by the time the step runs.
    steps.push_back({[&, i] {
      if (seen.size() == size_t(i) && d->range_values[1].position != (i ? seen.back() : 150u)) {
        seen.push_back(d->range_values[1].position);
      }
      return seen.size() == size_t(i + 1);
    }, 5});
  }
  steps.push_back({[&] {
    EXPECT_EQ(seen, (std::vector<uint32_t>{128, 40, 0, 255}));
    EXPECT_EQ(d->range_numbers[1].magnitude, 255u) << "the field follows its slider";
    EXPECT_EQ(changes_, 4) << "the owner hears of every move";
    EXPECT_EQ(d->range_values[0].position, 40u) << "Begin stays";
    int x, y;
    hit_centre(d->range_fields[0].gadget, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
    return true;
  }, 5});
  steps.push_back({[&] {
    // The caret goes to the end first, then four backspaces clear the field, one more than the
    // three digits of 255 need. Return ends the entry.
    key(XK_End);
    for (int i = 0; i < 4; ++i) key(XK_BackSpace);
    type_digits("77");
    key(XK_Return);
    return true;
  }, 5});
  steps.push_back({[&] { return d->range_values[0].position == 77u; }, 5});
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "level_groups_effect"), 0);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
  // Typing into Begin must leave End where the last click put it.
  EXPECT_EQ(d->range_values[1].position, 255u);
}

TEST_F(LevelGroupsParametersTest, ChannelBoxClickedAndMoverKeyChosen) {
  // This code has no channel bits set, so all four boxes start unticked and a tick on box 2 can
  // come from the click alone.
  open(0x5F000002u);
  ASSERT_FALSE(HasFatalFailure());
  LevelGroupsDialog* d = dialog_;
  std::vector<Step> steps = activate(&d->window);
  steps.push_back({[&] {
    click_gadget(xid(), d->checks[2].gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return (d->check_values[2].choice & 1) == 1; }, 5});
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(d->check_values[0].choice & 1, 0u);
  EXPECT_GE(changes_, 1);
  // A mover cell: "To:" chosen from its menu.
  open((0x12u << 10) | 1);
  ASSERT_FALSE(HasFatalFailure());
  // Changes counted for the channel box are dropped here, so that the exact count at the end
  // belongs to the menu choice.
  changes_ = 0;
  std::vector<Step> mover = activate(&dialog_->window);
  // popup_choose returns steps of its own, which must follow the activation of the newly opened
  // window.
  for (Step& s : popup_choose(xid(), dialog_->move_menus[1], 6)) mover.push_back(s);
  mover.push_back({[&] { return dialog_->move_values[1].choice == 6u; }, 5});
  mover.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "level_groups_mover"), 0);
    return true;
  }});
  ASSERT_TRUE(run_steps(mover));
  EXPECT_EQ(dialog_->move_values[0].choice, 1u);
  EXPECT_EQ(changes_, 1);
}

}  // namespace
