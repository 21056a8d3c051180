// Capture frame processing: the stages on small frames, the noise filter against a flood fill,
// the mask shape, the frame average, and the same results on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "capture/capture_frame.h"
#include "capture_fixture.h"
#include "raster/square_root_table.h"
#include "tests/support/thread_count.h"

namespace {

// A cleared pixel has alpha 0 but its low 16 bits set, so it differs from a zero word. Tests
// compare with this exact value rather than just looking at the alpha.
constexpr uint32_t kClear = 0x0000FFFF;

// v must lie within 0 to 255; a larger value would spill into the neighbouring channel.
uint32_t grey_word(uint32_t v) { return 0xFF000000u | (v << 16) | (v << 8) | v; }

// Identity tone and channel tables, opaque: what a capture with Transparency 0 and no
// quantisation gives.
void plain_tables(CaptureWindow& w) {
  // This ends by building the tables, so set the other parameters before calling it.
  w.parameter(kCapTransparency) = 0;
  w.parameter(kCapQuantize) = 255;
  w.build();
}

// The region starts at the picture's origin and has no margin, so frame index y * width + x is
// also the picture position.
void process(CaptureWindow& w, CaptureWords& frame, int32_t width, int32_t height, int32_t mode = kCaptureFrame) {
  const Rect region{0, 0, width, height};
  capture_frame_process(w.state.get(), frame.data(), &region, 0, mode);
}

// Dark paper gives pixel - paper, held at 0; white paper gives pixel + (255 - paper), held at 255.
// In the last case 200 + 5 = 205, 100 + 55 = 155 and 50 + 0 = 50, which is 0xCD9B32.
TEST(CaptureFrame, PaperSubtractionNeverPassesBlackOrWhite) {
  struct Case {
    int white, colour;
    uint32_t pixel, paper, expected;  // expected red byte... for colour all three bytes
  } cases[] = {
      {0, 0, 0xFF320000, 0xFF500000, 0xFF000000},  // darker than the dark paper: 0
      {0, 0, 0xFF640000, 0xFF1E0000, 0xFF460000},  // 100 - 30
      {1, 0, 0xFFC80000, 0xFF960000, 0xFFFF0000},  // brighter than the white paper: 255
      {1, 0, 0xFF640000, 0xFFF00000, 0xFF730000},  // 100 + (255 - 240)
      {0, 1, 0xFF32643C, 0xFF502814, 0xFF003C28},  // each channel on its own
      {1, 1, 0xFFC86432, 0xFFFAC8FF, 0xFFCD9B32},
  };
  for (const Case& c : cases) {
    CaptureWindow w(1, 1);
    w.parameter(kCapWhitePaper) = c.white;
    w.parameter(kCapColourMode) = c.colour;
    w.parameter(kCapSaturation) = 256;
    plain_tables(w);
    // pixmap_reserve takes its size from requested, so this must be set before the call.
    w.capture->paper.requested = 1;
    pixmap_reserve(&w.capture->paper)[0] = c.paper;
    w.capture->paper_width = w.capture->paper_height = 1;
    CaptureWords frame{c.pixel};
    process(w, frame, 1, 1);
    // In the grey cases only alpha and the red byte are compared, as the grey level is given in
    // red; the low two bytes are left open.
    const uint32_t got = c.colour ? frame[0] : (frame[0] & 0xFFFF0000u);
    EXPECT_EQ(got, c.expected) << std::hex << c.pixel << " on " << c.paper;
  }
}

TEST(CaptureFrame, GreyCaptureWithoutTransparencyIsOpaque) {
  CaptureWindow w(16, 1);
  w.parameter(kCapTransparency) = 0;
  w.build();
  CaptureWords frame;
  // Multiplying by 17 spreads the 16 pixels over the whole range, from 0 to 15 * 17 = 255, so
  // black and white are covered too.
  for (uint32_t v = 0; v < 16; ++v) frame.push_back(grey_word(v * 17));
  process(w, frame, 16, 1);
  for (uint32_t p : frame) EXPECT_EQ(capture_alpha(p), 255u);
}

TEST(CaptureFrame, LinearGreyDerivesAlphaEvenWithChromaKeys) {
  CaptureWindow w(3, 1);
  w.parameter(kCapWhitePaper) = 0;
  w.parameter(kCapQuantize) = 255;
  w.parameter(kCapCutToPaper) = 255;
  w.build();
  w.capture->chroma.flags = 0x81;  // key 1 on, but it matches nothing here
  w.capture->chroma.keys[0] = ChromaKey{0xFF00FF00, 1, 0, 0, 0, 0};
  w.capture->display_mode = 6;
  CaptureWords frame{grey_word(10), grey_word(100), grey_word(255)};
  process(w, frame, 3, 1);
  // Dark paper: a <= 15 clear, 255 stays, else a (a + 1) / 256.
  EXPECT_EQ(frame[0], kClear);
  // For grey 100 this is 10100 >> 8 = 39, well below the 100 that a plain copy of the level would
  // give.
  EXPECT_EQ(capture_alpha(frame[1]), uint32_t((100 * 101) >> 8));
  EXPECT_EQ(capture_alpha(frame[2]), 255u);
  // Without the linear mode active keys make the grey capture opaque.
  w.capture->display_mode = 0;
  // The frame was processed in place, so the same three greys are put in again before the second
  // mode is tried.
  frame = {grey_word(10), grey_word(100), grey_word(255)};
  process(w, frame, 3, 1);
  for (uint32_t p : frame) EXPECT_EQ(capture_alpha(p), 255u);
}

// With identity tables the input bytes are the looked-up values. The linear case 0x64640000 works
// on squares: 100 * 100 = 10000, times 256 / 100 is 25600, whose root is 160 = 0xA0.
TEST(CaptureFrame, ColourToAlphaKernels) {
  CaptureTables t{};
  for (int i = 0; i < 256; ++i) t.alpha[i] = t.red[i] = t.green[i] = t.blue[i] = uint8_t(i);
  struct Case {
    void (*kernel)(uint32_t*, int64_t, const CaptureTables*);
    uint32_t in, out;
  } cases[] = {
      {color_to_alpha_black, 0x6432140A, 0x64803319},  // alpha 100: 50, 20, 10 scaled by 256 / 100
      {color_to_alpha_black, 0x64FF140A, 0xFFFF140A},  // a full channel: opaque, unchanged
      {color_to_alpha_white, 0x64C8F0FA, 0x6473D9F3},  // darkness 55, 15, 5 scaled by 256 / 100
      {color_to_alpha_black_linear, 0x64640000, 0x64A00000},
      {color_to_alpha_white_linear, 0xFF102030, 0xFF102030},
      // Alpha 0 gives the transparent word, never a word that reads as a palette reference.
      {color_to_alpha_black, 0x00280000, kClear},
      {color_to_alpha_white, 0x00280000, kClear},
      {color_to_alpha_black_linear, 0x00280000, kClear},
      {color_to_alpha_white_linear, 0x00280000, kClear},
  };
  sqrt_table();
  for (const Case& c : cases) {
    uint32_t p = c.in;
    c.kernel(&p, 1, &t);
    EXPECT_EQ(p, c.out) << std::hex << c.in;
  }
}

// The four kernels written plainly, with real divisions, for random pixels and tables.
TEST(CaptureFrame, ColourToAlphaKernelsMatchThePlainRule) {
  std::mt19937 random(16);
  CaptureTables t{};
  for (int i = 0; i < 256; ++i) {
    // About a third of the alpha entries are forced to 0 so that the clear branch is taken often
    // and not just by chance.
    t.alpha[i] = uint8_t(random() % 3 == 0 ? 0 : random() & 0xFF);
    t.red[i] = uint8_t(random());
    t.green[i] = uint8_t(random());
    t.blue[i] = uint8_t(random());
  }
  // Ensures that at least one alpha entry reaches the opaque branch, where the colour passes
  // through unscaled.
  t.alpha[7] = 255;
  const uint8_t* root = sqrt_table();
  // The kinds are 0 black, 1 white, 2 black linear and 3 white linear, in the order of the kernels
  // array below. The new alpha m is the larger of the table alpha and the strongest channel level,
  // and the channels are then stretched by 256 / m.
  auto plain = [&](int kind, uint32_t w) -> uint32_t {
    const int a = t.alpha[w >> 24], c[3] = {t.red[(w >> 16) & 0xFF], t.green[(w >> 8) & 0xFF], t.blue[w & 0xFF]};
    if (a == 0) return kClear;
    int m = 0, out[3];
    for (int k = 0; k < 3; ++k) {
      const int v = c[k];
      const int level = kind == 0 ? v : kind == 1 ? 255 - v : kind == 2 ? v * v : 65535 - v * v;
      m = std::max(m, level);
    }
    // Linear levels are squares up to 65535, so alpha is multiplied by 256 to compare with them
    // and the shift brings m back to a byte. As alpha 0 has returned above, m is at least 1 and
    // can be divided by.
    m = kind < 2 ? std::max(m, a) : std::max(m, a * 256) >> 8;
    if (m == 255) return 0xFF000000u | uint32_t(c[0] << 16 | c[1] << 8 | c[2]);
    for (int k = 0; k < 3; ++k) {
      const int v = c[k];
      if (kind == 0) out[k] = std::min(255, v * 256 / m);
      if (kind == 1) out[k] = 255 - std::min(255, (255 - v) * 256 / m);
      // Rounding m down can push the quotient past the 16-bit range: v = 255 with m = 254 gives
      // 65025 * 256 / 254 = 65537. Anything above 65279 is therefore taken as 255 before the table
      // is read.
      if (kind == 2) out[k] = v * v * 256 / m > 65279 ? 255 : root[v * v * 256 / m];
      if (kind == 3) {
        const int q = (65535 - v * v) * 256 / m;
        // Light on white is measured from 65535 downwards, so the limit is mirrored: a quotient
        // above 65279 means black, and otherwise the root is taken of what is left.
        out[k] = q > 65279 ? 0 : root[65535 - q];
      }
    }
    return uint32_t(m) << 24 | uint32_t(out[0] << 16 | out[1] << 8 | out[2]);
  };
  void (*kernels[4])(uint32_t*, int64_t, const CaptureTables*) = {color_to_alpha_black, color_to_alpha_white,
                                                                   color_to_alpha_black_linear,
                                                                   color_to_alpha_white_linear};
  CaptureWords pixels(20000);
  for (uint32_t& p : pixels) p = random();
  for (int kind = 0; kind < 4; ++kind) {
    CaptureWords out = pixels;
    kernels[kind](out.data(), int64_t(out.size()), &t);
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i], plain(kind, pixels[i])) << "kernel " << kind << " pixel " << std::hex << pixels[i];
    }
  }
}

