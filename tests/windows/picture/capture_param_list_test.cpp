// The capture page's parameter list, driven with XTest through the level window's event loop:
// the Record variant entered from the Paint variant's top bar, a right click on a parameter row
// opening that parameter's values, the entry chosen reaching the digitizer, the switch rows
// flipped by a double click only, and the rows drawing their values.
#include "tests/windows/picture/picture_window_fixture.h"

#include <X11/Xutil.h>

#include <functional>
#include <string>
#include <vector>

#include "capture/capture_page.h"
#include "capture/capture_parameters.h"
#include "capture/capture_tables.h"
#include "gui/input_task.h"
#include "tests/windows/picture/png_digitizer.h"
#include "windows/picture/record_panel.h"

namespace {

const char* const kParamListInputs[] = {"Composite", "S-Video", "Camera", nullptr};

// The helpers that return steps only build them; the clicks happen when run_steps plays the list.
// The pixel helpers read the window at the moment they are called, so tests call them inside a
// step.
class CaptureParamListTest : public PictureWindowTest {
 protected:
  // A step is tried again until it returns true, so the focus is asked for anew on each try until
  // the window has become active. Every test puts this step first.
  Step focused() {
    return {[this] {
              xtest_focus(observer_, xid());
              return (level_->window.flags & WINDOW_ACTIVE) != 0;
            }, 10};
  }
  // The right button held on the list's row, let go on the pop-up's entry.
  std::vector<Step> choose_on_row(PictureWindow* w, uint32_t row, int entry) {
    // The list pointer and the row are captured by value because the lambda outlives this call. It
    // works out the point only when it is called, so a scroll made by an earlier step is taken
    // into account.
    ListGadget* list = &w->record.parameter_list;
    return context_menu_choose(
        xid(), [list, row](int* x, int* y) { list_row_point(*list, row, x, y); }, w->popup, entry);
  }
  // The words of a rectangle of the window as the server shows it.
  std::vector<uint32_t> grab(const Rect& r) {
    // The window is drawn over the program's own connection but read over the observer's, and the
    // server keeps no order between the two. The sync makes it finish the drawing already
    // requested before the image is taken.
    XSync(g_display.main.display, False);
    std::vector<uint32_t> out;
    XImage* image = XGetImage(observer_, xid(), r.x1, r.y1, unsigned(r.x2 - r.x1), unsigned(r.y2 - r.y1), AllPlanes,
                              ZPixmap);
    // A failed grab gives an empty vector, which the tests catch by asserting that their first
    // grab is not empty.
    if (!image) return out;
    // Pixels are stored row after row, so index i lies in column i % width. The mask keeps the low
    // 24 bits, so bits above the colour never count as a difference.
    for (int y = 0; y < r.y2 - r.y1; ++y)
      for (int x = 0; x < r.x2 - r.x1; ++x) out.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }
  Rect row_rect(const ListGadget& list, uint32_t row) {
    // With the view starting at 100, rows 16 high, top_row 2 and top_offset 4, row 5 spans 100 + 3
    // * 16 - 4 = 144 to 160. The cast turns the wrapped difference of a row above top_row into a
    // negative one. Nothing is clipped to the view, so the row must be scrolled into sight before
    // its rectangle is grabbed.
    const int32_t top = list.view.y1 + int32_t(row - list.top_row) * list.row_height - list.top_offset;
    return Rect{list.view.x1, top, list.view.x2, top + list.row_height};
  }
};

TEST_F(CaptureParamListTest, ARowsPopupSetsItsParameterAndTheDigitizerFollows) {
  ASSERT_EQ(png_library_load(), STATUS_OK);
  PngDigitizer source;  // no frames: every grab answers "no new frame"
  source.client.owner = &source;
  source.client.message = png_digitizer_message;
  source.client.format = kVdigiFormatColour;
  source.client.input_names = kParamListInputs;
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->picture_window_variant, kVariantPaint);
  RecordPanel& r = w->record;
  int32_t* p = w->capture.parameters.values;
  // The lambdas capture the test's locals by reference and run only in run_steps, so these locals
  // must live until it returns. The second wait holds back the later steps until the Record
  // variant and its panel are built.
  std::vector<Step> steps = {focused(), {[&] {
                                           click_gadget(xid(), w->top.record.gadget);
                                           return true;
                                         }, 20},
                             {[&] { return w->picture_window_variant == kVariantRecord && r.built; }, 5}};
  // A failing ASSERT in here leaves only this lambda, not the test. The input starts at 0 so that
  // the 2 awaited below can come only from the pop-up.
  steps.push_back(act([&] {
    ASSERT_TRUE(r.parameter_list.gadget.flags & GADGET_ACTIVE) << "the list is on the page";
    EXPECT_NE(r.parameter_list.row_drawer, nullptr) << "the rows draw their values";
    w->state.capture_client = &source.client;
    w->capture.input_count = 2;
    p[kCapInput] = 0;
    canvas_refresh(w, kRefreshParameters);
  }));
  // Entries count from 0, and for the input the entry's index is also the value it sets.
  for (const Step& s : choose_on_row(w, kCapInput, 2)) steps.push_back(s);
  steps.push_back({[&] { return p[kCapInput] == 2; }, 5});
  steps.push_back(act([&] {
    EXPECT_EQ(source.client.input, 2) << "the digitizer was told the input";
    EXPECT_EQ(r.page.selected, kCapInput);
    EXPECT_FALSE(r.parameter_list.list_flags & LIST_MENU_SERVED);
    // A parameter that offers only "Reset this" is reset by it.
    p[kCapGamma] = 100;
    // A row must be in view to be clicked, so the list is scrolled close to the next row before
    // its steps run.
    list_scroll_to(&r.parameter_list, kCapFilter, 0, 0);
  }));
  for (const Step& s : choose_on_row(w, kCapGamma, 0)) steps.push_back(s);
  // Waiting for any value other than 100 lets a wrong reset value show up in the comparison below
  // instead of as a step that never ends.
  steps.push_back({[&] { return p[kCapGamma] != 100; }, 5});
  steps.push_back(act([&] {
    EXPECT_EQ(p[kCapGamma], capture_parameter_remembered(&w->state, kCapGamma));
    EXPECT_EQ(r.page.selected, kCapGamma) << "the row clicked is the one edited";
    p[kCapMirrorX] = 0;
    list_scroll_to(&r.parameter_list, kCapColourMode, 0, 0);
  }));
  // A switch takes "On" from its two states.
  for (const Step& s : choose_on_row(w, kCapMirrorX, 1)) steps.push_back(s);
  steps.push_back({[&] { return p[kCapMirrorX] == 1; }, 5});
  // The digitizer is a local of this test while the window belongs to the fixture and outlives it,
  // so the last step takes the client out of the window's state.
  steps.push_back(act([&] {
    EXPECT_EQ(r.page.choice_value.choice, 1u) << "the choice shows the switch's state";
    EXPECT_GT(screenshot(xid(), "capture_param_list"), 0);
    w->state.capture_client = nullptr;
  }, 0));
  // The result is checked with EXPECT so that the library is unloaded even when the steps fail.
  const bool done = run_steps(steps, 4000);
  EXPECT_TRUE(done);
  png_library_unload();
}

