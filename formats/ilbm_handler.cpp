// Reading ILBM pictures: the chunks before the BODY one a step (BMHD, CAMG, CMAP; others
// skipped), the BODY in pieces of 100,000 bytes, then one pass that sets the pixel bits plane by
// plane, the conversion into pixel words and the store. Every size from the file is checked
// against the bytes the file holds before anything is allocated.
#include "formats/ilbm_handler.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"

namespace {

// Turns an ILBM file into a stored picture over repeated calls of ilbm_read, with all progress
// kept in IlbmReadState. The chunk functions record what they find as flags, and later ones depend
// on them: CAMG gives an aspect, and CMAP its full colour count, only after BMHD, and a BODY
// without BMHD is refused. Once kIlbmBodyReading is set, calls go straight to ilbm_body, which
// hands over to picture_finish after the last piece. Chunks behind the BODY are not read.
constexpr uint32_t kTransparent = 0x0000FFFF;
constexpr uint32_t kCamgHam = 0x800;
constexpr uint32_t kCamgHires = 0x8000;
constexpr uint32_t kCamgLace = 0x4;
constexpr uint32_t kCamgSuperHires = 0x20;
constexpr int32_t kDirectPlanes = 24;
// A ByteRun1 pair of bytes gives at most 128 bytes, each byte eight pixels of one plane: a
// picture larger than this for its BODY cannot be filled by it and is refused as damaged.
constexpr int64_t kPixelsPerBodyByte = 64 * 8;

bool tag_is(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Rows are padded to whole 16-bit words: a width of 17 takes 4 bytes.
int64_t row_bytes(int32_t width) { return (int64_t(width) + 15) / 16 * 2; }

// Reads n bytes: 0, 1008 when the read failed, 1004 when the file ended.
Status read_chunk_data(IlbmReadState* s, void* data, int64_t n) {
  const ssize_t got = fd_read_full(s->fd, data, size_t(n));
  if (got < 0) return STATUS_IO;
  return got == n ? STATUS_OK : STATUS_DAMAGED;
}

uint32_t aspect_of(int64_t w, int64_t h) { return square_aspect(w, h); }

Status header_chunk(IlbmReadState* s, int64_t size) {
  if (size < 14) return STATUS_DAMAGED;
  uint8_t b[14];
  if (Status status = read_chunk_data(s, b, 14)) return status;
  const int32_t planes = b[8];
  // Depths of 1 to 8 planes and of 24 are taken. Width and height may still be zero here;
  // ilbm_body refuses that before it allocates.
  if ((planes < 1 || planes > 8) && planes != kDirectPlanes) return STATUS_DAMAGED;
  if (b[9] > 2 || b[10] > 1) return STATUS_DAMAGED;
  s->image.width = be16_read(b);
  s->image.height = be16_read(b + 2);
  s->planes = planes;
  if (b[10] == 1) s->flags |= kIlbmByteRun1;
  if (b[9] == 1) s->flags |= kIlbmMaskPlane;
  if (b[9] == 2) {
    s->flags |= kIlbmTransparentColour;
    s->transparent_index = be16_read(b + 12);
  }
  s->flags |= kIlbmHeaderRead;
  s->aspect = aspect_of(s->image.width, s->image.height);
  return STATUS_OK;
}

Status mode_chunk(IlbmReadState* s, int64_t size) {
  if (size < 4) return STATUS_DAMAGED;
  uint8_t b[4];
  if (Status status = read_chunk_data(s, b, 4)) return status;
  const uint32_t mode = be32_read(b);
  if (mode & kCamgHam) s->flags |= kIlbmHam;
  if (!(s->flags & kIlbmHeaderRead)) return STATUS_OK;  // no size to give the aspect of
  // Stretches one side to make up for pixels that are not square: 640 by 200 in hires is treated
  // as 640 by 400, and 320 by 400 in lace as 640 by 400. The super-hires bit counts only together
  // with hires.
  int64_t w = s->image.width, h = s->image.height;
  if (mode & kCamgLace) w *= 2;
  if (mode & kCamgHires) h *= (mode & kCamgSuperHires) ? 4 : 2;
  s->aspect = aspect_of(w, h);
  return STATUS_OK;
}

// The colours the pixel values of the picture can name.
int32_t expected_colours(const IlbmReadState* s) {
  if (s->flags & kIlbmHam) return s->planes == 8 ? 64 : 16;
  if (s->planes > 8) return 0;
  return 1 << s->planes;
}

Status colour_chunk(IlbmReadState* s, int64_t size) {
  // At most 256 whole colours are read. Any bytes left in the chunk do not matter, because
  // ilbm_read seeks to the next chunk by its size.
  const int64_t n = std::min<int64_t>(size, 768) / 3;
  uint8_t b[768];
  if (Status status = read_chunk_data(s, b, n * 3)) return status;
  for (int64_t i = 0; i < n; ++i) {
    s->colours[i] = 0xFF000000u | uint32_t(b[3 * i]) << 16 | uint32_t(b[3 * i + 1]) << 8 |
                    b[3 * i + 2];
  }
  int32_t count = int32_t(n);
  const int32_t expected = expected_colours(s);
  if (count < expected) {
    // Extra half-bright: the upper half repeats the lower one at half strength.
    for (int32_t j = std::max(count, expected / 2); j < expected; ++j) {
      s->colours[j] = 0xFF000000u | ((s->colours[j - expected / 2] >> 1) & 0x7F7F7F);
    }
    count = expected;
  }
  s->colour_count = std::max(count, 1);
  // The index is a 16-bit value from the file, so it is checked against the count before it is
  // used on the table.
  if ((s->flags & kIlbmTransparentColour) && !(s->flags & kIlbmHam) &&
      s->transparent_index < s->colour_count) {
    s->colours[s->transparent_index] &= 0x00FFFFFF;
  }
  s->flags |= kIlbmColourMap;
  return STATUS_OK;
}

// One ByteRun1-coded plane row into out; false when the body runs out or a run passes the row.
bool byte_run_row(const uint8_t* body, int64_t length, int64_t* at, uint8_t* out, int64_t n) {
  int64_t done = 0;
  while (done < n) {
    if (*at >= length) return false;
    const uint8_t c = body[(*at)++];
    // A code of 2 copies the next three bytes, and a code of 254 repeats the next byte three
    // times. `at` carries on from row to row, but a run may not cross the end of one.
    if (c < 128) {
      const int64_t count = int64_t(c) + 1;
      if (count > n - done || *at + count > length) return false;
      std::memcpy(out + done, body + *at, size_t(count));
      *at += count;
      done += count;
    } else {
      const int64_t count = 257 - int64_t(c);
      if (count > n - done || *at >= length) return false;
      std::memset(out + done, body[(*at)++], size_t(count));
      done += count;
    }
  }
  return true;
}

// Sets the pixel bits of the BODY: plane p sets bit p of the value, the mask plane marks the
// pixels it leaves out in masked.
void body_decode(IlbmReadState* s, std::vector<uint8_t>* masked) {
  const int32_t w = s->image.width, h = s->image.height;
  const int64_t bytes = row_bytes(w);
  const bool mask = s->flags & kIlbmMaskPlane;
  const int32_t plane_rows = s->planes + (mask ? 1 : 0);
  const bool packed = s->flags & kIlbmByteRun1;
  // An uncoded BODY has to hold every plane row, since the loop below takes them without a further
  // check. Here and at a bad coded row the function just returns: pixels not reached keep the
  // zeros from calloc, and the picture is still stored.
  if (!packed && s->body_length < int64_t(h) * plane_rows * bytes) return;
  std::vector<uint8_t> row(static_cast<size_t>(bytes));
  int64_t at = 0;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* px = s->image.pixels + int64_t(y) * w;
    for (int32_t p = 0; p < plane_rows; ++p) {
      const uint8_t* src;
      if (packed) {
        if (!byte_run_row(s->body, s->body_length, &at, row.data(), bytes)) return;
        src = row.data();
      } else {
        src = s->body + at;
        at += bytes;
      }
      if (p < s->planes) {
        const uint32_t bit = 1u << p;
        for (int32_t x = 0; x < w; ++x) {
          // The leftmost pixel is the highest bit: x = 9 is bit 0x40 of byte 1. Bits are only ever
          // added, so the pixels must start at zero.
          if (src[x >> 3] & (0x80 >> (x & 7))) px[x] |= bit;
        }
      } else {
        uint8_t* m = masked->data() + int64_t(y) * w;
        for (int32_t x = 0; x < w; ++x) m[x] = !(src[x >> 3] & (0x80 >> (x & 7)));
      }
    }
  }
}

Status picture_finish(FileTransfer* t, IlbmReadState* s) {
  std::vector<uint8_t> masked;
  if (s->flags & kIlbmMaskPlane) masked.assign(size_t(s->image.pixel_count), 0);
  body_decode(s, &masked);
  const bool ham = s->flags & kIlbmHam;
  const bool direct = s->planes == kDirectPlanes;
  uint32_t kind = kSourcePage1;
  if (ham) {
    kind = s->planes == 8 ? kSourceHam8 : kSourceHam6;
  } else if (direct) {
    // The planes give red in bits 0-7, green in 8-15 and blue in 16-23.
    for (int64_t i = 0; i < s->image.pixel_count; ++i) {
      const uint32_t v = s->image.pixels[i];
      s->image.pixels[i] = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
    }
    kind = kSourceRgb8;
  }
  s->image.colour_registers = s->colours;
  picture_buffer_convert(&s->image, kind);
  // The mask goes in after the conversion, which works on the plane values in these same words,
  // and before compress_runs, while the index still names one pixel.
  for (size_t i = 0; i < masked.size(); ++i) {
    if (masked[i]) s->image.pixels[i] = kTransparent;
  }
  compress_runs(s->image.pixels, s->image.width, s->image.height);
  uint8_t subtag = 0;
  if (!ham && !direct) subtag = (s->flags & kIlbmColourMap) ? 0xC0 : 0x40;
  s->flags |= kIlbmFinished;
  t->progress = 255;
  return picture_store_image(&s->image, s->item, s->colours, s->colour_count, subtag, s->aspect,
                             0);
}

}  // namespace

