// Level colour and alpha operations: worked values of each rule, neutral settings and empty
// sizes leaving pictures alone, runs changed once and repeats kept, and raw opacity independent
// of the thread count.
#include <gtest/gtest.h>

#include <functional>

#include "raster/level_colour.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/thread_count.h"

namespace {

using Op = std::function<void(uint32_t*, int32_t, int32_t)>;

// The operation applied to a one-pixel picture.
uint32_t on_pixel(const Op& op, uint32_t p) {
  // A 1 x 1 picture is a bare pixel word with no run coding around it, so each rule can be tried
  // on a single value. p is a copy, so one table entry can be run again from the same input.
  uint32_t w = p;
  op(&w, 1, 1);
  return w;
}

// The channels are shifted without masking, so each argument must lie in 0..255: a larger or
// negative one would spill into its neighbours. Alpha comes last because most table entries are
// opaque and leave it at 255.
uint32_t rgb(int r, int g, int b, uint32_t a = 255) {
  return (a << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// One table entry: op has its settings already bound, takes the word in and must leave exactly the
// word out. The name appears only in a failure message.
struct Case {
  const char* name;
  Op op;
  uint32_t in, out;
};

// The lambdas below bind a rule's settings by value and return the common Op signature, so a
// stored Op stays valid after its lambda has returned.
TEST(LevelColour, WorkedValues) {
  // The low byte turns the hue, 0x80 being half a turn, and the next byte is the cut point. A
  // setting of 0 still goes through the hue arithmetic, whose rounding takes green from 100 to 99.
  auto hue = [](uint32_t s) { return Op([s](uint32_t* p, int w, int h) { runs_hue_shift(p, s, w, h); }); };
  // Setting 128 is neutral. The distance to the pixel's grey scales with the setting: (200, 100,
  // 50) has grey 118, so at 64 red becomes 118 + 82 / 2 = 159, and at 255 red clamps to 255 and
  // blue to 0.
  auto sat = [](uint32_t s) { return Op([s](uint32_t* p, int w, int h) { runs_saturation(p, s, w, h); }); };
  // k lowers the top of each channel and e lifts its bottom, with the cut applied first: with 64
  // for both, 128 goes to 96 and then to 64 + 96 * 192 / 256 = 136. Lifting first would give 120.
  auto range = [](uint32_t k, uint32_t e) {
    return Op([k, e](uint32_t* p, int w, int h) { runs_channel_range(p, k, e, w, h); });
  };
  // The bits pick what scales the alpha: 8 luma, 4 red, 2 green, 1 blue. With 1 | 4 a full red
  // does not save the pixel, as its blue of 0 empties it.
  auto to_alpha = [](uint32_t f) { return Op([f](uint32_t* p, int w, int h) { runs_channel_to_alpha(p, f, w, h); }); };
  // At 128 the expected values follow (alpha - 16) * 4: 17 gives 4, 79 gives 252, and 80 gives
  // 256, held at 255. An alpha of 16 or less ends as the transparent word.
  auto curve = [](uint32_t u) { return Op([u](uint32_t* p, int w, int h) { runs_alpha_curve(p, u, w, h); }); };
  auto levels = [](uint32_t hi, uint32_t lo) {
    return Op([hi, lo](uint32_t* p, int w, int h) { runs_alpha_levels(p, hi, lo, w, h); });
  };
  // The second value changes meaning with the tint. Without a tint it scales the alpha, 200 * 128
  // / 256 = 100 for o = 127; with one it is the share of the tint mixed in.
  auto opacity = [](uint32_t t, uint32_t o) {
    return Op([t, o](uint32_t* p, int w, int h) { runs_opacity(p, t, o, w, h); });
  };
  // The flag follows the sizes in this call, unlike the settings of the other rules. It decides
  // whether a palette reference is kept (0) or becomes opaque black (1).
  auto invert_alpha = [](uint32_t f) { return Op([f](uint32_t* p, int w, int h) { runs_invert_alpha(p, w, h, f); }); };
  const Case cases[] = {
      {"hue 0 is no identity", hue(0), rgb(200, 100, 50), rgb(200, 99, 50)},
      {"hue half red", hue(0x80), rgb(255, 0, 0), rgb(0, 254, 255)},
      {"hue half orange", hue(0x80), rgb(200, 100, 50, 77), rgb(50, 149, 200, 77)},
      {"hue grey", hue(0x80), rgb(90, 90, 90), rgb(90, 90, 90)},
      {"hue cut low takes cut hue", hue(0x0100), rgb(200, 100, 50), rgb(200, 50, 50)},
      {"hue palette reference", hue(0x80), 0x00FF0102u, 0x00FF0102u},
      {"saturation 0", sat(0), rgb(200, 100, 50), rgb(118, 118, 118)},
      {"saturation 255", sat(255), rgb(200, 100, 50), rgb(255, 82, 0)},
      {"saturation 64", sat(64), rgb(200, 100, 50), rgb(159, 108, 83)},
      {"range lift 64", range(0, 0x404040), rgb(0, 128, 255), rgb(64, 160, 255)},
      {"range cut 64", range(0x404040, 0), rgb(0, 128, 255), rgb(0, 96, 191)},
      {"range both 64", range(0x404040, 0x404040), rgb(0, 128, 255), rgb(64, 136, 207)},
      {"range red only", range(0, 0x400000), rgb(0, 0, 0), rgb(64, 0, 0)},
      // White has luma 253: alpha 255 keeps 254/256 of itself, floor(254 * 255 / 256) = 253.
      {"luma of white", to_alpha(8), rgb(255, 255, 255), rgb(255, 255, 255, 253)},
      {"luma of black", to_alpha(8), rgb(0, 0, 0), 0x0000FFFFu},
      {"red full keeps", to_alpha(4), rgb(255, 3, 0, 200), rgb(255, 3, 0, 200)},
      {"green scales", to_alpha(2), rgb(255, 127, 0, 200), rgb(255, 127, 0, 100)},
      {"blue zero", to_alpha(1 | 4), rgb(255, 127, 0, 200), 0x0000FFFFu},
      {"curve 128 low", curve(128), rgb(1, 2, 3, 16), 0x0000FFFFu},
      {"curve 128 17", curve(128), rgb(1, 2, 3, 17), rgb(1, 2, 3, 4)},
      {"curve 128 20", curve(128), rgb(1, 2, 3, 20), rgb(1, 2, 3, 16)},
      {"curve 128 79", curve(128), rgb(1, 2, 3, 79), rgb(1, 2, 3, 252)},
      {"curve 128 80", curve(128), rgb(1, 2, 3, 80), rgb(1, 2, 3, 255)},
      {"levels stretch 64", levels(255, 127), rgb(1, 2, 3, 64), rgb(1, 2, 3, 128)},
      {"levels stretch 127", levels(255, 127), rgb(1, 2, 3, 127), rgb(1, 2, 3, 254)},
      {"levels stretch 1", levels(255, 127), rgb(1, 2, 3, 1), rgb(1, 2, 3, 2)},
      {"levels stretch 128", levels(255, 127), rgb(1, 2, 3, 128), rgb(1, 2, 3, 255)},
      {"levels hard cut 100", levels(0, 100), rgb(1, 2, 3, 100), 0x0000FFFFu},
      {"levels hard cut 101", levels(0, 100), rgb(1, 2, 3, 101), rgb(1, 2, 3, 255)},
      {"levels 0 255 opaque", levels(0, 255), rgb(1, 2, 3, 255), 0x0000FFFFu},
      {"tint black half", opacity(0xFF000000u, 128), rgb(200, 100, 50), rgb(100, 50, 25)},
      {"tint black transparent", opacity(0xFF000000u, 128), 0x0000FFFFu, rgb(0, 127, 127, 127)},
      {"opacity half", opacity(0, 127), rgb(1, 2, 3, 200), rgb(1, 2, 3, 100)},
      {"opacity to zero", opacity(0, 1), rgb(1, 2, 3, 100), 0x0000FFFFu},
      {"opacity on reference", opacity(0, 200), 0x00FF0102u, 0x0000FFFFu},
      {"invert alpha opaque", invert_alpha(0), rgb(1, 2, 3), 0x0000FFFFu},
      {"invert alpha partial", invert_alpha(0), rgb(1, 2, 3, 55), rgb(1, 2, 3, 200)},
      {"invert alpha keeps reference", invert_alpha(0), 0x00FF0102u, 0x00FF0102u},
      {"invert alpha paints reference", invert_alpha(1), 0x00FF0102u, 0xFF000000u},
      {"invert channels", [](uint32_t* p, int w, int h) { runs_invert_channels(p, 5, w, h); }, rgb(1, 2, 3), rgb(254, 2, 252)},
      {"gain", [](uint32_t* p, int w, int h) { runs_gain(p, 1, w, h); }, rgb(100, 200, 0, 9), rgb(200, 255, 0, 9)},
      {"alpha gain", [](uint32_t* p, int w, int h) { runs_alpha_gain(p, 2, w, h); }, rgb(1, 2, 3, 50), rgb(1, 2, 3, 150)},
      {"alpha gain reference", [](uint32_t* p, int w, int h) { runs_alpha_gain(p, 2, w, h); }, 0x00FF0102u, 0x00FF0102u},
      {"threshold above", [](uint32_t* p, int w, int h) { runs_alpha_threshold(p, 100, w, h); }, rgb(1, 2, 3, 101), rgb(1, 2, 3)},
      {"threshold at", [](uint32_t* p, int w, int h) { runs_alpha_threshold(p, 100, w, h); }, rgb(1, 2, 3, 100), 0x0000FFFFu},
      {"set colour", [](uint32_t* p, int w, int h) { runs_set_colour(p, 0x12ABCDEFu, w, h); }, rgb(1, 2, 3, 60), rgb(0xAB, 0xCD, 0xEF, 60)},
      {"set colour reference", [](uint32_t* p, int w, int h) { runs_set_colour(p, 0x12ABCDEFu, w, h); }, 0x00FF0102u, 0x00FF0102u},
  };
  // The streamed part is evaluated only when the check fails, so the second on_pixel call costs
  // nothing on a pass.
  for (const Case& c : cases) EXPECT_EQ(on_pixel(c.op, c.in), c.out) << c.name << std::hex << " got " << on_pixel(c.op, c.in);
}

// With a cut point k <= 127 and no shift every coloured pixel takes the cut hue 1536 - k.
TEST(LevelColour, HueCutPoints) {
  // Steps of 51 reach both 0 and 255, giving six values per channel.
  for (int r = 0; r < 256; r += 51)
    for (int g = 0; g < 256; g += 51)
      for (int b = 0; b < 256; b += 51) {
        // Greys have no hue to replace, and the rule leaves them as they are.
        if (r == g && g == b) continue;
        uint32_t p = rgb(r, g, b);
        // Shift 0 and cut point 1, so the hue taken is 1536 - 1 = 1535.
        runs_hue_shift(&p, 0x0100, 1, 1);
        // Only the middle channel moves, as largest and smallest survive a hue change: (200, 100,
        // 50) becomes (200, 50, 50).
        const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
        // Hue 1535 lies in sector 5: red largest, green and blue smallest.
        EXPECT_EQ(p, rgb(hi, lo, lo)) << r << " " << g << " " << b;
      }
}

// Neutral settings and empty sizes return without touching a word, even unread ones.
TEST(LevelColour, NeutralAndEmptyLeavePicture) {
  const Words p = blocky_picture(13, 6, 3);
  const Words packed = compressed(p, 13, 6);
  // Neutral is not the same number everywhere: saturation rests at 128, the bit masks 8 and 16
  // select no channel, and opacity is neutral at 255 without a tint but at 0 with one.
  const std::pair<const char*, Op> neutral[] = {
      {"invert", [](uint32_t* q, int w, int h) { runs_invert_channels(q, 8, w, h); }},
      {"saturation", [](uint32_t* q, int w, int h) { runs_saturation(q, 128, w, h); }},
      {"range", [](uint32_t* q, int w, int h) { runs_channel_range(q, 0xFF000000u, 0xFF000000u, w, h); }},
      {"gain", [](uint32_t* q, int w, int h) { runs_gain(q, 0x100, w, h); }},
      {"to alpha", [](uint32_t* q, int w, int h) { runs_channel_to_alpha(q, 16, w, h); }},
      {"alpha gain", [](uint32_t* q, int w, int h) { runs_alpha_gain(q, 0, w, h); }},
      {"curve", [](uint32_t* q, int w, int h) { runs_alpha_curve(q, 0, w, h); }},
      {"levels", [](uint32_t* q, int w, int h) { runs_alpha_levels(q, 255, 255, w, h); }},
      {"opacity", [](uint32_t* q, int w, int h) { runs_opacity(q, 0, 255, w, h); }},
      {"tint", [](uint32_t* q, int w, int h) { runs_opacity(q, 0xFF102030u, 0, w, h); }},
  };
  for (auto& [name, op] : neutral) {
    Words q = packed;
    op(q.data(), 13, 6);
    EXPECT_EQ(q, packed) << name;
  }
  // None of these settings is neutral, not even hue 0, so an unchanged picture here must come from
  // the size check.
  const Op every[] = {
      [](uint32_t* q, int w, int h) { runs_hue_shift(q, 0, w, h); },
      [](uint32_t* q, int w, int h) { runs_invert_alpha(q, w, h, 1); },
      [](uint32_t* q, int w, int h) { runs_alpha_threshold(q, 10, w, h); },
      [](uint32_t* q, int w, int h) { runs_set_colour(q, 0, w, h); },
      [](uint32_t* q, int w, int h) { runs_opacity(q, 0, 0, w, h); },
  };
  for (const Op& op : every) {
    // Width and height are each tried at zero and below zero while the other stays valid, so a
    // check of one alone would fail.
    for (auto [w, h] : {std::pair{0, 6}, {13, 0}, {-1, 6}, {13, -2}}) {
      Words q = packed;
      op(q.data(), w, h);
      EXPECT_EQ(q, packed) << w << "x" << h;
    }
  }
}

// On run-coded pictures each rule gives what it gives pixel by pixel on the expanded picture,
// and the run-coded form stays valid (runs of transparent pixels stay runs).
TEST(LevelColour, RunCodedEqualsPixelByPixel) {
  const std::pair<const char*, Op> ops[] = {
      {"hue", [](uint32_t* q, int w, int h) { runs_hue_shift(q, 0x8040, w, h); }},
      {"saturation", [](uint32_t* q, int w, int h) { runs_saturation(q, 200, w, h); }},
      {"to alpha", [](uint32_t* q, int w, int h) { runs_channel_to_alpha(q, 15, w, h); }},
      {"curve", [](uint32_t* q, int w, int h) { runs_alpha_curve(q, 90, w, h); }},
      {"levels", [](uint32_t* q, int w, int h) { runs_alpha_levels(q, 100, 180, w, h); }},
      {"invert alpha", [](uint32_t* q, int w, int h) { runs_invert_alpha(q, w, h, 0); }},
      {"tint", [](uint32_t* q, int w, int h) { runs_opacity(q, 0x80FF0000u, 100, w, h); }},
  };
  for (auto& [name, op] : ops) {
    // Width 1 covers bare words without runs; the other sizes have room for runs and for rows that
    // repeat.
    for (auto [w, h] : {std::pair{1, 4}, {7, 5}, {40, 23}}) {
      const Words raw = blocky_picture(w, h, uint32_t(w + h));
      Words runs = runs_scribbled(compressed(raw, w, h), w, h);
      op(runs.data(), w, h);
      // The coding is checked before expanding, because the pixels of a malformed picture would
      // tell nothing about the rule.
      ASSERT_EQ(runs_form_error(runs, w, h), "") << name;
      const Words got = runs_expanded(runs, w, h);
      for (size_t i = 0; i < raw.size(); ++i) {
        // The reference is the same operation on a lone pixel, so this compares the walk over runs
        // and not the arithmetic, which WorkedValues pins down.
        uint32_t one = raw[i];
        op(&one, 1, 1);
        ASSERT_EQ(got[i], one) << name << " " << w << "x" << h << " at " << i;
      }
    }
  }
}

TEST(LevelColour, OpacityZeroMakesUniformTransparent) {
  Words p = compressed(blocky_picture(3, 2, 5, false), 3, 2);
  p[2] = 0x12345678u;  // the word behind the run's pixel is not read
  runs_opacity(p.data(), 0, 0, 3, 2);
  // A run stores its length less one: 2 stands for the three pixels of the row, and the colour
  // follows it.
  EXPECT_EQ(p[0], 2u);
  EXPECT_EQ(p[1], 0x0000FFFFu);
  // Row 1 starts at word 3 and stays a repeat of the row above, so the change made in row 0
  // reaches it without a second write.
  EXPECT_EQ(p[3], 0x8000u);
  // At 255 the tint replaces the colour entirely. The result is read through runs_expanded since
  // it may come back run-coded.
  Words t(6, 0xFF000000u);
  runs_opacity(t.data(), 0xFF102030u, 255, 3, 2);
  EXPECT_EQ(runs_expanded(t, 3, 2), Words(6, 0xFF102030u));
}

TEST(LevelColour, RawOpacity) {
  // 0xFF * 128 >> 8 is 0x7F, and 1 * 128 >> 8 is 0. Unlike runs_opacity, the raw form does not
  // turn that 0 into the transparent word.
  Words p = {0xFF102030u, 0x01000000u, 0x0000FFFFu};
  raw_opacity(p.data(), 0, 127, 3);
  EXPECT_EQ(p, (Words{0x7F102030u, 0x00000000u, 0x0000FFFFu}));  // a scaled alpha of 0 stays
  Words f(5, 0xFF000000u);
  raw_opacity(f.data(), 0, 0, 5);
  EXPECT_EQ(f, Words(5, 0x0000FFFFu));
  // Half black takes 200, 100, 50 to 100, 50, 25. The transparent word is tinted too: its alpha
  // rises to 127 and its 255s fall to 127.
  Words t = {0xFFC86432u, 0x0000FFFFu};
  raw_opacity(t.data(), 0xFF000000u, 128, 2);
  EXPECT_EQ(t, (Words{0xFF643219u, 0x7F007F7Fu}));
  Words z = {5};
  raw_opacity(z.data(), 0, 3, 0);
  EXPECT_EQ(z[0], 5u);
}

TEST(LevelColour, RawOpacityIndependentOfThreadCount) {
  // 36941 words divide evenly by none of 2, 3 or 8, so the threads cannot all get equal shares.
  const int64_t n = 4096 * 9 + 77;
  const Words p = blocky_picture(int(n), 1, 31);
  // One pair for each way through the rule: scaling alpha, mixing a tint, clearing everything and
  // replacing everything.
  for (auto [tint, o] : {std::pair{0u, 99u}, {0x80204060u, 200u}, {0u, 0u}, {0xFF000000u, 255u}}) {
    Words serial = p;
    {
      // The inner block destroys this object before the loop below sets other thread counts.
      Threads one(1);
      raw_opacity(serial.data(), tint, o, n);
    }
    for (int threads : {2, 3, 8}) {
      Threads many(threads);
      Words q = p;
      raw_opacity(q.data(), tint, o, n);
      EXPECT_EQ(q, serial) << threads << " threads, tint " << tint << " opacity " << o;
    }
  }
}

}  // namespace
