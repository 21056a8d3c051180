// The picture store that image readers end in: a decoded picture, turned into pixel words and
// run-coded, is encoded and stored as one layer ('F' record) of a picture item, after a header
// ('H') made on the first store and before older layers of a lower or equal number. Beside it
// the two buffer helpers readers use first: filling every word with one value, and turning
// decoded source values (palette indices, HAM codes, packed colours, masked values) into pixel
// words.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct AttributeRecord;
struct FileTransfer;

// The picture a reader decoded.
struct StoreImage {
  uint32_t* pixels;  // width x height words; after a store it holds the stored words
  int32_t width;
  int32_t height;
  int64_t pixel_count;  // words the fill and the conversion treat
  uint32_t true_colour;  // set by picture_buffer_convert: 1 colours, 0 palette references
  const uint32_t* colour_registers;  // HAM: colour register 0 first (16 or 64 of them)
};

// Data subtag of an 'F' record.
constexpr uint8_t kLayerKindMask = 0x03;     // 0 the picture itself, else a layer
constexpr uint8_t kLayerNumberShift = 3;     // bits 3-5
constexpr uint8_t kLayerPaletteFollows = 0x80;
// Header byte 6 flag: the picture has layers.
constexpr uint8_t kHeaderHasLayers = 0x10;

// Source kinds of picture_buffer_convert.
enum PictureSourceKind : uint32_t {
  kSourceHam6 = 2,
  kSourcePage1 = 3,
  kSourcePage0 = 4,
  kSourceHam8 = 5,
  kSourceRgb4 = 6,
  kSourceRgb8 = 7,
  kSourcePage1Masked = 8,
  kSourceRgb4Masked = 10,
  kSourceRgb8Masked = 11,
};

// The square-pixel aspect fraction of a w x h picture.
uint32_t square_aspect(int64_t width, int64_t height);

// Stores the run-coded picture of image into item as a layer with the data subtag; colours and
// count give the palette attribute when the subtag's bit 7 asks for one; aspect is written only
// when the header is made. stored_size 0 packs and encodes the buffer in place, else it is the
// number of stored words the buffer already holds. Answers 0, 1000, or 1004 (not a picture
// item, a header of another size, a broken chain, or a size the run-coded form cannot hold).
Status picture_store_image(StoreImage* image, AttributeRecord* item, const uint32_t* colours,
                           int32_t colour_count, uint8_t subtag, uint32_t aspect,
                           int64_t stored_size);
void picture_buffer_fill(StoreImage* image, uint32_t value);
// Converts the pixel-count words in place by the low byte of kind and sets the colour flag.
void picture_buffer_convert(StoreImage* image, uint32_t kind);

// The background a writer renders a picture over: the colour of the target level's picture
// settings ('P', 100; bytes 4 to 6 red, green, blue), opaque, or the fallback without them.
uint32_t level_background(void* target, uint32_t fallback);

// The checks every picture handler's create makes: the request is for an item or a picture
// (else 14), it names an item (else 1004) of kind 'P', or a new item (kind 0) on a load (else
// 14). Answers 0 with the item.
Status picture_transfer_check(const FileTransfer* transfer, AttributeRecord** item);
