// The TIFF handler's writing side: the picture turned into 8-bit samples (grey, grey and alpha,
// RGB or RGBA), PackBits-coded when asked and worth it, the head written at once, the strip in
// pieces of 30,000 bytes and then the directory.
#include <cstdlib>
#include <cstring>

#include "codecs/picture_store.h"
#include "formats/tiff_handler.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "image/pixel_aspect.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"

namespace {

// Encoding runs in two steps over one TiffCodec. tiff_encode obtains the pixels, settles the
// sample count, fills samples_buffer and writes the 8-byte head, which already names the
// directory's offset. tiff_directory_write must come last: it writes at the file's current
// position and describes what the first step left in samples, data_length, flags and directory.
// Unless the caller supplies strips of its own, data_length bytes of the buffer have to go out in
// between.
constexpr uint32_t kResolutionNumerator = 72u << 24;
constexpr uint32_t kResolutionDenominator = 1u << 24;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kRational = 5;
constexpr uint16_t kUnassociatedAlpha = 2;

// Starts from 3 or 4 samples and takes 2 off for grey: opaque grey gives 1, grey with alpha 2,
// opaque colour 3, colour with alpha 4. Colour under a fully transparent pixel is ignored, so grey
// on transparent red still gives 2; no pixels at all give 1.
int32_t samples_choose(const uint32_t* px, int64_t n) {
  bool opaque = true, grey = true;
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t p = px[i];
    if ((p >> 24) != 0xFF) opaque = false;
    if ((p >> 24) != 0 && (((p >> 16) & 0xFF) != (p & 0xFF) || ((p >> 8) & 0xFF) != (p & 0xFF))) {
      grey = false;
    }
  }
  return (opaque ? 3 : 4) - (grey ? 2 : 0);
}

// PackBits rows from the samples at the end of the buffer into its start; false when the coded
// form would not be at least 3 bytes shorter.
bool packbits_code(TiffCodec* c, uint8_t* buffer, int64_t buffer_size, int64_t row_bytes) {
  const int64_t length = row_bytes * c->height;
  const uint8_t* samples = buffer + buffer_size - length;
  // The budget is what may still be written. put refuses once fewer than 3 bytes are left, so a
  // picture that codes badly is given up before the end, and one with samples that succeeds leaves
  // at least 2 bytes unspent.
  int64_t budget = length;
  uint8_t* o = buffer;
  auto put = [&](uint8_t b) {
    if (budget < 3) return false;
    *o++ = b;
    --budget;
    return true;
  };
  for (int32_t y = 0; y < c->height; ++y) {
    const uint8_t* s = samples + y * row_bytes;
    uint8_t* literal = nullptr;
    int32_t literal_count = 0;
    for (int64_t i = 0; i < row_bytes;) {
      if (i + 1 < row_bytes && s[i] == s[i + 1]) {
        literal = nullptr;
        int32_t n = 2;
        while (i + n < row_bytes && n < 128 && s[i + n] == s[i]) ++n;
        // A run of n is stored as 257 - n, the byte form of 1 - n: 2 equal bytes give 255, the
        // longest run of 128 gives 129.
        if (!put(uint8_t(257 - n)) || !put(s[i])) return false;
        i += n;
      } else {
        if (!literal || literal_count == 128) {
          literal = o;
          literal_count = 0;
          // Reserves the header byte, rewritten after each literal byte as the count less one: 1
          // byte leaves 0, 128 leave 127, and a further literal opens a new header.
          if (!put(0)) return false;
        }
        if (!put(s[i])) return false;
        *literal = uint8_t(literal_count++);
        ++i;
      }
    }
  }
  c->data_length = length - budget;
  return true;
}

}  // namespace

