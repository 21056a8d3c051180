// Colours by theme code (see theme_colours.h).
#include "display/theme_colours.h"

#include <clocale>

#include "display/display_options.h"
#include "display/display_state.h"
#include "display/engine_hooks.h"
#include "display/x11_entries.h"

namespace {

// One colour of the list, 16 bits a channel. The flags tell what must be given back: allocated for
// the pixel, xft_made for the XftColor. After colours_allocate an entry that isn't allocated holds
// a borrowed pixel, which must not be freed.
struct ColourEntry {
  uint16_t rgb[3];
  unsigned long pixel;
  bool allocated;
  bool xft_made;
  XftColor xft;
};

// Theme codes refer to entries by index, so an entry keeps its place until the list is emptied.
ColourEntry g_colours[COLOUR_LIST_SIZE];
int32_t g_colour_count;
bool g_colours_allocated;  // the server holds pixels of the list
int32_t g_code_colour[THEME_CODES];  // index into the list, -1 unset
// Both tables by code are filled at the end of colours_allocate, so later lookups need no walk
// through the list.
unsigned long g_code_pixel[THEME_CODES];
// Points into g_colours, so these pointers must be cleared whenever the list is emptied.
XftColor* g_code_xft[THEME_CODES];

uint8_t g_palette_colours[256 * 4];
uint8_t g_palette_pixels[256];

// Registers a colour once; answers its index (or -1 when the list is full).
int32_t colour_register(uint16_t r, uint16_t g, uint16_t b) {
  // All three channels must match exactly; codes with the same colour then share one entry and one
  // allocation.
  for (int32_t i = g_colour_count - 1; i >= 0; --i)
    if (g_colours[i].rgb[0] == r && g_colours[i].rgb[1] == g && g_colours[i].rgb[2] == b)
      return i;
  if (g_colour_count >= COLOUR_LIST_SIZE) return -1;
  ColourEntry& e = g_colours[g_colour_count];
  // Emptying the list only sets the count to zero, so the slot may still hold old flags and
  // pixels.
  e = ColourEntry{};
  e.rgb[0] = r;
  e.rgb[1] = g;
  e.rgb[2] = b;
  return g_colour_count++;
}

// A code out of range answers like an unset one, which lets callers test for a negative index
// alone.
int32_t code_colour(uint32_t code) { return code < THEME_CODES ? g_code_colour[code] : -1; }

// The colour of a code, black when it has none.
void code_rgb(uint32_t code, uint16_t rgb[3]) {
  int32_t i = code_colour(code);
  for (int k = 0; k < 3; ++k) rgb[k] = i >= 0 ? g_colours[i].rgb[k] : 0;
}

// Halves the distance to white: 32768 leaves 32767, half of that is 16383, and the result is
// 49152.
uint16_t light(uint16_t channel) { return uint16_t(65535 - ((65535 - channel) >> 1)); }

// Gives code c a colour by rule. The rule is picked by p, which differs from c for the cursor, but
// the result goes to c. The low three bits are the variant and the rest is the base. It reads the
// present colours of other codes, so those it depends on must be set earlier.
void derive(uint32_t c) {
  uint32_t p = c;
  if (c >= 0x4C0 && c <= 0x4CF) {
    // The text cursor is drawn in the list's colours swapped.
    uint32_t variant = c & 7;
    if (variant == 0) {
      // 0x4C8 takes the rule of 0x3A9, and 0x4C9 below takes that of 0x3A0: variant 0 goes to a
      // variant 1, and variant 1 to a variant 0.
      p = 0x3A0 | (c & 0x18) | 1;
    } else if (variant == 1) {
      p = 0x3A0 | (c & 0x10);
    } else if (variant == 2 || variant == 3) {
      p = (c & ~7u) | 1;
    }
  }
  int32_t index = -1;
  uint16_t rgb[3];
  uint32_t variant = p & 7;
  uint32_t base = p & ~7u;
  if (p == 1 || p == 8) {
    index = colour_register(0, 0, 0);
  } else if (p == 0 || p == 9 || p == 10 || p == 11) {
    index = colour_register(65535, 65535, 65535);
  } else if (variant >= 4 && (p & 0x10) && code_colour(base) >= 0 &&
             code_colour(base) == code_colour(p & ~0x17u) && code_colour(c & ~0x10u) >= 0) {
    // Two groups that differ in bit 0x10 and have the same base colour share their edges: 0x3B4
    // takes the colour of 0x3A4 when 0x3B0 and 0x3A0 are equal.
    index = code_colour(c & ~0x10u);
  } else if (variant == 4 || variant == 6) {
    // Variants 4 and 6 are computed from the base, lighter and at half brightness. A base without
    // a colour counts as black, giving 32768 and 0.
    code_rgb(base, rgb);
    if (variant == 4) {
      if (rgb[0] == 65535 && rgb[1] == 65535 && rgb[2] == 65535) {
        // A white face keeps a visible light edge.
        rgb[0] = rgb[1] = rgb[2] = 0xDFFF;
      } else {
        for (uint16_t& channel : rgb) channel = light(channel);
      }
    } else {
      for (uint16_t& channel : rgb) channel = uint16_t(channel >> 1);
    }
    index = colour_register(rgb[0], rgb[1], rgb[2]);
  } else if (variant == 5 || variant == 7) {
    // Variant 5 repeats 4 and variant 7 repeats 6, so the lower one must be set first; otherwise
    // the code stays unset.
    index = code_colour(base | (variant - 1));
  } else {
    uint32_t from = g_display_hooks.theme_inherit(p, THEME_PROPERTY_COLOUR);
    // A code that would inherit from itself, or from a code out of range, stays at -1.
    if (from < THEME_CODES && from != c) index = code_colour(from);
  }
  g_code_colour[c] = index;
}

// Frees the pixels of the first upto entries in batches of at most 256, the size of the local
// array: 600 pixels go as 256, 256 and 88. Each flag is cleared on the way, so a second call frees
// nothing twice.
void colours_release(Display* display, Colormap colormap, int32_t upto) {
  unsigned long pixels[256];
  int n = 0;
  for (int32_t i = 0; i < upto; ++i) {
    if (!g_colours[i].allocated) continue;
    g_colours[i].allocated = false;
    pixels[n++] = g_colours[i].pixel;
    if (n == 256) {
      x11_call(XFreeColors)(display, colormap, pixels, n, 0);
      n = 0;
    }
  }
  if (n) x11_call(XFreeColors)(display, colormap, pixels, n, 0);
}

// Answers false when the whole list must be allocated again in a new colormap, and true when there
// is nothing more to try.
bool allocate_all(DisplayContext* context) {
  for (int32_t i = 0; i < g_colour_count; ++i) {
    XColor colour{};
    colour.red = g_colours[i].rgb[0];
    colour.green = g_colours[i].rgb[1];
    colour.blue = g_colours[i].rgb[2];
    colour.flags = DoRed | DoGreen | DoBlue;
    if (!x11_call(XAllocColor)(context->display, context->colormap, &colour)) {
      // The own colormap is full too: the remaining entries stay unallocated and colours_allocate
      // gives them a substitute pixel.
      if (context->flags & DISPLAY_CONTEXT_OWN_COLORMAP) return true;
      // Pixels of the old colormap mean nothing in the new one, so those gained in this pass go
      // back before the switch.
      colours_release(context->display, context->colormap, i);
      Screen* screen = ScreenOfDisplay(context->display, context->screen);
      context->colormap = x11_call(XCreateColormap)(context->display, context->root,
                                                    DefaultVisualOfScreen(screen), AllocNone);
      // This flag limits the restarts to one.
      context->flags |= DISPLAY_CONTEXT_OWN_COLORMAP;
      return false;
    }
    g_colours[i].pixel = colour.pixel;
    g_colours[i].allocated = true;
  }
  return true;
}

// Fills the list up to the wanted palette size. With 20 colours and a palette of 64 it adds 44;
// with 60 it adds none, since fewer than five places are left.
void ramp_append(DisplayContext* context, int32_t palette) {
  if (g_colour_count + 4 >= palette) return;
  int32_t n = palette - g_colour_count;
  // The local buffer holds 250 entries of four bytes.
  if (n > 250) n = 250;
  if (n > COLOUR_LIST_SIZE - g_colour_count) n = COLOUR_LIST_SIZE - g_colour_count;
  Visual* visual = DefaultVisual(context->display, context->screen);
  int visual_class = visual->c_class;
  if ((visual_class == StaticGray || visual_class == GrayScale) && n >= 17)
    g_display_options.flags |= DISPLAY_GRAY;
  uint8_t entries[250 * 4] = {};
  if (g_display_options.flags & DISPLAY_GRAY)
    g_display_hooks.palette_ramp_grey(entries, n);
  else if (g_display_options.flags & DISPLAY_RGB)
    g_display_hooks.palette_ramp_warm(entries, n);
  else
    g_display_hooks.palette_ramp_fill(entries, n);
  for (int32_t i = 0; i < n; ++i) {
    ColourEntry& e = g_colours[g_colour_count++];
    e = ColourEntry{};
    // The ramp's bytes lie in the order blue, green, red, and each becomes the high byte of a
    // channel: 0xAB gives 0xAB00.
    e.rgb[0] = uint16_t(entries[i * 4 + 2] << 8);
    e.rgb[1] = uint16_t(entries[i * 4 + 1] << 8);
    e.rgb[2] = uint16_t(entries[i * 4] << 8);
  }
}

}  // namespace

