// The "not available" entries of the display's engine hooks (see engine_hooks.h).
#include "display/engine_hooks.h"

#include <cstdio>

#include "foundation/log.h"
#include "image/palette_ramp.h"

namespace {

// Logs once per entry that the layer above has not supplied it yet.
void missing(const char* what) {
  static unsigned logged;
  static const char* names[16];
  for (unsigned i = 0; i < logged; ++i)
    if (names[i] == what) return;
  if (logged < 16) names[logged++] = what;
  char text[160];
  std::snprintf(text, sizeof text, "display: %s not available", what);
  log_remark(text);
}

WindowRecord* no_window_list(uint32_t) {
  missing("window lists");
  return nullptr;
}
WindowRecord* no_active_window() {
  missing("active window");
  return nullptr;
}
WindowRecord* no_default_owner() {
  missing("default owner");
  return nullptr;
}
void no_redraw(WindowRecord*, const Rect*) { missing("window redraw"); }
// Without the theme's inheritance a code inherits from its base code (variant 0), and a base
// code from the canvas.
uint32_t base_inherit(uint32_t code, uint32_t) {
  missing("theme inheritance");
  return (code & 7) ? (code & ~7u) : 0;
}
uint32_t no_style(uint32_t) {
  missing("theme styles");
  return 0;
}
int32_t no_frame(uint32_t) {
  missing("theme frames");
  return 0;
}
const char* no_device(const char* name) {
  missing("display device preference");
  return name;
}

int32_t no_timers() {
  missing("timer wait");
  return -1;
}
void no_selection() { missing("selection owner"); }
GammaRecord* no_movie_gamma(MovieRecord*) {
  missing("movie colour correction");
  return nullptr;
}
bool no_movie_gamma_change(MovieRecord*) {
  missing("movie colour correction");
  return false;
}

constexpr DisplayEngineHooks kNotAvailable = {
    no_window_list, no_active_window, no_default_owner, no_redraw, base_inherit, no_style,
    no_frame,       no_frame,         palette_ramp_fill, palette_ramp_warm, palette_ramp_grey, no_device,
    no_timers,      no_selection,     no_movie_gamma,    no_movie_gamma_change};

}  // namespace

DisplayEngineHooks g_display_hooks = kNotAvailable;

void display_hooks_reset() { g_display_hooks = kNotAvailable; }