const FileHandler kIlbmHandler = {ilbm_create,      ilbm_destroy,      ilbm_probe,     ilbm_read,
                                  nullptr,          make_tag("ILBM"),  kIlbmCapabilities,
                                  "lbm/ilbm/iff",   nullptr,           nullptr};

int32_t ilbm_probe(FileTransfer* t) {
  if (!t) return 0;
  return tag_is(t->head, "FORM") && tag_is(t->head + 8, "ILBM") ? 1000 : 0;
}

Status ilbm_create(FileTransfer* t) {
  t->state = nullptr;
  if (!(t->flags & kFileReads)) return STATUS_DENIED;
  AttributeRecord* item = nullptr;
  if (Status status = picture_transfer_check(t, &item)) return status;
  auto* s = static_cast<IlbmReadState*>(std::calloc(1, sizeof(IlbmReadState)));
  if (!s) return STATUS_NO_MEMORY;
  s->fd = t->file;
  s->item = item;
  for (uint32_t& c : s->colours) c = 0xFF000000u;
  s->position = 12;
  // The FORM size leaves out its own 8-byte head. It is cut to what the descriptor still holds
  // behind the 12 bytes already read: a size of 5000 gives 5008, but with 3000 bytes left the
  // limit is 3012. A negative answer leaves the size as stated.
  s->file_length = int64_t(be32_read(t->head + 4)) + 8;
  const int64_t left = fd_bytes_left(t->file);
  if (left >= 0 && s->position + left < s->file_length) s->file_length = s->position + left;
  t->state = s;
  return STATUS_OK;
}

