// Loading XCF files: the image header with its properties and layer list in one step, then one
// layer a step in the order of their offsets. Every size, count and offset from the file is
// checked before use: layer, hierarchy and level sizes must agree, bytes a pixel must fit the
// base type, offsets never point backwards, tables must fit in the file.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/png_glue.h"
#include "formats/xcf_handler.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "image/palette_chunk.h"
#include "image/picture_data.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"

namespace {

// Turns an XCF file into stored picture records, driven by xcf_run one step at a time.
// xcf_read_header takes the version, size, properties and layer offsets and allocates one image
// buffer; xcf_read_layer then picks the unread layer nearest the start of the file, decodes its
// tiles into that buffer, applies the opacity and has layer_store pack and link it. Reads go
// through the position in the state, which only moves forwards, so layers come in file order while
// their records are linked in list order. Compression flags and colours found in the header steer
// the decoding of every later layer.
constexpr uint32_t kTransparent = 0x0000FFFF;
constexpr int32_t kTile = 64;
constexpr char kPegbarName[] = "tamlo-pegbar";
// Upper bound for the data of the layer that lies last in the file.
constexpr int64_t kLastOffset = 0x7FFFFFFF;

// Reads n bytes at the position: 0, 1004 when the file ends, 1008 when the read fails.
Status take(XcfState* s, void* data, int64_t n) {
  // pread leaves the descriptor's own offset alone, so the state's position is the only one that
  // counts. It moves on only after a complete read.
  const ssize_t got = pread(s->fd, data, size_t(n), off_t(s->position));
  if (got < 0) return STATUS_IO;
  if (got != n) return STATUS_DAMAGED;
  s->position += n;
  return STATUS_OK;
}

Status take32(XcfState* s, uint32_t* value) {
  uint8_t b[4];
  if (Status status = take(s, b, 4)) return status;
  *value = be32_read(b);
  return STATUS_OK;
}

// A file offset: 32 bits, 64 from version 11 on.
Status take_offset(XcfState* s, int64_t* offset) {
  uint8_t b[8];
  const int n = s->version >= 11 ? 8 : 4;
  if (Status status = take(s, b, n)) return status;
  if (n == 4) {
    *offset = be32_read(b);
  } else {
    const uint64_t v = uint64_t(be32_read(b)) << 32 | be32_read(b + 4);
    // Offsets are kept signed and -1 marks a layer already read, so a value that would turn
    // negative is refused.
    if (v > uint64_t(INT64_MAX)) return STATUS_DAMAGED;
    *offset = int64_t(v);
  }
  return STATUS_OK;
}

// Moves forwards to an offset; an offset behind the position is damage.
Status seek_forward(XcfState* s, int64_t offset) {
  if (offset < s->position) return STATUS_DAMAGED;
  s->position = offset;
  return STATUS_OK;
}

int64_t file_size(const XcfState* s) {
  // Moving the descriptor's offset disturbs nothing, as all reads here name their own. An unknown
  // size counts as unlimited.
  const off_t end = lseek(s->fd, 0, SEEK_END);
  return end < 0 ? INT64_MAX : int64_t(end);
}

// The resolution's two single values as integers of the same proportion: the mantissas
// aligned to the larger exponent, halved until both fit in 15 bits.
void resolution_integers(uint32_t x_bits, uint32_t y_bits, int64_t* m, int64_t* o) {
  // Works on the bits of the two floats. 300.0 and 150.0 share the mantissa 9830400 with exponents
  // 135 and 134; aligned, they are 9830400 and 4915200, and nine halvings leave 19200 and 9600,
  // still 2 to 1.
  const int32_t ex = int32_t(x_bits >> 23 & 0xFF), ey = int32_t(y_bits >> 23 & 0xFF);
  int64_t mx = ex ? (x_bits & 0x7FFFFF) | 0x800000 : 0;
  int64_t my = ey ? (y_bits & 0x7FFFFF) | 0x800000 : 0;
  const int32_t top = std::max(ex, ey);
  // Exponents can differ by up to 254, more than a 64-bit shift allows. A 24-bit mantissa is used
  // up long before 32 places, so zero is the exact result there.
  mx = top - ex >= 32 ? 0 : mx >> (top - ex);
  my = top - ey >= 32 ? 0 : my >> (top - ey);
  while (mx > 32767 || my > 32767) {
    mx >>= 1;
    my >>= 1;
  }
  // A zero value, or one too small beside the other, gives no usable proportion and counts as
  // square.
  if (mx == 0 || my == 0) mx = my = 1;
  *m = mx;
  *o = my;
}

// The parasite list, walked in the file: only the pegbar parasite is taken.
Status parasites_read(XcfState* s, int64_t size) {
  const int64_t end = s->position + size;
  while (s->position + 4 <= end) {
    uint32_t name_length, flags, data_size;
    if (Status status = take32(s, &name_length)) return status;
    char name[sizeof kPegbarName] = {};
    // The length in the file counts the terminating zero, 13 bytes for this name. Names of other
    // lengths are skipped without being read, which also keeps the read within the buffer.
    const bool ours = name_length == sizeof kPegbarName;
    if (ours) {
      if (Status status = take(s, name, name_length)) return status;
    } else {
      s->position += name_length;
    }
    if (s->position + 8 > end) return STATUS_DAMAGED;
    if (Status status = take32(s, &flags)) return status;
    if (Status status = take32(s, &data_size)) return status;
    if (ours && data_size == 16 && std::memcmp(name, kPegbarName, sizeof kPegbarName) == 0) {
      uint8_t b[16];
      if (Status status = take(s, b, 16)) return status;
      for (int i = 0; i < 4; ++i) s->pegbar[i] = be32_read(b + 4 * i);
      s->flags |= kXcfPegbar;
    } else {
      // The skip may run past the end of the list. The loop then stops and the check behind it
      // reports the damage.
      s->position += data_size;
    }
  }
  if (s->position > end) return STATUS_DAMAGED;
  // Up to three bytes too few for another name length may remain; the next property starts behind
  // them.
  s->position = end;
  return STATUS_OK;
}

}  // namespace

