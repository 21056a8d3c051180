// The reading side of the 'GIFA' handler: the screen descriptor and colour tables, extensions,
// images decoded into a screen-sized canvas, and each image stored into a picture item (the
// first image), a caller's picture buffer (the first image, as run-coded colours) or a scene
// (every image, through the scene load).
#include <cstdlib>
#include <cstring>

#include "codecs/picture_store.h"
#include "files/load_refusal.h"
#include "formats/gif_handler.h"
#include "formats/gif_scene_load.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "image/handler_image.h"
#include "image/run_coded_image.h"

namespace {

constexpr uint32_t kTransparentWord = 0x0000FFFF;
constexpr uint32_t kPaletteReference = 0xFF0100;  // full strength, colour page 1
constexpr uint32_t kRunCodedMark = 0x8;           // of a HandlerImage's flags
constexpr uint8_t kControlLabel = 0xF9;
constexpr int32_t kDefaultRate = 25 * 256;
// The most canvas pixels one byte of the file may stand for: a screen far larger than its data
// could ever fill is refused before it is allocated.
constexpr int64_t kPixelsPerByteLimit = 65536;
constexpr int32_t kLargestSide = 0x7FFF;
// The text naming GIF files too large to be read.
constexpr uint32_t kTextTooLarge = 0x10018A;

bool image_transparent(const GifCodec* g) {
  return (g->packed & kGifTransparentBit) && (g->flags & kGifTransparentActive);
}

// A delay in 1/100 s as frames at the load's rate, rounded, at least 1.
int32_t delay_frames(int32_t centiseconds, int32_t rate) {
  const int64_t frames = (int64_t(centiseconds) * rate + 12800) / 25600;
  return frames < 1 ? 1 : frames > 0xFFFF ? 0xFFFF : int32_t(frames);
}

// The sub-blocks of an extension after its label; a graphic control extension is kept.
Status read_extension(GifCodec* g) {
  const uint8_t* label = gif_read_bytes(&g->input, 1);
  if (!label) return g->input.status;
  const bool control = *label == kControlLabel;
  for (bool first = true;; first = false) {
    const uint8_t* size_at = gif_read_bytes(&g->input, 1);
    if (!size_at) return g->input.status;
    const int32_t size = *size_at;  // the next read may move the buffer
    if (size == 0) return STATUS_OK;
    const uint8_t* data = gif_read_bytes(&g->input, size);
    if (!data) return g->input.status;
    if (control && first && size >= 4) {
      g->packed = data[0];
      g->delay = delay_frames(le16_read(data + 1), g->frame_rate);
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
  const bool transparent = image_transparent(g);
  for (int64_t i = 0; i < g->pixel_count; ++i) {
    const uint32_t index = g->pixels[i] & 0xFF;
    g->pixels[i] = transparent && index == g->transparent_index ? kTransparentWord
                                                                 : kPaletteReference | index;
  }
  compress_runs(g->pixels, g->width, g->height);
  StoreImage image{g->pixels, g->width, g->height, g->pixel_count, 0, nullptr};
  t->progress = 255;
  return picture_store_image(&image, g->item, g->palette, g->palette_count, 0xC0,
                             gif_frame_aspect(g), 0);
}

// The first image's canvas left in the caller's buffer as run-coded colours.
Status store_in_buffer(FileTransfer* t, GifCodec* g) {
  const bool transparent = image_transparent(g);
  for (int64_t i = 0; i < g->pixel_count; ++i) {
    const uint32_t index = g->pixels[i] & 0xFF;
    g->pixels[i] = transparent && index == g->transparent_index ? kTransparentWord
                                                                 : 0xFF000000u | g->palette[index];
  }
  compress_runs(g->pixels, g->width, g->height);
  HandlerImage* caller = g->caller;
  caller->width = g->width;
  caller->height = g->height;
  caller->pixel_count = g->pixel_count;
  caller->aspect = gif_frame_aspect(g);
  caller->flags |= kRunCodedMark;
  t->progress = 255;
  return STATUS_OK;
}

// The canvas of the screen's size: the caller's buffer when it holds the screen, else one made
// once for the whole file.
Status canvas_take(FileTransfer* t, GifCodec* g) {
  if (g->pixels) return STATUS_OK;
  // Pictures hold at most 32,767 pixels a side.
  if (g->width > kLargestSide || g->height > kLargestSide) {
    return transfer_refuse(t, kTextTooLarge, STATUS_DAMAGED);
  }
  if (g->caller) {
    if (!g->caller->destination || g->caller->pixel_count < g->pixel_count) return STATUS_DAMAGED;
    g->pixels = g->caller->destination;
    return STATUS_OK;
  }
  const int64_t left = fd_bytes_left(g->fd);
  if (left >= 0 && g->pixel_count > (left + g->input.unread + 1) * kPixelsPerByteLimit) {
    return STATUS_DAMAGED;
  }
  g->pixmap.requested = g->pixel_count;
  g->pixels = pixmap_reserve(&g->pixmap);
  return g->pixels ? STATUS_OK : STATUS_NO_MEMORY;
}

// What the next image starts from: a control block applies to one image only.
void image_done(GifCodec* g) {
  g->packed = 0;
  g->delay = 1;
  g->flags &= ~(kGifTransparentActive | kGifLocalTableRead);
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
  g->flags &= ~kGifLocalTableRead;
  if (d[8] & 0x80) {
    if (Status status = gif_read_colour_table(g, (d[8] & 7) + 1)) return status;
    g->flags |= kGifLocalTableRead;
  } else if (g->flags & kGifGlobalTable) {
    std::memcpy(g->palette, g->screen_palette, sizeof g->palette);
    g->palette_count = g->screen_palette_count;
  }
  if (Status status = canvas_take(t, g)) return status;
  // Outside the image the screen shows its background, which a transparent image leaves clear;
  // an image in a level above earlier ones leaves it clear too.
  const uint32_t fill = gif_scene_layered(g)    ? kGifOutside
                        : image_transparent(g) ? g->transparent_index
                                               : g->background_index;
  for (int64_t i = 0; i < g->pixel_count; ++i) g->pixels[i] = fill;
  place.canvas = g->pixels;
  if (Status status = gif_lzw_decode(&g->input, &place)) return status;
  if (!g->scene_load) return g->caller ? store_in_buffer(t, g) : store_picture(t, g);
  if (Status status = gif_store_frame(g)) return status;
  image_done(g);
  t->progress += (255 - t->progress) / 16;
  g->phase = kGifReadBlocks;
  return STATUS_CONTINUE;
}

Status read_blocks(FileTransfer* t, GifCodec* g) {
  for (;;) {
    const uint8_t* b = gif_read_bytes(&g->input, 1);
    if (!b) return g->input.status;
    switch (*b) {
      case ',': return read_image(t, g);
      case ';':
        // A file without an image holds nothing to load.
        return g->scene_load ? gif_scene_load_finish(t, g) : STATUS_DAMAGED;
      case '!':
        if (Status status = read_extension(g)) return status;
        break;
      default: break;  // stray bytes between blocks are skipped
    }
  }
}

// A file without any colour table shows its indices as grey levels.
void grey_palette(GifCodec* g) {
  for (uint32_t i = 0; i < 256; ++i) g->palette[i] = 0xFF000000u | i * 0x010101u;
  g->palette_count = 256;
}

}  // namespace

Status gif_read_colour_table(GifCodec* g, int32_t bits) {
  const int32_t entries = 1 << bits;
  const uint8_t* p = gif_read_bytes(&g->input, 3 * entries);
  if (!p) return g->input.status;
  for (int32_t i = 0; i < entries; ++i, p += 3) {
    g->palette[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  g->palette_count = entries;
  return STATUS_OK;
}

uint32_t gif_frame_aspect(const GifCodec* g) {
  const int64_t shown_width =
      g->aspect_byte ? int64_t(g->width) * (g->aspect_byte + 15) / 64 : g->width;
  return square_aspect(shown_width > 0 ? shown_width : 1, g->height);
}

void gif_read_start(FileTransfer* t, GifCodec* g) {
  const uint8_t* h = t->head;
  g->width = le16_read(h + 6);
  g->height = le16_read(h + 8);
  g->pixel_count = int64_t(g->width) * g->height;
  g->table_bits = (h[10] & 7) + 1;
  g->background_index = h[11];
  g->transparent_index = h[11];
  g->background_colour = 0xFFFFFFFFu;
  g->previous_packed = 8;
  g->delay = 1;
  if (!g->frame_rate) g->frame_rate = kDefaultRate;
  if (h[10] & 0x80) {
    g->flags |= kGifGlobalTable | kGifTransparentActive;
    g->phase = kGifReadGlobalTable;
  } else {
    g->phase = kGifReadNoGlobalTable;
    grey_palette(g);
  }
  gif_input_init(&g->input, t->file, nullptr, 0);
}

Status gif_read_step(FileTransfer* t, GifCodec* g) {
  if (g->phase == kGifReadGlobalTable || g->phase == kGifReadNoGlobalTable) {
    const uint8_t* aspect = gif_read_bytes(&g->input, 1);
    if (!aspect) return g->input.status;
    if (g->phase == kGifReadGlobalTable) {
      g->aspect_byte = *aspect;
      if (Status status = gif_read_colour_table(g, g->table_bits)) return status;
      std::memcpy(g->screen_palette, g->palette, sizeof g->palette);
      g->screen_palette_count = g->palette_count;
      if (g->background_index < g->palette_count) {
        g->background_colour = g->palette[g->background_index];
      }
    }
    g->phase = kGifReadBlocks;
  }
  return read_blocks(t, g);
}
