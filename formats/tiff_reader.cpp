// The TIFF handler's slots and its reading side: the file taken into memory block by block, the
// first directory parsed, the strips decoded a part a step (uncompressed, LZW, PackBits;
// differencing undone where the Predictor tag asks for it), the samples turned into pixel words
// and stored.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/picture_store.h"
#include "files/load_refusal.h"
#include "formats/tga_handler.h"
#include "formats/tiff_handler.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "image/pixel_aspect.h"
#include "image/run_coded_image.h"
#include "raster/turns_mirrors.h"

namespace {

// Reading runs as a chain of phases held in the codec: tiff_main does one bounded piece of work a
// call, and STATUS_CONTINUE asks for the next. load_block gathers the file, tiff_decode checks the
// directory and strip table before sizing the sample buffer, strips_step fills that buffer, and
// tiff_samples_store turns it into pixels and starts the stepped store. Later phases index the
// file without checking again, so the checks in tiff_decode must come first. A save enters the
// same switch at its encode phase and ends with the directory. Whatever phase a transfer stops in,
// tiff_destroy releases the codec's buffers.
constexpr uint32_t kTransparent = 0x0000FFFF;
// The samples the strips of a compressed image give in one step of the load.
constexpr int64_t kStripStepBytes = 1 << 20;
// Pixels of the decoded sample rows turned into pixel words in one step.
constexpr int64_t kConvertStepPixels = int64_t(1) << 20;
// The most bytes one byte of compressed data can stand for: an LZW code of at least 9 bits
// gives at most 4,096 bytes; a PackBits pair at most 128.
constexpr int64_t kLzwExpansion = 4096 * 8 / 9 + 1;
// A run pair is 2 bytes for at most 128 samples, hence 64 for each byte.
constexpr int64_t kPackBitsExpansion = 64;
// Codes 0 to 255 stand for single bytes, 256 empties the table, 257 ends the strip, and strings
// built while decoding are numbered from 258 up to 4095.
constexpr int32_t kLzwClear = 256;
constexpr int32_t kLzwEnd = 257;
constexpr int32_t kLzwFirstFree = 258;
constexpr int32_t kLzwCodes = 4096;

// The texts naming the kinds of TIFF file the reader refuses.
constexpr uint32_t kText1Bit = 0x100160, kText16Bits = 0x100162,
                   kTextOtherBits = 0x100164, kTextJpeg = 0x100166, kTextDeflate = 0x100168,
                   kTextFax = 0x10016A, kTextOtherCompression = 0x10016C,
                   kTextPalette = 0x10016E, kTextCmyk = 0x100170, kTextYcbcr = 0x100172,
                   kTextOtherColours = 0x100174, kTextSamples = 0x100176,
                   kTextPlanes = 0x100178, kTextTiled = 0x10017A, kTextTurned = 0x10017C,
                   kTextFloatPredictor = 0x10017E;

// A kind of file the reader does not take: 14, the kind's text kept for the transfer.
Status refuse(TiffCodec* c, uint32_t text) {
  // Only a refusal with a text sets this field; tiff_main looks at it afterwards to pass the text
  // on, while a bare STATUS_DENIED leaves it 0.
  c->refused_text = text;
  return STATUS_DENIED;
}

// Called only once the accepted values 1, 5, 32771 and 32773 are ruled out, so whatever matches no
// case here is named as another compression.
uint32_t compression_refused(uint32_t v) {
  if (v >= 2 && v <= 4) return kTextFax;
  if (v == 6 || v == 7) return kTextJpeg;
  if (v == 8 || v == 32946) return kTextDeflate;
  return kTextOtherCompression;
}

uint32_t colours_refused(uint32_t v) {
  if (v == 3) return kTextPalette;
  if (v == 5) return kTextCmyk;
  if (v == 6) return kTextYcbcr;
  return kTextOtherColours;
}

bool big_endian(const TiffCodec* c) { return c->flags & kTiffBigEndian; }
uint16_t u16(const TiffCodec* c, const uint8_t* p) { return big_endian(c) ? be16_read(p) : le16_read(p); }
uint32_t u32(const TiffCodec* c, const uint8_t* p) { return big_endian(c) ? be32_read(p) : le32_read(p); }

// Bytes for one value of a field type. 0 marks a type the reader does not interpret, and callers
// must test for it before relying on the size.
int32_t type_size(uint16_t type) {
  switch (type) {
    case 1:
    case 2: return 1;
    case 3: return 2;
    case 4: return 4;
    case 5: return 8;
    default: return 0;
  }
}

// Value index i of an entry of type 1 to 4; false when it lies outside the file.
bool value_at(const TiffCodec* c, const TiffEntry* e, uint32_t i, uint32_t* out) {
  const int32_t size = type_size(e->type);
  if (size == 0 || size > 4) {
    *out = 0;
    // An uninterpreted type, or an 8-byte rational, counts as the value 0 and not as damage, so an
    // odd entry under an ignored tag does not end the load.
    return true;
  }
  // Values totalling 4 bytes or less sit in the entry itself; larger sets lie at the offset in
  // value. Two 16-bit values are inline, three take 6 bytes and are fetched from the file. The
  // sums are 64-bit, so a large offset or index cannot wrap past the check. The index is not
  // compared with the count; callers keep it in range.
  const uint64_t total = uint64_t(e->count) * size;
  const uint8_t* p;
  if (total <= 4) {
    p = e->inline_bytes + i * size;
  } else {
    const uint64_t at = uint64_t(e->value) + uint64_t(i) * size;
    if (at + size > uint64_t(c->file_length)) return false;
    p = c->file + at;
  }
  *out = size == 1 ? p[0] : size == 2 ? u16(c, p) : u32(c, p);
  return true;
}

// The bytes of a run of the file: 0, or 1004 when they lie outside it.
bool inside(const TiffCodec* c, uint64_t offset, uint64_t n) {
  // The length is compared with what remains after the offset, because adding offset and length
  // first could wrap for huge values.
  return offset <= uint64_t(c->file_length) && n <= uint64_t(c->file_length) - offset;
}

Status load_block(FileTransfer* t, TiffCodec* c) {
  // Room for a whole block is made before reading. Capacity starts at 65,536 bytes and doubles; if
  // realloc fails, the old buffer still belongs to the codec and tiff_destroy frees it.
  if (c->file_capacity - c->file_length < kTiffBlockBytes) {
    const int64_t capacity = c->file_capacity ? c->file_capacity * 2 : 4 * kTiffBlockBytes;
    auto* grown = static_cast<uint8_t*>(std::realloc(c->file, size_t(capacity)));
    if (!grown) return STATUS_NO_MEMORY;
    c->file = grown;
    c->file_capacity = capacity;
  }
  // The 12 head bytes were taken from the descriptor before the handler was created, so they are
  // put back in front; file offsets then equal buffer indexes.
  if (c->file_length == 0) {
    std::memcpy(c->file, c->head, sizeof c->head);
    c->file_length = sizeof c->head;
  }
  const ssize_t got = fd_read_full(c->fd, c->file + c->file_length, size_t(kTiffBlockBytes));
  if (got < 0) return STATUS_IO;
  c->file_length += got;
  // A full block may have more behind it, so a file ending exactly on a block boundary takes one
  // further call that reads 0 bytes. With the total length unknown, progress moves a sixteenth of
  // the remaining way, which integer division halts at 240.
  if (got == kTiffBlockBytes) {
    t->progress += (255 - t->progress) / 16;
    return STATUS_CONTINUE;
  }
  if (c->directory == 0) return STATUS_DAMAGED;
  c->phase = kTiffDecode;
  return STATUS_CONTINUE;
}

// Shared by the offset and the byte-count tags. The entry count is limited to half the file's
// length before allocating, so a false count cannot ask for more than twice the file's size in
// memory.
Status strip_table(TiffCodec* c, const TiffEntry* e, uint32_t** table, uint32_t flag) {
  if (e->count == 0 || uint64_t(e->count) * 2 > uint64_t(c->file_length)) return STATUS_DAMAGED;
  // Both tables are indexed by the same strip number and must agree in length. A repeated tag with
  // an equal count replaces the earlier table.
  if (c->strip_count != 0 && c->strip_count != e->count) return STATUS_DAMAGED;
  std::free(*table);
  *table = static_cast<uint32_t*>(std::malloc(size_t(e->count) * 4));
  if (!*table) return STATUS_NO_MEMORY;
  // The table already hangs on the codec here, so a failed read needs no free; the flag and count
  // are set only once every value has been read.
  if (Status status = tiff_read_values(c, e, e->count, *table)) return status;
  c->strip_count = e->count;
  c->flags |= flag;
  return STATUS_OK;
}

// Takes one directory entry: 0, or the status that ends the load.
Status entry_take(TiffCodec* c, const TiffEntry* e, int32_t* planar) {
  // Read for every tag, used or not; a value outside the file comes back as 0, which the cases
  // below treat like a stored 0.
  const uint32_t v = tiff_read_value(c, e);
  switch (e->tag) {
    // Clamping keeps a huge unsigned size from turning negative in the signed field; tiff_decode
    // later rejects anything above 65,535.
    case 256: c->width = int32_t(v > 0x7FFFFFFF ? 0x7FFFFFFF : v); break;
    case 257: c->height = int32_t(v > 0x7FFFFFFF ? 0x7FFFFFFF : v); break;
    case 258: {
      if (e->count > 4) return refuse(c, kTextSamples);
      for (uint32_t i = 0; i < e->count; ++i) {
        uint32_t bits;
        if (!value_at(c, e, i, &bits)) return STATUS_DAMAGED;
        if (bits == 1) return refuse(c, kText1Bit);
        if (bits != 8) return refuse(c, bits == 16 ? kText16Bits : kTextOtherBits);
      }
      // The number of bit depths serves as the sample count only until tag 277 gives one. Tag 277
      // overwrites it, so the result does not depend on which comes first.
      if (c->samples == 0) c->samples = int32_t(e->count);
      break;
    }
    case 259:
      // Cleared first so that a repeated tag leaves only the last scheme in force. Value 32771 is
      // uncompressed data with rows padded to an even byte count.
      c->flags &= ~(kTiffLzw | kTiffPackBits | kTiffPaddedRows);
      if (v == 5) c->flags |= kTiffLzw;
      else if (v == 32773) c->flags |= kTiffPackBits;
      else if (v == 32771) c->flags |= kTiffPaddedRows;
      else if (v != 1) return refuse(c, compression_refused(v));
      break;
    case 262:
      // Palette, CMYK, YCbCr and the other colour models are not grey or RGB samples.
      if (v > 2) return refuse(c, colours_refused(v));
      if (v == 0) c->flags |= kTiffWhiteIsZero;
      else c->flags &= ~kTiffWhiteIsZero;
      break;
    case 273: return strip_table(c, e, &c->strip_offsets, kTiffHaveOffsets);
    case 274:
      if (v > 4) return refuse(c, kTextTurned);
      // 0 is taken as upright. Values 5 to 8 exchange rows and columns, which the in-place turns
      // in tiff_samples_store do not do, so they are refused above.
      c->orientation = v == 0 ? 1 : int32_t(v);
      break;
    case 277:
      if (v < 1) return STATUS_DENIED;
      if (v > 4) return refuse(c, kTextSamples);
      c->samples = int32_t(v);
      break;
    case 278: c->rows_per_strip = v; break;
    case 279: return strip_table(c, e, &c->strip_counts, kTiffHaveCounts);
    case 282: c->x_resolution = v; break;
    case 283: c->y_resolution = v; break;
    // Judged by directory_parse after the last entry, since separate planes matter only with more
    // than one sample and that count may not be known yet.
    case 284: *planar = int32_t(v); break;
    case 317:
      if (v == 2) c->flags |= kTiffDifferenced;
      else if (v == 1) c->flags &= ~kTiffDifferenced;
      else return v == 3 ? refuse(c, kTextFloatPredictor) : STATUS_DENIED;
      break;
    case 322:
    case 323:
    case 324:
    // Tile tags are only noted. tiff_decode uses the flag to name the reason when a strip table is
    // absent.
    case 325: c->flags |= kTiffTiled; break;
    default: break;
  }
  return STATUS_OK;
}

Status directory_parse(TiffCodec* c) {
  const uint64_t at = c->directory;
  // The directory cannot start inside the 8-byte file header. Its 2-byte entry count is followed
  // by 12-byte entries: with the directory at 8, the first is at 10 and the second at 22.
  if (at < 8 || !inside(c, at, 2)) return STATUS_DAMAGED;
  const uint32_t n = u16(c, c->file + at);
  int32_t planar = 1;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t off = at + 2 + uint64_t(i) * 12;
    if (!inside(c, off, 12)) return STATUS_DAMAGED;
    const uint8_t* p = c->file + off;
    TiffEntry e{u16(c, p), u16(c, p + 2), u32(c, p + 4), 0, p + 8};
    const int32_t size = type_size(e.type);
    // Short values are left-justified in the 4-byte field, so they must be read at their own
    // width. In a big-endian file the bytes 00 03 00 00 are the 16-bit value 3, whereas a 32-bit
    // read would give 0x30000.
    if (size > 0 && size <= 4 && uint64_t(e.count) * size <= 4) {
      e.value = size == 1 ? p[8] : size == 2 ? u16(c, p + 8) : u32(c, p + 8);
    } else {
      e.value = u32(c, p + 8);
    }
    if (Status status = entry_take(c, &e, &planar)) return status;
  }
  if (planar == 2 && c->samples > 1) return refuse(c, kTextPlanes);
  return STATUS_OK;
}

}  // namespace

