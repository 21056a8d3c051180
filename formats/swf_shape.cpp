// The segment pool, the DefineShape records and the JPEG bitmap rectangle of SWF characters.
#include "formats/swf_shape.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "codecs/jpeg_handler.h"
#include "codecs/picture_store.h"
#include "files/file_handler.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"

namespace {

// Turns linked path segments into the bits of a DefineShape tag and puts the finished tag on the
// export's queue. Segments come zeroed from a block pool that is rewound for each shape, so a
// shape must be written before the pool is handed out again. The start call writes bounds and fill
// styles, the step calls add the edge records, and the last step fills in the tag header and
// queues the tag. The JPEG path queues a bitmap tag first, then sends a rectangle through the same
// writer. Both share the export's colour table and next_id, which moves on only after a shape is
// queued.
int32_t bit_length(uint32_t v) {
  int32_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// The control is relative to the pen and the anchor relative to the control. All four deltas share
// one width, stored less 2 in four bits, so a width of 5 is written as 3 and anything under 2 must
// be raised.
void curved_edge(SwfBitBuffer* b, int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
  const int32_t values[4] = {cdx, cdy, adx, ady};
  int32_t width = swf_signed_width(values, 4);
  if (width < 2) width = 2;
  b->put(1, 1);
  b->put(0, 1);
  b->put(uint32_t(width - 2), 4);
  for (int32_t v : values) b->put(uint32_t(v), width);
}

// A curve only where the control leaves the chord by enough: twice the triangle's area at least
// the squared chord / 128.
bool worth_a_curve(int32_t px, int32_t py, const SwfSegment* p) {
  if (p->cx == p->x && p->cy == p->y) return false;
  const int64_t dx = p->x - px, dy = p->y - py;
  // For a chord of length L and a control h away from its line the test comes down to h >= L /
  // 128: a chord of 256 needs a control at least 2 off. A chord of length zero would pass, so the
  // caller skips such points first.
  int64_t area = (int64_t(p->cx) - px) * dy - (int64_t(p->cy) - py) * dx;
  if (area < 0) area = -area;
  return area * 128 >= dx * dx + dy * dy;
}

void bitmap_fill(SwfBitBuffer* b, uint16_t bitmap_id, int32_t scale) {
  b->byte(0x40);
  b->le16(bitmap_id);
  // The matrix writer gets only the raw pointer and cannot grow the buffer, so the room is made
  // here.
  b->reserve(256);
  const int32_t matrix[6] = {0, 0, scale, scale, 0, 0};
  b->position = swf_matrix_write(b->data, matrix, b->position);
}

}  // namespace

bool SwfBitBuffer::reserve(uint64_t bits) {
  // Rounds up to whole bytes and keeps 8 spare: position 48 and 64 more bits need 14 + 8 = 22
  // bytes.
  const uint64_t need = (position + bits + 7) / 8 + 8;
  // After a failed growth even a request that fits is refused, so callers may write on and check
  // failed once at the end.
  if (need <= capacity) return !failed;
  uint64_t grown = capacity ? capacity * 2 : 4096;
  while (grown < need) grown *= 2;
  auto* p = static_cast<uint8_t*>(std::realloc(data, size_t(grown)));
  if (!p) {
    failed = true;
    return false;
  }
  // realloc leaves the added bytes undefined, while the bit writers need zeros from the position
  // on.
  std::memset(p + capacity, 0, size_t(grown - capacity));
  data = p;
  capacity = grown;
  return true;
}

void SwfBitBuffer::put(uint32_t value, int32_t width) {
  if (reserve(uint64_t(width))) position = swf_bits_put(data, position, value, width);
}

void SwfBitBuffer::byte(uint32_t v) { put(v & 0xFF, 8); }

void SwfBitBuffer::le16(uint32_t v) {
  byte(v);
  byte(v >> 8);
}

uint64_t swf_edge_write(uint8_t* buffer, const int32_t* values, int32_t kind, uint64_t position) {
  const bool general = kind == kSwfEdgeGeneral;
  const int32_t width = std::max(2, swf_signed_width(values, general ? 2 : 1));
  position = swf_bits_put(buffer, position, 3, 2);  // an edge, straight
  position = swf_bits_put(buffer, position, uint32_t(width - 2), 4);
  // A general line takes a single 1 bit; the others take a 0 bit and then the vertical flag, hence
  // two bits.
  position = swf_bits_put(buffer, position, general ? 1 : kind == kSwfEdgeVertical, general ? 1 : 2);
  position = swf_bits_put(buffer, position, uint32_t(values[0]), width);
  return general ? swf_bits_put(buffer, position, uint32_t(values[1]), width) : position;
}

SwfSegment* swf_segment_alloc(SwfExport* s) {
  if (!s->segment_current || s->segment_free == 0) {
    // After a rewind there is no current block and the walk restarts at the first one, so existing
    // blocks are used up before a new one is allocated.
    SwfSegmentBlock* next = s->segment_current ? s->segment_current->next : s->segments;
    if (!next) {
      next = static_cast<SwfSegmentBlock*>(std::malloc(sizeof(SwfSegmentBlock)));
      if (!next) return nullptr;
      next->next = nullptr;
      if (s->segment_current) {
        s->segment_current->next = next;
      } else {
        s->segments = next;
      }
    }
    s->segment_current = next;
    s->segment_free = kSwfSegmentsPerBlock;
  }
  // Records go out from the end of the block: segment_free counts down from 300, so the first is
  // records[299] and the last records[0].
  SwfSegment* record = &s->segment_current->records[--s->segment_free];
  // A reused record still holds an earlier shape's links and a new block holds garbage; zeroing
  // ends the lists and sets the fills to none.
  std::memset(record, 0, sizeof *record);
  return record;
}

// Keeps the blocks but makes every segment handed out before invalid, as later allocations
// overwrite them.
void swf_segments_reuse(SwfExport* s) {
  s->segment_current = nullptr;
  s->segment_free = 0;
}

void swf_shape_release(SwfExport* s) {
  swf_picture_drop(s);
  for (SwfSegmentBlock* b = s->segments; b;) {
    SwfSegmentBlock* next = b->next;
    std::free(b);
    b = next;
  }
  s->segments = s->segment_current = nullptr;
  s->segment_free = 0;
  if (s->census_ready) census_free(&s->census);
  s->census_ready = false;
}

SwfSegment* swf_rectangle_path(SwfExport* s, int32_t w, int32_t h, uint16_t other) {
  swf_segments_reuse(s);
  SwfSegment* path = swf_segment_alloc(s);
  if (!path) return nullptr;
  // The start (0, 0) and the fill 0 come from the zeroed record; the fourth corner below closes
  // the outline.
  path->other = other;
  const int32_t corners[4][2] = {{w, 0}, {w, h}, {0, h}, {0, 0}};
  SwfSegment** link = &path->first_point;
  for (const auto& c : corners) {
    SwfSegment* p = swf_segment_alloc(s);
    if (!p) return nullptr;
    // A control equal to its anchor marks the edge as straight.
    p->x = p->cx = c[0];
    p->y = p->cy = c[1];
    *link = p;
    link = &p->next;
  }
  return path;
}

Status swf_shape_write_start(SwfExport* s, const SwfShape* shape, bool bitmap,
                             SwfShapeWriting* w) {
  *w = SwfShapeWriting{};
  SwfBitBuffer& b = w->bits;
  b.position = 48;  // room for the long tag header
  b.reserve(64);
  // Bounds over every anchor and control.
  bool any = false;
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  uint32_t fills = 0;
  bool translucent = false;
  // A quadratic curve stays inside the triangle of its end points and control, so a box over all
  // of these holds the whole outline.
  auto extend = [&](int32_t x, int32_t y) {
    if (!any) {
      x0 = x1 = x;
      y0 = y1 = y;
      any = true;
    }
    x0 = x < x0 ? x : x0;
    x1 = x > x1 ? x : x1;
    y0 = y < y0 ? y : y0;
    y1 = y > y1 ? y : y1;
  };
  for (const SwfSegment* path = shape->paths; path; path = path->next) {
    extend(path->x, path->y);
    for (const SwfSegment* p = path->first_point; p; p = p->next) {
      extend(p->x, p->y);
      extend(p->cx, p->cy);
    }
    for (uint32_t index : {uint32_t(path->fill), uint32_t(path->other)}) {
      if (index > fills) fills = index;
      // Index 0 means no fill, so index i reads entry i - 1; the top byte of an entry is its
      // alpha.
      if (index && (s->colour_table[index - 1] >> 24) != 0xFF) translucent = true;
    }
  }
  uint16_t code = shape->code;
  if (bitmap) {
    fills = 2;
    translucent = false;
  }
  // A count byte of 255 announces a 16-bit count, which DefineShape does not have: 254 fills still
  // fit it, 255 need DefineShape2.
  if (fills > 254 && code == kSwfDefineShape) code = kSwfDefineShape2;
  // Comes last so that it overrides the choice above: only DefineShape3 colours carry alpha.
  if (translucent) code = kSwfDefineShape3;

  b.le16(shape->id);
  b.reserve(200);
  uint8_t rect[32] = {};
  const uint64_t rect_bits = swf_rect_write(rect, x0, x1, y0, y1) - 64;
  // The rectangle's bits begin 8 bytes into the scratch buffer and are copied highest bit first:
  // bit 9 is bit 6 of rect[9].
  for (uint64_t i = 0; i < rect_bits; ++i) b.put((rect[8 + i / 8] >> (7 - i % 8)) & 1, 1);
  b.align();
  // Fill styles.
  if (fills >= 255) {
    b.byte(0xFF);
    b.le16(fills);
  } else {
    b.byte(fills);
  }
  if (bitmap) {
    bitmap_fill(&b, 0xFFFF, 1);
    // The second fill is the one the rectangle path names with index 2. Its bitmap id must match
    // the one swf_jpeg_define gave the bitmap, and 0x10000 is 1.0 in 16.16 fixed point.
    bitmap_fill(&b, uint16_t(shape->id + 1), 0x10000);
  } else {
    for (uint32_t i = 1; i <= fills; ++i) {
      const uint32_t c = s->colour_table[i - 1];
      b.byte(0x00);
      b.byte(c >> 16);
      b.byte(c >> 8);
      b.byte(c);
      if (code == kSwfDefineShape3) b.byte(c >> 24);
    }
  }
  b.byte(0);  // no line styles
  // The width of every fill index in the records, at least 1: five fills need 3 bits.
  w->fill_bits = bitmap ? 2 : (bit_length(fills) < 1 ? 1 : bit_length(fills));
  b.put(uint32_t(w->fill_bits), 4);
  b.put(0, 4);
  w->code = code;
  w->path = shape->paths;
  if (!b.failed) return STATUS_OK;
  swf_shape_writing_release(w);
  return STATUS_NO_MEMORY;
}

// The budget is checked only between paths, so a long path is written whole and may overrun it. It
// must be at least 1, or no path is written and the answer stays STATUS_CONTINUE.
Status swf_shape_write_step(SwfExport* s, SwfShapeWriting* w, int64_t budget) {
  SwfBitBuffer& b = w->bits;
  // Shape records.
  int64_t cost = 0;
  for (; w->path && cost < budget && !b.failed; w->path = w->path->next) {
    const SwfSegment* path = w->path;
    cost += 1;
    bool moves = false;
    // A path whose points all sit on its start has no edge to draw and is skipped before it can
    // cause a style change.
    for (const SwfSegment* p = path->first_point; p; p = p->next) {
      if (p->x != path->x || p->y != path->y) moves = true;
    }
    if (!moves) continue;
    const bool set0 = path->other != w->fill0, set1 = path->fill != w->fill1;
    const bool move = w->pen_x != path->x || w->pen_y != path->y;
    // Written only when something changes: a record with all flags clear would read as the end of
    // the shape.
    if (set0 || set1 || move) {
      b.put(0, 1);  // style change
      b.put(0, 1);  // new styles
      b.put(0, 1);  // line style
      // The flag for fill 1 goes before the one for fill 0, but the values below follow in the
      // opposite order.
      b.put(set1, 1);
      b.put(set0, 1);
      b.put(move, 1);
      if (move) {
        const int32_t values[2] = {path->x, path->y};
        const int32_t width = swf_signed_width(values, 2);
        // A move gives the absolute position in the shape, not a distance from the pen.
        b.put(uint32_t(width), 5);
        b.put(uint32_t(path->x), width);
        b.put(uint32_t(path->y), width);
      }
      if (set0) b.put(path->other, w->fill_bits);
      if (set1) b.put(path->fill, w->fill_bits);
      w->fill0 = path->other;
      w->fill1 = path->fill;
    }
    int32_t pen_x = path->x, pen_y = path->y;
    for (const SwfSegment* p = path->first_point; p; p = p->next) {
      cost += 1;
      if (p->x == pen_x && p->y == pen_y) continue;
      if (worth_a_curve(pen_x, pen_y, p)) {
        curved_edge(&b, p->cx - pen_x, p->cy - pen_y, p->x - p->cx, p->y - p->cy);
      } else {
        const int32_t d[2] = {p->x - pen_x, p->y - pen_y};
        const int32_t kind = d[0] != 0 && d[1] != 0 ? kSwfEdgeGeneral : d[0] == 0 ? kSwfEdgeVertical : kSwfEdgeHorizontal;
        // swf_edge_write cannot grow the buffer, so the longest edge is reserved first. A vertical
        // line passes &d[1] because its single delta is read from values[0].
        if (b.reserve(kSwfEdgeMostBits)) b.position = swf_edge_write(b.data, kind == kSwfEdgeVertical ? &d[1] : d, kind, b.position);
      }
      pen_x = p->x;
      pen_y = p->y;
    }
    // Kept across paths and steps, so a path that starts where the last one ended needs no move.
    w->pen_x = pen_x;
    w->pen_y = pen_y;
  }
  if (w->path && !b.failed) return STATUS_CONTINUE;
  b.put(0, 6);  // end of shape
  b.align();
  if (b.failed) {
    swf_shape_writing_release(w);
    return STATUS_NO_MEMORY;
  }
  const uint64_t bytes = b.position / 8;
  const uint32_t body = uint32_t(bytes - 6);
  const uint16_t code = w->code;
  // The tag code sits above a six-bit length, where 63 means that a 32-bit length follows: code 22
  // gives 22 * 64 + 63 = 0x05BF, stored as BF 05.
  b.data[0] = uint8_t((code * 64 + 63) & 0xFF);
  b.data[1] = uint8_t((code * 64 + 63) >> 8);
  b.data[2] = uint8_t(body);
  b.data[3] = uint8_t(body >> 8);
  b.data[4] = uint8_t(body >> 16);
  b.data[5] = uint8_t(body >> 24);
  const Status status = swf_tag_queue(s, kSwfRawBytes, b.data, b.position);
  swf_shape_writing_release(w);
  if (status == STATUS_OK) ++s->next_id;
  return status;
}

void swf_shape_writing_release(SwfShapeWriting* w) {
  std::free(w->bits.data);
  // Clearing the buffer makes a second release harmless, since freeing null does nothing.
  w->bits = SwfBitBuffer{};
  w->path = nullptr;
}

Status swf_shape_write(SwfExport* s, const SwfShape* shape, bool bitmap) {
  SwfShapeWriting w;
  Status status = swf_shape_write_start(s, shape, bitmap, &w);
  if (status == STATUS_OK) {
    do status = swf_shape_write_step(s, &w, INT64_MAX);
    while (status == STATUS_CONTINUE);
  }
  return status;
}

Status swf_jpeg_define(SwfExport* s, const uint32_t* pixels, int32_t w, int32_t h) {
  const auto* jpeg =
      static_cast<const FileHandler*>(class_handler_find(make_tag("JPEG"), kHandlerBase, nullptr));
  if (!jpeg || !jpeg->run) return STATUS_CONTINUE;
  const int64_t n = int64_t(w) * h;
  // JPEG has no alpha, so one pixel that is not opaque sends the caller to the vector shape.
  for (int64_t i = 0; i < n; ++i) {
    if ((pixels[i] >> 24) != 0xFF) return STATUS_CONTINUE;
  }
  auto* js = static_cast<JpegHandlerState*>(std::calloc(1, sizeof(JpegHandlerState)));
  if (!js) return STATUS_CONTINUE;
  js->fd = -1;
  js->width = w;
  js->height = h;
  js->src_pixels = const_cast<uint32_t*>(pixels);
  js->aspect = square_aspect(w, h);
  js->quality = s->quality / 2 + 85;
  js->phase = kJpegPhaseEncodeMemory;
  FileTransfer t{};
  t.state = js;
  t.file = -1;
  Status status = jpeg->run(&t);
  if (status != STATUS_OK) {
    mem4_chain_free(&js->out_chain_head);
    std::free(js);
    return status;
  }
  const uint16_t bitmap_id = uint16_t(s->next_id + 1);
  // Six bytes come before the encoded data: two for the id and four for the FF D8 FF D9 pair. 1000
  // encoded bytes give a length of 1006.
  const uint32_t length = js->out_total + 6;
  const uint8_t head[12] = {0x7F,          0x05,           uint8_t(length),      uint8_t(length >> 8),
                            uint8_t(length >> 16), uint8_t(length >> 24), uint8_t(bitmap_id),
                            uint8_t(bitmap_id >> 8), 0xFF, 0xD8, 0xFF, 0xD9};
  status = swf_bytes_queue(s, head, 96);
  for (MemHandle h = js->out_chain_head; h && status == STATUS_OK;) {
    const auto* block = static_cast<const uint32_t*>(mem4_translate(h));
    if (!block) {
      status = STATUS_NO_MEMORY;
      break;
    }
    // Each block of the chain starts with the next handle and its byte count; the data follows
    // from the third word.
    status = swf_bytes_queue(s, reinterpret_cast<const uint8_t*>(block + 2), uint64_t(block[1]) * 8);
    h = block[0];
  }
  mem4_chain_free(&js->out_chain_head);
  std::free(js);
  if (status != STATUS_OK) return status;
  // The rectangle filled with the bitmap.
  SwfSegment* path = swf_rectangle_path(s, w, h, 2);
  if (!path) return STATUS_NO_MEMORY;
  // Overwrites the first two palette entries; a bitmap shape writes none of these colours.
  s->colour_table[0] = s->colour_table[1] = 0xFF000000u;
  const SwfShape shape{path, uint16_t(s->next_id), kSwfDefineShape2};
  status = swf_shape_write(s, &shape, true);
  if (status != STATUS_OK) return status;
  ++s->next_id;  // the bitmap's id
  return STATUS_OK;
}