TEST(CaptureFrame, ColourCaptureOfPaperIsTheTransparentWord) {
  CaptureWindow w(2, 1);
  w.parameter(kCapColourMode) = 1;
  w.parameter(kCapWhitePaper) = 0;
  w.build();
  // Luminance 10 lies below the cut: clear, though the red byte is not 0.
  CaptureWords frame{0xFF280000, 0xFFC86432};
  process(w, frame, 2, 1);
  EXPECT_EQ(frame[0], kClear);
  EXPECT_NE(capture_alpha(frame[1]), 0u);
}

TEST(CaptureFrame, TwoLevelFramesTakeTheTableEnds) {
  CaptureWindow w(2, 1);
  w.state->capture_client = nullptr;
  VdigiClient client{};
  client.flags = kVdigiTwoLevel;
  w.state->capture_client = &client;
  w.parameter(kCapFilter) = 200;  // never applied to two-level frames
  w.build();
  // The light pixel has a red of only 1 and still takes the table's 255 end, so the level is not
  // looked up as a grey value.
  CaptureWords frame{0xFF000000, 0xFF010000};
  process(w, frame, 2, 1);
  const CaptureTables& t = w.capture->tables;
  // White paper: the dark word takes alpha[0], the light one alpha[255].
  EXPECT_EQ(frame[0], (uint32_t(t.alpha[0]) << 24) | (t.red[0] << 16) | (t.green[0] << 8) | t.blue[0]);
  EXPECT_EQ(frame[1], t.alpha[255] == 0 ? kClear : 0u);
}

