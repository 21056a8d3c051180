// Drawing and measuring texts with the current target's font and colour, in the technology in
// use (see theme_fonts.h).
#include <cstring>

#include "display/display_options.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/indexed_text.h"
#include "display/theme_fonts.h"
#include "display/x11_entries.h"

namespace {

// Decodes one UTF-8 character; answers its length, 0 for an incomplete sequence at the end.
uint32_t utf8_next(const unsigned char* p, uint32_t left, uint32_t* code_point) {
  // The lead byte fixes the length; a stray continuation byte counts as one character, so the walk
  // still advances. The bytes E2 82 AC give n = 3 and start from 2, then (2 << 6 | 2) << 6 | 0x2C
  // makes 0x20AC.
  unsigned char b = p[0];
  uint32_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // Zero makes runs_walk stop, so a sequence cut off by the length is left undrawn instead of
  // being read past the end.
  if (n > left) return 0;
  uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
  for (uint32_t i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3Fu);
  *code_point = cp;
  return n;
}

// Without XftCharExists each font counts as having the character, so the first font of a chain is
// taken and no fallback is looked for.
bool font_has(XftFont* font, uint32_t cp) {
  if (!xft_has(XftCharExists)) return true;
  return xft_opt(XftCharExists)(g_display.main.display, font, cp);
}

// The order of the chain is the order of preference, and the first null slot ends it.
XftFont* chain_font_for(XftFontChain* chain, uint32_t cp) {
  for (int i = 0; i < XFT_CHAIN_FONTS && chain->fonts[i]; ++i)
    if (font_has(chain->fonts[i], cp)) return chain->fonts[i];
  return nullptr;
}

// Walks a text in runs of one font each, looking for fallback fonts for characters the chain
// lacks; each run is handed to the visitor with the pen position, which advances by the run.
template <typename Visit>
int32_t runs_walk(XftFontChain* chain, const char* text, uint32_t length, int32_t x, Visit visit) {
  Display* display = g_display.main.display;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  int32_t pen = x;
  uint32_t run_start = 0, position = 0;
  XftFont* run_font = nullptr;
  // Ends the current run before the byte at end: measures it, visits it at the pen, then advances
  // the pen. With no run open it does nothing, so it may be called at each change.
  auto flush = [&](uint32_t end) {
    if (run_font && end > run_start) {
      XGlyphInfo info;
      xft_call(XftTextExtentsUtf8)(display, run_font, bytes + run_start, int(end - run_start),
                                   &info);
      visit(run_font, bytes + run_start, end - run_start, pen, info);
      pen += info.xOff;
    }
    run_font = nullptr;
  };
  while (position < length) {
    uint32_t cp = 0;
    uint32_t n = utf8_next(bytes + position, length - position, &cp);
    if (!n) break;
    XftFont* font = chain_font_for(chain, cp);
    if (!font) {
      int used = 0;
      while (used < XFT_CHAIN_FONTS && chain->fonts[used]) ++used;
      if (used < XFT_CHAIN_FONTS && chain->name) {
        XftFont* extra = font_pattern(chain->name, 0, 0, cp);
        // A match may be only the nearest font and still lack the character, so it is tested
        // before it joins the chain.
        if (extra && font_has(extra, cp)) {
          chain->fonts[used] = extra;
          // Keeps the null that ends the list right behind the new font.
          if (used + 1 < XFT_CHAIN_FONTS) chain->fonts[used + 1] = nullptr;
          font = extra;
        } else if (extra) {
          // A rejected font is closed at once, which also takes it out of the list of open fonts.
          xft_font_release(extra);
        }
      }
    }
    if (!font) {
      // No installed font has the character: its plain form stands in its place.
      flush(position);
      static const unsigned char kQuestion[] = "?";
      // An ASCII character keeps its own byte and any other becomes a question mark; either way
      // exactly one byte is drawn.
      unsigned char plain = cp < 0x80 ? static_cast<unsigned char>(cp) : '?';
      const unsigned char* stand_in = plain == '?' ? kQuestion : bytes + position;
      XftFont* stand_in_font = chain_font_for(chain, plain);
      if (!stand_in_font) stand_in_font = chain->fonts[0];
      XGlyphInfo info;
      xft_call(XftTextExtentsUtf8)(display, stand_in_font, stand_in, 1, &info);
      visit(stand_in_font, stand_in, 1, pen, info);
      pen += info.xOff;
      // The whole original sequence is passed over, though only one byte was drawn, and the next
      // run starts behind it.
      position += n;
      run_start = position;
      continue;
    }
    if (font != run_font) {
      flush(position);
      run_font = font;
      run_start = position;
    }
    position += n;
  }
  // Hands over the last run; after an incomplete sequence, position still stands at its start, so
  // the characters before it are drawn.
  flush(position);
  return pen;
}

XftColor* target_xft_colour(DrawTarget* target) {
  // Static, so that the returned pointer outlives the call.
  static XftColor black;
  if (target->xft_colour) return target->xft_colour;
  black.pixel = BlackPixel(g_display.main.display, g_display.main.screen);
  black.color = XRenderColor{0, 0, 0, 65535};
  return &black;
}

bool xft_usable(DrawTarget* target) {
  return (g_display_options.flags & DISPLAY_XFT) && g_xft_library.handle && target->xft_chain &&
         target->xft_chain->fonts[0];
}

}  // namespace