// The string table of the LZW decoder.
struct TiffLzwTable {
  // Each string is stored as the code of the string it extends plus one last byte. The length
  // tells emit where the string ends in the output, and the first byte is what the next table
  // entry needs.
  uint16_t prefix[kLzwCodes];
  uint16_t length[kLzwCodes];
  uint8_t first[kLzwCodes];
  uint8_t last[kLzwCodes];
};

namespace {

// A TIFF LZW strip into out: 0, or 1004 for damage or too few bytes.
Status lzw_strip(TiffLzwTable* table, const uint8_t* in, int64_t in_length, uint8_t* out,
                 int64_t expected) {
  // Only the single-byte codes need setting up for a strip. Higher entries may hold strings from
  // an earlier strip, but next keeps them out of reach until they are rewritten.
  for (int32_t i = 0; i < 256; ++i) {
    table->length[i] = 1;
    table->first[i] = table->last[i] = uint8_t(i);
  }
  int32_t next = kLzwFirstFree, width = 9, previous = -1;
  int64_t o = 0, i = 0;
  uint32_t held = 0;
  int32_t held_bits = 0;
  uint8_t spill[kLzwCodes];
  // Walks the prefix chain from the last byte to the first, so it writes backwards from the
  // string's end. A string longer than the space left is built in spill and only its beginning
  // copied: with 3 bytes wanted and a string of 5, the first 3 are kept. The longest possible
  // string is 3,839 bytes, so spill holds it.
  auto emit = [&](int32_t code) {
    const int32_t n = table->length[code];
    const bool fits = o + n <= expected;
    uint8_t* end = fits ? out + o + n : spill + n;
    for (int32_t k = code; end > (fits ? out + o : spill); k = table->prefix[k]) *--end = table->last[k];
    if (!fits) std::memcpy(out + o, spill, size_t(expected - o));
    o = fits ? o + n : expected;
  };
  while (o < expected) {
    // Codes are packed from the highest bit down. At most 11 bits are waiting when a byte is
    // added, so the 32-bit holder never loses an unread bit.
    while (held_bits < width && i < in_length) {
      held = held << 8 | in[i++];
      held_bits += 8;
    }
    // Running out of data is not an error by itself; a strip without an end code passes if it has
    // already filled the expected bytes.
    if (held_bits < width) break;
    const int32_t code = int32_t((held >> (held_bits - width)) & ((1u << width) - 1));
    held_bits -= width;
    if (code == kLzwEnd) break;
    if (code == kLzwClear) {
      next = kLzwFirstFree;
      width = 9;
      previous = -1;
      continue;
    }
    // The first code of a strip, or after a clear, has no string to extend, so it must be a single
    // byte and adds no table entry.
    if (previous < 0) {
      if (code > 255) return STATUS_DAMAGED;
      emit(code);
      previous = code;
      continue;
    }
    if (code < next) {
      if (code >= 256 && code < kLzwFirstFree) return STATUS_DAMAGED;
      emit(code);
      // A full table stops growing but decoding goes on with the entries it has until a clear code
      // arrives.
      if (next < kLzwCodes) {
        table->prefix[next] = uint16_t(previous);
        table->length[next] = uint16_t(table->length[previous] + 1);
        table->first[next] = table->first[previous];
        table->last[next] = table->first[code];
        ++next;
      }
    } else if (code == next && next < kLzwCodes) {
      // The code names the entry about to be made, so its string is the previous one plus that
      // string's own first byte. It must be entered before emit can follow it: codes 65 then 258
      // give A, then AA.
      table->prefix[next] = uint16_t(previous);
      table->length[next] = uint16_t(table->length[previous] + 1);
      table->first[next] = table->first[previous];
      table->last[next] = table->first[previous];
      ++next;
      emit(code);
    } else {
      return STATUS_DAMAGED;
    }
    previous = code;
    // The width grows one entry early, as TIFF's LZW requires: once entry 510 is made, next is 511
    // and the following code is read with 10 bits. Switching at 512 would misread everything after
    // it.
    width = next >= 2047 ? 12 : next >= 1023 ? 11 : next >= 511 ? 10 : 9;
  }
  return o == expected ? STATUS_OK : STATUS_DAMAGED;
}

// PackBits rows of a strip: 0, or 1004 when a run crosses a row or the data ends.
Status packbits_strip(const uint8_t* in, int64_t in_length, uint8_t* out, int64_t rows,
                      int64_t row_bytes) {
  int64_t i = 0;
  for (int64_t r = 0; r < rows; ++r) {
    uint8_t* row = out + r * row_bytes;
    int64_t filled = 0;
    while (filled < row_bytes) {
      if (i >= in_length) return STATUS_DAMAGED;
      const uint8_t n = in[i++];
      // Control bytes below 128 copy n + 1 literal bytes, those above repeat one byte 257 - n
      // times, and 128 produces nothing. So 2 copies three bytes and 254 repeats the next byte
      // three times.
      if (n < 128) {
        const int64_t count = n + 1;
        if (filled + count > row_bytes || i + count > in_length) return STATUS_DAMAGED;
        std::memcpy(row + filled, in + i, size_t(count));
        i += count;
        filled += count;
      } else if (n > 128) {
        const int64_t count = 257 - n;
        if (filled + count > row_bytes || i >= in_length) return STATUS_DAMAGED;
        std::memset(row + filled, in[i++], size_t(count));
        filled += count;
      }
    }
  }
  return STATUS_OK;
}

// The sample rows of the next strips, about kStripStepBytes of samples a call (an uncompressed
// image all at once): 102 while strips remain, 0 when every row is decoded, 1000, or 1004.
Status strips_step(TiffCodec* c) {
  const int64_t h = c->height;
  const int64_t rps = c->rows_per_strip;
  const int64_t row_bytes = c->row_bytes;
  // Uncompressed strips are read as one continuous stream, so where one strip ends and the next
  // begins need not match the rows.
  if (!(c->flags & (kTiffLzw | kTiffPackBits))) return tiff_strip_bytes(c, c->decoded, row_bytes * h);
  // Allocated on the first call and kept between steps. Its presence also selects the decoder in
  // the loop below.
  if ((c->flags & kTiffLzw) && !c->lzw_table) {
    c->lzw_table = static_cast<TiffLzwTable*>(std::malloc(sizeof(TiffLzwTable)));
    if (!c->lzw_table) return STATUS_NO_MEMORY;
  }
  for (int64_t done = 0; c->strip_next * rps < h; done += rps * row_bytes) {
    // Tested before a strip is taken, so each call decodes at least one strip even when a single
    // strip exceeds the step size. strip_next carries the position to the next call.
    if (done >= kStripStepBytes) return STATUS_CONTINUE;
    const int64_t s = c->strip_next++;
    // The last strip may be shorter: 100 rows at 32 a strip give three strips of 32 and one of 4.
    const int64_t rows = h - s * rps < rps ? h - s * rps : rps;
    const uint8_t* in = c->file + c->strip_offsets[s];
    uint8_t* out = c->decoded + s * rps * row_bytes;
    const Status status = c->lzw_table
                              ? lzw_strip(c->lzw_table, in, c->strip_counts[s], out, rows * row_bytes)
                              : packbits_strip(in, c->strip_counts[s], out, rows, row_bytes);
    if (status != STATUS_OK) return status;
  }
  return STATUS_OK;
}

void differencing_undo(uint8_t* samples, int64_t rows, int64_t row_bytes, int32_t width,
                       int32_t spp) {
  // Row padding is left out of the sums. Going left to right, each sample adds the already
  // restored one of the same channel, modulo 256: the RGB bytes 10 20 30, 5 0 255 become 10 20 30,
  // 15 20 29.
  const int64_t used = int64_t(width) * spp;
  for (int64_t r = 0; r < rows; ++r) {
    uint8_t* row = samples + r * row_bytes;
    for (int64_t i = spp; i < used; ++i) row[i] = uint8_t(row[i] + row[i - spp]);
  }
}

// Sample rows first to end - 1 into their pixel rows.
void samples_to_pixels(const TiffCodec* c, const uint8_t* samples, int64_t row_bytes,
                       uint32_t* pixels, int32_t first, int32_t end) {
  // Applies to grey samples only; with three or four samples the flag has no effect.
  const bool invert = c->flags & kTiffWhiteIsZero;
  for (int32_t y = first; y < end; ++y) {
    const uint8_t* s = samples + y * row_bytes;
    uint32_t* row = pixels + int64_t(y) * c->width;
    for (int32_t x = 0; x < c->width; ++x, s += c->samples) {
      uint32_t p;
      switch (c->samples) {
        case 1: {
          // Grey is repeated in all three channels: 0x40 becomes 0xFF404040, or 0xFFBFBFBF when
          // white is zero.
          const uint32_t v = invert ? 255u - s[0] : s[0];
          p = 0xFF000000u | v << 16 | v << 8 | v;
          break;
        }
        case 2: {
          const uint32_t v = invert ? 255u - s[0] : s[0];
          // Zero alpha gives the one fixed transparent word whatever the colour samples say, here
          // and in the four-sample case.
          p = s[1] == 0 ? kTransparent : uint32_t(s[1]) << 24 | v << 16 | v << 8 | v;
          break;
        }
        case 3: p = 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2]; break;
        default:
          p = s[3] == 0 ? kTransparent
                        : uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
          break;
      }
      row[x] = p;
    }
  }
}

}  // namespace

