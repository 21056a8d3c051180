// The colour list's swatch rows and the entry list's kind-named rows of the side panel.
#include "windows/picture/side_list_looks.h"

#include <algorithm>
#include <cstring>

#include "capture/canvas_load.h"
#include "capture/sublayers.h"
#include "compositor/display_views.h"
#include "compositor/list_rows.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "foundation/text_format.h"
#include "foundation/text_string.h"
#include "foundation/text_sets.h"
#include "gui/gadget_measure.h"
#include "gui/input_task.h"
#include "gui/theme.h"
#include "image/image_descriptor.h"
#include "image/palette_chunk.h"
#include "raster/palette_references.h"
#include "windows/level/pen_transition_dialog.h"
#include "windows/picture/colour_slot_looks.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

// Bits of the drawer's mode. Both paint calls answer -1 to a hit test or a tip request without
// drawing, and 0 once they are done with a row.
constexpr uint32_t kModeCurrent = 1, kModeHover = 2, kModeHitTest = 16, kModeTip = 32;
// Stored as the lists' own tip text at install, since the paint calls show the tips themselves
// when kModeTip is set.
constexpr uint32_t kNoTip = 0xFFFFFFFFu;
// Opaque black, shown for a reference whose palette page is not there.
constexpr uint32_t kMissingPage = 0xFF000000u;
constexpr TextId kPalettePositionText = 9870, kSublayerNameText = 28929;
// Used when the text base has no name for the sublayer; the index is the layer number masked to 0
// to 7.
constexpr const char* kSublayerNames[8] = {"1. Generic", "2. Effect", "3. Outline", "4. Paint",
                                           "5. Shadow",  "6. Mask",   "7. Texture", "8. Spare"};
// The row formats of the owners (movie, scene, x-sheet, level content, level, picture) follow
// each other in steps of two.
constexpr TextId kOwnerFormatText = 0x100B0A, kPaletteFormatText = 0x100B16;
// Colour codes of the entry list's rows by kind.
constexpr uint32_t kPaletteRowCode = 1728, kSublayerRowCode = 1632, kPictureRowCode = 1536, kOwnerRowCode = 1184;
constexpr uint32_t kRowTextBytes = 200;

// Relies on side_list_looks_install having set the owner to the window.
PictureWindow* window_of(ListRowDrawer* d) { return static_cast<PictureWindow*>(d->owner); }

bool is_palette_row(const SublayerEntry* e) { return (e->kind & kRowPalette) != 0; }
uint32_t owner_kind(const SublayerEntry* e) { return e->kind & 0xF; }

// Leaves the drawing colour changed, except for an empty rectangle, which returns first. Callers
// that draw lines or text afterwards must set their colour again.
void fill(const Rect& r, uint32_t code) {
  if (r.x2 <= r.x1 || r.y2 <= r.y1) return;
  draw_set_colour(code);
  draw_fill_rect(&r);
}

// The rectangle's right and bottom are exclusive but line ends are drawn, hence the - 1. The
// caller sets the colour.
void frame(const Rect& r) {
  draw_line(r.x1, r.y1, r.x2 - 1, r.y1);
  draw_line(r.x1, r.y2 - 1, r.x2 - 1, r.y2 - 1);
  draw_line(r.x1, r.y1, r.x1, r.y2 - 1);
  draw_line(r.x2 - 1, r.y1, r.x2 - 1, r.y2 - 1);
}

// Measures in the font now set, so draw_set_font must come before it. Null and empty texts are 0
// wide.
int32_t width_of(const char* text) {
  if (!text || !*text) return 0;
  Rect e{};
  text_extent(text, uint32_t(std::strlen(text)), &e);
  return e.x2 - e.x1;
}

// The text is copied into the window's own buffer, because a caller may pass a local array that is
// gone when it returns.
void tip_at(PictureWindow* w, const ListGadget& list, const char* text, int32_t x, int32_t y) {
  text_copy_chars(text, w->list_looks.tip, sizeof w->list_looks.tip);
  show_tip(list.gadget.window, nullptr, w->list_looks.tip, nullptr, 0, x, y);
}

// A list that follows the pointer with its hover look (the theme draws it rich enough) tells
// what the list is for; a plainer one names the row under the pointer.
bool help_tip(const ListGadget& list, uint32_t help, int32_t x, int32_t y) {
  if (!(list.gadget.flags & GADGET_ASKS_CURSOR)) return false;
  show_tip_by_id(list.gadget.window, help, 0, x, y);
  return true;
}

