// The file handler '8SVX': EA IFF 85 8-bit sampled voice files, mono or stereo (the right
// channel's samples after all of the left's), read into sound items and written from them,
// with an optional change of sample rate on writing. Reading takes a block of about a third of a
// second a step and stores both channels of it in one data record; writing takes one stored
// block a step, the left channel in a first pass over the blocks and the right in a second.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "scene/attribute_chain.h"

constexpr uint32_t kSvxCapabilities = 0x007910a0;
// The file head the writer makes: FORM, the 20-byte VHDR, CHAN and the BODY's chunk head.
constexpr int64_t kSvxHeadSize = 60;

// Flags of the state.
constexpr uint32_t kSvxWriting = 0x1;
constexpr uint32_t kSvxStarted = 0x2;
constexpr uint32_t kSvxStereo = 0x4;
constexpr uint32_t kSvxRightPass = 0x40;  // writing: the second pass, over the right channel
constexpr uint32_t kSvxLoaded = 0x80;     // reading: the load completed

struct SvxState {
  int32_t fd;
  uint32_t flags;
  int64_t position;     // reading: the next chunk head
  int64_t file_length;  // reading: FORM size + 8, or less when the file is shorter
  int64_t body_start;   // reading: the file offset of the first sample
  int64_t channel_stride;  // reading: BODY bytes of one channel
  int64_t channel_samples;  // samples of one channel in the item (reading) or the file (writing)
  int64_t done;             // samples of one channel read, or written in the present pass
  int64_t block;            // reading: samples of one channel a step
  int64_t* values;
  uint8_t* bytes;
  int64_t capacity;  // samples both buffers hold
  int64_t out_rate, item_rate;
  int64_t rate_rest;
  AttributeRecord* item;
  AttributeRecord* cursor;  // the header, then the last block added or written
  uint8_t bits, coding;
  // Reading: the item's kind and whether its chain was empty, so that a load that fails takes
  // back what it added.
  uint8_t kind_before;
  bool chain_was_empty;
};

extern const FileHandler kSvxHandler;

int32_t svx_probe(FileTransfer* transfer);
Status svx_create(FileTransfer* transfer);
Status svx_read(FileTransfer* transfer);
Status svx_destroy(FileTransfer* transfer);
