// Thumbnails composed from a picture's sublayers, as the Paint variant shows its level's items:
// each sublayer block decoded at the thumbnail's size, the hidden sublayers left out, palette
// references resolved through the level's tables, the drawing sublayer shown in the colour-usage
// view and the others in the single tint when the binding asks for it, and all merged over one
// another by their blend kinds. A block whose data is damaged is marked once, shown as its
// readable part over opaque red and drawn without the palette from then on.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct AttributeRecord;
struct ColourPageTable;
struct ItemListBinding;

// What thumbnail_compose made of the picture.
enum class ThumbnailCompose {
  kComposed,  // at least one sublayer block was drawn
  kEmpty,     // no block to draw (none stored, or all hidden)
  kFailed,    // no header or no memory
};

// Composes the picture item into width x height raw pixels, transparent where no sublayer
// covers them (the caller flattens them over its ground). background is the thumbnail's ground
// (the transparent word for the checkerboard); the tint colours follow it. Pixels are untouched
// unless the answer is kComposed.
ThumbnailCompose thumbnail_compose(ItemListBinding* binding, AttributeRecord* item, uint32_t* pixels,
                                   int32_t width, int32_t height, uint32_t background);

// The level's palette tables of the binding, built once (none when they cannot be built); sets
// kBindingHasPalette when the level or its exposure column carries a palette.
const ColourPageTable* item_list_palette_tables(ItemListBinding* binding);
// Drops the palette tables; the next composed thumbnail builds them again.
void item_list_palettes_drop(ItemListBinding* binding);
// 41487 when the binding knows of a palette or the level's or its exposure column's chain holds
// one, else 0.
Status item_entry_has_palette(ItemListBinding* binding);
