// A window holding a scrollbar, a slider, a gauge, a separator, a sizer, a twin lamp, a text
// input and a list of 10,000 rows, driven by real input through the engine's loop: keys typed
// through XTest, wheel turns, knob drags, a held arrow's auto-repeat, and cut and paste against
// another X client's clipboard (xclip). A screenshot is kept for review. A slider with a context
// menu hands the rest of a right click to the window's popup menu.
#include "tests/gui/widget_test_support.h"

#include <X11/keysym.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/button.h"
#include "gui/gauge.h"
#include "gui/list_view.h"
#include "gui/scroller.h"
#include "gui/separator.h"
#include "gui/sizer.h"
#include "gui/text_input.h"
#include "gui/twin_lamp.h"

namespace {

class RangeAndTextWindow : public WidgetFixture {
 protected:
  struct Parts {
    ScrollerGadget bar, slider;
    RangeValue bar_value{11, 0, 1000, 100}, slider_value{12, 50, 100, 0};
    GaugeGadget gauge;
    RangeValue gauge_value{13, 30, 100, 0};
    GadgetRecord separator;
    SizerGadget sizer;
    SizerValue sizer_value{14, 0, 1, 0};
    TwinLamp lamp;
    GadgetValue lamp_value{15, 0, VALUE_PLAIN, nullptr};
    InputGadget input;
    char text[64] = "";
    TextValue text_value{16, 0, nullptr, 64, 60};
    InputGadget password;
    char secret[32] = "hidden";
    TextValue secret_value{17, 0, nullptr, 32, 30};
    ListGadget list;
    GadgetValue list_value{18, 0, VALUE_ARRAY_RAW, nullptr};
    std::vector<std::string> rows;
    std::vector<const char*> row_texts;
  };

  void build(TestWindow* w) {
    parts_ = std::make_unique<Parts>();
    Parts& p = *parts_;
    WindowRecord* win = &w->window;
    scrollbar_init(&p.bar, &p.bar_value, win);
    place(&p.bar.gadget, w, {10, 10, 10 + p.bar.pref_width, 250});
    slider_init(&p.slider, &p.slider_value, win);
    place(&p.slider.gadget, w, {40, 10, 300, 10 + p.slider.pref_height});
    gauge_init(&p.gauge, &p.gauge_value, win);
    p.gauge.gauge_flags &= ~GAUGE_BOX_MODE;
    place(&p.gauge.gadget, w, {40, 40, 300, 40 + p.gauge.gadget.box.min_height});
    separator_init(&p.separator, nullptr, win);
    place(&p.separator, w, {40, 70, 300, 70 + p.separator.box.min_height});
    sizer_init(&p.sizer, &p.sizer_value, win);
    p.sizer.min_x = 40;
    p.sizer.max_x = 280;
    p.sizer.min_y = p.sizer.max_y = 80;
    place(&p.sizer.gadget, w, {100, 80, 112, 92});
    twin_lamp_init(&p.lamp, &p.lamp_value, win);
    place(&p.lamp.gadget, w, {130, 80, 170, 92});
    p.text_value.text = p.text;
    input_init(&p.input, &p.text_value, win);
    place(&p.input.gadget, w, {40, 100, 300, 100 + p.input.gadget.box.min_height});
    p.secret_value.text = p.secret;
    input_init(&p.password, &p.secret_value, win);
    p.password.input_flags |= INPUT_PASSWORD;
    place(&p.password.gadget, w, {40, 140, 300, 140 + p.password.gadget.box.min_height});
    for (int i = 0; i < 10000; ++i) p.rows.push_back("Scene " + std::to_string(i));
    for (const std::string& s : p.rows) p.row_texts.push_back(s.c_str());
    p.row_texts.push_back(nullptr);
    p.list_value.source = p.row_texts.data();
    list_init(&p.list, &p.list_value, win);
    p.list.list_flags |= LIST_NOTIFY_MOVES;
    p.list.gadget.box.rect = {320, 10, 620, 300};
    p.list.gadget.flags |= GADGET_ACTIVE;
    gadgets_attach(&p.list.gadget, win);
    scroller_update(&p.bar);
    scroller_update(&p.slider);
    gauge_update(&p.gauge);
    separator_update(&p.separator);
    sizer_update(&p.sizer);
    twin_lamp_update(&p.lamp);
    input_update(&p.input);
    input_update(&p.password);
    list_update(&p.list);
  }