// Grey is taken from blue, which equals red and green in visible pixels when samples_choose found
// grey; a preset of 1 or 2 takes blue whatever the colours. The output must hold width * height *
// samples bytes.
void tiff_write_samples(const TiffCodec* c, uint8_t* o) {
  const int64_t n = int64_t(c->width) * c->height;
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t p = c->pixels[i];
    const uint8_t a = uint8_t(p >> 24), r = uint8_t(p >> 16), g = uint8_t(p >> 8), b = uint8_t(p);
    switch (c->samples) {
      case 1: *o++ = b; break;
      case 2:
        *o++ = b;
        *o++ = a;
        break;
      case 3:
        *o++ = r;
        *o++ = g;
        *o++ = b;
        break;
      default:
        *o++ = r;
        *o++ = g;
        *o++ = b;
        *o++ = a;
        break;
    }
  }
}

Status tiff_encode(TiffCodec* c) {
  if (c->phase == kTiffEncodeGiven) {
    if (c->run_coded) expand_runs(c->pixels, c->width, c->height);
    c->run_coded = false;
  } else {
    RenderedPicture picture;
    const int32_t size = int32_t(uint32_t(c->requested_width) << 16 | uint32_t(c->requested_height));
    Status status = picture_render_for_writer(&c->pixmap, c->item, c->target, size,
                                              kPictureIoNoBackground, &picture);
    if (status != STATUS_OK) return status;
    c->pixels = picture.pixels;
    c->width = picture.width;
    c->height = picture.height;
    c->aspect = picture.aspect;
  }
  const int64_t n = int64_t(c->width) * c->height;
  const uint64_t ratio = resolution_ratio(c->aspect, c->width, c->height);
  c->y_denominator = ratio > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(ratio);
  // Rows are always stored top down (orientation 1): many readers ignore the orientation tag,
  // and a file stored bottom up shows upside down in them.
  c->samples = c->preset_samples ? c->preset_samples : samples_choose(c->pixels, n);
  c->orientation = 1;
  const int64_t r = int64_t(c->width) * c->samples;
  const int64_t length = r * c->height;
  const int64_t size = c->height * (r + r / 128 + 1);
  std::free(c->samples_buffer);
  // malloc(0) may return null, which would look like a lack of memory, so an empty picture asks
  // for 1 byte.
  c->samples_buffer = static_cast<uint8_t*>(std::malloc(size_t(size > 0 ? size : 1)));
  if (!c->samples_buffer) return STATUS_NO_MEMORY;
  c->data_length = length;
  c->data_written = 0;
  if (c->flags & kTiffPackBits) {
    tiff_write_samples(c, c->samples_buffer + size - length);
    if (!packbits_code(c, c->samples_buffer, size, r)) {
      // The failed attempt may have overwritten the buffer's start. Clearing the flag makes the
      // line below write the samples afresh from the pixels, still held at this point, and makes
      // the directory say uncompressed.
      c->flags &= ~kTiffPackBits;
      c->data_length = length;
    }
  }
  if (!(c->flags & kTiffPackBits)) tiff_write_samples(c, c->samples_buffer);
  pixmap_release(&c->pixmap);
  c->pixels = nullptr;
  // Head plus data, rounded up to an even offset as TIFF asks: 101 data bytes end at 109 and give
  // 110, 100 bytes give 108.
  c->directory = uint32_t((c->data_length + 9) & ~int64_t(1));
  uint8_t head[8] = {'I', 'I', 42, 0};
  le32_write(head + 4, c->directory);
  return fd_write_all(c->fd, head, sizeof head);
}

// Fills one 12-byte little-endian entry. A SHORT in value lands in the first two of the four value
// bytes, where TIFF expects it. The result is the next free extra offset; tiff_directory_write
// passes zeros and keeps its own count.
uint32_t tiff_write_entry(uint8_t* out, uint16_t tag, uint16_t type, uint32_t count,
                          uint32_t value, uint32_t extra_offset, uint32_t extra_bytes) {
  le16_write(out, tag);
  le16_write(out + 2, type);
  le32_write(out + 4, count);
  le32_write(out + 8, value);
  return extra_offset + extra_bytes;
}

