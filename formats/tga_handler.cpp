// Reading Targa files in steps of 8,192 bytes and writing them: the encoder picks grey or true
// colour and the depth from the picture, and run-length codes it when that is smaller.
#include "formats/tga_handler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "codecs/picture_store.h"
#include "files/load_refusal.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "raster/palette_references.h"
#include "raster/turns_mirrors.h"

namespace {

// Counts bytes of the file, not pixels, so a packet or a pixel may be split between two steps.
constexpr int32_t kReadStep = 8192;
constexpr int64_t kWriteStep = 30000;
constexpr uint32_t kMissingPixel = 0xFFFF0000u;
constexpr uint32_t kTransparent = 0x0000FFFF;
constexpr char kImageId[] = "QuorVanta";
// The length without the terminating zero. It sizes the header array and the copy, so it must
// change together with the text.
constexpr uint8_t kImageIdLength = 9;
// The most pixels one byte of a Targa file can describe (a run packet of 128 one-byte pixels
// takes two bytes): a header announcing more than this for the bytes the file holds is damage.
constexpr int64_t kPixelsPerByteLimit = 128;

// The text naming the kind of Targa file the reader refuses.
constexpr uint32_t kText16BitColour = 0x10018C;

// The low three bits of the type give the kind: 1 colour-mapped, 2 true colour, 3 grey. Run-length
// coding is a separate bit, so both forms of a kind pass the same tests.
bool colour_mapped(const TgaImage* g) { return (g->type & 7) == 1; }
bool run_length(const TgaImage* g) { return g->type & kTgaRunLength; }

// Reads on from byte 12 of the header, the earlier fields having been taken from t->head by
// tga_create. The image id and the colour map must then be passed in file order to reach the
// pixels. STATUS_CONTINUE means that the header was accepted and the pixel buffer reserved.
Status read_header(FileTransfer* t, TgaImage* g) {
  uint8_t h[6];
  if (Status status = fd_read_exact(g->fd, h, sizeof h)) return status;
  g->width = le16_read(h);
  g->height = le16_read(h + 2);
  g->depth = h[4];
  g->descriptor = h[5];
  const uint8_t kind = g->type & 7;
  if (g->type >= 16 || kind == 0 || kind > 3 || (g->type & 0xF0)) return STATUS_DAMAGED;
  if (g->width == 0 || g->height == 0) return STATUS_DAMAGED;
  // These depths get a refusal that names the reason, so they must be caught before the general
  // depth test below.
  if (kind == kTgaTrueColour && (g->depth == 15 || g->depth == 16)) {
    return transfer_refuse(t, kText16BitColour, STATUS_DAMAGED);
  }
  // True colour takes 24 or 32 bits; grey and colour-mapped pixels take 8, or 16 with an alpha
  // byte after the value.
  if (kind == kTgaTrueColour ? g->depth != 24 && g->depth != 32 : g->depth != 8 && g->depth != 16) {
    return STATUS_DAMAGED;
  }
  if (Status status = fd_skip(g->fd, g->id_length)) return status;
  if (kind == 1) {
    // A colour-mapped picture with an empty map has no colours for its indices.
    if (g->map_type != 1 || g->map_length == 0 || g->map_length > 256 ||
        (g->map_entry_bits != 24 && g->map_entry_bits != 32)) {
      return STATUS_DAMAGED;
    }
    const int32_t entry = g->map_entry_bits / 8;
    uint8_t* bytes = static_cast<uint8_t*>(scratch_buffer());
    // The checks above limit the map to 256 entries of 4 bytes, so at most 1024 bytes go into the
    // scratch buffer.
    if (Status status = fd_read_exact(g->fd, bytes, size_t(g->map_length * entry))) return status;
    for (int32_t i = 0; i < g->map_length; ++i) {
      const uint8_t* p = bytes + i * entry;
      const uint32_t alpha = entry == 4 ? p[3] : 0xFF;
      // Entries are stored blue, green, red and perhaps alpha: the bytes 30 20 10 become
      // 0xFF102030.
      g->colour_map[i] = alpha << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  } else if (g->map_type == 1) {
    // True colour and grey files may carry a map as well. It is not used, but its bytes lie before
    // the pixels and have to be passed.
    if (Status status = fd_skip(g->fd, (int64_t(g->map_length) * g->map_entry_bits + 7) / 8)) {
      return status;
    }
  }
  g->pixel_count = int64_t(g->width) * g->height;
  const int64_t left = fd_bytes_left(g->fd);
  // With 1000 bytes left, up to 1001 x 128 = 128,128 pixels are accepted. A negative count skips
  // the test, and the check comes before the reservation so that a false size costs no memory.
  if (left >= 0 && g->pixel_count > (left + 1) * kPixelsPerByteLimit) return STATUS_DAMAGED;
  const bool interleaved = g->descriptor >= 0x40;
  g->pixmap.requested = g->pixel_count + (interleaved ? g->height : 0);
  g->pixels = pixmap_reserve(&g->pixmap);
  if (!g->pixels) return STATUS_NO_MEMORY;
  g->mode = kTgaReadData;
  return STATUS_CONTINUE;
}

// A gathered pixel as a word: true colour as it is, grey and colour-map indices in the low
// byte, alpha (or 255) in the top byte.
uint32_t gathered_word(const TgaImage* g) {
  const uint8_t* p = g->gathered;
  if ((g->type & 7) == kTgaTrueColour) {
    const uint32_t alpha = g->depth == 32 ? p[3] : 0xFF;
    return alpha << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  // For a 16-bit pixel with the bytes 40 80 the word is 0x80000040: alpha 0x80, value or index
  // 0x40.
  return (g->depth == 16 ? uint32_t(p[1]) : 0xFFu) << 24 | p[0];
}

// Rows of fields stored one after the other back into picture order.
Status interleave_undo(TgaImage* g, int32_t fields) {
  const int32_t w = g->width, h = g->height;
  // The rows move both up and down, so they are taken from a full copy rather than shifted in
  // place.
  auto* copy = static_cast<uint32_t*>(std::malloc(size_t(g->pixel_count) * 4));
  if (!copy) return STATUS_NO_MEMORY;
  std::memcpy(copy, g->pixels, size_t(g->pixel_count) * 4);
  int32_t start = 0;
  for (int32_t f = 0; f < fields; ++f) {
    int32_t j = 0;
    // With 2 fields and 5 rows, stored rows 0, 1, 2 go to picture rows 0, 2, 4; start then becomes
    // 3, and stored rows 3, 4 go to rows 1, 3.
    for (int32_t y = f; y < h; y += fields, ++j) {
      std::memcpy(g->pixels + int64_t(y) * w, copy + int64_t(start + j) * w, size_t(w) * 4);
    }
    start += j;
  }
  std::free(copy);
  return STATUS_OK;
}

// Runs once, when the pixels are complete or the file has ended: it turns the gathered words into
// the form the store takes, puts the rows and columns in order and begins the store. Later calls
// continue in store_step.
Status finish(FileTransfer* t, TgaImage* g) {
  // Pixel data that ends early still gives a picture, the missing pixels red; the load is
  // marked damaged, so that the user is told.
  for (int64_t i = g->done; i < g->pixel_count; ++i) g->pixels[i] = kMissingPixel;
  const bool cut_short = g->done < g->pixel_count;
  const int64_t n = g->pixel_count;
  uint32_t* px = g->pixels;
  if (colour_mapped(g)) {
    for (int64_t i = 0; i < n; ++i) {
      const uint32_t alpha = px[i] >> 24;
      // A colour-mapped word holds alpha in bits 16 to 23, then the page, then the index. Index 5
      // with alpha 255 and page 256 gives 0x00FF0105.
      px[i] = alpha == 0 ? kTransparent : alpha << 16 | g->page | (px[i] & 0xFF);
    }
  } else {
    if ((g->type & 7) == kTgaGrey) {
      for (int64_t i = 0; i < n; ++i) {
        const uint32_t v = px[i] & 0xFF;
        // The grey value is copied into all three channels and alpha is kept: 0xFF000040 becomes
        // 0xFF404040.
        px[i] = (px[i] & 0xFF000000u) | v << 16 | v << 8 | v;
      }
    }
    // Only these depths bring an alpha byte; for the others gathered_word has set alpha to 255.
    if (g->depth == 16 || g->depth == 32) raw_clear_invisible(px, n);
  }
  // The fields are laid out in file rows, so they must be undone before the flip below changes the
  // row numbers.
  if (g->descriptor & 0x40) {
    if (Status status = interleave_undo(g, 2)) return status;
  } else if (g->descriptor & 0x80) {
    if (Status status = interleave_undo(g, 4)) return status;
  }
  if (g->descriptor & kTgaRightToLeft) mirror_rows(px, g->width, g->height);
  // Without the top-left bit the first stored row is the bottom one.
  if (!(g->descriptor & kTgaTopLeft)) flip_rows(px, g->width, g->height);
  const StoreImage image{px, g->width, g->height, n, !colour_mapped(g), nullptr};
  t->progress = 255;
  // Kept for store_step, because the damage mark is to be given only together with a successful
  // store.
  g->cut_short = cut_short;
  g->mode = kTgaStore;
  const uint32_t aspect = square_aspect(g->width, g->height);
  return colour_mapped(g)
             ? stepped_picture_store_begin(&g->store, image, g->item, g->colour_map,
                                           g->map_length, 0xC0, aspect)
             : stepped_picture_store_begin(&g->store, image, g->item, nullptr, 0, 0, aspect);
}

// The next part of the store; a picture whose data ended early is marked damaged once stored,
// so that the user is told.
Status store_step(FileTransfer* t, TgaImage* g) {
  const Status status = stepped_picture_store_step(&g->store);
  t->damaged = g->cut_short && status == STATUS_OK;
  return status;
}

// Takes up to 8192 bytes and decodes them one by one. The packet and the partly gathered pixel are
// kept in the state, so decoding resumes at any byte. Bytes after the last pixel are ignored.
Status read_data(FileTransfer* t, TgaImage* g) {
  uint8_t* bytes = static_cast<uint8_t*>(scratch_buffer());
  const ssize_t got = fd_read_full(g->fd, bytes, kReadStep);
  if (got < 0) return STATUS_IO;
  const int32_t pixel_bytes = g->depth / 8;
  const bool rle = run_length(g);
  for (ssize_t i = 0; i < got && g->done < g->pixel_count; ++i) {
    if (rle && g->packet_left == 0) {
      // The top bit tells a run from literal pixels and the low seven bits hold the count less
      // one: 0x83 is one pixel repeated 4 times, 0x03 is 4 separate pixels.
      g->packet_run = bytes[i] & 0x80;
      g->packet_left = (bytes[i] & 0x7F) + 1;
      // A packet reaching past the end of the picture is cut to the pixels still missing;
      // otherwise the run loop below would write beyond the buffer.
      if (g->packet_left > g->pixel_count - g->done) {
        g->packet_left = int32_t(g->pixel_count - g->done);
      }
      continue;
    }
    g->gathered[g->gathered_count++] = bytes[i];
    // Until all bytes of the pixel are there nothing is stored; the rest may come with the next
    // block.
    if (g->gathered_count < pixel_bytes) continue;
    g->gathered_count = 0;
    const uint32_t word = gathered_word(g);
    if (rle && g->packet_run) {
      for (int32_t k = 0; k < g->packet_left; ++k) g->pixels[g->done++] = word;
      g->packet_left = 0;
    } else {
      g->pixels[g->done++] = word;
      if (rle) --g->packet_left;
    }
  }
  // A short block does not end the load by itself: the next call reads nothing, and that is taken
  // as the end of the file.
  if (got == 0 || g->done == g->pixel_count) return finish(t, g);
  t->progress = int32_t(g->done / (g->pixel_count / 255 + 1));
  return STATUS_CONTINUE;
}

// The encoder's view of a pixel: alpha-0 pixels of run-length data with alpha are all zero.
struct PixelForm {
  int32_t depth;
  bool grey;
  bool zero_invisible;
  // The bits of a word that reach the file; pixels that differ only in other bits count as the
  // same.
  uint32_t mask;
  uint32_t value(uint32_t p) const { return zero_invisible && (p >> 24) == 0 ? 0 : p; }
  // Both pixels go through value() first, so with zero_invisible two pixels of alpha 0 match
  // whatever their colours are.
  bool same(uint32_t a, uint32_t b) const { return ((value(a) ^ value(b)) & mask) == 0; }
  // Writes depth / 8 bytes in the file's order (blue, green, red, alpha) and answers the position
  // after them. Grey takes the blue byte.
  uint8_t* put(uint8_t* o, uint32_t p) const {
    p = value(p);
    const uint8_t b = uint8_t(p), gr = uint8_t(p >> 8), r = uint8_t(p >> 16), a = uint8_t(p >> 24);
    if (grey) {
      *o++ = b;
      if (depth == 16) *o++ = a;
    } else {
      *o++ = b;
      *o++ = gr;
      *o++ = r;
      if (depth == 32) *o++ = a;
    }
    return o;
  }
};

// Run-length packets into the output buffer; false when they would not fit.
bool rle_encode(TgaImage* g, const PixelForm& form) {
  // The output length on entry is the room available, which tga_encode sets to the uncompressed
  // size. On success it becomes the length used; on failure the buffer holds a partial result that
  // the caller overwrites.
  const uint32_t* px = g->pixels;
  const int64_t n = g->pixel_count;
  const int32_t bpp = form.depth / 8;
  uint8_t* o = g->output;
  uint8_t* const end = g->output + g->output_length;
  int64_t i = 0;
  while (i < n) {
    if (i + 1 < n && form.same(px[i], px[i + 1])) {
      int32_t count = 2;
      while (i + count < n && count < 128 && form.same(px[i], px[i + count])) ++count;
      // Checked before each packet is written, so nothing goes past the end. A result exactly as
      // long as the uncompressed data still passes.
      if (end - o < 1 + bpp) return false;
      *o++ = uint8_t(0x80 | (count - 1));
      o = form.put(o, px[i]);
      i += count;
    } else {
      int32_t count = 1;
      // A literal packet stops before a pixel that equals its successor, leaving that pair to a
      // run. For A B C C C it takes A and B (head 0x01), then the run follows with head 0x82. At
      // 24 bits that is 7 + 4 = 11 bytes instead of 15.
      while (i + count < n && count < 128 &&
             !(i + count + 1 < n && form.same(px[i + count], px[i + count + 1]))) {
        ++count;
      }
      if (end - o < 1 + int64_t(count) * bpp) return false;
      *o++ = uint8_t(count - 1);
      for (int32_t k = 0; k < count; ++k) o = form.put(o, px[i + k]);
      i += count;
    }
  }
  g->output_length = o - g->output;
  return true;
}

// Writes the next piece of the finished output; the header is already in the file. An output of
// 70,000 bytes goes out as 30,000, 30,000 and 10,000.
Status save_step(FileTransfer* t, TgaImage* g) {
  const int64_t left = g->output_length - g->output_written;
  const int64_t n = left < kWriteStep ? left : kWriteStep;
  if (Status status = fd_write_all(g->fd, g->output + g->output_written, size_t(n))) return status;
  g->output_written += n;
  t->progress = int32_t(g->output_written / (g->output_length / 255 + 1));
  if (g->output_written < g->output_length) return STATUS_CONTINUE;
  t->progress = 255;
  return STATUS_OK;
}

}  // namespace

HandlerOptions tga_tiff_options;
const FileHandler kTgaHandler = {tga_create, tga_destroy,      tga_probe,        tga_main,
                                 nullptr,    make_tag("TRGA"), kTgaCapabilities, "tga",
                                 nullptr,    &tga_tiff_options};

// Targa files have no signature at the start, so the answer rests on header fields that fit
// together. The run-length types are included: type 10 has the low bits 2, true colour.
int32_t tga_probe(FileTransfer* t) {
  if (!t) return 992;
  const uint8_t type = t->head[2], map_type = t->head[1], entry = t->head[7];
  const uint16_t map_length = le16_read(t->head + 5);
  if (type >= 16) return 0;
  switch (type & 7) {
    case 1:
      // The same limits on the map as in read_header, so a file claimed here does not fail on them
      // there.
      return map_type == 1 && map_length > 0 && map_length <= 256 && (entry == 24 || entry == 32)
                 ? 998
                 : 0;
    case 2:
    case 3: return map_length == 0 || map_type == 0 ? 998 : 0;
    default: return 0;
  }
}

// Sets up the state for either direction. Pixel memory is not taken here: reading reserves it
// after the header checks, saving when it renders and encodes.
Status tga_create(FileTransfer* t) {
  t->state = nullptr;
  AttributeRecord* item = nullptr;
  if (Status status = picture_transfer_check(t, &item)) return status;
  auto* g = static_cast<TgaImage*>(std::calloc(1, sizeof(TgaImage)));
  if (!g) return STATUS_NO_MEMORY;
  g->fd = t->file;
  g->item = item;
  // Marks the index words that finish builds: 256 is the bit just above the 8-bit index.
  g->page = 256;
  // The word holds width and height in 16 bits each: 640 x 480 is 0x028001E0. The unsigned cast
  // keeps large widths from turning negative in the shift.
  g->render_width = int32_t(uint32_t(t->frame_size_word) >> 16);
  g->render_height = t->frame_size_word & 0xFFFF;
  pixmap_init(&g->pixmap);
  if (t->flags & kFileReads) {
    g->mode = kTgaReadHeader;
    g->id_length = t->head[0];
    g->map_type = t->head[1];
    g->type = t->head[2];
    g->map_length = g->map_type == 1 ? le16_read(t->head + 5) : 0;
    g->map_entry_bits = t->head[7];
  } else {
    g->mode = kTgaEncode;
    g->target = t->context;
    // When saving, the kind bits stay 0, which tells tga_encode to choose between grey and true
    // colour itself.
    g->type = handler_option_flag(t->quality_word & 0xFF, t->option_word, &tga_tiff_options)
                  ? kTgaRunLength
                  : 0;
  }
  t->state = g;
  return STATUS_OK;
}

// The store is ended first, while the pixels it was given are still held by the pixel map.
Status tga_destroy(FileTransfer* t) {
  auto* g = static_cast<TgaImage*>(t->state);
  if (!g) return STATUS_OK;
  stepped_picture_store_end(&g->store);
  pixmap_release(&g->pixmap);
  std::free(g->output);
  std::free(g);
  t->state = nullptr;
  return STATUS_OK;
}

// Reading goes from header to data to store, the header and the first data sharing one call.
// Saving does all rendering and encoding, with the header, in the first call and then writes piece
// by piece. Without a state the answer is STATUS_DENIED.
Status tga_main(FileTransfer* t) {
  auto* g = static_cast<TgaImage*>(t->state);
  if (!g) return STATUS_DENIED;
  switch (g->mode) {
    case kTgaReadHeader: {
      Status status = read_header(t, g);
      // Here STATUS_CONTINUE is the good result; every other status ends the load.
      if (status != STATUS_CONTINUE) return status;
      return read_data(t, g);
    }
    case kTgaReadData: return read_data(t, g);
    case kTgaEncode: {
      if (Status status = tga_encode(g)) return status;
      g->mode = kTgaWrite;
      t->progress = 0;
      return g->output_length > 0 ? STATUS_CONTINUE : STATUS_OK;
    }
    case kTgaWrite: return save_step(t, g);
    case kTgaStore: return store_step(t, g);
    default: return STATUS_DENIED;
  }
}

// Builds the complete pixel data in memory, then writes the header. In the mode kTgaEncodeGiven
// the pixels and their size must already be in the state; otherwise the item is rendered first.
Status tga_encode(TgaImage* g) {
  g->descriptor = 0;
  if (g->mode == kTgaEncodeGiven) {
    if (g->run_coded) expand_runs(g->pixels, g->width, g->height);
    g->run_coded = false;
  } else {
    RenderedPicture picture;
    const int32_t size = int32_t(uint32_t(g->render_width) << 16 | uint32_t(g->render_height));
    Status status = picture_render_for_writer(&g->pixmap, g->item, g->target, size,
                                              kPictureIoNoBackground, &picture);
    if (status != STATUS_OK) return status;
    g->pixels = picture.pixels;
    g->width = picture.width;
    g->height = picture.height;
    g->aspect = picture.aspect;
  }
  g->pixel_count = int64_t(g->width) * g->height;
  const uint32_t* px = g->pixels;
  const int64_t n = g->pixel_count;
  // Nonzero when the caller fixed the kind. Such a file is written bottom row first and without an
  // image id; with 0 the rows stay top-down and the kind is chosen below.
  g->requested_bits = g->type & 7;

  bool opaque = true;
  for (int64_t i = 0; i < n && opaque; ++i) opaque = (px[i] >> 24) == 0xFF;
  // A depth of 24 is kept as given. A depth of 0 becomes 24 if every pixel is opaque, and all else
  // becomes 32.
  if (g->depth != 24) g->depth = g->depth == 0 && opaque ? 24 : 32;
  // The low bits of the descriptor give the number of alpha bits.
  if (g->depth == 32) g->descriptor = 8;

  bool grey = false;
  if (g->requested_bits != 0) {
    // The flip works on the pixels in place, so a caller that gave its own finds them reversed.
    flip_rows(g->pixels, g->width, g->height);
  } else {
    g->descriptor |= kTgaTopLeft;
    grey = true;
    for (int64_t i = 0; i < n && grey; ++i) {
      const uint32_t p = px[i];
      // A pixel with alpha 0 does not show, so its colour does not stand in the way of grey.
      grey = (p >> 24) == 0 || (((p >> 16) & 0xFF) == (p & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF));
    }
    g->type |= grey ? kTgaGrey : kTgaTrueColour;
    // Two colour bytes fall away: 24 becomes 8, and 32 becomes 16 with the alpha byte kept.
    if (grey) g->depth -= 16;
  }
  std::free(g->output);
  // The uncompressed size is also the limit for rle_encode, so the fallback below always fits in
  // the same buffer.
  g->output_length = n * (g->depth / 8);
  g->output_written = 0;
  g->output = static_cast<uint8_t*>(std::malloc(size_t(g->output_length > 0 ? g->output_length : 1)));
  if (!g->output) return STATUS_NO_MEMORY;

  PixelForm form{g->depth, grey, false, 0};
  // The grey masks compare the low byte, with alpha at 16 bits; at 24 bits alpha is left out
  // because it is not written.
  form.mask = grey ? (g->depth == 16 ? 0xFF0000FFu : 0xFFu) : (g->depth == 24 ? 0xFFFFFFu : ~0u);
  bool coded = false;
  if (g->type & kTgaRunLength) {
    form.zero_invisible = g->depth == 32 || g->depth == 16;
    coded = rle_encode(g, form);
    if (!coded) {
      // The header is written from this type, so the run-length bit must go when the data is
      // stored uncompressed, and the length must return to the full size.
      g->type &= uint8_t(~kTgaRunLength);
      g->output_length = n * (g->depth / 8);
    }
  }
  if (!coded) {
    // Uncompressed data keeps the colours of invisible pixels. The output is filled again from its
    // start, over whatever rle_encode left.
    form.zero_invisible = false;
    uint8_t* o = g->output;
    for (int64_t i = 0; i < n; ++i) o = form.put(o, px[i]);
  }
  pixmap_release(&g->pixmap);
  // Type, depth and descriptor are final only now. The header still comes first in the file, since
  // save_step writes the pixels in later calls.
  return tga_write_header(g);
}

// The zeroed array leaves the map fields and the origin at 0. With a chosen kind the id text
// follows, 18 + 9 = 27 bytes in all; otherwise only the 18 header bytes are written.
Status tga_write_header(TgaImage* g) {
  uint8_t h[18 + kImageIdLength] = {};
  const bool chosen = g->requested_bits == 0;
  h[0] = chosen ? kImageIdLength : 0;
  h[2] = g->type;
  le16_write(h + 12, uint16_t(g->width));
  le16_write(h + 14, uint16_t(g->height));
  h[16] = uint8_t(g->depth);
  h[17] = g->descriptor;
  if (chosen) std::memcpy(h + 18, kImageId, kImageIdLength);
  return fd_write_all(g->fd, h, chosen ? sizeof h : 18);
}
