// The passes of an entry with the 16-bit renderer installed on the context (a stand-in for its
// column rendering, the renderer's own whole-frame passes): Multi exposures walked at spread
// field shifts, a layer the renderer leaves pending, the frame-contents lists and frames kept in
// 16-bit pixels.
#include <gtest/gtest.h>

#include <vector>

#include "compositor/compositor_flags.h"
#include "compositor/pass_flags.h"
#include "renderer/frame_pipeline.h"
#include "renderer/pixel16.h"
#include "tests/compositor/render_fixture.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000;

uint16_t wide(uint32_t byte) { return uint16_t(byte * 257); }

}  // namespace

// A 16-bit renderer stand-in: fills the target with a grey of the first layer's field shift in
// use (opaque), records the group and shift of every call, and, when asked, leaves the second
// layer pending and draws it alone in red over the left half.
struct FakeRenderer {
  struct Call {
    int32_t group;
    uint16_t shift;
    uint32_t pass_flags;
    ColumnLayer* pending;
  };
  std::vector<Call> calls;
  bool leave_pending = false;
  uint32_t answer_bits = 0;  // added to every answer
  static inline FakeRenderer* current = nullptr;

  static uint32_t slot(CompositorContext* context, CompositorEntry* entry, PixelMap* target, uint32_t,
                       int32_t width, int32_t height, uint32_t, uint32_t pass_flags, int32_t group, uint32_t) {
    FakeRenderer* self = current;
    auto* frame = reinterpret_cast<Pixel16*>(target->buffer);
    const int64_t n = int64_t(width) * height;
    self->calls.push_back({group, entry->layers->field_shift, pass_flags, context->pending_layer});
    if (pass_flags & kPassPendingLayer) {
      for (int64_t i = 0; i < n; ++i)
        frame[i] = i % width < width / 2 ? Pixel16{65535, 65535, 0, 0} : Pixel16{0, 0, 0, 0};
      return pass_flags | kPassTargetFilled | kPassPendingLayer;
    }
    const uint16_t v = entry->layers->field_shift;
    for (int64_t i = 0; i < n; ++i) frame[i] = Pixel16{65535, v, v, v};
    if (self->leave_pending) context->pending_layer = entry->layers->next;
    return pass_flags | kPassTargetFilled | self->answer_bits;
  }
};

class Renderer16 : public RenderFrame {
 public:
  static constexpr int32_t W = 8, H = 2;
  void SetUp() override {
    RenderFrame::SetUp();
    FakeRenderer::current = &fake;
  }
  void TearDown() override {
    context.renderer = nullptr;
    context.flags &= ~kContextRenderer16;
    RenderFrame::TearDown();
  }
  // The stand-in in the context's slot, over the renderer's own whole-frame passes.
  void install() {
    context.renderer = FakeRenderer::slot;
    context.flags |= kContextRenderer16;
    context.grain_amplitude = 0;
  }
  // Two picture levels in the group, the first with a field shift of shift_byte / 255 frame.
  void shifted_group(uint32_t group, uint32_t shift_byte, uint32_t exposures) {
    ObjectId a = picture("shiftedlayer", W, H, 43690), b = picture("secondlayers", W, H, 43690);
    picture_data(a, std::vector<uint32_t>(W * H, 0xFF808080), W, H);
    picture_data(b, std::vector<uint32_t>(W * H, 0xFF808080), W, H);
    expose(0, {{2, a}});
    expose(1, {{2, b}});
    level(0)->groups[0] |= 1u << group;
    expose(2, {{2, effect_cell(kCross, 255, 255, group)}});
    expose(3, {{2, effect_cell(kFraction, shift_byte, shift_byte, group)}});
    expose(4, {{2, effect_cell(kMulti, exposures, exposures, group)}});
  }
  // Two grey picture levels of the given names in one entry of two frames, the context begun.
  void two_layers(const char* first, const char* second) {
    ObjectId a = picture(first, W, H, 43690), b = picture(second, W, H, 43690);
    picture_data(a, std::vector<uint32_t>(W * H, 0xFF808080), W, H);
    picture_data(b, std::vector<uint32_t>(W * H, 0xFF808080), W, H);
    expose(0, {{2, a}});
    expose(1, {{2, b}});
    entry(0, 0, 2);
    begin(W, H);
  }
  FakeRenderer fake;
};

// Four exposures of a layer shifted by s: walks at s, then 0, s/3 and 2s/3, averaged; the
// shift in use is put back afterwards.
TEST_F(Renderer16, MultiExposuresAverageWalksWithShiftsSpreadEvenly) {
  constexpr uint32_t kGroup = 9, kShiftByte = 240;
  shifted_group(kGroup, kShiftByte, 4);
  entry(0, 0, 2);
  begin(W, H);
  install();
  next_picture();
  const uint16_t s = wide(kShiftByte);
  ASSERT_EQ(fake.calls.size(), 4u);
  const uint16_t want[4] = {s, 0, uint16_t(s / 3), uint16_t(2 * s / 3)};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(fake.calls[k].shift, want[k]) << "walk " << k;
    EXPECT_EQ(fake.calls[k].group, int32_t(kGroup));
    EXPECT_TRUE(fake.calls[k].pass_flags & kPassGroup);
  }
  EXPECT_EQ(entries[0]->layers->field_shift, s) << "the shift in use is put back";
  ASSERT_EQ(shown.size(), size_t(W * H));
  const double mean = (double(s) + 0 + s / 3 + 2 * s / 3) / 4 / 257;
  EXPECT_NEAR(double(shown[3] & 0xFF), mean, 2.0);
  EXPECT_EQ(shown[3] >> 24, 255u);
}

