// Reading and writing t64 pictures in steps of 1024 pixels.
#include "formats/t64_handler.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "scene/attribute_chain.h"

namespace {

// The terminating zero is part of the signature: all six bytes are written and compared, and the
// width follows at byte 6.
constexpr char kMagic[6] = {'P', 'X', 'T', '6', '4', 0};
// The one word the reader gives a pixel whose alpha is 0, whatever colour bytes the file holds for
// it.
constexpr uint32_t kTransparent = 0x0000FFFF;

// The divisor is one more than total / 255, so it is never zero and the result stays below 255,
// which is left for the finished transfer. With 1,000,000 pixels it is 3922, and half way gives
// 500,000 / 3922 = 127.
void progress_set(FileTransfer* t, const T64State* s) {
  t->progress = int32_t((s->total - s->remaining) / (s->total / 255 + 1));
}

// The file must hold every pixel its head announces; a regular file's length is known before
// anything is allocated. Other descriptors are checked by the reads themselves.
bool length_holds(int fd, int64_t width, int64_t height) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  // A 100 x 50 picture needs 12 + 5000 x 8 = 40,012 bytes; a longer file is accepted. The 64-bit
  // parameters keep the product from overflowing at the largest 16-bit sizes.
  return st.st_size >= kT64HeaderSize + width * height * kT64PixelBytes;
}

// Each call reads one block and answers STATUS_CONTINUE until no pixel remains; the last call also
// stores the picture in the item.
Status read_step(FileTransfer* t, T64State* s) {
  // Null pixels mark the first step, so the buffer is reserved once and the cursor then runs on
  // from call to call.
  if (!s->image.pixels) {
    s->pixmap.requested = s->total;
    s->image.pixels = pixmap_reserve(&s->pixmap);
    if (!s->image.pixels) return STATUS_NO_MEMORY;
    s->cursor = s->image.pixels;
  }
  const int64_t n = s->remaining < kT64StepPixels ? s->remaining : kT64StepPixels;
  auto* block = static_cast<uint8_t*>(scratch_buffer());
  Status status = fd_read_exact(s->fd, block, size_t(n * kT64PixelBytes));
  if (status != STATUS_OK) return status;
  for (int64_t i = 0; i < n; ++i) {
    // The channels are big-endian words, so the even bytes are the high ones: 80 80 10 10 20 20 30
    // 30 becomes 0x80102030.
    const uint8_t* p = block + i * kT64PixelBytes;
    *s->cursor++ = p[0] == 0 ? kTransparent
                             : uint32_t(p[0]) << 24 | uint32_t(p[2]) << 16 |
                                   uint32_t(p[4]) << 8 | p[6];
  }
  s->remaining -= n;
  if (s->remaining > 0) {
    progress_set(t, s);
    return STATUS_CONTINUE;
  }
  // The runs are formed over the whole picture, so this has to wait for the last pixel.
  compress_runs(s->image.pixels, s->image.width, s->image.height);
  status = picture_store_image(&s->image, s->item, nullptr, 0, 0, s->aspect, 0);
  if (status != STATUS_OK) return status;
  t->progress = 255;
  return STATUS_OK;
}

// Renders the item and writes the head; the pixels follow in phase 1.
Status write_begin(T64State* s) {
  RenderedPicture picture;
  Status status = picture_render_for_writer(&s->pixmap, s->item, s->target, s->frame_size_word,
                                            kPictureIoNoBackground, &picture);
  if (status != STATUS_OK) return status;
  const uint32_t aspect = picture.aspect;
  s->image.pixels = picture.pixels;
  s->image.width = picture.width;
  s->image.height = picture.height;
  // The counts come from the rendered size, which the writer learns only here, and not from the
  // transfer.
  s->total = s->remaining = int64_t(s->image.width) * s->image.height;
  s->cursor = s->image.pixels;

  uint8_t head[kT64HeaderSize];
  std::memcpy(head, kMagic, sizeof kMagic);
  be16_write(head + 6, uint16_t(s->image.width));
  be16_write(head + 8, uint16_t(s->image.height));
  // A square aspect is stored as 0, which t64_create turns back into the square aspect of the
  // stored size.
  const bool square = aspect == square_aspect(s->image.width, s->image.height);
  be16_write(head + 10, uint16_t(square ? 0 : aspect));
  status = fd_write_all(s->fd, head, sizeof head);
  if (status != STATUS_OK) return status;
  // The phase moves on only once the head is written; the same call of t64_handler_run then goes
  // on to the first block.
  s->phase = kT64WritingPixels;
  return STATUS_OK;
}