const FileHandler kTiffHandler = {tiff_create, tiff_destroy,      tiff_probe,        tiff_main,
                                  nullptr,     make_tag("TIFF"),  kTiffCapabilities, "tif/tiff",
                                  nullptr,     &tga_tiff_options};

// Matches the byte-order mark together with 42 read in that same order, so II with a big-endian 42
// scores 0. A null transfer answers 980 before the head is touched.
int32_t tiff_probe(FileTransfer* t) {
  if (!t) return 980;
  const uint8_t* h = t->head;
  if (h[0] == 'I' && h[1] == 'I' && le16_read(h + 2) == 42) return 1000;
  if (h[0] == 'M' && h[1] == 'M' && be16_read(h + 2) == 42) return 1000;
  return 0;
}

Status tiff_create(FileTransfer* t) {
  // Cleared before anything can fail, so tiff_destroy after a failed create finds nothing to
  // release. The zeroed codec likewise makes every pointer freeable from the start.
  t->state = nullptr;
  AttributeRecord* item = nullptr;
  if (Status status = picture_transfer_check(t, &item)) return status;
  const bool load = t->flags & kFileReads;
  auto* c = static_cast<TiffCodec*>(std::calloc(1, sizeof(TiffCodec)));
  if (!c) return STATUS_NO_MEMORY;
  c->fd = t->file;
  c->item = item;
  // Width is in the high 16 bits and height in the low: 0x028001E0 means 640 by 480. The unsigned
  // cast keeps a large width from becoming negative.
  c->requested_width = int32_t(uint32_t(t->frame_size_word) >> 16);
  c->requested_height = t->frame_size_word & 0xFFFF;
  pixmap_init(&c->pixmap);
  if (load) {
    std::memcpy(c->head, t->head, sizeof c->head);
    // Must precede the next line, because u32 picks its byte order from this flag.
    if (t->head[0] == 'M') c->flags |= kTiffBigEndian;
    c->directory = u32(c, t->head + 4);
    c->orientation = 1;
    c->phase = kTiffLoadFile;
  } else {
    c->target = t->context;
    c->phase = kTiffEncode;
    if (handler_option_flag(t->quality_word & 0xFF, t->option_word, &tga_tiff_options)) {
      c->flags |= kTiffPackBits;
    }
  }
  t->state = c;
  return STATUS_OK;
}

