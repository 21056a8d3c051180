// The item rows and tips: effect names and ramp values, item sizes, the tips of items and of
// layer rows, and the level window strip's row drawer.
#include "windows/level/item_list_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "camera/column_layer.h"
#include "compositor/compositor_context.h"
#include "display/draw_target.h"
#include "foundation/text_format.h"
#include "foundation/text_sets.h"
#include "gui/graf_settings.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/list_view.h"
#include "gui/styled_frame.h"
#include "gui/symbols.h"
#include "gui/gadget_measure.h"
#include "gui/theme.h"
#include "gui/window_paint.h"
#include "player/layer_rows.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "windows/level/level_window.h"
#include "windows/level/picture_tip.h"
#include "windows/level/sound_tip.h"
#include "windows/row_text.h"

namespace {

// Draws and measures the rows of item lists and words the tips shown over them. Painting and tips
// both start from a ListRowDrawer: the level strip's callbacks refill the window's ItemListBinding
// and pass it on as ItemRows, while layer lists reach their tips through an installed hook and one
// shared binding. The binding carries scene, x-sheet, column and flags to the tip and thumbnail
// code, so these must be set before an item is shown. The view mode chosen in item_list_view_mode
// fixes the row height, from which measuring and drawing derive the same thumbnail box.
constexpr uint32_t kModeCurrent = 1, kModeHitTest = 16, kModeTip = 32, kModeLeft = 0x2020;
constexpr uint32_t kEffectBit = 0x40000000u;
constexpr uint32_t kEffectNameBase = 0x1200;
constexpr uint32_t kTextPictureOverlay = 11450, kTextPathOverlay = 11452, kTextMoverOverlay = 11454;
constexpr uint8_t kKeyMark = 0x1, kMarkValid = 0x80;

// The text offsets of the effects whose kind byte runs from 0x40 to 0x59, and of the nine
// effect tags (0x5F) by their low byte 1 to 9.
constexpr uint8_t kRampEffectTexts[] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 26, 28,
                                        30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 22, 24};
constexpr uint8_t kEffectTagTexts[] = {52, 54, 56, 58, 60, 62, 64, 66, 68};

struct TipDefault {
  uint32_t id;
  const char* text;
};
// Fallbacks for ids that the text sets leave out or empty. The placeholders must agree in number
// and order with the values passed for formatting: width and height for sizes, name and two
// numbers for a ramp.
constexpr TipDefault kTipDefaults[] = {
    {kTipItemEmpty, "Empty item"},
    {kTipItemDirectory, "Folder"},
    {kTipItemEffect, "Effect"},
    {kTipItemMover, "Camera move"},
    {kTipItemPicture, "%dx%d"},
    {kTipItemPicVector, "%dx%d"},
    {kTipItemMorph, "%dx%d"},
    {kTipItemMorphVector, "%dx%d"},
    {kTipItemSound, "Sound %d frames, %d Hz"},
    {kTipItemSoundDialog, "Dialog %d frames, %d Hz"},
    {kTipItemSoundMusic, "Music %d frames, %d Hz"},
    {kTipItemSoundEffect, "Sound effect %d frames, %d Hz"},
    {kTipItemEffectValue, "%s (%d/%d)"},
    {kTipItemBlank, "Blank cell"},
    {kTipListItems, "The items of the scene"},
    {kTipListEffects, "The effects"},
    {kTipEtc, " ..."},
    {kTipSceneLabel, "The scene"},
    {kTipListLevels, "The levels of the frame"},
};

// Valid only for drawers whose owner was set by level_strip_rows_install; the cast is unchecked.
LevelWindow* level_of(ListRowDrawer* drawer) { return static_cast<LevelWindow*>(drawer->owner); }

// Counts nodes from the head, so the cost grows with the row number. An entry that is not in the
// list gives the list's length, not an error.
uint32_t row_index(const NameNode* head, const void* entry) {
  uint32_t row = 0;
  for (const NameNode* n = head; n && n != entry; n = n->next) ++row;
  return row;
}

// The text is copied into the binding's own buffer, cut to its size, and the tip is shown from
// there. Empty text shows nothing but still clears the buffer, which item_tip_show reads for its
// answer.
void show_text_tip(WindowRecord* w, ItemListBinding* b, const char* text, int32_t x, int32_t y) {
  std::snprintf(b->tip_text, sizeof b->tip_text, "%s", text);
  if (b->tip_text[0]) show_tip(w, nullptr, b->tip_text, nullptr, 0, x, y);
}

