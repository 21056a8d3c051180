// The shapes of the x-sheet item symbols and list-row outlines.
#include "gui/symbols.h"

#include <initializer_list>

namespace {

// Turns a letter and a variant, or an outline shape number, into a few connected strokes scaled to
// a rectangle. symbol_draw and symbol_draw_outline wrap the sink in a Pen, convert the rectangle
// to a Box and pick a shape routine, which computes its points from the box and passes them to the
// pen. symbol_theme_code is a separate lookup: nothing here sets a colour, so the caller does that
// before drawing. The table below, indexed by the variant of letter P, is shared by picture, for
// the kind of mark, and symbol_theme_code, for the colour.
constexpr uint8_t kPictureClass[26] = {0, 2, 2, 2, 1, 2, 2, 1, 1, 3, 2, 3, 2,
                                       2, 2, 3, 1, 4, 3, 5, 1, 1, 1, 2, 1, 2};

// The low three bits of each code are clear, which leaves the role for the user of the code to
// fill in.
constexpr uint32_t kSheet = 0x4A0, kSheetPicture = 0x600, kSheetSound = 0x620,
                   kSheetCamera = 0x640, kSheetEffect = 0x660, kSheetMorph = 0x680,
                   kSheetMask = 0x6A0, kSheetDeformation = 0x6C0;

// Sends paths to the sink, or draws them on the current target.
struct Pen {
  // Null selects direct drawing on the current target.
  SymbolPathSink* sink;
  // The points live only until the call returns, so a sink that needs them later has to copy them.
  // No closing segment is added: a closed shape repeats its first point at the end.
  void path(std::initializer_list<DrawPoint> points) const {
    const DrawPoint* p = points.begin();
    const int32_t n = int32_t(points.size());
    if (sink)
      sink->path(sink, p, n);
    else if (n == 2)
      draw_line(p[0].x, p[0].y, p[1].x, p[1].y);
    else
      draw_polyline(p, n);
  }
  void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const { path({{x1, y1}, {x2, y2}}); }
};

// The right and bottom edges are exclusive, so the shapes use r - 1 and b - 1 for the last column
// and row.
struct Box {
  int32_t l, t, r, b, w, h;
};

Box box_of(const Rect* rect) {
  return {rect->x1, rect->y1, rect->x2, rect->y2, rect->x2 - rect->x1, rect->y2 - rect->y1};
}

// Below five rows q would be 0 and both edges of the shaft would fall on the same row, so nothing
// is drawn. With a 12 by 9 box at the origin, c = 4, q = 2 and m = 6: the head runs (6,0), (11,4),
// (6,8) and the shaft lies between rows 2 and 6. The path starts one row above its end point, so
// the outline meets without repeating a point.
void arrow(const Pen& pen, const Box& k) {
  if (k.h < 5) return;
  const int32_t c = (k.h - 1) >> 1, q = (k.h - 1) >> 2, m = k.l + (k.w >> 1);
  pen.path({{m, k.t + c - q - 1}, {m, k.t}, {k.r - 1, k.t + c}, {m, k.t + 2 * c},
            {m, k.t + c + q}, {k.l, k.t + c + q}, {k.l, k.t}, {k.l + (k.w >> 2), k.t + c - q},
            {m, k.t + c - q}});
}

void star(const Pen& pen, const Box& k) {
  const int32_t mx = k.l + ((k.w - 1) >> 1), my = k.t + ((k.h - 1) >> 1);
  // Rounding the far edges down to an even distance keeps the centre exactly halfway. With a width
  // of 10, mx is l + 4 and xr is l + 8, and the last column stays empty.
  const int32_t xr = k.l + ((k.w - 1) & ~1), yb = k.t + ((k.h - 1) & ~1);
  // Shifting the negated size rounds the eighth up, so a width of 10 gives 2 and even a tiny box
  // gets an inset of at least 1.
  const int32_t dx = -((-k.w) >> 3), dy = -((-k.h) >> 3);
  pen.path({{k.l, k.t}, {mx, my - dy}, {xr, k.t}, {mx + dx, my}, {xr, yb}, {mx, my + dy},
            {k.l, yb}, {mx - dx, my}, {k.l, k.t}});
}

void wave(const Pen& pen, const Box& k) {
  const int32_t e = k.t + (k.h >> 1) - (k.h >> 3);
  pen.path({{k.l, e}, {k.l + (k.w >> 3), e + (k.h >> 2)}, {k.l + (k.w >> 2), k.t},
            {k.l + (k.w >> 1), k.b}, {k.r - (k.w >> 2) - 1, k.t},
            {k.r - (k.w >> 3) - 1, e + (k.h >> 2)}, {k.r - 1, e}});
}

// One stroke does it: top edge, diagonal, bottom edge and the other diagonal back to the start.
void hourglass(const Pen& pen, const Box& k) {
  pen.path({{k.l, k.t}, {k.r - 1, k.t}, {k.l, k.b - 1}, {k.r - 1, k.b - 1}, {k.l, k.t}});
}

void picture(const Pen& pen, const Box& k, uint32_t variant) {
  // The added 1 keeps the bracket arms at least one pixel long in very small boxes. A width of 16
  // gives q = 5, so the top brackets cover columns 0 to 5 and 10 to 15.
  const int32_t q = (k.w >> 2) + 1, s = (k.h >> 2) + 1;
  const int32_t l = k.l, t = k.t, r = k.r, b = k.b;
  pen.path({{l, t + s}, {l, t}, {l + q, t}});
  pen.path({{r - 1, t + s}, {r - 1, t}, {r - 1 - q, t}});
  pen.path({{r - 1, b - 1 - s}, {r - 1, b - 1}, {r - 1 - q, b - 1}});
  pen.path({{l, b - 1 - s}, {l, b - 1}, {l + q, b - 1}});
  // A variant beyond the table counts as kind 0 and gets the four corner brackets alone.
  const uint32_t kind = variant < 26 ? kPictureClass[variant] : 0;
  const int32_t hx = q >> 1, hy = s >> 1;
  // Kind 2 cuts off the lower left corner with a diagonal and raises its mark by half of s to make
  // room. Variants 3, 10 and 23 have this kind but no case below, so they show just the diagonal.
  if (kind == 2) {
    pen.line(l, (t + b) >> 1, (l + r) >> 1, b - 1);
    const int32_t cx = (l + r) >> 1, cy = (t + b - s) >> 1;
    switch (variant) {
      case 1:
        pen.line(cx, cy - hy, cx, cy + hy);
        pen.line(cx - hx, cy, cx + hx, cy);
        break;
      case 2: pen.line(cx - hx, cy, cx + hx, cy); break;
      case 5: pen.path({{cx - hx, cy - hy}, {cx - hx, cy + hy}, {cx + hx, cy + hy}, {cx + hx, cy - hy}}); break;
      case 6:
        pen.line(cx - hx, cy - hy, cx + hx, cy + hy);
        pen.line(cx - hx, cy + hy, cx + hx, cy - hy);
        break;
      case 12: pen.path({{cx - hx, cy + hy}, {cx - hx, cy - hy}, {cx + hx, cy + hy}, {cx + hx, cy - hy}}); break;
      case 13: pen.path({{cx + hx, cy - hy}, {cx - hx, cy - hy}, {cx - hx, cy + hy}, {cx + hx, cy + hy}}); break;
      case 14: pen.path({{cx - hx, cy - hy}, {cx + hx, cy - hy}, {cx + hx, cy + hy}, {cx - hx, cy + hy}}); break;
      case 25: pen.line(cx + hx, cy - hy, cx - hx, cy + hy); break;
      default: break;
    }
  } else if (kind == 1) {
    // Kind 1 centres its mark in the whole box, as there is no corner line to avoid. Each variant
    // that the table gives this kind has its own case.
    const int32_t cx = (l + r) >> 1, cy = (t + b) >> 1;
    switch (variant) {
      case 4: pen.line(cx - hx - 1, b - s, cx + hx + 1, b - s); break;
      case 7:
        pen.line(cx, cy - s, cx, cy + s);
        pen.line(cx - q, cy, cx + q, cy);
        break;
      case 8: pen.line(cx - q, cy, cx + q, cy); break;
      case 16:
        pen.line(cx - hx - 1, cy - hy, cx + hx + 1, cy + hy);
        pen.line(cx - hx - 1, cy + hy, cx + hx + 1, cy - hy);
        pen.line(cx, cy - hy - 1, cx, cy + hy + 1);
        break;
      case 20:
        pen.path({{cx, cy - s}, {cx + hx + 1, cy + s - 1}, {cx - hx - 1, cy + s - 1}, {cx, cy - s}});
        break;
      case 21:
        pen.line(cx - hx - 1, cy - hy - 1, cx, cy);
        pen.line(cx + hx + 1, cy - hy - 1, cx, cy);
        pen.line(cx, cy, cx, b - hy - 1);
        break;
      case 22:
        pen.path({{l + q, t + s}, {r - 1 - q, t + s}, {r - 1 - q, b - 1 - s}, {l + q, b - 1 - s},
                  {l + q, t + s}});
        break;
      case 24:
        pen.path({{r - 1 - q, t + s}, {l + q, t + s}, {l + q, b - 1 - s}, {r - 1 - q, b - 1 - s}});
        break;
      default: break;
    }
  } else if (kind >= 3) {
    // Kinds 3, 4 and 5 share one plus sign, moved right and up from the centre; they differ in
    // theme code, not in shape.
    const int32_t cx = (l + r + q) >> 1, cy = (t + b - s) >> 1;
    pen.line(cx, cy - hy, cx, cy + hy);
    pen.line(cx - hx, cy, cx + hx, cy);
  }
}

void camera_move(const Pen& pen, const Box& k, uint32_t variant) {
  const int32_t l = k.l, t = k.t, r = k.r, b = k.b;
  const int32_t q = k.w >> 2, s = k.h >> 2, e = k.w >> 3, f = k.h >> 3;
  const int32_t cx = (l + r) >> 1, cy = (t + b) >> 1;
  // A stepped line climbs from lower left to upper right, and each of its flat ends meets the
  // middle of an upright bar of length 2 * s. The short centre stroke slopes the other way and so
  // crosses the climb. Variants without a case below stop at this common figure.
  pen.path({{l + 1, b - 1 - s}, {l + q, b - 1 - s}, {r - 1 - q, t + s}, {r - 1, t + s}});
  pen.line(r - 1, t, r - 1, t + 2 * s);
  pen.line(l, b - 1, l, b - 1 - 2 * s);
  pen.line(cx - e, cy - f, cx + e, cy + f);
  switch (variant) {
    case 9:
      pen.path({{l + e, t}, {r - 2 - q, t}, {r - 1 - e, b - 1}, {l + q + 1, b - 1}, {l + e, t}});
      break;
    case 11:
      pen.line(l, t + s, r - 1, b - 1 - s);
      pen.line(l + q, t, r - 1 - q, b - 1);
      break;
    case 15:
      pen.path({{l + q + e + 1, t}, {r - 2 - q, t}, {r - 1 - e, b - 1}, {l + q, b - 1},
                {l + q + e + 1, t}});
      break;
    case 18:
      pen.path({{l + e + 1, t + f + 1 + s}, {l + e + 1, t + f + 1}, {l + e + 1 + q, t + f + 1}});
      pen.path({{r - 2 - e, b - 2 - f - s}, {r - 2 - e, b - 2 - f}, {r - 2 - e - q, b - 2 - f}});
      break;
    case 19:
      pen.path({{l + e, t + (k.h >> 1)}, {l + e + q, t + f}, {r - 1 - e, t + ((k.h - 1) >> 1)},
                {r - 1 - e - q, b - 1 - f}, {l + e, t + (k.h >> 1)}});
      break;
    default: break;
  }
}

}  // namespace

