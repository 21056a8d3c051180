// The file handler 'DPXA': single pictures read from DPX (big- and little-endian) and Kodak
// Cineon files, and picture items written as DPX files of 8, 10, 12 or 16 bits. A written file
// is built whole in memory, then written; the DPX sequence writer builds each frame through
// the same builder (phase 4) and stamps further copies of a held frame.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "foundation/path_buffer.h"
#include "image/pixel_map.h"

constexpr uint32_t kDpxCapabilities = 0x00710060;

// Phases of a transfer.
constexpr int32_t kDpxReadHeader = 0;
constexpr int32_t kDpxReadRows = 1;
constexpr int32_t kDpxBuild = 2;
constexpr int32_t kDpxWriteFile = 3;
constexpr int32_t kDpxBuildAndWrite = 4;

// Format flags.
constexpr uint32_t kDpxBigEndian = 0x1;
constexpr uint32_t kDpxCineon = 0x2;

// Pixel kinds of the file data; the writer uses 1 (8 bits), 9 (10 bits), 11 (12 bits) and
// 5 (16 bits).
enum DpxKind : int32_t {
  kDpxRgb8 = 1,
  kDpxBgr8 = 2,
  kDpxWord8 = 3,
  kDpxWordBgr8 = 4,
  kDpxRgb16 = 5,
  kDpxBgr16 = 6,
  kDpxWords16 = 7,
  kDpxPacked10 = 8,
  kDpxFilled10 = 9,
  kDpxPacked12 = 10,
  kDpxFilled12 = 11,
};

struct AttributeRecord;
struct ColumnEntry;
struct SceneRecord;
struct XsheetRecord;

struct DpxState {
  int32_t fd;
  int32_t phase;
  uint32_t flags;
  int32_t orientation;  // 0 to 7
  int32_t kind;
  int32_t file_width, file_height;  // pixels per line, lines
  int32_t width, height;            // the picture after orientation
  int64_t row_bytes;                // end-of-line padding included
  int32_t rows_left;
  uint32_t data_offset;             // load: the image data offset of the head
  uint32_t generic_length;          // Cineon: the generic header length
  int64_t data_start;
  uint8_t* file_image;              // save: the built file
  int64_t file_length;
  uint32_t aspect;
  int32_t requested_width, requested_height;
  uint32_t* pixels;  // phase 4: the caller's picture
  int64_t pixel_count;
  bool run_coded;
  PixelMap pixmap;
  uint8_t* row_buffer;
  AttributeRecord* item;
  ColumnEntry* target;
  XsheetRecord* xsheet;
  SceneRecord* scene;
  char path[kPathSize];
};

// The option record the module fills ("Pixel depth:"); the descriptor shows it.
extern HandlerOptions dpx_handler_options;
extern const FileHandler kDpxHandler;

int32_t dpx_probe(FileTransfer* transfer);
Status dpx_create(FileTransfer* transfer);
Status dpx_main(FileTransfer* transfer);
Status dpx_destroy(FileTransfer* transfer);
// Builds the DPX file image of the state's picture (rendered in phase 2, given in phase 4).
Status dpx_build_file(DpxState* state);
// Prepares a built file image for another file of a sequence: a held frame (ditto key 0), the
// file name of path in both name fields, and the frame position.
void dpx_copy_stamp(uint8_t* file_image, const char* path, uint32_t frame_position);
// A Cineon header's IEEE single-precision value at offset as a number with 8 fraction bits.
uint32_t cineon_float_to_fixed(const uint8_t* header, int32_t offset, bool big_endian);
