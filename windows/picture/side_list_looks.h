// The own rows of the side panel's two lists. The colour list shows each palette colour as a
// framed swatch before its name, a colour that refers to another palette with a hooked arrow
// at the row's end; the entry list names its rows by kind (movie, scene, x-sheet, level content,
// level, picture, palette, sublayer with its state marks) and fills the current palette's and the
// current sublayer's rows. Both tell their row in their tip.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "gui/list_view.h"

struct PictureWindow;
struct SublayerEntry;

struct SideListLooks {
  ListRowDrawer palette_rows, entry_rows;
  char tip[300];  // the tip shown last (the tip overlay keeps pointing at it)
};

// Gives the colour list and the entry list their row drawers (after each build of the lists).
void side_list_looks_install(PictureWindow* window);

// The colour a palette list row stands for: a direct colour as it is, a palette reference
// (strength, page, index) through the level's colour pages (opaque black for a missing page) with
// its alpha scaled by the strength.
uint32_t palette_row_colour(PictureWindow* window, uint32_t word);

// The geometry of a colour list row of height row_height in a list of margins hmargin, vmargin
// and right edge right (all relative to the row's origin): the swatch box, the swatch inside it,
// where the text begins, and the arrow box at the row's end (empty when there is no room).
struct PaletteRowBoxes {
  Rect box, swatch, arrow;
  int32_t text_x;
};
PaletteRowBoxes palette_row_boxes(int32_t row_height, int32_t hmargin, int32_t vmargin, int32_t right);

// The text of an entry list row (into out) and its prefix of state marks (into prefix).
void entry_row_text(const SublayerEntry* entry, char* out, uint32_t capacity, char* prefix, uint32_t prefix_capacity);