Status xcf_property_read(XcfState* s, uint32_t* type, int64_t* m, int64_t* o) {
  uint32_t size;
  if (Status status = take32(s, type)) return status;
  if (Status status = take32(s, &size)) return status;
  if (*type == kXcfPropParasites) return parasites_read(s, size);
  // The colour map counts only once the image is known to be indexed, so the base type must be set
  // in the flags before the properties are read.
  const bool wanted = *type == kXcfPropCompression || *type == kXcfPropResolution ||
                      (*type == kXcfPropColormap && (s->flags & kXcfIndexed));
  if (!wanted) {
    s->position += size;
    return STATUS_OK;
  }
  // The size comes from the file and the payload goes into the shared scratch buffer, so it is
  // limited before the read.
  if (size > kXcfPropertyLimit) return STATUS_DENIED;
  auto* b = static_cast<uint8_t*>(scratch_buffer());
  if (Status status = take(s, b, size)) return status;
  if (*type == kXcfPropCompression) {
    if (size == 0) return STATUS_OK;
    // 0 sets no flag and means raw tiles. 2 is accepted only while the library is loaded, so
    // tile_read can rely on it whenever the zlib flag is set.
    if (b[0] == 1) {
      s->flags |= kXcfRle;
    } else if (b[0] == 2 && (s->flags & kXcfZlibLoaded)) {
      s->flags |= kXcfZlib;
    } else if (b[0] != 0) {
      log_error("XCF read: compression not supported");
      return STATUS_DENIED;
    }
  } else if (*type == kXcfPropResolution) {
    if (size >= 8) resolution_integers(be32_read(b), be32_read(b + 4), m, o);
  } else if (size >= 4) {
    // Limited by the table and by the whole triples the payload holds: a size of 34 with a stated
    // count of 200 gives 10 colours.
    const int64_t count = std::min<int64_t>({be32_read(b), 256, (int64_t(size) - 4) / 3});
    s->colour_count = int32_t(count);
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t* c = b + 4 + 3 * i;
      // Version 0 files hold no usable colour map: their colours become a grey ramp.
      s->colours[i] = s->flags & kXcfVersion0
                          ? 0xFF000000u | uint32_t(i) * 0x010101u
                          : 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
  }
  return STATUS_OK;
}

