// Palette colour tables: painted pictures hold palette references (strength, page, index), and
// before a picture is composed each reference becomes the colour of that index in the colour
// page of that page number. Colour pages come from the palette records ('P' 101, the first data
// byte the page number) of the movie, the scene, the x-sheet, the level's exposure column, the
// level and the picture itself; an inner scope overrides an outer one page by page.
//
// A colour page is a handle-memory block of 1,028 bytes: the handle of the next block of its
// chain, then 256 colour words (a palette of c colours fills the first c, the rest are opaque
// black). After a load no page pointer of a table is null: missing pages are those of the
// scope around (context, then entry, then layer), down to the fx module's default page.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "image/palette_chunk.h"
#include "scene/attribute_chain.h"

// The 256 page pointers the compositor's records keep, as the table the palette operations take.
static_assert(sizeof(ColourPageTable) == 256 * sizeof(uint32_t*));
inline ColourPageTable* page_table_of(const uint32_t** pages) { return reinterpret_cast<ColourPageTable*>(pages); }

// The context's pages from the movie, then every entry's (and their layers', when built); sets
// the context's palettes-loaded flag.
void compositor_palettes_load(CompositorContext* context);
// The entry's pages from its scene and x-sheet over the context's; sets the entry's flag.
void entry_palettes_load(CompositorContext* context, CompositorEntry* entry);
// The layer's pages from its level's exposure column and level over the entry's; no table of
// its own (the entry's pages serve) when neither carries palettes or no table can be had.
void column_layer_palettes_load(ColumnLayer* layer);
// Frees every page of the context, its entries and their layers, and loads them all again.
void compositor_palettes_reload(CompositorContext* context);

// Resolves the palette references of a run-coded picture through the layer's pages (the
// entry's when it has none), or through the picture record's own palettes over them;
// band-parallel. stored_rows is the decoder's count, or 0 or less when unknown. Answers the
// record's first word (its next handle).
uint32_t picture_palette_resolve(ColumnLayer* layer, AttributeRecord* item, uint32_t* picture,
                                 int32_t width, int32_t height, int32_t stored_rows);

// Fills the table with the pages of the widest scope given: with a level the movie, scene,
// x-sheet, exposure column and level; with an x-sheet the movie, scene and x-sheet; with a scene
// the movie and scene. Blocks chain at holder. 0, or 14 when nothing is given.
Status palette_tables_build(ColumnEntry* level, XsheetRecord* xsheet, SceneRecord* scene,
                            MemHandle* holder, ColourPageTable* table);

// The pages to resolve a picture record with: the given table when the record carries no
// palettes of its own, else the fx module's page table built from them over the given table
// (over the default page when none is given). While the fx module is not started a record's own
// palettes are not read and the given table serves.
const ColourPageTable* picture_palette_tables(const ColourPageTable* table, AttributeRecord* item);
