// Styled frame drawing for rectangles and polygons.
#include "gui/styled_frame.h"

#include <algorithm>
#include <cstdlib>

#include "gui/rect_ops.h"
#include "gui/theme.h"

namespace {

// Draws bevelled, outlined, shadowed and round-capped frames around rectangles, and bevels around
// polygons. frame_draw_styled sends round caps to roundcap_draw; for other styles it takes shadow
// and outline off the outer rect, and band_draw fills what is left up to the inner rect. Callers
// must therefore inset the inner rect by the band plus one pixel for each of those extras.
// Rectangles and polygons take their shades from the same tables, as roles of a fill code. The
// fill helpers paint in the current draw colour, so it has to be set before they are called.
constexpr FrameStyleTable kRaised = {4, {5, 7, 5, 7, 6, 6, 4, 4}};
// The raised table with 4 and 6, and 5 and 7, exchanged: top 7, bottom 5, left 6 and right 4,
// against 5, 7, 4 and 6 when raised.
constexpr FrameStyleTable kSunken = {6, {7, 5, 7, 5, 4, 4, 6, 6}};
constexpr FrameStyleTable kDoubleThinOuter = {4, {4, 6, 4, 6, 6, 6, 4, 4}};
constexpr FrameStyleTable kDoubleThinInner = {5, {5, 7, 5, 7, 7, 7, 5, 5}};
constexpr FrameStyleTable kThinDoubleOuter = {6, {6, 4, 6, 4, 4, 4, 6, 6}};
constexpr FrameStyleTable kThinDoubleInner = {7, {7, 5, 7, 5, 5, 5, 7, 7}};
constexpr FrameStyleTable kRaisedShadow = {0, {0, 7, 0, 7, 7, 7, 0, 0}};
constexpr FrameStyleTable kSunkenShadow = {7, {7, 0, 7, 0, 0, 0, 7, 7}};
constexpr FrameStyleTable kOtherShadow = {0, {0, 1, 0, 1, 1, 1, 0, 0}};
constexpr FrameStyleTable kPlain = {1, {1, 1, 1, 1, 1, 1, 1, 1}};

// These flags travel in one style word with the base style, outline and shadow bits, so a new one
// must not overlap those. The extend and keep flags mark sides joined to a neighbour.
constexpr uint32_t kNoFill = 0x20, kOutlineTopBottom = 0x40, kModify80 = 0x80,
                   kModify100 = 0x100, kInactive = 0x200, kExtendLeft = 0x400,
                   kExtendTop = 0x800, kKeepRight = 0x1000, kKeepBottom = 0x2000,
                   kNoShadow = 0x4000;

void fill(const Rect& r) {
  // Skipping empty rects lets callers pass strips that have shrunk to nothing without testing
  // them.
  if (!rect_empty(r)) draw_fill_rect(&r);
}

void fill_band(const Rect& outer, const Rect& inner) {
  if (rect_empty(inner)) fill(outer);
  else rect_fill_around(&outer, &inner);
}

// The outline colour of a fill code: its own foreground for canvas and label, else canvas's
// foreground in the code's plane and look.
uint32_t outline_colour(uint32_t code, bool inactive) {
  if (theme_element(code) <= 3) return theme_role(code, 1);
  return (inactive ? THEME_CANVAS_INACTIVE : THEME_CANVAS) | (code & 0x18) | 1;
}

void ring(const Rect& r, bool top_bottom_only) {
  fill({r.x1, r.y1, r.x2, r.y1 + 1});
  fill({r.x1, r.y2 - 1, r.x2, r.y2});
  if (top_bottom_only) return;
  // The sides start and end one row in, as the top and bottom lines already cover the corners.
  fill({r.x1, r.y1 + 1, r.x1 + 1, r.y2 - 1});
  fill({r.x2 - 1, r.y1 + 1, r.x2, r.y2 - 1});
}

Rect inset(const Rect& r, int32_t n) { return {r.x1 + n, r.y1 + n, r.x2 - n, r.y2 - n}; }

// Step 4: the band of a base style.
void band_draw(const Rect& o, const Rect& i, uint32_t c, uint32_t s, uint32_t f) {
  switch (s & STYLE_BASE_MASK) {
    case 0:
      draw_set_colour(f);
      fill_band(o, i);
      break;
    case 1: {
      uint32_t role = (s & kModify80) ? ((s & kModify100) ? 5 : 0) : ((s & kModify100) ? 6 : 1);
      draw_set_colour(theme_role(c, role));
      fill_band(o, i);
      break;
    }
    case 2:
    case 3:
      frame_band_draw(&o, &i, c, s);
      break;
    case 4:
    case 5: {
      // Halving the band's thickness on each side, instead of averaging coordinates, keeps
      // opposite sides equal. A band of 5 splits into 2 outside and 3 inside at left and right
      // alike. The two halves are shaded in opposite directions, which gives a ridge or a groove.
      Rect m = {o.x1 + (i.x1 - o.x1) / 2, o.y1 + (i.y1 - o.y1) / 2, o.x2 - (o.x2 - i.x2) / 2,
                o.y2 - (o.y2 - i.y2) / 2};
      bool raised = (s & STYLE_BASE_MASK) == 4;
      frame_band_draw(&o, &m, c, raised ? 2 : 3);
      frame_band_draw(&m, &i, c, raised ? 3 : 2);
      break;
    }
    case 6: {
      uint32_t outer_style = (s & kModify80) ? 0x86 : 6;
      // A one-pixel bevel runs along each edge of the band, and the negative inset grows the inner
      // rect to make room for the second. A band 4 thick is thus 1 of bevel, 2 of plain fill and 1
      // of bevel.
      Rect o1 = inset(o, 1), i1 = inset(i, -1);
      frame_band_draw(&o, &o1, c, outer_style);
      frame_band_draw(&i1, &i, c, outer_style | 0x10);
      draw_set_colour(c);
      if (!rect_empty(o1)) fill_band(o1, i1);
      break;
    }
    default:
      break;
  }
}

// Integer square root rounded down, found one binary digit at a time; zero and negative input give
// 0. For 10 the trial bit starts at 4, leaving 6 with r = 4; then bit 1 fits as well and r becomes
// 3.
int64_t isqrt(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = 0, bit = int64_t(1) << 62;
  while (bit > v) bit >>= 2;
  while (bit) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

// A round-capped shape inside a rect: row j spans left(j) to right(j) inclusive. A joined side
// is straight: its end runs square to the rect's edge so that the neighbour continues the face.
struct CapShape {
  Rect r;
  int32_t radius;
  bool square_left, square_top, square_right, square_bottom;
  int32_t half(int32_t j) const {
    // Distances from the middle row are doubled so that an even height needs no fractions. With
    // height 10 and radius 5, row 0 has d = -9, the root of 19 is 4, and the half width is 5 * 4 /
    // 10 = 2, so the row starts 3 pixels in. The height divides here and must not be 0.
    int64_t h = r.y2 - r.y1, d = 2 * j + 1 - h;
    // On a joined top or bottom, the rows of that half take the full radius and so have straight
    // sides.
    if ((d < 0 && square_top) || (d > 0 && square_bottom)) return radius;
    return int32_t(radius * isqrt(h * h - d * d) / h);
  }
  int32_t left(int32_t j) const { return square_left ? r.x1 : r.x1 + radius - half(j); }
  int32_t right(int32_t j) const { return square_right ? r.x2 - 1 : r.x2 - 1 - radius + half(j); }
  int32_t rows() const { return r.y2 - r.y1; }
};

CapShape cap_shape(const Rect& r, uint32_t s) {
  int32_t h = r.y2 - r.y1, w = r.x2 - r.x1;
  // The radius is horizontal and limited by both sides, so a shape narrower than its height gets
  // elliptical ends.
  return {r, std::max(0, std::min(h / 2, w / 2)), (s & kExtendLeft) != 0, (s & kExtendTop) != 0,
          (s & kKeepRight) != 0, (s & kKeepBottom) != 0};
}

void cap_fill(const CapShape& shape) {
  for (int32_t j = 0; j < shape.rows(); ++j)
    fill({shape.left(j), shape.r.y1 + j, shape.right(j) + 1, shape.r.y1 + j + 1});
}

// The one-pixel rim of the shape, joined from row to row. A side joined on the right or at the
// bottom has no rim: the neighbour there draws the dividing line as its own left or top rim.
void cap_rim(const CapShape& shape) {
  int32_t n = shape.rows();
  for (int32_t j = 0; j < n; ++j) {
    int32_t y = shape.r.y1 + j, l = shape.left(j), r = shape.right(j);
    if (j == 0 || (j == n - 1 && !shape.square_bottom)) {
      fill({l, y, r + 1, y + 1});
      continue;
    }
    int32_t inner_l = j == n - 1 ? l + 1 : std::min(shape.left(j - 1), shape.left(j + 1));
    int32_t inner_r = j == n - 1 ? r : std::max(shape.right(j - 1), shape.right(j + 1));
    fill({l, y, std::max(l + 1, inner_l), y + 1});
    if (!shape.square_right) fill({std::min(r, inner_r), y, r + 1, y + 1});
  }
}

void cap_highlight(const CapShape& shape, uint32_t c, uint32_t s) {
  draw_set_colour(theme_role(c, (s & kModify100) ? 4 : 7));
  // A joined top is flat, so its highlight is one straight line just below the rim, between the
  // rounded parts.
  if (s & kExtendTop) {
    fill({shape.r.x1 + shape.radius, shape.r.y1 + 1, shape.r.x2 - shape.radius, shape.r.y1 + 2});
    return;
  }
  CapShape lower = shape;
  lower.r.y1 += 1;
  lower.r.y2 += 1;
  for (int32_t j = 0; j < lower.rows() / 2; ++j) {
    int32_t y = lower.r.y1 + j;
    fill({lower.left(j), y, lower.left(j) + 1, y + 1});
    fill({lower.right(j), y, lower.right(j) + 1, y + 1});
  }
  fill({lower.left(0), lower.r.y1, lower.right(0) + 1, lower.r.y1 + 1});
}

void roundcap_draw(Rect o, Rect i, uint32_t c, uint32_t s, uint32_t f, uint32_t fp) {
  if (s & kExtendLeft) i.x1 -= 1;
  if (s & kExtendTop) i.y1 -= 1;
  CapShape shape = cap_shape(o, s);
  if (!(s & kNoFill)) {
    draw_set_colour(f);
    cap_fill(shape);
  }
  if ((s & STYLE_SHADOW) && !(s & kNoShadow)) {
    CapShape shadow = shape;
    shadow.r.y1 += 1;
    shadow.r.y2 += 1;
    draw_set_colour(theme_role(fp, 7));
    cap_rim(shadow);
    shape.r.y2 -= 1;
    // The radius depends on the height, so the shape is built again after losing its bottom row.
    shape = cap_shape(shape.r, s);
  }
  uint32_t outline = outline_colour(fp, s & kInactive);
  if ((s & STYLE_OUTLINE) && !(s & kOutlineTopBottom)) {
    Rect rim = inset(shape.r, 1);
    draw_set_colour(c);
    if (!rect_empty(rim)) cap_rim(cap_shape(rim, s));
    if (s & kModify80) cap_highlight(cap_shape(rim, s), c, s);
    draw_set_colour(outline);
    // The outline goes on last, over the coloured rim and the highlight, so neither can cover it.
    cap_rim(shape);
    if ((s & kExtendLeft) && i.x1 <= o.x1) fill({o.x1, o.y1, o.x1 + 1, o.y2});
    if ((s & kExtendTop) && i.y1 <= o.y1) fill({o.x1, o.y1, o.x2, o.y1 + 1});
    return;
  }
  if (s & kModify80) cap_highlight(shape, c, s);
  draw_set_colour(c);
  cap_rim(shape);
}

}  // namespace

const FrameStyleTable* frame_style_table(uint32_t style) {
  // Bits outside this mask, such as kNoFill, do not affect the choice. A combination not listed
  // gets the flat table, or kOtherShadow if bit 0x10 is set.
  switch (style & 0xD7) {
    case 2: case 4: return &kRaised;
    case 3: case 5: return &kSunken;
    case 6: return &kDoubleThinOuter;
    case 0x16: return &kDoubleThinInner;
    case 0x86: return &kThinDoubleOuter;
    case 0x96: return &kThinDoubleInner;
    case 0x12: return &kRaisedShadow;
    case 0x13: return &kSunkenShadow;
    default: return (style & 0x10) ? &kOtherShadow : &kPlain;
  }
}

void frame_band_draw(const Rect* outer, const Rect* inner, uint32_t c, uint32_t style) {
  const Rect& o = *outer;
  const Rect& i = *inner;
  if (rect_empty(o)) return;
  const FrameStyleTable* t = frame_style_table(style);
  draw_set_colour(theme_role(c, t->left));
  // The left and right bands run the full height. The bottom and top polygons are painted over
  // their ends afterwards, and this order makes the slanted corners.
  fill({o.x1, o.y1, i.x1, o.y2});
  draw_set_colour(theme_role(c, t->entries[4]));
  fill({i.x2, o.y1, o.x2, o.y2});
  // Bottom and top bands between the sides, mitred into the corners.
  DrawPoint bottom[4] = {{o.x1, o.y2}, {i.x1, i.y2}, {i.x2, i.y2}, {o.x2, o.y2}};
  if (i.y2 < o.y2) {
    draw_set_colour(theme_role(c, t->entries[1]));
    draw_fill_polygon(bottom, 4);
  }
  DrawPoint top[4] = {{o.x1, o.y1}, {o.x2, o.y1}, {i.x2, i.y1}, {i.x1, i.y1}};
  if (i.y1 > o.y1) {
    draw_set_colour(theme_role(c, t->entries[2]));
    draw_fill_polygon(top, 4);
  }
}

void frame_draw_styled(const Rect* outer, const Rect* inner, uint32_t c, uint32_t s,
                       uint32_t f) {
  Rect o = *outer, i = *inner;
  if (rect_empty(o)) return;
  uint32_t fp = (s & kInactive) ? theme_code_inactive(f) : f;
  if ((s & STYLE_BASE_MASK) == STYLE_ROUNDCAP) {
    roundcap_draw(o, i, c, s, f, fp);
    return;
  }
  // A sunken frame with a shadow carries it inside, as a one-pixel ring around the inner rect. An
  // inner rect from 4 to 16 becomes 3 to 17, and the shadow bit is cleared so that the outer
  // shadow below is not drawn too.
  if ((s & 0x17) == 0x13) {
    Rect g = {std::max(o.x1, i.x1 - 1), std::max(o.y1, i.y1 - 1), std::min(o.x2, i.x2 + 1),
              std::min(o.y2, i.y2 + 1)};
    draw_set_colour(theme_role(fp, 7));
    fill({g.x1, g.y1, g.x2, i.y1});
    fill({g.x1, i.y1, i.x1, g.y2});
    draw_set_colour(theme_role(c, 0));
    fill({i.x2, i.y1, g.x2, g.y2});
    fill({i.x1, i.y2, i.x2, g.y2});
    s &= ~STYLE_SHADOW;
    i = g;
  }
  // A joined side gives up one pixel of band. With a band of 1 nothing remains there.
  if (s & kExtendLeft) i.x1 -= 1;
  if (s & kExtendTop) i.y1 -= 1;
  if (s & STYLE_SHADOW) {
    Rect o0 = o;
    // The pixel for the shadow is given up even under kNoShadow, so the face keeps its size with
    // or without it. On a side joined by a keep flag the face runs on to the edge.
    if (!(s & kKeepRight)) o.x2 -= 1;
    if (!(s & kKeepBottom)) o.y2 -= 1;
    if (!(s & kNoShadow)) {
      draw_set_colour((s & STYLE_BASE_MASK) == 1 ? theme_role(c, 1) : theme_role(fp, 7));
      // The shadow starts 3 pixels along each side. For a rect of 20 by 10 the right strip covers
      // y 3 to 10 and the bottom one x 3 to 20; the short pieces before them are filled with the
      // background code further down, unless kNoFill is set.
      if (!(s & kKeepRight)) fill({o.x2, o0.y1 + 3, o0.x2, o0.y2});
      if (!(s & kKeepBottom)) fill({o0.x1 + 3, o.y2, o0.x2, o0.y2});
    }
    draw_set_colour(theme_role(c, 0));
    if (i.x1 > o.x1) {
      i.x1 -= 1;
      fill({i.x1, i.y1, i.x1 + 1, i.y2});
    }
    if (i.y1 > o.y1) {
      i.y1 -= 1;
      fill({i.x1, i.y1, i.x2, i.y1 + 1});
    }
    if (!(s & kNoFill) && !((s & kKeepRight) && (s & kKeepBottom))) {
      draw_set_colour(f);
      if (!(s & kKeepRight)) fill({o.x2, o0.y1, o0.x2, std::min(o0.y1 + 3, o0.y2)});
      if (!(s & kKeepBottom)) fill({o0.x1, o.y2, std::min(o0.x1 + 3, o0.x2), o0.y2});
    }
  }
  if (s & STYLE_OUTLINE) {
    draw_set_colour(outline_colour(fp, s & kInactive));
    bool top_bottom = s & kOutlineTopBottom;
    ring(o, top_bottom);
    if (top_bottom) {
      // An outline at top and bottom leaves the sides open, so the band keeps its full width and
      // loses just one row at each end.
      o.y1 += 1;
      o.y2 -= 1;
    } else {
      o = inset(o, 1);
    }
    s &= ~STYLE_OUTLINE;
    if ((s & STYLE_BASE_MASK) == 1) c = THEME_PLANE_SELECT | (c & THEME_LOOK_DIALOG);
  }
  band_draw(o, i, c, s, f);
}

void box_fill_framed(const Rect* outer, const Rect* inner, uint32_t c, uint32_t s, uint32_t f) {
  draw_set_colour(c);
  // Base style 0 has no frame: the whole outer rect becomes one flat face, and outline and shadow
  // bits are ignored.
  if (s & STYLE_BASE_MASK) {
    fill(*inner);
    frame_draw_styled(outer, inner, c, s, f);
  } else {
    fill(*outer);
  }
}

void theme_frame_draw(const Rect* outer, const Rect* content, const Rect* clip,
                      const Rect* keep_out, uint32_t t, uint32_t a) {
  Rect inner = *outer;
  int32_t f = theme_frame(t);
  if (f != 0) {
    int32_t s = std::max(1, theme_frame_scaled(t));
    // A code outside the theme's range means there is no background to paint, so the frame is
    // drawn with kNoFill. A code derived from t is then passed instead, because shadow and outline
    // colours are still worked out from it.
    bool fill_code = a < THEME_CODE_COUNT;
    uint32_t style = theme_style(theme_role(t, 1)) | (fill_code ? 0 : kNoFill);
    uint32_t bare = style & ~kNoFill;
    if (bare == 4 || bare == 5) {
      f *= 2;
      s *= 2;
    } else if (style & STYLE_SHADOW) {
      ++f;
      ++s;
    }
    if (style & STYLE_OUTLINE) {
      ++f;
      ++s;
    }
    inner = {outer->x1 + f, outer->y1 + s, outer->x2 - f, outer->y2 - s};
    if (content) {
      // The interior grows to take in content that is larger than the frame allows, so the band
      // never covers the content.
      inner.x1 = std::min(inner.x1, content->x1);
      inner.y1 = std::min(inner.y1, content->y1);
      inner.x2 = std::max(inner.x2, content->x2);
      inner.y2 = std::max(inner.y2, content->y2);
    }
    frame_draw_styled(outer, &inner, t, style, fill_code ? a : (t & ~THEME_PLANE_SELECT));
  }
  Rect area = inner;
  if (clip && rect_intersect(clip, &area) != STATUS_OK) return;
  if (rect_empty(area)) return;
  draw_set_colour(t);
  // keep_out takes precedence over content; whichever applies is left unpainted for its owner to
  // draw.
  if (keep_out) {
    rect_fill_around(&area, keep_out);
  } else if (content) {
    Rect hole = *content;
    if (clip) rect_intersect(clip, &hole);
    rect_fill_around(&area, &hole);
  } else {
    fill(area);
  }
}

void polygon_frame_draw(const PolygonPoint* outer, const PolygonPoint* inner, int32_t count,
                        const PolygonOrigin* origin, uint32_t c, uint32_t style,
                        DrawPoint* scratch) {
  // The scratch array must hold 2 * count + 2 points: if all edges share one role, the single run
  // takes count + 1 outer and count + 1 inner points.
  if (count < 2) return;
  const FrameStyleTable* t = frame_style_table(style);
  auto role_of = [&](int32_t k) {
    const PolygonPoint& a = outer[k];
    const PolygonPoint& b = outer[(k + 1) % count];
    int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    int steep = std::llabs(dx) * origin->pixel_width < std::llabs(dy) * origin->pixel_height;
    // The index encodes the edge's direction. Going clockwise round a square with y downwards, the
    // top edge gives 0, the right 4, the bottom 1 and the left 6, which in the raised table are
    // roles 5, 6, 7 and 4. A diagonal on square pixels does not count as steep.
    return t->entries[4 * steep + 2 * (dy < 0) + (dx < 0)];
  };
  int32_t k = 0;
  // Neighbouring edges with the same role are joined into one polygon, which avoids seams between
  // them. Runs do not wrap past point 0, so the last and first may share a role and still be drawn
  // apart.
  while (k < count) {
    uint8_t role = role_of(k);
    int32_t end = k + 1;
    while (end < count && role_of(end) == role) ++end;
    // Outer points k..end, then inner points end..k: one polygon for the run.
    int32_t n = 0;
    for (int32_t p = k; p <= end; ++p) {
      const PolygonPoint& q = outer[p % count];
      scratch[n++] = {q.x + origin->x, q.y + origin->y};
    }
    for (int32_t p = end; p >= k; --p) {
      const PolygonPoint& q = inner[p % count];
      scratch[n++] = {q.x + origin->x, q.y + origin->y};
    }
    draw_set_colour(theme_role(c, role));
    draw_fill_polygon(scratch, n);
    k = end;
  }
}

namespace {

void polygon_outline_select(uint32_t code, uint32_t flags) {
  if (flags & kInactive) code = theme_code_inactive(code);
  draw_set_colour(outline_colour(code, false));
}

constexpr int32_t kMaxPolygonPoints = 64;

}  // namespace

void polygon_framed_fill(const PolygonPoint* outer, const PolygonPoint* inner, int32_t count,
                         const PolygonOrigin* origin, uint32_t f, uint32_t flags,
                         uint32_t outline) {
  // The point arrays have a fixed size, so a polygon with more than 64 points is not drawn at all.
  if (count <= 0 || count > kMaxPolygonPoints) return;
  DrawPoint points[2 * kMaxPolygonPoints + 2];
  if (flags & STYLE_BASE_MASK) {
    for (int32_t k = 0; k < count; ++k)
      points[k] = {inner[k].x + origin->x, inner[k].y + origin->y};
    draw_set_colour(f);
    draw_fill_polygon(points, count);
    // The array that held the interior is reused as scratch, so the interior must be filled before
    // this call.
    polygon_frame_draw(outer, inner, count, origin, f, flags & STYLE_BASE_MASK, points);
  } else {
    // Without a base style a single flat polygon runs midway between the two outlines: outer x 10
    // and inner x 14 give 12.
    for (int32_t k = 0; k < count; ++k)
      points[k] = {(outer[k].x + inner[k].x) / 2 + origin->x,
                   (outer[k].y + inner[k].y) / 2 + origin->y};
    draw_set_colour(f);
    draw_fill_polygon(points, count);
  }
  if (flags & STYLE_OUTLINE) polygon_outline_select(outline, flags);
}

void polygon_frame_outline(const PolygonPoint* outer, const PolygonPoint* inner, int32_t count,
                           const PolygonOrigin* origin, uint32_t c, uint32_t style,
                           uint32_t code) {
  if (count <= 0 || count > kMaxPolygonPoints) return;
  DrawPoint points[2 * kMaxPolygonPoints + 2];
  polygon_frame_draw(outer, inner, count, origin, c, style, points);
  // With STYLE_OUTLINE set, the outline colour is the current draw colour on return.
  if (style & STYLE_OUTLINE) polygon_outline_select(code, style);
}
