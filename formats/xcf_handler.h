// The file handler 'GXCF': GIMP's XCF image files. Reading takes RGB, grey and indexed images of
// 8 bits a channel (versions 0 to 99, 64-bit offsets from version 11 on), their layers with
// offsets and opacity, raw, RLE or zlib tiles, the resolution as the picture's display aspect
// and the program's pegbar parasite; each layer becomes one stored picture record, the chain
// holding them from the bottom of GIMP's layer list to its top. The file is read forwards, a
// layer a step. Saving writes a version 0 file with RLE tiles, one layer for each stored record.
#pragma once
#include <cstdint>

#include "codecs/picture_store.h"
#include "files/file_handler.h"

constexpr uint32_t kXcfCapabilities = 0x04711060;
constexpr int32_t kXcfMaxLayers = 40;
constexpr int64_t kXcfPropertyLimit = 8184;
constexpr char kXcfFileMagic[14] = "gimp xcf file";

// Steps of a transfer.
constexpr int32_t kXcfReadHeader = 0;
constexpr int32_t kXcfReadLayer = 1;
constexpr int32_t kXcfPrepareSave = 2;
constexpr int32_t kXcfWriteLayer = 3;

// Flags of the state.
constexpr uint32_t kXcfAlpha = 0x1;
constexpr uint32_t kXcfGrey = 0x2;
constexpr uint32_t kXcfIndexed = 0x4;
constexpr uint32_t kXcfVersion0 = 0x10;
constexpr uint32_t kXcfPegbar = 0x20;
constexpr uint32_t kXcfRle = 0x100;
constexpr uint32_t kXcfZlib = 0x200;
constexpr uint32_t kXcfZlibLoaded = 0x400;  // the load holds a use of the zlib library

// GIMP's property numbers.
enum XcfProperty : uint32_t {
  kXcfPropEnd = 0,
  kXcfPropColormap = 1,
  kXcfPropActiveLayer = 2,
  kXcfPropFloatingSelection = 5,
  kXcfPropOpacity = 6,
  kXcfPropMode = 7,
  kXcfPropVisible = 8,
  kXcfPropLinked = 9,
  kXcfPropLockAlpha = 10,
  kXcfPropApplyMask = 11,
  kXcfPropEditMask = 12,
  kXcfPropShowMask = 13,
  kXcfPropOffsets = 15,
  kXcfPropCompression = 17,
  kXcfPropResolution = 19,
  kXcfPropTattoo = 20,
  kXcfPropParasites = 21,
  kXcfPropUnit = 22,
};

struct XcfEncodedLayer;

struct XcfState {
  int32_t fd;
  int32_t step;
  uint32_t flags;
  int32_t version;
  int32_t requested_width, requested_height;
  int32_t width, height;
  uint32_t aspect;
  AttributeRecord* item;
  void* target;
  int64_t position;  // the file position every read, write and skip keeps
  uint32_t* pixels;  // width x height words
  uint8_t* tile;     // one decoded tile, bytes of a pixel together
  uint8_t* packed;   // one tile's bytes as the file holds them
  int64_t packed_capacity;
  int32_t colour_count;
  uint32_t colours[256];
  uint32_t pegbar[4];
  int64_t layer_offsets[kXcfMaxLayers];  // -1 once read
  int32_t layer_count;
  int32_t layers_done;
  int32_t layer_number;  // 0 to 8
  AttributeRecord* layer_records[kXcfMaxLayers];  // the last record each stored layer added
  char head_version[3];
  XcfEncodedLayer* encoded;  // saving: the layers still to write, in file order
};

extern const FileHandler kXcfHandler;

int32_t xcf_probe(FileTransfer* transfer);
Status xcf_create(FileTransfer* transfer);
Status xcf_destroy(FileTransfer* transfer);
Status xcf_run(FileTransfer* transfer);
// The load steps (xcf_reader.cpp).
Status xcf_read_header(FileTransfer* transfer, XcfState* state);
Status xcf_read_layer(FileTransfer* transfer, XcfState* state);
// Reads one image property: its header, *type answering its number (END ends the list), and the
// payload of those the image takes (compression, resolution into the proportional integers m
// and o, the colour map of an indexed image) through the scratch buffer; the parasite list is
// walked in the file for the pegbar parasite, other properties are skipped. 0; 1008 on a short
// read; 14 when a payload the image takes exceeds 8,184 bytes or names a compression not
// supported.
Status xcf_property_read(XcfState* state, uint32_t* type, int64_t* m, int64_t* o);
// The save steps (xcf_writer.cpp): the whole file laid out, its head written; one layer a step.
Status xcf_prepare_save(FileTransfer* transfer, XcfState* state);
Status xcf_write_layer(FileTransfer* transfer, XcfState* state);
void xcf_encoded_free(XcfState* state);
// Writes one property (type, size, then the payload) in one write and counts it into the
// state's position; 0 or 1008.
Status xcf_property_write(XcfState* state, const void* payload, uint32_t type, uint32_t size);
// Encodes one layer of image-size raw words (index 0 is the top of GIMP's list) into an encoded
// layer appended to the state's list, its place in the file reserved; 0 or 1000.
Status xcf_layer_encode(XcfState* state, const uint32_t* pixels, int32_t index, int32_t layer_number);
// Codes one channel of one tile in GIMP's RLE: the channel's bytes are every fourth byte from
// plane on, gathered into work (one tile); answers the bytes written to destination, at most
// twice the tile's pixels.
int64_t xcf_rle_encode(uint8_t* destination, const uint8_t* plane, uint8_t* work, int32_t tile_x,
                       int32_t tile_y, int32_t tile_width, int32_t tile_height, int32_t image_width);
// Applies a layer's opacity to its part of the image by its kind: 0 RGBA, 1 RGB, 2 grey with
// alpha, 3 grey, 4 indexed with alpha, 5 indexed.
void xcf_layer_finish(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                      int32_t layer_width, int32_t layer_height, uint32_t opacity, int kind);
