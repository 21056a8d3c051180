// Test support for whole frames: a compositor test whose context hands its finished frames to
// a recording output device (the frame expanded to raw words) and draws every layer from its
// full picture.
#pragma once
#include <vector>

#include "display/display_framebuffer.h"
#include "image/run_coded_image.h"
#include "renderer/compositor_step.h"
#include "renderer/frame_pipeline.h"
#include "renderer/pixel16.h"
#include "tests/compositor/compositor_fixture.h"

class RenderFrame : public CompositorTest {
 public:
  // Stores a raw picture as the item's picture data record of the sublayer.
  void picture_data(ObjectId id, std::vector<uint32_t> raw, int32_t w, int32_t h, uint8_t sublayer = 0) {
    store_picture_data(id, std::move(raw), w, h, uint8_t(sublayer << 3));
  }
  AttributeRecord* data_record(ObjectId id) {
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    for (MemHandle h = head->next; h; h = attribute_record(h)->next)
      if (attribute_record(h)->tag == 'F') return attribute_record(h);
    return nullptr;
  }
  // The device: a finished frame is kept raw (a frame in 16-bit pixels in shown16); a size
  // query (1007) answers size_answer, writing size_words into the exchange word when that is 10.
  static Status device_control(void* target, int32_t code, int64_t) {
    auto* self = static_cast<RenderFrame*>(target);
    FramebufferDevice* d = self->context.output;
    if (code == kFbCacheLargest) {
      self->size_queries.push_back(fb_exchange(d));
      if (self->size_answer == 10) fb_exchange(d) = self->size_words;
      return self->size_answer;
    }
    if (code == kFbRender) {
      const int64_t n = int64_t(d->head.width) * d->head.height;
      if (d->head.picture.form == kPicturePixel16) {
        const auto* pixels = reinterpret_cast<const Pixel16*>(d->head.picture.words);
        self->shown16.assign(pixels, pixels + n);
        self->shown.clear();
      } else {
        self->shown.assign(d->head.picture.words, d->head.picture.words + n);
        expand_runs(self->shown.data(), d->head.width, d->head.height);
        self->shown16.clear();
      }
      self->frames += 1;
    }
    return STATUS_OK;
  }
  void begin(int32_t w, int32_t h) {
    start(w, h);
    context.render_callback = nullptr;
    context.output->head.control = device_control;
    context.output->head.target = this;
    context.flags |= kContextSwapProxies;  // every layer draws its full picture, never a proxy
  }
  // One entry of one level showing a uniform picture for the frames, the context begun.
  void uniform_layer(const char* name, int32_t w, int32_t h, uint32_t colour, uint32_t length) {
    ObjectId id = picture(name, uint16_t(w), uint16_t(h), 43690);
    picture_data(id, std::vector<uint32_t>(size_t(w * h), colour), w, h);
    expose(0, {{length, id}});
    entry(0, 0, length);
    begin(w, h);
  }
  // Steps the context until the device has been handed one more frame; answers the last status.
  Status next_picture() {
    const int before = frames;
    Status status = STATUS_CONTINUE;
    while (frames == before && (status = compositor_step(&context)) == STATUS_CONTINUE) {
    }
    return status;
  }
  // Steps the context to its end; answers every picture the device was handed, in order.
  std::vector<std::vector<uint32_t>> every_picture() {
    std::vector<std::vector<uint32_t>> seen;
    auto keep = [&] {
      if (!shown.empty()) seen.push_back(shown), shown.clear();
    };
    while (compositor_step(&context) == STATUS_CONTINUE) keep();
    keep();
    return seen;
  }
  // A remap item ('X') of w x h whose table, a running index starting at 1, moves every pixel
  // one place to the left.
  ObjectId remap_item(const char* name, int32_t w, int32_t h) {
    ObjectId id = picture(name, uint16_t(w), uint16_t(h), 43690);
    picture_data(id, std::vector<uint32_t>(size_t(w * h), 0xFF000001), w, h);
    object_head(object_slot_find(scene, id))->tag = 'X';
    return id;
  }
  std::vector<uint32_t> shown;
  std::vector<Pixel16> shown16;
  std::vector<int32_t> size_queries;
  Status size_answer = 0;
  int32_t size_words = 0;
  int frames = 0;
};

