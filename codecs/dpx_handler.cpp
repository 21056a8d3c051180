// Reading DPX and Cineon pictures row batch by row batch, and building DPX files in memory.
#include "codecs/dpx_handler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "codecs/picture_store.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"

namespace {

// Decodes DPX and Cineon files into pixmaps and builds DPX files from rendered pictures, as a
// handler driven by repeated calls. dpx_create sets up a DpxState with its first phase, dpx_main
// does one phase per call and dpx_destroy frees what the state holds. Reading goes from the header
// to batches of rows, each put into a common byte order, reduced to 8 bits per channel and placed
// by orientation; the finished picture is run-compressed and stored. Writing builds the whole file
// in memory and then sends it out, in two calls or in one.
constexpr uint32_t kMagicDpx = 0x53445058;        // "SDPX"
constexpr uint32_t kMagicDpxSwapped = 0x58504453;  // "XPDS"
constexpr uint32_t kMagicCineon = 0x802A5FD7;
constexpr uint32_t kMagicCineonSwapped = 0xD75F2A80;
// The header is read only as far as its last used field: the DPX pixel shape ends at 1632 + 4, the
// Cineon one at 976 + 4.
constexpr int32_t kDpxHeaderEnd = 1636;
constexpr int32_t kCineonHeaderEnd = 980;
constexpr int32_t kWrittenHeader = 2048;
// The least size of the row buffer: short rows are read several at a time, while a row longer than
// this makes a batch of its own.
constexpr int64_t kRowBatchBytes = 8192;

// Holds the header at its file offsets, so fields are addressed by their position in the file. The
// first 12 bytes stay zero because reading starts behind them; their values come from the
// transfer's head in dpx_create.
struct Header {
  uint8_t bytes[kDpxHeaderEnd];
  bool big;
  uint32_t u32(int32_t at) const { return big ? be32_read(bytes + at) : le32_read(bytes + at); }
  uint16_t u16(int32_t at) const { return big ? be16_read(bytes + at) : le16_read(bytes + at); }
};

int64_t kind_row_bytes(int32_t kind, int64_t w) {
  switch (kind) {
    case kDpxRgb8:
    case kDpxBgr8: return 3 * w;
    case kDpxWord8:
    case kDpxWordBgr8:
    case kDpxFilled10: return 4 * w;
    case kDpxRgb16:
    case kDpxBgr16: return 6 * w;
    case kDpxWords16: return 8 * w;
    // Bit-packed rows are rounded up to whole 32-bit words: 5 pixels of 30 bits are 150 bits, so 5
    // words or 20 bytes.
    case kDpxPacked10: return (30 * w + 31) / 32 * 4;
    case kDpxPacked12: return (36 * w + 31) / 32 * 4;
    default: return (48 * w + 31) / 32 * 4;
  }
}

// The DPX kind of the first RGB element of a supported bit size: 0, or 1004.
Status dpx_header_read(DpxState* s, const Header& h) {
  if (s->data_offset < kDpxHeaderEnd || h.u32(24) < kDpxHeaderEnd) return STATUS_DAMAGED;
  const uint32_t elements = h.u16(770);
  if (elements < 1 || elements > 8) return STATUS_DAMAGED;
  // The cap keeps a huge unsigned size from turning negative in the cast; header_read then refuses
  // it as larger than 0xFFFF.
  s->file_width = int32_t(h.u32(772) > 0x7FFFFFFF ? 0x7FFFFFFF : h.u32(772));
  s->file_height = int32_t(h.u32(776) > 0x7FFFFFFF ? 0x7FFFFFFF : h.u32(776));
  int32_t at = -1;
  // Takes the first of up to eight 72-byte element records that is RGB in a supported depth, and
  // ignores the rest. The last record starts at 1284, well inside the bytes read.
  for (uint32_t i = 0; i < elements && at < 0; ++i) {
    const int32_t e = 780 + 72 * int32_t(i);
    const uint8_t bits = h.bytes[e + 23];
    if (h.bytes[e + 20] == 50 && (bits == 8 || bits == 10 || bits == 12 || bits == 16)) at = e;
  }
  if (at < 0) return STATUS_DAMAGED;
  const uint16_t packing = h.u16(at + 24);
  if (packing > 1 || h.u16(at + 26) != 0) return STATUS_DAMAGED;
  switch (h.bytes[at + 23]) {
    case 8: s->kind = packing ? kDpxWord8 : kDpxRgb8; break;
    case 10: s->kind = packing ? kDpxFilled10 : kDpxPacked10; break;
    case 12: s->kind = packing ? kDpxFilled12 : kDpxPacked12; break;
    default: s->kind = packing ? kDpxWords16 : kDpxRgb16; break;
  }
  const uint32_t element_offset = h.u32(at + 28);
  // The later of the two offsets wins, so an element offset of 0 falls back to the one from the
  // start of the file.
  s->data_start = element_offset > s->data_offset ? element_offset : s->data_offset;
  // Every line of an element fills whole 32-bit words, whatever the packing.
  s->row_bytes = ((kind_row_bytes(s->kind, s->file_width) + 3) & ~int64_t(3)) + h.u32(at + 32);
  s->orientation = h.u16(768) & 0xFF;
  return s->orientation < 8 ? STATUS_OK : STATUS_DAMAGED;
}

Status cineon_header_read(DpxState* s, const Header& h) {
  if (s->data_offset < kCineonHeaderEnd || s->generic_length < kCineonHeaderEnd) {
    return STATUS_DAMAGED;
  }
  const uint8_t* b = h.bytes;
  if (b[193] != 3 || b[680] != 0 || b[196] != 0 || b[224] != 0 || b[252] != 0) {
    return STATUS_DAMAGED;
  }
  const uint8_t bits = b[198];
  // One bit size must hold for all three channels, since the row layouts have no mixed depths.
  if (b[226] != bits || b[254] != bits) return STATUS_DAMAGED;
  if (b[225] != 0 && b[225] != 2 && b[225] != 5) return STATUS_DAMAGED;
  s->file_width = int32_t(h.u32(200) > 0x7FFFFFFF ? 0x7FFFFFFF : h.u32(200));
  s->file_height = int32_t(h.u32(204) > 0x7FFFFFFF ? 0x7FFFFFFF : h.u32(204));
  const uint8_t packing = b[681] & 0x7F;
  const uint8_t order = b[197];
  // These orders share the red-first layouts. Orders 3 and 6 are read blue first and exist only
  // for 8 and 16 bits; other depths are refused there.
  if (order == 0 || order == 1 || order == 4) {
    switch (bits) {
      case 8: s->kind = kDpxRgb8; break;
      case 10: s->kind = kDpxFilled10; break;
      case 12: s->kind = kDpxFilled12; break;
      case 16: s->kind = kDpxRgb16; break;
      default: return STATUS_DAMAGED;
    }
  } else if (order == 3 || order == 6) {
    if (bits == 8 && packing <= 2) s->kind = kDpxBgr8;
    else if (bits == 8 && packing == 5) s->kind = kDpxWordBgr8;
    else if (bits == 16 && packing <= 4) s->kind = kDpxBgr16;
    else return STATUS_DAMAGED;
  } else {
    return STATUS_DAMAGED;
  }
  // Longword packing (5, 6) fills every line to a whole 32-bit word, whatever the samples.
  int64_t row = kind_row_bytes(s->kind, s->file_width);
  if (packing == 5 || packing == 6) row = (row + 3) & ~int64_t(3);
  s->row_bytes = row + h.u32(684);
  s->orientation = b[192];
  s->data_start = s->data_offset;
  return s->orientation < 8 ? STATUS_OK : STATUS_DAMAGED;
}

// The display aspect of the picture with the pixel shape a : b.
uint32_t aspect_of(int64_t width, int64_t height, uint64_t a, uint64_t b) {
  int64_t A = width, B = height;
  if (a != b) {
    // Halving both sides keeps their ratio nearly intact while making the products below small. A
    // side that reaches 0 is raised to 1, and equal sides, two zeros included, mean square pixels.
    while (a >= 32768 || b >= 32768) {
      a >>= 1;
      b >>= 1;
    }
    if (a == 0) a = 1;
    if (b == 0) b = 1;
    A = width * int64_t(a);
    B = height * int64_t(b);
    while (A > 32767 || B > 32767) {
      A >>= 1;
      B >>= 1;
    }
  }
  if (A == 0) A = 1;
  if (B == 0) B = 1;
  // The largest whole number below 65536 * A / (A + B), which therefore fits in 16 bits: 4 to 3
  // gives 262150 / 7 - 1 = 37449, and equal sides give 32767.
  return uint32_t((B - 1 + 65537 * A) / (A + B) - 1);
}

int64_t bytes_after(int fd, int64_t position) {
  struct stat st;
  // Returns -1 where the size cannot be known, as for a pipe; the caller then skips its length
  // check and finds a short file only while reading.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size > position ? st.st_size - position : 0;
}

Status rows_begin(DpxState* s);
Status rows_read(FileTransfer* t, DpxState* s);

Status header_read(FileTransfer* t, DpxState* s) {
  const bool cineon = s->flags & kDpxCineon;
  Header* h = static_cast<Header*>(std::calloc(1, sizeof(Header)));
  if (!h) return STATUS_NO_MEMORY;
  h->big = s->flags & kDpxBigEndian;
  Status status = STATUS_OK;
  // Image data that would begin inside the header is refused before anything more is read.
  if ((cineon ? s->data_offset < kCineonHeaderEnd || s->generic_length < kCineonHeaderEnd
              : s->data_offset < kDpxHeaderEnd)) {
    status = STATUS_DAMAGED;
  } else {
    const int32_t end = cineon ? kCineonHeaderEnd : kDpxHeaderEnd;
    status = fd_read_exact(s->fd, h->bytes + 12, size_t(end - 12));
  }
  if (status == STATUS_OK) status = cineon ? cineon_header_read(s, *h) : dpx_header_read(s, *h);
  uint64_t pa = 0, pb = 0;
  if (status == STATUS_OK) {
    if (cineon) {
      pa = cineon_float_to_fixed(h->bytes, 976, h->big);
      pb = cineon_float_to_fixed(h->bytes, 972, h->big);
    } else {
      pa = h->u32(1628);
      pb = h->u32(1632);
    }
  }
  std::free(h);
  if (status != STATUS_OK) return status;
  // A picture without rows counts as finished and nothing is stored; the width is not looked at in
  // this case.
  if (s->file_height == 0) {
    t->progress = 255;
    return STATUS_OK;
  }
  if (s->file_width == 0 || s->file_width > 0xFFFF || s->file_height > 0xFFFF) {
    return STATUS_DAMAGED;
  }
  // Bit 4 of the orientation exchanges the axes, so file rows become picture columns and the two
  // sizes trade places.
  const bool swap = s->orientation & 4;
  s->width = swap ? s->file_height : s->file_width;
  s->height = swap ? s->file_width : s->file_height;
  s->aspect = aspect_of(s->width, s->height, pa, pb);
  const int64_t at = cineon ? kCineonHeaderEnd : kDpxHeaderEnd;
  const int64_t left = bytes_after(s->fd, s->data_start);
  // Checked before the pixmap is reserved, so a short file with a large size in its header costs
  // no memory.
  if (left >= 0 && left < s->row_bytes * s->file_height) return STATUS_DAMAGED;
  // Data that directly follows the header needs no seek, which lets input that cannot seek
  // through.
  if (s->data_start > at && lseek(s->fd, off_t(s->data_start), SEEK_SET) < 0) return STATUS_IO;
  // The first batch is read in this same call; later calls go straight to rows_read because
  // rows_begin has changed the phase.
  if (Status status2 = rows_begin(s)) return status2;
  return rows_read(t, s);
}

Status rows_begin(DpxState* s) {
  s->pixmap.requested = int64_t(s->width) * s->height;
  if (!pixmap_reserve(&s->pixmap)) return STATUS_NO_MEMORY;
  const int64_t batch = s->row_bytes > kRowBatchBytes ? s->row_bytes : kRowBatchBytes;
  // On failure here or later, the buffers stay in the state until dpx_destroy releases them.
  s->row_buffer = static_cast<uint8_t*>(std::malloc(size_t(batch)));
  if (!s->row_buffer) return STATUS_NO_MEMORY;
  s->rows_left = s->file_height;
  s->phase = kDpxReadRows;
  return STATUS_OK;
}

uint32_t stream_bits(const uint8_t* row, int64_t bit) {
  const int64_t word = bit >> 5;
  // The second word is fetched only when the eight bits cross into it, which keeps the last sample
  // from reading beyond the row. Bit 30 takes two bits of one word and six of the next.
  const uint64_t both = uint64_t(le32_read(row + 4 * word)) |
                        (bit % 32 > 24 ? uint64_t(le32_read(row + 4 * word + 4)) << 32 : 0);
  return uint32_t(both >> (bit & 31)) & 0xFF;
}

// One file row (already in host order) to red, green and blue bytes of pixel x.
void pixel_of(int32_t kind, const uint8_t* row, int64_t x, uint32_t* r, uint32_t* g, uint32_t* b) {
  // Each case keeps the top eight bits of a sample and drops the rest. It relies on row_normalise
  // having run on the row, or the high and low bytes would be mistaken for each other.
  switch (kind) {
    case kDpxRgb8: *r = row[3 * x]; *g = row[3 * x + 1]; *b = row[3 * x + 2]; break;
    case kDpxBgr8: *r = row[3 * x + 2]; *g = row[3 * x + 1]; *b = row[3 * x]; break;
    case kDpxWord8:
    case kDpxWordBgr8: {
      const uint32_t w = le32_read(row + 4 * x);
      const uint32_t lo = w & 0xFF, hi = (w >> 16) & 0xFF;
      *r = kind == kDpxWord8 ? lo : hi;
      *g = (w >> 8) & 0xFF;
      *b = kind == kDpxWord8 ? hi : lo;
      break;
    }
    case kDpxRgb16:
    case kDpxFilled12: *r = row[6 * x]; *g = row[6 * x + 2]; *b = row[6 * x + 4]; break;
    case kDpxBgr16: *r = row[6 * x + 4]; *g = row[6 * x + 2]; *b = row[6 * x]; break;
    case kDpxWords16: {
      const uint32_t first = le32_read(row + 8 * x), second = le32_read(row + 8 * x + 4);
      *r = (second >> 8) & 0xFF;
      *g = first >> 24;
      *b = (first >> 8) & 0xFF;
      break;
    }
    // Blue lies in the lowest ten bits of each 30-bit pixel, so its top eight start at bit 2,
    // those of green at 12 and of red at 22. For pixel 1 red starts at bit 52, which is bit 20 of
    // the second word.
    case kDpxPacked10:
      *r = stream_bits(row, 30 * x + 22);
      *g = stream_bits(row, 30 * x + 12);
      *b = stream_bits(row, 30 * x + 2);
      break;
    // The three samples sit above two unused low bits: red from bit 22, green from 12 and blue
    // from 2. Two more bits are skipped in each to reach its top eight.
    case kDpxFilled10: {
      const uint32_t w = le32_read(row + 4 * x);
      *r = w >> 24;
      *g = (w >> 14) & 0xFF;
      *b = (w >> 4) & 0xFF;
      break;
    }
    default:
      *r = stream_bits(row, 36 * x + 28);
      *g = stream_bits(row, 36 * x + 16);
      *b = stream_bits(row, 36 * x + 4);
      break;
  }
}

// Puts the bytes of a row into the order the conversion reads: 16-bit units high byte first,
// 32-bit words in host (little-endian) order.
void row_normalise(const DpxState* s, uint8_t* row) {
  const bool big = s->flags & kDpxBigEndian;
  switch (s->kind) {
    case kDpxRgb8:
    case kDpxBgr8: return;
    case kDpxRgb16:
    case kDpxBgr16:
    case kDpxPacked12:
    case kDpxFilled12:
      if (!big) {
        // The bound leaves an odd last byte alone; padding counted in row_bytes can make the
        // length odd.
        for (int64_t i = 0; i + 1 < s->row_bytes; i += 2) std::swap(row[i], row[i + 1]);
      }
      return;
    default:
      if (big) {
        for (int64_t i = 0; i + 3 < s->row_bytes; i += 4) {
          std::swap(row[i], row[i + 3]);
          std::swap(row[i + 1], row[i + 2]);
        }
      }
      return;
  }
}

void row_convert(const DpxState* s, uint8_t* row, int32_t line) {
  row_normalise(s, row);
  const bool from_end = s->orientation & 1, backwards = s->orientation & 2,
             swap = s->orientation & 4;
  const int64_t pw = s->width, fw = s->file_width;
  const int64_t l = backwards ? s->file_height - 1 - line : line;
  int64_t at, step;
  if (!swap) {
    at = l * pw + (from_end ? fw - 1 : 0);
    step = from_end ? -1 : 1;
  } else {
    at = (from_end ? (fw - 1) * pw : 0) + l;
    step = from_end ? -pw : pw;
  }
  uint32_t* px = s->pixmap.buffer;
  for (int64_t x = 0; x < fw; ++x, at += step) {
    uint32_t r, g, b;
    pixel_of(s->kind, row, x, &r, &g, &b);
    px[at] = 0xFF000000u | r << 16 | g << 8 | b;
  }
}

Status rows_read(FileTransfer* t, DpxState* s) {
  // Zero-width pictures were refused earlier, so row_bytes is above 0 here.
  int64_t rows = s->row_bytes > kRowBatchBytes ? 1 : kRowBatchBytes / s->row_bytes;
  if (rows > s->rows_left) rows = s->rows_left;
  if (Status status = fd_read_exact(s->fd, s->row_buffer, size_t(rows * s->row_bytes))) {
    return status;
  }
  for (int64_t i = 0; i < rows; ++i) {
    // The line number is derived from rows_left, so the count may drop only after the row is
    // placed.
    row_convert(s, s->row_buffer + i * s->row_bytes, s->file_height - s->rows_left);
    --s->rows_left;
  }
  if (s->rows_left > 0) {
    // Stays below 255 while rows are left; 255 is set only after the picture is stored.
    t->progress = int32_t(int64_t(s->file_height - s->rows_left) * 255 / s->file_height);
    return STATUS_CONTINUE;
  }
  uint32_t* px = s->pixmap.buffer;
  // Runs can be compressed only once every row is in, because the orientation may put the first
  // file row anywhere in the picture.
  compress_runs(px, s->width, s->height);
  StoreImage image{px, s->width, s->height, int64_t(s->width) * s->height, 1, nullptr};
  if (Status status = picture_store_image(&image, s->item, nullptr, 0, 0, s->aspect, 0)) {
    return status;
  }
  t->progress = 255;
  return STATUS_OK;
}

// Covers just the four layouts that can be written. Others give 0, which dpx_build_file turns into
// an error.
int32_t depth_of(int32_t kind) {
  switch (kind) {
    case kDpxRgb8: return 8;
    case kDpxFilled10: return 10;
    case kDpxFilled12: return 12;
    case kDpxRgb16: return 16;
    default: return 0;
  }
}

// The last component of a path, at most its last 99 characters.
const char* file_name_of(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == ':' || *p == '\\') name = p + 1;
  const size_t n = std::strlen(name);
  return n > 99 ? name + (n - 99) : name;
}

