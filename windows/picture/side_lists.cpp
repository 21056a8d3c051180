// The side panel's two lists in the level window's pane region: the entry list (the palette
// scopes of the current picture, their palettes and its sublayers) above the colour list (the
// current palette's colours), "Short list" between them with the sizer that moves the split,
// and the sizer beside the side area that sets its width.
#include <algorithm>

#include "capture/sublayers.h"
#include "compositor/list_rows.h"
#include "gui/window_paint.h"
#include "windows/dialog_parts.h"
#include "windows/level/level_sheet_pane.h"
#include "windows/level/level_window.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"
#include "files/message_texts.h"
#include "windows/picture/picture_texts.h"

namespace {

constexpr uint64_t kEntryListOptions = 0x5A0A000;
constexpr uint64_t kColourListOptions = 0x3A02000;
constexpr int32_t kSizerBar = 0, kSizerSide = 2;

void attach(WindowRecord* window, GadgetRecord* g) {
  dialog_attach(window, g);
  g->flags &= ~(GADGET_ACTIVE | GADGET_VISIBLE);
}

// A list goes into the window with its scroll bars, which list_update places beside its rows.
void list_attach(WindowRecord* window, ListGadget* list) {
  dialog_list_attach(window, list);
  list->gadget.flags &= ~(GADGET_ACTIVE | GADGET_VISIBLE);
}

void relayout(LevelWindow* l) {
  l->flags |= kLevelKeepPanel;
  level_window_layout(l);
  l->flags &= ~kLevelKeepPanel;
}

// The sizer between the lists moves the split: the entry list ends one gap above it.
void pane_sizer_list_split(SizerGadget* sizer) {
  auto* l = reinterpret_cast<LevelWindow*>(sizer->gadget.window);
  PictureWindow* w = picture_window_of(l);
  if (!w) return;
  const int32_t split = std::max(0, static_cast<SizerValue*>(sizer->gadget.value)->y - l->pane_region.y1 - l->gap_scaled);
  if (split == w->list_split) return;
  w->list_split = split;
  relayout(l);
}

// The sizer beside the side area: its left edge is where the side area ends, so the
// remembered panel width is that edge less the side area's own margins.
void pane_sizer_width(SizerGadget* sizer) {
  auto* l = reinterpret_cast<LevelWindow*>(sizer->gadget.window);
  PictureWindow* w = picture_window_of(l);
  if (!w) return;
  const int32_t x = static_cast<SizerValue*>(sizer->gadget.value)->x;
  const int32_t width = std::max(0, x - w->side_area.x1 - l->gap - l->gap_scaled);
  if (width == w->paint_panel_extent) return;
  w->paint_panel_extent = width;
  relayout(l);
}

void place(GadgetRecord* g, const Rect& r) {
  g->box.rect = r;
  g->flags |= GADGET_VISIBLE | GADGET_ACTIVE;
}

const char* const kNoRows[] = {nullptr};

// The gadgets that need a current palette: greyed out without one, their tips then asking for a
// palette first; with one, each shows its own tip (0 for none).
void palette_bound_set(SidePanel* p, bool enabled) {
  const struct {
    GadgetRecord* gadget;
    uint32_t own_tip;
  } bound[] = {{&p->palette_colours.gadget.gadget, 0},
               {&p->draw_on_label.gadget.gadget, 0},
               {&p->draw_on.gadget.gadget, kTipDrawOn},
               {&p->usage_label.gadget.gadget, 0},
               {&p->usage.gadget.gadget, kTipUsage},
               {&p->coupling.gadget.gadget, 0},
               {&p->update_entry.gadget.gadget, 0},
               {&p->new_entry.gadget.gadget, 0},
               {&p->palette_setup.gadget.gadget, 0},
               {&p->setup_menu.gadget.gadget, kTipHelpCouplingMode}};
  for (const auto& b : bound) {
    GadgetRecord* g = b.gadget;
    const bool was = (g->flags & GADGET_INACTIVE_LOOK) == 0;
    if (enabled) g->flags &= ~GADGET_INACTIVE_LOOK;
    else g->flags |= GADGET_INACTIVE_LOOK;
    if (g != &p->draw_on_label.gadget.gadget && g != &p->usage_label.gadget.gadget)
      g->tip_text = enabled ? b.own_tip : kTipHelpPaletteFirst;
    if (was != enabled && (g->flags & GADGET_VISIBLE) && (g->flags & GADGET_ACTIVE)) notify_activate(g);
  }
}

}  // namespace

