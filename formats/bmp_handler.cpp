// Reading BMP files in steps (header, data in blocks of 50,000 bytes, decode) and writing them.
#include "formats/bmp_handler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/picture_store.h"
#include "files/load_refusal.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "image/colour_reduction.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"

namespace {

constexpr int64_t kReadStep = 50000;
// Pixels of an uncompressed file decoded in one step.
constexpr int64_t kDecodeStepPixels = int64_t(1) << 20;
// Caps the colour table a header may claim before any of it is read into scratch_buffer(): 2048
// entries of four bytes.
constexpr uint32_t kPaletteBytesLimit = 8192;
constexpr uint32_t kDensity = 2925;
constexpr int32_t kFileHeaderBytes = 14;
constexpr int32_t kInfoHeaderBytes = 40;
// Only the first 40 bytes of this longer header are interpreted; read_header() skips the other 24.
constexpr int32_t kOs2HeaderBytes = 64;
// These compressions are known only so that depth_refused() can name them; none of them is
// decoded.
constexpr uint32_t kDibBitFields = 3, kDibJpeg = 4, kDibPng = 5, kDibAlphaBitFields = 6;
// OS/2 headers give compressions 3 and 4 other senses.
constexpr uint32_t kOs2Huffman = 3, kOs2Rle24 = 4;

// The texts naming the kinds of BMP file the reader refuses.
constexpr uint32_t kText16Bits = 0x100142, kText32Bits = 0x100144, kText2Bits = 0x100146,
                   kText64Bits = 0x100148, kTextBitFields = 0x10014A, kTextJpeg = 0x10014C,
                   kTextPng = 0x10014E, kTextOs2Rle24 = 0x100150, kTextOs2Huffman = 0x100152,
                   kTextVersion4Or5 = 0x100154, kText52Or56 = 0x100156, kTextOs2Short = 0x100158,
                   kTextCompressionDepth = 0x10015A, kTextPlanes = 0x10015C;

// A header of a size the reader does not take: 1004, with the kind named when it is one.
Status header_refused(FileTransfer* t, uint32_t size) {
  if (size == 108 || size == 124) return transfer_refuse(t, kTextVersion4Or5, STATUS_DAMAGED);
  if (size == 52 || size == 56) return transfer_refuse(t, kText52Or56, STATUS_DAMAGED);
  // Sizes 40, 52 and 56 never get this far: read_header() takes 40 and the lines above take the
  // other two.
  if (size >= 16 && size < uint32_t(kOs2HeaderBytes)) {
    return transfer_refuse(t, kTextOs2Short, STATUS_DAMAGED);
  }
  return STATUS_DAMAGED;
}

// The text naming a depth and compression the reader does not take.
uint32_t depth_refused(uint32_t bits, uint32_t compression, bool os2) {
  // The OS/2 tests come first because the values 3 and 4 would otherwise be named as bit fields or
  // JPEG.
  if (os2 && compression == kOs2Huffman) return kTextOs2Huffman;
  if (os2 && compression == kOs2Rle24) return kTextOs2Rle24;
  if (!os2 && compression == kDibJpeg) return kTextJpeg;
  if (!os2 && compression == kDibPng) return kTextPng;
  // The depth is named before the bit fields, so a 16-bit file with compression 3 is reported as
  // 16 bits.
  switch (bits) {
    case 2: return kText2Bits;
    case 16: return kText16Bits;
    case 32: return kText32Bits;
    case 64: return kText64Bits;
    default: break;
  }
  if (compression == kDibBitFields || compression == kDibAlphaBitFields) return kTextBitFields;
  return kTextCompressionDepth;
}

// The aspect fraction of the header's pixel densities: the display proportion y x width to
// x x height when both densities are set and differ, else width to height.
uint32_t density_aspect(uint32_t x, uint32_t y, int64_t width, int64_t height) {
  int64_t d = width, e = height;
  if (x != 0 && y != 0 && x != y) {
    d = int64_t(y) * width;
    e = int64_t(x) * height;
    // Halving both sides keeps their ratio while bringing them below 65536. The products are
    // formed in 64 bits because a 32-bit density times a width does not fit 32.
    if (d > 32767 || e > 32767) {
      while (d >= 65536 || e >= 65536) {
        d >>= 1;
        e >>= 1;
      }
    }
  }
  // A very lopsided ratio can be shifted down to 0. With d at 0 the fraction below would come to
  // -1 and wrap to 0xFFFFFFFF.
  if (d == 0) d = 1;
  if (e == 0) e = 1;
  // This is d * 65536 / (d + e) rounded up, less 1, so it stays within 0 to 65535. A square
  // picture gives 32767, and 640 x 480 gives 37449.
  return uint32_t((d * 65537 + e - 1) / (d + e) - 1);
}

// First step of a read: checks the headers, loads the palette, skips to the pixel data and
// allocates the read buffer. The descriptor is read strictly forwards, so the order of the reads
// follows the file's layout.
Status read_header(FileTransfer* t, DibImage* d) {
  uint8_t h[64] = {};
  std::memcpy(h, t->head, 12);
  // The first 12 bytes are already in t->head. These 14 reach byte 26, the end of the shortest
  // header, so the header size at offset 14 is known before more is read.
  if (Status status = fd_read_exact(d->fd, h + 12, 14)) return status;
  const uint32_t header_size = le32_read(h + 14);
  int64_t width, height;
  uint32_t planes, bits, compression = kDibPlain, x_density = 0, y_density = 0, used = 0;
  if (header_size == 12) {
    width = le16_read(h + 18);
    height = le16_read(h + 20);
    planes = le16_read(h + 22);
    bits = le16_read(h + 24);
  } else if (header_size == kInfoHeaderBytes || header_size == kOs2HeaderBytes) {
    if (Status status = fd_read_exact(d->fd, h + 26, kInfoHeaderBytes - 12)) return status;
    if (header_size == kOs2HeaderBytes) {
      if (Status status = fd_skip(d->fd, kOs2HeaderBytes - kInfoHeaderBytes)) return status;
    }
    // The sign is kept by way of int32_t, and the value is held in 64 bits so that negating even
    // the lowest height below cannot overflow.
    width = int32_t(le32_read(h + 18));
    height = int32_t(le32_read(h + 22));
    planes = le16_read(h + 26);
    bits = le16_read(h + 28);
    compression = le32_read(h + 30);
    x_density = le32_read(h + 38);
    y_density = le32_read(h + 42);
    used = le32_read(h + 46);
  } else {
    return header_refused(t, header_size);
  }
  if (planes != 1) return transfer_refuse(t, kTextPlanes, STATUS_DENIED);
  const bool supported = ((bits == 1 || bits == 24) && compression == kDibPlain) ||
                         (bits == 4 && (compression == kDibPlain || compression == kDibRle4)) ||
                         (bits == 8 && (compression == kDibPlain || compression == kDibRle8));
  if (!supported) {
    const bool os2 = header_size == kOs2HeaderBytes;
    return transfer_refuse(t, depth_refused(bits, compression, os2), STATUS_DENIED);
  }
  // A negative height stores the top row first; run-length data is always bottom-up.
  d->top_down = height < 0;
  if (d->top_down) height = -height;
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return STATUS_DAMAGED;
  if (d->top_down && compression != kDibPlain) return STATUS_DAMAGED;
  d->width = int32_t(width);
  d->height = int32_t(height);
  d->bits = uint16_t(bits);
  d->compression = compression;
  d->aspect = density_aspect(x_density, y_density, width, height);

  // Tracks how far the descriptor has come, to work out the skip to the pixel data: 54 after a
  // 40-byte header, 1078 after a full 256-colour palette of four-byte entries.
  int64_t position = kFileHeaderBytes + header_size;
  if (bits != 24) {
    const uint32_t count = used ? used : 1u << bits;
    const uint32_t entry = header_size == 12 ? 3 : 4;
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass. Once this holds, the 32-bit products below cannot wrap.
    if (uint64_t(count) * entry > kPaletteBytesLimit) return STATUS_DAMAGED;
    uint8_t* bytes = static_cast<uint8_t*>(scratch_buffer());
    if (Status status = fd_read_exact(d->fd, bytes, size_t(count * entry))) return status;
    // A table may list more than 256 colours. It is read whole, so that position stays right, but
    // only the first 256 are kept.
    d->file_palette_count = count < 256 ? count : 256;
    for (uint32_t i = 0; i < d->file_palette_count; ++i) {
      const uint8_t* p = bytes + i * entry;
      d->file_palette[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    position += int64_t(count) * entry;
  }
  // The pixel data starts at the header's data offset; one inside the headers or the palette
  // is taken as the end of the palette.
  const int64_t data_offset = le32_read(h + 10);
  if (data_offset > position) {
    if (Status status = fd_skip(d->fd, data_offset - position)) return status;
  }

  const int64_t plain = dib_row_bytes(width, int32_t(bits)) * height;
  const int64_t left = fd_bytes_left(d->fd);
  // A negative count means the length is unknown. A plain file then passes here, and decode()
  // finds a shortage from the bytes really read.
  if (compression == kDibPlain && left >= 0 && left < plain) return STATUS_DAMAGED;
  int64_t size = plain + 1000;
  if (compression != kDibPlain) {
    // Run-length data of noisy pictures codes larger than the raw rows: the whole rest of the
    // file is read. Without a file size, a run of one pixel per two bytes and an end code a row
    // bound what a writer makes.
    const int64_t padded = dib_row_bytes(width, int32_t(bits)) * 8 / bits;
    // With a width of 10 at 8 bits and 5 rows, the bound is 2 * 13 * 5 + 2 = 132 bytes.
    size = left >= 0 ? left : 2 * (padded + 1) * height + 2;
  }
  if (left >= 0 && left < size) size = left;
  // At least one byte is asked for, because malloc(0) may answer null and would be taken for lack
  // of memory.
  d->read_buffer = static_cast<uint8_t*>(std::malloc(size_t(size > 0 ? size : 1)));
  if (!d->read_buffer) return STATUS_NO_MEMORY;
  d->read_total = d->read_left = size;
  d->mode = kDibReadData;
  return STATUS_CONTINUE;
}

// Reads one block per call and moves on to decoding when nothing is left.
Status read_data(FileTransfer* t, DibImage* d) {
  const int64_t n = d->read_left < kReadStep ? d->read_left : kReadStep;
  const ssize_t got = fd_read_full(d->fd, d->read_buffer + (d->read_total - d->read_left), size_t(n));
  if (got < 0) return STATUS_IO;
  d->read_left -= got;
  // A short read means the file has ended, so the total shrinks to what arrived. If 120,000 bytes
  // were expected and 70,000 exist, the second block gets 20,000, read_left stands at 50,000 and
  // read_total becomes 70,000.
  if (got < n) {
    d->read_total -= d->read_left;
    d->read_left = 0;
  }
  // The added 1 prevents a division by zero for short files and keeps the quotient below 255 until
  // the last block sets it.
  t->progress = int32_t((d->read_total - d->read_left) / (d->read_total / 255 + 1));
  if (d->read_left == 0) {
    t->progress = 255;
    d->mode = kDibDecode;
  }
  return STATUS_CONTINUE;
}

// Rows first to end - 1 of the file, in file order, into the picture.
void plain_decode(const DibImage* d, uint32_t* pixels, int32_t first, int32_t end) {
  const int64_t r = dib_row_bytes(d->width, d->bits);
  const int32_t w = d->width;
  for (int32_t line = first; line < end; ++line) {
    const uint8_t* src = d->read_buffer + line * r;
    uint32_t* row = pixels + int64_t(d->top_down ? line : d->height - 1 - line) * w;
    for (int32_t x = 0; x < w; ++x) {
      switch (d->bits) {
        case 1: row[x] = (src[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: row[x] = (src[x >> 1] >> (x & 1 ? 0 : 4)) & 0xF; break;
        case 8: row[x] = src[x]; break;
        default:
          row[x] = 0xFF000000u | uint32_t(src[3 * x + 2]) << 16 | uint32_t(src[3 * x + 1]) << 8 |
                   src[3 * x];
          break;
      }
    }
    // The row holds palette positions at this point and is converted in place. Converting row by
    // row means that a picture decoded over several steps has each row converted once. 24-bit
    // pixels are already full colours.
    if (d->bits != 24) {
      StoreImage converted{row, w, 1, w, 0, nullptr};
      picture_buffer_convert(&converted, kSourcePage1);
    }
  }
}

// Run-length data into a picture filled with 0x80000000: 0, or 1004 for damage.
Status rle_decode(const DibImage* d, uint32_t* pixels) {
  // Follows the codes with x as the column and line counted from the bottom row. Pixels that no
  // code reaches keep the caller's fill value.
  const uint8_t* data = d->read_buffer;
  const int64_t length = d->read_total;
  const bool rle8 = d->compression == kDibRle8;
  const int32_t w = d->width, h = d->height;
  // Some writers code the padding of each row too: codes may reach the padded row's end,
  // whose pixels beyond the picture are dropped.
  const int32_t padded = int32_t(dib_row_bytes(w, d->bits) * 8 / d->bits);
  int64_t i = 0;
  int32_t x = 0, line = 0;
  auto put = [&](uint8_t byte, int32_t k) {
    // In RLE4 the high half of a byte is the earlier pixel and a run alternates the two halves:
    // count 3 with byte 0x12 gives 1, 2, 1.
    const uint32_t v = rle8 ? byte : (k & 1 ? byte & 0xF : byte >> 4);
    if (x < w) pixels[int64_t(h - 1 - line) * w + x] = v;
    ++x;
  };
  for (;;) {
    if (i + 2 > length) return STATUS_DAMAGED;
    const uint8_t a = data[i], b = data[i + 1];
    i += 2;
    if (a > 0) {
      // Tested against the padded width, so x never passes padded and the subtraction cannot go
      // negative.
      if (a > padded - x) return STATUS_DAMAGED;
      for (int32_t k = 0; k < a; ++k) put(b, k);
    } else if (b == 0) {
      // An end of row on the last row finishes the picture even if the end code is absent. This,
      // with the test after a delta, keeps line below h, which put() relies on because it checks
      // only x.
      if (line == h - 1) return STATUS_OK;
      ++line;
      x = 0;
    } else if (b == 1) {
      return STATUS_OK;
    } else if (b == 2) {
      if (i + 2 > length) return STATUS_DAMAGED;
      const int32_t dx = data[i], dy = data[i + 1];
      i += 2;
      // A move is held to the real width, not the padded one, though it may land just past the
      // last pixel. After codes that ran into the padding, x is beyond w and a move is refused.
      if (x > w || dx > w - x) return STATUS_DAMAGED;
      x += dx;
      line += dy;
      if (line >= h) return STATUS_OK;
    } else {
      // RLE4 packs two pixels to a byte, so 5 literal pixels take 3 bytes.
      const int64_t bytes = rle8 ? b : (b + 1) / 2;
      if (b > padded - x || i + bytes > length) return STATUS_DAMAGED;
      for (int32_t k = 0; k < b; ++k) put(data[i + (rle8 ? k : k / 2)], k);
      // Literal data is padded to an even length. The pad byte may lie beyond the data, since the
      // length test at the top of the loop stops any further read.
      i += bytes + (bytes & 1);
    }
  }
}

// Plain pictures take one band of rows per call, with rows_decoded carrying the place between
// calls; run-length pictures are decoded in a single call. Either way the finished picture is
// handed to the stepped store.
Status decode(FileTransfer* t, DibImage* d) {
  const int64_t n = int64_t(d->width) * d->height;
  uint32_t* pixels = d->pixmap.buffer;
  // The pixels are reserved on the first call only. Later bands go into the same buffer, taken
  // from the pixmap.
  if (d->rows_decoded == 0) {
    d->pixmap.requested = n;
    pixels = pixmap_reserve(&d->pixmap);
    if (!pixels) return STATUS_NO_MEMORY;
  }
  StoreImage image{pixels, d->width, d->height, n, 0, nullptr};
  if (d->compression == kDibPlain) {
    // Repeated here because a short read may have lowered read_total since the header was checked.
    if (d->read_total < dib_row_bytes(d->width, d->bits) * d->height) return STATUS_DAMAGED;
    // A band of rows a step, so that a big picture keeps no step long.
    const int32_t first = d->rows_decoded;
    // At least one row is done per step, so the work always advances. A picture 4000 pixels wide
    // gets 1048576 / 4000 = 262 rows.
    const int32_t rows = int32_t(std::clamp<int64_t>(kDecodeStepPixels / d->width, 1, d->height));
    const int32_t end = first + std::min(rows, d->height - first);
    plain_decode(d, pixels, first, end);
    d->rows_decoded = end;
    if (end < d->height) return STATUS_CONTINUE;
  } else {
    picture_buffer_fill(&image, 0x80000000u);
    if (Status status = rle_decode(d, pixels)) return status;
    picture_buffer_convert(&image, kSourcePage1Masked);
  }
  const bool indexed = d->bits != 24;
  t->progress = 255;
  // From the next call on, bmp_main() runs the store's steps instead of this one.
  d->mode = kDibStore;
  return stepped_picture_store_begin(&d->store, image, d->item,
                                     indexed ? d->file_palette : nullptr,
                                     indexed ? int32_t(d->file_palette_count) : 0,
                                     indexed ? 0xC0 : 0, d->aspect);
}

// Palette positions (at most 256 colours) or true colours, packed by the colour count.
Status pack_picture(DibImage* d) {
  ColourCensus* census = static_cast<ColourCensus*>(std::malloc(sizeof(ColourCensus)));
  if (!census) return STATUS_NO_MEMORY;
  census_init(census);
  const int64_t n = d->pixel_count;
  // STATUS_NONE means more than 256 colours and leads to 24 bits below. Any other failure skips
  // the packing and is returned once the census is released.
  Status status = census_add_raw(d->pixels, census, 256, n);
  if (status == STATUS_OK) {
    census_normalise(census);
    d->colour_count = uint32_t(census_palette(census, d->palette, kPalettePositionBase, 256));
    // The packers take the low bits of each pixel as a palette position, so the colours in
    // d->pixels must be replaced by positions before packing.
    census_map_raw(d->pixels, census, n);
    if (d->colour_count <= 2) status = dib_pack1(d);
    else if (d->colour_count <= 16) status = dib_pack4(d);
    else status = dib_pack8(d);
  } else if (status == STATUS_NONE) {
    // With a count of 0, bmp_rewrite() writes no palette and the pixel data follows the headers
    // directly.
    d->colour_count = 0;
    status = dib_pack24(d);
  }
  // What the census holds is released before the record itself.
  census_free(census);
  std::free(census);
  return status;
}

}  // namespace

const FileHandler kBmpHandler = {bmp_create, bmp_destroy,      bmp_probe,         bmp_main,
                                 nullptr,    make_tag("WBMP"), kBmpCapabilities,  "bmp",
                                 nullptr,    nullptr};

// Only the two signature bytes are tested. Sizes and depths are left to read_header(), which can
// name the reason for a refusal.
int32_t bmp_probe(FileTransfer* t) {
  if (!t) return 900;
  return t->head[0] == 'B' && t->head[1] == 'M' ? 999 : 0;
}

Status bmp_create(FileTransfer* t) {
  // Cleared first, so that after a failure below bmp_destroy() finds no state and does nothing.
  t->state = nullptr;
  AttributeRecord* item = nullptr;
  if (Status status = picture_transfer_check(t, &item)) return status;
  // The zeroed record matters: rows_decoded must start at 0, and bmp_destroy() may free the
  // buffers in any mode, including ones never allocated.
  auto* d = static_cast<DibImage*>(std::calloc(1, sizeof(DibImage)));
  if (!d) return STATUS_NO_MEMORY;
  d->fd = t->file;
  d->item = item;
  pixmap_init(&d->pixmap);
  if (t->flags & kFileReads) {
    d->mode = kDibReadHeader;
  } else {
    d->mode = kDibSave;
    d->target = t->context;
    // The width is in the high half of the word and the height in the low half: 0x028001E0 is 640
    // x 480.
    d->render_width = int32_t(uint32_t(t->frame_size_word) >> 16);
    d->render_height = t->frame_size_word & 0xFFFF;
  }
  t->state = d;
  return STATUS_OK;
}

Status bmp_destroy(FileTransfer* t) {
  auto* d = static_cast<DibImage*>(t->state);
  if (!d) return STATUS_OK;
  // The store was given an image that points into the pixmap's buffer, so it is ended before that
  // buffer is released.
  stepped_picture_store_end(&d->store);
  pixmap_release(&d->pixmap);
  std::free(d->read_buffer);
  dib_release(d);
  std::free(d);
  t->state = nullptr;
  return STATUS_OK;
}

// Runs one step per call. The reading steps set the mode for the next call themselves and answer
// STATUS_CONTINUE while work remains; saving is done in one call.
Status bmp_main(FileTransfer* t) {
  auto* d = static_cast<DibImage*>(t->state);
  if (!d) return STATUS_DENIED;
  switch (d->mode) {
    case kDibReadHeader: return read_header(t, d);
    case kDibReadData: return read_data(t, d);
    case kDibDecode: return decode(t, d);
    case kDibStore: return stepped_picture_store_step(&d->store);
    case kDibSave: {
      Status status = bmp_write(d);
      t->progress = 255;
      return status;
    }
    default: return STATUS_DENIED;
  }
}

Status bmp_write(DibImage* d) {
  if (d->mode == kDibSaveGiven) {
    // The runs are expanded in place, so the flag is cleared to keep a second call from expanding
    // plain pixels again.
    if (d->given_run_coded) expand_runs(d->pixels, d->width, d->height);
    d->given_run_coded = false;
  } else {
    RenderedPicture picture;
    const int32_t size = int32_t(uint32_t(d->render_width) << 16 | uint32_t(d->render_height));
    // BMP files keep no transparency: without a level background the picture lies on white,
    // not on the transparent pixel's cyan.
    Status status = picture_render_for_writer(
        &d->pixmap, d->item, d->target, size,
        level_background(d->target, kPictureIoWhiteBackground), &picture);
    if (status != STATUS_OK) return status;
    d->pixels = picture.pixels;
    d->width = picture.width;
    d->height = picture.height;
    d->aspect = picture.aspect;
  }
  d->pixel_count = d->width * d->height;
  if (Status status = pack_picture(d)) return status;
  return bmp_rewrite(d);
}

// Inverts density_aspect(): q is the height the width would need at this aspect with square
// pixels. For 320 x 200 at aspect 37449, q is 240 and the density is 2925 * 200 / 240 + 1 = 2438.
uint32_t bmp_vertical_density(uint32_t aspect, int32_t width, int32_t height) {
  // An aspect of 0 would divide by zero, and one of 65536 or more leaves no height. Equal
  // densities are what density_aspect() reads as square pixels.
  if (aspect == 0 || aspect >= 65536 || aspect == square_aspect(width, height)) return kDensity;
  const int64_t q = (65536 - int64_t(aspect)) * width / aspect;
  if (q == 0) return kDensity;
  return uint32_t(int64_t(kDensity) * height / q + 1);
}

// Works only from the packed rows, palette and sizes kept in the record, so it can run again
// without rendering or packing, provided bmp_write() has filled them.
Status bmp_rewrite(DibImage* d) {
  uint8_t* h = static_cast<uint8_t*>(scratch_buffer());
  const uint32_t palette_bytes = 4 * d->colour_count;
  const uint32_t data_offset = kFileHeaderBytes + kInfoHeaderBytes + palette_bytes;
  // Fields not set below, such as the reserved words of the file header, must be 0. The block is
  // at most 54 + 1024 = 1078 bytes.
  std::memset(h, 0, data_offset);
  h[0] = 'B';
  h[1] = 'M';
  le32_write(h + 2, data_offset + d->packed_length);
  le32_write(h + 10, data_offset);
  le32_write(h + 14, kInfoHeaderBytes);
  le32_write(h + 18, uint32_t(d->width));
  // A positive height declares the bottom row first, the order in which the packers lay the rows.
  le32_write(h + 22, uint32_t(d->height));
  le16_write(h + 26, 1);
  le16_write(h + 28, d->bits);
  le32_write(h + 30, d->compression);
  le32_write(h + 34, d->packed_length);
  le32_write(h + 38, kDensity);
  le32_write(h + 42, bmp_vertical_density(d->aspect, d->width, d->height));
  le32_write(h + 46, d->colour_count);
  le32_write(h + 50, d->colour_count);
  // Little-endian order puts blue first, and the mask leaves the fourth byte of each entry 0.
  for (uint32_t i = 0; i < d->colour_count; ++i) le32_write(h + 54 + 4 * i, d->palette[i] & 0xFFFFFF);
  if (Status status = fd_write_all(d->fd, h, data_offset)) return status;
  return fd_write_all(d->fd, d->packed, d->packed_length);
}
