// Gadgets on a bare test window inside the started program (tests/support/program_fixture.h):
// the window is one of the program's, drawn with its theme and texts and run by its event loop;
// the fixture places gadgets on it, reads its pixels back, and removes the test windows as the
// case ends, before the program is checked for windows left open.
#pragma once
#include "tests/support/program_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/theme_colours.h"
#include "gui/gadget.h"
#include "gui/gadget_services.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "tests/gui/engine_test_support.h"
#include "tests/support/program_environment.h"

class ProgramWidgetFixture : public ProgramFixture {
 protected:
  using XTestDriver::activate;
  using XTestDriver::pixel;
  using ProgramFixture::xid;

  void SetUp() override {
    ProgramFixture::SetUp();
    received().clear();
  }

  void TearDown() override {
    for (auto& w : windows_) window_remove(&w->window);
    windows_.clear();
    received().clear();
    if (!colours_.empty()) {
      for (auto at = colours_.rbegin(); at != colours_.rend(); ++at) {
        char name[16];
        std::snprintf(name, sizeof name, "#%06X", at->second);
        theme_colour_set(at->first, name, 0);
      }
      colours_.clear();
      colours_allocate();
    }
    for (uint32_t code = 0; code < complexities_.size(); ++code) theme_complexity_set(code, complexities_[code]);
    complexities_.clear();
    ProgramFixture::TearDown();
  }

  // A test window of the program's, open at the place and size; its messages are logged into
  // received().
  TestWindow* open_window(const std::string& name, int x, int y, int w, int h,
                          uint32_t style = 0x10) {
    windows_.push_back(std::make_unique<TestWindow>());
    TestWindow* t = windows_.back().get();
    t->name = name;
    window_init(&t->window);
    t->window.handler = test_window_handler;
    t->window.x = x;
    t->window.y = y;
    t->window.width = w;
    t->window.height = h;
    t->window.style = style;
    t->window.flags |= WINDOW_NO_GRIP;
    window_add(&t->window);
    EXPECT_EQ(window_open(&t->window), 0);
    XSync(g_display.main.display, False);
    return t;
  }

  static Window xid(const TestWindow* w) { return w->window.platform.x_window; }

  // Places a gadget, makes it active and attaches it.
  static void place(GadgetRecord* g, TestWindow* w, Rect rect) {
    g->box.rect = rect;
    g->flags |= GADGET_ACTIVE;
    g->next = nullptr;
    gadgets_attach(g, &w->window);
  }

  void focus(const WindowRecord* w) { focus_anew(xid(w)); }
  void focus(TestWindow* w) { focus(&w->window); }
  void move_to(TestWindow* w, int x, int y) { xtest_move_to(observer_, xid(w), x, y); }
  void click(TestWindow* w, int x, int y, unsigned which = 1) {
    move_to(w, x, y);
    button(true, which);
    button(false, which);
  }

  // The steps that make a test window active; the messages it logged before (its first
  // exposure) are no part of what the case checks.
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
  // prepare what the case needs and press one of its gadgets.
  std::vector<Step> press_when_open(std::function<WindowRecord*()> window,
                                    std::function<const GadgetRecord*()> gadget,
                                    std::function<void()> prepare) {
    return {{[this, window] {
               WindowRecord* w = window();
               if (!w || !(w->flags & WINDOW_OPEN)) return false;
               xtest_focus(observer_, xid(w));
               return true;
             }, 10},
            {[window] { return (window()->flags & WINDOW_ACTIVE) != 0; }, 20},
            {[this, window, gadget, prepare] {
               prepare();
               click_gadget(xid(window()), *gadget());
               return true;
             }, 10}};
  }

  // The change notices a test window received, by value word.
  static std::vector<uint32_t> notices(const std::string& who) {
    std::vector<uint32_t> out;
    for (const Received& r : received_by(who, MSG_CHANGED)) {
      uint32_t word;
      std::memcpy(&word, r.payload, sizeof word);
      out.push_back(word);
    }
    return out;
  }

  // A colour of the theme set for the case on the codes first to last (an element's forms), as a
  // theme naming it would set it, where the program's own theme leaves them to a colour they
  // share with another; the theme's colours come back as the case ends. Set before the windows
  // that show it are drawn.
  void case_colour(uint32_t first, uint32_t last, const char* name) {
    for (uint32_t code = first; code <= last; ++code) {
      colours_.push_back({code, theme_rgb(code)});
      EXPECT_EQ(theme_colour_set(code, name, 0), STATUS_OK) << name;
    }
    colours_allocate();
  }

  // Every look of the theme at one complexity for the case, as a richer theme than the program's
  // own sets it; the theme's complexities come back as the case ends. Set before the windows that
  // show it are drawn.
  void case_complexity(uint32_t level) {
    if (complexities_.empty())
      for (uint32_t code = 0; code < THEME_CODES; ++code) complexities_.push_back(theme_complexity(code));
    for (uint32_t code = 0; code < THEME_CODES; ++code) theme_complexity_set(code, level);
  }

  // The colour (0xRRGGBB) the program's theme gives a colour code.
  static uint32_t theme_rgb(uint32_t code) {
    uint16_t rgb[3] = {0, 0, 0};
    theme_colour_rgb(code, rgb);
    return uint32_t(rgb[0] >> 8) << 16 | uint32_t(rgb[1] >> 8) << 8 | uint32_t(rgb[2] >> 8);
  }

  uint32_t pixel(TestWindow* w, int x, int y) { return pixel(xid(w), x, y); }

  // The colours of a window's pixels in a rectangle, row by row (empty when it cannot be read).
  std::vector<uint32_t> region_pixels(Window window, const Rect& r) {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, window, r.x1, r.y1, uint32_t(r.x2 - r.x1),
                              uint32_t(r.y2 - r.y1), AllPlanes, ZPixmap);
    std::vector<uint32_t> out;
    if (!image) return out;
    for (int y = 0; y < r.y2 - r.y1; ++y)
      for (int x = 0; x < r.x2 - r.x1; ++x) out.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }
  std::vector<uint32_t> region_pixels(TestWindow* w, const Rect& r) { return region_pixels(xid(w), r); }

  // The box of the dark (text) pixels of a rectangle of a window, relative to the rectangle;
  // empty when there are none.
  Rect dark_ink(Window window, const Rect& r) {
    const std::vector<uint32_t> pixels = region_pixels(window, r);
    const int32_t w = r.x2 - r.x1;
    Rect ink{w, r.y2 - r.y1, -1, -1};
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint32_t p = pixels[i];
      const uint32_t light = std::max({p >> 16, (p >> 8) & 0xFF, p & 0xFF});
      if (light >= 0x40) continue;
      const int32_t x = int32_t(i) % w, y = int32_t(i) / w;
      ink = {std::min(ink.x1, x), std::min(ink.y1, y), std::max(ink.x2, x + 1), std::max(ink.y2, y + 1)};
    }
    return ink;
  }

  // Saves a window as a PPM file in the build's screens folder; its size, -1 when not written.
  static long screenshot(Window window, const std::string& name) {
    XSync(g_display.main.display, False);
    return program_environment()->server->screenshot(window, name);
  }
  static long screenshot(const WindowRecord* w, const std::string& name) { return screenshot(xid(w), name); }
  static long screenshot(TestWindow* w, const std::string& name) { return screenshot(xid(w), name); }

  std::vector<std::unique_ptr<TestWindow>> windows_;

 private:
  std::vector<std::pair<uint32_t, uint32_t>> colours_;  // code, the theme's colour
  std::vector<uint32_t> complexities_;                 // by code, the theme's
};