void name_put(uint8_t* image, const char* path) {
  for (int32_t at : {36, 1432}) {
    // Both 100-byte fields are cleared first, so a shorter name leaves nothing of an earlier one
    // behind. With at most 99 characters copied, a zero byte always ends the name.
    std::memset(image + at, 0, 100);
    const char* name = file_name_of(path);
    std::memcpy(image + at, name, std::strlen(name));
  }
}

uint32_t float_bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

float frame_rate_of(const DpxState* s) {
  // Rates are in 1/256 frames per second, so the default is 25. The sheet of a target column comes
  // first; the scene's movie is asked only when there is no target.
  uint32_t rate256 = 25 * 256;
  if (s->target && s->target->xsheet) rate256 = xsheet_frame_rate(s->target->xsheet);
  else if (!s->target && s->scene && s->scene->movie) rate256 = s->scene->movie->frame_rate;
  return float(rate256) / 256.0f;
}

void pixel_aspect_put(uint8_t* h, uint32_t aspect, int64_t w, int64_t hh) {
  uint32_t horizontal = 1, vertical = 1;
  if (aspect != 0 && aspect < 65536 && w > 0 && hh > 0 && aspect != square_aspect(w, hh)) {
    // q is the height the picture would have with square pixels. For 720 x 576 and aspect 37449 (4
    // to 3), q is 540, and 5760000 / 540 + 1 gives 10667 to 10000. Square or unusable aspects are
    // written as 1 to 1.
    const int64_t q = w * (65536 - int64_t(aspect)) / aspect;
    if (q > 0) {
      horizontal = uint32_t(hh * 10000 / q + 1);
      vertical = 10000;
    }
  }
  be32_write(h + 1628, horizontal);
  be32_write(h + 1632, vertical);
}

