// The 'GIFA' handler's slots, the still-picture writer, the image coding shared with the
// animation writer, and the reader of a file's first image into a picture item.
#include "formats/gif_handler.h"

#include <cstdlib>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "formats/gif_animation.h"
#include "formats/picture_store.h"
#include "image/handler_image.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "raster/flatten.h"

namespace {

constexpr char kComment[] = "QuorVanta";
constexpr uint8_t kCommentLength = 9;
constexpr uint16_t kLoopCount = 1000;
constexpr uint32_t kNoColour = 0xFFFFFFFFu;
constexpr uint32_t kTransparentWord = 0x0000FFFF;
constexpr uint32_t kPaletteReference = 0xFF0100;  // full strength, colour page 1
// The most canvas pixels one byte of the file may stand for: a screen far larger than its data
// could ever fill is refused before it is allocated.
constexpr int64_t kPixelsPerByteLimit = 65536;
constexpr int32_t kLargestSide = 0x7FFF;

int32_t table_bits_for(int32_t colours) {
  int32_t bits = 1;
  while ((1 << bits) < colours) ++bits;
  return bits;
}

void put_le16(GifBytes* out, uint32_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  gif_bytes_append(out, b, 2);
}

void put_table(GifCodec* g) {
  for (int32_t i = 0; i < g->table_entries; ++i) {
    const uint32_t c = g->palette[i];
    const uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    gif_bytes_append(&g->out, rgb, 3);
  }
}

Status flush_output(GifCodec* g) {
  if (g->out.failed) return STATUS_NO_MEMORY;
  Status status = fd_write_all(g->fd, g->out.data, g->out.size);
  g->out.size = 0;
  return status;
}

// The most used index of the coded image: the screen's background index of an opaque image.
uint32_t most_used_index(const GifCodec* g) {
  uint32_t counts[256] = {};
  for (int64_t i = 0; i < g->pixel_count; ++i) ++counts[g->pixels[i] & 0xFF];
  uint32_t best = 0;
  for (uint32_t i = 1; i < 256; ++i) {
    if (counts[i] > counts[best]) best = i;
  }
  return best;
}

// Phase 5 with a picture item: render, reduce, and write the whole file.
Status write_still(FileTransfer* t, GifCodec* g) {
  RenderedPicture picture;
  const int32_t size = int32_t(uint32_t(g->requested_width) << 16 | uint32_t(g->requested_height));
  Status status = picture_render_for_writer(&g->pixmap, g->item, g->target, size,
                                            kPictureIoNoBackground, &picture);
  if (status != STATUS_OK) return status;
  g->pixels = picture.pixels;
  g->width = picture.width;
  g->height = picture.height;
  g->pixel_count = int64_t(g->width) * g->height;
  g->aspect_byte = gif_aspect_byte(picture.aspect, g->width, g->height);
  g->background_colour = level_background(g->target, kNoColour);
  g->flags |= kGifTwoPass;
  if ((status = gif_reduce_image(g))) return status;
  gif_write_head(g, false);
  g->delay = 0;
  if ((status = gif_write_image(g))) return status;
  if ((status = fd_write_all(g->fd, ";", 1))) return status;
  t->progress = 255;
  return STATUS_OK;
}

// Reads a colour table of 2^bits entries into the palette.
Status read_colour_table(GifCodec* g, int32_t bits) {
  const int32_t entries = 1 << bits;
  const uint8_t* p = gif_read_bytes(&g->input, 3 * entries);
  if (!p) return g->input.status;
  for (int32_t i = 0; i < entries; ++i, p += 3) {
    g->palette[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  g->palette_count = entries;
  return STATUS_OK;
}

// The sub-blocks of an extension after its label; a graphic control extension is kept.
Status read_extension(GifCodec* g) {
  const uint8_t* label = gif_read_bytes(&g->input, 1);
  if (!label) return g->input.status;
  const bool control = *label == 0xF9;
  for (bool first = true;; first = false) {
    const uint8_t* size_at = gif_read_bytes(&g->input, 1);
    if (!size_at) return g->input.status;
    const int32_t size = *size_at;  // the next read may move the buffer
    if (size == 0) return STATUS_OK;
    const uint8_t* data = gif_read_bytes(&g->input, size);
    if (!data) return g->input.status;
    if (control && first && size >= 4) {
      g->packed = data[0];
      g->delay = le16_read(data + 1);
      // The index the file names in its control block is the transparent one.
      g->transparent_index = data[3];
      if (data[0] & kGifTransparentBit) {
        g->flags |= kGifTransparentActive;
      } else {
        g->flags &= ~kGifTransparentActive;
      }
    }
  }
}

// The first image's canvas into the picture item as palette references with its colour table.
Status store_picture(FileTransfer* t, GifCodec* g) {
  const bool transparent = (g->packed & kGifTransparentBit) && (g->flags & kGifTransparentActive);
  for (int64_t i = 0; i < g->pixel_count; ++i) {
    const uint32_t index = g->pixels[i] & 0xFF;
    g->pixels[i] = transparent && index == g->transparent_index ? kTransparentWord
                                                                 : kPaletteReference | index;
  }
  compress_runs(g->pixels, g->width, g->height);
  StoreImage image{g->pixels, g->width, g->height, g->pixel_count, 0, nullptr};
  const int64_t shown_width =
      g->aspect_byte ? int64_t(g->width) * (g->aspect_byte + 15) / 64 : g->width;
  const uint32_t aspect = square_aspect(shown_width > 0 ? shown_width : 1, g->height);
  t->progress = 255;
  return picture_store_image(&image, g->item, g->palette, g->palette_count, 0xC0, aspect, 0);
}

Status read_image(FileTransfer* t, GifCodec* g) {
  const uint8_t* at = gif_read_bytes(&g->input, 9);
  if (!at) return g->input.status;
  uint8_t d[9];  // kept: reading the local table may move the buffer
  std::memcpy(d, at, sizeof d);
  GifImagePlace place{nullptr, g->width, le16_read(d), le16_read(d + 2), le16_read(d + 4),
                      le16_read(d + 6), (d[8] & 0x40) != 0};
  if (place.width == 0 || place.height == 0 || place.left + place.width > g->width ||
      place.top + place.height > g->height) {
    return STATUS_DAMAGED;
  }
  if (d[8] & 0x80) {
    if (Status status = read_colour_table(g, (d[8] & 7) + 1)) return status;
    g->flags |= kGifLocalTableRead;
  }
  if (!g->pixels) {
    // Pictures hold at most 32,767 pixels a side.
    if (g->width > kLargestSide || g->height > kLargestSide) return STATUS_DAMAGED;
    const int64_t left = fd_bytes_left(g->fd);
    if (left >= 0 && g->pixel_count > (left + g->input.unread + 1) * kPixelsPerByteLimit) {
      return STATUS_DAMAGED;
    }
    g->pixmap.requested = g->pixel_count;
    g->pixels = pixmap_reserve(&g->pixmap);
    if (!g->pixels) return STATUS_NO_MEMORY;
  }
  // Outside the image the screen shows its background, which a transparent image leaves clear.
  const bool transparent = (g->packed & kGifTransparentBit) && (g->flags & kGifTransparentActive);
  const uint32_t fill = transparent ? g->transparent_index : g->background_index;
  for (int64_t i = 0; i < g->pixel_count; ++i) g->pixels[i] = fill;
  place.canvas = g->pixels;
  if (Status status = gif_lzw_decode(&g->input, &place)) return status;
  return store_picture(t, g);
}

Status read_blocks(FileTransfer* t, GifCodec* g) {
  for (;;) {
    const uint8_t* b = gif_read_bytes(&g->input, 1);
    if (!b) return g->input.status;
    switch (*b) {
      case ',': return read_image(t, g);
      case ';': return STATUS_DAMAGED;  // a file without an image
      case '!':
        if (Status status = read_extension(g)) return status;
        break;
      default: break;  // stray bytes between blocks are skipped
    }
  }
}

Status read_step(FileTransfer* t, GifCodec* g) {
  if (g->phase == kGifReadGlobalTable || g->phase == kGifReadNoGlobalTable) {
    const uint8_t* aspect = gif_read_bytes(&g->input, 1);
    if (!aspect) return g->input.status;
    if (g->phase == kGifReadGlobalTable) {
      g->aspect_byte = *aspect;
      if (Status status = read_colour_table(g, g->table_bits)) return status;
    }
    g->phase = kGifReadBlocks;
  }
  return read_blocks(t, g);
}

// A file without any colour table shows its indices as grey levels.
void grey_palette(GifCodec* g) {
  for (uint32_t i = 0; i < 256; ++i) g->palette[i] = 0xFF000000u | i * 0x010101u;
  g->palette_count = 256;
}

}  // namespace

const FileHandler kGifHandler = {gif_create, gif_destroy,      gif_probe,        gif_write,
                                 gif_preview, make_tag("GIFA"), kGifCapabilities, "gif",
                                 nullptr,    nullptr};

uint8_t gif_aspect_byte(uint32_t fraction, int32_t width, int32_t height) {
  if (fraction == 0 || fraction >= 65536 || width <= 0 || height <= 0) return 0;
  if (fraction == square_aspect(width, height)) return 0;
  // 64 x pixel width / height = 64 x f x h / ((65536 - f) x w), rounded.
  const int64_t numerator = int64_t(128) * fraction * height;
  const int64_t denominator = int64_t(2) * (65536 - fraction) * width;
  int64_t b = (numerator + denominator / 2) / denominator - 15;
  if (b < 1) b = 1;
  if (b > 255) b = 255;
  return b == 49 || b == 50 ? 0 : uint8_t(b);
}

Status gif_reduce_image(GifCodec* g) {
  if (!g->census_ready) {
    census_init(&g->census);
    g->census_ready = true;
  }
  const bool global = g->flags & kGifGlobalBuilt;
  const bool two_pass = g->flags & kGifTwoPass;
  if (!(g->flags & kGifDither)) {
    flatten_threshold(g->pixels, g->background_colour, (255 - g->quality) >> 4, g->pixel_count);
  }
  HandlerImage image{nullptr, g->width, g->height, g->pixel_count, 0, g->pixels, 0};
  int32_t limit = g->quality < 16 ? 16 : g->quality;
  uint32_t mode = g->flags & kGifDither ? kReduceDither : 0;
  if (global) {
    limit = g->global_count;
    mode = kReduceCounted | kReducePaletteGiven;
  }
  const int32_t colours = reduce_colours(&image, &g->census, g->palette, limit, mode);
  if (colours == 0) {
    if (!(g->flags & kGifTwoPass)) census_reset(&g->census);
    return STATUS_NO_MEMORY;
  }
  if (!global) {
    g->table_bits = table_bits_for(colours);
    g->table_entries = 1 << g->table_bits;
    for (int32_t i = colours; i < g->table_entries; ++i) g->palette[i] = 0;
  }
  for (int64_t i = 0; i < g->pixel_count; ++i) g->pixels[i] &= 0xFF;
  g->packed = 0;
  if (g->census.flags & kCensusTransparent) {
    g->palette[0] = g->background_colour & 0xFFFFFF;
    g->packed = kGifTransparentBit;
    g->transparent_index = 0;
    if (two_pass && g->kept) {
      for (int64_t i = 0; i < g->pixel_count; ++i) {
        if (g->pixels[i] == g->kept[i]) {
          g->pixels[i] = 0;
        } else {
          g->kept[i] = uint8_t(g->pixels[i]);
        }
      }
    }
  } else {
    g->transparent_index = most_used_index(g);
  }
  if (g->flags & kGifKeepIndices && g->kept && !two_pass) {
    for (int64_t i = 0; i < g->pixel_count; ++i) g->kept[i] = uint8_t(g->pixels[i]);
  }
  if (!two_pass) census_reset(&g->census);
  return STATUS_OK;
}

void gif_write_head(GifCodec* g, bool animation) {
  const bool global = g->flags & kGifTwoPass;
  gif_bytes_append(&g->out, "GIF89a", 6);
  put_le16(&g->out, uint32_t(g->width));
  put_le16(&g->out, uint32_t(g->height));
  const uint8_t screen[3] = {uint8_t(global ? (g->table_bits - 1) | 0xF0 : 0x77),
                             uint8_t(g->transparent_index), g->aspect_byte};
  gif_bytes_append(&g->out, screen, 3);
  if (global) put_table(g);
  const uint8_t comment[4] = {0x21, 0xFE, kCommentLength};
  gif_bytes_append(&g->out, comment, 3);
  gif_bytes_append(&g->out, kComment, kCommentLength);
  gif_bytes_append(&g->out, "", 1);
  if (animation) {
    const uint8_t loop[3] = {0x21, 0xFF, 0x0B};
    gif_bytes_append(&g->out, loop, 3);
    gif_bytes_append(&g->out, "NETSCAPE2.0", 11);
    const uint8_t count[5] = {0x03, 0x01, uint8_t(kLoopCount), uint8_t(kLoopCount >> 8), 0};
    gif_bytes_append(&g->out, count, 5);
  }
  g->flags |= kGifHeadWritten;
}

Status gif_write_image(GifCodec* g) {
  const bool global = g->flags & kGifTwoPass;
  if (g->delay != 0 || g->packed != 0) {
    const uint8_t control[8] = {0x21, 0xF9, 0x04, g->packed, uint8_t(g->delay),
                                uint8_t(g->delay >> 8), uint8_t(g->transparent_index), 0};
    gif_bytes_append(&g->out, control, 8);
  }
  gif_bytes_append(&g->out, ",", 1);
  put_le16(&g->out, 0);
  put_le16(&g->out, 0);
  put_le16(&g->out, uint32_t(g->width));
  put_le16(&g->out, uint32_t(g->height));
  const uint8_t packed = uint8_t((g->table_bits - 1) | (global ? 0 : 0x80));
  gif_bytes_append(&g->out, &packed, 1);
  if (!global) put_table(g);
  if (Status status = gif_lzw_encode(g->pixels, g->pixel_count, g->table_bits, &g->out)) {
    return status;
  }
  return flush_output(g);
}

int32_t gif_probe(FileTransfer* t) {
  if (!t) return 991;
  return std::memcmp(t->head, "GIF87", 5) == 0 || std::memcmp(t->head, "GIF89", 5) == 0 ? 1000
                                                                                         : 0;
}

Status gif_create(FileTransfer* t) {
  t->state = nullptr;
  const bool load = t->flags & kFileReads;
  AttributeRecord* item = nullptr;
  if (t->flags & (kFileLevelItem | kFilePicture)) {
    // The caller's own picture buffer as the target is not taken.
    if ((t->flags & kTransferHeadInMemory) == kTransferHeadInMemory) return STATUS_DENIED;
    if (Status status = picture_transfer_check(t, &item)) return status;
  } else if (!(t->flags & (kFileScene | kFileXsheet)) || load) {
    return STATUS_DENIED;
  }
  auto* g = static_cast<GifCodec*>(std::calloc(1, sizeof(GifCodec)));
  if (!g) return STATUS_NO_MEMORY;
  g->fd = t->file;
  g->item = item;
  g->target = t->context;
  g->quality = t->quality_word & 0xFF;
  g->requested_width = int32_t(uint32_t(t->frame_size_word) >> 16);
  g->requested_height = t->frame_size_word & 0xFFFF;
  pixmap_init(&g->pixmap);
  if (load) {
    const uint8_t* h = t->head;
    g->width = le16_read(h + 6);
    g->height = le16_read(h + 8);
    g->pixel_count = int64_t(g->width) * g->height;
    g->table_bits = (h[10] & 7) + 1;
    g->background_index = h[11];
    g->transparent_index = h[11];
    if (h[10] & 0x80) {
      g->flags |= kGifGlobalTable | kGifTransparentActive;
      g->phase = kGifReadGlobalTable;
    } else {
      g->phase = kGifReadNoGlobalTable;
      grey_palette(g);
    }
    gif_input_init(&g->input, t->file, nullptr, 0);
  } else {
    g->phase = kGifWriteSetUp;
    if (!item) {
      Status status = gif_animation_create(t, g);
      if (status != STATUS_OK) {
        std::free(g);
        return status;
      }
    }
  }
  t->state = g;
  return STATUS_OK;
}

Status gif_destroy(FileTransfer* t) {
  auto* g = static_cast<GifCodec*>(t->state);
  if (!g) return STATUS_OK;
  gif_animation_destroy(t, g);
  if (g->census_ready) census_free(&g->census);
  pixmap_release(&g->pixmap);
  gif_bytes_free(&g->out);
  std::free(g->kept);
  std::free(g);
  t->state = nullptr;
  return STATUS_OK;
}

Status gif_write(FileTransfer* t) {
  auto* g = static_cast<GifCodec*>(t->state);
  if (!g) return STATUS_DENIED;
  switch (g->phase) {
    case kGifReadGlobalTable:
    case kGifReadNoGlobalTable:
    case kGifReadBlocks: return read_step(t, g);
    case kGifWriteSetUp:
      if (g->item) return write_still(t, g);
      return gif_animation_set_up(t, g);
    case kGifWriteRun: return gif_animation_run(t, g);
    default: return STATUS_DENIED;
  }
}

Status gif_preview(FileTransfer* t, uint32_t* pixels, int32_t width, int32_t height, uint32_t,
                   int32_t) {
  auto* g = static_cast<GifCodec*>(t->state);
  if (!g || !g->kept || !pixels || width <= 0 || height <= 0 || g->width <= 0 || g->height <= 0) {
    return STATUS_DENIED;
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = g->kept + int64_t(y) * g->height / height * g->width;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = g->palette[row[int64_t(x) * g->width / width]];
      pixels[int64_t(y) * width + x] = 0xFF000000u | c;
    }
  }
  return STATUS_OK;
}
