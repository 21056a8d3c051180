// The 'GIFA' handler's slots, the still-picture writer and the image coding shared with the
// animation writer.
#include "formats/gif_handler.h"

#include <cstdlib>
#include <cstring>

#include "codecs/picture_store.h"
#include "formats/gif_animation.h"
#include "formats/gif_scene_load.h"
#include "foundation/fd_io.h"
#include "image/handler_image.h"
#include "player/picture_io.h"
#include "raster/flatten.h"

namespace {

// Writes a picture item as a one-image GIF in a single call, or passes the run slot on to the
// animation writer or the reader by the codec's phase. Both writers share one path:
// gif_reduce_image turns colours into palette indices, gif_write_head appends the screen data, and
// gif_write_image codes the indices and flushes the buffer. Reduction has to come first, because
// head and image take their table size, palette and background index from it. The codec kept in
// the transfer's state carries this between calls until gif_destroy releases it.
constexpr char kComment[] = "QuorVanta";
// Counts the characters without the terminating null. It is both the sub-block's size byte and the
// number of bytes copied, so it has to change with the text.
constexpr uint8_t kCommentLength = 9;
constexpr uint16_t kLoopCount = 1000;
constexpr uint32_t kNoColour = 0xFFFFFFFFu;

// Smallest width whose table holds all the colours, never below 1: 2 colours give 1, 3 give 2, 200
// give 8.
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

// Appends are not checked one by one; a failed one shows here, before anything of the buffer
// reaches the file. Size goes back to 0 so the next image reuses the buffer.
Status flush_output(GifCodec* g) {
  if (g->out.failed) return STATUS_NO_MEMORY;
  Status status = fd_write_all(g->fd, g->out.data, g->out.size);
  g->out.size = 0;
  return status;
}

// The most used index of the coded image: the screen's background index of an opaque image.
uint32_t most_used_index(const GifCodec* g) {
  // On a tie the lowest index wins, since only a strictly larger count replaces the best.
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
  // Width goes in the high 16 bits and height in the low: 640 x 480 becomes 0x028001E0.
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
  // Two-pass here only selects a global table in the head and none in the image. No counting pass
  // ran and no earlier indices are kept, so the palette comes from this picture and no pixels are
  // differenced.
  g->flags |= kGifTwoPass;
  if ((status = gif_reduce_image(g))) return status;
  gif_write_head(g, false);
  // With no delay, an opaque picture gets no graphic control extension at all.
  g->delay = 0;
  if ((status = gif_write_image(g))) return status;
  if ((status = fd_write_all(g->fd, ";", 1))) return status;
  t->progress = 255;
  return STATUS_OK;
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
  // Adding half the denominator rounds the quotient. A 200 x 100 picture at fraction 32768 gives
  // 419430400 / 13107200 = 32, so the byte is 17, which a reader turns back into (17 + 15) / 64 =
  // 0.5.
  int64_t b = (numerator + denominator / 2) / denominator - 15;
  if (b < 1) b = 1;
  if (b > 255) b = 255;
  // 49 means exactly 64/64 and 50 means 65/64, so both are written as 0, the value for no aspect
  // given.
  return b == 49 || b == 50 ? 0 : uint8_t(b);
}

Status gif_reduce_image(GifCodec* g) {
  // An animation has set the census up already; a still gets it here. The flag also tells
  // gif_destroy that there is a census to free.
  if (!g->census_ready) {
    census_init(&g->census);
    g->census_ready = true;
  }
  const bool global = g->flags & kGifGlobalBuilt;
  const bool two_pass = g->flags & kGifTwoPass;
  if (!(g->flags & kGifDither)) {
    // The threshold falls as quality rises: 0 gives 15, 128 gives 7, and 240 or more gives 0.
    flatten_threshold(g->pixels, g->background_colour, (255 - g->quality) >> 4, g->pixel_count);
  }
  HandlerImage image{nullptr, g->width, g->height, g->pixel_count, 0, g->pixels, 0};
  int32_t limit = g->quality < 16 ? 16 : g->quality;
  uint32_t mode = g->flags & kGifDither ? kReduceDither : 0;
  // Once the counting pass has made the global palette, each picture is only mapped onto it; a new
  // palette would no longer match the table in the head.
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
    // The table is written at its full power-of-two size, so the tail is cleared: 200 colours make
    // 256 entries, the last 56 zero.
    for (int32_t i = colours; i < g->table_entries; ++i) g->palette[i] = 0;
  }
  for (int64_t i = 0; i < g->pixel_count; ++i) g->pixels[i] &= 0xFF;
  g->packed = 0;
  if (g->census.flags & kCensusTransparent) {
    // Index 0 is the transparent one, so its palette entry is free to hold the background colour.
    g->palette[0] = g->background_colour & 0xFFFFFF;
    g->packed = kGifTransparentBit;
    g->transparent_index = 0;
    // Unchanged pixels become transparent, letting the image before show through. With 7 kept, a
    // new 7 is coded as 0 and 7 stays kept; a new 9 is coded as 9 and replaces it. The first image
    // finds nothing kept and is coded whole.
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
  // In one-pass mode each image counts its own colours. In two-pass mode the census has to last,
  // as later pictures are mapped through it.
  if (!two_pass) census_reset(&g->census);
  return STATUS_OK;
}

// Only fills the buffer; the bytes reach the file with the first image's flush. Setting the flag
// keeps an animation from writing a second head.
void gif_write_head(GifCodec* g, bool animation) {
  const bool global = g->flags & kGifTwoPass;
  gif_bytes_append(&g->out, "GIF89a", 6);
  put_le16(&g->out, uint32_t(g->width));
  put_le16(&g->out, uint32_t(g->height));
  // 0xF0 sets the global table bit and 8-bit colour resolution; the low three bits hold the table
  // bits less one, so 256 entries give 0xF7. 0x77 leaves the table bit clear, because each image
  // brings its own.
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
    // A sub-block of 3 bytes: the id 1, then the loop count low byte first, 1000 being E8 03, and
    // the closing 0.
    const uint8_t count[5] = {0x03, 0x01, uint8_t(kLoopCount), uint8_t(kLoopCount >> 8), 0};
    gif_bytes_append(&g->out, count, 5);
  }
  g->flags |= kGifHeadWritten;
}

