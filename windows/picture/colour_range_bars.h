// The picker's colour range toggles "1" and "2" show their end of the colour range: its 255
// colours stretched over the button, palette colours resolved, laid over the grey checker.
#pragma once
#include <cstdint>

#include "gui/button.h"

struct PictureWindow;

constexpr int32_t kRangeColours = 255;

// The bar of w x h raw pixels for a strip of kRangeColours direct colours; linear lays them
// over the checker light-correctly.
void colour_range_bar(const uint32_t* strip, uint32_t* pixels, int32_t w, int32_t h, bool linear);

struct ColourRangeLook {
  FaceDrawer drawer;  // first: the button hands the drawer back
  PictureWindow* window;
  int32_t end;  // 0 the first range end (368), 1 the second (369)
};
void colour_range_looks_install(PictureWindow* window);
// Marks the colour ranges edited: whenever a range is chosen, got, mirrored, loaded or has a
// point set, the painting's tinted copy of the range is made again at the next stroke (its key,
// the state's tint_key, is cleared).
void range_edit_mark_clear(PictureWindow* window);
// The pen's gradient paints with the range that "Get range", "Mirror" and the range files act
// on: the first while its toggle is lit, else the second. A change of range drops the tinted
// copy.
void range_choice_follow(PictureWindow* window);
