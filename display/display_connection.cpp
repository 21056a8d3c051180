// Opening, starting and closing the display connection, the display geometry and the X error
// handlers (see display_state.h).
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "display/display_options.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/engine_hooks.h"
#include "display/startup_progress.h"
#include "display/tablets.h"
#include "display/theme_colours.h"
#include "display/theme_fonts.h"
#include "display/top_window.h"
#include "display/user_attention.h"
#include "display/window_icon.h"
#include "display/window_record.h"
#include "display/x11_entries.h"
#include "foundation/log.h"
#include "foundation/service_hooks.h"

// Opens the program's main X connection, measures its screen and releases everything again at the
// end. The steps share g_display: the main context, the cursors, the atoms and the flags derived
// from them. display_open comes first and fills it, display_start then sets up colours, locale and
// input, and display_close gives the resources back. A reload goes through the same three calls
// with the connection kept, so that little more than cursors, fonts, colours and locale is set up
// anew.
DisplayState g_display;
int g_xerror_noted;
int g_xerror_setup_noted;

// Xlib's default handler ends the program on an error; this one only notes it. The flag is set
// here and not cleared, and errors arrive later than the request that caused them, so a caller
// clears the flag first and synchronises before reading it.
int xerror_note(Display*, XErrorEvent*) {
  g_xerror_noted = 1;
  return 0;
}

int xerror_note_setup(Display*, XErrorEvent*) {
  g_xerror_setup_noted = 1;
  return 0;
}

// Xlib ends the program if this handler returns. _exit skips the normal exit steps, which might
// talk to the dead connection, and with them the flushing of stdio; hence the explicit fflush,
// without which buffered output would be lost.
int xio_error_lost(Display*) {
  log_fatal("display connection lost");
  std::fflush(nullptr);
  _exit(1);
}

namespace {

constexpr unsigned long kGcMask = GCFunction | GCPlaneMask | GCForeground | GCLineWidth |
                                  GCLineStyle | GCCapStyle | GCJoinStyle | GCFillStyle |
                                  GCFillRule | GCFont | GCSubwindowMode | GCGraphicsExposures;

// The nine mouse cursors by index: arrow, busy, text, hand, crosshair, move, horizontal,
// vertical and corner resize.
constexpr unsigned kCursorGlyphs[DISPLAY_CURSORS] = {
    XC_top_left_arrow, XC_watch, XC_xterm, XC_hand2, XC_crosshair,
    XC_fleur, XC_sb_h_double_arrow, XC_sb_v_double_arrow, XC_bottom_right_corner};

// The last argument, True, asks only for atoms that already exist. A name that no program has
// interned yields None, which serves below as the sign that the feature is missing.
Atom atom_if_known(Display* display, const char* name) {
  return x11_call(XInternAtom)(display, name, True);
}

void cursors_make(Display* display) {
  for (int i = 0; i < DISPLAY_CURSORS; ++i)
    g_display.cursors[i] = x11_call(XCreateFontCursor)(display, kCursorGlyphs[i]);
}

void cursors_free(Display* display) {
  for (int i = 0; i < DISPLAY_CURSORS; ++i) {
    if (g_display.cursors[i]) x11_call(XFreeCursor)(display, g_display.cursors[i]);
    g_display.cursors[i] = 0;
  }
}

// The palette default of a display of up to 8 bits: 3, 9, 21, 45, 93 or 189 colours.
void palette_default(Display* display, int screen) {
  int depth = DefaultDepth(display, screen);
  // A palette size already chosen is kept. At depth 8 the sum is 3 << 6 = 192, less 3 = 189;
  // deeper displays keep 0.
  if (g_display_options.palette == 0 && depth >= 3 && depth <= 8)
    g_display_options.palette = (3 << (depth - 2)) - 3;
}

Font g_default_gc_font;

}  // namespace

GC display_gc_create(Display* display, int screen, XGCValues* values) {
  XGCValues defaults{};
  x11_call(XGetGCValues)(display, DefaultGC(display, screen), GCPlaneMask | GCForeground | GCFont,
                         &defaults);
  // Each call overwrites this font, so display_open copies it straight after filling the main
  // context.
  g_default_gc_font = defaults.font;
  *values = XGCValues{};
  values->function = GXcopy;
  values->plane_mask = defaults.plane_mask;
  values->foreground = BlackPixel(display, screen);
  values->line_width = 0;
  values->line_style = LineSolid;
  values->cap_style = CapButt;
  values->join_style = JoinBevel;
  values->fill_style = FillSolid;
  values->fill_rule = EvenOddRule;
  values->font = defaults.font;
  // Drawing with this GC is not clipped by child windows lying over the drawable.
  values->subwindow_mode = IncludeInferiors;
  // Without this, each copy between drawables would bring GraphicsExpose or NoExpose events into
  // the queue.
  values->graphics_exposures = False;
  return x11_call(XCreateGC)(display, RootWindow(display, screen), kGcMask, values);
}

