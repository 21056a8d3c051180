// The record the JPEG decoder and encoder share: input and output buffering, quantisation and
// Huffman tables, frame components, scan parameters and the decoded picture. One record a
// decode (or a caller's preview stream, which reuses its buffers from frame to frame).
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/pixel_map.h"

constexpr int kJpegBufferSize = 8192;
// Huffman codes up to this length decode with one table look-up.
constexpr int kJpegFastBits = 10;

// Colour kinds of a decoded picture.
constexpr uint8_t kJpegGrey = 2;
constexpr uint8_t kJpegYcc = 3;
constexpr uint8_t kJpegRgb = 4;   // also Adobe "no transform" before the component count is known
constexpr uint8_t kJpegYcck = 5;
constexpr uint8_t kJpegCmyk = 6;  // Adobe inverted CMYK

// Phases of a decode.
constexpr int32_t kJpegPhaseHeaders = 0;
constexpr int32_t kJpegPhaseScan = 1;
constexpr int32_t kJpegPhaseDone = 2;
constexpr int32_t kJpegPhaseFailed = 8;

// Natural (row-major) position of each zig-zag index.
extern const uint8_t kJpegZigzag[64];

struct JpegHuffTable {
  uint8_t table_state;  // 0x80 undefined or refused, 0 loaded, 1 ready for decoding
  uint8_t bits[17];     // codes of each length 1..16
  uint8_t values[256];  // symbols in order of code length
  // Decoding, indexed by the next kJpegFastBits bits: the code they begin with as its length
  // (bits 0-3; 0 for a longer code), the length of code and value bits together when the value
  // fits in the index too (bits 4-7, else 0), the symbol (bits 8-15) and the extended value
  // (bits 16-31, signed; 0 for a symbol without value bits).
  uint32_t fast[1 << kJpegFastBits];
  int32_t max_code[18];   // largest code of each length, -1 when none (entry 17: sentinel)
  int32_t value_offset[17];  // index of values[] for a code of each length, minus its first code
};

struct JpegComponent {
  uint8_t id;
  uint8_t h, v;          // sampling factors divided by the frame's smallest ones
  uint8_t quant_table;
  uint8_t dc_table, ac_table;
  uint8_t h_ratio, v_ratio;  // subsampling ratios against the full picture
  int32_t cols, rows;        // blocks that hold picture samples
  int32_t plane_blocks_x, plane_blocks_y;  // blocks of the plane, whole MCUs
  int32_t dc_pred;
  uint8_t* plane;        // samples, plane_blocks_x * 8 wide
  int16_t* coef;         // progressive coefficients, zig-zag order, 64 a block
};

struct JpegState {
  int32_t fd;     // -1: the data is in memory
  int32_t phase;
  // Input.
  const uint8_t* cursor;
  int64_t avail;
  int64_t memory_length;  // the whole in-memory data; -1 when reading a file
  bool input_ended;
  uint8_t buffer[kJpegBufferSize];

  int32_t width, height;              // the picture
  int32_t frame_width, frame_height;  // padded to whole blocks of every component
  uint16_t density_x, density_y;
  uint32_t aspect;
  uint8_t colour_kind;
  uint8_t frame_type;  // 0xC0, 0xC1 or 0xC2; 0 before a frame header
  uint8_t component_count;
  uint8_t h_max, v_max;
  int32_t mcus_x, mcus_y;

  int32_t quant[4][64];  // zig-zag order, as read
  JpegHuffTable dc_tables[4], ac_tables[4];
  JpegComponent components[4];

  // The current scan.
  JpegComponent* scan_components[4];
  int32_t scan_count;
  uint8_t ss, se, ah, al;
  uint32_t eob_run;
  int32_t restart_interval;
  int32_t restarts_left;
  int64_t scan_units;  // MCUs (or blocks of a one-component scan) in the scan
  int64_t scan_done;
  bool scan_active;
  bool scan_cut;       // the data ended inside the scan

  // Entropy-coded input.
  uint64_t bit_acc;
  int32_t bit_count;
  int32_t fake_bits;   // zero bits supplied past a marker or the end of the data
  int32_t pending_marker;  // marker met inside entropy-coded data, -1 when none

