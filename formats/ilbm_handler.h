// The file handler 'ILBM': EA IFF 85 interleaved bitmap pictures read into picture items —
// palette pictures of 1 to 8 planes (extra half-bright included), HAM6 and HAM8, 24-plane direct
// colour, with a mask plane or a transparent colour, raw or ByteRun1. One chunk is read a step,
// the BODY in pieces; the picture is decoded when the BODY is complete and ends in the picture
// store. Reads only.
#pragma once
#include <cstdint>

#include "codecs/picture_store.h"
#include "files/file_handler.h"

constexpr uint32_t kIlbmCapabilities = 0x00510060;
// BODY bytes read in one step.
constexpr int64_t kIlbmBodyStep = 100000;

// Flags of the reader state.
constexpr uint32_t kIlbmHeaderRead = 0x1;
constexpr uint32_t kIlbmFinished = 0x2;
constexpr uint32_t kIlbmByteRun1 = 0x4;
constexpr uint32_t kIlbmHam = 0x8;
constexpr uint32_t kIlbmBodyReading = 0x20;
constexpr uint32_t kIlbmMaskPlane = 0x40;
constexpr uint32_t kIlbmTransparentColour = 0x80;
constexpr uint32_t kIlbmColourMap = 0x100;

struct IlbmReadState {
  int32_t fd;
  AttributeRecord* item;
  uint32_t flags;
  uint32_t colours[256];  // 0xAARRGGBB; unread entries opaque black
  int32_t colour_count;
  int32_t planes;
  uint32_t aspect;
  int64_t position;     // file offset of the next chunk head
  int64_t file_length;  // FORM size + 8, or less when the file is shorter
  int64_t chunk_left;   // BODY bytes still to read
  StoreImage image;
  int32_t transparent_index;
  uint8_t* body;
  int64_t body_length;  // the BODY's size
  int64_t body_read;
};

extern const FileHandler kIlbmHandler;

int32_t ilbm_probe(FileTransfer* transfer);
Status ilbm_create(FileTransfer* transfer);
Status ilbm_read(FileTransfer* transfer);
Status ilbm_destroy(FileTransfer* transfer);
// Reads the next piece of the BODY; when it is complete decodes and stores the picture.
Status ilbm_body(FileTransfer* transfer, IlbmReadState* state);