  std::unique_ptr<Parts> parts_;
};

TEST_F(RangeAndTextWindow, GadgetsFollowRealInput) {
  TestWindow* w = open_window("W", 20, 20, 640, 320);
  build(w);
  clipboard_window_use(&w->window);
  Parts& p = *parts_;
  TimerRecord ticker;
  timer_init(&ticker, nullptr, nullptr, 64000);
  timer_start(&ticker);
  int step = 0, wait = 0, tries = 0;
  // A step that waits for what the input should have done goes on once it is done, or after
  // two thousand passes, so that the checks below report what went wrong.
  auto until = [&](bool done) {
    if (!done && ++tries < 2000) return false;
    tries = 0;
    return true;
  };
  const Atom clipboard = XInternAtom(observer_, "CLIPBOARD", False);
  Window our_clipboard = None;
  uint32_t repeat_start = 0;
  std::string clip_out;
  std::string clip_file = "/tmp/tamlo_clip_" + std::to_string(getpid());
  long shot = 0;
  int field_x = (p.input.gadget.box.rect.x1 + p.input.gadget.box.rect.x2) / 2;
  int field_y = (p.input.gadget.box.rect.y1 + p.input.gadget.box.rect.y2) / 2;
  run_loop(
      [&](int) {
        if (wait > 0) {
          --wait;
          return false;
        }
        switch (step) {
          case 0:
            focus(w);
            ++step;
            break;
          case 1:
            if (w->window.flags & WINDOW_ACTIVE) {
              click(w, field_x, field_y);
              wait = 100;
              ++step;
            }
            break;
          case 2:
            key(XK_a);
            key(XK_b);
            key(XK_c);
            ++step;
            break;
          case 3:
            if (until(std::string(p.text) == "abc")) {
              key(XK_a, true);  // select all
              key(XK_c, true);  // copy
              ++step;
            }
            break;
          case 4:
            our_clipboard = XGetSelectionOwner(observer_, clipboard);
            if (!until(our_clipboard != None)) break;
            // Another client reads the clipboard while the loop goes on answering it.
            std::remove(clip_file.c_str());
            std::system(("timeout 10 xclip -o -selection clipboard > " + clip_file + " &").c_str());
            tries = 0;
            ++step;
            break;
          case 5: {
            FILE* f = std::fopen(clip_file.c_str(), "rb");
            char buffer[64] = {};
            size_t n = f ? std::fread(buffer, 1, sizeof buffer - 1, f) : 0;
            if (f) std::fclose(f);
            if (n == 0 && ++tries < 3000) break;
            clip_out.assign(buffer, n);
            // Then it takes the clipboard over with a text of its own.
            std::system("printf 'xyz' | timeout 20 xclip -i -selection clipboard -loops 1 &");
            ++step;
            break;
          }
          case 6:
            if (!until(XGetSelectionOwner(observer_, clipboard) != our_clipboard)) break;
            key(XK_a, true);
            key(XK_v, true);  // paste the other client's text over the selection
            ++step;
            break;
          case 7:
            if (!until(std::string(p.text) == "xyz")) break;
            // The wheel over the scrollbar, then the list.
            move_to(w, p.bar.gadget.box.rect.x1 + 3, 130);
            wait = 50;
            ++step;
            break;
          case 8:
            button(true, 5);
            button(false, 5);
            button(true, 5);
            button(false, 5);
            ++step;
            break;
          case 9:
            if (!until(p.bar_value.position > 0)) break;
            // Hold the start arrow: auto-repeat steps back.
            p.bar_value.position = 500;
            notify_value(&p.bar.gadget);
            repeat_start = p.bar_value.position;
            move_to(w, p.bar.gadget.box.rect.x1 + 3, p.bar.gadget.box.rect.y1 + 3);
            button(true);
            ++step;
            break;
          case 10:
            if (!until(p.bar_value.position < repeat_start - 2 * (p.bar_value.visible / 16 + 1))) break;
            button(false);
            wait = 100;
            ++step;
            break;
          case 11: {
            // Drag the slider's knob to the far end.
            int y = (p.slider.gadget.box.rect.y1 + p.slider.gadget.box.rect.y2) / 2;
            move_to(w, p.slider.knob_start + 2, y);
            button(true);
            wait = 50;
            ++step;
            break;
          }
          case 12: {
            int y = (p.slider.gadget.box.rect.y1 + p.slider.gadget.box.rect.y2) / 2;
            move_to(w, p.slider.gadget.box.rect.x2 + 50, y);
            ++step;
            break;
          }
          case 13:
            if (!until(p.slider_value.position == p.slider_value.total - p.slider_value.visible)) break;
            button(false);
            wait = 50;
            ++step;
            break;
          case 14:
            // A click on a list row, then the wheel over the list.
            click(w, 400, p.list.view.y1 + p.list.row_height * 3 + p.list.row_height / 2);
            ++step;
            break;
          case 15:
            if (!until(p.list.current_row >= 3)) break;
            move_to(w, 400, 150);
            button(true, 5);
            button(false, 5);
            wait = 150;
            ++step;
            break;
          case 16:
            p.gauge_value.position = 80;
            notify_value(&p.gauge.gadget);
            p.lamp_value.choice = 2;
            notify_value(&p.lamp.gadget);
            shot = screenshot(w, "range_and_text_window");
            ++step;
            break;
          case 17:
            return true;
        }
        return false;
      },
      40000);
  timer_stop(&ticker);
  clipboard_window_use(nullptr);
  std::remove(clip_file.c_str());
  scroller_release(&p.bar);
  scroller_release(&p.slider);
  gauge_release(&p.gauge);
  separator_release(&p.separator);
  sizer_release(&p.sizer);
  twin_lamp_release(&p.lamp);
  input_release(&p.input);
  input_release(&p.password);
  list_release(&p.list);
  EXPECT_EQ(clip_out, "abc");
  EXPECT_STREQ(p.text, "xyz");
  EXPECT_GT(p.bar_value.position, 0u) << "the wheel moved the scrollbar";
  EXPECT_LT(p.bar_value.position, repeat_start - 2 * (p.bar_value.visible / 16 + 1))
      << "holding the arrow repeated the step";
  EXPECT_EQ(p.slider_value.position, p.slider_value.total - p.slider_value.visible);
  EXPECT_GE(p.list.current_row, 3u);
  EXPECT_STREQ(p.secret, "hidden");
  EXPECT_GT(shot, 0);
}

// The right button on a slider with a context menu asks the window for its menu and leaves the
// value alone; the window opens its popup at the pointer and marks the slider served, and the
// entry the user lets go on comes back as the popup's choice while the slider keeps its value.
TEST_F(RangeAndTextWindow, ASliderServedByThePopupMenuTakesTheChosenEntry) {
  TestWindow* w = open_window("W", 20, 20, 420, 200);
  ScrollerGadget slider;
  RangeValue value{12, 50, 100, 0};
  slider_init(&slider, &value, &w->window);
  slider.scroll_flags |= SCROLL_CONTEXT_MENU;
  place(&slider.gadget, w, {20, 40, 380, 40 + slider.pref_height});
  scroller_update(&slider);
  const char* entries[] = {"Reset", "Half", "Full", nullptr};
  GadgetValue menu_value{77, 99, VALUE_ARRAY, entries};
  ButtonGadget popup;
  button_init(&popup, &menu_value, &w->window);
  popup.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&popup, &menu_value, &w->window);
  std::vector<uint32_t> chosen;
  int requests = 0;
  w->behaviour = [&](MessageRecord* m) {
    if (m->code != MSG_CHANGED) return 0;
    const void* record = payload_pointer(m, 8);
    if (record == &menu_value) {
      chosen.push_back(menu_value.choice);
    } else if (record == &value && (slider.scroll_flags & SCROLL_MENU_REQUESTED)) {
      ++requests;
      slider.scroll_flags &= ~SCROLL_MENU_REQUESTED;
      menu_value.choice = 99;
      if (choice_button_reinit(&popup, m->x, m->y) == STATUS_OK)
        slider.scroll_flags |= SCROLL_MENU_SERVED;
    }
    return 0;
  };
  std::vector<Step> steps = activate(w);
  std::vector<Step> more = context_menu_choose(
      xid(w),
      [&](int* x, int* y) {
        *x = slider.gadget.box.rect.x1 + 30;
        *y = (slider.gadget.box.rect.y1 + slider.gadget.box.rect.y2) / 2;
      },
      popup, 2);
  steps.insert(steps.end(), more.begin(), more.end());
  steps.push_back({[&] { return !chosen.empty(); }, 20});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(chosen, (std::vector<uint32_t>{2}));
  EXPECT_EQ(value.position, 50u) << "the menu click moved no knob";
  EXPECT_FALSE(popup.button_flags & BUTTON_POPUP_OPEN);
  w->behaviour = nullptr;
  scroller_release(&slider);
  button_release(&popup);
  w->window.popup_menu = nullptr;
}

}  // namespace