void draw_text(const char* text, uint32_t length, int32_t x, int32_t y) {
  DrawTarget* target = draw_current();
  if (!length || !target || !text) return;
  DisplayContext* context = target->context;
  if (xft_usable(target) && target->xft_draw) {
    draw_send_colour();
    XftColor* colour = target_xft_colour(target);
    // The runs are gathered first because indexed_text_draw takes them all at once. Their byte
    // pointers lead into the text or the static question mark, so they hold after the walk. If it
    // answers false, the text is walked again and drawn through Xft.
    if (indexed_text_needed(target)) {
      std::vector<TextRun> runs;
      runs_walk(target->xft_chain, text, length, x,
                [&](XftFont* font, const unsigned char* bytes, uint32_t n, int32_t pen,
                    const XGlyphInfo& info) { runs.push_back(TextRun{font, bytes, n, pen, info}); });
      if (indexed_text_draw(target, colour, runs, y)) return;
    }
    runs_walk(target->xft_chain, text, length, x,
              [&](XftFont* font, const unsigned char* bytes, uint32_t n, int32_t pen,
                  const XGlyphInfo&) {
                xft_call(XftDrawStringUtf8)(target->xft_draw, colour, font, pen, y, bytes, int(n));
              });
    return;
  }
  if (g_display.input_method && target->font_set) {
    draw_send_colour();
    if (x11_has(Xutf8DrawString))
      x11_opt(Xutf8DrawString)(context->display, target->drawable, target->font_set, context->gc,
                               x, y, text, int(length));
    else
      x11_call(XmbDrawString)(context->display, target->drawable, target->font_set, context->gc, x,
                              y, text, int(length));
    return;
  }
  // The core request takes its colour and font from the graphics context, so both are sent before
  // it.
  draw_send_colour();
  draw_send_font();
  x11_call(XDrawString)(context->display, target->drawable, context->gc, x, y, text, int(length));
}

// The box is relative to the drawing origin: y1 lies above the baseline and is negative. Without a
// target or text it stays all zero and the answer is still STATUS_OK.
Status text_extent(const char* text, uint32_t length, Rect* out) {
  *out = Rect{0, 0, 0, 0};
  DrawTarget* target = draw_current();
  if (!target || !text) return STATUS_OK;
  DisplayContext* context = target->context;
  if (xft_usable(target)) {
    XftFontChain* chain = target->xft_chain;
    int32_t ascent = chain->fonts[0]->ascent, descent = chain->fonts[0]->descent;
    // The line height covers the second font even if the text doesn't use it: ascents 11 and 13
    // with descents 3 and 2 give y1 = -13 and y2 = 3.
    if (chain->flag && chain->fonts[1]) {
      if (chain->fonts[1]->ascent > ascent) ascent = chain->fonts[1]->ascent;
      if (chain->fonts[1]->descent > descent) descent = chain->fonts[1]->descent;
    }
    out->y1 = -ascent;
    out->y2 = descent;
    // An empty text keeps the height of the font, with zero width.
    if (!length) return STATUS_OK;
    bool first = true;
    int32_t left = 0;
    int32_t right = runs_walk(chain, text, length, 0,
                              [&](XftFont*, const unsigned char*, uint32_t, int32_t pen,
                                  const XGlyphInfo& info) {
                                // info.x is the distance from the left edge of the ink to the
                                // origin, so a pen of 10 and info.x of 2 give 8. The smallest such
                                // edge becomes x1, while x2 is the final pen position, not the
                                // edge of the ink.
                                int32_t l = pen - info.x;
                                if (first || l < left) left = l;
                                first = false;
                              });
    out->x1 = left;
    out->x2 = right;
    return STATUS_OK;
  }
  if (g_display.input_method && target->font_set) {
    XRectangle ink{}, logical{};
    if (x11_has(Xutf8TextExtents))
      x11_opt(Xutf8TextExtents)(target->font_set, text, int(length), &ink, &logical);
    else
      x11_call(XmbTextExtents)(target->font_set, text, int(length), &ink, &logical);
    *out = Rect{logical.x, logical.y, logical.x + logical.width, logical.y + logical.height};
    return STATUS_OK;
  }
  // The query below names the graphics context instead of a font, so the server measures with
  // whatever font was sent there last.
  draw_send_font();
  int direction = 0, ascent = 0, descent = 0;
  XCharStruct overall{};
  x11_call(XQueryTextExtents)(context->display, context->gcontext, text, int(length), &direction,
                              &ascent, &descent, &overall);
  *out = Rect{overall.lbearing, -ascent - 1, overall.lbearing + overall.width, descent};
  return direction == FontRightToLeft ? 1 : STATUS_OK;
}
