// Decoding a layer's picture for composing: the picture data records of a picture item, one a
// sublayer, decoded and put over one another, palette references resolved, the self-mask
// applied. A record decoded once in this run with damage checks takes the fast decoder
// afterwards; damaged data is drawn on opaque red, logged once and shown in the render error
// window. Also the probe test of one pixel and the self-mask rule.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "image/picture_data.h"

constexpr uint32_t kDamageRed = 0xFFFF0000;
constexpr uint32_t kPixelNotVisible = 41487;

// The width, height and aspect fraction of the header 'H' of a picture's attribute chain; false
// without a usable header.
bool picture_chain_size(MemHandle chain, int32_t* width, int32_t* height, uint32_t* aspect);

// Decodes one picture data record into destination (width x height, or the reduced size of a
// scaled request). A record without its checked bit is checked and gets the bit; damage marks
// the record damaged and not checked, reports it (once per record) and decodes what can be read
// over damage_fill. Answers the stored-row count, 0 or more.
int32_t picture_record_decode(CompositorContext* context, CompositorEntry* entry,
                              AttributeRecord* item, AttributeRecord* record, uint32_t* destination,
                              int32_t width, int32_t height, const ScaledDecodeRequest* scaled,
                              uint32_t damage_fill);

// How layer_picture_decode puts a picture together. kDecodeChannelAlpha: the layer takes its
// alpha from a colour channel, so self-mask mode 0 (the multiply) applies too. kDecodeAccumulate:
// later sublayers only add their alpha to the first (a mask or strength picture, whose colours
// stay the first sublayer's); without it they are put over it, in linear light for blend kind 1.
constexpr uint32_t kDecodeChannelAlpha = 0x1;
constexpr uint32_t kDecodeAccumulate = 0x2;

// Keeps the well-formed rows at the top of a picture a damaged decode stopped in, at most the
// stored rows it finished (a decoder's negative answer is -finished - 1), and makes every row
// from the first broken one transparent.
void readable_rows_keep(uint32_t* words, int32_t width, int32_t height, int32_t finished);

// The layer's picture from the attribute chain of its item: its drawn sublayers into picture,
// the self-mask sublayer applied (modes 0x08 and 0x80; mode 0 only with kDecodeChannelAlpha),
// with scratch as the second map. A remap item ('X') gives its first record alone, alpha of 128
// or more made opaque when the record is of blend kind 2; damaged data there is drawn over the
// transparent picture. Answers 0, 1000 when scratch cannot be reserved (context
// marked), or 41487 when the context was aborted; *drawn tells whether any sublayer was drawn.
Status layer_picture_decode(CompositorContext* context, CompositorEntry* entry, ColumnLayer* layer,
                            AttributeRecord* item, MemHandle chain, uint32_t* picture, PixelMap* scratch,
                            int32_t width, int32_t height, const ScaledDecodeRequest* scaled,
                            uint32_t decode_flags, bool* drawn);

// The attribute chain a layer (or mask level) draws its item from. A layer holds a use of its
// full picture when exactly one of its keep bit and the context's full-picture flag is set, and
// then draws from the picture's own chain; any other draws from the proxy chain, dropping a use
// it held of this very picture.
MemHandle layer_picture_chain(CompositorContext* context, CompositorEntry* entry, ColumnLayer* layer,
                              AttributeRecord* item);
// True when layer_picture_chain for this layer and item would take or drop a use of a picture
// (which may swap a picture's data in or out).
bool layer_picture_holding_changes(const CompositorContext* context, const ColumnLayer* layer,
                                   const AttributeRecord* item);

// 0 when the pixel at (x, y) has a non-zero alpha byte, 41487 when it is transparent or lies
// outside the picture.
uint32_t runs_pixel_visible(const uint32_t* picture, int32_t x, int32_t y, int32_t width,
                            int32_t height);

// Applies a self-mask picture by its mode: 8 alpha mask (alternate), 0x80 alpha mask, any other
// mode multiply.
void runs_self_mask(uint32_t* picture, const uint32_t* mask, int32_t width, int32_t height,
                    uint32_t mode);
