// The file handler 'TIFF': TIFF 6.0 files of 8-bit samples. The reader takes the whole file
// into memory, parses the first image's directory, decodes its strips (uncompressed, LZW or
// PackBits, with or without horizontal differencing), turns it upright and stores it into the
// picture item. The writer saves grey, grey and alpha, RGB or RGBA, chosen from the picture,
// uncompressed or PackBits, as one strip after the head followed by the directory.
#pragma once
#include <cstdint>

#include "codecs/stepped_picture_store.h"
#include "files/file_handler.h"
#include "image/pixel_map.h"

constexpr uint32_t kTiffCapabilities = 0x04710060;

// Phases of a transfer.
constexpr int32_t kTiffLoadFile = 0;
constexpr int32_t kTiffDecode = 1;
constexpr int32_t kTiffEncode = 2;
constexpr int32_t kTiffWriteData = 3;
constexpr int32_t kTiffEncodeGiven = 4;
constexpr int32_t kTiffDecodeStrips = 5;
constexpr int32_t kTiffConvert = 6;  // the sample rows turned into pixel words in steps
constexpr int32_t kTiffStore = 7;  // the decoded picture stored in steps

// Codec flags.
constexpr uint32_t kTiffPackBits = 0x1;
constexpr uint32_t kTiffPaddedRows = 0x2;
constexpr uint32_t kTiffWhiteIsZero = 0x4;
constexpr uint32_t kTiffBigEndian = 0x8;
constexpr uint32_t kTiffHaveOffsets = 0x10;
constexpr uint32_t kTiffHaveCounts = 0x20;
constexpr uint32_t kTiffDifferenced = 0x40;
constexpr uint32_t kTiffLzw = 0x8000;
constexpr uint32_t kTiffTiled = 0x10000;  // the directory has tile tags

constexpr int64_t kTiffBlockBytes = 16384;

struct AttributeRecord;
struct TiffLzwTable;

// One directory entry as read from the file.
struct TiffEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;        // the value or the offset, in the file's byte order already read
  const uint8_t* inline_bytes;  // the 4 bytes of the value field in the file
};

struct TiffCodec {
  int32_t fd;
  int32_t phase;
  int32_t requested_width, requested_height;
  int32_t width, height;
  int64_t rows_per_strip;
  uint32_t x_resolution, y_resolution;  // 8-bit fractions; 0 when not given
  int32_t orientation;
  int32_t samples;
  uint32_t flags;
  uint8_t head[12];
  uint32_t directory;
  // The file in memory.
  uint8_t* file;
  int64_t file_length, file_capacity;
  // Strip table.
  int64_t strip_count;
  uint32_t* strip_offsets;
  uint32_t* strip_counts;
  int64_t strip, strip_taken;
  // The sample rows being decoded, the next strip to decode and the LZW decoder's table.
  uint8_t* decoded;
  int64_t row_bytes;
  int64_t strip_next;
  TiffLzwTable* lzw_table;
  int32_t rows_converted;  // sample rows turned into pixel words so far
  AttributeRecord* item;
  void* target;
  PixelMap pixmap;  // the decoded or rendered picture
  // Writing.
  uint32_t* pixels;
  bool run_coded;   // a given picture is run-coded
  uint32_t aspect;
  uint32_t y_denominator;
  uint8_t* samples_buffer;
  int64_t data_length, data_written;
  int64_t caller_strip_count;      // a caller's strip table for the directory, or 0
  const uint32_t* caller_strip_offsets;
  const uint32_t* caller_strip_counts;
  int32_t preset_samples;          // 0: the writer chooses
  uint32_t refused_text;           // the text naming a kind of file refused, or 0
  SteppedPictureStore store;       // reading: the decoded picture being stored
};

extern const FileHandler kTiffHandler;

int32_t tiff_probe(FileTransfer* transfer);
Status tiff_create(FileTransfer* transfer);
Status tiff_main(FileTransfer* transfer);
Status tiff_destroy(FileTransfer* transfer);

// Reading helpers; every offset and count is checked against the file held in memory.
uint32_t tiff_read_value(const TiffCodec* codec, const TiffEntry* entry);
// count values of the entry into out: 0, or 1004 when they lie outside the file.
Status tiff_read_values(const TiffCodec* codec, const TiffEntry* entry, uint32_t count,
                        uint32_t* out);
// n bytes of the entry's data from offset on (inline when they fit in 4 bytes): 0 or 1004.
Status tiff_entry_bytes(const TiffCodec* codec, const TiffEntry* entry, uint8_t* buffer,
                        uint32_t offset, uint32_t n);
// n bytes at a file offset: 0, or 1004 past the file's end.
Status tiff_file_bytes(const TiffCodec* codec, uint64_t offset, uint8_t* buffer, uint64_t n);
// The next n bytes of the strips in order: 0, or 1004 past the last strip.
Status tiff_strip_bytes(TiffCodec* codec, uint8_t* buffer, int64_t n);
// Parses the first image's directory of the file held in memory and makes room for its sample
// rows: 102 (the strips follow, phase kTiffDecodeStrips), or the reason it is not read.
Status tiff_decode(TiffCodec* codec);
// The next band of the decoded sample rows turned into pixel words; after the last band the
// picture is turned upright and its store into the item follows in steps (phase kTiffStore):
// 102, or 1000.
Status tiff_samples_store(TiffCodec* codec);

// Writing.
Status tiff_encode(TiffCodec* codec);
void tiff_write_samples(const TiffCodec* codec, uint8_t* buffer);
// The directory after the data: 0, 1000, or 1004 when it is not written whole.
Status tiff_directory_write(TiffCodec* codec);
// One entry at out: answers the next extra offset.
uint32_t tiff_write_entry(uint8_t* out, uint16_t tag, uint16_t type, uint32_t count,
                          uint32_t value, uint32_t extra_offset, uint32_t extra_bytes);
