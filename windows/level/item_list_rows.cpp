// The item rows and tips: effect names and ramp values, item sizes, and the level window
// strip's row drawer.
#include "windows/level/item_list_rows.h"

#include <cstdio>
#include <cstring>

#include "display/draw_target.h"
#include "gui/input_task.h"
#include "gui/list_view.h"
#include "gui/theme.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "windows/level/level_window.h"
#include "windows/level/picture_tip.h"
#include "windows/level/sound_tip.h"
#include "windows/row_text.h"

namespace {

constexpr uint32_t kModeCurrent = 1, kModeHitTest = 16, kModeTip = 32, kModeLeft = 0x2020;
constexpr uint32_t kEffectBit = 0x40000000u;
constexpr uint8_t kKeyMark = 0x1, kMarkValid = 0x80;

const char* const kRampEffects[] = {
    "Fade", "Unfocus", "Red color", "Green color", "Blue color", "Brightness", "Alpha weight",
    "Cross-fade", "Audio volume", "Audio left", "Audio right", "Saturation", "Red darkness",
    "Green darkness", "Blue darkness", "Darkness", "Alpha threshold", "Threshold padding",
    "Hard cut Alpha", "Ease other effects", "Sub-frame time fraction", "Repeat cross-fade",
    "Amplify color value", "Amplify Alpha", "Hue", "Hue cut point"};
const char* const kSwitchEffects[] = {"Quick unfocus", "Inverted", "Alpha from RGB",
                                      "Compose levels together", "Fine unfocus",
                                      "Linear space unfocus", "Outline peel unfocus",
                                      "Repeat the field content", "Render the group to file"};

LevelWindow* level_of(ListRowDrawer* drawer) { return static_cast<LevelWindow*>(drawer->owner); }

uint32_t row_index(const LevelWindow* l, const void* entry) {
  uint32_t row = 0;
  for (const NameNode* n = l->strip_head; n && n != entry; n = n->next) ++row;
  return row;
}

}  // namespace

