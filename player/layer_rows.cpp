// Layer rows of the player and the camera window: attaching them to a list and measuring a row
// (a level's names, its flag string and its current cell's text, optionally beside a thumbnail,
// or a plain text row); layer_row_draw draws it from the measured positions.
#include "player/layer_rows.h"

#include <algorithm>
#include <cstring>

#include "camera/column_layer.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "gui/gadget_measure.h"
#include "gui/theme.h"
#include "player/layer_row_draw.h"
#include "scene/cell_texts.h"
#include "scene/exposure_column.h"
#include "scene/level_flag_string.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"

namespace {

// Connects layer rows to a list through the attachment's drawer, whose callbacks look up the
// list's current row, measure it and hand it to the paint function. The attachment holds the
// positions of a single row, overwritten by each measuring, so painting measures again first.
// Attaching also changes the list's row height, and detaching puts the saved one back.
constexpr uint32_t kFlagBoxElement = 0x480;

// One set for all lists; it is consulted when rows are attached, so installing hooks does not
// reach lists attached earlier.
LayerRowTipHooks g_tip_hooks{};

LayerRowAttachment* owner_of(ListRowDrawer* drawer) { return static_cast<LayerRowAttachment*>(drawer->owner); }

const LayerRowItem* current_item(LayerRowAttachment* a) {
  // The list tells which row it is working on through cached_index. An index past the rows gives
  // null, and the callbacks then answer 0.
  const uint32_t index = a->list ? a->list->cached_index : 0;
  return a->rows && index < a->row_count ? &a->rows[index] : nullptr;
}

// The row record of the drawer's present row.
ListRow row_from(const ListRowDrawer* d) {
  ListRow row{};
  row.x = d->x;
  row.y = d->y;
  row.text = d->text;
  row.length = d->length;
  // The drawer's mode bits become row flags: 4096 inactive, 1 on, 2 hover.
  row.flags = (d->mode & 4096) ? kRowInactive : 0;
  if (d->mode & 1) row.flags |= kRowOn;
  if (d->mode & 2) row.flags |= kRowHover;
  row.code = d->background;
  row.text_colour = d->foreground;
  row.background = d->background;
  return row;
}

int32_t drawer_measure(ListRowDrawer* d) {
  LayerRowAttachment* a = owner_of(d);
  ListRow row = row_from(d);
  const LayerRowItem* item = current_item(a);
  if (!item) return 0;
  layer_row_measure(a, &row, item);
  d->height = row.height;
  // The margin is included in the width reported to the list; the height goes back through the
  // drawer.
  return row.left_margin + row.width;
}

int32_t drawer_paint(ListRowDrawer* d) {
  LayerRowAttachment* a = owner_of(d);
  // Mode 32 asks for the tip. Without a tip function it falls through to the next line and is
  // declined with -1, as mode 16 is.
  if (d->mode == 32 && a->tip) return a->tip(a, d);
  if (d->mode & (16 | 32)) return -1;
  ListRow row = row_from(d);
  const LayerRowItem* item = current_item(a);
  if (!item) return 0;
  // The positions may still belong to another row, so this row is measured before it is painted.
  layer_row_measure(a, &row, item);
  row.x = d->x - d->row.x1;
  row.y = d->y;
  return a->paint ? a->paint(a, &row, item) : 0;
}

// Extent of a text: width and height.
Rect extent_of(const char* text, uint32_t length) {
  Rect e{};
  if (text && length) text_extent(text, length, &e);
  return e;
}

// The names of a level row: the name of the item the layer shows, then the name the level is
// shown with (its own, else its column's, as the x-sheet's header shows it).
void level_names(const ColumnLayer* layer, char* out) {
  char joined[256] = {};
  const char* item = layer->item && layer->item->node.name ? layer->item->node.name : "";
  char own[128] = "";
  if (layer->level) level_display_name(layer->level, own, sizeof own);
  // Two parts of at most 120 characters and a space make 241, which fits the 256 bytes. The
  // encoded result is then limited to the size of the attachment's text buffer.
  std::strncat(joined, item, 120);
  if (*own) {
    if (*joined) std::strcat(joined, " ");
    std::strncat(joined, own, 120);
  }
  uint32_t written = 0;
  text_encode_into(joined, out, kLayerTextSize + 1, &written);
}

void cell_text(const ColumnLayer* layer, char* out) {
  // Emptied first, so a layer without a level, scene or column leaves no second text to draw.
  out[0] = 0;
  const ColumnEntry* level = layer->level;
  if (!level || !level->xsheet || !level->xsheet->scene || !level->column) return;
  PathContext context{};
  context.scene = level->xsheet->scene;
  path_context_enter(nullptr, &context);
  const char* text = cell_text_format(&context, layer->cell_code, kCellTextDisplay,
                                      level->column->remap, nullptr);
  uint32_t written = 0;
  text_encode_into(text, out, kLayerTextSize + 1, &written);
}

}  // namespace

