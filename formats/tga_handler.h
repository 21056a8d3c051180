// The file handler 'TRGA': Truevision Targa files, colour-mapped, true-colour and grey, raw or
// run-length coded, with any origin and interleave, read into picture items; picture items
// written as grey or true colour, with or without alpha, raw or run-length coded. Frame writers
// fill a TgaImage in mode 4 and call tga_encode, then write the output buffer themselves.
#pragma once
#include <cstdint>

#include "codecs/stepped_picture_store.h"
#include "files/file_handler.h"
#include "image/pixel_map.h"

constexpr uint32_t kTgaCapabilities = 0x04710060;

// Modes of the record.
constexpr int32_t kTgaReadHeader = 0;
constexpr int32_t kTgaReadData = 1;
constexpr int32_t kTgaEncode = 2;
constexpr int32_t kTgaWrite = 3;
constexpr int32_t kTgaEncodeGiven = 4;
constexpr int32_t kTgaStore = 5;  // the read picture stored in steps

// Image types and descriptor bits.
constexpr uint8_t kTgaRunLength = 8;
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaGrey = 3;
constexpr uint8_t kTgaAlphaBits = 0x0F;
constexpr uint8_t kTgaRightToLeft = 0x10;
constexpr uint8_t kTgaTopLeft = 0x20;

struct AttributeRecord;

struct TgaImage {
  int32_t fd;
  int32_t mode;
  int32_t render_width, render_height;  // 0: the picture's own size
  uint32_t aspect;
  uint8_t type;        // as in the header
  uint8_t descriptor;
  int32_t depth;       // bits a pixel; 0 on a save: chosen by the encoder
  AttributeRecord* item;
  void* target;
  uint8_t* output;     // encoded pixel data
  int64_t output_length, output_written;
  uint32_t page;       // colour-map page value (256: palette page 1)
  // The picture: width, height, pixel count, raw words; run_coded for a given run-coded one.
  int32_t width, height;
  int64_t pixel_count;
  uint32_t* pixels;
  bool run_coded;
  PixelMap pixmap;
  // Reading: pixels done, the packet being decoded and the bytes of a pixel gathered so far.
  int64_t done;
  int32_t packet_left;
  bool packet_run;
  uint8_t gathered[4];
  int32_t gathered_count;
  uint8_t requested_bits;  // low 3 bits of the type asked for
  uint8_t id_length;
  uint8_t map_type;
  uint16_t map_length;
  uint8_t map_entry_bits;
  uint32_t colour_map[256];
  bool cut_short;  // the pixel data ended early
  SteppedPictureStore store;
};

extern HandlerOptions tga_tiff_options;  // "Compressed", shared by the Targa and TIFF handlers
extern const FileHandler kTgaHandler;

int32_t tga_probe(FileTransfer* transfer);
Status tga_create(FileTransfer* transfer);
Status tga_destroy(FileTransfer* transfer);
Status tga_main(FileTransfer* transfer);
// Encodes the picture into the output buffer and writes the header to the descriptor.
Status tga_encode(TgaImage* tga);
// Writes the header (and the image ID when the encoder chose the type): 0 or 1008.
Status tga_write_header(TgaImage* tga);
