// The whole-frame passes: grain and packing, the interlace filter, channel views, field copies,
// stereo joining (checked against ffmpeg's stereo3d filter), letterbox bars and the overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compositor/compositor_flags.h"
#include "image/run_coded_image.h"
#include "renderer/frame_finish.h"
#include "renderer/grain_noise.h"
#include "renderer/interlace_filter.h"
#include "renderer/stereo_combine.h"
#include "tests/renderer/test_pictures.h"
#include "tests/support/image_tools.h"

namespace {

using Frame = std::vector<Pixel16>;

Frame opaque_gradient(int w, int h, int shift) {
  Frame f(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f[size_t(y) * w + x] = {65535, uint16_t((x * 9 + shift) * 257 % 65536), uint16_t((y * 7 + shift * 3) % 256 * 257),
                              uint16_t(((x + y) * 5 + shift) % 256 * 257)};
  return f;
}

// --- grain and packing ---

TEST(Grain, AmplitudeZeroOnlyPacks) {
  Frame f{{65535, 0x1234, 0x5678, 0x9ABC}, {255, 65535, 65535, 65535}, {256, 0, 0x100, 0xFFFF}, {0, 9, 9, 9}};
  grain_add(f.data(), 4, 1, 0, 77, kGrainUnpaired);
  pixel16_pack(f.data(), 4);
  const auto* words = reinterpret_cast<const uint32_t*>(f.data());
  EXPECT_EQ(words[0], 0xFF12569Au);
  EXPECT_EQ(words[1], 0x0000FFFFu);  // alpha 255 has no high byte
  EXPECT_EQ(words[2], 0x010001FFu);
  EXPECT_EQ(words[3], 0x0000FFFFu);
}

TEST(Grain, BoundedClampedAndAlphaKept) {
  const int w = 64, h = 16;
  Frame f = shapes_picture(w, h, 3);
  f[0] = {100, 0, 65535, 30};
  const Frame before = f;
  const int amplitude = 300;
  grain_add(f.data(), w, h, amplitude, 12345, kGrainUnpaired);
  bool moved = false;
  for (size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].a, before[i].a);
    for (auto m : {&Pixel16::r, &Pixel16::g, &Pixel16::b}) {
      const int d = int(f[i].*m) - int(before[i].*m);
      EXPECT_LE(std::abs(d), amplitude);
      moved |= d != 0;
    }
  }
  EXPECT_TRUE(moved);
  EXPECT_LE(f[0].r, 300);      // clamped at 0 when pulled down
  EXPECT_GE(f[0].g, 65235);    // and at 65535 when pushed up
}

TEST(Grain, FollowsTheSequenceSerially) {
  // Pixel k takes steps 3k + 1 .. 3k + 3 of d = 1493 d + 1789597 mod 2^21.
  Frame f(5, Pixel16{65535, 30000, 30000, 30000});
  grain_add(f.data(), 5, 1, 128, 99, kGrainUnpaired);
  uint32_t d = 99;
  for (const Pixel16& p : f) {
    for (uint16_t v : {p.r, p.g, p.b}) {
      d = (1493u * d + 1789597u) & 0x1FFFFF;
      EXPECT_EQ(int(v), 30000 + int(((128ll * (d >> 5)) >> 15) - 128));
    }
  }
  EXPECT_EQ(grain_jump(99, 15), d);
  EXPECT_EQ(grain_jump(99, 0), 99u);
}

