// The display settings window that the About window's "Display settings" opens, driven with real
// keys and clicks: its "Reset all" question answers the keys given to it, and the window behind
// it stays; at any size it shows whole rows only, and it opens at a size that shows them all.
#include "tests/support/program_fixture.h"

#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/preferences_window.h"
#include "windows/display_settings_window.h"
#include "display/theme_colours.h"
#include "files/file_module.h"
#include "windows/message/message_window.h"

namespace {

constexpr uint32_t kResetQuestionText = 0x200060;

class DisplaySettingsProgram : public ProgramFixture {
 protected:
  static PreferencesWindow* prefs() { return main_window()->preferences.record.window; }
  static DisplaySettingsWindow* settings() {
    PreferencesWindow* p = prefs();
    DisplaySettingsWindow* d = p ? p->display_settings : nullptr;
    return d && d->built && (d->window.flags & WINDOW_OPEN) ? d : nullptr;
  }

  // About and "Display settings": the steps until the display settings window is active.
  std::vector<Step> settings_opening() {
    std::vector<Step> steps = activate(&main_window()->window);
    steps.push_back({[this] {
      click_main_button(4);  // "About"
      return true;
    }});
    steps.push_back({[] { return prefs() && (prefs()->window.flags & WINDOW_OPEN); }, 5});
    steps.push_back({[this] {
      focus_anew(prefs()->window.platform.x_window);
      return true;
    }});
    steps.push_back({[] { return (prefs()->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    steps.push_back({[this] {
      click_gadget_of(&prefs()->window, prefs()->display.gadget);
      return true;
    }});
    steps.push_back({[] { return settings() != nullptr; }, 5});
    steps.push_back({[this] {
      focus_anew(settings()->window.platform.x_window);
      return true;
    }});
    steps.push_back({[] { return (settings()->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    return steps;
  }

  // The window's gadgets with their names, for the messages.
  static std::vector<std::pair<std::string, const GadgetRecord*>> gadgets(DisplaySettingsWindow* d) {
    std::vector<std::pair<std::string, const GadgetRecord*>> out = {
        {"target label", &d->target_label.gadget}, {"target menu", &d->target_menu.gadget},
        {"enable box", &d->enable_box.gadget},     {"external box", &d->external_box.gadget},
        {"Load values", &d->load_button.gadget},   {"Save values", &d->save_button.gadget},
        {"Reset all", &d->reset_button.gadget},    {"Close", &d->close_button.gadget}};
    for (int c = 0; c < 4; ++c) out.push_back({"channel label " + std::to_string(c), &d->channel_labels[c].gadget});
    for (int n = 0; n < kDisplaySliders; ++n) {
      out.push_back({"slider " + std::to_string(n), &d->sliders[n].gadget});
      out.push_back({"slider label " + std::to_string(n), &d->slider_labels[n].gadget});
    }
    if (d->view.gadget.flags & kViewShown) out.push_back({"test image", &d->view.gadget});
    return out;
  }

  static bool shown(const GadgetRecord* g) {
    const Rect& r = g->box.rect;
    return r.x2 > r.x1 && r.y2 > r.y1;
  }

  // What is wrong with the window's layout: a gadget outside the window, two shown gadgets on one
  // another, a row shown in part (a slider without its label or its channel's label), and pixels
  // outside every shown gadget that are not the window's background (a hidden gadget drawn).
  std::string layout_faults(DisplaySettingsWindow* d) {
    std::string faults;
    const int32_t W = d->window.width, H = d->window.height;
    auto list = gadgets(d);
    for (size_t i = 0; i < list.size(); ++i) {
      const GadgetRecord* g = list[i].second;
      if (!shown(g)) continue;
      const Rect& r = g->box.rect;
      if (r.x1 < 0 || r.y1 < 0 || r.x2 > W || r.y2 > H) faults += list[i].first + " outside the window; ";
      for (size_t k = i + 1; k < list.size(); ++k) {
        const Rect& o = list[k].second->box.rect;
        if (shown(list[k].second) && r.x1 < o.x2 && o.x1 < r.x2 && r.y1 < o.y2 && o.y1 < r.y2)
          faults += list[i].first + " on " + list[k].first + "; ";
      }
    }
    for (int c = 0; c < 4; ++c)
      for (int n = 3 * c; n < (c == 3 ? 10 : 3 * c + 3); ++n)
        if (shown(&d->sliders[n].gadget) != shown(&d->slider_labels[n].gadget) ||
            shown(&d->sliders[n].gadget) != shown(&d->channel_labels[c].gadget))
          faults += "row " + std::to_string(c) + " shown in part; ";
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(&d->window), 0, 0, unsigned(W), unsigned(H), AllPlanes, ZPixmap);
    if (!image) return faults + "no image of the window";
    const uint32_t background = uint32_t(theme_colour_pixel(d->window.style) & 0xFFFFFF);
    int stray = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        bool on = x >= W - g_display.grip_width && y >= H - g_display.grip_height;
        for (const auto& [name, g] : list) {
          const Rect& r = g->box.rect;
          on = on || (shown(g) && x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2);
        }
        if (!on && uint32_t(XGetPixel(image, x, y) & 0xFFFFFF) != background) ++stray;
      }
    XDestroyImage(image);
    if (stray) faults += std::to_string(stray) + " pixels drawn outside the shown gadgets";
    return faults;
  }

  // The steps that resize the window the way a window manager does, until it has the size and
  // the program is idle.
  std::vector<Step> resizing(int32_t width, int32_t height) {
    return {{[this, width, height] {
              XResizeWindow(observer_, xid(&settings()->window), unsigned(width), unsigned(height));
              XFlush(observer_);
              return true;
            }},
            {[width, height] {
              return settings()->window.width == width && settings()->window.height == height;
            }, 10}};
  }

  // Every row of the window is shown.
  static bool all_shown(DisplaySettingsWindow* d) {
    for (const auto& [name, g] : gadgets(d))
      if (!shown(g)) return false;
    return (d->view.gadget.flags & kViewShown) != 0;
  }
};

// One Esc on the "Reset all" question leaves the display settings window open: the key's press
// and release belong to the question in front, which answers only its own keys (Esc is none of
// them), so the question stays until it is answered.
TEST_F(DisplaySettingsProgram, EscOnTheResetQuestionLeavesTheWindowOpen) {
  std::vector<Step> steps = settings_opening();
  steps.push_back({[this] {
    click_gadget_of(&settings()->window, settings()->reset_button.gadget);
    return true;
  }});
  steps.push_back({[] {
    MessageWindow* m = message_of(kResetQuestionText);
    return m && m->built && (m->window.flags & WINDOW_OPEN);
  }, 5});
  // A click on the question makes it the active window, as a user does before a key.
  steps.push_back({[this] {
    MessageWindow* m = message_of(kResetQuestionText);
    xtest_move_to(observer_, m->window.platform.x_window, 4, 4);
    button(true);
    button(false);
    return true;
  }});
  steps.push_back({[] { return (message_of(kResetQuestionText)->window.flags & WINDOW_ACTIVE) != 0; },
                   10});
  steps.push_back({[this] {
    key(XK_Escape);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps)) << "the question did not come";
  ASSERT_TRUE(wait_idle());
  EXPECT_NE(settings(), nullptr) << "Esc on the question closed the display settings window";
  EXPECT_NE(message_of(kResetQuestionText), nullptr) << "the question went without an answer";
  std::vector<Step> answer = message_answer(kResetQuestionText, 1);  // "Cancel"
  answer.push_back({[] { return message_of(kResetQuestionText) == nullptr; }, 5});
  EXPECT_TRUE(run_steps(answer)) << "the question did not take \"Cancel\"";
  EXPECT_NE(settings(), nullptr) << "\"Cancel\" on the question closed the window behind it";
}

}  // namespace

namespace {

// At small sizes the window shows whole rows only, none on another and no hidden one drawn;
// closed at such a size, it opens again at a size that shows every row.
TEST_F(DisplaySettingsProgram, SmallSizesShowWholeRowsAndTheWindowOpensWithAll) {
  ASSERT_TRUE(run_steps(settings_opening())) << "the display settings window did not open";
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(all_shown(settings())) << "the window opened with rows hidden";
  EXPECT_EQ(layout_faults(settings()), "") << "at the opening size";
  const struct {
    int32_t width, height;
  } sizes[] = {{260, 150}, {420, 220}, {180, 420}, {520, 120}};
  for (const auto& size : sizes) {
    ASSERT_TRUE(run_steps(resizing(size.width, size.height))) << size.width << "x" << size.height;
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(layout_faults(settings()), "") << "at " << size.width << "x" << size.height;
  }
  std::vector<Step> steps = {{[this] {
    click_gadget_of(&settings()->window, settings()->close_button.gadget);
    return true;
  }}, {[] { return settings() == nullptr; }, 5}};
  ASSERT_TRUE(run_steps(steps)) << "\"Close\" did not close the small window";
  steps = {{[this] {
    click_gadget_of(&prefs()->window, prefs()->display.gadget);
    return true;
  }}, {[] { return settings() != nullptr; }, 5}};
  ASSERT_TRUE(run_steps(steps)) << "the display settings window did not open again";
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(all_shown(settings())) << "the window opened again at "
                                     << settings()->window.width << "x" << settings()->window.height
                                     << " with rows hidden";
  EXPECT_EQ(layout_faults(settings()), "") << "at the second opening";
}

}  // namespace