// Writes the next block of at most 1024 pixels from the cursor, eight bytes each, and reports
// STATUS_OK with the last one.
Status write_step(FileTransfer* t, T64State* s) {
  const int64_t n = s->remaining < kT64StepPixels ? s->remaining : kT64StepPixels;
  auto* block = static_cast<uint8_t*>(scratch_buffer());
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t c = *s->cursor++;
    uint8_t* p = block + i * kT64PixelBytes;
    const uint8_t bytes[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    // Storing a byte twice scales it to 16 bits: 0x80 becomes 0x8080, which is 128 x 257. A pixel
    // with alpha 0 is written as eight zero bytes, so its hidden colour does not reach the file.
    for (int k = 0; k < 4; ++k) p[2 * k] = p[2 * k + 1] = bytes[0] == 0 ? 0 : bytes[k];
  }
  Status status = fd_write_all(s->fd, block, size_t(n * kT64PixelBytes));
  if (status != STATUS_OK) return status;
  s->remaining -= n;
  progress_set(t, s);
  if (s->remaining > 0) return STATUS_CONTINUE;
  t->progress = 255;
  return STATUS_OK;
}

}  // namespace

const FileHandler kT64Handler = {t64_create,       t64_destroy, t64_probe, t64_handler_run,
                                 nullptr,          make_tag("BT64"), kT64Capabilities, "t64",
                                 nullptr,          nullptr};

// Claims a file with 1000 when its head starts with the signature, else answers 0. A null transfer
// gets 880 before the head is touched.
int32_t t64_probe(FileTransfer* t) {
  if (!t) return 880;
  return std::memcmp(t->head, kMagic, sizeof kMagic) == 0 ? 1000 : 0;
}

// Checks everything the head tells before allocating, and sets t->state last, so that a failed
// call leaves it null. Nothing here seeks: the pixel reads count on the descriptor standing just
// behind the 12-byte head.
Status t64_create(FileTransfer* t) {
  t->state = nullptr;
  AttributeRecord* item = nullptr;
  if (Status status = picture_transfer_check(t, &item)) return status;
  const bool load = t->flags & kFileReads;
  int32_t width = 0, height = 0;
  uint32_t aspect = 0;
  if (load) {
    width = be16_read(t->head + 6);
    height = be16_read(t->head + 8);
    aspect = be16_read(t->head + 10);
    if (width == 0 || height == 0 || !length_holds(t->file, width, height)) return STATUS_DAMAGED;
    if (aspect == 0) aspect = square_aspect(width, height);
  }
  // The zeroed memory matters: read_step takes null image pixels as the sign that its buffer is
  // still to be reserved.
  auto* s = static_cast<T64State*>(std::calloc(1, sizeof(T64State)));
  if (!s) return STATUS_NO_MEMORY;
  s->fd = t->file;
  s->item = item;
  s->target = t->context;
  pixmap_init(&s->pixmap);
  s->frame_size_word = t->frame_size_word;
  if (load) {
    s->phase = kT64Reading;
    s->image.width = width;
    s->image.height = height;
    s->image.pixel_count = s->total = s->remaining = int64_t(width) * height;
    s->aspect = aspect;
  } else {
    s->phase = kT64WritingNotBegun;
  }
  t->state = s;
  return STATUS_OK;
}

// Reading stays in one phase throughout; the first writing call renders, writes the head and falls
// through to the first block of pixels.
Status t64_handler_run(FileTransfer* t) {
  auto* s = static_cast<T64State*>(t->state);
  if (!s) return STATUS_DENIED;
  if (s->phase == kT64Reading) return read_step(t, s);
  if (s->phase == kT64WritingNotBegun) {
    Status status = write_begin(s);
    if (status != STATUS_OK) return status;
  }
  return write_step(t, s);
}

// Accepts a transfer without state, and clears the pointer so that a second call does nothing.
Status t64_destroy(FileTransfer* t) {
  auto* s = static_cast<T64State*>(t->state);
  if (!s) return STATUS_OK;
  pixmap_release(&s->pixmap);
  std::free(s);
  t->state = nullptr;
  return STATUS_OK;
}