void panel_entry_rows_fill(PictureWindow* w) {
  SidePanel* p = &w->panel;
  int32_t n = 0;
  for (const SublayerEntry* e = w->state.sublayers; e && n < kEntryRowsMax; e = e->next) p->entry_texts[n++] = e->name;
  p->entry_texts[n] = nullptr;
  p->entry_list.gadget.list_flags &= ~LIST_COUNT_KNOWN;
  if (p->entry_list.value.choice >= uint32_t(std::max(n, 1))) p->entry_list.value.choice = 0;
}

void panel_entry_list_redraw(PictureWindow* w, int32_t row) {
  SidePanel* p = &w->panel;
  if (!p->attached) return;
  panel_entry_rows_fill(w);
  ListGadget& list = p->entry_list.gadget;
  if (!(list.gadget.flags & GADGET_ACTIVE)) return;
  if (row >= 0) {
    list_redraw_row(&list, uint32_t(row));
    return;
  }
  list_update(&list);
  if (w->level->window.flags & WINDOW_OPEN) window_redraw_rect(&w->level->window, &list.gadget.box.rect);
}

void panel_lists_build(PictureWindow* w, bool rebuild) {
  SidePanel* p = &w->panel;
  WindowRecord* window = &w->level->window;
  // "Short list" is off after every build, so the entry list shows every row.
  w->state.sublayer_short_list = 0;
  sublayer_list_build(&w->state);
  const uint32_t entry_row = rebuild ? p->entry_list.value.choice : 0;
  p->entry_list.value = GadgetValue{kPanelEntryList, entry_row, VALUE_ARRAY_RAW, p->entry_texts};
  list_objects_init(&p->entry_list.gadget, &p->entry_list.value, window);
  p->entry_list.gadget.list_flags |= kEntryListOptions;
  // The mark column: the square a sublayer row draws its state mark in, before its label.
  p->entry_list.gadget.check_width = list_row_height(&p->entry_list.gadget);
  panel_entry_rows_fill(w);
  list_attach(window, &p->entry_list.gadget);

  p->short_list.value = GadgetValue{kPanelShortList, 0, VALUE_TEXT_RAW, message_text_shown(kTextPaintShortList)};
  control_init(&p->short_list.gadget, &p->short_list.value, window);
  attach(window, &p->short_list.gadget.gadget);

  const SizerValue bar = rebuild ? p->split_sizer.value : SizerValue{};
  p->split_sizer.value = SizerValue{kPanelListSizer, bar.y, kSizerBar, bar.x};
  sizer_init(&p->split_sizer.gadget, &p->split_sizer.value, window);
  p->split_sizer.gadget.moved_fn = pane_sizer_list_split;
  attach(window, &p->split_sizer.gadget.gadget);
  const SizerValue side = rebuild ? p->width_sizer.value : SizerValue{};
  p->width_sizer.value = SizerValue{kPanelListSizer, side.y, kSizerSide, side.x};
  sizer_init(&p->width_sizer.gadget, &p->width_sizer.value, window);
  p->width_sizer.gadget.moved_fn = pane_sizer_width;
  attach(window, &p->width_sizer.gadget.gadget);

  if (!rebuild) p->palette_list_source = nullptr;
  const uint32_t colour_row = rebuild ? p->colour_list.value.choice : 0;
  p->colour_list.value = GadgetValue{kPanelColourList, colour_row, VALUE_ARRAY_RAW,
                                     p->palette_list_source ? p->palette_list_source : kNoRows};
  list_init(&p->colour_list.gadget, &p->colour_list.value, window);
  p->colour_list.gadget.list_flags = (p->colour_list.gadget.list_flags | kColourListOptions) & ~LIST_NO_FORCE_VIEW;
  list_attach(window, &p->colour_list.gadget);
  palette_bound_set(p, p->palette_list_source != nullptr);
  side_list_looks_install(w);
}

void panel_palette_source_set(PictureWindow* w, const char* const* names) {
  SidePanel* p = &w->panel;
  p->palette_list_source = names;
  ListGadget& list = p->colour_list.gadget;
  p->colour_list.value.source = names ? names : kNoRows;
  list.list_flags &= ~LIST_COUNT_KNOWN;
  if (p->colour_list.value.choice >= std::max(list_row_count(&list), 1u)) p->colour_list.value.choice = 0;
  palette_bound_set(p, names != nullptr);
  if (list.gadget.flags & GADGET_ACTIVE) {
    list_update(&list);
    if (w->level->window.flags & WINDOW_OPEN) window_redraw_rect(&w->level->window, &list.gadget.box.rect);
  }
}