// The expected row is worked out here step by step. A running average s takes a quarter of each
// new pixel, and the pixel moves away from s by half their difference at filter 128. At the third
// pixel s = (3 * 100 + 200) >> 2 = 125, so 200 gains 75 * 128 / 256 = 37 and becomes 237.
TEST(CaptureFrame, SharpeningPushesAwayFromTheRunningAverage) {
  // One row; the forward pass from the second pixel, then the backward pass from the second-last.
  const uint8_t in[6] = {100, 100, 200, 200, 100, 100};
  const int filter = 128;
  int32_t table[511];
  for (int k = 0; k < 256; ++k) {
    // The table is indexed by 255 + s - pixel, which covers differences from -255 to 255 in 511
    // entries. A pixel brighter than the average falls below index 255 and gets a positive
    // correction, a darker one a negative correction.
    table[255 - k] = k * filter / 256;
    table[255 + k] = -(k * filter / 256);
  }
  int v[6];
  for (int i = 0; i < 6; ++i) v[i] = in[i];
  int s = v[0];
  for (int i = 1; i < 6; ++i) {
    const int b = v[i];
    // The average is fed with the value as read, before sharpening; feeding it the corrected value
    // would make the overshoot build up along the row.
    s = (3 * s + b) >> 2;
    v[i] = std::clamp(b + table[255 + s - b], 0, 255);
  }
  // The backward pass starts from the output of the forward pass, so each pixel except the first
  // and last is corrected twice.
  s = v[5];
  for (int i = 4; i >= 0; --i) {
    const int b = v[i];
    s = (3 * s + b) >> 2;
    v[i] = std::clamp(b + table[255 + s - b], 0, 255);
  }
  CaptureWords row;
  for (uint8_t b : in) row.push_back(0xFF000000u | (uint32_t(b) << 16) | 0x0505);
  // The mask 0x4 selects red alone, which is why the 0x0505 in the lower bytes must survive.
  capture_filter_rows(row.data(), 6, 1, 6, 0x4, table);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(capture_red(row[i]), uint32_t(v[i])) << i;
    EXPECT_EQ(row[i] & 0xFF00FFFF, 0xFF000505u) << "other bytes stay";
  }
  EXPECT_GT(v[2], 200 - 1);
  // The dark pixel beside the step is untouched by the forward pass and is only pushed below 100
  // on the way back.
  EXPECT_LT(v[1], 100);
}