// The picture's size from its header; false without one.
bool picture_size(AttributeRecord* item, uint32_t* width, uint32_t* height) {
  auto* header = static_cast<uint8_t*>(attribute_find(item->next, 'H', 0, nullptr));
  return header && picture_header_full_size(header, attribute_header(header)->size, width, height);
}

void size_text(uint32_t id, uint32_t width, uint32_t height, char* out, size_t size) {
  const FormatItem items[] = {format_int(int32_t(width)), format_int(int32_t(height), true)};
  text_format(item_tip_gui_text(id), items, out, uint32_t(size), 0);
}

// A tip may concern another column than the one the binding belongs to; the flag says that
// tip_column holds it. Code that shows items of the binding's own column has to clear the flag
// first.
ColumnEntry* tip_column_of(const ItemListBinding* b) {
  return (b->flags & kBindingTipColumn) ? b->tip_column : b->column;
}

}  // namespace

// Never answers null: an id with neither text nor default gives an empty string, so callers can
// test the first character directly.
const char* item_tip_gui_text(uint32_t id) {
  const char* text = gui_text_by_id(id, nullptr);
  if (text && *text) return text;
  for (const TipDefault& d : kTipDefaults)
    if (d.id == id) return d.text;
  return "";
}

// Gives the plain linear value in v and a slow-fast-slow one in w, both cut to a byte. From 0 to
// 100 over 8 steps, position 2 gives 25 and 12, position 4 gives 50 and 50, and position 6 gives
// 75 and 88.
void effect_ramp_values(int32_t s, int32_t e, int32_t p, int32_t n, int32_t* v, int32_t* w) {
  // Also keeps a zero length away from the divisions below.
  if (n <= 0 || s == e) {
    *v = *w = s & 0xFF;
    return;
  }
  int32_t linear, eased;
  // The eased value scales the linear distance from the nearer end, so its two halves meet at the
  // middle. Falling ramps have their own branch so that the integer divisions work on positive
  // distances and round towards the start, as in rising ones.
  if (e > s) {
    linear = s + (e - s) * p / n;
    eased = 2 * p < n ? s + (linear - s) * 2 * p / n : e - (e - linear) * 2 * (n - p) / n;
  } else {
    linear = s - (s - e) * p / n;
    eased = 2 * p < n ? s - (s - linear) * 2 * p / n : e + (linear - e) * 2 * (n - p) / n;
  }
  *v = linear & 0xFF;
  *w = eased & 0xFF;
}

// The kind is bits 24 to 30; bit 31 is masked away. Kind 0x4A takes entry 10 of the ramp table,
// offset 20, and so text 0x1214; kind 0x5F with low byte 3 takes offset 56, text 0x1238. Kinds
// 0x5A to 0x5E and tags outside 1 to 9 have no name and give null.
const char* effect_name(uint32_t code) {
  if (!(code & kEffectBit)) return nullptr;
  const uint32_t top = (code >> 24) & 0x7F;
  uint32_t offset;
  if (top == 0x5F) {
    const uint32_t low = code & 0xFF;
    if (low < 1 || low > 9) return nullptr;
    offset = kEffectTagTexts[low - 1];
  } else if (top >= 0x40 && top <= 0x59) {
    offset = kRampEffectTexts[top - 0x40];
  } else {
    return nullptr;
  }
  return text_by_id(nullptr, kEffectNameBase + offset, nullptr);
}

// For ramp kinds the low byte is the start value and the next byte the end value. Code 0x40006400
// at position 2 of 8 runs from 0 to 100 and shows 25 and 12 after the name. Tags, and ramps
// without a length, show the name alone; an unnamed code leaves the output empty.
void effect_tip_text(uint32_t code, int32_t position, int32_t length, char* out, size_t size) {
  out[0] = 0;
  const char* name = effect_name(code);
  if (!name) return;
  const uint32_t top = (code >> 24) & 0x7F;
  if (length > 0 && top >= 0x40 && top <= 0x59) {
    int32_t v = 0, w = 0;
    effect_ramp_values(int32_t(code & 0xFF), int32_t((code >> 8) & 0xFF), position, length, &v, &w);
    const FormatItem items[] = {format_text(name), format_int(v), format_int(w, true)};
    text_format(item_tip_gui_text(kTipItemEffectValue), items, out, uint32_t(size), 0);
    return;
  }
  std::snprintf(out, size, "%s", name);
}

