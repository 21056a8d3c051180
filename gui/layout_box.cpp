// Flow layout of box chains, box chain measures and moves, and drawing box chains.
#include "gui/layout_box.h"

#include <algorithm>

#include "display/draw_target.h"
#include "gui/rect_ops.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"

// Places a container's chain of boxes in lines and paints boxes and the gaps between them.
// layout_flow reads the minimum and natural sizes, writes the rects of the chain and the container
// from an origin of 0,0 and sets the container's draw pointer; boxes_move can then shift the rects
// into place. boxes_draw calls that pointer, which leads to container_paint and, for the gaps, to
// boxes_fill_uncovered. Neither draws the boxes of a container's child chain, so that chain needs
// its own boxes_draw call. Where a function takes a count n, 0 means the rest of the chain.
void box_init(LayoutBox* box) {
  box->next = nullptr;
  box->child = nullptr;
  box->draw = nullptr;
  box->rect = {0, 0, 0, 0};
  box->min_width = box->min_height = 0;
  box->natural = 0;
  box->theme_code = 0;
  box->colour = 0;
}

namespace {

// One axis of the flow: the box's extent along the flow and where it is placed.
int32_t min_along(const LayoutBox* b, bool columns) {
  return columns ? b->min_height : b->min_width;
}

void place(LayoutBox* b, bool columns, int32_t along, int32_t length, int32_t across,
           int32_t line_size) {
  if (columns)
    b->rect = {across, along, across + line_size, along + length};
  else
    b->rect = {along, across, along + length, across + line_size};
}

}  // namespace

int32_t layout_flow(LayoutBox* container, uint32_t mode, int32_t s, int32_t gx, int32_t gy) {
  bool columns = mode & LAYOUT_COLUMNS;
  uint32_t align = mode & 3;
  // Along the flow: the room W and the gap g; across: the line gap.
  int32_t room = columns ? container->min_height : container->min_width;
  int32_t gap = columns ? gy : gx;
  int32_t line_gap = columns ? gx : gy;
  container->draw = columns ? layout_column_paint : layout_row_paint;
  int32_t lines = 0;
  LayoutBox* next = container->child;
  while (next) {
    int32_t across = line_gap + lines * (s + line_gap);
    // Take the boxes that fit on this line.
    int32_t n = 0, sum_min = 0, sum_natural = 0;
    LayoutBox* end = next;
    while (end) {
      int32_t w = min_along(end, columns);
      // A line of k boxes has k + 1 gaps: one before, one after and the rest between. With n boxes
      // taken, this one would make n + 1, hence n + 2 gaps. Minimum sizes alone decide where the
      // line breaks.
      if (sum_min + w > room - (n + 2) * gap) break;
      sum_min += w;
      sum_natural += end->natural;
      ++n;
      end = end->next;
    }
    // The box does not fit even alone, so it gets a line to itself and the full length between two
    // gaps, which may be less than its minimum. Without this case next would stand still and the
    // loop would not end.
    if (n == 0) {
      place(next, columns, gap, room - 2 * gap, across, s);
      next = next->next;
      ++lines;
      continue;
    }
    int32_t v = room - (n + 1) * gap;
    int32_t at = gap;
    if (v < sum_natural) {
      // The shortage e is shared in proportion to what each box can give up. Taking g and spare
      // off e and d after each box carries the rounding along, so the last box closes the line
      // exactly. With v 85, naturals 60 and 50 and minimums 20 and 30, d is 60 and e is 25; the
      // boxes give up 17 and 8 and end at 43 and 42.
      int64_t d = int64_t(sum_natural) - sum_min, e = int64_t(sum_natural) - v;
      for (LayoutBox* b = next; b != end; b = b->next) {
        int64_t spare = int64_t(b->natural) - min_along(b, columns);
        int64_t g = d > 0 ? (e * spare + d / 2) / d : 0;
        int32_t length = int32_t(b->natural - g);
        place(b, columns, at, length, across, s);
        at += length + gap;
        e -= g;
        d -= spare;
      }
    } else {
      int32_t spare = v - sum_natural;
      if (align == LAYOUT_ALIGN_CENTRE) at += spare / 2;
      else if (align == LAYOUT_ALIGN_END) at += spare;
      int32_t gaps_left = n - 1;
      for (LayoutBox* b = next; b != end; b = b->next) {
        place(b, columns, at, b->natural, across, s);
        at += b->natural + gap;
        if (align == LAYOUT_ALIGN_SPREAD && gaps_left > 0) {
          // Dividing what is left by the gaps left spreads the rounding: 10 spare pixels over 3
          // gaps give 3, 4 and 3.
          int32_t share = (spare + gaps_left / 2) / gaps_left;
          at += share;
          spare -= share;
          --gaps_left;
        }
      }
    }
    next = end;
    ++lines;
  }
  // Two lines of 20 with a line gap of 4 give 2 * 24 + 4 = 52; an empty chain leaves one line gap.
  int32_t extent = lines * (s + line_gap) + line_gap;
  if (columns)
    container->rect = {0, 0, extent, container->min_height};
  else
    container->rect = {0, 0, container->min_width, extent};
  return lines;
}

