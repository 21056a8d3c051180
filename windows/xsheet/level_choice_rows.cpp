// The level-type and pegs menus' rows: the icon box beside each entry's text, measured into the
// popup's width and painted entry by entry.
#include "windows/xsheet/level_choice_rows.h"

#include <algorithm>
#include <cstring>

#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "gui/symbols.h"
#include "gui/theme.h"
#include "scene/attribute_chain.h"
#include "windows/xsheet/level_properties.h"

namespace {

// Measures and paints the level-type and pegs menus through one pair of callbacks, which tell the
// two menus apart by the button that owns the drawer. A negative entry stands for the closed face
// or the popup as a whole, and entries from 0 are single rows. Measuring and painting take the
// icon size from the same function, so the width reserved matches what is drawn. The marks of the
// pegs rows are collected from the scene anew for each row painted.
constexpr uint32_t kFirstSharedEntry = 2;

// The cast holds only while the button's window is the one inside a LevelPropertiesDialog, at the
// dialog's own address.
LevelPropertiesDialog* dialog_of(FaceDrawer* d) {
  auto* b = static_cast<ButtonGadget*>(d->owner);
  return b && b->gadget.window ? reinterpret_cast<LevelPropertiesDialog*>(b->gadget.window) : nullptr;
}

// A drawer without a dialog counts as a level-type menu.
bool is_pegs(const FaceDrawer* d) {
  const LevelPropertiesDialog* p = dialog_of(const_cast<FaceDrawer*>(d));
  return p && d->owner == &p->pegs.button;
}

Rect ink_of(const char* text) {
  Rect ink{};
  if (text) text_extent(text, uint32_t(std::strlen(text)), &ink);
  return ink;
}

// The icon box: the unscaled row height for the level types, half of it for the pegs; none at
// or below 3 pixels.
int32_t icon_size(const FaceDrawer* d) {
  // "Wg" has both a tall letter and a descender, so every row gets the same size whatever its
  // text. An ink height of 11 with a scaled frame of 2 gives 15 for the types and 7 for the pegs.
  const Rect ink = ink_of("Wg");
  const int32_t row = ink.y2 - ink.y1 + 2 * d->frame_scaled;
  const int32_t size = is_pegs(d) ? row / 2 : row;
  return size > 3 ? size : 0;
}

int measure(FaceDrawer* d) {
  // Single rows add nothing; the width is settled once, in the call for the whole menu.
  if (d->entry >= 0) return 0;
  draw_set_font(d->font);
  if (!(d->mode & FACE_POPUP)) {
    const Rect ink = ink_of(d->text);
    d->content = {0, 0, ink.x2 - ink.x1, ink.y2 - ink.y1};
    return 0;
  }
  // Room for the icon and, for the level types, a key letter before the texts.
  const int32_t icon = icon_size(d);
  const Rect key = ink_of("W");
  // Widens the content already measured for the texts. With an icon of 15 and a "W" 9 wide, the
  // types add 15 + 4 + 9 + 4 = 32.
  d->content.x2 += icon + 4 + (is_pegs(d) ? 0 : key.x2 - key.x1 + 4);
  return 0;
}

void type_icon(const Rect& box, int entry, uint32_t look) {
  const LevelType& type = kLevelTypes[entry];
  // Entry 20 falls through to kind 3 and takes the letter 'M', while 21 is kind 4 and takes 'P'.
  // The entry must be below kLevelTypeCount, which paint checks before calling.
  const uint32_t kind = entry == 0 ? 0 : entry <= 8 ? 1 : entry <= 19 ? 2 : entry == 21 ? 4 : entry == 25 ? 5 : 3;
  const uint32_t letter = kind == 3 || kind == 5 ? 'M' : 'P';
  const uint32_t ink = symbol_theme_code(letter, type.mode);
  if (theme_complexity(look) > 2) {
    draw_set_colour(theme_role(ink, 0));
    draw_fill_rect(&box);
  }
  draw_set_colour(ink);
  symbol_draw(&box, letter, type.mode, nullptr);
}

void pegs_icon(FaceDrawer* d, const Rect& box, int entry) {
  if (uint32_t(entry) < kFirstSharedEntry) return;
  LevelPropertiesDialog* p = dialog_of(d);
  if (!p || !p->level) return;
  const PegbarMarks marks = pegbar_marks(p->level);
  // Bit numbers equal entry numbers: entry 5 tests 0x20, the bit pegbar_marks sets for pegbar 3.
  const uint16_t bit = uint16_t(1u << entry);
  draw_set_colour(d->text_code);
  // Use is tested before definition, so a pegbar that is both gets the filled box.
  if (marks.used & bit) {
    draw_fill_rect(&box);
  } else if (marks.defined & bit) {
    // The far corners lie one pixel in, so a box of 7 covers pixels 0 to 6, and the fifth point
    // closes the outline.
    const DrawPoint outline[5] = {{box.x1, box.y1}, {box.x2 - 1, box.y1}, {box.x2 - 1, box.y2 - 1}, {box.x1, box.y2 - 1},
                                  {box.x1, box.y1}};
    draw_polyline(outline, 5);
  }
}

int paint(FaceDrawer* d) {
  draw_set_font(d->font);
  if (d->entry < 0) {
    if (!d->text) return 0;
    // The face's text sits where a plain menu button puts its own: inside the frame on the
    // left, centred on the height, so no letter (nor an accent above it) runs into the frame.
    const Rect ink = ink_of(d->text);
    const int32_t x = d->face.x1 + 4 * d->frame + 2 - ink.x1;
    // Subtracting ink.y1 turns the top of the ink into a baseline. For a face from 0 to 20 and ink
    // from -9 to 2, y is 4 + 9 = 13 and the ink covers 4 to 15.
    const int32_t y = (d->face.y1 + d->face.y2 - (ink.y2 - ink.y1)) / 2 - ink.y1;
    draw_set_colour((d->mode & FACE_INACTIVE) ? theme_code_inactive(d->text_code) : d->text_code);
    draw_text(d->text, uint32_t(std::strlen(d->text)), x, y);
    return 0;
  }
  const int32_t icon = icon_size(d);
  const Rect ink = ink_of("Wg");
  int32_t x = d->clip.x1 + 4 * d->x + 4;
  // The baseline comes from "Wg" and not from the row's own text, so the key letter and the name
  // share it.
  const int32_t y = d->clip.y1 + 2 * d->y + 1 - ink.y1;
  if (icon) {
    const int32_t top = (d->clip.y1 + d->clip.y2 - icon) / 2;
    const Rect box{x, top, x + icon, top + icon};
    if (is_pegs(d)) pegs_icon(d, box, d->entry);
    else if (d->entry < kLevelTypeCount) type_icon(box, d->entry, d->look);
    x += icon + 4;
  }
  draw_set_colour((d->mode & FACE_INACTIVE) ? theme_code_inactive(d->text_code) : d->text_code);
  if (!is_pegs(d)) {
    const char key[2] = {d->entry < kLevelTypeCount ? kLevelTypes[d->entry].key : char(0), 0};
    if (key[0]) draw_text(key, 1, x, y);
    const Rect w = ink_of("W");
    // Steps by the width of "W" even when the key is narrower or absent, which keeps the names in
    // one column.
    x += w.x2 - w.x1 + 4;
  }
  if (d->text) draw_text(d->text, uint32_t(std::strlen(d->text)), x, y);
  return 0;
}

}  // namespace

