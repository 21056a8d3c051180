// The PNG handler's slots: the stepped read (a band of rows a step) into the picture store, and
// the save that renders the item, encodes it into the codec's block chain and copies the chain
// to the file.
#include "codecs/png_handler.h"

#include <cstdlib>
#include <cstring>

#include "codecs/picture_store.h"
#include "codecs/stepped_picture_store.h"
#include "foundation/fd_io.h"
#include "image/image_descriptor.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "scene/attribute_chain.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void codec_release(PngHandlerState* s) {
  if (!(s->flags & kPngCodecLive)) return;
  if (s->phase <= kPngStore) png_read_file(&s->codec, &s->image, s->head, s->fd, 2);
  else png_write_file(&s->codec, &s->image, 0, s->compression, 2);
  s->flags &= ~(kPngCodecLive | kPngStepping);
}

Status read_header(FileTransfer* t, PngHandlerState* s) {
  s->flags |= kPngCodecLive;
  Status status = png_read_file(&s->codec, &s->image, s->head, s->fd, 0);
  if (status != STATUS_CONTINUE) {
    t->progress = 255;
    return status;
  }
  s->pixmap.requested = int64_t(s->image.width) * s->image.height;
  s->image.destination = pixmap_reserve(&s->pixmap);
  if (!s->image.destination) return STATUS_NO_MEMORY;
  s->phase = kPngReadImage;
  t->progress = 63;
  return STATUS_CONTINUE;
}

// One band of rows a step; after the last band the picture is stored in steps.
Status read_image(FileTransfer* t, PngHandlerState* s) {
  Status status = png_read_file(&s->codec, &s->image, s->head, s->fd, 1);
  if (status == STATUS_CONTINUE) {
    const PngState& c = s->codec;
    const int64_t rows = int64_t(c.passes) * c.row_count, done = int64_t(c.pass) * c.row_count + c.next_row;
    t->progress = int32_t(63 + (rows ? 190 * done / rows : 0));
    return STATUS_CONTINUE;
  }
  t->progress = 255;
  if (status != STATUS_OK) return status;
  const int32_t w = s->image.width, h = s->image.height;
  const uint32_t aspect = s->image.aspect ? s->image.aspect : square_aspect(w, h);
  const StoreImage picture{s->image.destination, w, h, int64_t(w) * h, 1, nullptr};
  s->phase = kPngStore;
  return stepped_picture_store_begin(&s->store, picture, s->item, nullptr, 0, 0, aspect);
}

Status render_and_encode(PngHandlerState* s) {
  RenderedPicture picture;
  Status status = picture_render_for_writer(&s->pixmap, s->item, s->target, s->frame_size_word,
                                            kPictureIoNoBackground, &picture);
  if (status != STATUS_OK) return status;
  s->image.width = picture.width;
  s->image.height = picture.height;
  s->image.pixel_count = int64_t(picture.width) * picture.height;
  s->image.source = picture.pixels;
  s->image.flags = 0;
  s->image.aspect = picture.aspect;
  s->flags |= kPngCodecLive;
  return png_write_file(&s->codec, &s->image, 0, s->compression, 0);
}

// Copies the encoded chain to the file: every block whole but the last.
Status file_write(PngHandlerState* s) {
  uint64_t left = s->codec.position;
  if (left == 0) return STATUS_DENIED;
  for (PngBlock* block = s->codec.head; left > 0; block = block->next) {
    if (!block) return STATUS_DAMAGED;
    const uint64_t n = left < kPngBlockBytes ? left : kPngBlockBytes;
    Status status = fd_write_all(s->fd, block->data, size_t(n));
    if (status != STATUS_OK) return status;
    left -= n;
  }
  return STATUS_OK;
}

// Finishes the encoding into the block chain, then copies the chain to the file.
Status finish_and_write(FileTransfer* t, PngHandlerState* s) {
  Status status = png_write_file(&s->codec, &s->image, 0, s->compression, 1);
  if (status != STATUS_OK) return status;
  s->phase = kPngWriteFile;
  t->progress = 255;
  return file_write(s);
}