// The text is built in the caller's buffer and shown from it. An effect without a name falls back
// to the general effect text; without a window, or over an overlay window, the buffer is left
// untouched.
void effect_tip_show(WindowRecord* w, uint32_t code, char* text, size_t size, int32_t x, int32_t y,
                     int32_t position, int32_t length) {
  if (!w || (w->flags & WINDOW_OVERLAY)) return;
  effect_tip_text(code, position, length, text, size);
  if (!text[0]) std::snprintf(text, size, "%s", item_tip_gui_text(kTipItemEffect));
  if (text[0]) show_tip(w, nullptr, text, nullptr, 0, x, y);
}

// Kinds 18 and 19 depend on what is shown: they count as vector for pictures but not for
// deformation maps.
bool column_kind_is_vector(uint32_t kind, bool morph) {
  switch (kind) {
    case 9: case 11: case 15: case 17: return true;
    case 18: case 19: return !morph;
    default: return false;
  }
}

// No column gives kind 0, which is not a vector kind, so items without a column get the plain
// texts.
uint32_t column_kind_of(const ColumnEntry* column) { return column ? uint32_t(level_kind(column)) : 0; }

// Looks the item up by id and words its size. The output is emptied first and stays empty when the
// scene, the object, a picture or deformation map tag, or a readable header is lacking; callers
// take that as having no tip.
void item_tip_text(SceneRecord* scene, uint32_t id, uint32_t column_kind, char* out, size_t size) {
  out[0] = 0;
  ObjectSlot* slot = scene ? object_slot_find(scene, id) : nullptr;
  if (!slot) return;
  AttributeRecord* head = object_head(slot);
  uint32_t width = 0, height = 0;
  if ((head->tag != 'P' && head->tag != 'X') || !picture_size(head, &width, &height)) return;
  uint32_t text;
  if (head->tag == 'P') text = column_kind_is_vector(column_kind, false) ? kTipItemPicVector : kTipItemPicture;
  else text = column_kind_is_vector(column_kind, true) ? kTipItemMorphVector : kTipItemMorph;
  size_text(text, width, height, out, size);
}

// Chooses the tip by the item's tag and answers whether one was shown. A null item counts as tag 0
// and gets the empty item text, while an unknown tag shows nothing. A given window takes
// precedence over the binding's.
bool item_tip_show(ItemListBinding* b, WindowRecord* window, AttributeRecord* item,
                   XsheetRecord* xsheet, int32_t x, int32_t y, uint32_t frame_offset,
                   int32_t cell_code) {
  WindowRecord* w = window ? window : b->window;
  if (!w) return false;
  const uint8_t kind = item ? item->tag : 0;
  // The head record's size field holds the object's id here; the modifier bits are taken off
  // before the lookup.
  const uint32_t id = item ? item->size & ~kIdModifierMask : 0;
  switch (kind) {
    case 'S':
      return sound_tip_show(w, xsheet, item, frame_offset, cell_code, b->tip_text, sizeof b->tip_text, x, y);
    case 'P':
    case 'X': {
      const uint32_t column_kind = column_kind_of(tip_column_of(b));
      // The lookup goes through the binding's scene, not the item pointer, so the scene has to be
      // set even though the item is at hand.
      item_tip_text(b->scene, id, column_kind, b->tip_text, sizeof b->tip_text);
      if (!b->tip_text[0]) return false;
      // Pictures in other than vector columns go on to the picture tip, which needs the size text
      // already in the buffer to have passed the test above; vector pictures and deformation maps
      // show that text alone.
      if (kind == 'P' && !column_kind_is_vector(column_kind, false)) return picture_tip_show(b, w, id, x, y);
      show_tip(w, nullptr, b->tip_text, nullptr, 0, x, y);
      return true;
    }
    case 'D': show_text_tip(w, b, item_tip_gui_text(kTipItemDirectory), x, y); break;
    case 'E': show_text_tip(w, b, item_tip_gui_text(kTipItemEffect), x, y); break;
    case 'M': show_text_tip(w, b, item_tip_gui_text(kTipItemMover), x, y); break;
    case 0: show_text_tip(w, b, item_tip_gui_text(kTipItemEmpty), x, y); break;
    default: return false;
  }
  return b->tip_text[0] != 0;
}

