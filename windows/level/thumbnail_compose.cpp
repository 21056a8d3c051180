// Thumbnails composed from a picture's sublayer blocks, with the level's palette, the tints of
// the colour-usage view and the marking of damaged blocks.
#include "windows/level/thumbnail_compose.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compositor/layer_decode.h"
#include "compositor/palette_tables.h"
#include "compositor/row_bands.h"
#include "foundation/byte_order.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "raster/resize.h"
#include "raster/runs_compositing.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"
#include "scene/scene_record.h"
#include "windows/level/item_list_rows.h"

namespace {

constexpr uint8_t kBlockTag = 'F', kHeaderTag = 'H';
constexpr uint8_t kPaletteTag = 'P', kPaletteSubtag = 101;
constexpr uint8_t kBlockPaletteRefs = 0x40;  // first flag byte: the block holds palette references
constexpr uint32_t kTransparent = 0x0000FFFF;

// The colour-usage view's colours and the single tint, on white or the transparent ground; a
// coloured ground adds its complement (no carry between the bytes, as the sums never overflow
// a byte).
struct ThumbnailTints {
  uint32_t other_page, direct, pen, second, current_page, single;
};
ThumbnailTints thumbnail_tints(uint32_t background) {
  ThumbnailTints t{0xFF405000, 0xFF102060, 0xFF603030, 0xFFC0C0C0, 0xFF004010, 0xFF00C0C0};
  if (background == kTransparent) return t;
  const uint32_t k = ~(background >> 1) & 0x7F7F7F;
  t.other_page += k;
  t.direct += k;
  t.pen += k;
  t.current_page += k;
  t.single |= ~(background >> 2) & 0x3F3F3F;
  return t;
}

// One composition: the picture's size, the decode size and the two work pictures.
struct Composition {
  ItemListBinding* binding;
  const char* name;
  int32_t W, H;    // the stored picture
  int32_t dw, dh;  // the decode size: the target's, never larger than the picture
  uint32_t* picture = nullptr;
  uint32_t* layer = nullptr;
};

int32_t decode_into(const Composition& c, AttributeRecord* block, uint32_t* out, const char* name) {
  const auto* stored = reinterpret_cast<const uint32_t*>(attribute_data(block));
  const int64_t n = block->size / 4;
  if (c.dw == c.W && c.dh == c.H) return picture_decode(stored, out, n, c.W, c.H, name);
  const ScaledDecodeRequest request{c.W, c.H, c.dw, c.dh, 0, 0, c.W, c.H};
  return picture_decode_scaled(&request, stored, out, n, name);
}

// Decodes one block into out. A damaged block is marked (damaged, no longer checked) and shown
// as its readable rows over opaque red; a marked block is decoded without reporting again and
// *palette tells that it is to be drawn without the palette. Answers the stored rows, or 0 when
// they are unknown.
int32_t block_decode(const Composition& c, AttributeRecord* block, uint32_t* out, bool* palette) {
  const bool marked = block->flags & kPictureDamaged;
  *palette = !marked;
  const int32_t rows = decode_into(c, block, out, marked ? nullptr : c.name);
  if (rows >= 0) return rows;
  block->flags = uint8_t((block->flags | kPictureDamaged) & ~kPictureChecked);
  *palette = false;
  runs_put_uniform(out, kDamageRed, c.dw, c.dh);
  const int64_t words = int64_t(c.dw) * c.dh;
  if (auto* readable = static_cast<uint32_t*>(std::malloc(size_t(words) * 4))) {
    fill_words(readable, kTransparent, words);
    const int32_t got = decode_into(c, block, readable, nullptr);
    if (got < 0) readable_rows_keep(readable, c.dw, c.dh, -got - 1);
    runs_over(out, readable, c.dw, c.dh);
    std::free(readable);
  }
  return 0;
}

// Gives a decoded block its colours: the tint layer the colour-usage view (its palette
// references are classified, not resolved); every other block its palette, then the single
// tint while a tint layer is asked for.
void block_colour(const Composition& c, AttributeRecord* block, uint32_t* out, int32_t rows, bool palette,
                  int32_t* tint_layer, const ThumbnailTints& t) {
  ItemListBinding* b = c.binding;
  const bool tinting = b->flags & kBindingTintLayer;
  const int32_t index = (block->subtag >> 3) & 7;
  if (tinting && index == *tint_layer) {
    runcoded_colour_parallel(out, t.other_page, t.direct, b->tint_weights[0], t.pen, b->tint_weights[1], t.second,
                             b->tint_weights[2], t.current_page, c.dw, c.dh, rows);
    *tint_layer = kTintLayerDrawn;
    return;
  }
  if ((block->subtag & kBlockPaletteRefs) && palette)
    picture_palette_apply(block, item_list_palette_tables(b), out, c.dw, c.dh, rows);
  if (tinting) runcoded_colour_parallel(out, 0, t.single, 0, 0, kTransparent, 0, 0, 0, c.dw, c.dh, rows);
}

}  // namespace

