// The Markers menu of the scene list dialog: its entries measured one scene-list row high and
// drawn with the colours of the tags they set.
#include <algorithm>
#include <cstring>

#include "compositor/list_rows.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "gui/gadget_measure.h"
#include "gui/theme.h"
#include "windows/level/scene_list_dialog.h"

namespace {

// Measures and draws a popup button's face and its menu entries through one pair of FaceDrawer
// callbacks. A negative entry index stands for the face or, with FACE_POPUP set while measuring,
// for the popup; indices from zero up are menu entries. Both callbacks reach the dialog through
// the drawer's owner button and that button's window, so they fit only buttons that live in a
// SceneListDialog.
constexpr int32_t kFirstTagEntry = 8, kLastTagEntry = 14;
constexpr uint32_t kShadowElement = 0x84, kTextElement = 0x87;
constexpr uint32_t kModeUnderPointer = 2;

// The cast holds only while the window record sits at the start of SceneListDialog.
SceneListDialog* dialog_of(FaceDrawer* d) {
  auto* button = static_cast<ButtonGadget*>(d->owner);
  return reinterpret_cast<SceneListDialog*>(button->gadget.window);
}

// The drawer's own text wins over the button's value. Null means neither exists, and the callers
// then measure or paint nothing.
const char* face_text(FaceDrawer* d) {
  if (d->text) return d->text;
  auto* button = static_cast<ButtonGadget*>(d->owner);
  auto* value = static_cast<GadgetValue*>(button->gadget.value);
  return value ? value_text(value, 0) : nullptr;
}

}  // namespace

int markers_entry_layout(FaceDrawer* d) {
  SceneListDialog* dialog = dialog_of(d);
  const int32_t row = gui_unscale(list_row_height(&dialog->scene_list));
  // The popup gets one row of extra width; its height is only raised, never cut.
  if ((d->mode & FACE_POPUP) && d->entry < 0) {
    d->content.x2 += row;
    d->content.y2 = std::max(d->content.y2, d->content.y1 + row);
    return 0;
  }
  if (d->entry >= 0) return 0;
  // The face: as wide and high as its text.
  const char* text = face_text(d);
  if (!text) return 0;
  draw_set_font(d->font);
  Rect ink{};
  text_extent(text, uint32_t(std::strlen(text)), &ink);
  d->content = {0, 0, ink.x2 - ink.x1, ink.y2 - ink.y1};
  return 0;
}

int markers_entry_draw(FaceDrawer* d) {
  if (d->entry < 0) {
    // The face: its text with its ink box centred on the face, as the other buttons centre
    // theirs.
    const char* text = face_text(d);
    if (!text) return 0;
    draw_set_font(d->font);
    Rect ink{};
    text_extent(text, uint32_t(std::strlen(text)), &ink);
    const int32_t x = (d->face.x1 + d->face.x2 - (ink.x2 - ink.x1)) / 2;
    const int32_t y = (d->face.y1 + d->face.y2 - (ink.y2 - ink.y1)) / 2;
    draw_set_colour((d->mode & FACE_INACTIVE) ? theme_code_inactive(d->text_code) : d->text_code);
    // Taking off the ink origin centres the ink, not the pen: for a face from 0 to 100 and ink
    // from 2 to 42, x is 30 and the pen starts at 28.
    draw_text(text, uint32_t(std::strlen(text)), x - ink.x1, y - ink.y1);
    return 0;
  }
  if (d->mode & FACE_INACTIVE) return drawer_text_paint(d);
  SceneListDialog* dialog = dialog_of(d);
  const bool under_pointer = (d->mode & kModeUnderPointer) != 0;
  // Entry 8 asks for tag 1 and entry 14 for tag 7; under the pointer the band is left out.
  if (d->entry >= kFirstTagEntry && d->entry <= kLastTagEntry && !under_pointer) {
    ListRow band{};
    band.x = d->face.x1;
    band.y = d->face.y1;
    band.width = d->face.x2 - d->face.x1;
    band.height = d->face.y2 - d->face.y1;
    band.code = d->face_code;
    band.background = d->face_code;
    band.text_colour = d->text_code;
    band.flags = kRowPlainBand;
    list_row_background_draw(&band, nullptr, uint32_t(d->entry - 7), false,
                             gui_unscale(dialog->scene_list.text_height), 0);
  }
  if (!d->text) return 0;
  const uint32_t dialog_bit = d->look & THEME_LOOK_DIALOG;
  Rect ink{};
  text_extent(d->text, uint32_t(std::strlen(d->text)), &ink);
  const int32_t x = d->clip.x1 + 4 * d->x - ink.x1 + 4, y = d->clip.y1 + 2 * d->y - ink.y1 + 1;
  // The shadow goes down first, one pixel off, so that the text covers it.
  if (under_pointer && theme_complexity(d->look) < 4) {
    draw_set_colour(kShadowElement | dialog_bit);
    draw_text(d->text, uint32_t(std::strlen(d->text)), x + 1, y + 1);
    draw_set_colour(kTextElement | dialog_bit);
  } else {
    draw_set_colour(d->text_code);
  }
  draw_text(d->text, uint32_t(std::strlen(d->text)), x, y);
  return 0;
}