int32_t layer_row_kind_height(const ListGadget* list, uint32_t kind) {
  const int32_t c = list->text_height;
  switch (kind & kLayerRowKindMask) {
    case 1: {
      const int32_t width = list->gadget.box.rect.x2 - list->gadget.box.rect.x1;
      // The picture height follows the list's width: with scaling 1 and text height 12, width 256
      // gives 80 - 24 = 56. Width 128 gives 40, under four text heights, so two are used: 24. Ten
      // text heights are the limit.
      const int32_t s = gui_scale(width * 20 / 64);
      return std::min(s < 4 * c ? 2 * c : s - 2 * c, 10 * c);
    }
    case 5: return 2 * c;
    case 7: return 3 * c;
  }
  return c;
}

void layer_list_rows_attach(LayerRowAttachment* a, ListGadget* list, const LayerRowItem* rows,
                            uint32_t row_count, uint32_t settings) {
  if (!rows) {
    // The list is restored only while it still uses this drawer; if another has been put in its
    // place, its drawer and height are left alone.
    if (a->list && a->list->row_drawer == &a->drawer) {
      a->list->row_drawer = nullptr;
      a->list->row_height = a->saved_pitch;
    }
    a->list = nullptr;
    a->rows = nullptr;
    a->row_count = 0;
    return;
  }
  a->drawer = ListRowDrawer{};
  a->drawer.measure = drawer_measure;
  a->drawer.paint = drawer_paint;
  a->drawer.owner = a;
  // A paint function set before attaching is kept.
  if (!a->paint) a->paint = layer_row_draw;
  a->list = list;
  // The rows are not copied: they must stay valid until they are detached or replaced, and so must
  // the attachment that owns the drawer.
  a->rows = rows;
  a->row_count = row_count;
  // Unpacks the settings word: 0x503001 gives kind 1, flags 0x30 and symbol 'P'.
  a->kind = settings & kLayerRowKindMask;
  a->list_flags = (settings >> 8) & 0xFF;
  a->symbol = (settings >> 16) & 0xFF;
  if (theme_complexity(list->list_code) > 2) a->kind |= kLayerRowRich;
  // Must be saved before the height is changed below, since detaching puts it back.
  a->saved_pitch = list->row_height;
  list->row_drawer = &a->drawer;
  // Keeps what the list adds around its text and swaps the text height for that of the kind: 16 -
  // 12 + 36 = 40 for kind 7.
  list->row_height = list_row_height(list) - list->text_height + layer_row_kind_height(list, settings);
  // Called last, so the hook finds the attachment fully linked to its list.
  if (g_tip_hooks.bind) g_tip_hooks.bind(a);
}

// The hooks are copied, and null removes them.
void layer_row_tip_hooks_install(const LayerRowTipHooks* hooks) { g_tip_hooks = hooks ? *hooks : LayerRowTipHooks{}; }
const LayerRowTipHooks* layer_row_tip_hooks() { return &g_tip_hooks; }

