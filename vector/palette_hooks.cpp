// The palette hook of the vector shaders (see palette_hooks.h).
#include "vector/palette_hooks.h"

namespace {
VectorPaletteHooks g_hooks = {nullptr};
}  // namespace

VectorPaletteHooks* vector_palette_hooks() { return &g_hooks; }

const ColourPageTable* hook_picture_palette_tables(const ColourPageTable* table, AttributeRecord* item) {
  return g_hooks.picture_tables ? g_hooks.picture_tables(table, item) : table;
}
