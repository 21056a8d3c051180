// The overlay and rendering options of a movie save request as the compositor context gets them.
#include "codecs/timeline_options.h"

#include <gtest/gtest.h>

#include <memory>

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"

namespace {

// Each row compares the complete flag words, so a stray bit fails as well as a missing one. The
// quality word carries the level from bit 14 up and the stereo mode from bit 10: 2 << 14 | 5 << 10
// is best quality in mode 5. The odd-field bit 0x8 appears only together with interlacing, as 0xA.
TEST(TimelineOptions, RequestFlagsAndQualityMapOntoTheContext) {
  const struct {
    const char* what;
    uint32_t request;
    int32_t quality;
    uint32_t flags, flags2;
    int32_t stereo;
  } cases[] = {
      {"nothing", 0, 255, 0, 0, 0},
      {"counter: frames", kRequestCounter, 0, kContextInfoText, 0x1000, 0},
      {"counter: time code", kRequestCounterKind, 0, kContextInfoText, 0x6000, 0},
      {"counter: both", kRequestCounter | kRequestCounterKind, 0, kContextInfoText, 0x7000, 0},
      {"safety frames and waveform", kRequestSafetyFrames | kRequestWaveform, 0,
       kContextSafeArea | kContextWaveform, 0, 0},
      {"fields, even first", kRequestInterlaced, 0, 0, 0x2, 0},
      {"fields, odd first", kRequestInterlaced | kRequestOddFieldFirst, 0, 0, 0xA, 0},
      {"odd first alone does nothing", kRequestOddFieldFirst, 0, 0, 0, 0},
      {"letterbox", kRequestLetterbox, 0, kContextFit, 0, 0},
      {"better", 0, 1 << 14, 0, kContext2SuperWidth, 0},
      {"best, stereo mode 5", 0, 2 << 14 | 5 << 10, 0, kContext2SuperWidth | kContext2SuperHeight,
       5},
  };
  for (const auto& c : cases) {
    // A new zeroed context for each row keeps bits of an earlier row out of the comparison.
    auto context = std::make_unique<CompositorContext>();
    CompositorEntry entry{};
    entry.flags = kEntryExplicitSize | kEntryBackgroundKnown | 0x1;
    EXPECT_FALSE(timeline_context_options(context.get(), &entry, c.request, c.quality)) << c.what;
    EXPECT_EQ(context->flags, c.flags) << c.what;
    EXPECT_EQ(context->flags2, c.flags2) << c.what;
    EXPECT_EQ(context->stereo_mode, c.stereo) << c.what;
    // Letterbox fits the picture itself, so the entry loses its explicit size and known
    // background; the unrelated bit 0x1 must survive in each row.
    const uint64_t kept = c.request & kRequestLetterbox ? 0x1 : kEntryExplicitSize | kEntryBackgroundKnown | 0x1;
    EXPECT_EQ(entry.flags, kept) << c.what;
  }
}

}  // namespace