// The grain rule pixel by pixel: each pixel (or pair of pixels sharing their grain) takes the
// next three values of the sequence, in row order of the pixels that own their values.
Frame serial_grain(Frame f, int w, int h, int64_t amplitude, uint32_t d, int32_t pairing) {
  auto apply = [&](Pixel16* p, Pixel16* twin) {
    for (auto m : {&Pixel16::r, &Pixel16::g, &Pixel16::b}) {
      d = (1493u * d + 1789597u) & 0x1FFFFF;
      const int64_t noise = ((amplitude * (d >> 5)) >> 15) - amplitude;
      for (Pixel16* q : {p, twin})
        if (q) q->*m = uint16_t(std::clamp<int64_t>(q->*m + noise, 0, 65535));
    }
  };
  Pixel16* px = f.data();
  if (pairing == kGrainSideBySide) {
    const int half = w / 2, right = w - half;
    for (int y = 0; y < h; ++y) {
      for (int i = 0; i < half; ++i) apply(px + y * w + i, px + y * w + i + right);
      if (w & 1) apply(px + y * w + half, nullptr);
    }
  } else if (pairing == kGrainOverUnder) {
    const int top = h / 2 * w;
    for (int k = 0; k < top; ++k) apply(px + k, px + k + top);
    if (h & 1)
      for (int i = 0; i < w; ++i) apply(px + 2 * top + i, nullptr);
  } else {
    for (int k = 0; k < w * h; ++k) apply(px + k, nullptr);
  }
  return f;
}

TEST(Grain, EveryPairingAndSizeFollowsTheRuleOnAnyThreadCount) {
  struct Case {
    int w, h;
    int32_t amplitude;
  };
  // Widths around the eight-pixel steps, amplitudes up to the largest the film settings give and
  // past what 32-bit products hold.
  const Case cases[] = {{1, 1, 128}, {7, 3, 128}, {8, 2, 300}, {9, 5, 8319}, {17, 4, 3000},
                        {33, 7, 32767}, {64, 9, 40000}, {301, 41, 128}};
  for (const Case& c : cases)
    for (int32_t pairing : {kGrainUnpaired, kGrainSideBySide, kGrainOverUnder}) {
      const Frame picture = shapes_picture(c.w, c.h, 5);
      const Frame expected = serial_grain(picture, c.w, c.h, c.amplitude, 4321, pairing);
      for (const Frame& r : results_by_threads(picture, [&](Pixel16* p) {
             grain_add(p, c.w, c.h, c.amplitude, 4321, pairing);
           }))
        EXPECT_TRUE(same_pixels(r, expected)) << c.w << "x" << c.h << " amplitude " << c.amplitude << " pairing "
                                              << pairing;
    }
}

TEST(Grain, PackingGivesEveryPixelItsWord) {
  // Long enough for the eight-pixel steps, with a ragged end and every kind of alpha.
  Frame f = shapes_picture(45, 3, 2);
  for (size_t i = 0; i < f.size(); i += 7) f[i].a = uint16_t(i * 13 % 512);
  std::vector<uint32_t> expected;
  for (const Pixel16& p : f)
    expected.push_back((p.a >> 8) == 0 ? 0x0000FFFFu
                                       : uint32_t(p.a >> 8) << 24 | uint32_t(p.r >> 8) << 16 |
                                             uint32_t(p.g >> 8) << 8 | uint32_t(p.b >> 8));
  pixel16_pack(f.data(), int64_t(f.size()));
  const auto* words = reinterpret_cast<const uint32_t*>(f.data());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(words[i], expected[i]) << i;
}

TEST(Grain, SameFrameSameGrainAnyThreadCount) {
  const int w = 640, h = 200;
  const Frame picture = shapes_picture(w, h, 8);
  for (int32_t pairing : {kGrainUnpaired, kGrainSideBySide, kGrainOverUnder}) {
    const auto results = results_by_threads(picture, [&](Pixel16* p) { grain_add(p, w, h - 1, 128, 1234, pairing); });
    for (const Frame& r : results) EXPECT_TRUE(same_pixels(r, results[0])) << pairing;
    Frame next = picture;
    grain_add(next.data(), w, h - 1, 128, 1235, pairing);
    EXPECT_FALSE(same_pixels(next, results[0]));
  }
}

