// The JPEG handler's slots: probing, the decode stepped by blocks with progress, the damaged-file
// path, and the save that renders the item and encodes it.
#include "codecs/jpeg_handler.h"

#include <cstdlib>
#include <cstring>

#include "codecs/jpeg_encoder.h"
#include "codecs/picture_store.h"
#include "files/load_refusal.h"
#include "foundation/log.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "scene/attribute_chain.h"

namespace {


// Scales done to 0..255. Large totals are first divided by 1024 so that the product fits 32 bits:
// 150000 of 300000 becomes 146 * 255 / 292 = 127. Smaller totals keep their precision and multiply
// in 64 bits.
uint8_t progress_of(uint32_t done, uint32_t total) {
  if (total == 0) return 0;
  if (total > 100000) return uint8_t((done / 1024) * 255 / (total / 1024));
  return uint8_t(uint64_t(done) * 255 / total);
}

// The decoded picture, cut to its size; its run-coding, packing and encoding follow in steps.
Status store_begin(JpegHandlerState* s) {
  JpegState* d = s->decoder;
  const int32_t w = d->width, h = d->height;
  // Closes up rows that are frame_width pixels apart to width pixels, in place. Row 0 already lies
  // right. Going downwards, each row moves to a lower address, so no later row is overwritten
  // before it is read; a row can overlap its own old place, hence memmove.
  if (d->frame_width != w) {
    for (int32_t y = 1; y < h; ++y)
      std::memmove(d->pixels + int64_t(y) * w, d->pixels + int64_t(y) * d->frame_width,
                   size_t(w) * 4);
  }
  const StoreImage image{d->pixels, w, h, int64_t(w) * h, 1, nullptr};
  return stepped_picture_store_begin(&s->store, image, s->item, nullptr, 0, 0, d->aspect);
}

// Repeats jpeg_decode until enough blocks are done for one call or decoding ends, then either
// starts storing the picture, salvages a damaged one or gives the error back.
Status load_step(FileTransfer* t, JpegHandlerState* s) {
  JpegState* d = s->decoder;
  const uint32_t start = d->work_done;
  for (;;) {
    // Read before the call, so that an error can be traced to the phase it arose in, whatever
    // phase jpeg_decode leaves behind.
    const int32_t phase_before = d->phase;
    Status status = jpeg_decode(d);
    if (status == STATUS_CONTINUE) {
      // A scan step covers up to 512 units, so one full step of a single-component scan already
      // passes the limit of 510. Steps that add few blocks go round again without returning.
      if (d->work_done - start > kJpegStepBlocks) {
        t->progress = progress_of(d->work_done, d->work_total);
        return STATUS_CONTINUE;
      }
      continue;
    }
    if (status == STATUS_OK) {
      t->progress = 255;
      return store_begin(s);
    }
    // Lack of memory says nothing about the file, so it must not reach the salvage below and mark
    // the file as damaged.
    if (status == STATUS_NO_MEMORY) return status;
    if (d->refused_text) return transfer_refuse(t, d->refused_text, status);
    // Only an error inside a scan with at least one block decoded leaves something worth showing;
    // errors in the headers are returned as they are.
    if (phase_before == kJpegPhaseScan && d->work_done > 0) {
      log_remark("JPG: damaged file");
      // Fills the blocks a sequential scan did not reach, or transforms the progressive
      // coefficients read so far, and makes the pixels store_begin needs.
      status = jpeg_finish_picture(d);
      // Told to the user once the load ends, when the picture was stored.
      t->damaged = status == STATUS_OK;
      t->progress = 255;
      return status == STATUS_OK ? store_begin(s) : status;
    }
    return status;
  }
}

// Renders the item through s->pixmap and notes the pixels and size for the encoder. jpeg_main
// keeps the pixmap until the last encoding step is over.
Status save_render(JpegHandlerState* s) {
  RenderedPicture picture;
  Status status = picture_render_for_writer(&s->pixmap, s->item, s->target, s->frame_size_word,
                                            level_background(s->target, kPictureIoWhiteBackground), &picture);
  if (status != STATUS_OK) return status;
  s->src_pixels = picture.pixels;
  s->width = picture.width;
  s->height = picture.height;
  s->aspect = picture.aspect;
  return STATUS_OK;
}

// Encodes a direct caller's pixels into its file or into memory in one call.
Status encode_preset(FileTransfer* t, JpegHandlerState* s) {
  if (s->src_flags & kJpegSourceRunCoded) {
    expand_runs(s->src_pixels, s->width, s->height);
    // The pixels are now plain. Clearing the flag keeps a later phase 7 call on the same record
    // from expanding them a second time.
    s->src_flags &= ~kJpegSourceRunCoded;
  }
  const bool memory = s->phase == kJpegPhaseEncodeMemory;
  // Starts a new chain; a chain from an earlier call has to be freed by the caller beforehand, as
  // its head is lost here.
  if (memory) s->out_chain_head = 0;
  JpegSink sink{memory ? -1 : s->fd, nullptr, 0, 0, memory ? &s->out_chain_head : nullptr};
  Status status =
      s->phase == kJpegPhaseEncodeAgain
          ? jpeg_encode_again(s->src_pixels, s->width, s->height, s->aspect, &s->setup, &sink)
          : jpeg_encode(s->src_pixels, s->width, s->height, s->quality, s->aspect,
                        kJpegEncodeDetectGrey, &sink, &s->setup);
  t->progress = 255;
  s->out_total = uint32_t(sink.size);
  // A partial chain is released here, so the caller has a chain to free only after success.
  if (memory && status != STATUS_OK) mem4_chain_free(&s->out_chain_head);
  return status;
}

}  // namespace

