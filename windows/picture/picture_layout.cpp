// The content area of the picture window: the side area left of the canvas and the Record
// variant's capture panel with its info line.
#include "windows/picture/picture_layout.h"

#include <algorithm>

#include "windows/level/level_sheet_pane.h"
#include "windows/level/level_window.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/picture_window.h"

// Splits the picture window's content between a left side area and the canvas, then lays out what
// goes in that area. picture_side_area_place narrows the canvas and stores side_area in the
// window; capture_panel_layout reads that rectangle, so the placing has to come first. The disable
// and update pairs only pass a flag or panel number on to shared panel code.
int32_t paint_side_width(int32_t F, int32_t d, int32_t s, int32_t P, int32_t z) {
  if (F < d + s) return 0;
  return std::min(F - 10, d + s + std::max(P, d) + z);
}

// Above 300 the column grows by only a sixth of c: 600 gives 300 - 100 = 200. A result below the
// list's preferred width becomes 0.
int32_t capture_parameter_column(int32_t c, int32_t list_preferred) {
  int32_t F = c / 2;
  if (c > 300) F -= (c - 300) / 3;
  return F < list_preferred ? 0 : F;
}

void picture_side_area_place(PictureWindow* w, Rect* canvas) {
  LevelWindow* l = w->level;
  const int32_t d = l->gap;
  w->side_area = Rect{canvas->x1, canvas->y1, canvas->x1, canvas->y2};
  const bool full = (l->window.flags & kLevelFullWindow) != 0;
  int32_t L = 0;
  if (w->picture_window_variant == kVariantPaint) {
    const int32_t F = canvas->x2 - canvas->x1;
    const int32_t s = l->gap_scaled;
    const int32_t z = full ? 0 : 2 * (l->gap - 2) + 2;
    // A negative extent means no width is set yet: button widths totalling 160 give 180, which
    // later layouts keep.
    if (w->paint_panel_extent < 0) {
      const int32_t row = l->save_button.gadget.box.min_width + l->help_button.gadget.box.min_width +
                          l->close_button.gadget.box.min_width;
      w->paint_panel_extent = 9 * row / 8;
    }
    L = full ? 0 : paint_side_width(F, d, s, w->paint_panel_extent, z);
    // The canvas moves by all of L, but the side area stops z short, leaving a strip between them;
    // a gap of 6 gives z = 10.
    if (L > 0) w->side_area.x2 = canvas->x1 + L - z;
  } else if ((w->top.sheet_mode_value.choice & 1) && !full) {
    const int32_t pane = std::max(l->pane_region.x2 - l->pane_region.x1, 0) / 3;
    L = std::min(pane + 2 * d, std::max(canvas->x2 - canvas->x1 - 10, 0));
    w->side_area.x2 = canvas->x1 + L;
  }
  canvas->x1 += L;
}

Status capture_panel_layout(LevelWindow* l) {
  PictureWindow* w = picture_window_of(l);
  if (!w) return STATUS_OK;
  // The exposure-sheet pane fills the side area left of the canvas, inset by the gaps.
  l->flags &= ~kLevelPaneShown;
  w->sheet_pane_placed = 0;
  const Rect& side = w->side_area;
  if ((w->top.sheet_mode_value.choice & 1) && side.x2 > side.x1) {
    // In a side area narrower than two gaps the right edge is held at the left one, so the width
    // stays at 0.
    const Rect r{side.x1 + l->gap, side.y1 + l->gap_scaled, std::max(side.x1 + l->gap, side.x2 - l->gap), side.y2};
    if (level_sheet_pane_layout(l, &r)) w->sheet_pane_placed = level_sheet_pane_min_width(l);
    l->flags |= kLevelPaneShown;
  }
  capture_info_refresh(w, false);
  return STATUS_OK;
}

void capture_panel_disable(PictureWindow* w) { record_panel_show(w, false); }
void capture_panel_update(PictureWindow* w) { record_panel_show(w, true); }

Status paint_panel_layout(LevelWindow* l) {
  if (l->window.flags & kLevelFullWindow) return STATUS_OK;
  return picture_panel_layout(l, 0);
}

void paint_panel_disable(PictureWindow* w) { panel_gadgets_disable(w, 0); }
void paint_panel_update(PictureWindow* w) { panel_gadgets_update(w, 0); }