PegbarMarks pegbar_marks(const ColumnEntry* level) {
  PegbarMarks m{};
  const XsheetRecord* x = level ? level->xsheet : nullptr;
  SceneRecord* scene = x ? x->scene : nullptr;
  if (!scene) return m;
  // The low seven bits hold the group number; it is looked up in the level's own x-sheet, while
  // the numbered pegbars are looked up in the scene.
  const uint32_t group = level->settings[kLevelOwnGroupByte] & 0x7F;
  if (attribute_find_exact(x->attributes, '_', uint8_t(group))) m.used |= 1u << kFirstSharedEntry;
  for (uint32_t n = 1; n <= 13; ++n)
    if (attribute_find_exact(scene->attributes, '_', uint8_t(n))) m.defined |= uint16_t(1u << (n + 2));
  for (XsheetRecord* s = scene->xsheets; s; s = s->next)
    for (ColumnEntry* l = s->levels; l; l = l->next) {
      const uint32_t kind = (l->flags >> 12) & 0xF;
      // Kinds 0 and 1 have no mark and bit 2 was settled above. Flags of 0x5000 give kind 5, which
      // is pegbar 3.
      if (kind > kFirstSharedEntry) m.used |= uint16_t(1u << kind);
    }
  return m;
}

void level_choice_rows_install(ButtonGadget* choice, FaceDrawer* drawer) {
  if (theme_complexity(choice->face_code) <= 1) {
    choice->face_drawer = nullptr;
    return;
  }
  *drawer = FaceDrawer{};
  drawer->measure = measure;
  drawer->paint = paint;
  choice->face_drawer = drawer;
}