// With a name the colour comes from the server's colour lookup; without one it is shared with the
// fallback or derived. A failed lookup or a full list leaves the code's earlier colour in place.
Status theme_colour_set(uint32_t code, const char* name, uint32_t fallback) {
  if (code >= THEME_CODES) return STATUS_NONE;
  if (name) {
    DisplayContext& context = g_display.main;
    XColor exact{}, screen{};
    if (!context.display ||
        !x11_call(XLookupColor)(context.display, context.colormap, name, &exact, &screen))
      return STATUS_DAMAGED;
    // The exact values are listed, not those the screen can show, so equal names stay equal before
    // allocation.
    int32_t index = colour_register(exact.red, exact.green, exact.blue);
    if (index < 0) return STATUS_NONE;
    g_code_colour[code] = index;
    return STATUS_OK;
  }
  uint32_t variant = code & 7;
  // An edge may be shared only if both codes are the same variant, 4 to 7, and their bases have
  // the same colour.
  if (fallback < THEME_CODES && variant == (fallback & 7) && variant >= 4 &&
      code_colour(code & ~7u) >= 0 && code_colour(code & ~7u) == code_colour(fallback & ~7u)) {
    g_code_colour[code] = code_colour(fallback);
    return STATUS_OK;
  }
  derive(code);
  return STATUS_OK;
}

