// The deformation map entries of the fill pattern's "Morph" menu: the map stored as a new
// position-map item or mixed into the item the name field names, loaded from and saved to a
// file, inverted and relaxed.
#pragma once
#include <cstdint>

struct PictureWindow;

// Entry 1 "Capture morph", 2 "Mix to morph", 3 "Load morph", 4 "Save morph", 5 "Opposite morph",
// 6 "Relaxation". Only in the mask tool or with "Pattern:" on.
void morph_map_command(PictureWindow* window, uint32_t entry);