void samples_put(const DpxState* s, int32_t depth, int64_t row_bytes) {
  const int64_t w = s->width;
  for (int32_t y = 0; y < s->height; ++y) {
    // Each row starts at its own offset, so the padding at its end keeps the zeros of the fresh
    // buffer.
    uint8_t* o = s->file_image + kWrittenHeader + y * row_bytes;
    const uint32_t* row = s->pixels + y * w;
    for (int64_t x = 0; x < w; ++x) {
      const uint32_t c[3] = {(row[x] >> 16) & 0xFF, (row[x] >> 8) & 0xFF, row[x] & 0xFF};
      switch (depth) {
        case 8:
          for (uint32_t v : c) *o++ = uint8_t(v);
          break;
        case 10: {
          uint32_t word = 0;
          // The top two bits are repeated at the bottom so that full white stays full: 255 gives
          // 1020 + 3 = 1023, and 128 gives 514.
          for (int k = 0; k < 3; ++k) word |= (c[k] * 4 + c[k] / 64) << (22 - 10 * k);
          be32_write(o, word);
          o += 4;
          break;
        }
        // The 12 bits are left-aligned in two bytes with the top four repeated: 0xAB is written as
        // 0xAB 0xA0.
        case 12:
          for (uint32_t v : c) {
            *o++ = uint8_t(v);
            *o++ = uint8_t(v & 0xF0);
          }
          break;
        default:
          for (uint32_t v : c) {
            // A factor of 257 repeats the byte in both halves, so 255 becomes 65535.
            be16_write(o, uint16_t(v * 257));
            o += 2;
          }
          break;
      }
    }
  }
}

}  // namespace

