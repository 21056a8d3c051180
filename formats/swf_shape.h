// SWF characters from pictures: a picture becomes either a JPEG bitmap inside a rectangle shape
// (opaque pictures at lower quality) or a vector shape whose regions are the picture's colour
// regions, reduced to a small palette, despeckled, traced along the pixel edges and fitted with
// quadratic curves. Shapes are drawn in pixel units; the placement matrix scales them to twips.
#pragma once
#include <cstdint>

#include "formats/swf_writer.h"

// A path head or a point of a path, from the export's pool.
struct SwfSegment {
  SwfSegment* next;         // the next path (heads) or the next point (points)
  SwfSegment* first_point;  // heads: the points after the start
  uint16_t fill, other;     // heads: the region's fill index and the other side's
  int32_t x, y;             // heads: the start; points: the anchor
  int32_t cx, cy;           // points: the control, equal to the anchor on a straight edge
};

constexpr int32_t kSwfSegmentsPerBlock = 300;
struct SwfSegmentBlock {
  SwfSegmentBlock* next;
  SwfSegment records[kSwfSegmentsPerBlock];
};

struct SwfShape {
  SwfSegment* paths;  // path heads in drawing order
  uint16_t id;
  uint16_t code;      // kSwfDefineShape, kSwfDefineShape2 or kSwfDefineShape3
};

// The kinds of a StraightEdgeRecord, and the most bits one takes.
enum SwfEdgeKind : int32_t { kSwfEdgeHorizontal = 0, kSwfEdgeVertical = 1, kSwfEdgeGeneral = 2 };
constexpr uint64_t kSwfEdgeMostBits = 7 + 2 * 32;

// Writes a StraightEdgeRecord at the bit position and answers the position after it: a
// horizontal or vertical line with its one delta values[0], or a general line with the deltas
// values[0] (x) and values[1] (y); the deltas in their smallest width of at least 2 bits. The
// buffer's bits from the position on must be zero.
uint64_t swf_edge_write(uint8_t* buffer, const int32_t* values, int32_t kind, uint64_t position);

// A free record (zeroed), or null when there is no memory.
SwfSegment* swf_segment_alloc(SwfExport* state);
// Hands the pool out again from its first block (at the start of every shape).
void swf_segments_reuse(SwfExport* state);
// Frees the pool, the census and the picture definition under way.
void swf_shape_release(SwfExport* state);

// A new shape's one path: the w x h rectangle from (0, 0) clockwise, no fill inside, the fill
// index other outside it (the pool is handed out afresh first). Null when there is no memory.
SwfSegment* swf_rectangle_path(SwfExport* state, int32_t width, int32_t height, uint16_t other);

// A growing bit buffer for one shape's body, zeroed as it grows.
struct SwfBitBuffer {
  uint8_t* data;
  uint64_t capacity;  // bytes
  uint64_t position;  // bits
  bool failed;

  bool reserve(uint64_t bits);
  void put(uint32_t value, int32_t width);
  void align() { position = (position + 7) & ~uint64_t(7); }
  void byte(uint32_t v);
  void le16(uint32_t v);
};

// A DefineShape tag being written, its shape records a part at a time.
struct SwfShapeWriting {
  SwfBitBuffer bits;
  const SwfSegment* path;  // the next path to write
  uint16_t code;
  int32_t fill_bits;
  uint32_t fill0, fill1;   // the fill styles in force
  int32_t pen_x, pen_y;
};

// Writes and queues the DefineShape tag of the shape with the export's colour table (fill index
// i is table entry i; index 0 is no fill); bitmap: the two bitmap fills of a JPEG rectangle
// instead. Advances next_id by one. 0 or 1000.
Status swf_shape_write(SwfExport* state, const SwfShape* shape, bool bitmap);
// The same in parts: the start writes the bounds and the styles (0 or 1000); each step then
// writes the records of paths and points worth about `budget` (102 while paths remain) and the
// last one queues the tag (0 or 1000). The shape's segments must stay until then. The last
// step and any error release the writing; one given up before is released with
// swf_shape_writing_release.
Status swf_shape_write_start(SwfExport* state, const SwfShape* shape, bool bitmap,
                             SwfShapeWriting* writing);
Status swf_shape_write_step(SwfExport* state, SwfShapeWriting* writing, int64_t budget);
void swf_shape_writing_release(SwfShapeWriting* writing);

// Queues DefineBitsJPEG2 (id next_id + 1) and its DefineShape2 rectangle (id next_id) for an
// opaque raw picture: 0; 102 when the picture has a pixel that is not opaque or no JPEG encoder
// is registered (the caller makes a vector shape); else the encoder's error.
Status swf_jpeg_define(SwfExport* state, const uint32_t* pixels, int32_t width, int32_t height);

// The despeckle test on three colour-table indices: 1 take the right, 0 take the left, 2 or
// 41487 keep the middle.
int32_t swf_colour_between(const SwfExport* state, uint32_t left, uint32_t right,
                           uint32_t middle);

// Despeckles an index picture (low 16 bits), first along every row, then every column: a pixel
// unlike both neighbours, which differ from each other, takes the neighbour the colour test
// names.
void swf_despeckle(SwfExport* state, uint32_t* indices, int32_t width, int32_t height);

// Defines the character next_id from a picture of width x height words (raw or run-coded), or
// without pixels a black rectangle of the frame's size. 0, 1000 or an error of the JPEG path.
Status swf_picture_define(SwfExport* state, const uint32_t* pixels, int32_t width, int32_t height,
                          bool run_coded);

// The same in steps, so that a picture of many colours does not keep the caller long: the start
// copies the picture (the caller's buffer is free again at once) and answers 102, or defines the
// rectangle without pixels at once (0 or 1000); each step then does a part of the definition
// and answers 102 while parts remain, 0 once the character is queued, else the error of the
// definition. One definition is under way at a time; the export's release drops it.
Status swf_picture_start(SwfExport* state, const uint32_t* pixels, int32_t width, int32_t height,
                         bool run_coded);
Status swf_picture_step(SwfExport* state);
// How far the definition under way is, 0 to 255 (255 when none is).
int32_t swf_picture_progress(const SwfExport* state);
// Gives up the definition under way, if any.
void swf_picture_drop(SwfExport* state);

// The edge clean-up filter: a 3 x 3 majority filter over a raw picture of at least 2 x 2
// pixels (smaller ones stay). 0 or 1000.
Status swf_outline_trace(uint32_t* pixels, int32_t width, int32_t height);

