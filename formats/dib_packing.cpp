// Packing pictures into DIB rows: RLE8, RLE4 and the plain forms, bottom row first.
#include "formats/dib_packing.h"

#include <cstdlib>
#include <cstring>

#include "foundation/log.h"

namespace {

// Room an RLE row step needs before it starts: a step over three or more pixels writes at most
// a run, a closing literal pad and the end of the row; a shorter step much less. Narrow rows
// are checked too, so that a picture one or two pixels wide never writes past the buffer.
constexpr int64_t kRoomLong8 = 16;
constexpr int64_t kRoomLong4 = 15;
constexpr int64_t kRoomShort = 8;

// Makes packed hold at least size bytes, all zero. The old contents are dropped rather than
// copied, and capacity falls to 0 with the buffer if the allocation fails.
Status buffer_get(DibImage* d, uint64_t size) {
  if (size == 0) size = 1;
  if (d->capacity < size) {
    std::free(d->packed);
    d->packed = static_cast<uint8_t*>(std::malloc(size));
    if (!d->packed) {
      d->capacity = 0;
      return STATUS_NO_MEMORY;
    }
    d->capacity = size;
  }
  std::memset(d->packed, 0, size);
  return STATUS_OK;
}

const uint32_t* row_of(const DibImage* d, int32_t y) {
  return d->pixels + int64_t(y) * d->width;
}

// Plain rows of the given bits, bottom row first, each byte built from 0.
void plain_rows(DibImage* d, int32_t bits) {
  const int64_t r = dib_row_bytes(d->width, bits);
  // Needed even after buffer_get(): an RLE attempt that ran out of room has left codes here, and
  // the 1-bit and 4-bit cases only OR bits in. It also makes the row padding 0.
  std::memset(d->packed, 0, size_t(r * d->height));
  for (int32_t line = 0; line < d->height; ++line) {
    const uint32_t* row = row_of(d, d->height - 1 - line);
    uint8_t* out = d->packed + line * r;
    for (int32_t x = 0; x < d->width; ++x) {
      const uint32_t p = row[x];
      switch (bits) {
        case 1: out[x >> 3] |= uint8_t((p & 1) << (7 - (x & 7))); break;
        case 4: out[x >> 1] |= uint8_t((p & 0xF) << (x & 1 ? 0 : 4)); break;
        case 8: out[x] = uint8_t(p); break;
        default:
          out[3 * x] = uint8_t(p);
          out[3 * x + 1] = uint8_t(p >> 8);
          out[3 * x + 2] = uint8_t(p >> 16);
          break;
      }
    }
  }
  d->bits = uint16_t(bits);
  d->compression = kDibPlain;
  d->packed_length = uint32_t(r * d->height);
}

// An open literal of the RLE coders: where its count goes, and its pixels.
struct Literal {
  // Points at the byte reserved for the count, which is known only when the literal ends; null
  // means that none is open.
  uint8_t* count_at = nullptr;
  int32_t pixels = 0;
  bool open() const { return count_at != nullptr; }
};

// Closes a literal: writes its pixel count and pads its data bytes to an even length.
uint8_t* literal_close(Literal* lit, uint8_t* o, int32_t data_bytes) {
  // Does nothing when no literal is open, so callers need not test first.
  if (!lit->open()) return o;
  *lit->count_at = uint8_t(lit->pixels);
  // The caller passes the byte count because RLE4 holds two pixels in a byte: 5 pixels are 3 bytes
  // and get one pad byte.
  if (data_bytes & 1) *o++ = 0;
  lit->count_at = nullptr;
  lit->pixels = 0;
  return o;
}

// Codes the rows as RLE8 into the buffer; false when the room ran out.
bool rle8_rows(DibImage* d, uint64_t size) {
  uint8_t* o = d->packed;
  // The limit is the size asked for, not the capacity. A buffer kept from a bigger picture must
  // not let the codes grow past that size.
  uint8_t* const end = d->packed + size;
  const int32_t w = d->width;
  for (int32_t line = 0; line < d->height; ++line) {
    const uint32_t* row = row_of(d, d->height - 1 - line);
    auto px = [row](int32_t i) { return uint8_t(row[i]); };
    Literal lit;
    int32_t x = 0;
    while (x < w) {
      const int32_t n = w - x;
      if (end - o < (n > 2 ? kRoomLong8 : kRoomShort)) return false;
      if (n > 2) {
        const uint8_t p0 = px(x), p1 = px(x + 1), p2 = px(x + 2);
        if (p0 == p1 && p1 == p2) {
          // Three equal pixels end any literal and start a run. The row 7 7 7 7 2 becomes 04 07,
          // 01 02, then the end of row 00 00.
          o = literal_close(&lit, o, lit.pixels);
          int32_t count = 3;
          while (x + count < w && count < 254 && px(x + count) == p0) ++count;
          *o++ = uint8_t(count);
          *o++ = p0;
          x += count;
        } else if (lit.open()) {
          *o++ = p0;
          ++x;
          // Closing at 254 leaves an open literal at 253 pixels at most, so the one or two last
          // pixels of a row still fit the count byte.
          if (++lit.pixels == 254) o = literal_close(&lit, o, lit.pixels);
        } else if (p0 != p1 && n > 3 && p1 == p2 && p2 == px(x + 3)) {
          *o++ = 1;
          *o++ = p0;
          // A lone pixel before three equal ones is written as a run of 1, because a literal would
          // swallow the start of the run: 1 5 5 5 becomes 01 01, 03 05.
          ++x;
        } else {
          *o++ = 0;
          lit.count_at = o++;
          *o++ = p0;
          *o++ = p1;
          *o++ = p2;
          // A literal starts with three pixels because after a 0 byte the values 0, 1 and 2 mean
          // end of row, end of picture and move.
          lit.pixels = 3;
          x += 3;
        }
      } else if (lit.open()) {
        for (int32_t i = 0; i < n; ++i) *o++ = px(x + i);
        lit.pixels += n;
        x += n;
      } else if (n == 2) {
        if (px(x) == px(x + 1)) {
          *o++ = 2;
          *o++ = px(x);
        } else {
          *o++ = 1;
          *o++ = px(x);
          *o++ = 1;
          *o++ = px(x + 1);
        }
        x += 2;
      } else {
        *o++ = 1;
        *o++ = px(x);
        ++x;
      }
    }
    // Covers the literal's pad byte and the two bytes that end the row.
    if (end - o < kRoomShort) return false;
    o = literal_close(&lit, o, lit.pixels);
    *o++ = 0;
    *o++ = 0;
  }
  // Turns the last end of row, 00 00, into the end of picture, 00 01. Without rows there is no
  // code to change.
  if (o > d->packed) o[-1] = 1;
  d->packed_length = uint32_t(o - d->packed);
  return true;
}

// Codes the rows as RLE4; false when the room ran out.
bool rle4_rows(DibImage* d, uint64_t size) {
  uint8_t* o = d->packed;
  uint8_t* const end = d->packed + size;
  const int32_t w = d->width;
  for (int32_t line = 0; line < d->height; ++line) {
    const uint32_t* row = row_of(d, d->height - 1 - line);
    auto nib = [row](int32_t i) { return uint8_t(row[i] & 0xF); };
    auto pair = [&](int32_t i) { return uint8_t(nib(i) << 4 | nib(i + 1)); };
    Literal lit;
    auto lit_bytes = [&lit] { return (lit.pixels + 1) / 2; };
    int32_t x = 0;
    while (x < w) {
      const int32_t n = w - x;
      if (end - o < (n > 4 ? kRoomLong4 : kRoomShort)) return false;
      if (n > 4) {
        // Comparing pairs rather than single pixels also catches alternating colours: 1 2 1 2 1 2
        // becomes the run 06 12.
        const uint8_t dd = pair(x), e = pair(x + 2);
        if (dd == e) {
          o = literal_close(&lit, o, lit_bytes());
          int32_t count = 4;
          x += 4;
          // pair() reads two pixels, so at least two must remain in the row.
          while (count < 254 && w - x >= 2 && pair(x) == dd) {
            count += 2;
            x += 2;
          }
          *o++ = uint8_t(count);
          *o++ = dd;
        } else if (lit.open()) {
          *o++ = dd;
          *o++ = e;
          x += 4;
          lit.pixels += 4;
          // Literals grow by four here, so 252 is the last count that fits a byte; four more would
          // make 256.
          if (lit.pixels >= 252) o = literal_close(&lit, o, lit_bytes());
        } else {
          *o++ = 0;
          lit.count_at = o++;
          *o++ = dd;
          *o++ = e;
          lit.pixels = 4;
          x += 4;
        }
      } else if (n <= 2) {
        // An odd last pixel goes into the high half, the half that a count of 1 draws.
        const uint8_t b = n == 2 ? pair(x) : uint8_t(nib(x) << 4);
        if (lit.open()) {
          *o++ = b;
          lit.pixels += n;
          o = literal_close(&lit, o, lit_bytes());
        } else {
          *o++ = uint8_t(n);
          *o++ = b;
        }
        x += n;
      } else {
        const uint8_t b1 = pair(x);
        // With three pixels left, the low half of b2 repeats the second pixel, so that 1 2 1 gives
        // 12 in both bytes and is coded as the run 03 12. For 1 2 3 the bytes differ and become 02
        // 12, 01 32, where the count of 1 hides the filler.
        const uint8_t b2 = n == 4 ? pair(x + 2) : uint8_t(nib(x + 2) << 4 | nib(x + 1));
        // At most four pixels are added, so the count stays within 255.
        if (lit.open() && lit.pixels <= 251) {
          *o++ = b1;
          *o++ = b2;
          lit.pixels += n;
          o = literal_close(&lit, o, lit_bytes());
        } else {
          o = literal_close(&lit, o, lit_bytes());
          if (b1 == b2) {
            *o++ = uint8_t(n);
            *o++ = b1;
          } else {
            *o++ = 2;
            *o++ = b1;
            *o++ = uint8_t(n - 2);
            *o++ = b2;
          }
        }
        x += n;
      }
    }
    if (end - o < kRoomShort) return false;
    o = literal_close(&lit, o, lit_bytes());
    *o++ = 0;
    *o++ = 0;
  }
  if (o > d->packed) o[-1] = 1;
  d->packed_length = uint32_t(o - d->packed);
  return true;
}

}  // namespace

