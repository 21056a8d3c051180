// The file handler 'GIFA': GIF87a and GIF89a files. A picture item is written as a still GIF89a
// with one global colour table; a scene or x-sheet is rendered through the frame compositor into
// an animated GIF (one image per picture change with its delay, transparency, and optionally one
// global palette with frame differencing). Reading loads the first image of a file into a
// picture item, as palette references with the file's colour table.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "formats/gif_animation.h"
#include "formats/gif_lzw.h"
#include "image/colour_reduction.h"
#include "image/pixel_map.h"

struct AttributeRecord;
struct GifAnimation;
struct GifSceneLoad;
struct HandlerImage;

// The writer's options as the file selector offers them. Frame by frame (0x2000000) is among
// them: the writer reads it, so its box is one the user sees and sets for GIF, not a greyed one
// whose state, last chosen for another format, would decide the GIF all the same.
constexpr uint32_t kGifCapabilities = 0xfcf3f863 | kGifRequestFrameByFrame;

// Codec flags.
constexpr uint32_t kGifLocalTableRead = 0x2;
constexpr uint32_t kGifFrameByFrame = 0x8;
constexpr uint32_t kGifKeepTransparency = 0x10;
constexpr uint32_t kGifLetterbox = 0x20;
constexpr uint32_t kGifClappers = 0x80;
constexpr uint32_t kGifDither = 0x100;
constexpr uint32_t kGifXsheetPalette = 0x200;  // reading: the x-sheet has the file's palette
constexpr uint32_t kGifTwoPass = 0x400;
constexpr uint32_t kGifGlobalBuilt = 0x800;
constexpr uint32_t kGifHeadWritten = 0x1000;
constexpr uint32_t kGifCounter = 0x2000;
constexpr uint32_t kGifSafety = 0x4000;
constexpr uint32_t kGifWaveform = 0x8000;
constexpr uint32_t kGifInterlaced = 0x10000;
constexpr uint32_t kGifOddFieldFirst = 0x20000;
constexpr uint32_t kGifKeepIndices = 0x40000;
constexpr uint32_t kGifTransparentActive = 0x80000;
constexpr uint32_t kGifGlobalTable = 0x100000;

// Phases of the run slot.
constexpr int32_t kGifReadGlobalTable = 0;
constexpr int32_t kGifReadNoGlobalTable = 1;
constexpr int32_t kGifReadBlocks = 2;
constexpr int32_t kGifReadImage = 3;
constexpr int32_t kGifWriteSetUp = 5;
constexpr int32_t kGifWriteRun = 6;

// Extension packed byte: transparent index present; disposal methods in bits 2-4.
constexpr uint8_t kGifTransparentBit = 0x01;
constexpr uint8_t kGifDisposeLeave = 1 << 2;
constexpr uint8_t kGifDisposeBackground = 2 << 2;

// A canvas word outside the image of a layered animation picture: it stays clear.
constexpr uint32_t kGifOutside = 0x100;

struct GifCodec {
  int32_t fd;
  int32_t phase;
  int32_t requested_width, requested_height;
  uint32_t flags;
  int32_t table_bits, table_entries;
  int32_t global_count;
  int32_t quality;
  uint8_t packed;           // extension packed byte of the image being written or read
  uint8_t aspect_byte;      // pixel aspect byte, 0 for square pixels
  int32_t delay;            // 1/100 s (writing), frames (reading)
  int32_t centiseconds;     // per frame
  int32_t repeats_left;     // writing: images of the composed hold still to write
  bool composed;            // writing: the compositor has composed its last hold
  uint32_t transparent_index;
  uint8_t background_index;
  uint32_t background_colour;
  AttributeRecord* item;
  void* target;             // the level whose settings apply to a written picture
  GifAnimation* animation;  // the compositor block of an animation
  uint8_t* kept;            // the previous image's indices (two-pass mode and the preview)
  // The image being coded or the canvas being read.
  int32_t width, height;
  int64_t pixel_count;
  uint32_t* pixels;
  PixelMap pixmap;
  uint32_t palette[256];
  int32_t palette_count;
  ColourCensus census;
  bool census_ready;
  GifBytes out;
  // Reading.
  uint8_t previous_packed;  // the previous image's packed byte masked with 0x8C
  int32_t frame_rate;       // frames per second x 256
  HandlerImage* caller;     // the caller's picture buffer, or null
  GifSceneLoad* scene_load; // the scene or x-sheet being filled, or null
  uint32_t screen_palette[256];
  int32_t screen_palette_count;
  GifInput input;
};

extern const FileHandler kGifHandler;

int32_t gif_probe(FileTransfer* transfer);
Status gif_create(FileTransfer* transfer);
Status gif_destroy(FileTransfer* transfer);
Status gif_write(FileTransfer* transfer);
Status gif_preview(FileTransfer* transfer, uint32_t* pixels, int32_t width, int32_t height,
                   uint32_t aspect, int32_t frame);

// The pixel aspect byte of a w x h picture shown at the display aspect fraction f (0 = square):
// round(64 x pixel width / height) - 15, at most 255, and 0 for square or nearly square pixels.
uint8_t gif_aspect_byte(uint32_t fraction, int32_t width, int32_t height);

// Reduces the codec's picture (raw words) to palette indices in the low byte of each word and
// fills palette, table bits and entries, the packed byte's transparent bit and the transparent
// index. 0 or 1000.
Status gif_reduce_image(GifCodec* codec);
// The reading side: the codec's fields from the file head (phase 0 or 1), and one step of the
// run slot in phases 0 to 4.
void gif_read_start(FileTransfer* transfer, GifCodec* codec);
Status gif_read_step(FileTransfer* transfer, GifCodec* codec);
// Reads a colour table of 2^bits entries from the file into the palette and keeps its entry
// count: 0, or the input's error.
Status gif_read_colour_table(GifCodec* codec, int32_t bits);
// The frame aspect fraction of the screen read, its pixel aspect byte applied.
uint32_t gif_frame_aspect(const GifCodec* codec);

// Appends the file head (screen descriptor, global table, comment and, for an animation, the
// loop extension) to the output.
void gif_write_head(GifCodec* codec, bool animation);
// Appends one image (graphic control extension when needed, descriptor, local table, LZW data)
// and writes the output to the file: 0, 1000 or 1008.
Status gif_write_image(GifCodec* codec);
