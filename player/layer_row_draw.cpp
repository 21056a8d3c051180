// Layer rows drawn: colours, texts and band, thumbnail or symbol, state mark and note.
#include "player/layer_row_draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "camera/column_layer.h"
#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "compositor/display_views.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/byte_order.h"
#include "gui/gadget_measure.h"
#include "gui/styled_frame.h"
#include "gui/symbols.h"
#include "gui/theme.h"
#include "image/image_descriptor.h"
#include "image/palette_chunk.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "raster/flatten.h"
#include "raster/halving.h"
#include "raster/level_colour.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"

namespace {

// Draws one layer row from positions that layer_row_measure has already left in the attachment, so
// the same row must be measured first. Colours are settled before anything is painted, then the
// background, band and texts go down in that order. A group row next gets its entry marks, a level
// row with a mark box its thumbnail or symbol. The state mark and the note come last, on top of
// the rest.
constexpr uint32_t kGroupElement = 0x600;         // group rows of a coloured list
constexpr uint32_t kGroupLoadedElement = 0x640;   // ... whose entry has its palettes loaded
constexpr uint32_t kHighlightElement = 0x4A0;     // highlighted level rows
constexpr uint32_t kHeaderBackground = 0x4A3;     // group headers of a rich theme
constexpr uint32_t kHeaderText = 0x4A1;
constexpr uint32_t kNoteElement = 0x480;
constexpr uint32_t kNoteText = 0x482;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr int64_t kWideAspect = 39321;  // 3:2
constexpr int32_t kDoubledSide = 99;    // a side this small is rendered twice as large

struct RowColours {
  uint32_t background, text;
};

// Swaps the theme element but keeps the low five bits of the row's code: element 0x4A0 with code
// 0x123 gives 0x4A3.
uint32_t with_element(uint32_t element, uint32_t code) { return (element & ~0x1Fu) | (code & 0x1F); }

int32_t kind_of(const ColumnLayer* layer) { return layer && layer->level ? level_kind(layer->level) : 0; }

// A level row takes its entry through its layer; its own entry field is not read.
CompositorEntry* entry_of(const LayerRowItem* item) {
  return item->layer ? item->layer->entry : item->entry;
}

// Cases run from the most specific to the most general. Group headers are settled first and return
// on their own, so a header does not look at kLayerRowOwnColours.
RowColours row_colours(const LayerRowAttachment* a, const ListRow* row, const LayerRowItem* item) {
  const uint32_t b = row->background, t = row->text_colour;
  const bool coloured = a->list_flags & kLayerListColoured;
  const CompositorEntry* entry = entry_of(item);
  const uint32_t group = entry && (entry->flags & kEntryPalettesLoaded) ? kGroupLoadedElement : kGroupElement;
  if (!item->layer && (item->flags & kLayerRowGroupHeader)) {
    // A header that is on trades its colours: the text code supplies the background and the
    // background code the text.
    if (row->flags & kRowOn) return {theme_role(t, 3), theme_role(b, 1)};
    if (theme_complexity(theme_role(b, 3)) >= 2)
      return {kHeaderBackground | (b & THEME_PLANE_SELECT), kHeaderText | (t & THEME_PLANE_SELECT)};
    // In a plain list, or under the pointer, the header is inverted by swapping the two codes
    // unchanged.
    if (!coloured || (row->flags & kRowHover)) return {t, b};
    return {with_element(group, b), with_element(group, t)};
  }
  if (!coloured || (item->flags & kLayerRowOwnColours)) return {b, t};
  uint32_t element = group;
  if (item->layer) {
    // The highlight flag wins over the colour of the level's kind.
    element = (item->flags & kLayerRowHighlight) ? kHighlightElement
                                                 : symbol_theme_code(a->symbol, uint32_t(kind_of(item->layer)));
  }
  return {with_element(element, b), with_element(element, t)};
}

void fill(const Rect& r, uint32_t colour) {
  // An empty or inverted rectangle is dropped before the colour is set, so the current drawing
  // colour changes only when something is filled.
  if (r.x2 <= r.x1 || r.y2 <= r.y1) return;
  draw_set_colour(colour);
  draw_fill_rect(&r);
}

// Measured boxes are relative to the row; this moves them to where the row is drawn.
Rect placed(const Rect& r, const ListRow* row) {
  return {r.x1 + row->x, r.y1 + row->y, r.x2 + row->x, r.y2 + row->y};
}

// The picture item the layer shows at its current cell, and its aspect fraction; null when it
// shows none or the item has no usable header.
AttributeRecord* shown_picture(const ColumnLayer* layer, uint32_t* aspect) {
  AttributeRecord* head = layer->item ? object_head(layer->item) : nullptr;
  if (!head) return nullptr;
  void* header = attribute_find_simple(head->next, 'H', 0, nullptr);
  if (!header || attribute_header(header)->size < 6) return nullptr;
  const auto* h = static_cast<const uint8_t*>(header);
  // The aspect is width / (width + height) in 65536ths. A stored value from 128 to 65408 is taken
  // as it is; otherwise it comes from the size, so 3 x 2 gives 196612 / 5 - 1 = 39321, exactly
  // kWideAspect. A zero width or height falls back to 32768, a square.
  const uint32_t w = be16_read(h), ht = be16_read(h + 2), a = be16_read(h + 4);
  *aspect = a >= 128 && a <= 65536 - 128 ? a : (w && ht ? uint32_t((65537ull * w + ht - 1) / (w + ht) - 1) : 32768);
  return head;
}

// The visible sublayers: the layer's own set for its cell, else the level's layer bits.
uint32_t layer_options(const ColumnLayer* layer) {
  // A zero layer mask means no choice of its own. The eight bits move up by three for the picture
  // options: 0x05 becomes 0x28.
  const uint32_t set = layer->sublayer_mask ? layer->sublayer_mask : level_sublayer_byte(layer->level);
  return (set & 0xFF) << 3;
}

const ColourPageTable* pages_of(const ColumnLayer* layer) {
  // The layer's own palettes come before those of its entry; null when neither exists.
  if (layer->palette_table) return reinterpret_cast<const ColourPageTable*>(layer->palette_table);
  return layer->entry ? reinterpret_cast<const ColourPageTable*>(layer->entry->palette_tables) : nullptr;
}

// Converts the layer's picture into map at width x height, run-coded; transparent on failure.
uint32_t* thumbnail_convert(const ColumnLayer* layer, AttributeRecord* item, PixelMap* map, int32_t width,
                            int32_t height) {
  // The size must be set before reserving. The words returned belong to the map, so the caller may
  // use them only until it releases the map; null means the reservation failed.
  map->requested = int64_t(width) * height;
  uint32_t* words = pixmap_reserve(map);
  if (!words) return nullptr;
  PictureIoContext context;
  picture_io_context_init(&context, nullptr, nullptr, nullptr);
  context.pages = pages_of(layer);
  context.layer_options = layer_options(layer);
  context.flags = kPictureIoRunCoded;
  context.destination = words;
  context.width = width;
  context.height = height;
  if (picture_to_pixmap(&context, nullptr, item, nullptr, kPictureIoNoBackground, layer->self_mask, nullptr) !=
      STATUS_OK)
    runs_put_uniform(words, kTransparentWord, width, height);
  picture_io_context_free(&context);
  return words;
}

void checker_flatten(uint32_t* picture, int32_t width, int32_t height, int32_t cell) {
  // The checkerboard is blended on plain pixels, so the runs are opened first and coded again for
  // the run-based steps that follow.
  expand_runs(picture, width, height);
  flatten_on_checker(picture, width, height, cell, cell);
  compress_runs(picture, width, height);
}

// Level kinds whose rows show the list's symbol instead of a thumbnail.
bool layer_kind_without_thumbnail(int32_t kind) {
  return kind == 9 || kind == 11 || kind == 15 || kind == 17 || kind == 18 || kind == 19;
}

// A run-coded thumbnail turned into its look in the list by the level's kind: colours kept
// (lifted by the complement of a tint that is not white) and flattened, or the shapes alone in
// black or white. checker_cell: the checkerboard's cell, 0 none; background: 0 none.
void layer_thumbnail_colour(uint32_t* picture, int32_t width, int32_t height, int32_t kind, uint32_t tint,
                            int32_t checker_cell, uint32_t background) {
  switch (kind) {
    case 0: case 7: case 8: case 9: case 11: case 15: case 16:
    case 20: case 21: case 22: case 23: case 24:
      // The value passed is white minus the tint: 0xFFC080 gives 0x003F7F. White is skipped since
      // it would give zero.
      if ((tint & 0xFFFFFF) != 0xFFFFFF) runs_channel_range(picture, 0, 0xFFFFFF - (tint & 0xFFFFFF), width, height);
      // Kinds 7 and 8 have fixed backgrounds, whatever the list asks for. For the others the
      // checkerboard goes before the entry's colour, and with neither the picture keeps its
      // transparency.
      if (kind == 7) runs_flatten_on_colour(picture, kOpaqueBlack, width, height);
      else if (kind == 8) runs_flatten_on_colour(picture, kOpaqueWhite, width, height);
      else if (checker_cell) checker_flatten(picture, width, height, checker_cell);
      else if (background) runs_flatten_on_colour(picture, background, width, height);
      return;
    case 2: case 12: case 13:
      // Recolour first, flatten second: once flattened the picture is opaque throughout, and
      // recolouring it would wipe out the shape.
      runs_set_colour(picture, 0xFFFFFF, width, height);
      runs_flatten_on_colour(picture, kOpaqueBlack, width, height);
      return;
    case 4:
      // Kind 4 is not flattened, so the black shape stays transparent around its edges.
      runs_set_colour(picture, 0x000000, width, height);
      return;
    default:
      runs_set_colour(picture, 0x000000, width, height);
      runs_flatten_on_colour(picture, kOpaqueWhite, width, height);
  }
}

// The thumbnail of a level row inside a styled frame in the row's mark area.
void thumbnail_draw(LayerRowAttachment* a, const ListRow* row, const LayerRowItem* item, uint32_t code) {
  ListGadget* list = a->list;
  const ColumnLayer* layer = item->layer;
  uint32_t aspect = 0;
  AttributeRecord* picture = shown_picture(layer, &aspect);
  // The frame width may come back negative; only its size matters for the layout.
  const int32_t frame = std::abs(theme_frame_scaled(code));
  // Height left for the picture after margins and frame. A row too low for even one pixel gets no
  // thumbnail.
  const int32_t hi = list->row_height - 4 * list->hmargin - 2 * frame;
  if (hi < 1) return;
  const int64_t hu = gui_unscale(hi), u = aspect ? aspect : 32768;
  int64_t w, h;
  // Up to 3:2 the picture fills the height and its width follows; wider ones stop at one and a
  // half times the height and get lower instead. With hu and hi both 60, a square (32768) gives 60
  // x 60, and 2:1 (43690) gives 90 x 45.
  if (u < kWideAspect) {
    w = hu * u / (65536 - u);
    h = hi;
  } else {
    w = 3 * hu / 2;
    h = (65536 - u) * 3 * hi / (2 * u);
  }
  // Extreme aspects can round to zero, so each side is kept at one pixel or more.
  const int32_t tw = int32_t(std::clamp<int64_t>(w, 1, 0x3FFF)), th = int32_t(std::clamp<int64_t>(h, 1, 0x3FFF));
  // If either side is at most 99, both are rendered doubled and halved later for smoother edges:
  // 60 x 60 is composed at 120 x 120.
  const bool doubled = tw <= kDoubledSide || th <= kDoubledSide;
  const int32_t rw = doubled ? 2 * tw : tw, rh = doubled ? 2 * th : th;
  PixelMap map;
  pixmap_init(&map);
  uint32_t* words = nullptr;
  if (picture) {
    words = thumbnail_convert(layer, picture, &map, rw, rh);
  } else {
    // Without a picture a transparent one takes its place, so the row still shows the frame and
    // the background of its kind.
    map.requested = int64_t(rw) * rh;
    if ((words = pixmap_reserve(&map))) runs_put_uniform(words, kTransparentWord, rw, rh);
  }
  if (!words) return;
  const ColumnEntry* level = layer->level;
  const uint32_t tint = level_tint(level);
  const CompositorEntry* entry = layer->entry;
  const uint32_t background = entry ? entry->background : 0;
  // A transparent entry background also calls for the checkerboard. The cell is 4 in a doubled
  // picture so that it ends up as 2 after halving, the same as in one rendered at final size.
  const bool checker = (a->list_flags & kLayerListChecker) || background == kTransparentWord;
  layer_thumbnail_colour(words, rw, rh, level_kind(level), tint, checker ? (doubled ? 4 : 2) : 0, background);
  if (doubled) {
    // Width goes first, over all rh rows; the second pass then relies on rows already tw wide.
    // Swapping the calls would need other sizes.
    const bool gamma = level->flags & kLevelColumnFlag10;
    (gamma ? runs_halve_width_alpha_gamma : runs_halve_width_alpha)(words, tw, rh);
    (gamma ? runs_halve_height_alpha_gamma : runs_halve_height_alpha)(words, tw, th);
  }
  // Centred across the mark box but down the whole row height; the frame lies outside the
  // picture's rectangle.
  const Rect area = a->mark;
  const int32_t x = row->x + (area.x1 + area.x2 - tw) / 2, y = row->y + (list->row_height - th) / 2;
  const Rect content = {x, y, x + tw, y + th};
  const Rect outer = {x - frame, y - frame, x + tw + frame, y + th + frame};
  theme_frame_draw(&outer, &content, nullptr, nullptr, code, code);
  const CompositorContext* context = entry ? entry->context : nullptr;
  // The words live in the map, so it is released only after they have been shown.
  picture_words_show(list->gadget.window, words, kPictureRunCoded, tw, th, context ? context->movie : nullptr, x, y);
  pixmap_release(&map);
}

void symbol_show(const Rect& area, uint32_t letter, uint32_t variant) {
  if (letter) symbol_draw(&area, letter, variant, nullptr);
}

// A group row's marks: 'M' or 'P' in its band for the player's current entry, an underline
// band for an entry whose layers are built.
void group_marks(const LayerRowAttachment* a, const ListRow* row, const LayerRowItem* item, uint32_t text) {
  const CompositorEntry* entry = item->entry;
  // A group row that stands for no entry is a plain text row and gets no marks.
  if (!entry) return;
  ListGadget* list = a->list;
  const int32_t right = list->view.x2 - list->view.x1, h = list->row_height, m = list->hmargin;
  draw_set_colour(text);
  if (entry->flags & kEntryCurrent) {
    // Without a measured box the letter gets a square at the right end: with right 200, h 20 and m
    // 2 it spans 182 to 198 across and 2 to 18 down.
    const Rect box = a->has_mark ? a->mark : Rect{right - m - (h - 2 * m), m, right - m, h - m};
    symbol_show(placed(box, row), (entry->flags & kEntryPalettesLoaded) ? 'M' : 'P', 0);
  }
  if (entry->flags & kEntryLayersBuilt) fill(placed({0, h - 2, right, h}, row), text);
}

// The state mark of a row: a level row's from its layer (off, half, on), a group row's own.
int32_t row_state(const LayerRowItem* item) {
  if (!item->layer) return item->state;
  // Bit 16 of the row flags means off and is tested first, so it overrides half on.
  if (item->layer->row_flags & (1u << 16)) return 0;
  return item->layer->row_half ? -1 : 1;
}

}  // namespace