TEST(Grain, PairedHalvesShareTheirGrain) {
  // Side by side with width 5: pixels 0 and 3, 1 and 4 share; 2 has its own.
  Frame f(5 * 2, Pixel16{65535, 30000, 30000, 30000});
  grain_add(f.data(), 5, 2, 500, 7, kGrainSideBySide);
  for (int y = 0; y < 2; ++y) {
    const Pixel16* row = f.data() + 5 * y;
    EXPECT_EQ(std::memcmp(&row[0], &row[3], 8), 0);
    EXPECT_EQ(std::memcmp(&row[1], &row[4], 8), 0);
  }
  EXPECT_NE(std::memcmp(&f[0], &f[5], 8), 0);
  // Over-under with height 5: rows 0-1 equal rows 2-3; row 4 differs from them.
  Frame g(3 * 5, Pixel16{65535, 30000, 30000, 30000});
  grain_add(g.data(), 3, 5, 500, 7, kGrainOverUnder);
  EXPECT_EQ(std::memcmp(&g[0], &g[6], 6 * 8), 0);
  EXPECT_NE(std::memcmp(&g[12], &g[0], 8), 0);
}

// --- interlace filter ---

TEST(Interlace, SmallFramesAndStillStripes) {
  const int w = 6;
  Frame two = opaque_gradient(w, 2, 0), history(size_t(w) * 3);
  const Frame before = two;
  render_interlace_filter(two.data(), history.data(), w, 2, 200, kInterlaceLoadHistory);
  EXPECT_TRUE(same_pixels(two, before));
  // Still, finely striped frame: black and white rows; the history equals the frame.
  const int h = 5;
  Frame stripes(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) stripes[size_t(y) * w + x] = {65535, uint16_t(y & 1 ? 65535 : 0), uint16_t(y & 1 ? 65535 : 0), uint16_t(y & 1 ? 65535 : 0)};
  Frame hist(size_t(w) * (h + 1));
  Frame f = stripes;
  render_interlace_filter(f.data(), hist.data(), w, h, 128, kInterlaceLoadHistory);
  // Rows 0 and h - 1 never change; inner rows move toward their neighbours' mean.
  EXPECT_EQ(f[0].r, 0);
  EXPECT_EQ(f[size_t(h - 1) * w].r, 0);
  EXPECT_GT(f[size_t(2) * w].r, 0);
  EXPECT_LT(f[size_t(1) * w].r, 65535);
  // The history holds the unfiltered frame one row down.
  EXPECT_EQ(std::memcmp(hist.data() + w, stripes.data(), stripes.size() * 8), 0);
  // A frame that moved (the previous one inverted) is left alone.
  Frame moved = stripes;
  for (Pixel16& p : moved) p.r = p.g = p.b = uint16_t(65535 - p.r);
  Frame g = moved;
  render_interlace_filter(g.data(), hist.data(), w, h, 128, 0);
  EXPECT_TRUE(same_pixels(g, moved));
}

// --- channel view, field copy, bars, overlay ---

TEST(ChannelView, OneChannelOrGrey) {
  Frame f{{7, 0, 65535, 0}, {7, 0, 65535, 0}, {7, 65535, 65535, 65535}};
  pixel16_channel_view(f.data(), 1, 3);
  EXPECT_EQ(f[0].r, 32767); EXPECT_EQ(f[0].g, 65535); EXPECT_EQ(f[0].b, 32767); EXPECT_EQ(f[0].a, 7);
  pixel16_channel_view(f.data() + 1, 2, 0);
  EXPECT_EQ(f[1].r, (16384 * 65535) >> 15);
  EXPECT_EQ(f[2].r, 65535);
}

TEST(FieldCopy, OddFieldRoundTrip) {
  const int w = 3, h = 5;
  Frame f = opaque_gradient(w, h, 1), half(size_t(w) * 3);
  pixel16_field_copy(f.data(), half.data(), w, h, kFieldOdd | kFieldToHalf);
  EXPECT_EQ(std::memcmp(half.data(), f.data() + w, size_t(w) * 8), 0);
  EXPECT_EQ(std::memcmp(half.data() + w, f.data() + 3 * w, size_t(w) * 8), 0);
  Frame g(size_t(w) * h, Pixel16{0, 0, 0, 0});
  pixel16_field_copy(g.data(), half.data(), w, h, kFieldOdd);
  EXPECT_EQ(std::memcmp(g.data() + 3 * w, f.data() + 3 * w, size_t(w) * 8), 0);
  EXPECT_EQ(g[0].a, 0);
}