namespace {

// Decodes one channel of GIMP's RLE from data (n bytes, *at advanced) into every bpp-th byte.
Status rle_channel(const uint8_t* data, int64_t n, int64_t* at, uint8_t* out, int64_t count,
                   int32_t bpp) {
  int64_t done = 0;
  while (done < count) {
    if (*at >= n) return STATUS_DAMAGED;
    const uint32_t op = data[(*at)++];
    int64_t length;
    // Codes up to 127 repeat one byte, the rest copy bytes as they are. Code 4 repeats the next
    // byte 5 times and 253 copies 3 bytes; 127 and 128 take a 16-bit length from the next two
    // bytes instead.
    bool repeat = op < 128;
    if (op == 127 || op == 128) {
      if (*at + 2 > n) return STATUS_DAMAGED;
      length = be16_read(data + *at);
      *at += 2;
    } else {
      length = repeat ? op + 1 : 256 - op;
    }
    // A run must end within its channel, otherwise it would write past the tile buffer. Only the
    // 16-bit form can give a length of 0.
    if (length == 0 || length > count - done) return STATUS_DAMAGED;
    if (repeat) {
      if (*at >= n) return STATUS_DAMAGED;
      const uint8_t v = data[(*at)++];
      for (int64_t i = 0; i < length; ++i) out[(done + i) * bpp] = v;
    } else {
      if (*at + length > n) return STATUS_DAMAGED;
      for (int64_t i = 0; i < length; ++i) out[(done + i) * bpp] = data[*at + i];
      *at += length;
    }
    done += length;
  }
  return STATUS_OK;
}

// Reads and decodes one tile of pixels (tw x th, bpp bytes each) at offset into the tile buffer;
// end is where the tile's data ends at the latest.
Status tile_read(XcfState* s, int64_t offset, int64_t end, int32_t tw, int32_t th, int32_t bpp) {
  const int64_t pixels = int64_t(tw) * th;
  const int64_t raw = pixels * bpp;
  // Raw tiles have a known size, so the end bound is not needed and a short read is damage.
  if (!(s->flags & (kXcfRle | kXcfZlib))) {
    const ssize_t got = pread(s->fd, s->tile, size_t(raw), off_t(offset));
    if (got < 0) return STATUS_IO;
    return got == raw ? STATUS_OK : STATUS_DAMAGED;
  }
  // The coded size is not stored, so everything up to the bound is read, as far as the buffer
  // goes. Reading too much or meeting the end of the file is fine: the decoders are told how many
  // bytes came and judge by the pixels they yield.
  const int64_t n = std::min(end - offset, s->packed_capacity);
  if (n <= 0) return STATUS_DAMAGED;
  const ssize_t got = pread(s->fd, s->packed, size_t(n), off_t(offset));
  if (got < 0) return STATUS_IO;
  if (s->flags & kXcfZlib) {
    return zlib_inflate(s->packed, s->tile, uint32_t(got), uint32_t(raw)) == raw ? STATUS_OK
                                                                                : STATUS_DAMAGED;
  }
  int64_t at = 0;
  // The channels follow one another in the data, each coded on its own. `at` carries on from one
  // to the next, and the stride bpp weaves them together into pixels.
  for (int32_t k = 0; k < bpp; ++k) {
    if (Status status = rle_channel(s->packed, got, &at, s->tile + k, pixels, bpp)) return status;
  }
  return STATUS_OK;
}

// Places a decoded tile at image position (x, y): RGB channels into R, G, B, A; grey and
// indexed into B and A. Parts outside the image are dropped.
void tile_place(XcfState* s, int64_t x, int64_t y, int32_t tw, int32_t th, int32_t bpp) {
  static const int kRgbByte[4] = {16, 8, 0, 24};
  static const int kGreyByte[2] = {0, 24};
  const bool rgb = !(s->flags & (kXcfGrey | kXcfIndexed));
  for (int32_t j = 0; j < th; ++j) {
    // Layer offsets may be negative or huge, hence the 64-bit sums before the comparison with the
    // image.
    const int64_t iy = y + j;
    if (iy < 0 || iy >= s->height) continue;
    for (int32_t i = 0; i < tw; ++i) {
      const int64_t ix = x + i;
      if (ix < 0 || ix >= s->width) continue;
      uint32_t& p = s->pixels[iy * s->width + ix];
      const uint8_t* src = s->tile + (int64_t(j) * tw + i) * bpp;
      for (int32_t k = 0; k < bpp; ++k) {
        const int shift = rgb ? kRgbByte[k] : kGreyByte[k];
        // Only the channels present are replaced. For grey and indexed pixels the other bits still
        // hold the cleared value until xcf_layer_finish rebuilds the word.
        p = (p & ~(0xFFu << shift)) | uint32_t(src[k]) << shift;
      }
    }
  }
}

// Stores the finished image as this layer's record after the record given.
Status layer_store(XcfState* s, int32_t index, AttributeRecord* after) {
  AttributeRecord* item = s->item;
  AttributeRecord* header = nullptr;
  // The first layer stored creates the picture header; later ones find it and must agree with its
  // size. An item that already holds something other than a picture is refused.
  if (item->next != 0) {
    if (item->tag != 'P') return STATUS_DAMAGED;
    header = static_cast<AttributeRecord*>(nullptr);
    if (void* h = attribute_find_simple(item->next, 'H', 0, nullptr)) header = attribute_header(h);
  }
  if (!header) {
    const bool pegbar = s->flags & kXcfPegbar;
    // Eight bytes hold width, height and aspect; the pegbar adds four words from byte 8 on, 24 in
    // all.
    header = attribute_add(&item->next, pegbar ? 24 : 8);
    if (!header) return STATUS_NO_MEMORY;
    item->tag = 'P';
    header->tag = 'H';
    uint8_t* h = attribute_data(header);
    std::memset(h, 0, header->size);
    be16_write(h, uint16_t(s->width));
    be16_write(h + 2, uint16_t(s->height));
    be16_write(h + 4, uint16_t(s->aspect));
    if (pegbar) {
      h[6] = 0x80;
      for (int i = 0; i < 4; ++i) be32_write(h + 8 + 4 * i, s->pegbar[i]);
    }
  } else if (header->size < 4 || be16_read(attribute_data(header)) != s->width ||
             be16_read(attribute_data(header) + 2) != s->height) {
    return STATUS_DAMAGED;
  }
  // With no lower layer stored yet, this one goes directly behind the header.
  if (!after) after = header;
  // Packing happens in place, so the image buffer no longer holds plain pixels afterwards and the
  // next layer must clear it first.
  compress_runs(s->pixels, s->width, s->height);
  const int64_t stored = picture_encode(s->pixels, picture_pack(s->pixels, s->width, s->height));
  if (stored <= 0 || stored * 4 > 0xFFFFFFF0ll) return STATUS_DAMAGED;
  // Bits 3 to 5 carry the layer number: number 2 gives 0x10.
  uint8_t subtag = uint8_t((s->layer_number * 8) & 0x38);
  AttributeRecord* last = nullptr;
  if ((s->flags & kXcfIndexed) && s->colour_count > 0) {
    subtag |= 0x40;
    MemHandle handle = 0;
    // The colours are page 0 (the palette's flag byte), which the indexed pixels refer to.
    auto* palette = reinterpret_cast<AttributeRecord*>(
        palette_chunk_build(s->colours, nullptr, nullptr, nullptr, &handle, 0, s->colour_count));
    if (palette) {
      // The palette takes over the rest of the chain before it is linked in, so no record is lost.
      // If it cannot be built, the layer is stored without it and without flag 0x80.
      palette->next = after->next;
      after->next = handle;
      subtag |= 0x80;
      last = palette;
    }
  } else if (s->flags & kXcfIndexed) {
    subtag |= 0x40;
  }
  AttributeRecord* record = attribute_add(&after->next, uint32_t(stored * 4));
  if (!record) return STATUS_NO_MEMORY;
  record->tag = 'F';
  record->subtag = subtag;
  std::memcpy(attribute_data(record), s->pixels, size_t(stored) * 4);
  // Layers above this one are linked behind the record kept here. With a palette that is the
  // palette, so the pair stays together.
  s->layer_records[index] = last ? last : record;
  return STATUS_OK;
}

}  // namespace