// Lays the row out from left to right with x as the running edge. Each text position subtracts the
// extent's own start, so the ink, not the pen, begins at the wanted place.
int32_t layer_row_measure(LayerRowAttachment* a, ListRow* row, const LayerRowItem* item) {
  ListGadget* list = a->list;
  // A row with its own measuring takes over entirely; the attachment's positions are not filled
  // for it.
  if ((row->flags & kRowOwnMeasure) && row->measure) return row->measure(row, list);
  const int32_t m = list->hmargin;
  const int32_t u = gui_unscale(list->text_height);
  const int32_t row_h = list->row_height;
  const int32_t list_w = list->view.x2 - list->view.x1;
  row->left_margin = m;
  row->top = 0;
  row->width = 0;
  row->height = list->row_baseline;
  // Cleared because the attachment is reused: a mark or second text of the previous row would
  // otherwise be drawn here.
  a->has_mark = false;
  a->mark = {0, 0, 0, 0};
  a->flags_x = a->flags_text_x = a->flags_right = a->flags_y = 0;
  a->second = nullptr;
  // Every row begins with the square of its state mark.
  int32_t x = u + 2 * m + 2;
  if (item->layer) {
    level_names(item->layer, a->work_text);
    a->label = a->work_text;
    if (a->kind & kLayerRowThumbnail) {
      // One and a half times the row height, matching the widest picture the thumbnail drawer
      // makes.
      const int32_t thumb = 3 * gui_unscale(row_h) / 2;
      a->mark = {x, m, x + thumb, row_h - m};
      a->has_mark = true;
      x += thumb + m;
    }
    const ColumnEntry* level = item->layer->level;
    if (level) level_flag_string(level, a->flag_text);
    else a->flag_text[0] = 0;
    const Rect fe = extent_of(a->flag_text, uint32_t(std::strlen(a->flag_text)));
    const int32_t frame = theme_frame((list->list_code & THEME_LOOK_DIALOG) | kFlagBoxElement);
    a->flags_right = list_w - m;
    // The flag box is set against the right edge and grows leftwards, but not past the margin:
    // list width 200, margin 2, text 30 and frame 1 give 166 to 198.
    a->flags_x = std::max(m, a->flags_right - (fe.x2 - fe.x1) - 2 * frame);
    a->flags_text_x = a->flags_x + frame - fe.x1;
    a->flags_y = (row_h - (fe.y2 - fe.y1)) / 2 - fe.y1;
    cell_text(item->layer, a->cell_text);
    a->second = a->cell_text;
    row->width = std::max(row->width, 4 * u + (a->has_mark ? a->mark.x2 - a->mark.x1 : 0));
  } else {
    // Never null, because strlen may be applied to it below.
    a->label = row->text && row->length ? row->text : "";
    if (item->flags & kLayerRowWide) row->width = list_w - m;
    if (item->flags & kLayerRowMark) {
      a->mark = {list_w - m - (row_h - 2 * m), m, list_w - m, row_h - m};
      a->has_mark = true;
    }
    a->second = item->text;
  }
  // A row's own text is measured by its given length; a level's names, built here, by their
  // terminator.
  a->label_length = item->layer || !row->length ? uint32_t(std::strlen(a->label)) : row->length;
  const Rect le = extent_of(a->label, a->label_length);
  a->label_x = x - le.x1;
  a->label_y = (row_h - (le.y2 - le.y1)) / 2 - le.y1;
  x += le.x2 - le.x1;
  // Without a thumbnail, a square for the symbol follows the label in themes of complexity 2 or
  // more. In simpler ones has_mark stays false and the drawer shows no symbol.
  if (item->layer && !(a->kind & kLayerRowThumbnail) && theme_complexity(list->list_code) >= 2) {
    a->mark = {x + m, m, x + m + (row_h - 2 * m), row_h - m};
    a->has_mark = true;
    x = a->mark.x2;
  }
  const char* second = a->second;
  if (second && *second) {
    const Rect se = extent_of(second, uint32_t(std::strlen(second)));
    x += m;
    a->second_x = x - se.x1;
    a->second_y = (row_h - (se.y2 - se.y1)) / 2 - se.y1;
    x += se.x2 - se.x1;
    row->height = std::max(row->height, se.y2 - se.y1);
  }
  row->width = std::max(row->width, x);
  row->height = std::max(row->height, le.y2 - le.y1);
  // For a level row this points into the attachment's work_text, so it holds only until the next
  // measuring.
  row->text = a->label;
  row->length = a->label_length;
  row->text_x = a->label_x;
  row->text_y = a->label_y;
  // In a rich theme the row takes the list's width whatever its texts need, and at least the full
  // row height.
  if (a->kind & kLayerRowRich) {
    row->left_margin = 0;
    row->width = list_w - m;
    row->height = std::max(row->height, row_h);
  }
  return row->width;
}