uint32_t symbol_theme_code(uint32_t letter, uint32_t variant) {
  switch (letter) {
    case 'P': {
      // This test has to come before the table lookup, which has just 26 entries. Such a variant
      // gets the mask code here, while picture draws it as kind 0.
      if (variant > 25) return kSheetMask;
      static constexpr uint32_t kByClass[6] = {kSheetPicture, kSheetEffect, kSheetMask,
                                               kSheetCamera, kSheetDeformation, kSheetDeformation};
      // kByClass has one entry for each class from 0 to 5, so a new class in kPictureClass needs
      // an entry here too.
      return kByClass[kPictureClass[variant]];
    }
    case 'S': return kSheetSound;
    case 'M':
      // These are the five variants that have an extra figure in camera_move; a case added there
      // needs its variant here to get the same colour.
      return variant == 9 || variant == 11 || variant == 15 || variant == 18 || variant == 19
                 ? kSheetDeformation
                 : kSheetCamera;
    case 'X': return kSheetMorph;
    case 'E': return kSheetEffect;
    // The letter D, which draws the arrow, also gets this code, as do letters that draw nothing.
    default: return kSheet;
  }
}

void symbol_draw(const Rect* rect, uint32_t letter, uint32_t variant, SymbolPathSink* sink) {
  const Pen pen{sink};
  const Box k = box_of(rect);
  switch (letter) {
    case 'D': arrow(pen, k); break;
    case 'E': star(pen, k); break;
    case 'S': wave(pen, k); break;
    case 'X': hourglass(pen, k); break;
    case 'P': picture(pen, k, variant); break;
    case 'M': camera_move(pen, k, variant); break;
    default: break;
  }
}

