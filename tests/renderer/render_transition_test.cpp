// Transitions between rendered frames: the fill, the fade rules with and without a background,
// ease and the focus curve, overlap and underlap, thread independence, and the plain cross-fade
// against ffmpeg's xfade=fade.
#include <gtest/gtest.h>

#include "renderer/render_transition.h"

#include <string>
#include <vector>

#include "tests/renderer/test_pictures.h"
#include "tests/support/image_tools.h"

namespace {

using Frame = std::vector<Pixel16>;

// The transition works in place: the result is left in b, and a is written too, as FadeRules shows
// when it finds A's alpha cleared. Both frames must hold at least w * h pixels. Only a may be
// null, which selects the fill.
void transition(Frame* a, Frame* b, int w, int h, uint32_t d, uint32_t code, uint32_t background = 0) {
  CompositorContext context{};
  render_transition(&context, a ? a->data() : nullptr, b->data(), nullptr, nullptr, w, h, 0, d, code, background, 0);
}

TEST(Transition, FillWithoutIncomingFrame) {
  Frame b(6, Pixel16{1, 2, 3, 4});
  transition(nullptr, &b, 3, 2, 0, 0, 0);
  for (const Pixel16& p : b) EXPECT_EQ(p.a | p.r | p.g | p.b, 0);
  // The background holds alpha, red, green and blue from the top byte down, and a byte v widens to
  // v * 257: 0x80 becomes 32896, 0xFF becomes 65535 and 0x01 becomes 257.
  transition(nullptr, &b, 3, 2, 0, 0, 0x80FF0001);
  for (const Pixel16& p : b) { EXPECT_EQ(p.a, 0x80 * 257); EXPECT_EQ(p.r, 65535); EXPECT_EQ(p.g, 0); EXPECT_EQ(p.b, 257); }
}

TEST(Transition, FadeRules) {
  const Pixel16 red{65535, 65535, 0, 0}, blue{65535, 0, 0, 65535};
  // d = 0 without a background: A vanishes, B is dimmed by 65535 / 65536.
  Frame a(1, red), b(1, blue);
  transition(&a, &b, 1, 1, 0, 0);
  // 65535 * 65535 / 65536 truncates to 65534, so an opaque B loses one step of alpha while its
  // blue word stays at 65535.
  EXPECT_EQ(b[0].a, 65534); EXPECT_EQ(b[0].b, 65535); EXPECT_EQ(a[0].a, 0);
  // d = 65535: B's alpha goes to 0 and A shows.
  a = {red}, b = {blue};
  transition(&a, &b, 1, 1, 65535, 0);
  EXPECT_EQ(b[0].r, 65535); EXPECT_EQ(b[0].a, 65534);
  // With a background B is never dimmed: two opaque frames stay opaque.
  a = {red}, b = {blue};
  transition(&a, &b, 1, 1, 20000, 0, 0xFFFFFFFF);
  EXPECT_EQ(b[0].a, 65535);
  // Kind 15 at d = 32768 averages equal opaque shares.
  a = {red}, b = {blue};
  transition(&a, &b, 1, 1, 32768, kTransitionOver);
  EXPECT_EQ(b[0].a, 65535);
  EXPECT_NEAR(b[0].r, 32768, 8); EXPECT_NEAR(b[0].b, 32767, 8);
}

// The ease values lie on 2 * d * d / 65536 up to the middle and on its mirror image above: 16384
// gives 8192, and 49152 gives 65536 - 8192 = 57344. The focus curve keeps its midpoint, 512 << 6 =
// 32768, but ends at 65408.
TEST(Transition, EaseAndFocusCurve) {
  EXPECT_EQ(transition_ease_16(32768), 32768u);
  EXPECT_EQ(transition_ease_16(16384), 8192u);
  EXPECT_EQ(transition_ease_16(49152), 57344u);
  EXPECT_EQ(transition_focus_curve(512 << 6), 32768u);
  EXPECT_EQ(transition_focus_curve(65535), 65408u);
  EXPECT_EQ(transition_focus_curve(0), 0u);
}

TEST(Transition, OverlapAndUnderlapIgnoreTheLevel) {
  const int w = 48, h = 40;
  const Frame a0 = shapes_picture(w, h, 1), b0 = shapes_picture(w, h, 2);
  for (uint32_t kind : {kTransitionOverlap, kTransitionUnderlap, kTransitionKeyMask, kTransitionOverlap | kTransitionLinear}) {
    Frame first_a = a0, first_b = b0, second_a = a0, second_b = b0;
    transition(&first_a, &first_b, w, h, 0, kind);
    // Level 0 without ease and level 50000 with ease must agree for these kinds. The two runs need
    // their own copies of both frames, because a transition overwrites its inputs.
    transition(&second_a, &second_b, w, h, 50000, kind | kTransitionEase);
    EXPECT_TRUE(same_pixels(first_b, second_b)) << kind;
  }
  // Underlap leaves B where B is opaque.
  Frame a = a0, b = b0;
  transition(&a, &b, w, h, 0, kTransitionUnderlap);
  // Where B is not fully opaque A may show through, so those pixels are left out. The 8 is the
  // size of a Pixel16, four 16-bit words.
  for (size_t i = 0; i < b.size(); ++i)
    if (b0[i].a == 65535) EXPECT_EQ(std::memcmp(&b[i], &b0[i], 8), 0) << i;
  // An empty size changes nothing.
  a = a0, b = b0;
  transition(&a, &b, 0, h, 30000, 0);
  EXPECT_TRUE(same_pixels(a, a0) && same_pixels(b, b0));
}

TEST(Transition, SameResultAnyThreadCount) {
  const int w = 200, h = 120;
  const Frame a0 = shapes_picture(w, h, 5), b0 = shapes_picture(w, h, 6);
  for (uint32_t code : {0u, 1u | kTransitionLinear, 4u, 15u | kTransitionEase, 0u | kTransitionLinear}) {
    const auto results = results_by_threads(b0, [&](Pixel16* b) {
      // results_by_threads renews B for each thread count, but A has to be renewed here: a run
      // that started from an A already changed would differ for reasons other than threads.
      Frame a = a0;
      CompositorContext context{};
      render_transition(&context, a.data(), b, nullptr, nullptr, w, h, 0, 23456, code, 0, 0);
    });
    for (const Frame& r : results) EXPECT_TRUE(same_pixels(r, results[0])) << code;
  }
}

TEST(Transition, CrossFadeMatchesFfmpegXfade) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const int w = 16, h = 8, frames = 10;
  std::vector<uint8_t> first(size_t(w) * h * 3), second(first.size());
  for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i * 37 % 256), second[i] = uint8_t(255 - i * 11 % 256);
  const std::string base = testing::TempDir() + "xfade_" + std::to_string(getpid());
  for (const auto& [name, bytes] : {std::pair{".a", &first}, std::pair{".b", &second}}) {
    std::ofstream out(base + name, std::ios::binary);
    for (int k = 0; k < frames; ++k) out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  }
  const std::string input = " -f rawvideo -pix_fmt rgb24 -s " + std::to_string(w) + "x" + std::to_string(h) + " -framerate 10 -i ";
  const std::string command = "ffmpeg -v error" + input + base + ".a" + input + base +
                              ".b -filter_complex xfade=transition=fade:duration=1:offset=0 -f rawvideo -pix_fmt rgb24 -y " +
                              base + ".out";
  ASSERT_EQ(shell(command), 0) << command;
  const std::vector<uint8_t> out = file_bytes(base + ".out");
  for (const char* name : {".a", ".b", ".out"}) std::remove((base + name).c_str());
  // Ten frames of 16 * 8 * 3 = 384 bytes are indexed below, so a shorter output must end the test
  // here.
  ASSERT_GE(out.size(), first.size() * frames);
  auto widen = [&](const std::vector<uint8_t>& b) {
    Frame f(size_t(w) * h);
    for (size_t i = 0; i < f.size(); ++i) f[i] = {65535, uint16_t(b[3 * i] * 257), uint16_t(b[3 * i + 1] * 257), uint16_t(b[3 * i + 2] * 257)};
    return f;
  };
  // The level d is the weight of the first input: 65535 at frame 0, 32768 at frame 5 and 6554 at
  // frame 9.
  for (int k = 0; k < frames; ++k) {
    // xfade shows the first input with weight 1 - k / 10 at frame k.
    const uint32_t d = uint32_t(65535.0 * (frames - k) / frames + 0.5);
    Frame a = widen(first), b = widen(second);
    // The opaque background keeps B from being dimmed, as FadeRules checks.
    transition(&a, &b, w, h, d, kTransitionFade, 0xFFFFFFFF);
    int worst = 0;
    for (size_t i = 0; i < b.size(); ++i) {
      const uint8_t* theirs = out.data() + size_t(k) * first.size() + 3 * i;
      // A widened byte v * 257 has v as its high byte, so the shift by 8 returns to ffmpeg's
      // scale.
      worst = std::max({worst, std::abs((b[i].r >> 8) - theirs[0]), std::abs((b[i].g >> 8) - theirs[1]),
                        std::abs((b[i].b >> 8) - theirs[2])});
    }
    EXPECT_LE(worst, 1) << "frame " << k;
  }
}

}  // namespace
