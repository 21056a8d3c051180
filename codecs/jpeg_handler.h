// The file handler 'JPEG': JPEG/JFIF files read into picture items through the program's own
// decoder (baseline, extended and progressive; damaged files keep what was decoded) and picture
// items written as baseline JFIF by its own encoder. The state wraps the decoder's record.
#pragma once
#include <cstdint>

#include "codecs/jpeg_state.h"
#include "files/file_handler.h"
#include "image/pixel_map.h"

constexpr uint32_t kJpegCapabilities = 0x00710060;
// Blocks decoded in one run call before the handler reports progress.
constexpr uint32_t kJpegStepBlocks = 510;

// Handler phases besides the decoder's own (0 headers, 1 scan, 2 done, 8 failed).
constexpr int32_t kJpegPhaseSaveRender = 4;
constexpr int32_t kJpegPhaseSaveEncode = 5;

struct JpegHandlerState {
  int32_t fd;
  int32_t phase;
  JpegState* decoder;       // loading
  struct AttributeRecord* item;
  void* target;             // saving: the level whose settings apply
  int32_t quality;
  int32_t frame_size_word;  // saving: width << 16 | height, 0 for the picture's own size
  uint32_t aspect;
  uint32_t background;
  int32_t width, height;    // saving: the rendered picture
  uint32_t* pixels;
  PixelMap pixmap;          // saving: the rendered picture
};

// The option record the module fills ("JPEG quality:"); the descriptor shows it.
extern HandlerOptions jpeg_handler_options;
extern const FileHandler kJpegHandler;

int32_t jpeg_probe(FileTransfer* transfer);
Status jpeg_create(FileTransfer* transfer);
Status jpeg_main(FileTransfer* transfer);
Status jpeg_destroy(FileTransfer* transfer);