// Only the pointer to the binding is stored, so the binding must outlive the attachment's use of
// it.
void level_item_list_bind(LayerRowAttachment* a, ItemListBinding* binding) {
  a->tip = layer_list_row_tip;
  a->tip_data = binding;
  if (a->list) {
    a->list->gadget.tip_text = 0xFFFFFFFFu;  // asked for after the tip delay
    a->list->hover_row = -1;
  }
}

// Finds what the hovered layer row stands for and shows the matching tip. The answer is -1 on
// every path, whether or not a tip was shown.
int32_t layer_list_row_tip(LayerRowAttachment* a, ListRowDrawer* d) {
  auto* b = static_cast<ItemListBinding*>(a->tip_data);
  ListGadget* list = a->list;
  if (!b || !list || !list->gadget.window) return -1;
  WindowRecord* w = list->gadget.window;
  b->window = w;
  if (a->list_flags & kLayerListLevelsTip) {
    show_text_tip(w, b, item_tip_gui_text(kTipListLevels), d->x, d->y);
    return -1;
  }
  // The row is picked by the list's cached index; the drawer's entry is only tested for being
  // there. The index is checked against the row count before the array is read.
  const uint32_t index = list->cached_index;
  if (!d->entry || !a->rows || index >= a->row_count) return -1;
  const LayerRowItem& row = a->rows[index];
  ColumnLayer* layer = row.layer;
  // Rows without a layer are overlays or the scene's label, and their text follows from the row's
  // flags alone.
  if (!layer) {
    const char* text;
    if (row.flags & kLayerRowMoverOverlay)
      text = text_by_id(nullptr, row.mover ? kTextMoverOverlay : kTextPathOverlay, nullptr);
    else if (row.flags & kLayerRowSceneLabel)
      text = item_tip_gui_text(kTipSceneLabel);
    else
      text = text_by_id(nullptr, kTextPictureOverlay, nullptr);
    if (text) show_text_tip(w, b, text, d->x, d->y);
    return -1;
  }
  // The sign decides first: a negative code names an item, 0 is a blank cell, and a positive code
  // with bit 30 is an effect. Any other positive code shows no tip. Because the sign is tested
  // first, an item code may have bit 30 set as well.
  const int32_t code = int32_t(layer->cell_code);
  ColumnEntry* level = layer->level;
  XsheetRecord* xsheet = level ? level->xsheet : nullptr;
  if (code < 0) {
    SceneRecord* scene = xsheet ? xsheet->scene : nullptr;
    // The layer's own object is used when it has one, otherwise the id in the code is looked up.
    // The scene is required either way, because the tip text is found through it.
    ObjectSlot* slot = layer->item ? layer->item : (scene ? object_slot_find(scene, uint32_t(code) & ~kIdModifierMask) : nullptr);
    if (!slot || !scene) return -1;
    // The same binding may serve many lists, so everything that depends on the row is set anew
    // before each item tip.
    b->scene = scene;
    b->xsheet = xsheet;
    b->column = level;
    b->tip_column = level;
    b->flags |= kBindingTipColumn;
    // Asked for as a tip (the drawer's tip mode), the picture goes over the checkerboard.
    if (d->mode & kModeTip) b->flags |= kBindingPaneTip;
    else b->flags &= ~kBindingPaneTip;
    b->tip_item = 0;
    item_tip_show(b, w, object_head(slot), xsheet, d->x, d->y, layer->run_offset, code);
  } else if (code == 0) {
    show_text_tip(w, b, item_tip_gui_text(kTipItemBlank), d->x, d->y);
  } else if (uint32_t(code) & kEffectBit) {
    effect_tip_show(w, uint32_t(code), b->tip_text, sizeof b->tip_text, d->x, d->y,
                    int32_t(layer->run_offset), int32_t(layer->run_length));
  }
  return -1;
}