int32_t layer_row_draw(LayerRowAttachment* a, ListRow* row, const LayerRowItem* item) {
  ListGadget* list = a->list;
  const RowColours colours = row_colours(a, row, item);
  // The chosen colours are written back into the row because the band and the state mark below are
  // drawn from this record.
  row->background = row->code = colours.background;
  row->text_colour = colours.text;
  const int32_t row_h = list->row_height, list_w = list->view.x2 - list->view.x1;
  // Lengthened by h_offset so that a row shifted left by that much is still painted up to the
  // right edge.
  fill(placed({0, 0, list_w + list->h_offset, row_h}, row), colours.background);
  if (a->list_flags & kLayerListBands) {
    // Where the label's ink ends, for the band drawer. The text is measured only when there is
    // one; otherwise the label's start is used.
    const int32_t label_end = a->label_x + (row->length ? [&] {
      Rect e{};
      text_extent(row->text, row->length, &e);
      return e.x2;
    }() : 0);
    list_row_background_draw(row, list, item->kind & 7, row->flags & kRowOn, list->text_height, label_end);
  }
  // Set again because the fill has changed the drawing colour.
  draw_set_colour(row->text_colour);
  if (row->length) draw_text(row->text, row->length, row->x + a->label_x, row->y + a->label_y);
  if (a->second && *a->second)
    draw_text(a->second, uint32_t(std::strlen(a->second)), row->x + a->second_x, row->y + a->second_y);
  if (!item->layer) {
    group_marks(a, row, item, row->text_colour);
  } else if (a->has_mark) {
    const int32_t kind = kind_of(item->layer);
    // A thumbnail needs the tall row kind, the list symbol 'P' and a level kind that has pictures.
    // Otherwise the list's symbol goes in the same box, with the level's kind as variant only in a
    // coloured list.
    if ((a->kind & kLayerRowThumbnail) && a->symbol == 'P' && !layer_kind_without_thumbnail(kind)) {
      thumbnail_draw(a, row, item, colours.background);
    } else {
      draw_set_colour(row->text_colour);
      symbol_show(placed(a->mark, row), a->symbol,
                  (a->list_flags & kLayerListColoured) ? uint32_t(kind) : 0);
    }
  }
  // A copy without text makes the label drawer add just the state mark, while the caller's row
  // keeps its label.
  ListRow mark = *row;
  mark.text = nullptr;
  list_row_label_draw(&mark, list, row_state(item), 0);
  // Drawn last so that its filled box covers a long label or cell text running beneath it.
  if (item->layer && a->flag_text[0]) {
    const uint32_t look = list->list_code & THEME_LOOK_DIALOG;
    fill(placed({a->flags_x, list->hmargin, a->flags_right, row_h - list->hmargin}, row), kNoteElement | look);
    draw_set_colour(kNoteText | look);
    draw_text(a->flag_text, uint32_t(std::strlen(a->flag_text)), row->x + a->flags_text_x, row->y + a->flags_y);
  }
  return 0;
}
