// Windows device-independent bitmap rows: pictures whose pixels are palette positions (or true
// colours) packed bottom row first as 8 bits with RLE8 or plain, 4 bits with RLE4 or plain,
// 1 bit plain, or 24 bits plain. The record is the BMP handler's state; the AVI writer keeps
// its leading part for its key pictures (mode 4).
#pragma once
#include <cstdint>

#include "codecs/stepped_picture_store.h"
#include "foundation/status.h"
#include "image/pixel_map.h"

struct AttributeRecord;

// Modes of the record: the BMP handler's steps, and the AVI key picture.
constexpr int32_t kDibReadHeader = 0;
constexpr int32_t kDibReadData = 1;
constexpr int32_t kDibDecode = 2;
constexpr int32_t kDibSave = 3;
constexpr int32_t kDibAviKey = 4;
constexpr int32_t kDibSaveGiven = 5;
constexpr int32_t kDibStore = 6;  // the decoded picture stored in steps

// Compressions of the DIB header.
constexpr uint32_t kDibPlain = 0;
constexpr uint32_t kDibRle8 = 1;
constexpr uint32_t kDibRle4 = 2;

struct DibImage {
  int32_t mode;
  uint8_t* packed;    // packed rows, reused while large enough
  uint64_t capacity;  // bytes of packed
  int32_t width, height, pixel_count;
  uint32_t* pixels;   // rows top to bottom; low byte a palette position, or B, G, R bytes
  uint32_t packed_length;
  uint16_t bits;
  uint32_t compression;
  uint32_t colour_count;
  uint32_t palette[256];  // 0x00RRGGBB: blue, green, red, 0 in file order

  // The BMP handler's own fields.
  int32_t fd;
  int32_t render_width, render_height;  // 0: the picture's own size
  uint32_t aspect;
  bool given_run_coded;  // mode 5: the given pixels are run-coded
  AttributeRecord* item;
  void* target;
  uint8_t* read_buffer;
  int64_t read_total, read_left;
  int32_t top_down;      // the file stores its top row first
  uint32_t file_palette_count;
  uint32_t file_palette[256];  // opaque 0xFFRRGGBB colours read from a file
  PixelMap pixmap;       // the decoded or rendered picture
  int32_t rows_decoded;  // reading: the file's rows decoded so far
  SteppedPictureStore store;
};

// Row widths in bytes, padded to a multiple of 4.
inline int64_t dib_row_bytes(int64_t width, int32_t bits) {
  return ((width * bits + 31) / 32) * 4;
}

Status dib_pack8(DibImage* dib);
Status dib_pack4(DibImage* dib);
Status dib_pack1(DibImage* dib);
Status dib_pack24(DibImage* dib);
// Frees the packed buffer.
void dib_release(DibImage* dib);
