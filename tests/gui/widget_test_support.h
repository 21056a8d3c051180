// The widget tests' world: a private X server, the gadget module started through its real
// chain (names, graphics, engine) with a configuration load of the test's own that sets a
// theme with frames, styles, complexity and colours, real windows, and clicks and moves
// injected through XTest from a second connection.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/xtest_driver.h"

#include <X11/keysym.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "display/theme_colours.h"
#include "foundation/data_tree.h"
#include "foundation/key_map.h"
#include "foundation/service_hooks.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "gui/butt_module.h"
#include "gui/button.h"
#include "gui/calendar.h"
#include "gui/engine_module.h"
#include "gui/gadget_services.h"
#include "gui/theme.h"
#include "gui/timer.h"
#include "tests/gui/engine_test_support.h"
#include "tests/support/source_paths.h"
#include "tests/support/x_server.h"

namespace widget_test {

inline const TextTableEntry*& text_table() {
  static const TextTableEntry* table = kBaseTextTable;
  return table;
}

inline int& theme_complexity_level() {
  static int level = 3;
  return level;
}

// The colour of a code by its role; the select variant of a background is light blue.
inline void colour_of(uint32_t code, char* out) {
  static const uint32_t roles[8] = {0xC0C0C0, 0x000080, 0x000000, 0x008000,
                                    0xFFFFFF, 0xF0F0F0, 0x606060, 0x404040};
  uint32_t rgb = roles[code & 7];
  if ((code & 7) == 0 && (code & THEME_PLANE_SELECT)) rgb = 0xA0C0FF;
  std::snprintf(out, 16, "#%06X", rgb);
}

// Colours a test sets over the theme before the display starts (none by default).
inline void (*&extra_colours())() {
  static void (*set)() = nullptr;
  return set;
}

inline Status load(int reload) {
  Status status = display_open(reload);
  if (status != STATUS_OK) return status;
  char name[16];
  for (uint32_t code = 0; code < THEME_CODES; ++code) {
    colour_of(code, name);
    theme_colour_set(code, name, 0);
    theme_complexity_set(code, uint32_t(theme_complexity_level()));
    uint32_t element = code & ~0x1Fu;
    bool framed = element != 0 && element != 0x20 && element != 0x40;
    theme_frame_set(code, framed ? 2 : 0);
    theme_style_set(code, framed ? 1 : 0);
  }
  // The on forms of the buttons are yellow, the canvas grey.
  for (uint32_t element = 0x80; element < 0xD00; element += 0x20)
    if (theme_code_on(element) != element)
      for (uint32_t variant = 0; variant < 32; variant += 8)
        theme_colour_set(theme_code_on(element) | variant, "#F0E060", 0);
  theme_colour_set(0, "#7F7F7F", 0);
  theme_colour_set(0x10, "#7F7F7F", 0);
  if (!text_set_base()->texts) {
    status = texts_load(text_set_base(), kBaseKeyTable, text_table(), make_tag("BASE"));
    if (status != STATUS_OK) return status;
  }
  if (extra_colours()) extra_colours()();
  return display_start(reload);
}

inline void devices_forget() {}

inline int& texts_reloaded() {
  static int count = 0;
  return count;
}

inline void texts_reload() {
  butt_texts_forget();
  ++texts_reloaded();
}

inline const GuiConfigHooks kHooks = {load, devices_forget, texts_reload};

}  // namespace widget_test

