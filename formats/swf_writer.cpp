// The SWF output queue with its temporary-file spill, the file header, the bit-level records and
// the small tags. The temporary file is made by mkstemp (mode 0600) and unlinked at once: it
// lives only as the open descriptor, so it is gone on every path out of the export, a crash
// included; its blocks are read back with pread.
#include "formats/swf_writer.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/fd_io.h"
#include "formats/swf_shape.h"
#include "formats/swf_sound.h"

// A queued piece of output, one malloc each. A block held in the temporary file is allocated
// without room for bytes, so bytes may be read only while in_file is false.
struct SwfBlock {
  SwfBlock* next;
  uint32_t length;    // bytes of the block
  bool in_file;       // the bytes are in the temporary file at file_offset
  uint64_t file_offset;
  uint8_t bytes[];    // a memory block's bytes
};

namespace {

// A body of exactly 100 bytes still stays in memory; 101 is the first length that may spill.
constexpr uint64_t kSpillAbove = 100;  // only bodies longer than this go to the file
constexpr uint32_t kCopyPiece = 8192;

// queue_tail points at the last block's next field, or at queue_head when the queue is empty, so
// appending needs no special case. Because it can point into the SwfExport itself, the struct must
// not be moved after swf_export_init. queued sums every byte ever linked and later supplies the
// file length.
void link_block(SwfExport* s, SwfBlock* block) {
  block->next = nullptr;
  *s->queue_tail = block;
  s->queue_tail = &block->next;
  s->queued += block->length;
}

// Takes a copy of header and body, in memory or in the temporary file, so the caller may reuse its
// buffers. Both kinds of block go into one list, which keeps the output order whatever the
// storage.
Status queue(SwfExport* s, const uint8_t* header, uint32_t header_length, const uint8_t* body,
             uint64_t n) {
  if (n > kSpillAbove) {
    // The file is made on first need, judged by what is queued already, not by the body at hand.
    // Once it exists, every body above kSpillAbove goes there.
    if (s->queued > s->memory_limit && s->temp_fd < 0 && !s->temp_failed) swf_temp_file_create(s);
    if (s->temp_fd >= 0 && !s->temp_failed) {
      auto* block = static_cast<SwfBlock*>(std::malloc(sizeof(SwfBlock)));
      if (!block) return STATUS_NO_MEMORY;
      block->in_file = true;
      block->file_offset = s->temp_written;
      block->length = uint32_t(header_length + n);
      if ((header_length == 0 || fd_write_all(s->temp_fd, header, header_length) == STATUS_OK) &&
          fd_write_all(s->temp_fd, body, size_t(n)) == STATUS_OK) {
        // temp_written advances only after both writes succeed. A partial write leaves the
        // descriptor further on than this count, which does no harm because temp_failed then stops
        // all further writes.
        s->temp_written += block->length;
        link_block(s, block);
        return STATUS_OK;
      }
      // The file failed: this and later tags stay in memory; what it holds is read back.
      std::free(block);
      s->temp_failed = true;
    }
  }
  auto* block = static_cast<SwfBlock*>(std::malloc(sizeof(SwfBlock) + header_length + n));
  if (!block) return STATUS_NO_MEMORY;
  block->in_file = false;
  block->length = uint32_t(header_length + n);
  if (header_length) std::memcpy(block->bytes, header, header_length);
  if (n) std::memcpy(block->bytes + header_length, body, size_t(n));
  link_block(s, block);
  return STATUS_OK;
}

// The bits needed for v without leading zeros: 0 gives 0, 255 gives 8, 256 gives 9.
int32_t bit_length(uint32_t v) {
  int32_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

void le16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

// Tries temp_dir, then TMPDIR, then /tmp. Failure is not reported as an error: it only sets
// temp_failed, and the export goes on in memory.
void swf_temp_file_create(SwfExport* s) {
  const char* dir = s->temp_dir[0] ? s->temp_dir : std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  char path[512];
  // The 32 bytes held back cover the 17-character name and its terminator; a longer directory
  // counts as a failure.
  const int fd = std::strlen(dir) > sizeof path - 32
                     ? -1
                     : mkstemp(std::strcat(std::strcpy(path, dir), "/tamlo_swf_XXXXXX"));
  if (fd < 0) {
    s->temp_failed = true;  // every tag stays in memory
    return;
  }
  unlink(path);
  s->temp_fd = fd;
  s->temp_written = 0;
  s->temp_read = 0;
  s->flags |= kSwfTempFileHeld;
}

void swf_export_init(SwfExport* s, int32_t out_fd, int32_t width, int32_t height,
                     uint32_t frame_rate, uint64_t memory_limit) {
  // Clears without freeing, so a struct that still holds blocks or a descriptor must go through
  // swf_export_release first.
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->out_fd = out_fd;
  s->width = width;
  s->height = height;
  s->frame_rate = frame_rate;
  s->memory_limit = memory_limit;
  // Ids start at 1 because character 0 marks an empty depth in swf_place_object.
  s->next_id = 1;
  // Zero is a valid descriptor, so the cleared value cannot stand for "no file".
  s->temp_fd = -1;
  s->queue_tail = &s->queue_head;
}

// Frees what a finished or abandoned export still holds, including blocks never flushed. out_fd is
// left open for the caller.
void swf_export_release(SwfExport* s) {
  for (SwfBlock* b = s->queue_head; b;) {
    SwfBlock* next = b->next;
    std::free(b);
    b = next;
  }
  s->queue_head = nullptr;
  s->queue_tail = &s->queue_head;
  s->queued = s->flushed = 0;
  if (s->temp_fd >= 0) close(s->temp_fd);
  s->temp_fd = -1;
  s->flags &= ~kSwfTempFileHeld;
  swf_shape_release(s);
  swf_sound_spans_release(s);
}

// Rounds the bits up to whole bytes and puts the tag header in front: the code in the upper 10
// bits, the length in the lower 6. Raw bytes get no header.
Status swf_tag_queue(SwfExport* s, uint16_t code, const uint8_t* bytes, uint64_t bits) {
  const uint64_t n = (bits + 7) / 8;
  uint8_t header[6];
  uint32_t header_length = 0;
  if (code != kSwfRawBytes) {
    if (n <= 62) {
      le16(header, uint32_t(code) * 64 + uint32_t(n));
      header_length = 2;
    } else {
      // A length field of 63 announces a 32-bit length behind it, so 63 itself needs the long
      // form. For code 14 the word is 14 * 64 + 63 = 959, stored as BF 03.
      le16(header, uint32_t(code) * 64 + 63);
      header[2] = uint8_t(n);
      header[3] = uint8_t(n >> 8);
      header[4] = uint8_t(n >> 16);
      header[5] = uint8_t(n >> 24);
      header_length = 6;
    }
  }
  return queue(s, header, header_length, bytes, n);
}

Status swf_bytes_queue(SwfExport* s, const uint8_t* bytes, uint64_t bits) {
  return queue(s, nullptr, 0, bytes, (bits + 7) / 8);
}

// Writes straight to out_fd, past the queue. It must therefore run after the last tag is queued,
// when queued and frames_shown are final, and before the first swf_flush_step.
Status swf_file_header_write(SwfExport* s) {
  uint8_t h[32] = {'F', 'W', 'S', 3};
  // The rectangle starts behind the 8 bytes of signature and length, in twips (20 a pixel). For
  // 320 x 240 the largest value, 6400, needs 14 bits: 64 + 5 + 4 * 14 = 125 bits, so the rate
  // lands at byte 16 and the header is 20 bytes long.
  const uint64_t bits = swf_rect_write(h, 0, s->width * 20, 0, s->height * 20);
  uint32_t at = uint32_t((bits + 7) / 8);
  le16(h + at, s->frame_rate);
  le16(h + at + 2, s->frames_shown);
  at += 4;
  const uint32_t length = s->queued + at;
  h[4] = uint8_t(length);
  h[5] = uint8_t(length >> 8);
  h[6] = uint8_t(length >> 16);
  h[7] = uint8_t(length >> 24);
  return fd_write_all(s->out_fd, h, at);
}

// Writes one block a call and answers STATUS_CONTINUE while more wait. The block is unlinked first
// and freed whatever happens, so a failed write cannot be retried.
Status swf_flush_step(SwfExport* s) {
  SwfBlock* b = s->queue_head;
  if (!b) return STATUS_OK;
  s->queue_head = b->next;
  // Without this the tail would point into the block freed below, and the next append would write
  // there.
  if (!s->queue_head) s->queue_tail = &s->queue_head;
  s->flushed += b->length;
  Status status = STATUS_OK;
  if (!b->in_file) {
    status = fd_write_all(s->out_fd, b->bytes, b->length);
  } else {
    uint8_t piece[kCopyPiece];
    for (uint32_t done = 0; done < b->length && status == STATUS_OK;) {
      // A block of 20,000 bytes is copied as 8,192, 8,192 and 3,616. pread leaves the descriptor's
      // own offset alone, so later spills still append; a short read counts as a failure.
      const uint32_t n = b->length - done < kCopyPiece ? b->length - done : kCopyPiece;
      if (s->temp_fd < 0 || pread(s->temp_fd, piece, n, off_t(b->file_offset + done)) != ssize_t(n)) {
        status = STATUS_IO;
        break;
      }
      status = fd_write_all(s->out_fd, piece, n);
      done += n;
    }
  }
  std::free(b);
  if (status != STATUS_OK) return STATUS_IO;
  return s->queue_head ? STATUS_CONTINUE : STATUS_OK;
}

// Writes the low `width` bits, highest first; position counts bits from the buffer's start. Only
// ones are set, so the target must be zero beforehand. Value 5 in 3 bits at position 6 sets 0x02
// in byte 0 and 0x80 in byte 1, and answers 9.
uint64_t swf_bits_put(uint8_t* buffer, uint64_t position, uint32_t value, int32_t width) {
  for (int32_t i = width - 1; i >= 0; --i, ++position) {
    if ((value >> i) & 1) buffer[position >> 3] |= uint8_t(0x80 >> (position & 7));
  }
  return position;
}

// The smallest two's complement width that holds all the values, 0 when all are zero.
int32_t swf_signed_width(const int32_t* values, int32_t count) {
  uint32_t largest = 0;
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t v = values[i];
    // A negative value reaches one further than a positive one: -128 counts as 127 and fits 8
    // bits, while 128 needs 9. The 64-bit copy keeps the negation of the lowest int32_t from
    // overflowing.
    const uint32_t magnitude = uint32_t(v >= 0 ? v : -v - 1);
    // Kept apart from the magnitude because -1 has magnitude 0 yet still needs its sign bit.
    if (v != 0) any = true;
    if (magnitude > largest) largest = magnitude;
  }
  return any ? 1 + bit_length(largest) : 0;
}

// Always starts at bit 64 and answers an unaligned position. The width goes into 5 bits, so each
// value must fit 31 signed bits.
uint64_t swf_rect_write(uint8_t* buffer, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
  const int32_t values[4] = {xmin, xmax, ymin, ymax};
  const int32_t width = swf_signed_width(values, 4);
  uint64_t p = swf_bits_put(buffer, 64, uint32_t(width), 5);
  for (int32_t v : values) p = swf_bits_put(buffer, p, uint32_t(v), width);
  return p;
}

uint64_t swf_bits_pair_write(uint8_t* buffer, int32_t a, int32_t b, uint64_t position) {
  const int32_t values[2] = {a, b};
  const int32_t width = swf_signed_width(values, 2);
  position = swf_bits_put(buffer, position, uint32_t(width), 5);
  position = swf_bits_put(buffer, position, uint32_t(a), width);
  return swf_bits_put(buffer, position, uint32_t(b), width);
}

// v holds the translation in 0 and 1, the scale in 2 and 3, the rotation terms in 4 and 5, the
// last four as 16.16 fixed point. Unit scale and zero rotation shrink to one clear bit each, but
// the translation is always written: the identity takes 1 + 1 + 5 bits, padded to one byte.
uint64_t swf_matrix_write(uint8_t* buffer, const int32_t v[6], uint64_t position) {
  const bool scale = !(v[2] == 0x10000 && v[3] == 0x10000);
  position = swf_bits_put(buffer, position, scale, 1);
  if (scale) position = swf_bits_pair_write(buffer, v[2], v[3], position);
  const bool rotate = v[4] != 0 || v[5] != 0;
  position = swf_bits_put(buffer, position, rotate, 1);
  if (rotate) position = swf_bits_pair_write(buffer, v[4], v[5], position);
  position = swf_bits_pair_write(buffer, v[0], v[1], position);
  return (position + 7) & ~uint64_t(7);
}

// Builds the matrix from where three corners land: the origin, the end of the width and the end of
// the height. w and h must not be zero, since they divide.
void swf_matrix_from_points(const int32_t p[6], int32_t w, int32_t h, int32_t m[6]) {
  // 327680 is 5 * 65536: five twips for a unit of p, in 16.16 fixed point. A width of 2000
  // spanning 400 units gives 400 * 327680 / 2000 = 65536, a scale of 1.
  constexpr double k = 1.0 / 327680.0;
  m[2] = int32_t(std::floor((p[2] - p[0]) / (w * k) + 0.5));
  m[4] = int32_t(std::floor((p[3] - p[1]) / (w * k) + 0.5));
  m[5] = int32_t(std::floor((p[4] - p[0]) / (h * k) + 0.5));
  m[3] = int32_t(std::floor((p[5] - p[1]) / (h * k) + 0.5));
  m[0] = 5 * p[0];
  m[1] = 5 * p[1];
}

namespace {

// CXFORMWITHALPHA of a colour state: answers the byte-aligned position after it.
uint64_t cxform_write(uint8_t* buffer, const SwfColourState* c, uint64_t position) {
  int32_t mult[4], add[4];
  for (int32_t ch = 0; ch < 3; ++ch) {
    const int32_t shift = 16 - 8 * ch;
    const int32_t m = int32_t((c->multiply >> shift) & 0xFF), t = int32_t((c->offset >> shift) & 0xFF);
    // This is (255 - m) * (255 - t) / 255 multiplied out, so m = 55 and t = 100 give 255 - 55 -
    // 100 + 21 = 121. A flat colour drops the picture's own channels and leaves just the offset.
    mult[ch] = c->flat ? 0 : 255 - m - t + t * m / 255;
    add[ch] = t;
  }
  // Full opacity becomes 256, which is 1.0 in 8.8 fixed point.
  mult[3] = c->opacity * 256 / 255;
  add[3] = 0;
  const bool has_mult = c->flat || !(mult[0] == 255 && mult[1] == 255 && mult[2] == 255 &&
                                     c->opacity == 255);
  const bool has_add = c->offset != 0;
  int32_t terms[8];
  int32_t n = 0;
  if (has_mult) {
    for (int32_t v : mult) terms[n++] = v;
  }
  if (has_add) {
    for (int32_t v : add) terms[n++] = v;
  }
  const int32_t width = n ? swf_signed_width(terms, n) : 0;
  position = swf_bits_put(buffer, position, has_add, 1);
  position = swf_bits_put(buffer, position, has_mult, 1);
  // A neutral transform still has its 4-bit width field, left zero, so it fills one byte. It is
  // sent to undo an earlier colour change.
  if (!has_add && !has_mult) return (position + 4 + 7) & ~uint64_t(7);
  position = swf_bits_put(buffer, position, uint32_t(width), 4);
  for (int32_t i = 0; i < n; ++i) position = swf_bits_put(buffer, position, uint32_t(terms[i]), width);
  return (position + 7) & ~uint64_t(7);
}

bool colour_neutral(const SwfColourState* c) {
  return c->opacity == 255 && c->multiply == 0 && c->offset == 0 && !c->flat;
}

bool colour_differs(const SwfDepthState* d, const SwfColourState* c) {
  // The stored colour fields mean something only while a transform is in force; otherwise any
  // colour but the neutral one is a change.
  if (!d->transform_in_force) return !colour_neutral(c);
  return d->opacity != c->opacity || d->multiply != c->multiply || d->offset != c->offset ||
         d->flat != c->flat;
}

}  // namespace

// Queues just the differences between what the depth shows, as recorded in d, and what is wanted,
// then records the new state. Calls for a depth must follow the order of the frames, with the same
// d each time.
Status swf_place_object(SwfExport* s, SwfDepthState* d, uint16_t depth, uint16_t character,
                        const int32_t matrix[6], const SwfColourState* colour,
                        uint16_t clip_depth) {
  uint8_t flags;
  if (d->character == 0) {
    // Flag bits: 0x01 changes an occupied depth, 0x02 names a character, 0x04 carries a matrix,
    // 0x08 a colour transform, 0x40 a clip depth. An empty depth inherits nothing, so the stored
    // state is dropped and the matrix is sent.
    flags = 0x02;
    d->matrix_stored = false;
    d->transform_in_force = false;
  } else if (!d->matrix_stored) {
    flags = 0x03;
  } else {
    flags = d->character == character ? 0x01 : 0x03;
  }
  const bool matrix_changed =
      !d->matrix_stored || std::memcmp(d->matrix, matrix, sizeof d->matrix) != 0;
  if (matrix_changed) flags |= 0x04;
  static const SwfColourState kNeutral{255, 0, 0, false};
  // No colour means neutral, so a depth tinted earlier is reset rather than left as it was.
  const SwfColourState* shown = colour ? colour : &kNeutral;
  if (colour_differs(d, shown)) flags |= 0x08;
  if (clip_depth) flags |= 0x40;
  // A clip depth alone does not count as a change.
  if (flags == 0x01 || flags == 0x41) return STATUS_OK;

  // Must start zeroed, since swf_bits_put only sets bits.
  uint8_t body[64] = {};
  body[0] = flags;
  le16(body + 1, depth);
  uint64_t position = 24;
  if (flags & 0x02) {
    le16(body + 3, character);
    position += 16;
    d->character = character;
  }
  if (flags & 0x04) {
    position = swf_matrix_write(body, matrix, position);
    std::memcpy(d->matrix, matrix, sizeof d->matrix);
    d->matrix_stored = true;
  }
  if (flags & 0x08) {
    position = cxform_write(body, shown, position);
    d->transform_in_force = !colour_neutral(shown);
    d->opacity = shown->opacity;
    d->multiply = shown->multiply;
    d->offset = shown->offset;
    d->flat = shown->flat;
  }
  if (flags & 0x40) {
    // The position is on a byte boundary here because the matrix and colour writers both pad their
    // output.
    le16(body + position / 8, clip_depth);
    position += 16;
  }
  return swf_tag_queue(s, kSwfPlaceObject2, body, position);
}

// Clearing d sets its character to 0, so the next swf_place_object on this depth places afresh.
Status swf_remove_object(SwfExport* s, SwfDepthState* d, uint16_t depth) {
  uint8_t body[2];
  le16(body, depth);
  *d = SwfDepthState{};
  return swf_tag_queue(s, kSwfRemoveObject2, body, 16);
}

Status swf_background_queue(SwfExport* s) {
  // White when kSwfKeepAlpha is set, black otherwise.
  const uint8_t v = s->flags & kSwfKeepAlpha ? 255 : 0;
  const uint8_t body[3] = {v, v, v};
  return swf_tag_queue(s, kSwfSetBackgroundColor, body, 24);
}

Status swf_show_frame(SwfExport* s) {
  // Sound starts must precede the ShowFrame tag to belong to its frame, and the search runs before
  // frames_shown moves on.
  if (s->flags & kSwfHasSound) {
    if (Status status = swf_sound_start_step(s)) return status;
  }
  Status status = swf_tag_queue(s, kSwfShowFrame, nullptr, 0);
  if (status == STATUS_OK) ++s->frames_shown;
  return status;
}

// Has to be the last tag queued, and queued before the header is written, because its two bytes
// count in the file length.
Status swf_end_queue(SwfExport* s) { return swf_tag_queue(s, kSwfEnd, nullptr, 0); }
