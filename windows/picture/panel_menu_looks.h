// The side panel's menus with looks of their own: the pen-shape menu shows each shape's footprint
// beside its name, and the outline's "Whole" choice greys out "Pen transition" while the item
// strip's selection holds fewer than two items. Both draw their pop-up's entries only.
#pragma once
#include <cstdint>

#include "gui/button.h"

struct PictureWindow;

struct PenShapeLook {
  FaceDrawer drawer;  // first: the button hands the drawer back
  PictureWindow* window;
  int32_t icon_width, icon_height;  // 0 width: no icon
};
struct PanelMenuLooks {
  PenShapeLook pen_shape;
  PenShapeLook fill_extent;
};

// The pop-up entry's height and icon width for a text ink height: 1.5 times it, at least 7;
// the icon as wide as gui_unscale of that height, none when that is 3 or less.
void pen_shape_item_size(int32_t ink_height, int32_t* item_height, int32_t* icon_width);
// The icon of pen shape `shape` (w x h raw pixels): the footprint of a pen three quarters of
// the icon, black on white, centred.
void pen_shape_icon(uint32_t* pixels, int32_t w, int32_t h, int32_t shape);
// The disabled pop-up entries of the "Whole" choice for a strip selection from first to end:
// "Pen transition" (the pop-up's entry 1) while the selection holds fewer than two items.
uint32_t fill_extent_disabled(uint32_t selection_first, uint32_t selection_end);
void panel_menu_looks_install(PictureWindow* window);