void xcf_layer_finish(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                      int32_t layer_width, int32_t layer_height, uint32_t opacity, int kind) {
  // Clips the layer to the image in 64 bits, since offset plus size may exceed 32.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(x) + layer_width, width);
  const int64_t y1 = std::min<int64_t>(int64_t(y) + layer_height, height);
  // One more than the opacity makes 255 exact: 256 * a >> 8 is a. An opacity of 127 turns an alpha
  // of 200 into 100.
  const uint32_t h = opacity + 1;
  for (int64_t iy = y0; iy < y1; ++iy) {
    for (int64_t ix = x0; ix < x1; ++ix) {
      uint32_t& p = pixels[iy * width + ix];
      if (opacity == 0) {
        p = kTransparent;
        continue;
      }
      const uint32_t alpha = (h * (p >> 24)) >> 8;
      const uint32_t grey = p & 0xFF;
      // Kinds without an alpha channel take the opacity itself as alpha. Wherever the alpha comes
      // out as 0, the pixel becomes the one transparent value, whatever its colour was. Indexed
      // pixels keep the index in the low byte and the alpha in bits 16 to 23.
      switch (kind) {
        case 0: p = alpha ? (p & 0xFFFFFF) | alpha << 24 : kTransparent; break;
        case 1: p = (p & 0xFFFFFF) | opacity << 24; break;
        case 2: p = alpha ? alpha << 24 | grey * 0x010101u : kTransparent; break;
        case 3: p = opacity << 24 | grey * 0x010101u; break;
        case 4: p = alpha ? alpha << 16 | grey : kTransparent; break;
        default: p = opacity << 16 | grey; break;
      }
    }
  }
}

