// The file handler 'BT64' ("t64"): the program's own uncompressed picture file with 16 bits for
// each of alpha, red, green and blue. Pictures hold 8 bits a channel, so the writer stores each
// channel byte twice (c x 257) and the reader takes the high byte; a picture written and read
// back is the same picture. Both directions move 1024 pixels a step.
#pragma once
#include <cstdint>

#include "codecs/picture_store.h"
#include "files/file_handler.h"
#include "image/pixel_map.h"

constexpr uint32_t kT64Capabilities = 0x04711060;
constexpr int32_t kT64HeaderSize = 12;
constexpr int32_t kT64PixelBytes = 8;
constexpr int64_t kT64StepPixels = 1024;

// Phases of a transfer.
constexpr int32_t kT64Reading = 0;
constexpr int32_t kT64WritingPixels = 1;
constexpr int32_t kT64WritingNotBegun = 2;

struct T64State {
  int32_t fd;
  int32_t phase;
  int32_t frame_size_word;  // saving: width << 16 | height, 0 for the picture's own size
  AttributeRecord* item;
  void* target;            // saving: the level whose tables the rendering uses
  StoreImage image;
  uint32_t aspect;         // loading: the aspect fraction to store
  int64_t total, remaining;
  uint32_t* cursor;
  PixelMap pixmap;
};

extern const FileHandler kT64Handler;

int32_t t64_probe(FileTransfer* transfer);
Status t64_create(FileTransfer* transfer);
Status t64_handler_run(FileTransfer* transfer);
Status t64_destroy(FileTransfer* transfer);
