// The window icon (see window_icon.h): a film frame with a pencil stroke.
#include "display/window_icon.h"

#include "display/display_state.h"
#include "display/x11_entries.h"

namespace {

// Pattern bytes: bit 7 a pixel of the icon, bits 0-5 its colour number, bit 6 black in the
// depth-1 form. '.' none; letters are colour numbers with the depth-1 bit where upper case.
const char* const kPattern[16] = {
    "................",
    ".AAAAAAAAAAAAAA.",
    ".AbAbAbAbAbAbAA.",
    ".AAAAAAAAAAAAAA.",
    ".Accccccccccccd.",
    ".AcccccccccEEcd.",
    ".AccccccccEEfcd.",
    ".AcccccccEEfccd.",
    ".AccccccEEfcccd.",
    ".AcccccEEfccccd.",
    ".AccccGGfcccccd.",
    ".AccccGhcccccccd",
    ".AAAAAAAAAAAAAA.",
    ".AbAbAbAbAbAbAA.",
    ".AAAAAAAAAAAAAA.",
    "................",
};

// Colour table, 8-bit red, green, blue.
constexpr unsigned char kColours[16][3] = {
    {0, 0, 0},       {40, 40, 48},   {230, 230, 220}, {250, 246, 232}, {200, 196, 184},
    {210, 60, 40},   {240, 200, 120}, {60, 60, 60},   {0, 0, 0},       {0, 0, 0},
    {0, 0, 0},       {0, 0, 0},       {0, 0, 0},      {0, 0, 0},       {0, 0, 0},
    {0, 0, 0}};

// Turns a pattern letter into its byte: 'E' gives 0xC4 (pixel, black in depth 1, colour 4), 'f'
// gives 0x85 (pixel, colour 5), and '.' gives 0, no pixel.
unsigned char pattern_byte(int x, int y) {
  char c = kPattern[y][x];
  if (c == '.' || c == 0) return 0;
  if (c >= 'A' && c <= 'Z') return uint8_t(0x80 | 0x40 | (c - 'A'));
  return uint8_t(0x80 | (c - 'a'));
}

}  // namespace

void window_icon_make() {
  Display* display = g_display.main.display;
  int screen = g_display.main.screen;
  Window root = g_display.main.root;
  GC gc = g_display.main.gc;
  int depth = DefaultDepth(display, screen);
  unsigned long white = WhitePixel(display, screen);
  // Screens of depth 8 or less get a depth-1 icon, so no colours are allocated there; the mask has
  // depth 1 in either case.
  g_display.icon = x11_call(XCreatePixmap)(display, root, 16, 16, depth <= 8 ? 1 : depth);
  g_display.icon_mask = x11_call(XCreatePixmap)(display, root, 16, 16, 1);
  XGCValues values{};
  if (g_display.icon && depth > 8) {
    unsigned long slots[16];
    int allocated = 0;
    Colormap colormap = DefaultColormap(display, screen);
    for (int i = 0; i < 16; ++i) {
      XColor colour{};
      // X colour channels have 16 bits, so the 8-bit value goes into the high byte: 40 becomes
      // 10240.
      colour.red = uint16_t(kColours[i][0] << 8);
      colour.green = uint16_t(kColours[i][1] << 8);
      colour.blue = uint16_t(kColours[i][2] << 8);
      colour.flags = DoRed | DoGreen | DoBlue;
      if (x11_call(XAllocColor)(display, colormap, &colour)) slots[allocated++] = colour.pixel;
    }
    // Slots left without an allocated colour draw in white, so no index below reads an unset pixel
    // value.
    for (int i = allocated; i < 16; ++i) slots[i] = white;
    values.foreground = white;
    x11_call(XChangeGC)(display, gc, GCForeground, &values);
    // A new pixmap has undefined contents, so it is filled before the points are drawn.
    x11_call(XFillRectangle)(display, g_display.icon, gc, 0, 0, 16, 16);
    int current = -1;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        unsigned char b = pattern_byte(x, y);
        if (!(b & 0x80)) continue;
        int number = b & 0x3F;
        // The GC changes only when the colour number does; starting at -1 forces the first change.
        if (number != current) {
          current = number;
          // The number has six bits but there are 16 slots; the mask keeps the index in range.
          values.foreground = slots[number & 15];
          x11_call(XChangeGC)(display, gc, GCForeground, &values);
        }
        x11_call(XDrawPoint)(display, g_display.icon, gc, x, y);
      }
    }
    if (allocated) x11_call(XFreeColors)(display, colormap, slots, allocated, 0);
  }
  // The depth-1 forms need a GC of depth 1.
  Pixmap one_bit = g_display.icon_mask ? g_display.icon_mask : None;
  if (one_bit) {
    values = XGCValues{};
    // X requires a GC and its drawable to have the same depth, so the shared GC cannot draw here.
    // This one serves both the depth-1 icon and the mask.
    GC mono = x11_call(XCreateGC)(display, one_bit, 0, &values);
    if (mono) {
      if (g_display.icon && depth <= 8) {
        // The depth-1 icon starts as all ones, and points with both top bits set are cleared: 'A'
        // (0xC0) becomes 0, while 'b' (0x81) stays 1.
        values.foreground = 1;
        x11_call(XChangeGC)(display, mono, GCForeground, &values);
        x11_call(XFillRectangle)(display, g_display.icon, mono, 0, 0, 16, 16);
        values.foreground = 0;
        x11_call(XChangeGC)(display, mono, GCForeground, &values);
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x)
            if ((pattern_byte(x, y) & 0xC0) == 0xC0)
              x11_call(XDrawPoint)(display, g_display.icon, mono, x, y);
      }
      // The mask goes the other way: all zeros first, then a one for each pattern pixel of
      // whatever colour, so the '.' border stays outside the icon's shape.
      values.foreground = 0;
      x11_call(XChangeGC)(display, mono, GCForeground, &values);
      x11_call(XFillRectangle)(display, g_display.icon_mask, mono, 0, 0, 16, 16);
      values.foreground = 1;
      x11_call(XChangeGC)(display, mono, GCForeground, &values);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          if (pattern_byte(x, y) & 0x80)
            x11_call(XDrawPoint)(display, g_display.icon_mask, mono, x, y);
      x11_call(XFreeGC)(display, mono);
    }
  }
  // The shared GC's foreground goes back to the value its mirror holds.
  values.foreground = g_display.main.gc_values.foreground;
  x11_call(XChangeGC)(display, gc, GCForeground, &values);
}

// Must run while the display connection is still open, because the pixmaps are freed through it.
void window_icon_free() {
  Display* display = g_display.main.display;
  if (g_display.icon_mask) x11_call(XFreePixmap)(display, g_display.icon_mask);
  if (g_display.icon) x11_call(XFreePixmap)(display, g_display.icon);
  // Cleared so that a second call frees nothing and request_attention no longer passes on the
  // freed pixmaps.
  g_display.icon_mask = g_display.icon = None;
}