Status xcf_read_header(FileTransfer* t, XcfState* s) {
  // Continues at byte 12: the last version digit and the name's terminator, then width, height and
  // base type as 32-bit words from bytes 2, 6 and 10 of the buffer.
  uint8_t b[14];
  if (Status status = take(s, b, 14)) return status;
  s->version = 0;
  // The oldest files have "fil" here instead of a number and stay at version 0. With "v01" kept
  // from the head and '1' read now, the version is 11.
  if (s->head_version[0] == 'v') {
    const char digits[3] = {s->head_version[1], s->head_version[2], char(b[0])};
    for (char c : digits) {
      if (c >= '0' && c <= '9') s->version = s->version * 10 + (c - '0');
    }
  }
  if (s->version == 0) s->flags |= kXcfVersion0;
  if (s->version > 1) {
    char line[64];
    std::snprintf(line, sizeof line, "XCF read: version %d not fully supported", s->version);
    if (s->version > 99) {
      log_error(line);
      return STATUS_DAMAGED;
    }
    log_remark(line);
  }
  const int64_t width = be32_read(b + 2), height = be32_read(b + 6);
  const uint32_t base = be32_read(b + 10);
  // From version 4 on, one more word stands before the properties; leaving it unread would shift
  // everything behind it.
  if (s->version >= 4) {
    uint32_t precision;
    if (Status status = take32(s, &precision)) return status;
    if (precision != 100 && precision != 150) {
      log_error("XCF read: bit depth not supported");
      return STATUS_DAMAGED;
    }
  }
  if (base == 1) {
    s->flags |= kXcfGrey;
  } else if (base == 2) {
    s->flags |= kXcfIndexed;
  } else if (base != 0) {
    return STATUS_DENIED;
  }
  // Pictures hold at most what the run-coded form can.
  if (width < 1 || height < 1 || width > kRunCodedMaxWidth || height > kRunCodedMaxHeight) {
    return STATUS_DAMAGED;
  }
  s->width = int32_t(width);
  s->height = int32_t(height);
  // Equal values stand for square pixels, the result when the file gives no resolution.
  int64_t m = 1, o = 1;
  for (;;) {
    uint32_t type;
    if (Status status = xcf_property_read(s, &type, &m, &o)) return status;
    if (type == kXcfPropEnd) break;
  }
  // Pixels per inch: the picture is shown width / xres wide and height / yres high.
  if (m == o) {
    s->aspect = square_aspect(width, height);
  } else {
    // 200 x 100 pixels at 300 by 150 per inch arrive with m = 19200 and o = 9600. Both products
    // are 1920000, so the picture is shown square, 30000 to 30000 after six halvings.
    int64_t x = width * o, y = height * m;
    while (x > 32767 || y > 32767) {
      x >>= 1;
      y >>= 1;
    }
    s->aspect = square_aspect(std::max<int64_t>(x, 1), std::max<int64_t>(y, 1));
  }
  for (;;) {
    int64_t offset;
    if (Status status = take_offset(s, &offset)) return status;
    if (offset == 0) break;
    // The list is read to its closing zero even when the table is full; layers beyond the fortieth
    // are not loaded.
    if (s->layer_count < kXcfMaxLayers) s->layer_offsets[s->layer_count++] = offset;
  }
  s->pixels = static_cast<uint32_t*>(std::malloc(size_t(width * height) * 4));
  if (!s->pixels) return STATUS_NO_MEMORY;
  s->layers_done = 0;
  s->layer_number = 0;
  t->progress = 0;
  s->step = kXcfReadLayer;
  return STATUS_CONTINUE;
}