// Both objects are static because the hook table and the binding are used by pointer long after
// this call returns. All layer lists bound through the hook share the one binding and its text
// buffer.
void layer_list_tips_install() {
  static ItemListBinding shared{};
  static const LayerRowTipHooks hooks{[](LayerRowAttachment* a) { level_item_list_bind(a, &shared); }};
  layer_row_tip_hooks_install(&hooks);
}

// Redraws the row showing the item, if it is in or near the view. When the open tip is about the
// item, the tip is forgotten and the whole window redrawn first.
void item_list_row_refresh(ItemListBinding* b, int32_t id) {
  ListGadget* list = b ? b->list : nullptr;
  if (!list) return;
  WindowRecord* w = list->gadget.window;
  if (id != 0 && id == b->tip_item) {
    b->tip_item = 0;
    if (w) window_redraw_rect(w, nullptr);
  }
  const auto* value = static_cast<const GadgetValue*>(list->gadget.value);
  // The nodes can be walked only when the value's source is a list of entries.
  if (!value || (value->source_kind != VALUE_ENTRIES && value->source_kind != VALUE_ENTRIES_RAW)) return;
  const int32_t height = std::max(list->row_height, 1);
  // Counts past the whole rows to include one cut by the edge. A view 100 high with rows of 30
  // from top row 5 gives 5 + 3 + 1 = 9, and rows beyond that are not searched.
  const uint32_t last = list->top_row + uint32_t(std::max(0, (list->view.y2 - list->view.y1) / height)) + 1;
  uint32_t row = 0;
  for (auto* node = static_cast<NameNode*>(const_cast<void*>(value->source)); node && row <= last;
       node = node->next, ++row) {
    if (row < list->top_row) continue;
    // Bit 31 and the low 12 bits are ignored, so ids that differ only there name the same item:
    // 0x80005003 matches 0x00005000.
    if (((object_id_of(object_slot_of(node)) ^ uint32_t(id)) & 0x7FFFF000u) == 0) {
      list_redraw_row(list, row);
      return;
    }
  }
}

// Only negative codes name items; effects and blank cells have no row to refresh.
void item_list_item_changed(ItemListBinding* b, int32_t id) {
  if (id < 0) item_list_row_refresh(b, id);
}

// Mode 1 follows the list's width within 2 to 8 base heights. With a width of 200, a base of 20
// and a scale that leaves 100 unchanged, the row is 100 - 40 = 60 high. Unlisted modes, 3 among
// them, use the base height.
int32_t item_list_row_height(uint32_t mode, int32_t list_width, int32_t base) {
  switch (mode) {
    case 1: return std::clamp(gui_scale(list_width / 2) - 2 * base, 2 * base, 8 * base);
    case 5: return 2 * base;
    case 7: return 3 * base;
    default: return base;
  }
}

// Sets drawer, flags and row height together, so that measuring and drawing agree; the list must
// have its box and text height by now. The remembered tip item is dropped even when no list is
// bound.
void item_list_view_mode(ItemListBinding* b, uint32_t mode) {
  ListGadget* list = b->list;
  b->tip_item = 0;
  if (!list) return;
  const int32_t cfv = theme_frame_scaled(list->cursor_code);
  const int32_t base = list->text_height + (cfv ? 2 * cfv : 2);
  // Simple themes use the list's own rows. Only this binding's drawer is removed, so one installed
  // by someone else stays, and the requested mode is replaced by 0.
  if (theme_complexity(list->list_code) < 2) {
    if (list->row_drawer == b->row_callbacks) list->row_drawer = nullptr;
    b->view_mode = 0;
    list->row_height = base;
    return;
  }
  list->row_drawer = b->row_callbacks;
  // Keeps just the caller's lasting choices; the rich rows flag is cleared here and set again
  // below only if the theme is complex enough.
  b->flags &= kBindingNoBackground | kBindingPaneTip | kBindingFixedColour | kBindingTintLayer | kBindingSublayers;
  if (theme_complexity(list->list_code) > 2) b->flags |= kBindingRichRows;
  list->gadget.tip_text = 0xFFFFFFFFu;  // asked for after the tip delay
  list->hover_row = -1;
  b->view_mode = mode;
  list->row_height = item_list_row_height(mode, list->gadget.box.rect.x2 - list->gadget.box.rect.x1, base);
}