HandlerOptions jpeg_handler_options;
const FileHandler kJpegHandler = {jpeg_create,      jpeg_destroy,      jpeg_probe,
                                  jpeg_main,        nullptr,           make_tag("JPEG"),
                                  kJpegCapabilities, "jpg/jpeg/jfif",  nullptr,
                                  &jpeg_handler_options};

int32_t jpeg_probe(FileTransfer* t) {
  if (!t) return 880;
  const uint8_t* h = t->head;
  if (h[0] != 0xFF || h[1] != 0xD8) return 0;
  // A segment length above 4, high byte first, leaves room for more than the length field and two
  // bytes; the usual 00 10 passes through h[5] = 16. Any other start with FF D8 still scores 999.
  const bool jfif = h[2] == 0xFF && h[3] == 0xE0 && (h[4] != 0 || h[5] > 4) &&
                    std::memcmp(h + 6, "JFIF", 4) == 0;
  return jfif ? 1000 : 999;
}

Status jpeg_create(FileTransfer* t) {
  // Stays null if anything below fails, so jpeg_destroy then finds nothing to do.
  t->state = nullptr;
  AttributeRecord* item = nullptr;
  if (Status status = picture_transfer_check(t, &item)) return status;
  const bool load = t->flags & kFileReads;
  // Zeroed memory matters: jpeg_main and jpeg_destroy test or pass on the decoder, encoder and
  // store before a load or save has set them.
  auto* s = static_cast<JpegHandlerState*>(std::calloc(1, sizeof(JpegHandlerState)));
  if (!s) return STATUS_NO_MEMORY;
  s->fd = t->file;
  s->item = item;
  pixmap_init(&s->pixmap);
  if (load) {
    s->decoder = jpeg_state_new(t->file);
    if (!s->decoder) {
      std::free(s);
      return STATUS_NO_MEMORY;
    }
    // The head was read already: the decoder starts with its 12 bytes, then reads on.
    std::memcpy(s->decoder->buffer, t->head, sizeof t->head);
    s->decoder->cursor = s->decoder->buffer;
    s->decoder->avail = sizeof t->head;
    s->phase = kJpegPhaseHeaders;
  } else {
    s->phase = kJpegPhaseSaveRender;
    s->quality = t->quality_word & 0xFF;
    s->target = t->context;
    s->frame_size_word = t->frame_size_word;
  }
  t->state = s;
  return STATUS_OK;
}

// Each call does one step, chosen by the handler's phase. A save goes from rendering to encoding
// to done or failed, a direct writer's phase runs to its end at once, and a load decodes first and
// then stores.
Status jpeg_main(FileTransfer* t) {
  auto* s = static_cast<JpegHandlerState*>(t->state);
  if (!s) return STATUS_DENIED;
  if (s->phase == kJpegPhaseSaveRender) {
    Status status = save_render(s);
    if (status == STATUS_OK) {
      // The sink lives in the record because later calls of jpeg_encoder_step go on writing
      // through it; a local one would be gone by then.
      s->sink = JpegSink{s->fd, nullptr, 0, 0, nullptr};
      s->encoder = jpeg_encoder_begin(s->src_pixels, s->width, s->height, s->quality, s->aspect,
                                      kJpegEncodeDetectGrey, &s->sink, &status);
    }
    if (status != STATUS_OK) {
      pixmap_release(&s->pixmap);
      // In this phase a further call matches no save branch, finds no decoder and gets
      // STATUS_DENIED.
      s->phase = kJpegPhaseFailed;
      return status;
    }
    s->phase = kJpegPhaseSaveEncode;
    t->progress = 0;
    return STATUS_CONTINUE;
  }
  if (s->phase == kJpegPhaseSaveEncode) {
    Status status = jpeg_encoder_step(s->encoder, kJpegSaveStepMcus);
    t->progress = uint8_t(jpeg_encoder_progress(s->encoder));
    if (status == STATUS_CONTINUE) return status;
    // Success and failure both end here. The pointer is cleared so that jpeg_destroy does not free
    // the encoder again.
    jpeg_encoder_free(s->encoder);
    s->encoder = nullptr;
    pixmap_release(&s->pixmap);
    s->phase = status == STATUS_OK ? kJpegPhaseDone : kJpegPhaseFailed;
    t->progress = 255;
    return status;
  }
  // Relies on phases 5, 6 and 7 being consecutive.
  if (s->phase >= kJpegPhaseEncodeFile && s->phase <= kJpegPhaseEncodeAgain) {
    return encode_preset(t, s);
  }
  // Has to come before the decoder's phase is tested: while the picture is being stored the
  // decoder is already done, and the test below would refuse the call.
  if (s->store.active) return stepped_picture_store_step(&s->store);
  if (!s->decoder || s->decoder->phase == kJpegPhaseDone ||
      s->decoder->phase == kJpegPhaseFailed) {
    return STATUS_DENIED;
  }
  return load_step(t, s);
}

// Ends a load or save at any stage. It frees the record itself, so it suits only records
// jpeg_create allocated; clearing t->state makes a second call harmless. The file descriptor is
// not closed here.
Status jpeg_destroy(FileTransfer* t) {
  auto* s = static_cast<JpegHandlerState*>(t->state);
  if (!s) return STATUS_OK;
  if (s->decoder) jpeg_state_free(s->decoder);
  stepped_picture_store_end(&s->store);
  jpeg_encoder_free(s->encoder);
  pixmap_release(&s->pixmap);
  std::free(s);
  t->state = nullptr;
  return STATUS_OK;
}
