// The deformation map entries of the fill pattern's "Morph" menu: the map stored as a new
// position-map item or mixed into the item the name field names, loaded from and saved to a
// file, inverted and relaxed.
#pragma once
#include <cstdint>

struct PictureWindow;

// The file requests of "Load morph" and "Save morph" are another unit's; either may be null
// (the user is then told that the command is not available yet).
struct MorphFileHooks {
  void (*load)(PictureWindow* window);
  void (*save)(PictureWindow* window);
};
MorphFileHooks* morph_file_hooks();

// Entry 1 "Capture morph", 2 "Mix to morph", 3 "Load morph", 4 "Save morph", 5 "Opposite morph",
// 6 "Relaxation". Only in the mask tool or with "Pattern:" on.
void morph_map_command(PictureWindow* window, uint32_t entry);
