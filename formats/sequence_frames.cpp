// The frame writers of the image sequences: each composed picture (or the clapper) becomes a
// frame file with its list line, encoded by the BMP, Targa or TIFF writer or by the run slot of
// the registered 'DPXA', 'PNGA' or 'JPEG' handler; a held picture is then written again for
// each further frame (the copies of a frame one a step, so that a long hold does not keep the
// caller's step long), linked to the first file, or left to the first line. The step that
// composed a picture only begins its file: it is encoded in the next step (a PNG picture over
// the next steps, a band of rows each) and its encoded bytes (where the format keeps them to
// write) written in bounded pieces over the steps after, so that no step of a long sequence
// keeps the main loop from its input for long.

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "formats/bmp_handler.h"
#include "formats/image_sequence.h"
#include "formats/preset_encoder.h"
#include "foundation/byte_order.h"
#include "foundation/dir_access.h"
#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"

namespace {

// The stages of the frame file written over steps.
constexpr int32_t kStageEncode = 1;
constexpr int32_t kStageBytes = 2;

// What a format does: fill its record from the device, write the first file, write a copy,
// and release its buffers. A `first` that answers 102 has more of the encoding to do and is
// called again. A format with `bytes` leaves the encoded bytes that follow what first and copy
// wrote for the caller to write: answers where they are and how many.
struct FrameFormat {
  Tag encoder;  // the handler that encodes, or 0
  void (*fill)(SequenceWriter* w, const FramebufferDevice* device);
  Status (*first)(SequenceWriter* w, int fd, const FileHandler* encoder);
  Status (*copy)(SequenceWriter* w, int fd, const FileHandler* encoder);
  void (*release)(SequenceWriter* w, const FileHandler* encoder);
  const uint8_t* (*bytes)(const SequenceWriter* w, int64_t* length);
};

bool alpha_on(const SequenceWriter* w) { return w->context.flags & kContextNoBackground; }
uint32_t level_bits(const SequenceWriter* w) { return w->flags & kSequenceLevelBits; }


// BMP.
void bmp_fill(SequenceWriter* w, const FramebufferDevice* d) {
  DibImage* b = &w->record.bmp;
  b->mode = kDibSaveGiven;
  b->width = d->head.width;
  b->height = d->head.height;
  b->pixel_count = d->head.width * d->head.height;
  b->pixels = d->head.picture.words;
  b->given_run_coded = d->head.picture.form & kPictureRunCoded;
  b->aspect = uint32_t(d->aspect);
}
Status bmp_first(SequenceWriter* w, int fd, const FileHandler*) {
  w->record.bmp.fd = fd;
  return bmp_write(&w->record.bmp);
}
Status bmp_copy(SequenceWriter* w, int fd, const FileHandler*) {
  w->record.bmp.fd = fd;
  return bmp_rewrite(&w->record.bmp);
}
void bmp_release(SequenceWriter* w, const FileHandler*) { dib_release(&w->record.bmp); }

// Targa.
void tga_fill(SequenceWriter* w, const FramebufferDevice* d) {
  TgaImage* g = &w->record.tga;
  g->mode = kTgaEncodeGiven;
  std::free(g->output);
  g->output = nullptr;
  g->output_length = 0;
  g->width = d->head.width;
  g->height = d->head.height;
  g->pixel_count = int64_t(g->width) * g->height;
  g->pixels = d->head.picture.words;
  g->run_coded = d->head.picture.form & kPictureRunCoded;
  g->aspect = uint32_t(d->aspect);
  if (level_bits(w) == 0x30) {
    g->type = kTgaRunLength;
    g->depth = 0;
  } else if (level_bits(w) == 0x20) {
    g->type = 0;
    g->depth = 0;
  } else {
    g->type = kTgaTrueColour;
    g->depth = alpha_on(w) ? 32 : 24;
  }
}
// The header goes to the file; the pixel data stays in the output buffer for the caller.
Status tga_first(SequenceWriter* w, int fd, const FileHandler*) {
  TgaImage* g = &w->record.tga;
  g->fd = fd;
  return tga_encode(g);
}
Status tga_copy(SequenceWriter* w, int fd, const FileHandler*) {
  TgaImage* g = &w->record.tga;
  g->fd = fd;
  return tga_write_header(g) == STATUS_OK ? STATUS_OK : STATUS_IO;
}
const uint8_t* tga_bytes(const SequenceWriter* w, int64_t* length) {
  *length = w->record.tga.output_length;
  return w->record.tga.output;
}
void tga_release(SequenceWriter* w, const FileHandler*) {
  std::free(w->record.tga.output);
  w->record.tga.output = nullptr;
}

// TIFF.
void tiff_fill(SequenceWriter* w, const FramebufferDevice* d) {
  TiffCodec* c = &w->record.tiff;
  c->phase = kTiffEncodeGiven;
  c->flags = 0;
  if (level_bits(w) == 0x30) {
    c->preset_samples = 0;
    c->flags = kTiffPackBits;
  } else if (level_bits(w) == 0x20) {
    c->preset_samples = 0;
  } else {
    c->preset_samples = alpha_on(w) ? 4 : 3;
  }
  c->aspect = uint32_t(d->aspect);
  c->width = d->head.width;
  c->height = d->head.height;
  c->pixels = d->head.picture.words;
  c->run_coded = d->head.picture.form & kPictureRunCoded;
}
Status tiff_data_and_directory(TiffCodec* c) {
  if (fd_write_all(c->fd, c->samples_buffer, size_t(c->data_length)) != STATUS_OK) return STATUS_IO;
  return tiff_directory_write(c);
}
Status tiff_first(SequenceWriter* w, int fd, const FileHandler*) {
  TiffCodec* c = &w->record.tiff;
  c->fd = fd;
  if (Status status = tiff_encode(c); status != STATUS_OK) return status;
  return tiff_data_and_directory(c);
}
Status tiff_copy(SequenceWriter* w, int fd, const FileHandler*) {
  TiffCodec* c = &w->record.tiff;
  c->fd = fd;
  uint8_t head[8] = {'I', 'I', 42, 0};
  le32_write(head + 4, c->directory);
  if (fd_write_all(fd, head, sizeof head) != STATUS_OK) return STATUS_IO;
  return tiff_data_and_directory(c);
}
void tiff_release(SequenceWriter* w, const FileHandler*) {
  std::free(w->record.tiff.samples_buffer);
  w->record.tiff.samples_buffer = nullptr;
  pixmap_release(&w->record.tiff.pixmap);
}

// DPX.
void dpx_fill(SequenceWriter* w, const FramebufferDevice* d) {
  DpxState* s = &w->record.dpx;
  s->phase = kDpxBuildAndWrite;
  std::free(s->file_image);
  s->file_image = nullptr;
  s->aspect = uint32_t(d->aspect);
  s->kind = w->record.dpx_kind;
  s->width = d->head.width;
  s->height = d->head.height;
  s->pixel_count = int64_t(s->width) * s->height;
  s->pixels = d->head.picture.words;
  s->run_coded = d->head.picture.form & kPictureRunCoded;
  s->target = nullptr;
  s->scene = w->source.scene;
  s->xsheet = w->source.xsheet;
}
Status dpx_first(SequenceWriter* w, int fd, const FileHandler* encoder) {
  DpxState* s = &w->record.dpx;
  std::memcpy(s->path, w->request.name, kPathSize);
  return preset_encoder_run(encoder, s, &s->fd, &s->phase, fd, kDpxBuildAndWrite);
}
Status dpx_copy(SequenceWriter* w, int fd, const FileHandler*) {
  DpxState* s = &w->record.dpx;
  dpx_copy_stamp(s->file_image, w->request.name, w->line_frame);
  return fd_write_all(fd, s->file_image, size_t(s->file_length)) == STATUS_OK ? STATUS_OK : STATUS_IO;
}
void dpx_release(SequenceWriter* w, const FileHandler*) {
  DpxState* s = &w->record.dpx;
  std::free(s->file_image);
  s->file_image = nullptr;
  std::free(s->row_buffer);
  s->row_buffer = nullptr;
  pixmap_release(&s->pixmap);
}

// PNG.
void png_fill(SequenceWriter* w, const FramebufferDevice* d) {
  PngHandlerState* s = &w->record.png;
  s->flags = alpha_on(w) ? kPngPresetAlpha : 0;
  s->compression = uint32_t(w->record.quality);
  s->image.width = d->head.width;
  s->image.height = d->head.height;
  s->image.pixel_count = int64_t(d->head.width) * d->head.height;
  s->image.source = d->head.picture.words;
  s->image.flags = d->head.picture.form & kPictureRunCoded;
  s->image.aspect = uint32_t(d->aspect);
}
Status png_phase(SequenceWriter* w, int fd, const FileHandler* encoder, int32_t phase) {
  return preset_encoder_run(encoder, &w->record.png, &w->record.png.fd, &w->record.png.phase, fd, phase);
}
// Encoded a bounded band of rows a call: 102 while rows are left.
Status png_first(SequenceWriter* w, int fd, const FileHandler* encoder) {
  return png_phase(w, fd, encoder, kPngEncodeSteps);
}
Status png_copy(SequenceWriter* w, int fd, const FileHandler* encoder) {
  return png_phase(w, fd, encoder, kPngWriteFile);
}
void png_release(SequenceWriter* w, const FileHandler* encoder) {
  png_phase(w, -1, encoder, kPngRelease);
}

// JPEG.
void jpeg_fill(SequenceWriter* w, const FramebufferDevice* d) {
  JpegHandlerState* s = &w->record.jpeg;
  std::memset(s, 0, sizeof *s);
  s->quality = w->record.quality;
  s->aspect = uint32_t(d->aspect);
  s->width = d->head.width;
  s->height = d->head.height;
  s->src_pixels = d->head.picture.words;
  s->src_flags = (d->head.picture.form & kPictureRunCoded) ? kJpegSourceRunCoded : 0;
}
Status jpeg_phase(SequenceWriter* w, int fd, const FileHandler* encoder, int32_t phase) {
  return preset_encoder_run(encoder, &w->record.jpeg, &w->record.jpeg.fd, &w->record.jpeg.phase, fd, phase);
}
// The encoded file kept in its chain of blocks, written into the frame file.
Status jpeg_bytes_write(const SequenceWriter* w, int fd) {
  for (MemHandle h = w->record.jpeg.out_chain_head; h;) {
    const auto* block = static_cast<const uint32_t*>(mem4_translate(h));
    if (!block) return STATUS_NO_MEMORY;
    if (fd_write_all(fd, block + 2, block[1]) != STATUS_OK) return STATUS_IO;
    h = block[0];
  }
  return STATUS_OK;
}
// The picture is encoded into memory and kept: the copies of a held frame are the same bytes,
// written again without another encoding.
Status jpeg_first(SequenceWriter* w, int fd, const FileHandler* encoder) {
  if (Status status = jpeg_phase(w, -1, encoder, kJpegPhaseEncodeMemory)) return status;
  return jpeg_bytes_write(w, fd);
}
Status jpeg_copy(SequenceWriter* w, int fd, const FileHandler*) { return jpeg_bytes_write(w, fd); }
void jpeg_release(SequenceWriter* w, const FileHandler*) {
  mem4_chain_free(&w->record.jpeg.out_chain_head);
}

constexpr FrameFormat kBmp = {0, bmp_fill, bmp_first, bmp_copy, bmp_release, nullptr};
constexpr FrameFormat kTga = {0, tga_fill, tga_first, tga_copy, tga_release, tga_bytes};
constexpr FrameFormat kTiff = {0, tiff_fill, tiff_first, tiff_copy, tiff_release, nullptr};
constexpr FrameFormat kDpx = {make_tag("DPXA"), dpx_fill, dpx_first, dpx_copy, dpx_release, nullptr};
constexpr FrameFormat kPng = {make_tag("PNGA"), png_fill, png_first, png_copy, png_release, nullptr};
constexpr FrameFormat kJpeg = {make_tag("JPEG"), jpeg_fill, jpeg_first, jpeg_copy, jpeg_release, nullptr};

const FileHandler* encoder_find(Tag tag) {
  ClassRecord* record = nullptr;
  class_handler_find(tag, kHandlerBase, &record);
  return record ? static_cast<const FileHandler*>(record->descriptor) : nullptr;
}

// The other frames of a held picture as symbolic links to its first file. A link that cannot
// be made ends the loop with 1008: its frame would be missing from the folder.
Status held_links(SequenceWriter* w, uint32_t others) {
  char first[kPathSize];
  std::memcpy(first, w->request.name, kPathSize);
  for (uint32_t i = 0; i < others; ++i) {
    w->line_frame += 1;
    if (sequence_frame_name(w) != STATUS_OK) return STATUS_IO;
    if (file_request_path(&w->request, kRequestJoin) != STATUS_OK ||
        symlink_replace(first, w->request.name) != STATUS_OK) {
      std::memcpy(w->request.name, first, kPathSize);
      return STATUS_IO;
    }
    std::memcpy(w->request.name, first, kPathSize);
  }
  return STATUS_OK;
}

// The encoded bytes a format leaves to its caller, written whole after what `written` wrote.
Status bytes_after(const SequenceWriter* w, const FrameFormat& format, int fd, Status written) {
  if (written != STATUS_OK || !format.bytes) return written;
  int64_t length = 0;
  const uint8_t* data = format.bytes(w, &length);
  return fd_write_all(fd, data, size_t(length)) == STATUS_OK ? STATUS_OK : STATUS_IO;
}

// The first file of a picture encoded and written whole, in one call.
Status first_whole(SequenceWriter* w, const FrameFormat& format, int fd, const FileHandler* encoder) {
  Status status;
  while ((status = format.first(w, fd, encoder)) == STATUS_CONTINUE) {
  }
  return bytes_after(w, format, fd, status);
}

// The next frame file of a held picture, a copy of the first one, written whole.
Status copy_write(SequenceWriter* w, const FrameFormat& format, const FileHandler* encoder) {
  w->line_frame += 1;
  const int fd = sequence_list_next_file(w);
  if (fd < 0) return STATUS_IO;
  return sequence_frame_close(w, fd, bytes_after(w, format, fd, format.copy(w, fd, encoder)));
}

const FrameFormat& format_of(int32_t kind) {
  switch (kind) {
    case kSequenceBmp: return kBmp;
    case kSequenceTga: return kTga;
    case kSequenceTif: return kTiff;
    case kSequenceJpeg: return kJpeg;
    case kSequencePng: return kPng;
    default: return kDpx;
  }
}

// The encoder of a format whose buffers are kept for its copies: found when its first file was.
const FileHandler* kept_encoder(const FrameFormat& format) {
  return format.encoder ? encoder_find(format.encoder) : nullptr;
}

Status frame_write(SequenceWriter* w, const FrameFormat& format) {
  CompositorContext* c = &w->context;
  if (c->flags & kContextOutOfMemory) return STATUS_NO_MEMORY;
  const FileHandler* encoder = nullptr;
  if (format.encoder) {
    encoder = encoder_find(format.encoder);
    if (!encoder) return STATUS_DENIED;
  }
  format.fill(w, c->output);
  const bool clapper = c->flags & kContextClapFrame;
  w->line_frame = clapper ? 0 : c->frame + 1;
  int fd = sequence_list_next_file(w);
  if (fd < 0) {
    format.release(w, encoder);
    return STATUS_IO;
  }
  const uint32_t hold = clapper ? 1 : c->hold;
  if (!(w->flags & kSequenceFilePass)) {
    // The frame itself is encoded and written by sequence_frame_step over the next steps; the
    // device's picture stays as it is until then, as nothing is composed before.
    w->frame_fd = fd;
    w->frame_hold = hold;
    w->frame_copy = false;
    w->frame_stage = kStageEncode;
    return STATUS_OK;
  }
  // The passes of File cells come several to a step, each into the same record: written whole.
  Status status = sequence_frame_close(w, fd, first_whole(w, format, fd, encoder));
  if (status == STATUS_OK && hold > 1) {
    if (w->flags & kSequenceCopies) {
      for (uint32_t i = 1; i < hold && status == STATUS_OK; ++i) status = copy_write(w, format, encoder);
    } else if (w->flags & kSequenceLinks) {
      status = held_links(w, hold - 1);
    }
  }
  format.release(w, encoder);
  return status;
}

// Ends the pending work with a failure: the file begun is removed, the encoded picture
// released. Answers the status.
Status pending_failed(SequenceWriter* w, const FrameFormat& format, const FileHandler* encoder,
                      Status status) {
  if (w->frame_stage != 0) sequence_frame_close(w, w->frame_fd, status);
  w->frame_stage = 0;
  w->frame_fd = -1;
  w->copies_left = 0;
  format.release(w, encoder);
  return status;
}

// The pending frame file is whole: it takes its name, and after the frame's first file the
// held-frame rule applies (copies from the next step on, or links now); the encoded picture is
// released after the last file.
Status file_whole(SequenceWriter* w, const FrameFormat& format, const FileHandler* encoder) {
  const int fd = w->frame_fd;
  w->frame_stage = 0;
  w->frame_fd = -1;
  Status status = sequence_frame_close(w, fd, STATUS_OK);
  if (status != STATUS_OK) {
    w->copies_left = 0;
    format.release(w, encoder);
    return status;
  }
  if (!w->frame_copy && w->frame_hold > 1) {
    if (w->flags & kSequenceCopies) {
      w->copies_left = w->frame_hold - 1;
      return STATUS_OK;
    }
    if (w->flags & kSequenceLinks) status = held_links(w, w->frame_hold - 1);
  }
  if (w->copies_left == 0) format.release(w, encoder);
  return status;
}

Status frame_callback(void* writer, int32_t message, const FrameFormat& format) {
  if (message != kFbRender) return STATUS_OK;
  return frame_write(static_cast<SequenceWriter*>(writer), format);
}

}  // namespace

