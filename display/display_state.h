// The display connection: the X connection opened at run time and everything the windows and the
// drawing code share (display context, window-manager atoms, window icon, mouse cursors, locale
// and input methods, tablets), the display geometry the rest of the program sizes windows and
// pictures from, and the X error handlers.
#pragma once
#include <cstdint>

#include "display/x11_types.h"

struct DisplayContext {
  Display* display;
  int32_t screen;
  uint32_t flags;             // DISPLAY_CONTEXT_OWN_COLORMAP
  Window root;
  GC gc;                      // the one GC all drawing on this display uses
  GContext gcontext;
  Colormap colormap;
  uint8_t* palette_colours;   // four bytes per entry: blue, green, red, unused
  uint8_t* palette_pixels;    // one pixel value per entry
  int32_t palette_size;
  XGCValues gc_values;        // mirrors the GC's present state
};

constexpr uint32_t DISPLAY_CONTEXT_OWN_COLORMAP = 1;

// display_open: X11 cannot be loaded or the display cannot be opened.
constexpr Status STATUS_NO_DISPLAY = 1007;

struct DisplayGeometry {
  int32_t width, height;
  int32_t pixel_width, pixel_height;  // 1/256 mm per pixel
  int32_t flags;                      // display option flags
  int32_t window_factor;              // always 70
  int32_t palette_size;
  int32_t caller_words[3];            // left as the caller had them
  int32_t play_percent, play_shape, play_left, play_top;
  int32_t distortion;
  int32_t play_distortion;
  int32_t printer_distortion;
  int32_t speed;
  int32_t guiscale;
};

constexpr int TABLET_SLOTS = 7;

struct TabletSlot {
  XID device_id;
  int32_t pressure_axis;     // -1 none
  int32_t axis_min, axis_max;
  uint32_t proximity_type;
  XDevice* device;
};

constexpr int DISPLAY_CURSORS = 9;
constexpr int BASE_FONT_NAME_SIZE = 100;

struct DisplayState {
  DisplayContext main;
  DisplayContext* second;     // the playback screen's display, none unless opened
  DisplayContext second_storage;
  Atom wm_protocols, wm_delete_window, net_wm_window_type, net_wm_window_type_normal,
      motif_wm_hints, net_wm_moveresize;
  bool delete_protocol_usable, window_type_usable;
  Pixmap icon, icon_mask;
  Cursor cursors[DISPLAY_CURSORS];
  int32_t min_width, min_height, grip_width, grip_height;
  XIM input_method;
  XOM output_method;
  XFontSet default_font_set;
  char base_font_name[BASE_FONT_NAME_SIZE];
  Font default_core_font;
  TabletSlot tablets[TABLET_SLOTS];
  int32_t tablet_count;
  XEventClass tablet_classes[TABLET_SLOTS];
  int32_t tablet_class_count;
};

extern DisplayState g_display;

Status display_open(int reload);
Status display_start(int reload);
void display_close(int reload);
Status locale_setup(int forced);
Status utf8_input_ensure(int forced);
void display_geometry_get(DisplayGeometry* out);

// Fills a display context for an open connection (default screen, root, colormap, the palette
// default from the depth, the GC with the backend's values and its GContext); 1000 when the GC
// cannot be made.
Status display_context_fill(DisplayContext* context, Display* display);
// The GC values of the backend's GC, from the default GC of the screen.
GC display_gc_create(Display* display, int screen, XGCValues* values);

// X error handlers: each sets its flag and answers 0.
int xerror_note(Display* display, XErrorEvent* event);
int xerror_note_setup(Display* display, XErrorEvent* event);
// I/O error handler: the connection to the X server is gone; logs "display connection lost"
// and ends the program with status 1.
[[noreturn]] int xio_error_lost(Display* display);
extern int g_xerror_noted;
extern int g_xerror_setup_noted;

// The displays the backend draws on.
inline Display* display_main() { return g_display.main.display; }

// Events every top-level window selects: keys, buttons, crossing, motion, exposure, structure
// and focus.
constexpr long TOP_WINDOW_EVENT_MASK = 0x22807f;

// Waits for the window's MapNotify or DestroyNotify; after a destroy, drops the window's
// remaining events.
void window_wait_mapped(Display* display, Window window);
void window_wait_destroyed(Display* display, Window window);