Status ilbm_destroy(FileTransfer* t) {
  auto* s = static_cast<IlbmReadState*>(t->state);
  if (!s) return STATUS_OK;
  std::free(s->image.pixels);
  std::free(s->body);
  std::free(s);
  t->state = nullptr;
  return STATUS_OK;
}

Status ilbm_body(FileTransfer* t, IlbmReadState* s) {
  if (!(s->flags & kIlbmHeaderRead)) return STATUS_DAMAGED;
  if (!(s->flags & kIlbmBodyReading)) {
    // The first call only checks and allocates. A BODY of 1000 bytes allows at most 1002 * 512 =
    // 513024 pixels, so a small file cannot ask for a huge buffer.
    const int64_t pixels = int64_t(s->image.width) * s->image.height;
    if (pixels == 0 || pixels > (s->body_length + 2) * kPixelsPerBodyByte ||
        s->image.width > kRunCodedMaxWidth || s->image.height > kRunCodedMaxHeight) {
      return STATUS_DAMAGED;
    }
    if (s->position + 8 + s->body_length > s->file_length) return STATUS_DAMAGED;
    s->image.pixel_count = pixels;
    s->image.pixels = static_cast<uint32_t*>(std::calloc(size_t(pixels), 4));
    // At least one byte is asked for, as malloc may answer null for zero and that would pass for a
    // lack of memory.
    s->body = static_cast<uint8_t*>(std::malloc(size_t(std::max<int64_t>(s->body_length, 1))));
    if (!s->image.pixels || !s->body) return STATUS_NO_MEMORY;
    s->chunk_left = s->body_length;
    s->flags |= kIlbmBodyReading;
    return STATUS_CONTINUE;
  }
  const int64_t n = std::min(s->chunk_left, kIlbmBodyStep);
  // There is no seek before this read: the descriptor stands where the chunk head or the last
  // piece ended and must not be moved between calls.
  if (Status status = read_chunk_data(s, s->body + s->body_read, n)) return status;
  s->body_read += n;
  s->chunk_left -= n;
  // The added 1 avoids a division by zero for short files and keeps the result within 255: 1000 of
  // 1000 bytes give 1000 / 4 = 250.
  t->progress = int32_t((s->position + 8 + s->body_read) / (s->file_length / 255 + 1));
  if (s->chunk_left > 0) return STATUS_CONTINUE;
  return picture_finish(t, s);
}