// Bit 0 of the choice turns thumbnails on, so the result is 0, 1, 3, 5 or 7; even choices give 0.
uint32_t level_strip_view_mode(const LevelWindow* l) {
  const uint32_t choice = l->thumbnails_value.choice;
  return l->thumbnails_exist && (choice & 1) ? choice & 7 : 0;
}

namespace {

// The thumbnail box of a row of a height: 1.5 unscaled inner heights wide.
struct ThumbnailBox {
  int32_t inner, width;
};
// With a row of 60, a margin of 1 and a frame of 2 the inner height is 60 - 4 - 4 = 52 and,
// unscaled, the width 78. The height is at least 1, however low the row.
ThumbnailBox thumbnail_box(const ListGadget& list) {
  const int32_t frame = theme_frame_scaled(list.list_code);
  const int32_t f = std::max(list.row_height - 4 * list.vmargin - 2 * frame, 1);
  return {f, 3 * gui_unscale(f) / 2};
}

// The picture's thumbnail size in a box of inner height f: wider than 3:2 pictures take the box's
// width, the others its height.
void thumbnail_size_for(uint32_t aspect, int32_t f, int32_t* w, int32_t* h) {
  // The aspect is the width's share of width plus height in 65536ths: 32768 is square and 39320
  // about 3:2. Values near either end, and 0 for a missing one, count as square. For 16:9, 41943,
  // an inner height of 52 without scaling gives 78 by 43.
  const int64_t g = gui_unscale(f), a = aspect >= 128 && aspect <= 65536 - 128 ? aspect : 32768;
  if (a > 39320) {
    *w = int32_t(3 * g / 2);
    *h = int32_t((65536 - a) * 3 * f / (2 * a));
  } else {
    *w = int32_t(a * g / (65536 - a));
    *h = f;
  }
  *w = std::max(*w, 1);
  *h = std::max(*h, 1);
}

// Three bars just right of the box of a picture or deformation map whose header carries the mark.
void header_mark_draw(const ListGadget& list, uint8_t* header, const Rect& box) {
  // The mark is the top bit of header byte 6 and counts only in headers longer than 23 bytes.
  if (attribute_header(header)->size <= 23 || !(header[6] & 0x80)) return;
  // An eighth of the box is the unit for bars and gaps: in a box 64 high, the bars lie at 8 to 16,
  // 24 to 32 and 40 to 48.
  const int32_t bar = std::max(1, (box.y2 - box.y1) / 8);
  draw_set_colour(theme_role(list.list_code, THEME_ROLE_TEXT));
  for (int i = 0; i < 3; ++i) {
    const Rect r{box.x2 + 1, box.y1 + (2 * i + 1) * bar, box.x2 + 1 + bar, box.y1 + (2 * i + 2) * bar};
    draw_fill_rect(&r);
  }
}

// The kind symbol of an item in a square, in the colour code.
void kind_symbol_draw(uint8_t kind, const Rect& square, uint32_t colour) {
  if (!kind) return;
  draw_set_colour(colour);
  symbol_draw(&square, kind, 0, nullptr);
}

// A square of the side centred in the box.
Rect centred_square(const Rect& box, int32_t side) {
  const int32_t x = box.x1 + (box.x2 - box.x1 - side) / 2, y = box.y1 + (box.y2 - box.y1 - side) / 2;
  return Rect{x, y, x + side, y + side};
}

// The leading box of a thumbnail row: a picture's thumbnail centred in it and framed, a
// deformation map's kind symbol in the ink, both after the header's mark; pictures and deformation maps
// without a header show nothing. Drawn straight into the window, the picture is shown only when
// its box lies wholly in the list's view.
void thumbnail_draw(const ItemRows& rows, AttributeRecord* item, const Rect& box, uint32_t ink) {
  const ListGadget& list = *rows.list;
  ItemListBinding* b = rows.binding;
  auto* header = static_cast<uint8_t*>(attribute_find(item->next, 'H', 0, nullptr));
  if (!header) return;
  header_mark_draw(list, header, box);
  if (item->tag == 'X') {
    kind_symbol_draw('X', centred_square(box, std::min(box.y2 - box.y1, box.x2 - box.x1)), ink);
    return;
  }
  const uint32_t size = attribute_header(header)->size;
  // The aspect is stored high byte first; headers too short to hold it give 0, which is then taken
  // as square.
  const uint32_t aspect = size >= 6 ? (uint32_t(header[4]) << 8) | header[5] : 0;
  int32_t w = 0, h = 0;
  thumbnail_size_for(aspect, box.y2 - box.y1, &w, &h);
  w = std::min(w, box.x2 - box.x1);
  const int32_t x = box.x1 + (box.x2 - box.x1 - w) / 2, y = box.y1 + (box.y2 - box.y1 - h) / 2;
  const Rect inner{x, y, x + w, y + h};
  // Rows are drawn into a buffer of their own, which keeps the picture to the part of the row it
  // holds (a row cut by the view's edge, or one band of a tall row), or into the window, where the
  // picture is shown only when the list's view holds it whole.
  const DrawTarget* target = draw_current();
  // In a row buffer any vertical overlap is enough, because the buffer cuts the rest. Without a
  // current target no picture is shown, though the frame is still drawn.
  const bool inside = target && (target != &b->window->target
                                     ? inner.y1 < target->height && inner.y2 > 0
                                     : inner.y1 >= list.view.y1 && inner.y2 <= list.view.y2);
  const uint32_t code = list.list_code;
  const int32_t f = theme_frame(code), fs = theme_frame_scaled(code);
  // Widths use the unscaled frame and heights the scaled one, matching the way the thumbnail box
  // is computed.
  const Rect outer{inner.x1 - f, inner.y1 - fs, inner.x2 + f, inner.y2 + fs};
  frame_draw_styled(&outer, &inner, code, theme_style(code), code);
  if (inside) {
    // An earlier tip may have left these flags set; clearing them makes the thumbnail use the
    // binding's own column.
    b->flags &= ~(kBindingTipColumn | kBindingPaneTip);
    item_thumbnail_show(b, b->window, item, x, y, w, h, w <= 99 || h <= 99 ? kPreviewHalveLight : kPreviewSingle);
  }
}

}  // namespace

