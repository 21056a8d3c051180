// The Mark button's face: the caption laid out at least one item-list row wide; a status entry
// shown on the face is drawn over the band of its status colour, as the item list draws it.
#include "windows/xsheet/mark_button_face.h"

#include <algorithm>
#include <cstring>

#include "compositor/list_rows.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "gui/theme.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

// The menu's entries: the caption, three key-mark entries, then the eight statuses.
constexpr uint32_t kFirstStatusEntry = 4, kLastStatusEntry = 11;
constexpr uint32_t kShadowElement = 0x84;

ButtonGadget* button_of(FaceDrawer* d) { return static_cast<ButtonGadget*>(d->owner); }

XsheetWindow* window_of(FaceDrawer* d) {
  ButtonGadget* b = button_of(d);
  return b ? reinterpret_cast<XsheetWindow*>(b->gadget.window) : nullptr;
}

ListGadget* item_list(FaceDrawer* d) {
  XsheetWindow* w = window_of(d);
  XsheetGadget* list = w ? xsheet_gadget_entry(w, kXsSideList) : nullptr;
  return list ? &list->list : nullptr;
}

int32_t list_row(FaceDrawer* d) {
  ListGadget* list = item_list(d);
  return list ? list_row_height(list) : 0;
}

Rect ink_of(const char* text, uint32_t font) {
  Rect ink{};
  draw_set_font(font);
  text_extent(text, uint32_t(std::strlen(text)), &ink);
  return ink;
}

}  // namespace

int mark_face_measure(FaceDrawer* d) {
  if (d->entry >= 0 || !d->text) return 0;
  const Rect ink = ink_of(d->text, d->font);
  d->content = {0, 0, std::max(ink.x2 - ink.x1, list_row(d)), ink.y2 - ink.y1};
  return 0;
}

int mark_face_paint(FaceDrawer* d) {
  if (d->entry >= 0) return drawer_text_paint(d);
  ButtonGadget* b = button_of(d);
  const auto* value = b ? static_cast<const GadgetValue*>(b->gadget.value) : nullptr;
  const uint32_t entry = value ? value->choice : 0;
  if (entry >= kFirstStatusEntry && entry <= kLastStatusEntry && !(d->mode & FACE_PRESSED)) {
    // The band in the item list's row colours of the status, across the face.
    const ListGadget* list = item_list(d);
    ListRow band{};
    band.x = d->face.x1;
    band.y = d->face.y1;
    band.width = d->face.x2 - d->face.x1;
    band.height = d->face.y2 - d->face.y1;
    band.code = band.background = list ? list->gadget.box.theme_code : d->face_code;
    band.text_colour = d->text_code;
    list_row_background_draw(&band, nullptr, entry - kFirstStatusEntry, false, band.height / 2, 0);
  }
  if (!d->text) return 0;
  // The caption sits where a menu list puts its own: centred in the face, but no nearer its
  // left than a plain menu list's text, so no letter (nor an accent above it) runs into the
  // frame.
  const Rect ink = ink_of(d->text, d->font);
  const int32_t left = std::max((d->face.x1 + d->face.x2 - (ink.x2 - ink.x1)) / 2,
                                d->face.x1 + 4 * d->frame + 2);
  const int32_t x = left - ink.x1;
  const int32_t y = (d->face.y1 + d->face.y2 - (ink.y2 - ink.y1)) / 2 - ink.y1;
  const uint32_t length = uint32_t(std::strlen(d->text));
  if ((theme_style(d->look) & STYLE_SHADOW) && theme_complexity(d->look) <= 3) {
    draw_set_colour(kShadowElement | (d->look & THEME_LOOK_DIALOG));
    draw_text(d->text, length, x + 1, y + 1);
  }
  draw_set_colour((d->mode & FACE_INACTIVE) ? theme_code_inactive(d->text_code) : d->text_code);
  draw_text(d->text, length, x, y);
  return 0;
}

void mark_button_face_install(XsheetWindow* w, ButtonGadget* mark) {
  if (theme_complexity(mark->face_code) < 2) {
    mark->face_drawer = nullptr;
    return;
  }
  w->mark_drawer = FaceDrawer{};
  w->mark_drawer.measure = mark_face_measure;
  w->mark_drawer.paint = mark_face_paint;
  mark->face_drawer = &w->mark_drawer;
}