Status ilbm_read(FileTransfer* t) {
  auto* s = static_cast<IlbmReadState*>(t->state);
  if (!s) return STATUS_DENIED;
  if (s->flags & kIlbmFinished) return STATUS_OK;
  if (s->flags & kIlbmBodyReading) return ilbm_body(t, s);
  if (s->position + 8 > s->file_length) return STATUS_DAMAGED;  // no BODY
  if (lseek(s->fd, off_t(s->position), SEEK_SET) < 0) return STATUS_IO;
  uint8_t head[8];
  if (read_chunk_data(s, head, 8) != STATUS_OK) return STATUS_DAMAGED;
  const int64_t size = be32_read(head + 4);
  // Chunks start at even offsets, so a size of 769 moves on by 770. In 64 bits the largest 32-bit
  // size does not wrap to zero.
  const int64_t padded = (size + 1) & ~int64_t(1);
  Status status = STATUS_OK;
  if (tag_is(head, "BMHD")) {
    status = header_chunk(s, size);
  } else if (tag_is(head, "CAMG")) {
    status = mode_chunk(s, size);
  } else if (tag_is(head, "CMAP")) {
    status = colour_chunk(s, size);
  } else if (tag_is(head, "BODY")) {
    s->body_length = size;
    return ilbm_body(t, s);
  }
  if (status != STATUS_OK) return status;
  s->position += 8 + padded;
  t->progress = int32_t(std::min<int64_t>(s->position, s->file_length) /
                        (s->file_length / 255 + 1));
  return STATUS_CONTINUE;
}