namespace {

template <typename F>
int32_t largest(const LayoutBox* box, int32_t n, F measure) {
  int32_t best = 0;
  bool any = false;
  for (int32_t i = 0; box && (n == 0 || i < n); ++i, box = box->next) {
    if (!any || measure(box) > best) best = measure(box);
    any = true;
  }
  return best;
}

}  // namespace

int32_t boxes_max_width(const LayoutBox* box, int32_t n) {
  return largest(box, n, [](const LayoutBox* b) { return b->min_width; });
}

int32_t boxes_max_height(const LayoutBox* box, int32_t n) {
  return largest(box, n, [](const LayoutBox* b) { return b->min_height; });
}

namespace {

// The low edge is limited too, so a box wholly past the limit becomes empty instead of reversed.
// Answers the largest high edge after clipping, or 0 for an empty run.
int32_t clip_edge(LayoutBox* box, int32_t limit, int32_t n, int32_t Rect::*low,
                  int32_t Rect::*high) {
  int32_t most = 0;
  bool any = false;
  for (int32_t i = 0; box && (n == 0 || i < n); ++i, box = box->next) {
    if (box->rect.*high > limit) box->rect.*high = limit;
    if (box->rect.*low > limit) box->rect.*low = limit;
    if (!any || box->rect.*high > most) most = box->rect.*high;
    any = true;
  }
  return most;
}

}  // namespace

int32_t boxes_clip_right(LayoutBox* box, int32_t limit, int32_t n) {
  return clip_edge(box, limit, n, &Rect::x1, &Rect::x2);
}

int32_t boxes_clip_bottom(LayoutBox* box, int32_t limit, int32_t n) {
  return clip_edge(box, limit, n, &Rect::y1, &Rect::y2);
}

void boxes_move(LayoutBox* box, int32_t dx, int32_t dy, int32_t n) {
  for (int32_t i = 0; box && (n == 0 || i < n); ++i, box = box->next) {
    box->rect.x1 += dx;
    box->rect.x2 += dx;
    box->rect.y1 += dy;
    box->rect.y2 += dy;
  }
}

// Fills r minus every box of the chain from b on.
void boxes_fill_uncovered(const Rect& r, const LayoutBox* b) {
  if (rect_empty(r)) return;
  while (b) {
    Rect overlap = b->rect;
    if (rect_intersect(&r, &overlap) == STATUS_OK) break;
    b = b->next;
  }
  if (!b) {
    draw_fill_rect(&r);
    return;
  }
  Rect parts[4];
  // The boxes before b were found clear of r, so the pieces of r left around b need testing from
  // b->next on, not from the head.
  int32_t n = rect_subtract(&b->rect, &r, parts);
  for (int32_t i = 0; i < n; ++i) boxes_fill_uncovered(parts[i], b->next);
}

void boxes_draw(LayoutBox* box, int32_t n, const Rect* clip) {
  for (int32_t i = 0; box && (n == 0 || i < n); ++i, box = box->next) {
    Rect part = box->rect;
    if (clip && rect_intersect(clip, &part) != STATUS_OK) continue;
    if (box->draw) {
      box->draw(box, clip ? &part : nullptr);
    } else {
      draw_set_colour(box->colour);
      rect_fill_clipped(nullptr, &part);
    }
  }
}

namespace {

void container_paint(LayoutBox* box, const Rect* clip) {
  uint32_t colour = box->colour & ~BOX_NO_FRAME;
  Rect inner = box->rect;
  if (theme_element(colour) != 0 && !(box->colour & BOX_NO_FRAME)) {
    int32_t f = theme_frame(colour), s = theme_frame_scaled(colour);
    uint32_t style = theme_style(colour | 1);
    if ((style & 7) == 4 || (style & 7) == 5) {
      f = std::max(f, 2);
      s = std::max(s, 2);
    }
    if (f > 0 || s > 0) {
      inner = {box->rect.x1 + f, box->rect.y1 + s, box->rect.x2 - f, box->rect.y2 - s};
      frame_draw_styled(&box->rect, &inner, colour, style, colour);
    }
  }
  if (clip && rect_intersect(clip, &inner) != STATUS_OK) return;
  // boxes_fill_uncovered fills in the current colour, so the colour is set here, after the frame
  // is drawn.
  draw_set_colour(colour);
  // Line by line: the gaps between boxes and between lines.
  boxes_fill_uncovered(inner, box->child);
}

}  // namespace

void layout_row_paint(LayoutBox* box, const Rect* clip) { container_paint(box, clip); }
void layout_column_paint(LayoutBox* box, const Rect* clip) { container_paint(box, clip); }