// Gives an empty format for a missing text, so that text_format is not handed null.
const char* format_of(TextId id) {
  const char* format = base_text_by_id(id);
  return format ? format : "";
}

// Formats a text and converts it through the active charmap for showing (its escapes become
// the characters they stand for).
void formatted(const char* format, const FormatItem* items, char* out, uint32_t capacity) {
  // When the charmap conversion fails, the unconverted text is shown instead of none.
  char raw[kRowTextBytes + 100];
  text_format(format, items, raw, sizeof raw, 0);
  if (charmap_encode(raw, out, capacity, nullptr) != STATUS_OK) text_copy_chars(raw, out, capacity);
}

// ---- The colour list.

struct SwatchFill {
  uint32_t colour;
};

// Fill callback for picture_display_fill: data points to the caller's SwatchFill, and the return
// value tells that the pixels are run coded.
uint32_t swatch_fill(uint32_t* pixels, int32_t width, int32_t height, const void* data) {
  const uint32_t colour = static_cast<const SwatchFill*>(data)->colour;
  colour_swatch_image(pixels, colour, colour, width, height);
  return kPictureRunCoded;
}

// Measures with the same palette_row_boxes as the paint call, so the width matches where the text
// is drawn. A short name still gives a row reaching the right margin.
int32_t palette_list_look_place(ListRowDrawer* d) {
  PictureWindow* w = window_of(d);
  const ListGadget& list = w->panel.colour_list.gadget;
  d->height = list.row_height;
  const PaletteRowBoxes b = palette_row_boxes(list.row_height, list.hmargin, list.vmargin, d->row.x2);
  draw_set_font(list.row_text_code);
  const int32_t width = b.text_x + width_of(d->text) + list.hmargin;
  return std::max(width, d->row.x2 - list.hmargin);
}

int32_t palette_list_look(ListRowDrawer* d) {
  if (d->mode & kModeHitTest) return -1;
  PictureWindow* w = window_of(d);
  ListGadget& list = w->panel.colour_list.gadget;
  // The row being handled comes from the gadget's cached index, not from the drawer.
  const int32_t index = int32_t(list.cached_index);
  const CurrentPalette& c = w->palette;
  if (d->mode & kModeTip) {
    // A tip request mixed with other mode bits is ignored.
    if (d->mode & ~kModeTip) return -1;
    // The general help tip, where it applies, replaces the one naming the colour.
    if (help_tip(list, kTipHelpListPalette, d->x, d->y)) return -1;
    if (!d->text || index < 0 || index >= c.count) return -1;
    const FormatItem items[] = {format_int(w->state.palette_page), format_int(index), format_text(d->text, true)};
    char text[sizeof w->list_looks.tip];
    const char* format = base_text_by_id(kPalettePositionText);
    formatted(format ? format : "Palette: %d Index: %d \\^\"%s\\'\"", items, text, sizeof text);
    tip_at(w, list, text, d->x, d->y);
    return -1;
  }
  // The list can ask for a row the palette does not have; nothing is drawn for it.
  if (index < 0 || index >= c.count) return 0;
  const uint32_t word = c.colours[index];
  // Box, swatch and text start from this shifted edge, while the arrow below is placed from d->x
  // and so stays at the visible end.
  const int32_t left = d->x - d->row.x1, top = d->y;
  const PaletteRowBoxes b = palette_row_boxes(d->row.y2, list.hmargin, list.vmargin, d->row.x2);
  uint32_t colour = palette_row_colour(w, word);
  // The tag belongs to the colour's position in the whole palette, page start plus row. It is
  // applied after resolving, because palette_row_colour reads the word's bytes as a reference.
  colour ^= palette_view_tag(&w->state, uint32_t(w->state.palette_page + index));
  draw_set_colour(d->foreground);
  frame(Rect{left + b.box.x1, top + b.box.y1, left + b.box.x2, top + b.box.y2});
  const SwatchFill f{colour};
  const Rect& s = b.swatch;
  // In a very low row the swatch inside the frame can shrink to nothing.
  if (s.x2 > s.x1 && s.y2 > s.y1)
    picture_display_fill(list.gadget.window, left + s.x1, top + s.y1, s.x2 - s.x1, s.y2 - s.y1, swatch_fill, &f);
  if (d->text && d->length) {
    draw_set_font(list.row_text_code);
    draw_set_colour(d->foreground);
    draw_text(d->text, d->length, left + b.text_x, top + list.row_baseline);
  }
  // palette_row_boxes leaves the arrow box empty when the row is too narrow for it.
  if (!word_is_palette_reference(word) || b.arrow.x2 <= b.arrow.x1) return 0;
  // A colour of another palette: a hooked arrow at the row's visible end.
  const int32_t x0 = d->x;
  // Clears any long name that runs under the arrow. This changes the drawing colour, so the
  // foreground is set again before the lines.
  fill(Rect{x0 + b.arrow.x1, top, x0 + b.arrow.x2, top + d->row.y2}, d->background);
  const int32_t W = s.x2 - s.x1, H = s.y2 - s.y1, M = list.vmargin, R = x0 + b.arrow.x2;
  // The arrow scales with the swatch. For one 22 x 14 with a margin of 2, k is 6 and m is top + 9:
  // the stem stands at R - 16 from top + 4 down to m, the shaft runs to R - 7, and the head's
  // strokes go from R - 6 back to R - 12, two rows up and down.
  const int32_t k = W / 4 + 1, m = top + M + H / 2;
  draw_set_colour(d->foreground);
  draw_line(R - W + k, top + M + H / 8 + 1, R - W + k, m);
  draw_line(R - W + k + 1, m, R - k - 1, m);
  draw_line(R - k, m, R - 2 * k, m + H / 8 + 1);
  draw_line(R - k, m, R - 2 * k, m - H / 8 - 1);
  return 0;
}