// Rows first, then columns, each line by the plain rule, against the band-parallel passes.
TEST(CaptureFrame, SharpeningFrameMatchesThePlainRuleOnAnyThreads) {
  const int32_t width = 203, height = 150;
  std::mt19937 random(9);
  CaptureWords source(size_t(width) * height);
  for (uint32_t& p : source) p = random();
  int32_t table[511];
  for (int k = 0; k < 256; ++k) {
    table[255 - k] = k * 150 / 256;
    table[255 + k] = -(k * 150 / 256);
  }
  // One routine serves both directions: step is 1 along a row and the frame width down a column.
  // Only the byte at shift is read and replaced, so channels do not influence each other.
  auto line = [&](uint32_t* p, int32_t n, int64_t step, int shift) {
    auto get = [&](int32_t i) { return int((p[i * step] >> shift) & 0xFF); };
    auto put = [&](int32_t i, int v) { p[i * step] = (p[i * step] & ~(0xFFu << shift)) | uint32_t(v) << shift; };
    int s = get(0);
    for (int32_t i = 1; i < n; ++i) {
      const int v = get(i);
      s = (3 * s + v) >> 2;
      put(i, std::clamp(v + table[255 + s - v], 0, 255));
    }
    s = get(n - 1);
    for (int32_t i = n - 2; i >= 0; --i) {
      const int v = get(i);
      s = (3 * s + v) >> 2;
      put(i, std::clamp(v + table[255 + s - v], 0, 255));
    }
  };
  for (uint32_t channels : {0x7u, 0x4u}) {
    // All rows are done before any column, because the column pass reads what the row pass left;
    // swapping them would give other values.
    CaptureWords expected = source;
    for (int shift : {0, 8, 16}) {
      if (!(channels & (1u << (shift / 8)))) continue;
      for (int32_t y = 0; y < height; ++y) line(expected.data() + y * width, width, 1, shift);
    }
    for (int shift : {0, 8, 16}) {
      if (!(channels & (1u << (shift / 8)))) continue;
      for (int32_t x = 0; x < width; ++x) line(expected.data() + x, height, width, shift);
    }
    // One thread is the plain run, and the other counts put the band borders elsewhere. Each run
    // starts from a fresh copy, as the filter works in place.
    for (int threads : {1, 4, 3}) {
      Threads scope(threads);
      CaptureWords frame = source;
      capture_filter_frame(frame.data(), width, height, width, channels, table);
      EXPECT_EQ(frame, expected) << "channels " << channels << " threads " << threads;
    }
  }
}

TEST(CaptureFrame, RawPreviewShowsOnlyTheClipMaskAndTheShapeInWhite) {
  CaptureWindow w(40, 4);
  w.parameter(kCapFilter) = 100;
  w.build();
  ASSERT_EQ(bitmask_alloc(&w.capture->clip_mask, 40, 4), STATUS_OK);
  mask_set(w.capture->clip_mask, 3, 1);
  // Column 35 lies in the second 32-bit word of its mask row, so the test does not depend on the
  // first word alone.
  mask_set(w.capture->clip_mask, 35, 2);
  w.capture->mask_shape = MaskShape{kMaskShapeRectangle, Rect{10, 0, 12, 2}, 0, nullptr};
  w.state->flags = kPictureFlagRawPreview | kPictureFlagPointerPressed;
  // Rows 2 to 3 of the picture at columns 1 to 38, after a margin of 2 words.
  const Rect region{-1, 1, 39, 3};
  CaptureWords frame(80);
  // Every word gets its own value, so a pixel copied from a wrong position would be noticed.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = 0xFF000000u | uint32_t(i * 3);
  CaptureWords before = frame;
  capture_frame_process(w.state.get(), frame.data(), &region, 2, kCaptureLivePreview);
  // Column i of the buffer is picture column i - 1, the two margin words included. Margin words
  // must stay as they were, and of the shape only row 1 falls into the region.
  for (int32_t j = 0; j < 2; ++j) {
    for (int32_t i = 0; i < 40; ++i) {
      const int32_t x = region.x1 + i, y = region.y1 + j;
      const bool white = i >= 2 && ((x == 3 && y == 1) || (x == 35 && y == 2) || (x >= 10 && x < 12 && y < 2));
      EXPECT_EQ(frame[j * 40 + i], white ? 0xFFFFFFFFu : before[j * 40 + i]) << x << "," << y;
    }
  }
  // In "Test recognition" the clip mask is not shown.
  w.capture->rotation = kRotationTestRecognition;
  frame = before;
  // This run also uses the capture mode, in which the shape in progress is not drawn, so nothing
  // at all may change.
  capture_frame_process(w.state.get(), frame.data(), &region, 2, kCaptureFrame);
  EXPECT_EQ(frame, before);
}

