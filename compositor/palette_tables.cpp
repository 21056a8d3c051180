// Colour pages of the compositor's context, entries and layers, of other users' scopes, and of a
// picture's own palettes; the band-parallel resolution of a picture through them.
#include "compositor/palette_tables.h"

#include <cstdlib>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "compositor/fx_state.h"
#include "compositor/row_bands.h"
#include "raster/palette_references.h"
#include "scene/movie_record.h"

namespace {

constexpr uint8_t kPaletteTag = 'P';
constexpr uint8_t kPaletteSubtag = 101;
constexpr uint8_t kOwnPalettesBit = 0x80;  // header byte 6 of a picture record
constexpr uint64_t kPageBlockBytes = 4 + 256 * 4;

bool is_palette(const AttributeRecord* record) {
  return record->tag == kPaletteTag && record->subtag == kPaletteSubtag && record->size >= 1;
}

// The default page when the fx module runs without its record (a test, a tool): opaque black.
uint32_t* default_page() {
  static uint32_t fallback[256];
  if (FxState* state = fx_state()) return state->default_page;
  if (fallback[0] != kOpaqueBlack) {
    for (uint32_t& word : fallback) word = kOpaqueBlack;
  }
  return fallback;
}

// A new colour page chained at the holder's head; null without memory.
uint32_t* page_block_new(MemHandle* holder) {
  MemHandle handle = 0;
  auto* block = static_cast<uint32_t*>(mem4_alloc(kPageBlockBytes, &handle));
  if (!block) return nullptr;
  block[0] = *holder;
  *holder = handle;
  return block + 1;
}

// The palette's colours into the page, opaque black after them (a damaged record gives none).
void page_fill(uint32_t* page, const AttributeRecord* record) {
  const int32_t count = palette_chunk_read(reinterpret_cast<const uint8_t*>(record), page, nullptr, nullptr);
  for (int32_t i = count; i < 256; ++i) page[i] = kOpaqueBlack;
}

uint8_t page_number(AttributeRecord* record) { return attribute_data(record)[0]; }

// Where the pages of one read come from: blocks chained at a holder, or the fx module's page
// buffers, reused in order and grown on its own block chain.
struct PageSource {
  MemHandle* holder;  // null: the fx module's buffers
  int32_t next_slot;

  uint32_t* take() {
    if (holder) return page_block_new(holder);
    FxState* state = fx_state();
    if (next_slot >= kFxPageBufferSlots - 1) return nullptr;
    uint32_t*& slot = state->page_buffers[next_slot];
    if (!slot) slot = page_block_new(fx_page_block_chain());
    if (!slot) return nullptr;
    next_slot += 1;
    return slot;
  }
};

// Reads one record into the table: an existing page of this table is overwritten, a missing one
// is taken from the source. False when no page could be had.
bool palette_read(AttributeRecord* record, ColourPageTable* table, PageSource* source) {
  uint32_t*& page = table->pages[page_number(record)];
  if (!page) page = source->take();
  if (!page) return false;
  page_fill(page, record);
  return true;
}

// Reads the palettes of one scope's chain in chain order, then resolves the links against the
// fallback. A page that cannot be had ends the scope; the pages read so far stay.
void scope_read(MemHandle chain, ColourPageTable* table, MemHandle* holder,
                const ColourPageTable* fallback) {
  PageSource source{holder, 0};
  for (AttributeRecord* record = attribute_record(chain); record; record = attribute_record(record->next)) {
    if (is_palette(record) && !palette_read(record, table, &source)) break;
  }
  resolve_linked_colours(table, fallback);
}

bool chain_has_palettes(MemHandle chain) {
  for (AttributeRecord* record = attribute_record(chain); record; record = attribute_record(record->next)) {
    if (is_palette(record)) return true;
  }
  return false;
}

// Every missing page is the fallback's page of that number, or the default page.
void pages_complete(ColourPageTable* table, const ColourPageTable* fallback) {
  for (int p = 0; p < 256; ++p) {
    if (table->pages[p]) continue;
    table->pages[p] = fallback && fallback->pages[p] ? fallback->pages[p] : default_page();
  }
}

void table_clear(ColourPageTable* table) { std::memset(table, 0, sizeof *table); }

MemHandle movie_chain(const SceneRecord* scene) { return scene && scene->movie ? scene->movie->attributes : 0; }

void entry_layers_reload(CompositorEntry* entry) {
  mem4_chain_free(&entry->layer_palette_chain);
  for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) column_layer_palettes_load(layer);
}

}  // namespace

