// Anti-aliased text on displays with a changeable colormap (see indexed_text.h).
#include "display/indexed_text.h"

#include <algorithm>
#include <unordered_map>

#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/theme_colours.h"
#include "display/x11_entries.h"

namespace {

// Draws text by blending glyph coverage with the pixels already on the drawable, on the client
// side. indexed_text_draw finds the visible ink with ink_box, has coverage_get render the glyphs
// into an 8-bit pixmap and reads the same rectangle of the drawable back. pixel_colours then
// supplies the colours under the ink, blend mixes them, and the result goes back as one image.
// Boxes are half open: x2 and y2 lie just outside. The shared graphics context and the X error
// handler are changed on the way and restored before the return.
struct Box {
  int32_t x1, y1, x2, y2;
  bool empty() const { return x1 >= x2 || y1 >= y2; }
};

// The ink of the runs, clipped to the drawable and, for a window, to the screen (the server
// cannot read back what lies outside it; it is drawn again when it comes into view).
Box ink_box(const DrawTarget* target, const std::vector<TextRun>& runs, int32_t y) {
  // The inverted start lets the first run set the four edges, and a list without runs leaves the
  // box empty.
  Box box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const TextRun& run : runs) {
    // XGlyphInfo's x and y are the distance of the origin from the ink's left and top edges, so a
    // pen at 10 with x at -1 starts its ink at 11.
    int32_t left = run.pen - run.info.x, top = y - run.info.y;
    box.x1 = std::min(box.x1, left);
    box.y1 = std::min(box.y1, top);
    box.x2 = std::max(box.x2, left + int32_t(run.info.width));
    box.y2 = std::max(box.y2, top + int32_t(run.info.height));
  }
  box.x1 = std::max(box.x1, 0);
  box.y1 = std::max(box.y1, 0);
  box.x2 = std::min(box.x2, target->width);
  box.y2 = std::min(box.y2, target->height);
  if (target->kind == DRAW_TARGET_WINDOW && !box.empty()) {
    DisplayContext* context = target->context;
    int rx = 0, ry = 0;
    Window child;
    x11_call(XTranslateCoordinates)(context->display, target->drawable, context->root, 0, 0, &rx,
                                    &ry, &child);
    Screen* screen = ScreenOfDisplay(context->display, context->screen);
    // The window's origin on the screen is (rx, ry): with rx at -30 the box starts no further left
    // than 30, and with rx at 1000 on a screen 1024 wide it ends by 24.
    box.x1 = std::max(box.x1, -rx);
    box.y1 = std::max(box.y1, -ry);
    box.x2 = std::min(box.x2, WidthOfScreen(screen) - rx);
    box.y2 = std::min(box.y2, HeightOfScreen(screen) - ry);
  }
  return box;
}

// The glyphs' coverage of the box (0 none to 255 full), drawn by the server into an alpha pixmap.
XImage* coverage_get(DrawTarget* target, const XftColor* colour, const std::vector<TextRun>& runs,
                     int32_t y, const Box& box) {
  DisplayContext* context = target->context;
  Display* display = context->display;
  unsigned w = unsigned(box.x2 - box.x1), h = unsigned(box.y2 - box.y1);
  Pixmap alpha = x11_call(XCreatePixmap)(display, target->drawable, w, h, 8);
  if (!alpha) return nullptr;
  XGCValues clear{};
  // A new pixmap's contents are undefined, so it is filled with zero coverage. The context's own
  // graphics context is borrowed for this and gets its foreground back from gc_values.
  clear.foreground = 0;
  x11_call(XChangeGC)(display, context->gc, GCForeground, &clear);
  x11_call(XFillRectangle)(display, alpha, context->gc, 0, 0, w, h);
  x11_call(XChangeGC)(display, context->gc, GCForeground, &context->gc_values);
  XImage* image = nullptr;
  if (XftDraw* draw = xft_opt(XftDrawCreateAlpha)(display, alpha, 8)) {
    for (const TextRun& run : runs)
      xft_call(XftDrawStringUtf8)(draw, colour, run.font, run.pen - box.x1, y - box.y1, run.bytes,
                                  int(run.length));
    xft_call(XftDrawDestroy)(draw);
    image = x11_call(XGetImage)(display, alpha, 0, 0, w, h, AllPlanes, ZPixmap);
  }
  x11_call(XFreePixmap)(display, alpha);
  return image;
}