void symbol_draw_outline(const Rect* rect, uint32_t shape, SymbolPathSink* sink) {
  const Pen pen{sink};
  const Box k = box_of(rect);
  const int32_t l = k.l, t = k.t, r = k.r, b = k.b;
  switch (shape) {
    case 1: pen.path({{(l + r - 1) >> 1, t}, {l, b - 1}, {r - 1, b - 1}}); break;
    case 2: {
      // The top and bottom edges are both c long and the hexagon maps onto itself under a half
      // turn. At l = 0 and r = 11, c = 5: the top runs from 3 to 8 and the bottom from 2 to 7.
      // With an even height the two side points sit one row apart for the same reason.
      const int32_t c = (k.w - 1) >> 1;
      pen.path({{r - 3 - c, t}, {r - 3, t}, {r - 1, (t + b - 1) >> 1}, {l + 2 + c, b - 1},
                {l + 2, b - 1}, {l, (t + b) >> 1}, {r - 3 - c, t}});
      break;
    }
    // Shifting the negative l - r rounds a quarter of the width up. For l = 0 and r = 10 the line
    // runs from column 4 + 3 - 1 = 6 at the top to column 2 at the bottom.
    case 3: pen.line(((l + r - 1) >> 1) - ((l - r) >> 2) - 1, t, l + ((k.w - 1) >> 2), b - 1); break;
    case 4:
      pen.path({{r - 1, t}, {(l + r - 1) >> 1, t}, {l, b - 1}, {l + r - ((l + r - 1) >> 1), b - 1}});
      break;
    case 5: pen.path({{r - 1, t}, {l, b - 1}, {l, (t + b - 1) >> 1}}); break;
    case 6:
    case 7:
      pen.path({{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}, {l, t}});
      if (shape == 7) {
        pen.line(l, t, r - 1, b - 1);
        pen.line(r - 1, t, l, b - 1);
      }
      break;
    default: break;
  }
}
