// Shared pieces of the display tests: a private X server with the display opened on it, the
// engine hooks a test window list needs, and pixel read-back through the test's own connection.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "display/engine_hooks.h"
#include "display/theme_colours.h"
#include "display/theme_fonts.h"
#include "display/top_window.h"
#include "display/window_record.h"
#include "tests/support/x_server.h"

// A window list of the test's own, handed to the display as the engine's list 1.
inline std::vector<WindowRecord*>& test_windows() {
  static std::vector<WindowRecord*> windows;
  return windows;
}

inline WindowRecord* test_window_list_head(uint32_t kind) {
  if (kind != 1 || test_windows().empty()) return nullptr;
  auto& w = test_windows();
  for (size_t i = 0; i < w.size(); ++i) w[i]->next = i + 1 < w.size() ? w[i + 1] : nullptr;
  return w.front();
}

inline WindowRecord* test_no_window() { return nullptr; }

// A window's id as xwininfo and xprop take it ("0x1e00005").
inline std::string window_hex(Window w) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", w);
  return text;
}

// A second connection to the same server: what another client sees.
class Observer {
 public:
  explicit Observer(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
  ~Observer() {
    if (display_) XCloseDisplay(display_);
  }
  Display* display() const { return display_; }

  // Counts the pixels whose blue exceeds red and green by more than 64: blue ink, also where
  // anti-aliasing blends it with the background.
  int count_blue(Window window, int x, int y, int w, int h) const {
    XImage* image = XGetImage(display_, window, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return -1;
    int n = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        unsigned long v = XGetPixel(image, i, j);
        int r = int(v >> 16) & 255, g = int(v >> 8) & 255, b = int(v) & 255;
        if (b > r + 64 && b > g + 64) ++n;
      }
    XDestroyImage(image);
    return n;
  }

  // The 24-bit colour of a pixel of a window, as 0xRRGGBB.
  uint32_t pixel(Window window, int x, int y) const {
    XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFF;
    unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return uint32_t(value & 0xFFFFFF);
  }

  // Counts the pixels of a colour in a rectangle of a window (with other, those of any other
  // colour).
  int count(Window window, int x, int y, int w, int h, uint32_t colour, bool other = false) const {
    XImage* image = XGetImage(display_, window, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return -1;
    int n = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (((XGetPixel(image, i, j) & 0xFFFFFF) == colour) != other) ++n;
    XDestroyImage(image);
    return n;
  }

 private:
  Display* display_;
};

// Opens the display on a private server; colours name the theme codes the test draws with.
class DisplayFixture : public ::testing::Test {
 protected:
  explicit DisplayFixture(const char* screen = "1280x1024x24", const char* dpi = nullptr)
      : server_(screen, dpi) {}

  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << "Xvfb did not start";
    test_windows().clear();
    g_display_hooks.window_list_head = test_window_list_head;
    g_display_hooks.active_window = test_no_window;
    g_display_hooks.default_owner = test_no_window;
    observer_ = std::make_unique<Observer>(server_.name());
  }

  void TearDown() override {
    for (WindowRecord* w : test_windows()) x11_window_destroy(w);
    test_windows().clear();
    if (g_display.main.display) {
      display_resources_free(0);
      display_close(0);
    }
    display_hooks_reset();
  }

  // Opens the display, sets the given colours and starts it.
  void open_display(const std::vector<std::pair<uint32_t, const char*>>& colours) {
    ASSERT_EQ(display_open(0), 0);
    for (auto& [code, name] : colours) ASSERT_EQ(theme_colour_set(code, name, 0), 0) << name;
    ASSERT_EQ(display_start(0), 0);
  }

  WindowRecord* make_window(int x, int y, int w, int h, const char* title, uint32_t style = 0) {
    auto* window = new WindowRecord{};
    window->x = x;
    window->y = y;
    window->width = w;
    window->height = h;
    window->title = title;
    window->style = style;
    window_platform_clear(window);
    owned_.emplace_back(window);
    if (x11_window_create(window) != 0) return nullptr;
    window->flags |= WINDOW_OPEN;
    test_windows().insert(test_windows().begin(), window);  // newer windows stand in front
    return window;
  }

  PrivateXServer server_;
  std::unique_ptr<Observer> observer_;
  std::vector<std::unique_ptr<WindowRecord>> owned_;
};