TEST(CaptureFrame, ClipMaskAndShapeCutTheProcessedFrame) {
  CaptureWindow w(8, 2);
  plain_tables(w);
  ASSERT_EQ(bitmask_alloc(&w.capture->clip_mask, 8, 2), STATUS_OK);
  mask_set(w.capture->clip_mask, 1, 0);
  w.capture->mask_shape = MaskShape{kMaskShapeRectangle, Rect{6, 1, 8, 2}, 0, nullptr};
  w.state->flags = kPictureFlagPointerPressed;
  CaptureWords frame(16, grey_word(90));
  process(w, frame, 8, 2, kCaptureLivePreview);
  for (int i = 0; i < 16; ++i) {
    // In a picture 8 wide, index 1 is the clip mask's pixel and indices 14 and 15 are columns 6
    // and 7 of row 1, covered by the rectangle.
    const bool cut = i == 1 || i == 14 || i == 15;
    EXPECT_EQ(frame[i], cut ? kClear : grey_word(90)) << i;
  }
  // A capture (mode 1) leaves the shape in progress alone.
  frame.assign(16, grey_word(90));
  process(w, frame, 8, 2, kCaptureFrame);
  EXPECT_EQ(frame[14], grey_word(90));
}

// The 4-connected groups of set pixels, each pixel labelled with its group's size.
std::vector<int> group_sizes(const std::vector<uint8_t>& set, int w, int h) {
  // A label of -1 means not reached yet; otherwise it is an index into sizes.
  std::vector<int> label(set.size(), -1), sizes;
  for (int start = 0; start < w * h; ++start) {
    if (!set[size_t(start)] || label[size_t(start)] >= 0) continue;
    const int id = int(sizes.size());
    std::vector<int> stack{start}, members;
    label[size_t(start)] = id;
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      members.push_back(p);
      const int x = p % w, y = p / w;
      const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : next) {
        if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h) continue;
        const int q = n[1] * w + n[0];
        if (set[size_t(q)] && label[size_t(q)] < 0) {
          // The label is set when a pixel is pushed, not when it is popped, so no pixel is stacked
          // and counted twice.
          label[size_t(q)] = id;
          stack.push_back(q);
        }
      }
    }
    sizes.push_back(int(members.size()));
  }
  std::vector<int> out(set.size(), 0);
  for (size_t i = 0; i < set.size(); ++i) out[i] = label[i] >= 0 ? sizes[size_t(label[i])] : 0;
  return out;
}

// Random frames are compared with the flood fill of group_sizes. The densities go from scattered
// specks to large connected areas, and the noise value is the largest group still removed: at 5, a
// group of 5 goes and one of 6 stays.
TEST(CaptureFrame, NoiseFilterRemovesExactlyTheSmallFourConnectedGroups) {
  const int width = 61, height = 37, margin = 3;
  std::mt19937 random(71);
  for (int noise : {1, 2, 5, 12}) {
    for (int density : {25, 45, 60}) {
      CaptureWindow w(80, 60);
      w.parameter(kCapWhitePaper) = 0;
      w.parameter(kCapQuantize) = 255;
      w.parameter(kCapCutToPaper) = 255;
      w.parameter(kCapNoise) = noise;
      w.build();
      std::vector<uint8_t> set(size_t(width) * height);
      // The margin words get a value of their own, so that a filter that wrote or counted outside
      // the frame part would show.
      CaptureWords frame(size_t(width + margin) * height, 0xFF123456);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const bool on = int(random() % 100) < density;
          set[size_t(y) * width + x] = on;
          frame[size_t(y) * (width + margin) + margin + x] = grey_word(on ? 200 : 0);
        }
      }
      // The region is offset inside the 80 by 60 picture and its left edge includes the margin: it
      // ends at column 7 + 61 + 3 = 71 and row 42.
      const Rect region{7, 5, 7 + width + margin, 5 + height};
      capture_frame_process(w.state.get(), frame.data(), &region, margin, kCaptureFrame);
      const std::vector<int> sizes = group_sizes(set, width, height);
      for (int y = 0; y < height; ++y) {
        for (int i = 0; i < margin; ++i) ASSERT_EQ(frame[size_t(y) * (width + margin) + i], 0xFF123456u);
        for (int x = 0; x < width; ++x) {
          const uint32_t p = frame[size_t(y) * (width + margin) + margin + x];
          const size_t at = size_t(y) * width + x;
          const bool kept = set[at] && sizes[at] > noise;
          ASSERT_EQ(p != kClear, kept) << "noise " << noise << " density " << density << " at " << x << "," << y
                                       << " group " << sizes[at];
        }
      }
    }
  }
}