Status xcf_read_layer(FileTransfer* t, XcfState* s) {
  if (s->layers_done >= s->layer_count) {
    t->progress = 255;
    return STATUS_OK;
  }
  // Picks the lowest offset still unread, because seek_forward refuses to go back. The index
  // remains the layer's place in GIMP's list, where 0 is the top.
  int32_t index = -1;
  for (int32_t i = 0; i < s->layer_count; ++i) {
    if (s->layer_offsets[i] < 0) continue;
    if (index < 0 || s->layer_offsets[i] < s->layer_offsets[index]) index = i;
  }
  if (index < 0) return STATUS_OK;
  const int64_t offset = s->layer_offsets[index];
  s->layer_offsets[index] = -1;
  int64_t data_end = std::min(kLastOffset, file_size(s));
  for (int32_t i = 0; i < s->layer_count; ++i) {
    // The layer's data ends at the latest where the next layer in the file begins. Layers already
    // read hold -1 and do not count.
    if (s->layer_offsets[i] > offset) data_end = std::min(data_end, s->layer_offsets[i]);
  }
  AttributeRecord* after = nullptr;
  // Finds the nearest lower layer already stored, as higher indices lie further down. When 2, 0
  // and 1 are read in that order, 0 is linked behind 2, then 1 also behind 2, which gives 2, 1, 0
  // from bottom to top.
  for (int32_t i = index + 1; i < s->layer_count && !after; ++i) after = s->layer_records[i];
  ++s->layers_done;
  t->progress = s->layers_done * 255 / s->layer_count;

  if (Status status = seek_forward(s, offset)) return status;
  uint32_t lw, lh, type, name_length;
  for (uint32_t* v : {&lw, &lh, &type, &name_length}) {
    if (Status status = take32(s, v)) return status;
  }
  if (name_length <= 8192) {
    char name[8192];
    if (Status status = take(s, name, name_length)) return status;
    // The last digit from 1 to 8 in the name can raise the layer number, never lower it: "ink 3"
    // gives 2 when the number was below that. Without such a digit the running number stays.
    for (int64_t i = int64_t(name_length) - 1; i >= 0; --i) {
      if (name[i] >= '1' && name[i] <= '8') {
        if (name[i] - '1' > s->layer_number) s->layer_number = name[i] - '1';
        break;
      }
    }
  } else {
    s->position += name_length;
  }
  uint32_t opacity = 255;
  int32_t ox = 0, oy = 0;
  for (;;) {
    uint32_t prop, size;
    if (Status status = take32(s, &prop)) return status;
    if (Status status = take32(s, &size)) return status;
    if (prop == kXcfPropEnd) break;
    // The layer was counted and marked as read above, so the next run goes on with another one.
    // Its record entry stays null and the search for a lower layer passes over it.
    if (prop == kXcfPropFloatingSelection) return STATUS_CONTINUE;  // not loaded
    uint8_t b[8];
    if (prop == kXcfPropOpacity && size > 3) {
      if (Status status = take(s, b, 4)) return status;
      opacity = std::min<uint32_t>(be32_read(b), 255);
      // Only the part not yet read is left for the skip below.
      size -= 4;
    } else if (prop == kXcfPropOffsets && size > 7) {
      if (Status status = take(s, b, 8)) return status;
      // Offsets are signed: 0xFFFFFFF6 places the layer 10 pixels left of the image.
      ox = int32_t(be32_read(b));
      oy = int32_t(be32_read(b + 4));
      size -= 8;
    }
    s->position += size;
  }
  if (lw < 1 || lh < 1 || lw > 0x7FFFFFFF || lh > 0x7FFFFFFF) return STATUS_DAMAGED;
  int64_t hierarchy, mask;
  if (Status status = take_offset(s, &hierarchy)) return status;
  // Read only to get past it; masks are not applied.
  if (Status status = take_offset(s, &mask)) return status;
  if (Status status = seek_forward(s, hierarchy)) return status;
  uint32_t hw, hh, bpp;
  for (uint32_t* v : {&hw, &hh, &bpp}) {
    if (Status status = take32(s, v)) return status;
  }
  if (hw != lw || hh != lh) return STATUS_DAMAGED;
  const bool colour = !(s->flags & (kXcfGrey | kXcfIndexed));
  if (colour ? bpp < 3 || bpp > 4 : bpp < 1 || bpp > 2) return STATUS_DAMAGED;
  int64_t level;
  if (Status status = take_offset(s, &level)) return status;
  // Only the first level, the one in full size, is used. The list is still walked to its zero,
  // which leaves the position behind it, and the level must lie further on.
  for (int64_t more = level; more != 0;) {
    if (Status status = take_offset(s, &more)) return status;
  }
  if (Status status = seek_forward(s, level)) return status;
  uint32_t vw, vh;
  if (Status status = take32(s, &vw)) return status;
  if (Status status = take32(s, &vh)) return status;
  if (vw != lw || vh != lh) return STATUS_DAMAGED;
  // Partly filled tiles count as whole ones: 100 x 70 pixels need 2 by 2.
  const int64_t across = (int64_t(lw) + kTile - 1) / kTile, down = (int64_t(lh) + kTile - 1) / kTile;
  const int64_t tiles = across * down;
  const int64_t offset_bytes = s->version >= 11 ? 8 : 4;
  // Checked before the loop below, so a made-up layer size cannot start a long run over a table
  // the file does not hold.
  if (tiles * offset_bytes > file_size(s) - s->position) return STATUS_DAMAGED;
  const int64_t table_at = s->position;
  s->position += tiles * offset_bytes;

  for (int64_t i = 0; i < int64_t(s->width) * s->height; ++i) s->pixels[i] = kTransparent;
  // Allocated anew for each layer, as the bytes a pixel may differ between layers.
  std::free(s->tile);
  s->tile = static_cast<uint8_t*>(std::malloc(size_t(bpp) * kTile * kTile));
  if (!s->tile) return STATUS_NO_MEMORY;
  // RLE codes take at most one byte more for every 128, zlib a few bytes more a block.
  const int64_t packed = int64_t(bpp) * kTile * kTile * 2 + 1024;
  if (s->packed_capacity < packed) {
    std::free(s->packed);
    s->packed = static_cast<uint8_t*>(std::malloc(size_t(packed)));
    s->packed_capacity = s->packed ? packed : 0;
    if (!s->packed) return STATUS_NO_MEMORY;
  }
  // A copy of the state reads the offset table with a position of its own, while the real position
  // stays behind the table as the lower bound for tile data. The copy borrows the buffers and must
  // not free them.
  XcfState table = *s;
  table.position = table_at;
  int64_t tile_offset;
  if (Status status = take_offset(&table, &tile_offset)) return status;
  // A zero offset ends the table early; the tiles left out keep what the clearing wrote.
  for (int64_t i = 0; i < tiles && tile_offset != 0; ++i) {
    int64_t next = 0;
    if (i + 1 < tiles) {
      if (Status status = take_offset(&table, &next)) return status;
    }
    if (tile_offset < s->position) return STATUS_DAMAGED;
    if (next != 0 && next < tile_offset) return STATUS_DAMAGED;
    // Tiles run row by row: with 4 across, tile 5 starts at (64, 64). Those at the right and lower
    // edge are cut, so the second tile of a layer 100 wide has 36 columns.
    const int32_t tx = int32_t(i % across) * kTile, ty = int32_t(i / across) * kTile;
    const int32_t tw = int32_t(std::min<int64_t>(kTile, int64_t(lw) - tx));
    const int32_t th = int32_t(std::min<int64_t>(kTile, int64_t(lh) - ty));
    // The next tile's offset bounds this one's data, the layer's end that of the last. tile_read
    // does not move the position, so the next layer need only lie behind this offset table.
    if (Status status = tile_read(s, tile_offset, next ? next : data_end, tw, th, int32_t(bpp))) {
      return status;
    }
    tile_place(s, int64_t(ox) + tx, int64_t(oy) + ty, tw, th, int32_t(bpp));
    tile_offset = next;
  }
  int kind;
  if (s->flags & kXcfGrey) kind = bpp >= 2 ? 2 : 3;
  else if (s->flags & kXcfIndexed) kind = bpp >= 2 ? 4 : 5;
  else kind = bpp >= 4 ? 0 : 1;
  // Must run before the layer is stored: it brings the pixels into their final form, and storing
  // packs them in place.
  xcf_layer_finish(s->pixels, s->width, s->height, ox, oy, int32_t(lw), int32_t(lh), opacity, kind);
  if (Status status = layer_store(s, index, after)) return status;
  // The next layer gets the following number unless its name asks for a higher one.
  if (s->layer_number < 8) ++s->layer_number;
  return STATUS_CONTINUE;
}