TEST(Bars, BesideAboveAndOversized) {
  CompositorContext c{};
  const int w = 6, h = 4;
  Frame f(size_t(w) * h, Pixel16{0, 1, 2, 3});
  c.bar_size = 3;
  c.flags = kContextBarsBeside;
  render_letterbox_bars(&c, f.data(), w, h);
  EXPECT_EQ(f[0].a, 65535); EXPECT_EQ(f[1].a, 0); EXPECT_EQ(f[4].a, 65535); EXPECT_EQ(f[3].a, 0);
  Frame g(size_t(w) * h, Pixel16{0, 1, 2, 3});
  c.flags = 0;
  c.bar_size = 99;
  render_letterbox_bars(&c, g.data(), w, h);
  for (const Pixel16& p : g) { EXPECT_EQ(p.a, 65535); EXPECT_EQ(p.r, 0); }
}

TEST(Overlay, RunsAndRepeatsOverTheFrame) {
  const int w = 4, h = 3;
  std::vector<uint32_t> overlay{0xFF112233, 0xFF112233, 0x0000FFFF, 0x80FFFFFF, 0xFF112233, 0xFF112233,
                                0x0000FFFF, 0x80FFFFFF, 0x0000FFFF, 0x0000FFFF, 0x0000FFFF, 0x0000FFFF};
  compress_runs(overlay.data(), w, h);
  Frame f(size_t(w) * h, Pixel16{65535, 0, 0, 0});
  runs_over_pixel16(f.data(), overlay.data(), w, h);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(f[size_t(y) * w].r, 0x11 * 257);
    EXPECT_EQ(f[size_t(y) * w + 2].r, 0);
    EXPECT_NEAR(f[size_t(y) * w + 3].r, 0x80 * 257, 300);
  }
  EXPECT_EQ(f[8].r, 0);
}

TEST(Overlay, CopyingAPictureIsLayingItOverAnEmptyFrame) {
  // Runs, single pixels of every kind of alpha, transparent runs and repeated rows.
  const int w = 37, h = 9;
  std::vector<uint32_t> picture(size_t(w) * h, 0x0000FFFF);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (y == 4 || y == 5) continue;  // two empty rows
      if ((x + y) % 5 == 0) picture[size_t(y) * w + x] = uint32_t((x * 37 + y * 11) % 256) << 24 | 0x20A0F0u;
      else if (x > 20 && x < 30) picture[size_t(y) * w + x] = 0xFF336699u;
    }
  for (int x = 0; x < w; ++x) picture[size_t(8) * w + x] = picture[size_t(7) * w + x];
  compress_runs(picture.data(), w, h);
  Frame laid(size_t(w) * h, Pixel16{0, 0, 0, 0}), copied(size_t(w) * h, Pixel16{123, 4, 5, 6});
  runs_over_pixel16(laid.data(), picture.data(), w, h);
  runs_copy_pixel16(copied.data(), picture.data(), w, h);
  EXPECT_TRUE(same_pixels(copied, laid));
}

// --- stereo joining against ffmpeg's stereo3d ---

using Bytes = std::vector<uint8_t>;

// An 8-bit RGB eye picture with detail in every channel.
Bytes eye(int w, int h, int seed) {
  Bytes b(size_t(w) * h * 3);
  for (int i = 0; i < w * h; ++i) {
    const int x = i % w, y = i / w;
    b[3 * i] = uint8_t(seed * 40 + x * 3 + y);
    b[3 * i + 1] = uint8_t(seed * 70 + y * 4 + x);
    b[3 * i + 2] = uint8_t(seed * 90 + (x + y) * 2);
  }
  return b;
}

