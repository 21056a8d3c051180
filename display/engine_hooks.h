// What the display backend asks of the layers above it: the engine's window lists and active
// window, repainting, the theme's inheritance and frame tables, the palette ramps, the device
// preference of the configuration and the movies' colour corrections. The engine (and the file
// services and the sheet, for their entries) fill these entries when they start; until then each
// one answers "nothing there" and logs once that it is not available (the ramps are the image
// core's from the start).
#pragma once
#include <cstdint>

#include "foundation/rect.h"

struct GammaRecord;
struct MovieRecord;
struct WindowRecord;

struct DisplayEngineHooks {
  WindowRecord* (*window_list_head)(uint32_t kind);  // first window of list 1 or 2
  WindowRecord* (*active_window)();                  // the engine's active window, or none
  WindowRecord* (*default_owner)();                  // owner given to ownerless windows
  void (*window_redraw_rect)(WindowRecord* window, const Rect* rect);
  uint32_t (*theme_inherit)(uint32_t code, uint32_t property);  // property bits 1 colour, 8 font
  uint32_t (*theme_style)(uint32_t code);
  int32_t (*theme_frame)(uint32_t code);
  int32_t (*theme_frame_scaled)(uint32_t code);
  // Palette ramps over n entries of four bytes (blue, green, red, unused); they start as the
  // image core's ramps (image/palette_ramp.h), a test may put its own in.
  void (*palette_ramp_fill)(uint8_t* entries, int32_t n);
  void (*palette_ramp_warm)(uint8_t* entries, int32_t n);
  void (*palette_ramp_grey)(uint8_t* entries, int32_t n);
  const char* (*preferred_display_device)(const char* name);
  // How long the input wait may sleep in milliseconds: until the next engine timer is due (0:
  // due now), a few while a task polls, -1 when nothing but input can wake the loop.
  int32_t (*loop_wait_ms)();
  void (*selection_lost)();      // another program took PRIMARY: the engine forgets its selection
  // A movie's own colour correction (view_colour.h), filled by the sheet when it starts: the
  // movie's correction record, and whether its curves changed since the tables were last built
  // (answered once: the mark is cleared). Until then a movie has no correction of its own.
  GammaRecord* (*movie_gamma)(MovieRecord* movie);
  bool (*movie_gamma_changed_take)(MovieRecord* movie);
};

extern DisplayEngineHooks g_display_hooks;

// Puts the "not available" entries back.
void display_hooks_reset();

// Theme property bits for theme_inherit.
constexpr uint32_t THEME_PROPERTY_COLOUR = 1;
constexpr uint32_t THEME_PROPERTY_FONT = 8;