// The colours of the pixels under the glyphs: the colour list's own, the rest asked of the
// colormap in one request.
void pixel_colours(Display* display, Colormap colormap, XImage* under, XImage* coverage,
                   std::unordered_map<unsigned long, XColor>* colours) {
  std::vector<XColor> unknown;
  for (int j = 0; j < under->height; ++j)
    for (int i = 0; i < under->width; ++i) {
      // Pixels without ink are not blended, so their colours are not looked up.
      if (!XGetPixel(coverage, i, j)) continue;
      unsigned long pixel = XGetPixel(under, i, j);
      if (colours->count(pixel)) continue;
      // The entry is made at once, black until filled, so that a pixel value met again is not
      // queued twice. It stays black when XQueryColors is absent.
      XColor& c = (*colours)[pixel];
      c.pixel = pixel;
      uint16_t rgb[3];
      if (colour_of_pixel(pixel, rgb)) {
        c.red = rgb[0];
        c.green = rgb[1];
        c.blue = rgb[2];
      } else {
        unknown.push_back(c);
      }
    }
  if (unknown.empty() || !x11_has(XQueryColors)) return;
  x11_opt(XQueryColors)(display, colormap, unknown.data(), int(unknown.size()));
  for (const XColor& c : unknown) (*colours)[c.pixel] = c;
}

uint16_t blend(uint16_t under, uint16_t ink, unsigned long cover) {
  // The cover must be 0 to 255. At 51, a fifth of full ink, a channel of 65535 under an ink of 0
  // gives 65535 * 204 / 255 = 52428.
  return uint16_t((int64_t(under) * int64_t(255 - cover) + int64_t(ink) * int64_t(cover)) / 255);
}

}  // namespace

bool indexed_text_needed(const DrawTarget* target) {
  const DisplayContext* context = target->context;
  if (!context || !context->display) return false;
  const Visual* visual = DefaultVisual(context->display, context->screen);
  return (visual->c_class == PseudoColor || visual->c_class == GrayScale) &&
         DefaultDepth(context->display, context->screen) <= 8;
}

bool indexed_text_draw(DrawTarget* target, const XftColor* colour,
                       const std::vector<TextRun>& runs, int32_t y) {
  if (!xft_has(XftDrawCreateAlpha)) return false;
  Box box = ink_box(target, runs, y);
  // Nothing visible counts as drawn, so the caller does not fall back to the usual way.
  if (box.empty()) return true;
  DisplayContext* context = target->context;
  Display* display = context->display;
  g_xerror_noted = 0;
  auto previous = x11_call(XSetErrorHandler)(xerror_note);
  XImage* coverage = coverage_get(target, colour, runs, y, box);
  XImage* under = coverage ? x11_call(XGetImage)(display, target->drawable, box.x1, box.y1,
                                                 unsigned(box.x2 - box.x1),
                                                 unsigned(box.y2 - box.y1), AllPlanes, ZPixmap)
                           : nullptr;
  // X errors arrive later than the requests that cause them; the sync brings them in while
  // xerror_note is still installed.
  x11_call(XSync)(display, False);
  x11_call(XSetErrorHandler)(previous);
  if (!coverage && !g_xerror_noted) {
    if (under) XDestroyImage(under);
    return false;
  }
  // A drawable that cannot be read back (not on screen) shows nothing of the text either.
  bool readable = coverage && under && !g_xerror_noted;
  if (readable) {
    std::unordered_map<unsigned long, XColor> colours;
    pixel_colours(display, context->colormap, under, coverage, &colours);
    std::unordered_map<uint32_t, unsigned long> blends;
    const XRenderColor& ink = colour->color;
    for (int j = 0; j < under->height; ++j)
      for (int i = 0; i < under->width; ++i) {
        unsigned long cover = XGetPixel(coverage, i, j) & 0xFF;
        if (!cover) continue;
        if (cover == 0xFF) {
          // Full ink takes the text's own pixel and needs no search for a near colour.
          XPutPixel(under, i, j, colour->pixel);
          continue;
        }
        unsigned long pixel = XGetPixel(under, i, j);
        // Pixel 5 at cover 128 gives the key 1408. On the displays indexed_text_needed accepts, a
        // pixel has at most 8 bits, so different pairs get different keys and a repeated pair
        // reuses its blend.
        uint32_t key = uint32_t(pixel << 8 | cover);
        auto found = blends.find(key);
        if (found == blends.end()) {
          const XColor& c = colours[pixel];
          unsigned long mixed = colour_nearest_pixel(
              blend(c.red, ink.red, cover), blend(c.green, ink.green, cover),
              blend(c.blue, ink.blue, cover));
          found = blends.emplace(key, mixed).first;
        }
        XPutPixel(under, i, j, found->second);
      }
    x11_call(XPutImage)(display, target->drawable, context->gc, under, 0, 0, box.x1, box.y1,
                        unsigned(box.x2 - box.x1), unsigned(box.y2 - box.y1));
  }
  if (coverage) XDestroyImage(coverage);
  if (under) XDestroyImage(under);
  return true;
}