Status dib_pack8(DibImage* d) {
  const int64_t r = dib_row_bytes(d->width, 8);
  const int64_t h = d->height;
  // An AVI key picture gets room beyond its plain size. For other pictures the limit is the plain
  // size, so RLE8 is given up once its codes no longer fit there.
  const uint64_t size =
      uint64_t(d->mode == kDibAviKey ? 8 * h + (r + r / 2) * h + 20 : r * h);
  if (Status status = buffer_get(d, size)) return status;
  d->bits = 8;
  d->compression = kDibRle8;
  if (rle8_rows(d, size)) return STATUS_OK;
  if (d->mode == kDibAviKey) log_error("AVI: BMP buffer overflow");
  // Starts again from the first row and replaces the compression and length set for RLE8.
  plain_rows(d, 8);
  return STATUS_OK;
}

Status dib_pack4(DibImage* d) {
  const uint64_t size = uint64_t(dib_row_bytes(d->width, 4) * d->height);
  if (Status status = buffer_get(d, size)) return status;
  d->bits = 4;
  d->compression = kDibRle4;
  // As with 8 bits, codes that do not fit the plain size give way to plain rows.
  if (!rle4_rows(d, size)) plain_rows(d, 4);
  return STATUS_OK;
}

Status dib_pack1(DibImage* d) {
  if (Status status = buffer_get(d, uint64_t(dib_row_bytes(d->width, 1) * d->height))) {
    return status;
  }
  // One-bit pictures have no run-length form here, so there is nothing to try first.
  plain_rows(d, 1);
  return STATUS_OK;
}

Status dib_pack24(DibImage* d) {
  if (Status status = buffer_get(d, uint64_t(dib_row_bytes(d->width, 24) * d->height))) {
    return status;
  }
  plain_rows(d, 24);
  return STATUS_OK;
}

// Leaves the record ready for use again: with a capacity of 0, the next pack allocates a new
// buffer.
void dib_release(DibImage* d) {
  std::free(d->packed);
  d->packed = nullptr;
  d->capacity = 0;
}