// Stores the row height in the drawer and answers the width needed. The font is set first because
// the name is measured with it. In thumbnail modes each row reserves the full box, even when its
// item shows only a symbol.
int32_t item_rows_measure(const ItemRows& rows, ListRowDrawer* drawer) {
  const ListGadget& list = *rows.list;
  drawer->height = list.row_height;
  draw_set_font(list.row_text_code);
  const auto* node = static_cast<const NameNode*>(drawer->entry);
  const int32_t lead = (rows.binding->view_mode & 1) ? thumbnail_box(list).width : list.row_height;
  return list.row_text_x * 2 + lead + (node && node->name ? row_text_width(node->name) : 0);
}

// Serves tips, hit tests and painting by the drawer's mode, and answers 0 only when it has painted
// the row.
int32_t item_rows_draw(const ItemRows& rows, ListRowDrawer* drawer) {
  const ListGadget& list = *rows.list;
  ItemListBinding* b = rows.binding;
  // Must come before the tip test: this mode, 0x2020, contains the tip bit 0x20 and would
  // otherwise open a tip.
  if (drawer->mode == kModeLeft) return -1;
  auto* node = static_cast<NameNode*>(const_cast<void*>(drawer->entry));
  if (drawer->mode & kModeTip) {
    if (!node) return -1;
    b->flags &= ~(kBindingTipColumn | kBindingPaneTip);
    item_tip_show(b, b->window, object_head(object_slot_of(node)), b->xsheet, drawer->x, drawer->y, 0, 0);
    return -1;
  }
  if ((drawer->mode & kModeHitTest) || !node) return -1;
  const uint32_t row = row_index(rows.head, node);
  // The selection is half open: first 3 and end 5 take rows 3 and 4.
  const bool in_range = row >= rows.selection_first && row < rows.selection_end;
  // The contents shift left by the row's x1, while the background fill starts at the drawer's x.
  const int32_t left = drawer->x - drawer->row.x1, top = drawer->y;
  const int32_t right = drawer->x + drawer->row.x2, bottom = top + drawer->row.y2;
  uint32_t background = drawer->background, ink = drawer->foreground;
  // The current row keeps the colours the drawer brought, even within the range.
  if (in_range && !(drawer->mode & kModeCurrent)) {
    background = theme_role(list.list_code, THEME_ROLE_HILIGHT);
    ink = theme_role(list.list_code, THEME_ROLE_TEXT);
  }
  const Rect whole{drawer->x, top, right, bottom};
  draw_set_colour(background);
  draw_fill_rect(&whole);
  AttributeRecord* item = object_head(object_slot_of(node));
  const bool thumbnails = b->view_mode & 1;
  const int32_t box = list.row_height - 2 * list.vmargin;
  // The symbol's square: the inner row height in plain rows, the base row height beside a
  // thumbnail; a thumbnail row's picture or deformation map takes the thumbnail box instead.
  const int32_t side = thumbnails ? std::min(box, list.text_height) : box;
  Rect lead{left + list.row_text_x, top + (list.row_height - side) / 2,
            left + list.row_text_x + side, top + (list.row_height - side) / 2 + side};
  const uint8_t kind = item->tag;
  const bool thumbnail = thumbnails && (kind == 'P' || kind == 'X');
  if (thumbnail) {
    const ThumbnailBox t = thumbnail_box(list);
    lead.y1 = top + (list.row_height - t.inner) / 2;
    lead.y2 = lead.y1 + t.inner;
    lead.x2 = lead.x1 + t.width;
  }
  const int32_t text_x = lead.x2 + (thumbnail ? 2 : 1) * list.row_text_x;
  // The key mark fills the symbol's square in the highlight colour.
  const uint8_t mark = object_mark_get(item);
  // The key bit counts only together with the valid bit.
  if ((mark & (kMarkValid | kKeyMark)) == (kMarkValid | kKeyMark)) {
    // Range rows may already be filled with the highlight, so their square takes the code that
    // differs in the lowest bit.
    draw_set_colour(theme_role(list.list_code, THEME_ROLE_HILIGHT) ^ (in_range ? 1 : 0));
    draw_fill_rect(&lead);
  }
  // Rich rows draw the symbols and names of rows outside the range in their kind's colour.
  if (!in_range && !(drawer->mode & kModeCurrent) && (b->flags & kBindingRichRows) && kind)
    ink = symbol_theme_code(kind, 0);
  if (thumbnail) thumbnail_draw(rows, item, lead, ink);
  else kind_symbol_draw(kind, lead, ink);
  draw_set_font(list.row_text_code);
  draw_set_colour(ink);
  const int32_t baseline = top + (list.row_height - list.text_height) / 2 + list.row_baseline - list.vmargin;
  int32_t room = right - text_x;
  // Rows of a range show their position in it at the right end when it fits.
  if (in_range && rows.selection_end - rows.selection_first > 1) {
    char number[12];
    std::snprintf(number, sizeof number, "%u", row - rows.selection_first + 1);
    const int32_t w = row_text_width(number);
    if (w + 2 * list.row_text_x < room) {
      row_text_draw(number, right - list.row_text_x - w, baseline, w);
      room -= w + 2 * list.row_text_x;
    }
  }
  if (node->name) row_text_draw(node->name, text_x, baseline, room);
  return 0;
}