// Also installs the handler for a lost connection, which holds for the whole process and not just
// for this context. On STATUS_NO_MEMORY the context is already filled except for its GC and
// gcontext.
Status display_context_fill(DisplayContext* context, Display* display) {
  int screen = DefaultScreen(display);
  palette_default(display, screen);
  // Without its display the program cannot go on; it says so in its own log before it ends.
  if (x11_has(XSetIOErrorHandler)) x11_opt(XSetIOErrorHandler)(xio_error_lost);
  context->display = display;
  context->screen = screen;
  context->root = RootWindow(display, screen);
  context->colormap = DefaultColormap(display, screen);
  context->flags = 0;
  context->gc = display_gc_create(display, screen, &context->gc_values);
  if (!context->gc) return STATUS_NO_MEMORY;
  context->gcontext = x11_call(XGContextFromGC)(context->gc);
  return STATUS_OK;
}

Status display_open(int reload) {
  // The foundation asks the display whether text goes to it in UTF-8.
  service_hooks()->utf8_input_ensure = utf8_input_ensure;
  // Libraries, connection and context are set up on a real start only. Xlib itself is required,
  // while a missing Xext or XInput library just sets the flag that turns its feature off.
  if (!reload) {
    window_frame_offsets_forget();
    g_display_options.flags = DISPLAY_UTF8;
    if (x11_library_ensure() != STATUS_OK) return STATUS_NO_DISPLAY;
    if (xext_library_load() != STATUS_OK) g_display_options.flags |= DISPLAY_NOSHARED;
    if (xi_library_load() != STATUS_OK) g_display_options.flags |= DISPLAY_NOXINPUT;
    // A connection that is already there is used again, not opened twice.
    if (!g_display.main.display) {
      Display* display = x11_call(XOpenDisplay)(nullptr);
      if (!display) return STATUS_NO_DISPLAY;
      g_display.main.display = display;
    }
    Status status = display_context_fill(&g_display.main, g_display.main.display);
    if (status != STATUS_OK) return status;
    g_display.default_core_font = g_default_gc_font;
    window_icon_make();
  }
  Display* display = g_display.main.display;
  if (!display) return STATUS_NO_DISPLAY;
  g_display_options.utf8_text[0] = 0;
  // display_start takes the null as the sign that the locale still has to be set up.
  g_display.input_method = nullptr;
  fonts_reset();
  cursors_make(display);
  fullscreen_blank_cursor_forget();
  if (reload) return STATUS_OK;

  g_display.wm_protocols = atom_if_known(display, "WM_PROTOCOLS");
  g_display.wm_delete_window =
      g_display.wm_protocols ? atom_if_known(display, "WM_DELETE_WINDOW") : None;
  g_display.net_wm_window_type = atom_if_known(display, "_NET_WM_WINDOW_TYPE");
  g_display.net_wm_window_type_normal =
      g_display.net_wm_window_type ? atom_if_known(display, "_NET_WM_WINDOW_TYPE_NORMAL") : None;
  g_display.motif_wm_hints = atom_if_known(display, "_MOTIF_WM_HINTS");
  g_display.net_wm_moveresize =
      g_display.motif_wm_hints ? atom_if_known(display, "_NET_WM_MOVERESIZE") : None;
  // A feature counts as usable only when both of its atoms exist, since the second one is a value
  // stored under the first.
  g_display.delete_protocol_usable = g_display.wm_protocols && g_display.wm_delete_window;
  g_display.window_type_usable =
      g_display.net_wm_window_type && g_display.net_wm_window_type_normal;
  g_display.min_width = g_display.min_height = 20;
  g_display.grip_width = g_display.grip_height = g_display.motif_wm_hints ? 17 : 0;

  g_display.tablet_count = 0;
  draw_stack_reset();
  theme_colours_reset();
  display_options_reset();
  for (TabletSlot& slot : g_display.tablets) {
    slot.pressure_axis = 2;
    slot.axis_min = 0;
    slot.axis_max = 1023;
  }
  return STATUS_OK;
}

