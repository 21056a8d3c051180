// The SWF writer: tags of an uncompressed version 3 SWF file are queued (in memory, and past a
// memory limit in an unlinked temporary file) until the file's length is known; then the header
// is written and the queue copied out one block a step. Beside the queue: the bit-level records
// (RECT, MATRIX, CXFORMWITHALPHA) and the small tags PlaceObject2, RemoveObject2,
// SetBackgroundColor, ShowFrame and End.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/colour_reduction.h"

// SWF tag codes.
constexpr uint16_t kSwfEnd = 0;
constexpr uint16_t kSwfShowFrame = 1;
constexpr uint16_t kSwfDefineShape = 2;
constexpr uint16_t kSwfSetBackgroundColor = 9;
constexpr uint16_t kSwfDefineBitsJpeg2 = 21;
constexpr uint16_t kSwfDefineShape2 = 22;
constexpr uint16_t kSwfPlaceObject2 = 26;
constexpr uint16_t kSwfRemoveObject2 = 28;
constexpr uint16_t kSwfDefineShape3 = 32;
constexpr uint16_t kSwfRawBytes = 255;  // queue the bytes as they are, without a tag header

// Export flags.
constexpr uint32_t kSwfClappers = 0x1;          // a clapper second comes first
constexpr uint32_t kSwfTempFileHeld = 0x2;
constexpr uint32_t kSwfWarned = 0x4;            // the export warning was shown for this file
constexpr uint32_t kSwfAdvance = 0x8;           // the emit pass may step the compositor
constexpr uint32_t kSwfHasSound = 0x10;         // sound spans exist
constexpr uint32_t kSwfPlacedFirst = 0x20;      // the plain mode placed its first shape
constexpr uint32_t kSwfLowQuality = 0x40;       // quality 62 or less (with kSwfReducedQuality)
constexpr uint32_t kSwfReducedQuality = 0x80;   // quality 126 or less
constexpr uint32_t kSwfSoundsDefined = 0x100;   // every span's DefineSound is queued
constexpr uint32_t kSwfClapperFile = 0x200;     // the clapper file of the level files is next
constexpr uint32_t kSwfKeepAlpha = 0x40000;  // transparency kept: white background, alpha shapes

struct SwfBlock;
struct SwfPictureWork;
struct SwfSegmentBlock;
struct SwfSoundSpan;
struct SwfSpanBlock;

// The export's state as far as the writer and the picture coding use it.
struct SwfExport {
  int32_t out_fd;
  uint32_t flags;
  int32_t quality;          // 0-255
  uint32_t next_id;         // the next free character id, 1 at the start of a file
  int32_t width, height;    // the frame in pixels
  uint32_t frame_rate;      // frames per second x 256
  uint32_t frames_shown;    // ShowFrame tags queued
  // The output queue.
  SwfBlock* queue_head;
  SwfBlock** queue_tail;
  uint32_t queued, flushed;
  uint64_t memory_limit;    // queued bytes held in memory before bodies spill to the file
  int32_t temp_fd;          // -1 when none
  bool temp_failed;         // a write to it failed: nothing more goes there
  uint64_t temp_written, temp_read;
  char temp_dir[256];       // where the temporary file is made; empty: TMPDIR, else /tmp
  // The picture coding (shapes, bitmaps, tracing).
  ColourCensus census;
  bool census_ready;
  uint32_t colour_table[256];  // 0xAARRGGBB
  SwfSegmentBlock* segments;
  SwfSegmentBlock* segment_current;
  int32_t segment_free;
  SwfPictureWork* picture_work;  // the picture definition under way, or null
  // The sound spans and their starts (ShowFrame starts each span in its first frame).
  SwfSpanBlock* span_blocks;   // newest first
  int32_t span_free;           // records of the newest block not yet handed out
  SwfSoundSpan* span_chain;    // spans still to define, newest first
  uint32_t sound_countdown;    // ShowFrames before the next search for a start
  uint32_t sound_frame;        // the frame the next search looks for
  uint32_t range_end;          // the end of the exported range (exclusive)
};

