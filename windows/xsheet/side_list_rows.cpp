// The side list's rows and the Thumbnails control of the x-sheet window.
#include "windows/xsheet/side_list_rows.h"

#include "display/draw_target.h"
#include "gui/graf_settings.h"
#include "gui/list_view.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/thumbnail_compose.h"
#include "windows/row_text.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kModeHitTest = 16, kModeTip = 32;
constexpr uint8_t kSizeShift = 2, kSizeBits = 0x3;

XsheetWindow* owner_of(ListRowDrawer* d) { return static_cast<XsheetWindow*>(d->owner); }

bool effects_shown(const XsheetWindow* w) { return (w->state & kXsheetWindowEffectsTab) != 0; }

// Whether the list holds the effect names (an array of texts) rather than the folder's entries:
// what the rows are drawn as follows what the list holds, also while a tab change is on its way.
bool names_listed(const XsheetWindow* w) {
  const ListGadget* list = w->side_binding.list;
  const auto* value = list ? static_cast<const GadgetValue*>(list->gadget.value) : nullptr;
  return value && value->source_kind == VALUE_ARRAY_RAW;
}

uint32_t thumbnails_value(const XsheetWindow* w) {
  GadgetRecord* g = xsheet_window_gadget(const_cast<XsheetWindow*>(w), kXsThumbnails);
  return g && g->value ? static_cast<const GadgetValue*>(g->value)->choice : 0;
}

// The rows of the shown folder, with the binding's level, x-sheet and scene brought up to date.
// The palettes of the previous level are dropped when the list follows another one.
ItemRows items_of(XsheetWindow* w) {
  ItemListBinding* b = &w->side_binding;
  if (b->column != w->followed_level) {
    item_list_palettes_drop(b);
    b->column = w->followed_level;
  }
  b->window = &w->window;
  b->xsheet = w->xsheet;
  b->scene = w->xsheet ? w->xsheet->scene : nullptr;
  return {b->list, b, w->side_entries, w->range_first, w->range_end};
}

int32_t row_measure(ListRowDrawer* d) {
  XsheetWindow* w = owner_of(d);
  if (!names_listed(w)) return item_rows_measure(items_of(w), d);
  const ListGadget& list = *w->side_binding.list;
  d->height = list.row_height;
  draw_set_font(list.row_text_code);
  return 2 * list.row_text_x + (d->text ? row_text_width(d->text) : 0);
}

// Effect rows are their names.
int32_t row_paint(ListRowDrawer* d) {
  XsheetWindow* w = owner_of(d);
  if (!names_listed(w)) return item_rows_draw(items_of(w), d);
  if ((d->mode & (kModeHitTest | kModeTip)) || !d->text) return -1;
  const ListGadget& list = *w->side_binding.list;
  draw_set_font(list.row_text_code);
  draw_set_colour(d->foreground);
  const int32_t left = d->x - d->row.x1;
  const int32_t baseline = d->y + (list.row_height - list.text_height) / 2 + list.row_baseline - list.vmargin;
  row_text_draw(d->text, left + list.row_text_x, baseline, d->x + d->row.x2 - left - list.row_text_x);
  return 0;
}

}  // namespace

uint32_t side_list_view_mode(const XsheetWindow* w) {
  if (!(w->state & kXsheetWindowThumbnails) || effects_shown(w)) return 0;
  return thumbnails_value(w) & 7;
}

void side_list_view_apply(XsheetWindow* w) {
  ItemListBinding* b = &w->side_binding;
  if (!b->list) return;
  item_list_view_mode(b, side_list_view_mode(w));
}

void side_list_rows_install(XsheetWindow* w) {
  XsheetGadget* g = xsheet_gadget_entry(w, kXsSideList);
  ItemListBinding* b = &w->side_binding;
  if (!g) {
    b->list = nullptr;
    return;
  }
  w->side_drawer.measure = row_measure;
  w->side_drawer.paint = row_paint;
  w->side_drawer.owner = w;
  b->row_callbacks = &w->side_drawer;
  b->list = &g->list;
  side_list_view_apply(w);
}

void side_list_thumbnails_command(XsheetWindow* w) {
  const uint32_t value = thumbnails_value(w);
  if (value & 1) {
    if (effects_shown(w)) return;
    w->state |= kXsheetWindowThumbnails;
  } else if (w->state & kXsheetWindowThumbnails) {
    w->state &= ~kXsheetWindowThumbnails;
  } else {
    return;
  }
  side_list_view_apply(w);
  // The list shows its cursor row again in rows of the new height.
  if (ListGadget* list = w->side_binding.list) {
    w->side_row = list->current_row;
    list->top_row = 0;
    list->top_offset = 0;
  }
  side_list_attach(w);
}

void side_list_thumbnails_follow_tab(XsheetWindow* w) {
  if (effects_shown(w)) w->state &= ~kXsheetWindowThumbnails;
  else if (thumbnails_value(w) & 1) w->state |= kXsheetWindowThumbnails;
  side_list_view_apply(w);
}

uint32_t thumbnail_size_shared() {
  const uint8_t* options = gui_options();
  return options ? ~uint32_t(options[kGuiOptionThumbnailSize] >> kSizeShift) & kSizeBits : 0;
}

void thumbnail_size_share(uint32_t size) {
  uint8_t* options = gui_options();
  if (!options) return;
  uint8_t& byte = options[kGuiOptionThumbnailSize];
  byte = uint8_t((byte & ~(kSizeBits << kSizeShift)) | ((~size & kSizeBits) << kSizeShift));
}