Frame widen(const Bytes& b) {
  Frame f(b.size() / 3);
  for (size_t i = 0; i < f.size(); ++i) f[i] = {65535, uint16_t(b[3 * i] * 257), uint16_t(b[3 * i + 1] * 257), uint16_t(b[3 * i + 2] * 257)};
  return f;
}

Bytes narrow(const Frame& f) {
  Bytes b;
  for (const Pixel16& p : f) b.insert(b.end(), {uint8_t(p.r >> 8), uint8_t(p.g >> 8), uint8_t(p.b >> 8)});
  return b;
}

// Runs ffmpeg's stereo3d on the side-by-side pair (left | right), then `more` filters.
Bytes ffmpeg_stereo(const Bytes& left, const Bytes& right, int w, int h, const std::string& filters) {
  Bytes sbs;
  for (int y = 0; y < h; ++y) {
    sbs.insert(sbs.end(), left.begin() + 3 * w * y, left.begin() + 3 * w * (y + 1));
    sbs.insert(sbs.end(), right.begin() + 3 * w * y, right.begin() + 3 * w * (y + 1));
  }
  const std::string base = testing::TempDir() + "stereo_" + std::to_string(getpid());
  {
    std::ofstream out(base + ".in", std::ios::binary);
    out.write(reinterpret_cast<const char*>(sbs.data()), std::streamsize(sbs.size()));
  }
  const std::string command = "ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s " + std::to_string(2 * w) + "x" +
                              std::to_string(h) + " -i " + base + ".in -vf " + filters +
                              " -f rawvideo -pix_fmt rgb24 -y " + base + ".out";
  EXPECT_EQ(shell(command), 0) << command;
  Bytes result = file_bytes(base + ".out");
  std::remove((base + ".in").c_str());
  std::remove((base + ".out").c_str());
  return result;
}

// The eye spread to double width (each pixel twice) or double height (each row twice).
Frame spread(const Frame& f, int w, int h, bool across) {
  Frame out;
  for (int y = 0; y < (across ? h : 2 * h); ++y)
    for (int x = 0; x < (across ? 2 * w : w); ++x) out.push_back(f[size_t(across ? y : y / 2) * w + (across ? x / 2 : x)]);
  return out;
}

void expect_close(const Bytes& ours, const Bytes& theirs, int tolerance, const std::string& what) {
  ASSERT_EQ(ours.size(), theirs.size()) << what;
  int worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
  EXPECT_LE(worst, tolerance) << what;
}

TEST(Stereo, LayoutsMatchFfmpegStereo3d) {
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const int w = 10, h = 6;
  const Bytes left = eye(w, h, 1), right = eye(w, h, 2);
  const Frame l = widen(left), r = widen(right);
  // Anaglyphs: the second frame gives red (red/cyan), red and green (amber/blue) or green
  // (green/magenta); ffmpeg takes amber from the right eye, red and green from the left.
  const struct {
    uint32_t mode;
    const char* out;
    bool second_left;
  } anaglyphs[] = {{4, "arcc", true}, {5, "aybc", false}, {6, "agmc", true}};
  for (const auto& a : anaglyphs) {
    Frame f = a.second_left ? r : l, s = a.second_left ? l : r;
    pixel16_stereo_combine(f.data(), s.data(), w, h, a.mode | kStereoCombine);
    expect_close(narrow(f), ffmpeg_stereo(left, right, w, h, std::string("stereo3d=sbsl:") + a.out), 0, a.out);
  }
  // Interleaved rows, columns and the checkerboard, from the eyes spread to the output size.
  {
    Frame f = spread(r, w, h, false), s = l;
    pixel16_stereo_combine(f.data(), s.data(), w, 2 * h, 7 | kStereoCombine);
    expect_close(narrow(f), ffmpeg_stereo(left, right, w, h, "stereo3d=sbsl:irl"), 0, "irl");
  }
  for (const auto& [mode, out] : {std::pair{8u, "icl"}, std::pair{9u, "chl"}}) {
    Frame f = spread(r, w, h, true), s = spread(l, w, h, true);
    pixel16_stereo_combine(f.data(), s.data(), 2 * w, h, mode | kStereoCombine);
    expect_close(narrow(f), ffmpeg_stereo(left, right, w, h, std::string("stereo3d=sbsl:") + out), 0, out);
  }
  // Squeezed layouts: the pair at full size, halved by area averaging.
  for (uint32_t mode : {10u, 11u}) {
    Frame f = l, s = r;
    pixel16_stereo_combine(f.data(), s.data(), w, h, mode | kStereoCombine);
    expect_close(narrow(f), ffmpeg_stereo(left, right, w, h, "stereo3d=sbsl:sbsl,scale=" + std::to_string(w) + ":" +
                                                                 std::to_string(h) + ":flags=area"),
                 1, "sbs");
  }
  {
    Frame f = r, s = l;
    pixel16_stereo_combine(f.data(), s.data(), w, h, 13 | kStereoCombine);
    expect_close(narrow(f), ffmpeg_stereo(left, right, w, h, "stereo3d=sbsl:abl,scale=" + std::to_string(w) + ":" +
                                                                 std::to_string(h) + ":flags=area"),
                 1, "abl");
  }
}

