// Plain picture layers decoded and laid onto the frame in one band-parallel pass: each band of
// rows decodes its own rows of the layer's picture from a point recorded by an earlier whole
// decode of the same data, then lays them onto the same rows of the frame, so that a layer's
// decode and merge both scale with the cores and each band reads only what its own thread wrote.
// Bands are cut only at rows stored in both pictures: the walk over such a band alone gives
// exactly the rows the walk over the whole picture gives, for any cut.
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

// Lays the picture of record (width x height) onto target by kept, with the target's kept item
// starts, through layer (a work picture of the same size that ends holding scratch). The data's
// decode points are kept from call to call for the last pictures seen, checked against a copy of
// the data each time; a picture seen first is decoded whole (recording its points) and laid on
// by one walk, as are the layers after a pass that waited long for threads held back by other
// work. False when it did nothing: a single thread, or no memory for the points.
bool layer_bands_compose(const AttributeRecord* record, uint32_t* layer, uint32_t* target, int32_t width,
                         int32_t height, RunsKeptOperation kept, ItemStarts* starts);

// The first picture of an empty target: record decoded into target (width x height) and laid on
// the background by mode (a mode with a kept operation), in the same band pass, the target's
// kept item starts begun afresh with its repeated rows known; layer is scratch as above.
bool layer_bands_first(const AttributeRecord* record, uint32_t* layer, uint32_t* target, int32_t width,
                       int32_t height, uint32_t background, uint32_t mode, ItemStarts* starts);