  uint32_t work_total, work_done;
  uint32_t refused_text;  // the text naming a kind of file the decoder does not read, or 0
  bool planes_only;       // the caller reads the sample planes: no 0xAARRGGBB words are made

  // Buffers kept from picture to picture.
  uint8_t* planes;
  int64_t planes_capacity;
  int16_t* coef_store;
  int64_t coef_capacity;
  bool coef_zero;  // the whole store holds zeros: the finishing transform clears what it reads
  PixelMap pixmap;
  uint32_t* pixels;  // frame_width x frame_height result words, 0xAARRGGBB
  uint8_t* segment;  // one marker segment body, 65536 bytes

  // The caller's buffer of an in-memory decode, or null.
  uint32_t* mem_target;
  int32_t mem_width, mem_height, mem_x, mem_y;
};

// Pictures with more pixels than this are refused as damaged (1004) before anything is
// allocated for them.
int64_t jpeg_pixel_limit();
void jpeg_pixel_limit_set(int64_t pixels);
// Pictures above this many pixels must come with at least one byte of data for every eight
// blocks (each block codes a DC value of one bit at least); those whose declared size the data
// cannot hold are refused as damaged (1004) before anything is allocated for them, so a small
// file never costs much memory.
constexpr int64_t kJpegFreePixels = int64_t(1) << 22;
// The bytes of the whole input: the in-memory data, or the file's size; -1 when unknown.
int64_t jpeg_input_size(const JpegState* state);

// A fresh state for decoding from fd (or -1 with jpeg_input_memory); null without memory.
JpegState* jpeg_state_new(int32_t fd);
void jpeg_state_free(JpegState* state);
// Starts a new picture: tables, frame and scan are forgotten, buffers kept.
void jpeg_state_reset(JpegState* state, int32_t fd);
void jpeg_input_memory(JpegState* state, const uint8_t* data, int64_t length);

// Input: one byte (false at the end of the data or on a read failure), n bytes (0 or 1008),
// n bytes skipped (0 or 1008).
bool jpeg_next_byte(JpegState* state, uint8_t* byte);
// The next byte of entropy-coded data, a stuffed 0xFF 0x00 pair giving 0xFF: false at a marker
// (its code then waits in pending_marker, and every further call answers false until the
// scanner takes it) or at the end of the data (input_ended set).
bool jpeg_next_scan_byte(JpegState* state, uint8_t* byte);
Status jpeg_read_bytes(JpegState* state, uint8_t* destination, int64_t n);
Status jpeg_skip_bytes(JpegState* state, int64_t n);

// One step of the decoder: 102 to be called again, 0 when the picture is finished, 14 for an
// unsupported kind of JPEG, 1000, 1004 for damaged data, 1008 when the data ends early.
Status jpeg_decode(JpegState* state);
// Decode the next MCUs of the current scan, up to a bounded number a call (or the next blocks
// of a scan of one component), and leave the bit reader where the next call goes on: 0, 1004
// for an undefined or oversubscribed table or damaged data, 1008 when the data ends inside a
// unit (the scan is then marked cut short). Sequential frames transform and write each block
// into its plane at once; progressive frames add to the coefficient store.
Status jpeg_decode_mcu_sequential(JpegState* state);
Status jpeg_decode_mcu_progressive(JpegState* state);
// Builds a table's decoding form on its first use (ac: the table codes run and size of AC
// coefficients, else DC sizes): 0, or 1004 for an undefined or oversubscribed table.
Status jpeg_huff_prepare(JpegHuffTable* table, bool ac);
// After a picture is cut short: fills sequential blocks the scan never reached with each
// component's last DC level.
void jpeg_fill_unreached(JpegState* state);
// Turns the decoded components into state->pixels (0 or 1000); with planes_only set the
// components keep their sample planes and no words are made.
Status jpeg_finish_picture(JpegState* state);
// The component that feeds each lane of the colour conversion (Y Cb Cr K, R G B, C M Y K).
void jpeg_component_lane(const JpegState* state, int* order);
// Converts count words of Y,Cb,Cr (bytes 1, 3, 2) or Y,Cb,Cr,K (bytes 1, 3, 2, 0) to opaque RGB.
void jpeg_ycc_to_rgb(uint32_t* pixels, int64_t count);
void jpeg_ycck_to_rgb(uint32_t* pixels, int64_t count);