TEST(Stereo, MirroredAndEdgeSizes) {
  const int w = 5, h = 3;
  const Frame l = opaque_gradient(w, h, 1), r = opaque_gradient(w, h, 2);
  // Mode 12 is mode 10 on the first frame mirrored.
  Frame mirrored = l;
  for (int y = 0; y < h; ++y) std::reverse(mirrored.begin() + y * w, mirrored.begin() + (y + 1) * w);
  Frame a = l, b = mirrored, s1 = r, s2 = r;
  pixel16_stereo_combine(a.data(), s1.data(), w, h, 12 | kStereoCombine | kStereoTransparency);
  pixel16_stereo_combine(b.data(), s2.data(), w, h, 10 | kStereoCombine);
  EXPECT_TRUE(same_pixels(a, b));
  // Width 1 for side by side, height 1 for over-under: unchanged.
  Frame one = l, other = r;
  pixel16_stereo_combine(one.data(), other.data(), 1, h, 11 | kStereoCombine);
  pixel16_stereo_combine(one.data(), other.data(), w, 1, 13 | kStereoCombine);
  EXPECT_TRUE(same_pixels(one, l));
  // Mode 8 with an odd width takes columns 0, 2, 4 from the second frame.
  Frame f = l, s = r;
  pixel16_stereo_combine(f.data(), s.data(), w, h, 8 | kStereoCombine);
  for (int x = 0; x < w; ++x) EXPECT_EQ(f[size_t(x)].r, (x % 2 ? l : r)[size_t(x)].r) << x;
  // Without the combine bit the first frame is kept in the second.
  Frame keep = r;
  pixel16_stereo_combine(f.data(), keep.data(), w, h, 8);
  EXPECT_TRUE(same_pixels(keep, f));
}

TEST(Stereo, MixedEyesAndTransparentAnaglyph) {
  Frame f{{65535, 0, 0, 0}}, s{{65535, 65535, 65535, 65535}};
  pixel16_stereo_combine(f.data(), s.data(), 1, 1, 3 | kStereoCombine);
  EXPECT_NEAR(f[0].r, 32767, 8);
  EXPECT_EQ(f[0].a, 65535);
  // The second eye more opaque than the first: alpha taken, other channels pulled to white.
  Frame g{{16384, 0, 0, 0}}, t{{32768, 40000, 0, 0}};
  pixel16_stereo_combine(g.data(), t.data(), 1, 1, 4 | kStereoCombine | kStereoTransparency);
  EXPECT_EQ(g[0].a, 32768); EXPECT_EQ(g[0].r, 40000);
  const uint32_t q = (16384u * 32767u) / 32768u;
  EXPECT_EQ(g[0].g, uint16_t(65535 - ((65535u * q) >> 15)));
}

}  // namespace