// ---- The entry list.

const char* sublayer_name(uint32_t layer) {
  // Name texts are two ids apart: layer 3 is 28929 + 6 = 28935.
  const char* text = base_text_by_id(kSublayerNameText + 2 * layer);
  return text ? text : kSublayerNames[layer & 7];
}

// The palette test comes first, here and in entry_row_text, so a palette row is treated as one
// whatever its owner bits say.
uint32_t row_code(const SublayerEntry* e) {
  if (is_palette_row(e)) return kPaletteRowCode;
  if (row_is_sublayer(e)) return kSublayerRowCode;
  return owner_kind(e) == kRowOwnerPicture ? kPictureRowCode : kOwnerRowCode;
}

// The current palette and the current sublayer are tracked apart, so two rows can be current at
// once. Owner rows never are.
bool current_row(const PictureWindow* w, const SublayerEntry* e, int32_t index) {
  if (is_palette_row(e)) return w->palette.handle_ref && w->palette.entry_row == index;
  return row_is_sublayer(e) && w->state.sublayer_list_row == index;
}

// Uses entry_row_text like the paint call, so both work on the same prefix and name. The height is
// set even when there is no entry.
int32_t sublayer_list_look_place(ListRowDrawer* d) {
  PictureWindow* w = window_of(d);
  ListGadget& list = w->panel.entry_list.gadget;
  d->height = list.row_height;
  const SublayerEntry* e = sublayer_row_at(&w->state, int32_t(list.cached_index));
  if (!e) return 0;
  char text[kRowTextBytes], prefix[16];
  entry_row_text(e, text, sizeof text, prefix, sizeof prefix);
  draw_set_font(list.row_text_code);
  int32_t width = 2 * list.row_text_x + width_of(prefix) + width_of(text);
  // Room for the mark that list_row_label_draw puts on sublayer rows.
  if (row_is_sublayer(e)) width += list.row_height;
  // Rows that may be filled or barred across take at least the full row width; the others are only
  // as wide as their text.
  const bool widened = (w->state.flags & kDisplayFancyLooks) || current_row(w, e, int32_t(list.cached_index)) ||
                       (owner_kind(e) == kRowOwnerPicture && !is_palette_row(e) && !row_is_sublayer(e));
  return widened ? std::max(width, d->row.x2) : width;
}