class WidgetFixture : public EngineFixture, public XTestDriver {
 protected:
  using XTestDriver::activate;
  using XTestDriver::pixel;

  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << "Xvfb did not start";
    EngineFixture::SetUp();
    theme_reset();
    gui_config_hooks_set(config_hooks());
    ASSERT_EQ(init_butt(), STATUS_OK);
    // The program's file services fill the default key and button bindings when the engine
    // starts; the widgets read them.
    keymap_clear();
    ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
    observer_ = XOpenDisplay(server_.name().c_str());
    ASSERT_NE(observer_, nullptr);
  }

  void TearDown() override {
    for (auto& w : windows_) window_remove(&w->window);
    windows_.clear();
    if (observer_) XCloseDisplay(observer_);
    keymap_clear();
    exit_butt();
    // The date patterns the calendar keeps point into the texts just freed.
    date_patterns_forget();
    gui_config_hooks_set(nullptr);
    widget_test::text_table() = kBaseTextTable;
    theme_reset();
  }

  // The configuration load the engine starts with: the test theme; none leaves the program's
  // own configuration load in place.
  virtual const GuiConfigHooks* config_hooks() { return &widget_test::kHooks; }

  TestWindow* open_window(const std::string& name, int x, int y, int w, int h,
                          uint32_t style = 0x10) {
    TestWindow* t = make_window(name);
    t->window.x = x;
    t->window.y = y;
    t->window.width = w;
    t->window.height = h;
    t->window.style = style;
    t->window.flags |= WINDOW_NO_GRIP;
    EXPECT_EQ(window_open(&t->window), 0);
    XSync(g_display.main.display, False);
    return t;
  }

  Window xid(TestWindow* w) const { return w->window.platform.x_window; }

  // Places a gadget, makes it active and attaches it.
  static void place(GadgetRecord* g, TestWindow* w, Rect rect) {
    g->box.rect = rect;
    g->flags |= GADGET_ACTIVE;
    g->next = nullptr;
    gadgets_attach(g, &w->window);
  }

  void focus(TestWindow* w) { xtest_focus(observer_, xid(w)); }

  // Moves the real pointer to a window point.
  void move_to(TestWindow* w, int x, int y) { xtest_move_to(observer_, xid(w), x, y); }

  void click(TestWindow* w, int x, int y, unsigned which = 1) {
    move_to(w, x, y);
    button(true, which);
    button(false, which);
  }

  // The first steps of a script: the window gets the focus and becomes active; the messages
  // logged before (its first exposure) are no part of what the script checks.
  std::vector<Step> activate(TestWindow* w) {
    return {{[this, w] {
               focus(w);
               return true;
             }},
            {[w] {
               if (!(w->window.flags & WINDOW_ACTIVE)) return false;
               received().clear();
               return true;
             }, 20}};
  }

  // The steps that wait for a window the program opens (null until then), make it active,
  // prepare what the test needs and press one of its gadgets.
  std::vector<Step> press_when_open(std::function<WindowRecord*()> window,
                                    std::function<const GadgetRecord*()> gadget,
                                    std::function<void()> prepare) {
    return {{[this, window] {
               WindowRecord* w = window();
               if (!w || !(w->flags & WINDOW_OPEN)) return false;
               xtest_focus(observer_, w->platform.x_window);
               return true;
             }, 10},
            {[window] { return (window()->flags & WINDOW_ACTIVE) != 0; }, 20},
            {[this, window, gadget, prepare] {
               prepare();
               click_gadget(window()->platform.x_window, *gadget());
               return true;
             }, 10}};
  }

  // A step that waits until the engine is idle: the input sent before it has been handled.
  Step handled() {
    return {[idle = input_idle_condition(observer_), passes = 0]() mutable { return idle() || ++passes > 4000; }};
  }

  // Called as a script run ends, done or not, before the loop removes the test's windows: a test
  // that opened windows of other kinds closes them here, so that the loop can end.
  virtual void script_ending() {}

  // Runs the steps in the engine's real loop (kept polling by a timer); answers whether every
  // step was done before max_passes.
  bool run_steps(const std::vector<Step>& steps, int max_passes = 20000) {
    TimerRecord ticker;
    timer_init(&ticker, nullptr, nullptr, 64000);
    timer_start(&ticker);
    size_t at = 0;
    int wait = 0;
    run_loop(
        [&](int pass) {
          if (at == steps.size() || pass + 1 >= max_passes) {
            script_ending();
            return true;
          }
          script_pass(steps, &at, &wait);
          return false;
        },
        max_passes);
    timer_stop(&ticker);
    script_stopped_tell(at, steps.size());
    return at == steps.size();
  }

  // The change notices the window received, by value word.
  std::vector<uint32_t> notices(const std::string& who) {
    std::vector<uint32_t> out;
    for (const Received& r : received_by(who, MSG_CHANGED)) {
      uint32_t word;
      std::memcpy(&word, r.payload, sizeof word);
      out.push_back(word);
    }
    return out;
  }

  long screenshot(TestWindow* w, const std::string& name) {
    XSync(g_display.main.display, False);
    return server_.screenshot(xid(w), name);
  }

  uint32_t pixel(TestWindow* w, int x, int y) { return pixel(xid(w), x, y); }

  PrivateXServer server_;
};

// The widget world under the program's own configuration load, in a home folder of the test's
// own that holds the UTF-8 charmap (so the first run writes the default GUI configuration there).
class ConfiguredFixture : public WidgetFixture {
 protected:
  const GuiConfigHooks* config_hooks() override { return nullptr; }

  // What a test does before the engine connects.
  virtual void before_engine() {}

  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << "Xvfb did not start";
    // The program's configuration load is offered by the file services, which the names module
    // starts first, before the engine loads its configuration. A test program that has not
    // installed their start (tests/files/file_services_hooks.h) would start them only with a
    // later module, after the engine had loaded the stand-in: every theme colour unset.
    ASSERT_NE(service_hooks()->file_services_start, nullptr)
        << "the file services must start with the names module, as in the program";
    char folder[] = "/tmp/tamlo_home_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    home_ = folder;
    mkdir((home_ + "/.tamlo").c_str(), 0775);
    mkdir((home_ + "/.tamlo/charmaps").c_str(), 0775);
    std::ifstream in(source_path("data/var/charmaps/utf-8.cst"), std::ios::binary);
    std::ofstream(home_ + "/.tamlo/charmaps/utf-8.cst", std::ios::binary) << in.rdbuf();
    setenv("HOME", home_.c_str(), 1);
    // As at the program's start, the program folder is known before anything starts: one of the
    // test's own, where a first run completes the data tree.
    mkdir((home_ + "/program").c_str(), 0775);
    program_folder_set_from((home_ + "/program/tamlo").c_str());
    before_engine();
    WidgetFixture::SetUp();
  }

  void TearDown() override {
    WidgetFixture::TearDown();
    std::string command = "rm -rf '" + home_ + "'";
    if (!home_.empty()) EXPECT_EQ(std::system(command.c_str()), 0);
  }

  std::string home_;
};
