// The engine on a private X server: the display opened with the theme colours the tests read
// back, the engine's timer and input tasks started, windows opened for real, and synthetic
// events sent to them from a second connection.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "display/x11_types.h"
#include "display/display_state.h"
#include "display/engine_hooks.h"
#include "display/theme_colours.h"
#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "gui/backing_store.h"
#include "gui/input_task.h"
#include "gui/theme.h"
#include "gui/timer.h"
#include "gui/window_paint.h"
#include "tests/gui/engine_test_support.h"
#include "tests/support/x_server.h"

// Colours of the button element's roles and of the canvas, as the tests read them back.
constexpr uint32_t kCanvasRgb = 0x7F7F7F;
constexpr uint32_t kFill = 0x80;  // button, background role
constexpr uint32_t kRoleRgb[8] = {0x202020, 0x000080, 0xFFFFFF, 0x808000,
                                  0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
constexpr uint32_t kHelpRgb = 0xFFFFC0;

class XEngineFixture : public EngineFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << "Xvfb did not start";
    EngineFixture::SetUp();
    // The base texts, for tips.
    ASSERT_EQ(init_mem(), STATUS_OK);
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
    ASSERT_EQ(texts_load(text_set_base(), kBaseKeyTable, kBaseTextTable, 0), STATUS_OK);
    ASSERT_EQ(display_open(0), 0);
    char name[16];
    std::snprintf(name, sizeof name, "#%06X", kCanvasRgb);
    ASSERT_EQ(theme_colour_set(0, name, 0), 0);
    for (uint32_t role = 0; role < 8; ++role) {
      std::snprintf(name, sizeof name, "#%06X", kRoleRgb[role]);
      ASSERT_EQ(theme_colour_set(kFill | role, name, 0), 0);
    }
    std::snprintf(name, sizeof name, "#%06X", kHelpRgb);
    ASSERT_EQ(theme_colour_set(THEME_HELP, name, 0), 0);
    ASSERT_EQ(theme_colour_set(THEME_HELP | 2, "black", 0), 0);
    ASSERT_EQ(display_start(0), 0);
    engine_lists_reset();
    theme_reset();
    timer_task_start();
    ASSERT_EQ(input_task_start(), 0);
    // A timer due on every 4 ms tick wakes the loop, so the test's script keeps getting passes.
    timer_init(&keep_alive_, nullptr, nullptr, 64000);
    timer_start(&keep_alive_);
    observer_ = XOpenDisplay(server_.name().c_str());
    ASSERT_NE(observer_, nullptr);
  }

  void TearDown() override {
    for (auto& w : windows_) window_remove(&w->window);
    backing_store_flush();
    input_task_stop();
    timer_task_stop();
    if (observer_) XCloseDisplay(observer_);
    if (g_display.main.display) {
      display_resources_free(0);
      display_close(0);
    }
    EngineFixture::TearDown();
    display_hooks_reset();
    text_set_release(text_set_base());
    exit_mem();
    theme_reset();
  }

  TestWindow* open_window(const std::string& name, int x, int y, int w, int h) {
    TestWindow* t = make_window(name);
    t->window.x = x;
    t->window.y = y;
    t->window.width = w;
    t->window.height = h;
    t->window.flags |= WINDOW_NO_GRIP;
    EXPECT_EQ(window_open(&t->window), 0);
    XSync(g_display.main.display, False);
    return t;
  }

  Window xid(TestWindow* w) const { return w->window.platform.x_window; }

  void send(TestWindow* w, XEvent& e, long mask = 0) {
    e.xany.window = xid(w);
    e.xany.display = observer_;
    XSendEvent(observer_, xid(w), False, mask, &e);
    XFlush(observer_);
  }

  void focus_in(TestWindow* w) {
    XEvent e{};
    e.type = FocusIn;
    e.xfocus.mode = NotifyNormal;
    e.xfocus.detail = NotifyAncestor;
    send(w, e);
  }

  void pointer(TestWindow* w, int type, int x, int y, unsigned state = 0, unsigned button = 1) {
    XEvent e{};
    e.type = type;
    if (type == MotionNotify) {
      e.xmotion.x = x;
      e.xmotion.y = y;
      e.xmotion.state = state;
      e.xmotion.same_screen = True;
      e.xmotion.root = DefaultRootWindow(observer_);
    } else {
      e.xbutton.x = x;
      e.xbutton.y = y;
      e.xbutton.state = state;
      e.xbutton.button = button;
      e.xbutton.same_screen = True;
      e.xbutton.root = DefaultRootWindow(observer_);
    }
    send(w, e);
  }

  void key(TestWindow* w, KeySym sym) {
    XEvent e{};
    e.type = KeyPress;
    e.xkey.keycode = XKeysymToKeycode(observer_, sym);
    e.xkey.same_screen = True;
    e.xkey.root = DefaultRootWindow(observer_);
    send(w, e);
  }

  uint32_t pixel(TestWindow* w, int x, int y) {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(w), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFF;
    uint32_t value = uint32_t(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return value;
  }

  // Saves the window as an xwd file under the build's screens folder; answers its size.
  long screenshot(TestWindow* w, const std::string& name) {
    XSync(g_display.main.display, False);
    return server_.screenshot(xid(w), name);
  }

  PrivateXServer server_;
  TimerRecord keep_alive_{};
  Display* observer_ = nullptr;
};