Status tiff_destroy(FileTransfer* t) {
  auto* c = static_cast<TiffCodec*>(t->state);
  if (!c) return STATUS_OK;
  std::free(c->file);
  std::free(c->strip_offsets);
  std::free(c->strip_counts);
  std::free(c->samples_buffer);
  std::free(c->decoded);
  std::free(c->lzw_table);
  // The store was given the pixmap's pixels, so it is ended before the pixmap is released. The
  // item and target are not owned by the codec and are left alone.
  stepped_picture_store_end(&c->store);
  pixmap_release(&c->pixmap);
  std::free(c);
  t->state = nullptr;
  return STATUS_OK;
}

uint32_t tiff_read_value(const TiffCodec* c, const TiffEntry* e) {
  // Rationals come back as fixed point with 8 fraction bits, so 300/1 gives 76,800. A zero
  // denominator counts as 1, and data outside the file reads as 0.
  if (e->type != 5) {
    uint32_t v = 0;
    return value_at(c, e, 0, &v) ? v : 0;
  }
  if (!inside(c, e->value, 8)) return 0;
  const uint32_t num = u32(c, c->file + e->value);
  uint32_t den = u32(c, c->file + e->value + 4);
  if (den == 0) den = 1;
  // Above 0xFFFFFF the numerator times 256 no longer fits 32 bits, so the division is done in
  // double and capped at the largest 32-bit value.
  if (num > 0xFFFFFF || den > 0xFFFFFF) {
    const double v = double(num) * 256.0 / double(den);
    return v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v);
  }
  return num * 256 / den;
}