TEST(CaptureFrame, NoiseFilterOneRemovesLonePixelsOnly) {
  // A lone pixel, a diagonal pair (two groups of one) and a pair side by side.
  const char* rows[] = {
      "#.....",
      "......",
      "..#...",
      "...#..",
      "......",
      "##....",
  };
  CaptureWindow w(6, 6);
  w.parameter(kCapWhitePaper) = 0;
  w.parameter(kCapQuantize) = 255;
  w.parameter(kCapNoise) = 1;
  w.build();
  CaptureWords frame;
  for (const char* r : rows) {
    for (int x = 0; x < 6; ++x) frame.push_back(grey_word(r[x] == '#' ? 255 : 0));
  }
  process(w, frame, 6, 6);
  // Indices 30 and 31 are the side-by-side pair at the start of row 5. The diagonal pixels touch
  // only at a corner, count as two groups of one and go like the lone pixel.
  for (int i = 0; i < 36; ++i) EXPECT_EQ(frame[size_t(i)] != kClear, i == 30 || i == 31) << i;
}

std::vector<bool> mask_bits(const Bitmask& mask, int w, int h) {
  std::vector<bool> bits;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) bits.push_back(mask_bit(mask, x, y));
  }
  return bits;
}

// Puts the points into one block, so their number must fit a MaskShapeBlock. The mask shape refers
// to the block without owning it here, so the block has to live until the mask is built.
std::vector<bool> polygon_mask(const std::vector<std::array<int32_t, 2>>& points, int w, int h) {
  CaptureWindow win(w, h);
  auto block = std::make_unique<MaskShapeBlock>();
  block->next = nullptr;
  // Starts inverted so that the first point sets all four sides. The right and bottom limits lie
  // one past the largest point, as the rectangles are half open.
  Rect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (size_t i = 0; i < points.size(); ++i) {
    block->points[i][0] = points[i][0];
    block->points[i][1] = points[i][1];
    block->points[i][2] = 0;
    bounds = Rect{std::min(bounds.x1, points[i][0]), std::min(bounds.y1, points[i][1]),
                  std::max(bounds.x2, points[i][0] + 1), std::max(bounds.y2, points[i][1] + 1)};
  }
  win.capture->mask_shape = MaskShape{kMaskShapePolygon, bounds, int32_t(points.size()), block.get()};
  Bitmask mask;
  bitmask_init(&mask);
  capture_mask_shape_build(win.state.get(), &mask);
  std::vector<bool> bits = mask_bits(mask, w, h);
  bitmask_free(&mask);
  return bits;
}

// The even-odd rule at a pixel centre.
bool inside(const std::vector<std::array<int32_t, 2>>& p, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    const double xi = p[i][0], yi = p[i][1], xj = p[j][0], yj = p[j][1];
    // One end must lie above y and the other not, so a vertex shared by two edges is not counted
    // twice. Horizontal edges never pass this test, which keeps yj - yi from being 0 in the
    // division.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

double edge_distance(const std::vector<std::array<int32_t, 2>>& p, double x, double y) {
  double best = 1e9;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    const double ax = p[j][0], ay = p[j][1], bx = p[i][0], by = p[i][1];
    const double dx = bx - ax, dy = by - ay, l = dx * dx + dy * dy;
    // Clamping the projection to 0..1 keeps the nearest point on the edge itself. An edge of
    // length 0 is treated as its single point.
    const double t = l > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / l, 0.0, 1.0) : 0;
    best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
  }
  return best;
}