TEST_F(CaptureParamListTest, ASwitchRowFlipsOnADoubleClickNotOnAClick) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  RecordPanel& r = w->record;
  int32_t* p = w->capture.parameters.values;
  std::vector<Step> steps = {focused(), act([&] {
                               p[kCapGuideLines] = 0;
                               list_scroll_to(&r.parameter_list, kCapMirrorX, 0, 0);
                             })};
  steps.push_back(list_row_click(r.parameter_list, kCapGuideLines, 1));
  // Waiting for the selection proves that the single click has been handled; only then does an
  // unchanged value mean that a click does not flip the switch.
  steps.push_back({[&] { return r.page.selected == kCapGuideLines; }, 5});
  steps.push_back(act([&] { EXPECT_EQ(p[kCapGuideLines], 0) << "a click only selects the switch"; }, 30));
  steps.push_back(list_row_click(r.parameter_list, kCapGuideLines, 2));
  steps.push_back({[&] { return p[kCapGuideLines] == 1; }, 5});
  EXPECT_TRUE(run_steps(steps, 4000));
}

TEST_F(CaptureParamListTest, ARowShowsItsValueAtItsRightEnd) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  RecordPanel& r = w->record;
  int32_t* p = w->capture.parameters.values;
  std::vector<uint32_t> before, after;
  Rect row{};
  std::vector<Step> steps = {focused(), act([&] {
                               list_scroll_to(&r.parameter_list, 0, 0, 0);
                               // The shown value is the stored one less 256. Writing the array
                               // directly does not redraw the row, hence the explicit call after
                               // each write.
                               p[kCapBrightness] = 256;  // shown as 0
                               capture_param_list_redraw_row(w, kCapBrightness);
                             }),
                             act([&] {
                               // The grab waits for a step of its own so that the window's loop
                               // can draw the redrawn row first. It must also come before the new
                               // value is written.
                               row = row_rect(r.parameter_list, kCapBrightness);
                               before = grab(row);
                               p[kCapBrightness] = 256 + 123;  // shown as 123
                               capture_param_list_redraw_row(w, kCapBrightness);
                             }),
                             act([&] { after = grab(row); }, 0)};
  ASSERT_TRUE(run_steps(steps, 4000));
  ASSERT_EQ(before.size(), after.size());
  ASSERT_FALSE(before.empty());
  const int width = row.x2 - row.x1;
  int64_t left = 0, right = 0;
  // Each differing pixel is counted by the half of the row it lies in: at a width of 200, index
  // 350 is column 150 and counts as right.
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) (int(i % size_t(width)) < width / 2 ? left : right) += 1;
  EXPECT_GT(right, 0) << "the value at the row's right end changed";
  EXPECT_EQ(left, 0) << "the label stayed as it was";
}

