// The pen-shape menu's footprints and the "Whole" choice's greyed entry.
#include "windows/picture/panel_menu_looks.h"

#include <algorithm>
#include <vector>

#include "compositor/display_views.h"
#include "gui/gadget_measure.h"
#include "gui/theme.h"
#include "paint/pen_footprint.h"
#include "windows/level/level_window.h"
#include "windows/picture/picture_window.h"

namespace {

// "Pen transition" is item 2 of the list; the pop-up leaves out the list's first item (the
// button's caption), so it is the pop-up's entry 1.
constexpr uint32_t kPenTransitionEntry = 1u << 1;

PenShapeLook* look_of(FaceDrawer* d) { return reinterpret_cast<PenShapeLook*>(d); }

struct IconFill {
  int32_t shape;
};

uint32_t icon_fill(uint32_t* pixels, int32_t width, int32_t height, const void* data) {
  pen_shape_icon(pixels, width, height, static_cast<const IconFill*>(data)->shape);
  return 0;
}

// Placing the pop-up's entries: taller, and wider by two icons.
int pen_shape_look_place(FaceDrawer* d) {
  PenShapeLook* look = look_of(d);
  if (!(d->mode & FACE_POPUP)) return 0;
  int32_t height, icon;
  pen_shape_item_size(d->content.y2 - d->content.y1, &height, &icon);
  d->content.y2 = d->content.y1 + height;
  look->icon_height = height;
  look->icon_width = icon;
  if (icon > 0) d->content.x2 += 2 * icon;
  return 0;
}

int pen_shape_look(FaceDrawer* d) {
  PenShapeLook* look = look_of(d);
  const auto* button = static_cast<const ButtonGadget*>(d->owner);
  if (!(d->mode & FACE_POPUP) || !button) return 0;
  const int32_t icon = look->icon_width;
  if (icon > 0 && d->entry >= 0 && d->entry < kPenShapes) {
    const int32_t h = std::max(1, std::min(look->icon_height - 1, d->face.y2 - d->face.y1));
    const IconFill fill{kPenShapeOrder[d->entry]};
    picture_display_fill(button->gadget.window, d->face.x1 + icon / 4, d->face.y1 + (d->face.y2 - d->face.y1 - h) / 2,
                         icon, h, icon_fill, &fill);
    d->x += (icon + icon / 4 + 3) / 4;  // the name right of the icon
  }
  return drawer_text_paint(d);
}

// Placing the "Whole" choice's entries: "Pen transition" needs two items in the strip.
int fill_extent_look_place(FaceDrawer* d) {
  PenShapeLook* look = look_of(d);
  auto* button = static_cast<ButtonGadget*>(d->owner);
  if (!(d->mode & FACE_POPUP) || !button || !look->window || !look->window->level) return 0;
  const LevelWindow* l = look->window->level;
  button->disabled_entries = fill_extent_disabled(l->selection_first, l->selection_end);
  return 0;
}

int fill_extent_look(FaceDrawer* d) { return (d->mode & FACE_POPUP) ? drawer_text_paint(d) : 0; }

void look_set(PenShapeLook* look, ButtonGadget* b, PictureWindow* w, int (*measure)(FaceDrawer*),
              int (*paint)(FaceDrawer*)) {
  *look = PenShapeLook{};
  look->drawer.measure = measure;
  look->drawer.paint = paint;
  look->window = w;
  b->face_drawer = &look->drawer;
  b->button_flags |= BUTTON_NO_DRAWER_FACE;
}

}  // namespace

void pen_shape_item_size(int32_t ink_height, int32_t* item_height, int32_t* icon_width) {
  *item_height = std::max(7, 3 * ink_height / 2);
  const int32_t icon = gui_unscale(*item_height);
  *icon_width = icon > 3 ? icon : 0;
}

void pen_shape_icon(uint32_t* pixels, int32_t w, int32_t h, int32_t shape) {
  std::vector<uint8_t> area(size_t(std::max(w, 0)) * std::max(h, 0), 0);
  // A pen of three times the icon's sides in quarter pixels: three quarters of the icon.
  const int32_t a = 3 * w, b = 3 * h;
  if (const uint8_t* f = w > 0 && h > 0 ? pen_footprint_build(a, b, 255, shape) : nullptr) {
    const int32_t fw = (a >> 2) + 1, fh = (b >> 2) + 1;
    const int32_t x0 = (w - fw) / 2, y0 = (h - fh) / 2;
    for (int32_t y = 0; y < fh; ++y) {
      const int32_t ty = y0 + y;
      if (ty < 0 || ty >= h) continue;
      for (int32_t x = 0; x < fw; ++x) {
        const int32_t tx = x0 + x;
        if (tx >= 0 && tx < w) area[size_t(ty) * w + tx] = std::max(area[size_t(ty) * w + tx], f[size_t(y) * fw + x]);
      }
    }
  }
  for (size_t i = 0; i < area.size(); ++i) pixels[i] = 0xFF000000u | 0x010101u * uint32_t(255 - area[i]);
}

uint32_t fill_extent_disabled(uint32_t first, uint32_t end) { return end >= first + 2 ? 0 : kPenTransitionEntry; }

void panel_menu_looks_install(PictureWindow* w) {
  SidePanel& p = w->panel;
  // The footprints only where the pen shape menu has a fancy look.
  if (theme_complexity(p.pen_shape.gadget.face_code) > 1)
    look_set(&w->menu_looks.pen_shape, &p.pen_shape.gadget, w, pen_shape_look_place, pen_shape_look);
  look_set(&w->menu_looks.fill_extent, &p.whole.gadget, w, fill_extent_look_place, fill_extent_look);
}
