// Plain picture layers decoded and laid onto the frame in one band-parallel pass: each band of
// rows takes every layer in turn, decoding its own rows of the layer's picture from a point
// recorded by an earlier decode of the same data and laying them onto the same rows of the
// frame, so that the workers wake once for all the layers and each band reads only what its
// own thread wrote. A band's rows of each picture are made a picture of their own (a first row
// that repeats a row above the band gets that row's items, no repeat reaches past the band);
// the bands begin only at rows the finished frame stores, so the frame is the one that laying
// the whole pictures on one after another gives, for any cut and any thread count.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "raster/item_starts.h"
#include "raster/runs_compositing.h"

// The one picture data record a layer draws when it is drawn exactly as stored: its item's only
// 'F' record, among the layer's sublayers, not the self-mask, without palette references, and
// checked earlier; null for any other layer. decode_flags as for layer_picture_decode.
AttributeRecord* layer_plain_record(const ColumnLayer* layer, const AttributeRecord* item, MemHandle chain,
                                    uint32_t decode_flags);

// Plain layers waiting to be laid onto the frame, in layer order.
constexpr int32_t kPlainLayersMost = 32;
struct PlainLayer {
  const AttributeRecord* record;  // its picture data, at the frame's size
  RunsKeptOperation kept;         // how it is laid on
  uint32_t mode;                  // its blend mode
};
struct PlainLayers {
  PlainLayer layers[kPlainLayersMost];
  int32_t count;
  bool onto_empty;  // the first one is the first picture of the frame, laid on the background
};

// Lays the layers onto target (width x height) in order, with the target's kept item starts;
// the first one onto an empty target is decoded into it and laid on background by its mode.
// layer is a work picture of the frame's size that ends holding scratch. The decode points of
// the last pictures seen are kept from call to call, checked against a copy of the data each
// time; pictures seen first have theirs recorded (in parallel) before the pass. The bands are
// small enough for the processor's cache, each thread decoding a band's layer rows into a
// picture of its own; on one thread a batch with pictures seen first is laid on whole, one
// layer after another, the decodes recording the points. Without
// memory for the points the layers are laid on one after another on the calling thread; each
// pass takes the thread count that the passes before it found fastest (fewer threads where
// other work holds them back). The same frame any way. Rows the walks wrote out raw
// (item_starts.h) are run-coded again at the end, each band its own.
void layer_bands_compose(const PlainLayers* batch, uint32_t* layer, uint32_t* target, int32_t width,
                         int32_t height, uint32_t background, ItemStarts* starts);