Status tiff_directory_write(TiffCodec* c) {
  const bool alpha = c->samples == 2 || c->samples == 4;
  const uint32_t entries = alpha ? 12 : 11;
  const uint32_t strips = c->caller_strip_count > 0 ? uint32_t(c->caller_strip_count) : 1;
  const uint32_t table_bytes = strips > 1 ? 8 * strips : 0;
  const uint32_t bits_bytes = c->samples > 2 ? 2 * uint32_t(c->samples) : 0;
  const uint32_t body = 2 + 12 * entries + 4;
  // One byte for padding and 16 for the two resolution fractions. RGBA in one strip takes 1 + 150
  // + 8 + 0 + 16 = 175 bytes; RGB passes the 8191 limit from 1004 strips on.
  const uint32_t total = 1 + body + bits_bytes + table_bytes + 16;
  uint8_t* buffer = static_cast<uint8_t*>(scratch_buffer());
  uint8_t* heap = nullptr;
  if (total > 8191) {
    heap = static_cast<uint8_t*>(std::malloc(total));
    if (!heap) return STATUS_NO_MEMORY;
    buffer = heap;
  }
  // Zeroing also sets the pad byte and the 4 bytes after the last entry, where 0 says that no
  // further directory follows.
  std::memset(buffer, 0, total);
  uint8_t* o = buffer;
  if (8 + c->data_length < c->directory) ++o;  // pad to the even directory offset
  uint8_t* start = o;
  le16_write(o, uint16_t(entries));
  uint8_t* e = o + 2;
  // extra is the file offset and extra_at the buffer address of the same byte, so a block placed
  // here must move both. Entries have to be added in rising tag order, as TIFF requires.
  uint32_t extra = c->directory + body;
  uint8_t* extra_at = start + body;
  const uint16_t size_type = c->width > 65535 || c->height > 65535 ? kLong : kShort;

  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    tiff_write_entry(e, tag, type, count, value, 0, 0);
    e += 12;
  };
  // The values that do not fit an entry follow the directory in the order the entries need them.
  entry(256, size_type, 1, uint32_t(c->width));
  entry(257, size_type, 1, uint32_t(c->height));
  if (c->samples <= 2) {
    entry(258, kShort, uint32_t(c->samples), c->samples == 1 ? 8u : 8u | 8u << 16);
  } else {
    entry(258, kShort, uint32_t(c->samples), extra);
    for (int32_t i = 0; i < c->samples; ++i) le16_write(extra_at + 2 * i, 8);
    extra += bits_bytes;
    extra_at += bits_bytes;
  }
  entry(259, kShort, 1, c->flags & kTiffPackBits ? 32773u : 1u);
  entry(262, kShort, 1, c->samples <= 2 ? 1u : 2u);
  uint32_t counts_offset = 0;
  if (strips > 1) {
    entry(273, kLong, strips, extra);
    for (uint32_t i = 0; i < strips; ++i) le32_write(extra_at + 4 * i, c->caller_strip_offsets[i]);
    counts_offset = extra + 4 * strips;
    for (uint32_t i = 0; i < strips; ++i) {
      le32_write(extra_at + 4 * strips + 4 * i, c->caller_strip_counts[i]);
    }
    extra += table_bytes;
    extra_at += table_bytes;
  } else {
    entry(273, kLong, 1, c->caller_strip_count == 1 ? c->caller_strip_offsets[0] : 8u);
  }
  entry(274, kShort, 1, uint32_t(c->orientation));
  entry(277, kShort, 1, uint32_t(c->samples));
  if (strips > 1) entry(279, kLong, strips, counts_offset);
  else entry(279, kLong, 1, c->caller_strip_count == 1 ? c->caller_strip_counts[0] : uint32_t(c->data_length));
  entry(282, kRational, 1, extra);
  le32_write(extra_at, kResolutionNumerator);
  le32_write(extra_at + 4, kResolutionDenominator);
  entry(283, kRational, 1, extra + 8);
  le32_write(extra_at + 8, kResolutionNumerator);
  le32_write(extra_at + 12, c->y_denominator);
  extra_at += 16;
  if (alpha) entry(338, kShort, 1, kUnassociatedAlpha);
  // A directory that does not go out whole leaves the file without its description: 1004,
  // where short writes of the head and the data answer 1008.
  Status status = fd_write_all(c->fd, buffer, size_t(extra_at - buffer));
  if (status == STATUS_IO) status = STATUS_DAMAGED;
  std::free(heap);
  return status;
}