HandlerOptions dpx_handler_options;
const FileHandler kDpxHandler = {dpx_create, dpx_destroy,      dpx_probe,        dpx_main,
                                 nullptr,    make_tag("DPXA"), kDpxCapabilities, "dpx/cin",
                                 nullptr,    &dpx_handler_options};

// Matches the four magic numbers, two formats in two byte orders, and needs only the first four
// bytes. A null transfer is answered with 890 without looking at data.
int32_t dpx_probe(FileTransfer* t) {
  if (!t) return 890;
  const uint32_t magic = be32_read(t->head);
  return magic == kMagicDpx || magic == kMagicDpxSwapped || magic == kMagicCineon ||
                 magic == kMagicCineonSwapped
             ? 1000
             : 0;
}

Status dpx_create(FileTransfer* t) {
  // Cleared first so that dpx_destroy finds nothing to free when creation fails.
  t->state = nullptr;
  AttributeRecord* item = nullptr;
  if (Status status = picture_transfer_check(t, &item)) return status;
  auto* s = static_cast<DpxState*>(std::calloc(1, sizeof(DpxState)));
  if (!s) return STATUS_NO_MEMORY;
  s->fd = t->file;
  s->item = item;
  pixmap_init(&s->pixmap);
  s->requested_width = int32_t(uint32_t(t->frame_size_word) >> 16);
  s->requested_height = t->frame_size_word & 0xFFFF;
  s->target = static_cast<ColumnEntry*>(t->context);
  if (s->target) s->xsheet = s->target->xsheet;
  if (t->flags & kFileReads) {
    // The first byte alone settles format and byte order, which relies on dpx_probe having
    // accepted the file: anything other than the three tested values is taken as big-endian DPX.
    const uint8_t first = t->head[0];
    if (first == 0x80) s->flags = kDpxCineon | kDpxBigEndian;
    else if (first == 0xD7) s->flags = kDpxCineon;
    else if (first == 'X') s->flags = 0;
    else s->flags = kDpxBigEndian;
    const bool big = s->flags & kDpxBigEndian;
    s->data_offset = big ? be32_read(t->head + 4) : le32_read(t->head + 4);
    s->generic_length = big ? be32_read(t->head + 8) : le32_read(t->head + 8);
    s->phase = kDpxReadHeader;
  } else {
    s->phase = kDpxBuild;
    // The last byte is left out of the copy and is still zero from calloc, so a cut path stays
    // terminated.
    std::strncpy(s->path, t->path, sizeof s->path - 1);
    // The choices of "Pixel depth:" in order: 8, 12, 16 and 10 bits.
    static constexpr int32_t kKinds[4] = {kDpxRgb8, kDpxFilled12, kDpxRgb16, kDpxFilled10};
    s->kind = kKinds[handler_option_level(t->quality_word & 0xFF, 4, t->option_word,
                                          &dpx_handler_options)];
  }
  t->state = s;
  return STATUS_OK;
}