// Runs after the codes have their colours: the ramp joins the list first so that it is allocated
// too, and the tables by code come last because they copy the finished pixels.
void colours_allocate() {
  DisplayContext* context = &g_display.main;
  if (!context->display) return;
  int depth = DefaultDepth(context->display, context->screen);
  context->palette_size = depth <= 8 ? g_display_options.palette : 0;
  if (context->palette_size > 0) ramp_append(context, context->palette_size);
  // Runs at most twice, since a failure in the own colormap ends it.
  while (!allocate_all(context)) {
  }
  // The screen turns pixels into colours through its installed colormap. Without a window
  // manager to install the own one when a window of the program is focused, the default one
  // would stay and show other colours at the own colormap's pixels.
  if ((context->flags & DISPLAY_CONTEXT_OWN_COLORMAP) && x11_has(XInstallColormap))
    x11_opt(XInstallColormap)(context->display, context->colormap);
  g_colours_allocated = true;
  if (!g_display.input_method) locale_setup(0);
  // Set after locale_setup, so that numbers are read and written with a decimal point whatever
  // locale is in use.
  std::setlocale(LC_NUMERIC, "C");
  bool xft = (g_display_options.flags & DISPLAY_XFT) && g_xft_library.handle;
  Screen* screen = ScreenOfDisplay(context->display, context->screen);
  for (int32_t i = 0; i < g_colour_count; ++i) {
    ColourEntry& e = g_colours[i];
    // The pixel of the first colour, or black, stands in. The allocated flag stays false, so the
    // shared pixel is freed only once.
    if (!e.allocated) e.pixel = g_colour_count && g_colours[0].allocated
                                    ? g_colours[0].pixel
                                    : BlackPixel(context->display, context->screen);
    if (xft && e.allocated) {
      XRenderColor value{e.rgb[0], e.rgb[1], e.rgb[2], 65535};
      e.xft_made = xft_call(XftColorAllocValue)(context->display, DefaultVisualOfScreen(screen),
                                                context->colormap, &value, &e.xft);
    }
  }
  for (uint32_t code = 0; code < THEME_CODES; ++code) {
    int32_t i = g_code_colour[code];
    // An unset code is shown in the first colour of the list, and in black if the list is empty.
    if (i < 0) i = 0;
    bool has = i < g_colour_count;
    g_code_pixel[code] = has ? g_colours[i].pixel : BlackPixel(context->display, context->screen);
    g_code_xft[code] = has && g_colours[i].xft_made ? &g_colours[i].xft : nullptr;
  }
  if (context->palette_size > 0) {
    // Both tables are indexed by list position, not by pixel. A pixel fits in a byte because a
    // palette is used only at depths up to 8.
    int32_t n = g_colour_count < 256 ? g_colour_count : 256;
    for (int32_t i = 0; i < n; ++i) {
      g_palette_colours[i * 4] = uint8_t(g_colours[i].rgb[2] >> 8);
      g_palette_colours[i * 4 + 1] = uint8_t(g_colours[i].rgb[1] >> 8);
      g_palette_colours[i * 4 + 2] = uint8_t(g_colours[i].rgb[0] >> 8);
      g_palette_colours[i * 4 + 3] = 0;
      g_palette_pixels[i] = uint8_t(g_colours[i].pixel);
    }
    context->palette_colours = g_palette_colours;
    context->palette_pixels = g_palette_pixels;
    // From here on the size is the number of entries filled, not the number asked for.
    context->palette_size = n;
  }
}