// Sets up the encoding of a caller's own pixels: 102 with the rows made.
Status preset_begin(PngHandlerState* s) {
  codec_release(s);
  s->codec.head = s->codec.tail = nullptr;
  s->codec.position = 0;
  pixmap_release(&s->pixmap);
  if (s->image.flags & kPictureRunCoded) {
    expand_runs(s->image.source, s->image.width, s->image.height);
    s->image.flags &= ~kPictureRunCoded;
  }
  const uint32_t mode = s->flags & kPngPresetAlpha ? 6 : 2;
  s->flags |= kPngCodecLive;
  return png_write_file(&s->codec, &s->image, mode, s->compression, 0);
}

// Encodes a caller's own pixels and writes the whole file in one call.
Status encode_preset(FileTransfer* t, PngHandlerState* s) {
  const Status status = preset_begin(s);
  if (status != STATUS_CONTINUE) return status;
  s->phase = kPngFinish;
  return finish_and_write(t, s);
}

// The same over calls: the first sets up, each further one encodes rows for a bounded time,
// and the one that encodes the last row writes the file.
Status encode_preset_steps(FileTransfer* t, PngHandlerState* s) {
  if (!(s->flags & kPngStepping)) {
    const Status status = preset_begin(s);
    if (status == STATUS_CONTINUE) s->flags |= kPngStepping;
    return status;
  }
  const Status status = png_write_file(&s->codec, &s->image, 0, s->compression, 3);
  if (status == STATUS_CONTINUE) return status;
  s->flags &= ~kPngStepping;
  if (status != STATUS_OK) return status;
  t->progress = 255;
  return file_write(s);
}

}  // namespace

HandlerOptions png_handler_options;
const FileHandler kPngHandler = {png_handler_create, png_handler_destroy, png_handler_probe,
                                 png_handler_run,    nullptr,             make_tag("PNGA"),
                                 kPngCapabilities,   "png",               nullptr,
                                 &png_handler_options};

int32_t png_handler_probe(FileTransfer* t) {
  if (!t) return 890;
  return std::memcmp(t->head, kSignature, sizeof kSignature) == 0 ? 1000 : 0;
}

Status png_handler_create(FileTransfer* t) {
  t->state = nullptr;
  AttributeRecord* item = nullptr;
  if (Status status = picture_transfer_check(t, &item)) return status;
  const bool load = t->flags & kFileReads;
  auto* s = static_cast<PngHandlerState*>(std::calloc(1, sizeof(PngHandlerState)));
  if (!s) return STATUS_NO_MEMORY;
  s->fd = t->file;
  s->item = item;
  pixmap_init(&s->pixmap);
  if (load) {
    std::memcpy(s->head, t->head, sizeof s->head);
    s->phase = kPngReadHeader;
  } else {
    s->compression = uint32_t(t->quality_word) & 0xFF;
    s->target = t->context;
    s->frame_size_word = t->frame_size_word;
    s->phase = kPngRender;
  }
  t->state = s;
  return STATUS_OK;
}

Status png_handler_run(FileTransfer* t) {
  auto* s = static_cast<PngHandlerState*>(t->state);
  if (!s) return STATUS_DENIED;
  switch (s->phase) {
    case kPngReadHeader: return read_header(t, s);
    case kPngReadImage: return read_image(t, s);
    case kPngStore: return stepped_picture_store_step(&s->store);
    case kPngRender: {
      Status status = render_and_encode(s);
      s->phase = kPngFinish;
      t->progress = 127;
      return status;
    }
    case kPngFinish: return finish_and_write(t, s);
    case kPngEncodePreset: return encode_preset(t, s);
    case kPngEncodeSteps: return encode_preset_steps(t, s);
    case kPngWriteFile:
      t->progress = 255;
      return file_write(s);
    case kPngRelease:
      codec_release(s);
      pixmap_release(&s->pixmap);
      return STATUS_OK;
    default: return STATUS_DENIED;
  }
}

Status png_handler_destroy(FileTransfer* t) {
  auto* s = static_cast<PngHandlerState*>(t->state);
  if (!s) return STATUS_OK;
  codec_release(s);
  stepped_picture_store_end(&s->store);
  pixmap_release(&s->pixmap);
  std::free(s);
  t->state = nullptr;
  return STATUS_OK;
}