TEST_F(Renderer16, ALayerLeftPendingIsDrawnAloneOverTheFrame) {
  constexpr int32_t kW = W;
  two_layers("framelayer", "pendinglayers");
  install();
  fake.leave_pending = true;
  next_picture();
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_FALSE(fake.calls[0].pass_flags & kPassPendingLayer);
  EXPECT_TRUE(fake.calls[1].pass_flags & kPassPendingLayer);
  EXPECT_EQ(fake.calls[1].pending, entries[0]->layers->next) << "the layer stands in the field for the call";
  EXPECT_EQ(context.pending_layer, nullptr) << "cleared by the renderer's answer";
  ASSERT_EQ(shown.size(), size_t(kW * H));
  EXPECT_EQ(shown[1], kRed) << "the pending layer over the frame";
  EXPECT_EQ(shown[kW - 1], 0xFF000000u) << "the frame (shift 0 draws black) where it is transparent";
}

// The frame-contents lists name the entry's scene, then every layer in walk order (its
// picture's name, "" for an empty cell) with a record pointing at the layer, whether the layer
// walk or the 16-bit renderer drew the layers; a renderer answering with a group result lists
// the entry alone.
TEST_F(Renderer16, FrameContentsListNameTheEntryAndEveryLayer) {
  two_layers("firstpicture", "secondpicture");
  constexpr int kCapacity = 16;
  const char* names[kCapacity];
  uint8_t records[kCapacity * 32];
  context.layer_names = names;
  context.layer_records = records;
  context.layer_list_capacity = kCapacity;
  const struct Case {
    const char* what;
    bool renderer;
    uint32_t answer_bits;
    bool layers_listed;
  } cases[] = {{"layer walk", false, 0, true},
               {"16-bit renderer", true, 0, true},
               {"renderer's group result", true, kPassGroupResult, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.renderer) install();
    fake.answer_bits = c.answer_bits;
    for (ColumnLayer* layer = entries[0]->layers; layer; layer = layer->next) layer->layer_flags &= ~kLayerListed;
    std::fill(names, names + kCapacity, "unwritten");
    if (&c != cases) context.state = kStateRewind;
    next_picture();
    const SceneRecord* scene = entries[0]->xsheet->scene;
    EXPECT_STREQ(names[0], scene->name ? scene->name : "?");
    int listed = 1;
    if (c.layers_listed) {
      EXPECT_STREQ(names[1], "firstpicture");
      EXPECT_STREQ(names[2], "secondpicture");
      for (ColumnLayer* layer = entries[0]->layers; layer && listed < kCapacity - 1; layer = layer->next, ++listed) {
        const void* object = nullptr;
        std::memcpy(&object, records + 32 * listed, sizeof object);
        EXPECT_EQ(object, layer) << "record " << listed;
        EXPECT_TRUE(layer->layer_flags & kLayerListed) << "layer " << listed;
        if (listed > 2) EXPECT_STREQ(names[listed], "") << "an empty cell";
      }
    } else {
      EXPECT_FALSE(entries[0]->layers->layer_flags & kLayerListed);
    }
    EXPECT_EQ(names[listed], nullptr) << "the lists end with a null name";
  }
  // Drawing nothing, the layers are listed by the layer walk and the renderer is not asked.
  fake.calls.clear();
  fake.answer_bits = 0;
  std::fill(names, names + kCapacity, "unwritten");
  context.flags |= kContextComposeNothing;
  context.frame = 0;
  EXPECT_EQ(render_frame(&context), STATUS_OK);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_STREQ(names[1], "firstpicture");
  EXPECT_STREQ(names[2], "secondpicture");
}

// A frame kept in 16-bit pixels reaches the device as it is: no packing, no colour correction,
// and the keep flag stays; a frame finished in 32-bit pixels clears it.
TEST_F(Renderer16, AFrameKeptInSixteenBitPixelsGoesToTheDeviceUnpacked) {
  shifted_group(9, 120, 0);
  entry(0, 0, 2);
  begin(W, H);
  install();
  context.flags |= kContextKeep16;
  context.display_type = 0;
  next_picture();
  ASSERT_EQ(shown16.size(), size_t(W * H));
  EXPECT_EQ(shown16[5].r, wide(120));
  EXPECT_EQ(shown16[5].a, 65535);
  EXPECT_TRUE(context.flags & kContextKeep16);
  context.flags &= ~kContextRenderer16;
  context.state = kStateRewind;
  next_picture();
  EXPECT_EQ(shown.size(), size_t(W * H));
  EXPECT_FALSE(context.flags & kContextKeep16) << "a 32-bit frame clears the keep flag";
}