Status tiff_read_values(const TiffCodec* c, const TiffEntry* e, uint32_t count, uint32_t* out) {
  if (count > e->count) return STATUS_DAMAGED;
  for (uint32_t i = 0; i < count; ++i) {
    if (!value_at(c, e, i, &out[i])) return STATUS_DAMAGED;
  }
  return STATUS_OK;
}

Status tiff_entry_bytes(const TiffCodec* c, const TiffEntry* e, uint8_t* buffer, uint32_t offset,
                        uint32_t n) {
  const uint64_t total = uint64_t(e->count) * type_size(e->type);
  // An uninterpreted type has size 0, so a request for even one byte from it fails.
  if (uint64_t(offset) + n > total) return STATUS_DAMAGED;
  if (total <= 4) {
    std::memcpy(buffer, e->inline_bytes + offset, n);
    return STATUS_OK;
  }
  return tiff_file_bytes(c, uint64_t(e->value) + offset, buffer, n);
}

Status tiff_file_bytes(const TiffCodec* c, uint64_t offset, uint8_t* buffer, uint64_t n) {
  if (!inside(c, offset, n)) return STATUS_DAMAGED;
  std::memcpy(buffer, c->file + offset, size_t(n));
  return STATUS_OK;
}

// The position stays in the codec, so successive calls continue where the last stopped. With two
// strips of 60 bytes, a request for 100 takes 60 and then 40, leaving strip_taken at 40. An empty
// strip is stepped over. The strip ranges must already have been checked by tiff_decode.
Status tiff_strip_bytes(TiffCodec* c, uint8_t* buffer, int64_t n) {
  while (n > 0) {
    if (c->strip >= c->strip_count) return STATUS_DAMAGED;
    const int64_t left = int64_t(c->strip_counts[c->strip]) - c->strip_taken;
    const int64_t part = left < n ? left : n;
    std::memcpy(buffer, c->file + c->strip_offsets[c->strip] + c->strip_taken, size_t(part));
    buffer += part;
    n -= part;
    c->strip_taken += part;
    if (c->strip_taken == c->strip_counts[c->strip]) {
      ++c->strip;
      c->strip_taken = 0;
    }
  }
  return STATUS_OK;
}