Status gif_write_image(GifCodec* g) {
  const bool global = g->flags & kGifTwoPass;
  // The extension applies to the image that follows it, so it has to come before the descriptor.
  if (g->delay != 0 || g->packed != 0) {
    const uint8_t control[8] = {0x21, 0xF9, 0x04, g->packed, uint8_t(g->delay),
                                uint8_t(g->delay >> 8), uint8_t(g->transparent_index), 0};
    gif_bytes_append(&g->out, control, 8);
  }
  gif_bytes_append(&g->out, ",", 1);
  // Each image starts at 0, 0 and covers the whole screen; unchanged areas are made transparent,
  // not cropped away.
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

// Compares five characters, so the version's last letter is not checked.
int32_t gif_probe(FileTransfer* t) {
  if (!t) return 991;
  return std::memcmp(t->head, "GIF87", 5) == 0 || std::memcmp(t->head, "GIF89", 5) == 0 ? 1000
                                                                                         : 0;
}

Status gif_create(FileTransfer* t) {
  t->state = nullptr;
  const bool load = t->flags & kFileReads;
  const bool caller_buffer = (t->flags & kTransferHeadInMemory) == kTransferHeadInMemory;
  AttributeRecord* item = nullptr;
  if (t->flags & (kFileLevelItem | kFilePicture)) {
    if (caller_buffer) {
      if (!load) return STATUS_DENIED;
      if (!t->context) return STATUS_DAMAGED;
    } else if (Status status = picture_transfer_check(t, &item)) {
      return status;
    }
  } else if (!(t->flags & (kFileScene | kFileXsheet)) && (load || !(t->flags & kFileRendered))) {
    // A save also takes an entry list the caller prepared (a playlist's scenes).
    return STATUS_DENIED;
  }
  // Zeroed memory matters: gif_destroy and the reduction read null pointers and clear flags as not
  // yet made.
  auto* g = static_cast<GifCodec*>(std::calloc(1, sizeof(GifCodec)));
  if (!g) return STATUS_NO_MEMORY;
  g->fd = t->file;
  g->item = item;
  g->target = t->context;
  g->quality = t->quality_word & 0xFF;
  if (t->flags & kGifRequestDither) g->flags |= kGifDither;
  g->requested_width = int32_t(uint32_t(t->frame_size_word) >> 16);
  g->requested_height = t->frame_size_word & 0xFFFF;
  pixmap_init(&g->pixmap);
  Status status = STATUS_OK;
  if (load) {
    if (caller_buffer && (t->flags & (kFileLevelItem | kFilePicture))) {
      g->caller = static_cast<HandlerImage*>(t->context);
    } else if (!item) {
      status = gif_scene_load_create(t, g);
    }
    gif_read_start(t, g);
  } else {
    g->phase = kGifWriteSetUp;
    if (!item) status = gif_animation_create(t, g);
  }
  if (status != STATUS_OK) {
    std::free(g);
    return status;
  }
  // Stored only on success. After a failure the state stays null, and gif_destroy returns at once.
  t->state = g;
  return STATUS_OK;
}

Status gif_destroy(FileTransfer* t) {
  auto* g = static_cast<GifCodec*>(t->state);
  if (!g) return STATUS_OK;
  gif_animation_destroy(t, g);
  gif_scene_load_destroy(g);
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
  // A still is finished within the set-up phase; an animation's set-up moves the phase on, so
  // later calls go to its run step.
  switch (g->phase) {
    case kGifReadGlobalTable:
    case kGifReadNoGlobalTable:
    case kGifReadBlocks: return gif_read_step(t, g);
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
    // Nearest-pixel scaling from the kept indices, as the coded pixels may hold 0 where nothing
    // changed. The division comes before the multiplication by the width so that the offset lands
    // on a row start: 480 rows shown in 120 take row 40 for y = 10.
    const uint8_t* row = g->kept + int64_t(y) * g->height / height * g->width;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = g->palette[row[int64_t(x) * g->width / width]];
      pixels[int64_t(y) * width + x] = 0xFF000000u | c;
    }
  }
  return STATUS_OK;
}
