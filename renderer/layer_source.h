// What the mask-column and picture-level passes read of a column layer: the picture it shows
// (full picture or proxy, its size and aspect fraction, its blocks), its blocks decoded into
// Pixel16, and its placement from the records the level transform fills.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "renderer/picture_tilt.h"
#include "renderer/pixel16.h"
#include "renderer/placement.h"

// The item a layer shows and the chain its picture is read from.
struct LayerSource {
  AttributeRecord* item;         // the item's head record
  MemHandle chain;               // full picture or proxy
  AttributeRecord* header;       // the 'H' record
  AttributeRecord* first_block;  // the first 'F' record
  int64_t width, height, aspect;  // aspect made safe to divide by
  bool morph;                     // a morph item ('X'), else a picture ('P')
};

// Flags byte of a block ('F' record subtag): mode, sublayer number, palette references.
inline uint32_t block_mode(const AttributeRecord* block) { return block->subtag & 3; }
inline uint32_t block_sublayer(const AttributeRecord* block) { return (block->subtag >> 3) & 7; }
inline bool block_has_palette(const AttributeRecord* block) { return (block->subtag & 0x40) != 0; }

// The chain the layer draws from: the full picture, whose use the layer keeps between frames
// while it is shown, or the proxy. The context's swap flag picks the full picture for layers
// without the proxy bit, and the other way round.
MemHandle layer_source_chain(CompositorContext* ctx, CompositorEntry* entry, ColumnLayer* layer,
                             AttributeRecord* item);
// The item's head when the layer shows a picture or a morph, else null.
AttributeRecord* layer_shown_item(const ColumnLayer* layer);
// Chooses the full picture or the proxy (the layer keeps its use of the full picture between
// frames), reads the header and finds the first block. False when the item has no usable header
// or no block: the layer is passed over.
bool layer_source_open(CompositorContext* ctx, CompositorEntry* entry, ColumnLayer* layer, LayerSource* source);

// Sets 32-bit words `n` of a map for a width x height picture of `words_per_pixel` words and
// reserves it: the buffer, or null (context marked out of memory) when the size is too large to
// render or no memory can be had.
uint32_t* render_map_reserve(CompositorContext* ctx, PixelMap* map, int64_t width, int64_t height,
                             int64_t words_per_pixel);

// Decodes one block of the source into `out` (room for width x height Pixel16): decoded with the
// damage checks (a damaged block shows opaque red where data is missing, with one message),
// palette references resolved, expanded and widened to Pixel16 in place.
void layer_block_decode16(CompositorContext* ctx, CompositorEntry* entry, ColumnLayer* layer,
                          const LayerSource& source, AttributeRecord* block, Pixel16* out);
// The same up to the expanded 32-bit words (for a matte block).
void layer_block_decode32(CompositorContext* ctx, CompositorEntry* entry, ColumnLayer* layer,
                          const LayerSource& source, AttributeRecord* block, uint32_t* out);
// Decodes a morph's code map into `out` in run-coded form; a damaged map becomes the uniform
// transparent picture and raises the damaged-picture message.
void morph_codes_decode(CompositorContext* ctx, CompositorEntry* entry, const LayerSource& source, uint32_t* out);

// The blocks of a layer's picture that show and the one set aside as its matte, by the layer's
// visible-sublayer mask and matte byte (0x80 matte, 0x08 inverted matte, 0x88 every block shown).
// Blocks of the matte's sublayer number never show unless the byte is 0x88.
struct LayerBlocks {
  AttributeRecord* first;  // the first block that shows, or null
  AttributeRecord* matte;
  bool matte_missing;  // a matte is asked for (0x80) and the picture has none
};
// `last_matte`: when several blocks match the matte's sublayer the last one is taken, else the
// first.
void layer_blocks_choose(const ColumnLayer* layer, const LayerSource& source, bool last_matte, LayerBlocks* blocks);
// The shown block after `block` in chain order, or null.
AttributeRecord* layer_block_next(const ColumnLayer* layer, AttributeRecord* block);

// True when the layer passes the cross-fade rule: outside the entry's cross-fade groups always,
// inside them only for a rendered group it belongs to.
bool layer_crossfade_passes(const CompositorEntry* entry, const ColumnLayer* layer, int32_t group);
bool group_sets_meet(const uint32_t* a, const uint32_t* b);

// The focus mode of a layer's unfocus: bits 0-1 its "Fine unfocus" grade, 4 outline peel, 8 in
// squared light (its own flag or "Linear space unfocus"); a quality whose grade is higher than
// the layer's replaces it, its other bits are OR'ed in.
uint32_t layer_focus_mode(const CompositorEntry* entry, const ColumnLayer* layer, uint8_t quality);
// True when a flag effect of flags A (or B with `in_b`) reaches the layer's groups.
bool layer_flag_effect(const CompositorEntry* entry, const ColumnLayer* layer, uint64_t bit, bool in_b,
                       const GroupSet& set);

// The "Fade" value of a layer: as the layer's opacity value, except that group 0 (the group of
// every shown level) never takes a fade, as at normal quality.
uint32_t layer_fade_value(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags,
                          uint32_t ease);

// The records of a layer's placement: centre and axes written into a Placement, and the tilt
// and rays records when the level transform gives them.
struct LayerGeometry {
  bool tilt_valid, rays_valid;
  TiltRecord tilt;
  double rays[4];
};
// Runs the level transform for the layer (the full placement when its groups are moved or a 3D
// position or transpose forces it, else the base record; the pegbar and secondary parts the
// full placement asks for), writes the layer's centre and axes into `placement` from them, the
// pegbar line and the placement option byte, and fills the tilt (with `want_tilt`) and rays
// (with `want_rays`) records when the layer carries them.
void layer_geometry_compute(CompositorContext* ctx, CompositorEntry* entry, ColumnLayer* layer,
                            const LayerSource& source, uint32_t skip_mask, int32_t group, bool want_tilt,
                            bool want_rays, Placement* placement, LayerGeometry* geometry);