Status dpx_destroy(FileTransfer* t) {
  auto* s = static_cast<DpxState*>(t->state);
  if (!s) return STATUS_OK;
  // The pixmap must go before the state that contains it. Clearing t->state at the end makes a
  // second call do nothing.
  pixmap_release(&s->pixmap);
  std::free(s->file_image);
  std::free(s->row_buffer);
  std::free(s);
  t->state = nullptr;
  return STATUS_OK;
}

Status dpx_build_file(DpxState* s) {
  const int32_t depth = depth_of(s->kind);
  if (depth == 0) return STATUS_DAMAGED;
  if (s->phase == kDpxBuildAndWrite) {
    // Expands the caller's pixels in place; the flag is cleared so that another build does not
    // expand them twice.
    if (s->run_coded) expand_runs(s->pixels, s->width, s->height);
    s->run_coded = false;
  } else {
    RenderedPicture picture;
    const int32_t size = int32_t(uint32_t(s->requested_width) << 16 | uint32_t(s->requested_height));
    Status status = picture_render_for_writer(&s->pixmap, s->item, s->target, size,
                                              level_background(s->target, kPictureIoWhiteBackground), &picture);
    if (status != STATUS_OK) return status;
    s->pixels = picture.pixels;
    s->width = picture.width;
    s->height = picture.height;
    s->aspect = picture.aspect;
  }
  const int64_t w = s->width, h = s->height;
  // Lines fill whole 32-bit words, as readers of the format expect.
  const int64_t samples = depth == 8 ? 3 * w : depth == 10 ? 4 * w : 6 * w;
  // Rounds up to a multiple of 4: 5 pixels at 8 bits take 15 bytes and are given 16.
  const int64_t row_bytes = (samples + 3) & ~int64_t(3);
  const int64_t length = kWrittenHeader + row_bytes * h;
  std::free(s->file_image);
  // Zeroed memory matters here: header fields not set below, the line padding and the ends of text
  // fields all count on it.
  s->file_image = static_cast<uint8_t*>(std::calloc(size_t(length), 1));
  if (!s->file_image) return STATUS_NO_MEMORY;
  s->file_length = length;
  uint8_t* hd = s->file_image;
  std::memcpy(hd, "SDPX", 4);
  be32_write(hd + 4, kWrittenHeader);
  std::memcpy(hd + 8, "V1.0", 4);
  be32_write(hd + 16, uint32_t(length));
  be32_write(hd + 20, 1);
  be32_write(hd + 24, 1664);
  be32_write(hd + 28, 384);
  name_put(hd, s->path);
  char stamp[32];
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  std::snprintf(stamp, sizeof stamp, "%04d:%02d:%02d:%02d:%02d:%02d:+00", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  // The stamp has 23 characters for a four-digit year and is copied without its terminator, which
  // the zeroed buffer supplies.
  std::memcpy(hd + 136, stamp, std::strlen(stamp) < 24 ? std::strlen(stamp) : 24);
  std::memcpy(hd + 1532, hd + 136, 24);
  std::memcpy(hd + 160, "Tamlo", 5);
  be32_write(hd + 660, 0xFFFFFFFF);
  be16_write(hd + 770, 1);
  be32_write(hd + 772, uint32_t(w));
  be32_write(hd + 776, uint32_t(h));
  be32_write(hd + 792, (1u << depth) - 1);
  hd[800] = 50;
  hd[801] = 2;
  hd[802] = 4;
  hd[803] = uint8_t(depth);
  // Must agree with samples_put: 10 and 12 bits are written in filled words, and dpx_header_read
  // picks the filled kinds from this value.
  be16_write(hd + 804, depth == 10 || depth == 12 ? 1 : 0);
  be32_write(hd + 808, kWrittenHeader);
  be32_write(hd + 1424, uint32_t(w));
  be32_write(hd + 1428, uint32_t(h));
  pixel_aspect_put(hd, s->aspect, w, h);
  be32_write(hd + 1720, 1);
  const uint32_t rate = float_bits(frame_rate_of(s));
  be32_write(hd + 1724, rate);
  be32_write(hd + 1940, rate);
  samples_put(s, depth, row_bytes);
  return STATUS_OK;
}

Status dpx_main(FileTransfer* t) {
  auto* s = static_cast<DpxState*>(t->state);
  if (!s) return STATUS_DENIED;
  switch (s->phase) {
    case kDpxReadHeader: return header_read(t, s);
    case kDpxReadRows: return rows_read(t, s);
    case kDpxBuild: {
      if (Status status = dpx_build_file(s)) return status;
      // The samples now live in file_image, so the pixmap is given back before the write, and
      // pixels is cleared because the picture it pointed to is no longer needed.
      pixmap_release(&s->pixmap);
      s->pixels = nullptr;
      s->phase = kDpxWriteFile;
      t->progress = 127;
      return STATUS_CONTINUE;
    }
    case kDpxWriteFile:
      t->progress = 255;
      return fd_write_all(s->fd, s->file_image, size_t(s->file_length));
    // Unlike kDpxBuild, this phase uses pixels already placed in the state and finishes in one
    // call.
    case kDpxBuildAndWrite: {
      if (Status status = dpx_build_file(s)) return status;
      t->progress = 255;
      return fd_write_all(s->fd, s->file_image, size_t(s->file_length));
    }
    default: return STATUS_DENIED;
  }
}

// Restamps a finished file image for another frame without rebuilding the samples. Numbers go in
// big-endian, so the image must be one laid out as dpx_build_file does.
void dpx_copy_stamp(uint8_t* image, const char* path, uint32_t frame_position) {
  be32_write(image + 20, 0);
  name_put(image, path);
  be32_write(image + 1712, frame_position);
}

uint32_t cineon_float_to_fixed(const uint8_t* header, int32_t offset, bool big_endian) {
  const uint32_t v = big_endian ? be32_read(header + offset) : le32_read(header + offset);
  const uint32_t e = (v >> 23) & 0xFF, m = v & 0x7FFFFF;
  // Works on the float's bits, giving units of 1/256: 1.0 has exponent 127, so 8388608 >> 15 =
  // 256, and 1.5 gives 384. Too large exponents, including a word of all ones, give 0xFFFFFFFF;
  // two such values compare equal in aspect_of and mean square pixels. The sign bit is ignored.
  if (e > 149) return 0xFFFFFFFFu;
  if (e == 0) return m / 65536;
  if (e <= 117) return 0;
  const uint32_t mm = m + (1u << 23);
  if (e == 142) return mm;
  if (e > 142) return mm << (e - 142);
  return mm >> (142 - e);
}