int32_t sublayer_list_look(ListRowDrawer* d) {
  if (d->mode & kModeHitTest) return -1;
  PictureWindow* w = window_of(d);
  ListGadget& list = w->panel.entry_list.gadget;
  const int32_t index = int32_t(list.cached_index);
  const SublayerEntry* e = sublayer_row_at(&w->state, index);
  if (d->mode & kModeTip) {
    if (d->mode & ~kModeTip) return -1;
    if (help_tip(list, kTipHelpListHierarchy, d->x, d->y) || !e) return -1;
    tip_at(w, list, row_is_sublayer(e) ? sublayer_name(row_layer(e)) : e->name, d->x, d->y);
    return -1;
  }
  if (!e) return 0;
  char text[kRowTextBytes], prefix[16];
  entry_row_text(e, text, sizeof text, prefix, sizeof prefix);
  const bool fancy = w->state.flags & kDisplayFancyLooks;
  const uint32_t look = list.list_code;
  // The kind's colour code takes the list's dialog and plane bits, so that the theme resolves it
  // for the place the list stands in.
  const uint32_t code = row_code(e) | (look & (THEME_LOOK_DIALOG | THEME_PLANE_SELECT));
  const int32_t left = d->x - d->row.x1, top = d->y;
  const Rect whole{d->x, top, d->x + d->row.x2, top + d->row.y2};
  uint32_t background = d->background, ink = d->foreground;
  // Chooses background and ink for a current row. Whichever branch is taken, the fill after it
  // covers the whole row, so both must be settled before any text is drawn.
  if (current_row(w, e, index)) {
    if (d->mode & kModeCurrent) {
      // The list's own selection colours, as it filled the row.
    } else if (theme_complexity(look) > 3) {
      background = theme_code_on(code);
      ink = theme_role(background, THEME_ROLE_TEXT);
    } else if (!fancy || (d->mode & kModeHover)) {
      // Swaps the two: the text colour belonging to the list's background becomes the background,
      // and that background becomes the ink.
      background = theme_role(d->background, THEME_ROLE_TEXT);
      ink = d->background;
    } else {
      background = code;
      ink = theme_role(code, THEME_ROLE_TEXT);
    }
    fill(whole, background);
  } else if (fancy && !(d->mode & kModeCurrent) && !(row_is_sublayer(e) && !(e->kind & kSublayerOn))) {
    background = code;
    ink = theme_role(code, THEME_ROLE_TEXT);
    fill(whole, background);
  }
  draw_set_font(list.row_text_code);
  if (row_is_sublayer(e)) {
    ListRow row{};
    row.x = left;
    row.y = top;
    row.width = d->row.x2;
    row.height = d->row.y2;
    row.text = text;
    row.length = uint32_t(std::strlen(text));
    row.code = look;
    row.text_colour = ink;
    row.background = background;
    if (d->mode & 4096) row.flags |= kRowInactive;
    // The layout has to run before row.text_x is read for the prefix.
    list_row_layout(&row, &list, row.length);
    // On wins over inactive when both bits are set; 0 stands for neither.
    const int32_t mark = (e->kind & kSublayerOn) ? 1 : (e->kind & kSublayerInactive) ? -1 : 0;
    const int32_t prefix_width = width_of(prefix);
    if (prefix[0]) {
      draw_set_colour(ink);
      draw_text(prefix, uint32_t(std::strlen(prefix)), left + row.text_x, top + list.row_baseline);
    }
    // Moves the label behind the prefix, which was drawn separately at the old position.
    row.text_x += prefix_width;
    list_row_label_draw(&row, &list, mark, row.length);
    return 0;
  }
  if (owner_kind(e) == kRowOwnerPicture) {
    // At least one pixel, since fill drops an empty rectangle and the bars that set off a
    // picture's row would vanish.
    const int32_t bar = std::max(theme_frame_scaled(look), 1);
    draw_set_colour(ink);
    fill(Rect{whole.x1, whole.y1, whole.x2, whole.y1 + bar}, ink);
    fill(Rect{whole.x1, whole.y2 - bar, whole.x2, whole.y2}, ink);
  }
  draw_set_colour(ink);
  const int32_t x = left + list.row_text_x;
  if (prefix[0]) draw_text(prefix, uint32_t(std::strlen(prefix)), x, top + list.row_baseline);
  // An empty prefix measures 0, so the name then starts right at the text margin.
  draw_text(text, uint32_t(std::strlen(text)), x + width_of(prefix), top + list.row_baseline);
  return 0;
}

}  // namespace

// Turns a palette word into the colour to show. A plain colour comes back unchanged; a reference
// is looked up in the page tables and then weakened by its own strength byte.
uint32_t palette_row_colour(PictureWindow* w, uint32_t word) {
  if (!word_is_palette_reference(word)) return word;
  // May create the tables, so the pointer is read only after this call, and still checked for
  // null.
  palette_tables_ensure(&w->state);
  const auto* pages = static_cast<const ColourPageTable*>(w->state.palette_tables);
  const uint32_t page = word >> 8 & 0xFF;
  if (!pages || !pages->pages[page]) return kMissingPage;
  // The lookup runs at full strength, and the word's own strength is applied to its result. With
  // 0x80 in bits 16 to 23 and 0x1203 below, page 0x12 is checked, 0xFF1203 is resolved and 0x80 is
  // applied last.
  uint32_t pixel = (word & 0xFFFF) | 0xFF0000;
  raw_resolve_palette(&pixel, pages, 1);
  return palette_strength_apply(pixel, word >> 16 & 0xFF);
}