bool sequence_frame_pending(const SequenceWriter* w) { return w->frame_stage != 0 || w->copies_left != 0; }

Status sequence_frame_step(SequenceWriter* w) {
  if (!sequence_frame_pending(w)) return STATUS_OK;
  const FrameFormat& format = format_of(w->kind);
  const FileHandler* encoder = kept_encoder(format);
  if (w->frame_stage == 0) {
    // The next copy of the held frame: begun here, its bytes written from the next step.
    w->copies_left -= 1;
    w->line_frame += 1;
    const int fd = sequence_list_next_file(w);
    if (fd < 0) return pending_failed(w, format, encoder, STATUS_IO);
    w->frame_fd = fd;
    w->frame_copy = true;
    w->frame_stage = kStageBytes;
    w->frame_written = 0;
    const Status status = format.copy(w, fd, encoder);
    return status == STATUS_OK ? STATUS_OK : pending_failed(w, format, encoder, status);
  }
  if (w->frame_stage == kStageEncode) {
    const Status status = format.first(w, w->frame_fd, encoder);
    if (status == STATUS_CONTINUE) return STATUS_OK;
    if (status != STATUS_OK) return pending_failed(w, format, encoder, status);
    w->frame_stage = kStageBytes;
    w->frame_written = 0;
    if (format.bytes) return STATUS_OK;
  }
  if (format.bytes) {
    int64_t length = 0;
    const uint8_t* data = format.bytes(w, &length);
    const int64_t piece = std::min(kSequencePieceBytes, length - w->frame_written);
    if (piece > 0 && fd_write_all(w->frame_fd, data + w->frame_written, size_t(piece)) != STATUS_OK)
      return pending_failed(w, format, encoder, STATUS_IO);
    w->frame_written += piece;
    // The disk takes each piece while the next steps run: the wait here is for the pieces
    // before, and the file's sync when it is whole finds little left to write.
    sync_file_range(w->frame_fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE);
    if (w->frame_written < length) return STATUS_OK;
  }
  return file_whole(w, format, encoder);
}

void sequence_frame_drop(SequenceWriter* w) {
  if (!sequence_frame_pending(w)) return;
  const FrameFormat& format = format_of(w->kind);
  pending_failed(w, format, kept_encoder(format), STATUS_FAILED);
}

Status sequence_frame_bmp(void* w, int32_t message, int64_t) { return frame_callback(w, message, kBmp); }
Status sequence_frame_tga(void* w, int32_t message, int64_t) { return frame_callback(w, message, kTga); }
Status sequence_frame_tiff(void* w, int32_t message, int64_t) { return frame_callback(w, message, kTiff); }
Status sequence_frame_dpx(void* w, int32_t message, int64_t) { return frame_callback(w, message, kDpx); }
Status sequence_frame_png(void* w, int32_t message, int64_t) { return frame_callback(w, message, kPng); }
Status sequence_frame_jpeg(void* w, int32_t message, int64_t) { return frame_callback(w, message, kJpeg); }