TEST_F(CaptureParamListTest, ARotationByPegsGreysOutTheSizeRowsAtOnce) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  RecordPanel& r = w->record;
  std::vector<uint32_t> size_before, size_after, other_before, other_after;
  Rect size_row{}, other_row{};
  std::vector<Step> steps = {focused(), act([&] {
                               w->capture.rotation = 0;
                               // Both rows have to be visible from this one scroll position, since
                               // their rectangles are compared before and after without scrolling
                               // again.
                               list_scroll_to(&r.parameter_list, kCapTransparency, 0, 0);
                             }),
                             act([&] {
                               size_row = row_rect(r.parameter_list, kCapResolution);
                               other_row = row_rect(r.parameter_list, kCapTransparency);
                               size_before = grab(size_row);
                               other_before = grab(other_row);
                               // The test asks for no redraw of the list itself, so a changed size
                               // row shows that the rotate command brought it about. The
                               // transparency row is the control that must stay the same.
                               r.rotate_value.choice = 8;  // "Original on pegs"
                               record_page_command(w, nullptr, kRecRotate);
                             }),
                             act([&] {
                               size_after = grab(size_row);
                               other_after = grab(other_row);
                             }, 0)};
  ASSERT_TRUE(run_steps(steps, 4000));
  ASSERT_FALSE(size_before.empty());
  EXPECT_NE(size_before, size_after) << "\"Resolution\" is drawn greyed out";
  EXPECT_EQ(other_before, other_after) << "\"Transparency\" still applies";
}

// A pointer resting on a parameter row shows that row's label as its tip (the row under the
// pointer, not the selected one); moving on to another row shows that row's.
TEST_F(CaptureParamListTest, ARowShowsItsParametersLabelAsItsTip) {
  gui_tips_option_set(1);
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  RecordPanel& r = w->record;
  ASSERT_NE(r.parameter_list.row_drawer, nullptr) << "the rows draw themselves at this theme";
  const uint32_t rows[] = {kCapContrast, kCapFilter};  // both within the six rows shown
  std::string seen[2];
  std::vector<Step> steps = {focused(), act([&] {
                               list_scroll_to(&r.parameter_list, 0, 0, 0);
                               // The selected row is neither of the two pointed at, so a tip taken
                               // from the selection would fail the checks.
                               list_select_row(&r.parameter_list, kCapInput);
                             })};
  for (size_t i = 0; i < 2; ++i) {
    steps.push_back(act([&, i] {
      // Clearing the text first keeps the previous row's tip from being taken for this row's.
      level_->window.overlay_data = nullptr;
      int x, y;
      list_row_point(r.parameter_list, rows[i], &x, &y);
      xtest_move_to(observer_, xid(), x, y);
    }, 5));
    // The counter lives in the lambda, so each row has its own 4000 tries. After that an empty
    // string is stored and the step ends, leaving the failure to the label checks below.
    steps.push_back({[&, i, tries = 0]() mutable {
      // The tip timer runs in real time: a loaded machine may need many passes.
      const char* shown = static_cast<const char*>(level_->window.overlay_data);
      if (!shown && ++tries < 4000) return false;
      seen[i] = shown ? shown : "";
      return true;
    }, 10});
  }
  // The limit is far above the other tests' 4000 to leave room for both rows' waits.
  EXPECT_TRUE(run_steps(steps, 60000));
  // rfind from position 0 matches only at the start, so the tip may carry more text after the
  // label, while an empty tip fails.
  EXPECT_EQ(seen[0].rfind("Contrast", 0), 0u) << seen[0];
  EXPECT_EQ(seen[1].rfind("Filter", 0), 0u) << seen[1];
}

}  // namespace