unsigned long theme_colour_pixel(uint32_t code) {
  return code < THEME_CODES ? g_code_pixel[code] : 0;
}

XftColor* theme_colour_xft(uint32_t code) { return code < THEME_CODES ? g_code_xft[code] : nullptr; }

bool theme_colour_rgb(uint32_t code, uint16_t rgb[3]) {
  if (code_colour(code) < 0) return false;
  code_rgb(code, rgb);
  return true;
}

// Clears only the records and makes no call to the server; colours still allocated must be given
// back by theme_colours_free instead.
void theme_colours_reset() {
  g_colour_count = 0;
  g_colours_allocated = false;
  for (uint32_t code = 0; code < THEME_CODES; ++code) {
    g_code_colour[code] = -1;
    g_code_pixel[code] = 0;
    g_code_xft[code] = nullptr;
  }
}

void theme_colours_free() {
  DisplayContext* context = &g_display.main;
  if (g_colours_allocated && context->display) {
    Screen* screen = ScreenOfDisplay(context->display, context->screen);
    // XftColors, pixels and colormap go in this order, because the first two calls still name the
    // colormap.
    for (int32_t i = 0; i < g_colour_count; ++i) {
      if (g_colours[i].xft_made)
        xft_call(XftColorFree)(context->display, DefaultVisualOfScreen(screen), context->colormap,
                               &g_colours[i].xft);
      g_colours[i].xft_made = false;
    }
    colours_release(context->display, context->colormap, g_colour_count);
    if (context->flags & DISPLAY_CONTEXT_OWN_COLORMAP) {
      x11_call(XFreeColormap)(context->display, context->colormap);
      // The context goes back to the default colormap, so it doesn't keep the id of the freed one.
      context->colormap = DefaultColormap(context->display, context->screen);
      context->flags &= ~DISPLAY_CONTEXT_OWN_COLORMAP;
    }
  }
  g_colours_allocated = false;
  g_colour_count = 0;
  // The configuration sets every code again; no code keeps an index into the emptied list.
  for (uint32_t code = 0; code < THEME_CODES; ++code) {
    g_code_colour[code] = -1;
    g_code_xft[code] = nullptr;
  }
}

int32_t colour_list_count() { return g_colour_count; }

unsigned long colour_nearest_pixel(uint16_t red, uint16_t green, uint16_t blue) {
  unsigned long best = 0;
  // A negative distance means nothing found yet. On a tie the earlier entry wins, and without
  // allocated colours the answer is 0.
  int64_t best_distance = -1;
  for (int32_t i = 0; i < g_colour_count; ++i) {
    const ColourEntry& e = g_colours[i];
    if (!e.allocated) continue;
    // The sum can reach 3 * 65535 * 65535 = 12884508675, which needs more than 32 bits.
    int64_t dr = int64_t(e.rgb[0]) - red, dg = int64_t(e.rgb[1]) - green,
            db = int64_t(e.rgb[2]) - blue;
    int64_t distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best_distance = distance;
      best = e.pixel;
    }
  }
  return best;
}

bool colour_of_pixel(unsigned long pixel, uint16_t rgb[3]) {
  for (int32_t i = 0; i < g_colour_count; ++i) {
    const ColourEntry& e = g_colours[i];
    // Entries with a substitute pixel are skipped, since that pixel shows another colour than
    // theirs.
    if (!e.allocated || e.pixel != pixel) continue;
    for (int k = 0; k < 3; ++k) rgb[k] = e.rgb[k];
    return true;
  }
  return false;
}