// Prepares an export for a file: empty queue, no temporary file, ids from 1.
void swf_export_init(SwfExport* state, int32_t out_fd, int32_t width, int32_t height,
                     uint32_t frame_rate, uint64_t memory_limit);
// Frees the queue, the temporary file, the picture coding's buffers and the sound spans.
void swf_export_release(SwfExport* state);

// Makes the temporary file the queue spills into: created in temp_dir (else TMPDIR, else /tmp)
// with mode 0600 and unlinked at once, so only its descriptor keeps it; kSwfTempFileHeld is set.
// When it cannot be made, temp_failed keeps every later tag in memory.
void swf_temp_file_create(SwfExport* state);

// Queues a tag whose body is the first ceil(bits / 8) bytes (code kSwfRawBytes: no header).
// 0 or 1000.
Status swf_tag_queue(SwfExport* state, uint16_t code, const uint8_t* bytes, uint64_t bits);
// Queues ceil(bits / 8) bytes as they are (the continuation of a long tag). 0 or 1000.
Status swf_bytes_queue(SwfExport* state, const uint8_t* bytes, uint64_t bits);
// Writes the file header (length, frame rectangle, rate and the frames shown). 0 or 1008.
Status swf_file_header_write(SwfExport* state);
// Writes the next queued block: 102 while blocks remain, 0 when the queue is empty, 1008.
Status swf_flush_step(SwfExport* state);

// Bit fields most significant bit first; a field starting inside a byte is or-ed into it. The
// buffer's bytes past the position must be zero.
uint64_t swf_bits_put(uint8_t* buffer, uint64_t position, uint32_t value, int32_t width);
// The width of a group of signed values: 1 + the bit length of the largest magnitude; 0 for
// zeros only.
int32_t swf_signed_width(const int32_t* values, int32_t count);
// RECT at the buffer's byte 8 (the header's place): answers the bit position after it.
uint64_t swf_rect_write(uint8_t* buffer, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
// A 5-bit width and two signed values in it.
uint64_t swf_bits_pair_write(uint8_t* buffer, int32_t a, int32_t b, uint64_t position);
// MATRIX from (translate x, translate y, scale x, scale y, rotate-skew 0, rotate-skew 1), scales
// and skews 16.16, translations in twips; answers the byte-aligned position after it.
uint64_t swf_matrix_write(uint8_t* buffer, const int32_t values[6], uint64_t position);

// What a depth shows, as last written.
struct SwfDepthState {
  uint16_t character;   // 0: nothing
  bool matrix_stored;
  int32_t matrix[6];
  bool transform_in_force;
  uint8_t opacity;
  uint32_t multiply, offset;
  bool flat;
};
// The colour to show a character in: opacity, multiply and offset colours (0xRRGGBB), flat
// colour.
struct SwfColourState {
  uint8_t opacity;
  uint32_t multiply, offset;
  bool flat;
};
// The matrix that lands a w x h character's top-left, top-right and bottom-left corners on the
// points (quarter pixels): x0, y0, x1, y1, x2, y2.
void swf_matrix_from_points(const int32_t points[6], int32_t width, int32_t height,
                            int32_t matrix[6]);
// Queues PlaceObject2 for the depth with what changed (nothing when nothing did); clip_depth 0
// for no clipping. 0 or 1000.
Status swf_place_object(SwfExport* state, SwfDepthState* depth_state, uint16_t depth,
                        uint16_t character, const int32_t matrix[6],
                        const SwfColourState* colour, uint16_t clip_depth);
Status swf_remove_object(SwfExport* state, SwfDepthState* depth_state, uint16_t depth);
Status swf_background_queue(SwfExport* state);
// ShowFrame, after the StartSound of a span beginning at this frame when the export has sound.
Status swf_show_frame(SwfExport* state);
Status swf_end_queue(SwfExport* state);
