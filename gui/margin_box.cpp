// The two margin painters: the right margin (less the notch), the corner, and the bottom margin
// above the gap, each clipped and filled in the box's colour.
#include "gui/margin_box.h"

#include "display/draw_target.h"
#include "gui/rect_ops.h"

namespace {

void init_with(MarginBox* box, void (*painter)(LayoutBox*, const Rect*)) {
  box_init(&box->box);
  box->box.child = &box->box;
  box->box.draw = painter;
  box->right = box->bottom = box->notch = box->gap = 0;
}

void fill(const Rect* clip, Rect r) { rect_fill_clipped(clip, &r); }

// The target's rect and margins, and the colour selected.
const MarginBox* target_of(LayoutBox* box) {
  draw_set_colour(box->colour);
  return reinterpret_cast<const MarginBox*>(box->child ? box->child : box);
}

}  // namespace

void margin_box_init(MarginBox* box) { init_with(box, margin_box_paint); }

void fill_box_init(MarginBox* box) { init_with(box, fill_box_paint); }

void margin_box_paint(LayoutBox* box, const Rect* clip) {
  const MarginBox* t = target_of(box);
  const Rect& r = t->box.rect;
  int32_t R = t->right, B = t->bottom, N = t->notch, M = t->gap;
  if (R > 0) {
    if (N > 0) {
      if (N < R) fill(clip, {r.x2 - R, r.y1, r.x2 - N, r.y2 - B});
      if (B > 0) fill(clip, {r.x2 - R, r.y2 - B, r.x2, r.y2});
    } else {
      fill(clip, {r.x2 - R, r.y1, r.x2, r.y2});
    }
  }
  if (M < B) fill(clip, {r.x1, r.y2 - B, r.x2 - R, r.y2 - M});
}

void fill_box_paint(LayoutBox* box, const Rect* clip) {
  const MarginBox* t = target_of(box);
  const Rect& r = t->box.rect;
  int32_t R = t->right, B = t->bottom, N = t->notch, M = t->gap;
  if (R > 0) {
    if (N > 0) {
      if (N < R) fill(clip, {r.x2 - R, r.y1, r.x2 - N, r.y2});
      if (M < B) fill(clip, {r.x2 - N, r.y2 - B, r.x2, r.y2 - M});
    } else {
      fill(clip, {r.x2 - R, r.y1, r.x2, r.y2});
    }
  }
  if (M < B) fill(clip, {r.x1, r.y2 - B, r.x2 - R, r.y2 - M});
}