namespace {

// Refilled at each measure and draw, so a change of level, scene or selection takes effect with
// the next row. The result points into the window and is meant for immediate use.
ItemRows strip_rows(LevelWindow* l) {
  // Tips and thumbnails are about the window's level.
  ItemListBinding* b = &l->strip_binding;
  b->window = &l->window;
  b->column = l->column;
  b->xsheet = l->xsheet;
  b->scene = l->scene;
  return {&l->item_strip, b, l->strip_head, l->selection_first, l->selection_end};
}

}  // namespace

int32_t level_strip_row_measure(ListRowDrawer* drawer) { return item_rows_measure(strip_rows(level_of(drawer)), drawer); }

int32_t level_strip_row_draw(ListRowDrawer* drawer) { return item_rows_draw(strip_rows(level_of(drawer)), drawer); }

// The drawer and list pointers must be in the binding before item_list_view_mode runs, because it
// installs the one into the other. The window has to stay in place while the list uses the drawer.
void level_strip_rows_install(LevelWindow* l) {
  l->strip_drawer.measure = level_strip_row_measure;
  l->strip_drawer.paint = level_strip_row_draw;
  l->strip_drawer.owner = l;
  l->strip_binding.row_callbacks = &l->strip_drawer;
  l->strip_binding.list = &l->item_strip;
  item_list_view_mode(&l->strip_binding, level_strip_view_mode(l));
}
