// Picture conversion: the stored layers of a picture item turned into one 32-bit picture of a
// chosen size. A conversion context is prepared once (its colour pages gathered from the
// level, x-sheet, scene and movie), handed to picture_to_pixmap for every picture and freed at
// the end; it keeps its destination and size between calls, so a writer converting a sequence
// into one buffer allocates once.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"
#include "image/palette_chunk.h"
#include "image/pixel_map.h"
#include "raster/resample.h"

struct AttributeRecord;
struct ColumnEntry;
struct ScaledDecodeRequest;
struct XsheetRecord;
struct SceneRecord;

// Context flags.
constexpr uint32_t kPictureIoRunCoded = 0x8;     // deliver the output run-coded
constexpr uint32_t kPictureIoStep = 0x10;        // step mode: one layer per call
constexpr uint32_t kPictureIoComposeOver = 0x20;  // compose over what the destination holds
constexpr uint32_t kPictureIoQuality = 0x800;    // full decode, area averaging, filtered maps
constexpr uint32_t kPictureIoKeptFlags = 0x810;  // what a derived-size conversion keeps
// Layer options: bits 3-10 the visible layer indexes 0-7.
constexpr uint32_t kPictureIoAllLayers = 0x7F8;
constexpr uint32_t kPictureIoWideSet = 0x80000000u;
// Mask byte: no mask layer; the mask modes; the mask layer's index in the low three bits.
constexpr uint8_t kPictureIoNoMask = 0x88;
constexpr uint8_t kPictureIoMaskAlpha = 0x80;
constexpr uint8_t kPictureIoMaskAlphaAlt = 0x08;
constexpr uint8_t kPictureIoMaskMultiply = 0x00;
// The background word that means none (the transparent pixel).
constexpr uint32_t kPictureIoNoBackground = 0x0000FFFF;
// The background of writers whose files keep no transparency, when the level names none.
constexpr uint32_t kPictureIoWhiteBackground = 0xFFFFFFFF;

struct PictureIoContext {
  uint32_t* buffer;       // the output picture
  int32_t width, height;  // output size; 0 derives it from the picture
  int64_t pixel_count;
  AttributeRecord* saved_layer;  // step mode: the next layer to convert, or none
  uint32_t layer_options;        // bits 3-10 visible layers; in step mode the last layer's flags
  const ColourPageTable* pages;  // the page table palette references resolve through, or none
  uint32_t* destination;         // where the output goes; preset, it keeps width and height
  uint32_t flags;
  PixelMap pixmap;               // the context's own picture buffer
  MemHandle colour_chain;        // handle-memory blocks holding the gathered pages
  ColourPageTable page_table;
  // Asked before a layer is decoded at a reduced size by an owner that decodes big pictures
  // ahead in steps of its own: answers the stored-row count of its decode of this layer for this
  // request, written into destination, or -1 when the layer is decoded here. Null: every layer
  // is decoded here.
  int32_t (*decode_supply)(PictureIoContext* context, AttributeRecord* layer,
                           const ScaledDecodeRequest* request, uint32_t* destination);
  void* supply_data;
};

// Prepares the context: no destination, derived size, the colour pages of the level (else the
// x-sheet, else the scene) and everything around it; none given leaves the context without
// pages. Answers 0.
Status picture_io_context_init(PictureIoContext* context, ColumnEntry* level, XsheetRecord* xsheet,
                               SceneRecord* scene);
// Releases the pixel map and the gathered pages.
void picture_io_context_free(PictureIoContext* context);

// Converts the picture item (its head record; the name follows the head) into the context. map
// receives a derived-size output and may be null when the destination is set. aspect, when
// given, holds the requested aspect fraction (0 the picture's own) and receives the picture's
// own. background 0x0000FFFF is none. mask: see the mask constants. affine: a map whose three
// corners place the picture in a preset destination, or null. Answers 0; 14 without a header
// or a layer; 1000 when memory runs out.
Status picture_to_pixmap(PictureIoContext* context, PixelMap* map, AttributeRecord* item, uint32_t* aspect,
                         uint32_t background, uint8_t mask, const ResampleRequest* affine);

// Resolves the palette references of one decoded layer (run-coded, width x height): through the
// layer's own palettes over the default table when its flag byte has bit 7, else through the
// default table; without either through the blank page. Answers the handle after the layer and
// its palette records (0 without a record).
MemHandle picture_palette_apply(AttributeRecord* layer, const ColourPageTable* defaults, uint32_t* picture,
                                int32_t width, int32_t height, int32_t stored_rows);

// A picture item converted for a writer: raw words in map, at the requested size (both non-zero)
// or the picture's display size, over the background (0x0000FFFF none), with the colour pages
// of the level `target` (may be null).
struct RenderedPicture {
  uint32_t* pixels;
  int32_t width, height;
  uint32_t aspect;  // the picture's own aspect fraction
};
Status picture_render_for_writer(PixelMap* map, AttributeRecord* item, void* target, int32_t frame_size_word,
                                 uint32_t background, RenderedPicture* out);
