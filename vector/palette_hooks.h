// The hook through which the vector shaders reach the fx module's palette tables: a picture
// record that carries palettes of its own is resolved with the fx module's page table built from
// them. The fx module fills the hook when it starts and empties it when it ends; while it is
// empty a record's own palettes are not read and the given table serves, as they are not while
// the fx module is not started.
#pragma once

#include "image/palette_chunk.h"
#include "scene/attribute_chain.h"

struct VectorPaletteHooks {
  // The pages to resolve the picture record item with over table.
  const ColourPageTable* (*picture_tables)(const ColourPageTable* table, AttributeRecord* item);
};

VectorPaletteHooks* vector_palette_hooks();

// Calls the hook, or answers table while it is empty.
const ColourPageTable* hook_picture_palette_tables(const ColourPageTable* table, AttributeRecord* item);