TEST(CaptureMaskShape, PolygonFillsByTheEvenOddRuleFromAnyFirstPoint) {
  const std::vector<std::vector<std::array<int32_t, 2>>> shapes = {
      {{4, 2}, {30, 2}, {30, 20}, {4, 20}},                          // a square: horizontal edges
      {{17, 1}, {33, 12}, {17, 23}, {2, 12}},                        // a diamond: a local top and bottom
      {{2, 2}, {12, 18}, {20, 4}, {28, 18}, {34, 2}, {34, 24}, {2, 24}},  // a W with several extremes
      {{3, 3}, {33, 3}, {33, 10}, {18, 10}, {18, 16}, {33, 16}, {33, 22}, {3, 22}},  // a C with a notch
      {{5, 2}, {30, 22}, {30, 2}, {5, 22}},                          // a bow tie: crossing edges
  };
  const int w = 40, h = 28;
  for (size_t s = 0; s < shapes.size(); ++s) {
    const auto& points = shapes[s];
    const std::vector<bool> first = polygon_mask(points, w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        // Close to an edge the drawn outline and the rule at the pixel centre may differ, so those
        // pixels are left out. Starting from another point, however, must give the same mask in
        // every pixel.
        if (edge_distance(points, cx, cy) < 1.5) continue;
        EXPECT_EQ(first[size_t(y * w + x)], inside(points, cx, cy)) << "shape " << s << " at " << x << "," << y;
      }
    }
    for (size_t start = 1; start < points.size(); ++start) {
      // Begins the same closed outline at another point, which for some shapes is in the middle of
      // a run of edges rather than at an extreme.
      std::vector<std::array<int32_t, 2>> turned(points.begin() + long(start), points.end());
      turned.insert(turned.end(), points.begin(), points.begin() + long(start));
      EXPECT_EQ(polygon_mask(turned, w, h), first) << "shape " << s << " starting at point " << start;
    }
  }
}

// The first rectangle has its corners swapped: sorted it is columns 15 to 25 and rows 5 to 12, cut
// to 20 by 10. The ellipse lies wholly to the right of the picture. It is built into the same
// mask, so the rectangle's bits must be gone afterwards.
TEST(CaptureMaskShape, RectanglesAndEllipsesAreClippedToThePicture) {
  CaptureWindow w(20, 10);
  w.capture->mask_shape = MaskShape{kMaskShapeRectangle, Rect{25, 12, 15, 5}, 0, nullptr};  // dragged backwards
  Bitmask mask;
  bitmask_init(&mask);
  capture_mask_shape_build(w.state.get(), &mask);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) EXPECT_EQ(mask_bit(mask, x, y), x >= 15 && y >= 5) << x << "," << y;
  }
  w.capture->mask_shape = MaskShape{kMaskShapeEllipse, Rect{30, 0, 40, 10}, 0, nullptr};
  capture_mask_shape_build(w.state.get(), &mask);
  EXPECT_EQ(std::count(mask.buffer, mask.buffer + mask.size / 4, 0u), mask.size / 4) << "outside: nothing";
  bitmask_free(&mask);
}

TEST(CaptureFrameAverage, RestartsWithTheCurrentFrameWhenThePictureSizeChanges) {
  CaptureWindow w(8, 4);
  plain_tables(w);
  CaptureWords live(8 * 4, grey_word(100));
  w.capture->live_frame = live.data();
  w.capture->live_width = 8;
  w.capture->live_height = 4;
  ASSERT_EQ(capture_average_add(w.state.get()), STATUS_OK);
  // The test sets the count itself before updating the weight. The weight is 256 / (count + 1):
  // 128 after one frame and 256 / 3 = 85 after two.
  w.capture->average_count = 1;
  blend_weight_update(w.state.get());
  EXPECT_EQ(w.capture->blend_weight, 128);
  live.assign(live.size(), grey_word(200));
  ASSERT_EQ(capture_average_add(w.state.get()), STATUS_OK);
  const uint32_t mixed = w.capture->average.buffer[0];
  EXPECT_GT(capture_red(mixed), 100u);
  EXPECT_LT(capture_red(mixed), 200u);
  w.capture->average_count = 2;
  blend_weight_update(w.state.get());
  EXPECT_EQ(w.capture->blend_weight, 85);
  // Selector 3 gives back the running weight, while 5 gives back the value passed in, here 7.
  EXPECT_EQ(blend_weight_value(w.state.get(), 3, 7), 85);
  EXPECT_EQ(blend_weight_value(w.state.get(), 5, 7), 7);

  // A new picture size: the count restarts and the average is the current frame alone.
  w.state->picture_width = 6;
  // The live frame stays 8 wide while the picture is now 6. A uniform grey makes the check
  // independent of which live pixels are taken.
  live.assign(live.size(), grey_word(30));
  ASSERT_EQ(capture_average_add(w.state.get()), STATUS_OK);
  EXPECT_EQ(w.capture->average_count, 0);
  for (int i = 0; i < 6 * 4; ++i) EXPECT_EQ(w.capture->average.buffer[i], grey_word(30)) << i;
}