ThumbnailCompose thumbnail_compose(ItemListBinding* b, AttributeRecord* item, uint32_t* pixels, int32_t width,
                                   int32_t height, uint32_t background) {
  void* header = item ? attribute_find_simple(item->next, kHeaderTag, 0, nullptr) : nullptr;
  if (!header || attribute_header(header)->size < 4 || width < 1 || height < 1) return ThumbnailCompose::kFailed;
  Composition c{b, reinterpret_cast<const char*>(attribute_data(item)), 0, 0, 0, 0};
  c.W = be16_read(static_cast<const uint8_t*>(header));
  c.H = be16_read(static_cast<const uint8_t*>(header) + 2);
  if (c.W <= 0 || c.H <= 0) return ThumbnailCompose::kFailed;
  // The reduced decode steps at most 256 columns into one.
  c.dw = width >= c.W ? c.W : std::max(width, c.W / 256 + 1);
  c.dh = std::min(height, c.H);
  const int64_t words = int64_t(c.dw) * c.dh;
  c.picture = static_cast<uint32_t*>(std::malloc(size_t(words) * 4));
  c.layer = static_cast<uint32_t*>(std::malloc(size_t(words) * 4));
  if (!c.picture || !c.layer) {
    std::free(c.picture);
    std::free(c.layer);
    return ThumbnailCompose::kFailed;
  }
  const ThumbnailTints tints = thumbnail_tints(background);
  // The tint layer is drawn in the view once per thumbnail: a second block of the same sublayer
  // takes the single tint.
  int32_t tint_layer = b->tint_layer;
  bool drawn = false;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag != kBlockTag || ((b->hidden_layers >> ((r->subtag >> 3) & 7)) & 1)) continue;
    uint32_t* out = drawn ? c.layer : c.picture;
    bool palette = true;
    const int32_t rows = block_decode(c, r, out, &palette);
    block_colour(c, r, out, rows, palette, &tint_layer, tints);
    if (drawn) runcoded_merge(c.picture, c.layer, c.dw, c.dh, r->subtag & 3);
    drawn = true;
  }
  if (drawn) {
    if (c.dw == width && c.dh == height) std::memcpy(pixels, c.picture, size_t(words) * 4);
    else resize_runs(c.picture, pixels, c.dw, c.dh, width, height);
    expand_runs(pixels, width, height);
  }
  std::free(c.picture);
  std::free(c.layer);
  return drawn ? ThumbnailCompose::kComposed : ThumbnailCompose::kEmpty;
}

const ColourPageTable* item_list_palette_tables(ItemListBinding* b) {
  if (!b->palette_built) {
    b->palette_built = true;
    auto* table = static_cast<ColourPageTable*>(std::calloc(1, sizeof(ColourPageTable)));
    if (table && palette_tables_build(b->column, b->xsheet, b->scene, &b->palette_chain, table) == STATUS_OK) {
      b->palette_table = table;
    } else {
      std::free(table);
      if (b->palette_chain) mem4_chain_free(&b->palette_chain);
    }
    if (item_entry_has_palette(b) == STATUS_NONE) b->flags |= kBindingHasPalette;
  }
  return b->palette_table;
}

void item_list_palettes_drop(ItemListBinding* b) {
  std::free(b->palette_table);
  b->palette_table = nullptr;
  if (b->palette_chain) mem4_chain_free(&b->palette_chain);
  b->palette_built = false;
}

Status item_entry_has_palette(ItemListBinding* b) {
  if (b->flags & kBindingHasPalette) return STATUS_NONE;
  ColumnEntry* level = b->column;
  if (!level) return STATUS_OK;
  if (attribute_find_any(level->attributes, kPaletteTag, kPaletteSubtag)) return STATUS_NONE;
  if (level->column && attribute_find_any(level->column->attributes, kPaletteTag, kPaletteSubtag)) return STATUS_NONE;
  return STATUS_OK;
}