// Boxes relative to the row's corner, used for both measuring and painting. If gui_unscale leaves
// 16 as it is, a row 20 high with margins 4 and 2 has its box from 4 to 28, its swatch from 5 to
// 27 and its text at 36.
PaletteRowBoxes palette_row_boxes(int32_t row_height, int32_t hmargin, int32_t vmargin, int32_t right) {
  PaletteRowBoxes b{};
  const int32_t inner = row_height - 2 * vmargin;
  const int32_t h = gui_unscale(inner);
  // The box is one and a half times as wide as the unscaled inner height.
  b.box = Rect{hmargin, vmargin, hmargin + h + h / 2, vmargin + inner};
  b.swatch = Rect{b.box.x1 + 1, b.box.y1 + 1, b.box.x2 - 1, b.box.y2 - 1};
  b.text_x = b.box.x2 + 2 * hmargin;
  const int32_t W = b.swatch.x2 - b.swatch.x1;
  // The arrow is as wide as the swatch and needs a row of over four swatch widths: with a swatch
  // 22 wide starting at 5, right must be above 93. Otherwise its box stays all zero, which the
  // paint call takes as no arrow.
  if (W > 0 && b.swatch.x1 + 4 * W < right) b.arrow = Rect{right - W, 0, right, row_height};
  return b;
}

// Splits a row into prefix and name, because the caller draws and measures them separately. Both
// are emptied first, so a row without marks leaves prefix[0] at 0.
void entry_row_text(const SublayerEntry* e, char* out, uint32_t capacity, char* prefix, uint32_t prefix_capacity) {
  prefix[0] = 0;
  out[0] = 0;
  const char* name = e->name ? e->name : "?";
  if (is_palette_row(e)) {
    // The number in front of a palette's name is the opacity byte packed into its kind.
    const FormatItem items[] = {format_int(int32_t(e->kind >> kRowOpacityShift & 0xFF)), format_text(name, true)};
    formatted(format_of(kPaletteFormatText), items, out, capacity);
    return;
  }
  if (row_is_sublayer(e)) {
    const uint32_t mode = e->kind >> kSublayerModeShift & 3;
    char marks[16] = "";
    // Missing stored data hides the mode mark, so at most one of the three is shown. The longest
    // result, such as "* HQ V ", is 7 characters and fits the 16 bytes.
    if (!e->stored_data) std::strcat(marks, "* ");
    else if (mode == 1) std::strcat(marks, "^ ");
    else if (mode != 0) std::strcat(marks, "? ");
    if (e->kind & kSublayerHighDepth) std::strcat(marks, "HQ ");
    if (e->kind & kSublayerVector) std::strcat(marks, "V ");
    text_copy_chars(marks, prefix, prefix_capacity);
    text_copy_chars(sublayer_name(row_layer(e)), out, capacity);
    return;
  }
  const uint32_t kind = owner_kind(e);
  if (kind == kRowOwnerPicture && (e->kind & kSublayerVector)) text_copy_chars("< ", prefix, prefix_capacity);
  const FormatItem items[] = {format_text(name, true)};
  // A kind above kRowOwnerPicture takes the picture's format, so the id cannot run past the owner
  // formats.
  formatted(format_of(kOwnerFormatText + 2 * std::min<uint32_t>(kind, kRowOwnerPicture)), items, out, capacity);
}

// Connects both lists to their drawers. The gadgets keep the addresses of drawers stored in the
// window, so the window must stay in place for as long as the lists use them.
void side_list_looks_install(PictureWindow* w) {
  SidePanel& p = w->panel;
  SideListLooks& l = w->list_looks;
  // Each drawer is cleared first, so that no mode or text from an earlier use remains.
  l.palette_rows = ListRowDrawer{};
  l.palette_rows.measure = palette_list_look_place;
  l.palette_rows.paint = palette_list_look;
  l.palette_rows.owner = w;
  p.colour_list.gadget.row_drawer = &l.palette_rows;
  p.colour_list.gadget.gadget.tip_text = kNoTip;
  l.entry_rows = ListRowDrawer{};
  l.entry_rows.measure = sublayer_list_look_place;
  l.entry_rows.paint = sublayer_list_look;
  l.entry_rows.owner = w;
  p.entry_list.gadget.row_drawer = &l.entry_rows;
  p.entry_list.gadget.gadget.tip_text = kNoTip;
}