TEST(CapturePaper, TakesTheLiveFrameAndSharpensItLikeTheFrames) {
  CaptureWindow w(8, 2);
  w.parameter(kCapFilter) = 90;
  w.build();
  CaptureWords live(16);
  for (size_t i = 0; i < live.size(); ++i) live[i] = grey_word(uint32_t(i * 15));
  // The expected paper is the same live frame sent through the frame filter, red only, with the
  // table that build has just made.
  CaptureWords expected = live;
  capture_filter_frame(expected.data(), 8, 2, 8, 0x4, w.capture->tables.filter);
  w.capture->live_frame = live.data();
  w.capture->live_width = 8;
  w.capture->live_height = 2;
  ASSERT_EQ(capture_paper_get(w.state.get()), STATUS_OK);
  EXPECT_EQ(CaptureWords(w.capture->paper.buffer, w.capture->paper.buffer + 16), expected);
  // Without a live frame the paper is white.
  w.capture->live_frame = nullptr;
  // The earlier paper is still stored, so this also shows that it is replaced and not kept.
  ASSERT_EQ(capture_paper_get(w.state.get()), STATUS_OK);
  EXPECT_EQ(w.capture->paper.buffer[0] & 0xFFFFFF, 0xFFFFFFu);
}

// Every stage at once on a frame big enough for bands: the result may not depend on the threads.
TEST(CaptureFrameThreads, SameResultOnAnyNumberOfThreads) {
  // The stages work on neighbouring pixels, so band borders could matter; the frame is filled with
  // random colours to make any such difference visible.
  const int32_t width = 300, height = 200, margin = 4;
  std::mt19937 random(7);
  CaptureWords source(size_t(width + margin) * height);
  for (uint32_t& p : source) p = 0xFF000000u | (random() & 0xFFFFFF);
  CaptureWords paper(size_t(320) * 240);
  for (uint32_t& p : paper) p = 0xFF000000u | (random() & 0x3F3F3F);
  std::vector<std::array<int32_t, 2>> clip;
  for (int k = 0; k < 400; ++k) clip.push_back({int32_t(random() % 320), int32_t(random() % 240)});
  struct Setup {
    int colour, white, display;
  } setups[] = {{1, 1, 0}, {1, 0, 5}, {0, 1, 0}, {0, 0, 6}};
  // The four setups cover colour and grey, white and dark paper, and different display modes, as
  // these lead to different stages.
  for (const Setup& s : setups) {
    CaptureWords reference;
    for (int threads : {1, 4, 2, 3, 8}) {
      Threads scope(threads);
      // Each run gets a new window, so buffers or masks left by one thread count cannot influence
      // the next.
      CaptureWindow w(320, 240);
      w.parameter(kCapColourMode) = s.colour;
      w.parameter(kCapWhitePaper) = s.white;
      w.parameter(kCapFilter) = 70;
      w.parameter(kCapNoise) = 3;
      w.parameter(kCapSaturation) = 300;
      w.parameter(kCapSubtractPaper) = 200;
      w.build();
      w.capture->display_mode = s.display;
      w.capture->paper.requested = int64_t(paper.size());
      std::copy(paper.begin(), paper.end(), pixmap_reserve(&w.capture->paper));
      w.capture->paper_width = 320;
      w.capture->paper_height = 240;
      ASSERT_EQ(bitmask_alloc(&w.capture->clip_mask, 320, 240), STATUS_OK);
      for (const auto& c : clip) mask_set(w.capture->clip_mask, c[0], c[1]);
      if (s.display == 0) {
        // Flags 0x85 contain bits 0 and 2, matching the two entries filled in, keys[0] and
        // keys[2].
        w.capture->chroma.flags = 0x85;
        w.capture->chroma.keys[0] = ChromaKey{0xFF20C040, 60, 10, 240, 40, 128};
        w.capture->chroma.keys[2] = ChromaKey{0xFFC02040, 40, 0, 255, 10, 0};
      }
      w.capture->mask_shape = MaskShape{kMaskShapeEllipse, Rect{40, 30, 200, 150}, 0, nullptr};
      // The pressed pointer together with the live preview mode brings the ellipse in, so the mask
      // shape is part of the comparison.
      w.state->flags = kPictureFlagPointerPressed;
      CaptureWords frame = source;
      // The region stays inside the 320 by 240 picture: it runs to column 10 + 304 = 314 and row
      // 220, with the margin counted at the left.
      const Rect region{10, 20, 10 + width + margin, 20 + height};
      capture_frame_process(w.state.get(), frame.data(), &region, margin, kCaptureLivePreview);
      // The run with one thread comes first and becomes the reference. It must differ from the
      // source, or frames left untouched would pass as equal.
      if (reference.empty()) {
        reference = frame;
        EXPECT_NE(frame, source);
      } else {
        EXPECT_EQ(frame, reference) << "threads " << threads << " colour " << s.colour << " white " << s.white;
      }
    }
  }
}

}  // namespace