Status tiff_decode(TiffCodec* c) {
  if (Status status = directory_parse(c)) return status;
  if (c->width <= 0 || c->height <= 0) return STATUS_DENIED;
  if ((c->flags & (kTiffHaveOffsets | kTiffHaveCounts)) != (kTiffHaveOffsets | kTiffHaveCounts)) {
    return c->flags & kTiffTiled ? refuse(c, kTextTiled) : STATUS_DENIED;
  }
  if (c->samples == 0) return STATUS_DENIED;
  // Sides of at most 65,535 keep the size products below well within 64 bits.
  if (c->width > 0xFFFF || c->height > 0xFFFF) return STATUS_DAMAGED;
  int64_t strip_total = 0;
  for (int64_t s = 0; s < c->strip_count; ++s) {
    if (!inside(c, c->strip_offsets[s], c->strip_counts[s])) return STATUS_DAMAGED;
    strip_total += c->strip_counts[s];
  }
  // A missing or oversized value means the whole image is one strip; it also keeps the divisor
  // below from being 0.
  if (c->rows_per_strip <= 0 || c->rows_per_strip > c->height) c->rows_per_strip = c->height;
  const int64_t used = int64_t(c->width) * c->samples;
  // Rounds up to an even number of bytes: 15 used bytes make a 16-byte row.
  const int64_t row_bytes = c->flags & kTiffPaddedRows ? (used + 1) & ~int64_t(1) : used;
  const int64_t total = row_bytes * c->height;
  const int64_t needed_strips = (c->height + c->rows_per_strip - 1) / c->rows_per_strip;
  const int64_t expansion = c->flags & kTiffLzw       ? kLzwExpansion
                            : c->flags & kTiffPackBits ? kPackBitsExpansion
                                                       : 1;
  // Compressed strips are looked up by row position, so each needed one must exist; 100 rows at 32
  // a strip need 4. Surplus strips are ignored.
  if (c->strip_count < needed_strips && (c->flags & (kTiffLzw | kTiffPackBits))) {
    return STATUS_DAMAGED;
  }
  // Compares the claimed size with the most the strips could expand to, before allocating. A 1000
  // by 1000 RGB image in PackBits needs at least 46,875 strip bytes, so a tiny file cannot demand
  // a huge buffer.
  if (total > strip_total * expansion) return STATUS_DAMAGED;

  c->row_bytes = row_bytes;
  c->decoded = static_cast<uint8_t*>(std::malloc(size_t(total)));
  if (!c->decoded) return STATUS_NO_MEMORY;
  c->strip_next = 0;
  c->phase = kTiffDecodeStrips;
  return STATUS_CONTINUE;
}