void display_close(int reload) {
  Display* display = g_display.main.display;
  if (reload) {
    // The cursors alone are freed on a reload, because display_open creates new ones over the old
    // ids.
    if (display) cursors_free(display);
  } else {
    fullscreen_blank_show(1);
    // Whatever lives on a connection is freed before that connection closes: the GC before the
    // second display, then cursors, icon, GC and tablets before the main one.
    if (g_display.second) {
      x11_call(XFreeGC)(g_display.second->display, g_display.second->gc);
      x11_call(XCloseDisplay)(g_display.second->display);
      g_display.second = nullptr;
    }
    startup_progress(-1);
    fullscreen_blank_cursor_free();
    if (display) {
      cursors_free(display);
      window_icon_free();
      if (g_display.main.gc) x11_call(XFreeGC)(display, g_display.main.gc);
      g_display.main.gc = nullptr;
      tablets_close();
      x11_call(XCloseDisplay)(display);
    }
    g_display.main.display = nullptr;
    // Libraries go last, as the calls above run through them, and Xlib goes after the others,
    // which are built on it.
    library_unload(&g_xext_library);
    library_unload(&g_xi_library);
    library_unload(&g_fc_library);
    library_unload(&g_xft_library);
    library_unload(&g_x11_library);
  }
  g_display.delete_protocol_usable = false;
  g_display.window_type_usable = false;
}

Status display_start(int reload) {
  colours_allocate();
  if (!reload) {
    if (!g_display.input_method) locale_setup(0);
    // Repeated after the locale setup so that numbers are read and written with a decimal point
    // whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    xinput_find(0);
    request_attention();
    return STATUS_OK;
  }
  locale_setup(reload);
  std::setlocale(LC_NUMERIC, "C");
  Display* display = g_display.main.display;
  for (uint32_t kind = 1; kind <= 2; ++kind) {
    for (WindowRecord* w = g_display_hooks.window_list_head(kind); w; w = w->next) {
      // Windows of another context are skipped: their ids and pixel values belong to a different
      // connection. The new background shows when the server next clears or exposes the window.
      if (!(w->flags & WINDOW_OPEN) || !w->platform.x_window || w->target.context != &g_display.main)
        continue;
      x11_call(XSetWindowBackground)(display, w->platform.x_window, theme_colour_pixel(w->style));
    }
  }
  return STATUS_OK;
}

void display_geometry_get(DisplayGeometry* out) {
  Display* display = g_display.main.display;
  if (!display) {
    // Without a connection only width and height are set; the other fields stay as the caller left
    // them, so callers clear the structure first.
    log_error("Cannot open X11 display");
    out->width = 800;
    out->height = 600;
    return;
  }
  int screen = DefaultScreen(display);
  int64_t width = DisplayWidth(display, screen);
  int64_t height = DisplayHeight(display, screen);
  int64_t mm_width = DisplayWidthMM(display, screen);
  int64_t mm_height = DisplayHeightMM(display, screen);
  out->width = int32_t(width);
  out->height = int32_t(height);
  // Pixel size in 1/256 mm: 508 mm over 1920 pixels gives 130048 / 1920 = 67.
  int64_t pw = width > 0 ? mm_width * 256 / width : 0;
  int64_t ph = height > 0 ? mm_height * 256 / height : 0;
  // A screen that reports no size in millimetres has square pixels.
  if (pw <= 0 && ph <= 0)
    pw = ph = 72;
  else if (pw <= 0)
    pw = ph;
  else if (ph <= 0)
    ph = pw;
  // Scales the larger side to 72 and keeps the ratio: 67 by 64 becomes 72 by 64 * 72 / 67 = 68.
  // Small screens and tiny pixels keep their measured values.
  if (pw > 40 && ph > 40 && width >= 1024) {
    if (pw >= ph) {
      ph = ph * 72 / pw;
      pw = 72;
    } else {
      pw = pw * 72 / ph;
      ph = 72;
    }
  }
  // Distortion is a percentage; 0 and 100 change nothing. Either way one side grows, so no
  // precision is lost: from 72 by 72, 110 gives a width of 79 and 80 gives a height of 90.
  int64_t d = g_display_options.distortion;
  if (d > 100)
    pw = pw * d / 100;
  else if (d > 0 && d < 100)
    ph = ph * 100 / d;
  out->pixel_width = int32_t(pw);
  out->pixel_height = int32_t(ph);
  out->flags = int32_t(g_display_options.flags);
  out->window_factor = 70;
  out->palette_size = g_display_options.palette;
  out->play_percent = g_display_options.play_percent;
  out->play_shape = g_display_options.play_shape;
  out->play_left = g_display_options.play_left;
  out->play_top = g_display_options.play_top;
  out->distortion = g_display_options.distortion;
  out->play_distortion = g_display_options.play_distortion;
  out->printer_distortion = g_display_options.printer_distortion;
  out->speed = g_display_options.speed;
  out->guiscale = g_display_options.guiscale;
}