void compositor_palettes_load(CompositorContext* context) {
  // Every entry and layer page table is rebuilt below, so none keeps a pointer into the pages
  // freed here.
  for (CompositorEntry* entry = context->entries; entry; entry = entry->next) {
    if (!(entry->flags & kEntryPalettesLoaded)) continue;
    mem4_chain_free(&entry->palette_chain);
    entry->flags &= ~kEntryPalettesLoaded;
  }
  mem4_chain_free(&context->palette_chain);
  ColourPageTable* pages = page_table_of(context->palette_tables);
  table_clear(pages);
  context->flags |= kContextPalettesLoaded;
  if (context->movie) scope_read(context->movie->attributes, pages, &context->palette_chain, nullptr);
  pages_complete(pages, nullptr);
  for (CompositorEntry* entry = context->entries; entry; entry = entry->next) {
    entry_palettes_load(context, entry);
    entry_layers_reload(entry);
  }
}

void entry_palettes_load(CompositorContext* context, CompositorEntry* entry) {
  mem4_chain_free(&entry->palette_chain);
  ColourPageTable* pages = page_table_of(entry->palette_tables);
  table_clear(pages);
  entry->flags |= kEntryPalettesLoaded;
  const ColourPageTable* outer = page_table_of(context->palette_tables);
  if (XsheetRecord* xsheet = entry->xsheet) {
    if (xsheet->scene) scope_read(xsheet->scene->attributes, pages, &entry->palette_chain, outer);
    scope_read(xsheet->attributes, pages, &entry->palette_chain, outer);
  }
  pages_complete(pages, outer);
}

void column_layer_palettes_load(ColumnLayer* layer) {
  CompositorEntry* entry = layer->entry;
  ColumnEntry* level = layer->level;
  const MemHandle column_chain = level && level->column ? level->column->attributes : 0;
  const bool from_column = chain_has_palettes(column_chain);
  const bool from_level = level && chain_has_palettes(level->attributes);
  if (!entry || (!from_column && !from_level)) {
    std::free(layer->palette_table);
    layer->palette_table = nullptr;
    return;
  }
  if (!layer->palette_table) {
    layer->palette_table = static_cast<const uint32_t**>(std::malloc(sizeof(ColourPageTable)));
    if (!layer->palette_table) return;
  }
  ColourPageTable* table = page_table_of(layer->palette_table);
  table_clear(table);
  const ColourPageTable* outer = page_table_of(entry->palette_tables);
  if (from_column) scope_read(column_chain, table, &entry->layer_palette_chain, outer);
  if (from_level) scope_read(level->attributes, table, &entry->layer_palette_chain, outer);
  pages_complete(table, outer);
}

void compositor_palettes_reload(CompositorContext* context) {
  for (CompositorEntry* entry = context->entries; entry; entry = entry->next) {
    mem4_chain_free(&entry->palette_chain);
    mem4_chain_free(&entry->layer_palette_chain);
    entry->flags &= ~kEntryPalettesLoaded;
  }
  mem4_chain_free(&context->palette_chain);
  context->flags &= ~kContextPalettesLoaded;
  compositor_palettes_load(context);
}

Status palette_tables_build(ColumnEntry* level, XsheetRecord* xsheet, SceneRecord* scene,
                            MemHandle* holder, ColourPageTable* table) {
  if (level) xsheet = level->xsheet;
  if (xsheet) scene = xsheet->scene;
  if (!level && !xsheet && !scene) return STATUS_DENIED;
  table_clear(table);
  const MemHandle scopes[] = {
      movie_chain(scene),
      scene ? scene->attributes : 0,
      xsheet ? xsheet->attributes : 0,
      level && level->column ? level->column->attributes : 0,
      level ? level->attributes : 0,
  };
  for (MemHandle chain : scopes) {
    if (chain) scope_read(chain, table, holder, nullptr);
  }
  pages_complete(table, nullptr);
  return STATUS_OK;
}

const ColourPageTable* picture_palette_tables(const ColourPageTable* table, AttributeRecord* item) {
  FxState* state = fx_state();
  if (!(item->subtag & kOwnPalettesBit) || !state) return table;
  ColourPageTable* own = &state->page_table;
  table_clear(own);
  PageSource source{nullptr, 0};
  for (AttributeRecord* record = attribute_record(item->next); record; record = attribute_record(record->next)) {
    if (!is_palette(record) || !palette_read(record, own, &source)) break;
  }
  resolve_linked_colours(own, table);
  pages_complete(own, table);
  return own;
}

uint32_t picture_palette_resolve(ColumnLayer* layer, AttributeRecord* item, uint32_t* picture,
                                 int32_t width, int32_t height, int32_t stored_rows) {
  const ColourPageTable* layer_pages =
      page_table_of(layer->palette_table ? layer->palette_table : layer->entry->palette_tables);
  const ColourPageTable* pages = picture_palette_tables(layer_pages, item);
  row_bands_launch(picture, width, height, stored_rows, [&](uint32_t* first, int32_t rows) {
    runs_resolve_palette(first, pages, width, rows);
  });
  return item->next;
}