void effect_ramp_values(int32_t s, int32_t e, int32_t p, int32_t n, int32_t* v, int32_t* w) {
  if (n <= 0 || s == e) {
    *v = *w = s & 0xFF;
    return;
  }
  int32_t linear, eased;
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

const char* effect_name(uint32_t code) {
  if (!(code & kEffectBit)) return nullptr;
  const uint32_t top = (code >> 24) & 0x7F;
  if (top == 0x5F) {
    const uint32_t low = code & 0xFF;
    return low >= 1 && low <= 9 ? kSwitchEffects[low - 1] : nullptr;
  }
  if (top >= 0x40 && top <= 0x59) return kRampEffects[top - 0x40];
  return nullptr;
}

void effect_tip_text(uint32_t code, int32_t position, int32_t length, char* out, size_t size) {
  out[0] = 0;
  const char* name = effect_name(code);
  if (!name) return;
  const uint32_t top = (code >> 24) & 0x7F;
  if (length > 0 && top >= 0x40 && top <= 0x59) {
    int32_t v = 0, w = 0;
    effect_ramp_values(int32_t(code & 0xFF), int32_t((code >> 8) & 0xFF), position, length, &v, &w);
    std::snprintf(out, size, "%s (%d/%d)", name, v, w);
    return;
  }
  std::snprintf(out, size, "%s", name);
}

void item_tip_text(SceneRecord* scene, uint32_t id, uint8_t column_kind, char* out, size_t size) {
  out[0] = 0;
  ObjectSlot* slot = scene ? object_slot_find(scene, id) : nullptr;
  if (!slot) return;
  AttributeRecord* head = object_head(slot);
  if (head->tag != 'P' && head->tag != 'X') return;
  // Pictures of vector levels (column kinds 9, 11, 15, 17 to 19) show the same size form.
  (void)column_kind;
  auto* header = static_cast<uint8_t*>(attribute_find(head->next, 'H', 0, nullptr));
  uint32_t width = 0, height = 0;
  if (!header || !picture_header_full_size(header, attribute_header(header)->size, &width, &height)) return;
  std::snprintf(out, size, "%ux%u", width, height);
}

int32_t level_strip_row_measure(ListRowDrawer* drawer) {
  LevelWindow* l = level_of(drawer);
  const ListGadget& list = l->item_strip;
  drawer->height = list.row_height;
  draw_set_font(list.row_text_code);
  const auto* node = static_cast<const NameNode*>(drawer->entry);
  return list.row_text_x * 2 + list.row_height + (node && node->name ? row_text_width(node->name) : 0);
}

int32_t level_strip_row_draw(ListRowDrawer* drawer) {
  LevelWindow* l = level_of(drawer);
  const ListGadget& list = l->item_strip;
  if (drawer->mode == kModeLeft) return -1;
  auto* node = static_cast<NameNode*>(const_cast<void*>(drawer->entry));
  if (drawer->mode & kModeTip) {
    if (!node) return -1;
    ObjectSlot* slot = object_slot_of(node);
    if (object_head(slot)->tag == 'S') {
      sound_tip_show(&l->window, l->xsheet, object_head(slot), 0, 0, l->tip_text,
                     sizeof l->tip_text, drawer->x, drawer->y);
      return -1;
    }
    if (object_is_container(slot)) {
      std::snprintf(l->tip_text, sizeof l->tip_text, "%s/", node->name ? node->name : "");
    } else if (picture_tip_show(l, object_id_of(slot), drawer->x, drawer->y)) {
      return -1;
    } else {
      item_tip_text(l->scene, object_id_of(slot), 0, l->tip_text, sizeof l->tip_text);
    }
    if (l->tip_text[0]) show_tip(&l->window, nullptr, l->tip_text, nullptr, 0, drawer->x, drawer->y);
    return -1;
  }
  if ((drawer->mode & kModeHitTest) || !node) return -1;
  const uint32_t row = row_index(l, node);
  const bool in_range = row >= l->selection_first && row < l->selection_end;
  const int32_t left = drawer->x - drawer->row.x1, top = drawer->y;
  const int32_t right = drawer->x + drawer->row.x2, bottom = top + drawer->row.y2;
  uint32_t background = drawer->background, ink = drawer->foreground;
  if (in_range && !(drawer->mode & kModeCurrent)) {
    background = theme_role(list.list_code, THEME_ROLE_HILIGHT);
    ink = theme_role(list.list_code, THEME_ROLE_TEXT);
  }
  const Rect whole{drawer->x, top, right, bottom};
  draw_set_colour(background);
  draw_fill_rect(&whole);
  // The key mark: a square in the highlight colour before the name.
  const int32_t box = list.row_height - 2 * list.vmargin;
  const uint8_t mark = object_mark_get(object_head(object_slot_of(node)));
  if ((mark & (kMarkValid | kKeyMark)) == (kMarkValid | kKeyMark)) {
    const Rect square{left + list.row_text_x, top + list.vmargin + box / 4,
                      left + list.row_text_x + box / 2, top + list.vmargin + box / 4 + box / 2};
    draw_set_colour(theme_role(list.list_code, THEME_ROLE_HILIGHT) ^ (in_range ? 1 : 0));
    draw_fill_rect(&square);
  }
  draw_set_font(list.row_text_code);
  draw_set_colour(ink);
  const int32_t baseline = top + (list.row_height - list.text_height) / 2 + list.row_baseline - list.vmargin;
  const int32_t text_x = left + list.row_text_x + box / 2 + list.row_text_x;
  int32_t room = right - text_x;
  // Rows of a range show their position in it at the right end when it fits.
  if (in_range && l->selection_end - l->selection_first > 1) {
    char number[12];
    std::snprintf(number, sizeof number, "%u", row - l->selection_first + 1);
    const int32_t w = row_text_width(number);
    if (w + 2 * list.row_text_x < room) {
      row_text_draw(number, right - list.row_text_x - w, baseline, w);
      room -= w + 2 * list.row_text_x;
    }
  }
  if (node->name) row_text_draw(node->name, text_x, baseline, room);
  return 0;
}

void level_strip_rows_install(LevelWindow* l) {
  l->strip_drawer.measure = level_strip_row_measure;
  l->strip_drawer.paint = level_strip_row_draw;
  l->strip_drawer.owner = l;
  l->item_strip.row_drawer = &l->strip_drawer;
  l->item_strip.gadget.tip_text = 0xFFFFFFFFu;  // asked for after the tip delay
}
