// The file handler 'PNGA': PNG files read into picture items and picture items written as PNG
// through the run-time libpng of the display backend. A written file is encoded whole into
// memory first, then copied to the file block by block. Exists only when libpng loads.
#pragma once
#include <cstdint>

#include "codecs/stepped_picture_store.h"
#include "display/png_glue.h"
#include "files/file_handler.h"
#include "image/pixel_map.h"

constexpr uint32_t kPngCapabilities = 0x04710060;

// Phases of a transfer.
constexpr int32_t kPngReadHeader = 0;
constexpr int32_t kPngReadImage = 1;
constexpr int32_t kPngStore = 2;  // the decoded picture stored in steps
constexpr int32_t kPngRender = 3;
constexpr int32_t kPngFinish = 4;
constexpr int32_t kPngEncodePreset = 5;
constexpr int32_t kPngWriteFile = 6;
constexpr int32_t kPngRelease = 7;
constexpr int32_t kPngEncodeSteps = 8;

// Flags.
constexpr uint32_t kPngPresetAlpha = 0x1;  // preset pixels are written as RGBA, else RGB
constexpr uint32_t kPngCodecLive = 0x2;
constexpr uint32_t kPngStepping = 0x4;  // a kPngEncodeSteps encoding is under way

struct PngHandlerState {
  int32_t fd;
  int32_t phase;
  uint32_t flags;
  uint32_t compression;  // 0 to 255
  int32_t frame_size_word;  // saving: width << 16 | height, 0 for the picture's own size
  HandlerImage image;
  PixelMap pixmap;
  uint8_t head[12];
  struct AttributeRecord* item;
  void* target;
  PngState codec;
  SteppedPictureStore store;
};

// The option record the module fills ("PNG compression:"); the descriptor shows it.
extern HandlerOptions png_handler_options;
extern const FileHandler kPngHandler;

// Writers with pixels of their own keep a PngHandlerState, set fd, flags, compression and
// image (width, height, pixel_count, source, flags, aspect), phase kPngEncodePreset, and call
// the run slot with a transfer whose state is that record: the whole file is encoded and
// written in the one call. Phase kPngEncodeSteps does the same over several calls, each
// bounded in time: 102 while rows are left, the file written by the call that answers 0.
// Phase kPngWriteFile with another fd writes the same bytes again; phase kPngRelease releases
// the codec state and the pixel map.
int32_t png_handler_probe(FileTransfer* transfer);
Status png_handler_create(FileTransfer* transfer);
Status png_handler_run(FileTransfer* transfer);
Status png_handler_destroy(FileTransfer* transfer);