Status tiff_samples_store(TiffCodec* c) {
  uint8_t* samples = c->decoded;
  const int64_t row_bytes = c->row_bytes;
  uint32_t* pixels = c->pixmap.buffer;
  // No rows converted marks the first call, the only one that reserves the pixmap; later bands
  // pick up its buffer. On failure the samples are freed and the pointer cleared so tiff_destroy
  // does not free them twice.
  if (c->rows_converted == 0) {
    c->pixmap.requested = int64_t(c->width) * c->height;
    pixels = pixmap_reserve(&c->pixmap);
    if (!pixels) {
      std::free(samples);
      c->decoded = nullptr;
      return STATUS_NO_MEMORY;
    }
  }
  // A band of rows a step, so that a big picture keeps no step long.
  const int32_t first = c->rows_converted;
  // A width of 4,000 gives bands of 262 rows.
  const int32_t rows = int32_t(std::clamp<int64_t>(kConvertStepPixels / c->width, 1, c->height));
  const int32_t end = first + std::min(rows, c->height - first);
  // Each row's differences start afresh, so they can be undone band by band. This changes the
  // samples in place and must happen exactly once a row, before conversion; advancing
  // rows_converted ensures that.
  if (c->flags & kTiffDifferenced) {
    differencing_undo(samples + first * row_bytes, end - first, row_bytes, c->width, c->samples);
  }
  samples_to_pixels(c, samples, row_bytes, pixels, first, end);
  c->rows_converted = end;
  if (end < c->height) return STATUS_CONTINUE;
  std::free(samples);
  c->decoded = nullptr;
  // Needs the complete picture, hence only after the last band: 2 swaps left and right, 3 turns by
  // 180 degrees, which is the pixel order reversed, and 4 swaps top and bottom.
  switch (c->orientation) {
    case 2: mirror_rows(pixels, c->width, c->height); break;
    case 3: reverse_pixels(pixels, int64_t(c->width) * c->height); break;
    case 4: flip_rows(pixels, c->width, c->height); break;
    default: break;
  }
  // The image refers to the pixmap's buffer without copying it here, so the pixmap stays with the
  // codec while the store steps run.
  const StoreImage image{pixels, c->width, c->height, int64_t(c->width) * c->height, 1, nullptr};
  const uint32_t aspect =
      resolution_aspect(c->width, c->height, c->x_resolution, c->y_resolution);
  c->phase = kTiffStore;
  return stepped_picture_store_begin(&c->store, image, c->item, nullptr, 0, 0, aspect);
}