void picture_sheet_pane_layout(LevelWindow* l, LayoutBox** link) {
  PictureWindow* w = picture_window_of(l);
  if (!w || !w->panel.attached) return;
  SidePanel* p = &w->panel;
  const int32_t gx = l->gap, gy = l->gap_scaled;
  // The sizer beside the side area, between it and the canvas.
  const int32_t side_right = w->side_area.x2, canvas_left = w->canvas_view.gadget.box.rect.x1;
  if (canvas_left > side_right && w->side_area.y2 > w->side_area.y1) {
    SizerGadget& s = p->width_sizer.gadget;
    place(&s.gadget, Rect{side_right, w->side_area.y1, canvas_left, w->side_area.y2});
    p->width_sizer.value.x = side_right;
    p->width_sizer.value.y = w->side_area.y1;
    s.min_x = w->side_area.x1 + gx;
    s.max_x = std::max(s.min_x, w->canvas_view.gadget.box.rect.x2 - (canvas_left - side_right) - 10);
    s.min_y = s.max_y = w->side_area.y1;
  }
  const Rect pane = l->pane_region;
  const int32_t X0 = pane.x1, Y0 = pane.y1, X1 = pane.x2, Y1 = pane.y2;
  l->flags &= ~kLevelPaneShown;
  w->sheet_pane_placed = 0;
  if (X0 >= X1) return;
  LayoutBox* box = &p->pane_box;
  box_init(box);
  box->rect = pane;
  if (link) *link = box;
  const int32_t e = std::max(l->vbar_room, gx), r = std::max(l->hbar_room, gy);
  const int32_t m = X1 - e;
  if (w->list_split < 0) w->list_split = std::max(0, (Y1 - Y0 - gy - r) / 2);
  const int32_t split = w->list_split;
  GadgetRecord* short_list = &p->short_list.gadget.gadget;
  int32_t t = Y0 + gy + split;
  int32_t u = t + std::max(short_list->box.min_height, r);
  if (u > Y1) {
    t -= std::min(u - Y1, split);
    u = Y1;
  }
  SizerGadget& bar = p->split_sizer.gadget;
  bar.gadget.box.rect = Rect{m, t, X1, u};
  p->split_sizer.value.x = m;
  p->split_sizer.value.y = t;
  bar.min_x = bar.max_x = m;
  bar.min_y = Y0 + gy;
  bar.max_y = std::max(bar.min_y, Y1 - r);
  if (m - X0 < gx || t - Y0 < gy) return;
  box->child = &p->entry_list.gadget.gadget.box;
  bar.gadget.flags |= GADGET_VISIBLE | GADGET_ACTIVE;
  // With "Exposure sheet mode" on and room for both, the exposure-sheet pane stands at the left
  // and the lists start at F beside it.
  int32_t F = X0 + gx;
  const int32_t sheet = level_sheet_pane_min_width(l);
  const int32_t colour_min = p->colour_list.gadget.gadget.box.min_width;
  const bool with_sheet = (w->top.sheet_mode_value.choice & 1) && sheet > 0 &&
                          X1 - (X0 + gx) - colour_min - gx >= sheet;
  if (with_sheet) F = X1 < X0 + gx + colour_min + sheet ? X1 - colour_min : X0 + gx + sheet;
  const int32_t short_right = with_sheet ? std::min(F + short_list->box.natural + gx, m) - gx
                                         : std::min(F + short_list->box.natural, m - gx);
  place(short_list, Rect{F, t, short_right, u});
  if (t - 2 * gy >= Y0) place(&p->entry_list.gadget.gadget, Rect{F, Y0 + gy, X1, t - gy});
  place(&p->colour_list.gadget.gadget, Rect{F, std::min(u + gy, Y1), X1, Y1});
  if (!with_sheet) return;
  const Rect sheet_rect{X0 + gx, Y0 + gy, F - gx, Y1};
  if (!level_sheet_pane_layout(l, &sheet_rect)) return;
  box->rect.x1 = F - gx;
  w->sheet_pane_placed = sheet;
  l->flags |= kLevelPaneShown;
}

bool panel_list_event(PictureWindow* w, uint32_t code) {
  SidePanel* p = &w->panel;
  switch (code) {
    case kPanelShortList:
      // The rebuilt rows reach the entry list through the list's redraw hook.
      w->state.sublayer_short_list = p->short_list.value.choice ? 1 : 0;
      sublayer_list_build(&w->state);
      sublayer_list_refresh(&w->state, 0);
      return true;
    case kPanelEntryList:
      sublayer_list_row_choose(&w->state, int32_t(p->entry_list.value.choice));
      palette_row_clicked(w, w->state.sublayer_list_row);
      picture_info_line(w);
      return true;
    case kPanelColourList:
      palette_colour_clicked(w, int32_t(p->colour_list.value.choice));
      picture_info_line(w);
      return true;
    default:
      return false;
  }
}