Status tiff_main(FileTransfer* t) {
  auto* c = static_cast<TiffCodec*>(t->state);
  if (!c) return STATUS_DENIED;
  switch (c->phase) {
    case kTiffLoadFile: return load_block(t, c);
    case kTiffDecode: {
      Status status = tiff_decode(c);
      if (status != STATUS_CONTINUE && c->refused_text) transfer_refuse(t, c->refused_text, status);
      return status;
    }
    case kTiffDecodeStrips: {
      Status status = strips_step(c);
      // All strips being decoded is not the end of the load, so the final status is replaced by a
      // request for another step.
      if (status == STATUS_OK) {
        t->progress = 255;
        c->phase = kTiffConvert;
        return STATUS_CONTINUE;
      }
      if (status != STATUS_CONTINUE) t->progress = 255;
      return status;
    }
    case kTiffConvert: return tiff_samples_store(c);
    case kTiffStore: return stepped_picture_store_step(&c->store);
    case kTiffEncode: {
      Status status = tiff_encode(c);
      if (status != STATUS_OK) return status;
      c->phase = kTiffWriteData;
      return STATUS_CONTINUE;
    }
    case kTiffWriteData: {
      const int64_t left = c->data_length - c->data_written;
      // At most 30,000 bytes go out a call. data_written advances only after a successful write,
      // and the directory follows the last data byte on the same descriptor. Empty data goes
      // straight to the directory, with the divisor for progress held at 1.
      const int64_t n = left < 30000 ? left : 30000;
      if (n > 0) {
        if (Status status = fd_write_all(c->fd, c->samples_buffer + c->data_written, size_t(n))) {
          return status;
        }
      }
      c->data_written += n;
      t->progress = int32_t(c->data_written * 255 / (c->data_length ? c->data_length : 1));
      if (c->data_written < c->data_length) return STATUS_CONTINUE;
      return tiff_directory_write(c);
    }
    default: return STATUS_DENIED;
  }
}
