// Raw compositing, blend copy and flattening: worked examples, guards, agreement of the
// run-coded and raw forms, and results independent of the thread count across band seams.
#include <gtest/gtest.h>

#include <functional>

#include "raster/blend_copy.h"
#include "raster/flatten.h"
#include "raster/flatten_blend_kinds.h"
#include "raster/raw_compositing.h"
#include "raster/runs_colour_blends.h"
#include "raster/runs_compositing.h"
#include "raster/runs_light_blends.h"
#include "tests/raster/picture_fixture.h"

namespace {

// Applies a two-picture operation to a single pixel. Here d is the lower picture, changed in
// place, and s is the source; both are copies, so the caller's values stay.
uint32_t raw2(void (*op)(uint32_t*, const uint32_t*, int64_t), uint32_t d, uint32_t s) {
  op(&d, &s, 1);
  return d;
}
uint32_t behind(int level, uint32_t d, uint32_t s) {
  raw_behind(&d, &s, level, 1);
  return d;
}

TEST(RawCompositing, WorkedExamples) {
  EXPECT_EQ(raw2(raw_over, 0xFF000000u, 0x80FFFFFFu), 0xFF808080u);
  // The light-correct form mixes squared values: 65025 * 129 >> 8 = 32766, whose root is 181 =
  // 0xB5. The plain mix above gives only 128.
  EXPECT_EQ(raw2(raw_over_gamma, 0xFF000000u, 0x80FFFFFFu), 0xFFB5B5B5u);
  EXPECT_EQ(behind(255, 0x80FFFFFFu, 0xFF000000u), 0xFF808080u);
  // The source's alpha is scaled by the level first: 128 * 255 >> 8 = 127. An opaque first pixel,
  // as in the next line, hides the source whatever the level.
  EXPECT_EQ(behind(127, 0x0000FFFFu, 0xFF000000u), 0x7F000000u);
  EXPECT_EQ(behind(90, 0xFF123456u, 0xFF000000u), 0xFF123456u);
  EXPECT_EQ(behind(0, 0x0000FFFFu, 0xFF000000u), 0x0000FFFFu);
  // A scaled alpha of 0 over a transparent first pixel keeps it transparent, never a word of
  // alpha 0 with colour bytes.
  EXPECT_EQ(behind(1, 0x0000FFFFu, 0x7F123456u), 0x0000FFFFu);
  EXPECT_EQ(raw2(raw_over_opaque, 0x0000FFFFu, 0x00FFFFFFu), 0x0000FFFFu);
  EXPECT_EQ(raw2(raw_over_opaque, 0xFF000000u, 0x80FFFFFFu), 0xFF808080u);
  EXPECT_EQ(raw2(raw_over_opaque, 0xFF000000u, 0xFF102030u), 0xFF102030u);
  // The operation takes its destination as opaque or transparent, and a transparent one stays so
  // even under a visible source.
  EXPECT_EQ(raw2(raw_over_opaque, 0x0000FFFFu, 0x80FFFFFFu), 0x0000FFFFu);
  EXPECT_EQ(raw2(raw_behind_opaque, 0x0000FFFFu, 0xFF102030u), 0xFF102030u);
  // The colours mix as over an opaque source, but the destination keeps its own alpha of 0x80.
  EXPECT_EQ(raw2(raw_behind_opaque, 0x80FFFFFFu, 0xFF000000u), 0x80808080u);
  // Uncovered shares multiply: 127 * 127 / 255 gives 63, and 255 - 63 = 192 = 0xC0. The colour
  // stays that of the first pixel; the source's black is ignored.
  EXPECT_EQ(raw2(raw_alpha_union, 0x80123456u, 0x80000000u), 0xC0123456u);
  EXPECT_EQ(raw2(raw_alpha_union, 0x80123456u, 0xFF000000u), 0xFF123456u);
  // What is taken away is the source's distance from white, scaled by its alpha. Black at half
  // alpha takes about 128 from 100, and the result stops at 0.
  EXPECT_EQ(raw2(raw_subtract, 0xFF646464u, 0x80000000u), 0xFF000000u);
  EXPECT_EQ(raw2(raw_difference, 0xFF808080u, 0xFFFFFFFFu), 0xFF7F7F7Fu);
  uint32_t d = 0xFF000000u, s = 0xFFFFFFFFu;
  // Counts of zero and below must leave the pixel alone.
  raw_over(&d, &s, 0);
  raw_over(&d, &s, -4);
  difference_row(&d, &s, 0);
  EXPECT_EQ(d, 0xFF000000u);
}

// The raw rules are the run-coded ones, pixel for pixel.
TEST(RawCompositing, MatchesRunCodedRules) {
  const int w = 97, h = 13;
  struct Pair {
    void (*raw)(uint32_t*, const uint32_t*, int64_t);
    void (*runs)(uint32_t*, const uint32_t*, int32_t, int32_t);
  };
  const Pair pairs[] = {{raw_over, runs_over},
                        {raw_subtract, runs_subtract},
                        {raw_difference, runs_difference},
                        {raw_over_gamma, runs_over_gamma}};
  Words a = blocky_picture(w, h, 3), b = blocky_picture(w, h, 4);
  for (const Pair& p : pairs) {
    // The raw picture is given to both forms: it holds pixel words only, so it is also a run-coded
    // picture made of literals. The results can therefore be compared word for word.
    Words x = a, y = a;
    p.raw(x.data(), b.data(), int64_t(w) * h);
    p.runs(y.data(), b.data(), w, h);
    EXPECT_EQ(x, y);
  }
  // The flattening forms need an opaque destination, so this one is made without transparency.
  Words opaque = blocky_picture(w, h, 5, false), x = opaque, y = opaque;
  raw_over_opaque(x.data(), b.data(), int64_t(w) * h);
  runs_over_flatten(y.data(), b.data(), w, h);
  EXPECT_EQ(x, y);
  x = opaque;
  y = opaque;
  raw_over_opaque_gamma(x.data(), b.data(), int64_t(w) * h);
  runs_over_flatten_gamma(y.data(), b.data(), w, h);
  EXPECT_EQ(x, y);
}

// Every band-parallel operation gives the same words with 1 and with 8 threads, over a job
// large enough to split into bands (seams at multiples that do not fall on row ends).
TEST(RawCompositing, IndependentOfThreadCount) {
  const int64_t n = 4096 * 9 + 77;
  // Width n and height 1 put the whole job in one row, so the blocks run on across the places
  // where bands meet.
  Words a = blocky_picture(int(n), 1, 21), b = blocky_picture(int(n), 1, 22);
  std::vector<std::pair<const char*, std::function<void(uint32_t*)>>> ops = {
      {"over", [&](uint32_t* p) { raw_over(p, b.data(), n); }},
      {"subtract", [&](uint32_t* p) { raw_subtract(p, b.data(), n); }},
      {"difference", [&](uint32_t* p) { raw_difference(p, b.data(), n); }},
      {"over_gamma", [&](uint32_t* p) { raw_over_gamma(p, b.data(), n); }},
      {"behind", [&](uint32_t* p) { raw_behind(p, b.data(), 100, n); }},
      {"behind_gamma", [&](uint32_t* p) { raw_behind_gamma(p, b.data(), 255, n); }},
      {"behind_opaque", [&](uint32_t* p) { raw_behind_opaque(p, b.data(), n); }},
      {"behind_opaque_gamma", [&](uint32_t* p) { raw_behind_opaque_gamma(p, b.data(), n); }},
      {"over_opaque", [&](uint32_t* p) { raw_over_opaque(p, b.data(), n); }},
      {"over_opaque_gamma", [&](uint32_t* p) { raw_over_opaque_gamma(p, b.data(), n); }},
      {"alpha_union", [&](uint32_t* p) { raw_alpha_union(p, b.data(), n); }},
      {"blend_copy", [&](uint32_t* p) { blend_copy(p, b.data(), 77, n); }},
      {"blend_copy_gamma", [&](uint32_t* p) { blend_copy_gamma(p, b.data(), 200, n); }},
      {"blend_copy_255", [&](uint32_t* p) { blend_copy(p, b.data(), 255, n); }},
      {"blend_flattened", [&](uint32_t* p) { blend_flattened(p, b.data(), 0xFF204060u, 128, n); }},
      {"blend_flattened_gamma", [&](uint32_t* p) { blend_flattened_gamma(p, b.data(), 0xFF204060u, 300, n); }},
      {"flatten_on_colour", [&](uint32_t* p) { flatten_on_colour(p, 0xFF102030u, n); }},
      {"flatten_on_colour_gamma", [&](uint32_t* p) { flatten_on_colour_gamma(p, 0xFF102030u, n); }},
  };
  for (auto& [name, op] : ops) {
    Words one = a, many = a, serial = a;
    {
      ThreadScope t(1);
      op(one.data());
    }
    {
      ThreadScope t(8);
      op(many.data());
    }
    EXPECT_EQ(one, many) << name;
    // An operation that did nothing would pass the comparison of thread counts, so it must also
    // have changed the picture.
    EXPECT_NE(one, a) << name << " changed nothing";
    for (uint32_t v : many) ASSERT_GE(v, 0xFFFFu) << name << ": a word that is no pixel";
  }
}

uint32_t blend1(int level, uint32_t d, uint32_t s) {
  blend_copy(&d, &s, level, 1);
  return d;
}

TEST(BlendCopy, Rule) {
  // The plain mix is rounded down: 127 * 255 >> 8 = 126 = 0x7E.
  EXPECT_EQ(blend1(127, 0xFF000000u, 0xFFFFFFFFu), 0xFF7E7E7Eu);
  // Towards a transparent source only the alpha falls, here by a quarter from 200 to 150; the
  // colour stays, as the source has none to give.
  EXPECT_EQ(blend1(63, 0xC8123456u, 0x0000FFFFu), 0x96123456u);
  // The reverse case: a transparent destination has no colour, so the source's is taken whole and
  // only its alpha is scaled, from 128 to 64.
  EXPECT_EQ(blend1(128, 0x0000FFFFu, 0x80ABCDEFu), 0x40ABCDEFu);
  EXPECT_EQ(blend1(128, 0x80123456u, 0x40123456u), 0x5F123456u);
  // Only the low byte of the level counts: 256 acts as 0 and changes nothing, and 255 + 256 acts
  // as 255 and copies the source.
  EXPECT_EQ(blend1(256, 0xFF000000u, 0xFFFFFFFFu), 0xFF000000u);
  EXPECT_EQ(blend1(255 + 256, 0xFF000000u, 0x0000FFFFu), 0x0000FFFFu);
  // Fading alpha 1 out completely gives the transparent word, not alpha 0 with colour bytes.
  EXPECT_EQ(blend1(254, 0x01123456u, 0x0000FFFFu), 0x0000FFFFu);
}

TEST(BlendCopy, RunCodedForm) {
  // Level 64: a run of 4 of alpha 200 under a transparent run stays one run of alpha 150.
  Words a = {3, 0xC8123456u, 0, 0, 0x0000FFFFu, 0x00FF0102u};
  Words b = {5, 0x0000FFFFu, 0, 0, 0, 0};
  // The source's single run of 6 spans three items of the destination, so the walk has to split it
  // at their borders. The count word 3 must survive, and the palette reference at the end stays.
  runs_blend_copy(a.data(), b.data(), 64, 6, 1);
  EXPECT_EQ(a, (Words{3, 0x96123456u, 0, 0, 0x0000FFFFu, 0x00FF0102u}));
  // Level 255 copies item for item, repeat words included.
  Words src = compressed(blocky_picture(20, 9, 2), 20, 9), dst(20 * 9, 0u);
  // The destination starts as zeros, which are no pixels, so at level 255 the result has to come
  // from the source alone.
  runs_blend_copy(dst.data(), src.data(), 255, 20, 9);
  EXPECT_EQ(runs_expanded(dst, 20, 9), runs_expanded(src, 20, 9));
}

TEST(BlendCopy, Rectangles) {
  // Source stride larger than the width: row k of the rectangle goes to row k; nothing outside.
  Words src(5 * 3), dst(4 * 3, 0xFF000000u);
  for (int i = 0; i < 15; ++i) src[i] = 0xFF000000u | uint32_t(i);
  // Here the source comes first, unlike in blend_copy. After the level follow width 2, height 3,
  // source stride 5 and destination stride 4.
  blend_copy_rect(src.data(), dst.data(), 255, 2, 3, 5, 4);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(dst[y * 4], src[y * 5]);
    EXPECT_EQ(dst[y * 4 + 1], src[y * 5 + 1]);
    EXPECT_EQ(dst[y * 4 + 2], 0xFF000000u);
  }
  Words g = {0xFF000000u, 0xFF000000u};
  Words white = {0xFFFFFFFFu, 0xFFFFFFFFu};
  blend_copy_rect_gamma(white.data(), g.data(), 127, 1, 2, 1, 1);
  // 0x7E is what the plain mix gives at the same level of 127.
  EXPECT_GT(g[0] & 0xFF, 0x7Eu) << "light-correct mix is brighter";
}

TEST(BlendCopy, Flattened) {
  Words d = {0xFF000000u, 0x0000FFFFu}, s = {0x0000FFFFu, 0xFF112233u};
  blend_flattened(d.data(), s.data(), 0xFFC8C8C8u, 128, 2);
  EXPECT_EQ(d[0], 0xFF646464u);  // (129 * 200) >> 8
  EXPECT_EQ(d[1], 0x0000FFFFu) << "a transparent destination stays transparent";
  Words d2 = {0x12345678u}, s2 = {0x80000000u};
  blend_flattened(d2.data(), s2.data(), 0xFFFFFFFFu, 255, 1);
  // At level 255 nothing of the destination remains. Half-transparent black over white gives 255 -
  // 128 = 127, and the result is opaque although the source was not.
  EXPECT_EQ(d2[0], 0xFF7F7F7Fu);
}

TEST(Flatten, Colour) {
  Words p = {0x0000FFFFu, 0x80000000u, 0xFF102030u, 0x00FF0102u};
  Words q = p;
  flatten_on_colour(p.data(), 0xFFFFFFFFu, 4);
  // The transparent pixel and the palette reference both become the background; the opaque pixel
  // passes unchanged.
  EXPECT_EQ(p, (Words{0xFFFFFFFFu, 0xFF7F7F7Fu, 0xFF102030u, 0xFFFFFFFFu}));
  // A background of alpha 0 (a palette reference): transparent pixels and palette references
  // become that very word, a pixel of alpha 128 becomes opaque; the light-correct form alike.
  Words q2 = q;
  flatten_on_colour(q.data(), 0x00123456u, 4);
  EXPECT_EQ(q[0], 0x00123456u);
  EXPECT_EQ(q[3], 0x00123456u);
  EXPECT_EQ(q[1] >> 24, 0xFFu);
  EXPECT_EQ(q[2], 0xFF102030u);
  flatten_on_colour_gamma(q2.data(), 0x00123456u, 4);
  EXPECT_EQ(q2[0], 0x00123456u);
  EXPECT_EQ(q2[3], 0x00123456u);
  // A background below the transparent word is no pixel: the transparent word stands for it.
  Words c = {0x0000FFFFu};
  flatten_on_colour(c.data(), 0x00000005u, 1);
  EXPECT_EQ(c[0], 0x0000FFFFu);
  // The run-coded form writes the background's colour opaque.
  Words r = {1, 0x0000FFFFu};
  runs_flatten_on_colour(r.data(), 0x00123456u, 2, 1);
  // The count stays and only the shared pixel is replaced, here with alpha 255, where the raw form
  // above wrote the word as given.
  EXPECT_EQ(r[1], 0xFF123456u);
}

TEST(Flatten, Threshold) {
  Words p = {0x80000000u, 0x81000000u, 0x0000FFFFu, 0xFF123456u};
  flatten_threshold(p.data(), 0xFFFFFFFFu, 128, 4);
  // An alpha must be greater than the threshold to stay: 128 is dropped and 129 is kept. The kept
  // pixel takes the background into its colour, 255 - (130 * 255 >> 8) = 126, but keeps its alpha.
  EXPECT_EQ(p, (Words{0x0000FFFFu, 0x817E7E7Eu, 0x0000FFFFu, 0xFF123456u}));
}

TEST(Flatten, RunCodedFormsMatchRaw) {
  const int w = 41, h = 17;
  Words raw = blocky_picture(w, h, 9);
  Words runs = compressed(raw, w, h);
  Words x = raw, y = runs;
  flatten_on_colour_gamma(x.data(), 0xFF405060u, int64_t(w) * h);
  runs_flatten_on_colour_gamma(y.data(), 0xFF405060u, w, h);
  // The run-coded result is expanded first, because its words differ from the raw ones wherever
  // there is a run or repeat.
  EXPECT_EQ(runs_expanded(y, w, h), x);
  // Both functions change their picture in place, so each starts again from the untouched input.
  x = raw;
  y = runs;
  flatten_threshold(x.data(), 0xFF405060u, 100, int64_t(w) * h);
  runs_flatten_threshold(y.data(), 0xFF405060u, 100, w, h);
  EXPECT_EQ(runs_expanded(y, w, h), x);
}

TEST(Flatten, Checker) {
  Words fill(7 * 5, 0u);
  runs_checker_fill(fill.data(), 7, 5, 3, 2);
  // Cells are 3 wide and 2 high. Row 0 holds a dark run of 3, a light run of 3 and a last cell cut
  // to one pixel, which is a literal with no count before it.
  EXPECT_EQ(fill[0], 2u);
  EXPECT_EQ(fill[1], 0xFF404040u);
  EXPECT_EQ(fill[3], 2u);
  EXPECT_EQ(fill[4], 0xFFC0C0C0u);
  EXPECT_EQ(fill[6], 0xFF404040u);
  // Row 1 lies in the same line of cells and repeats row 0. Row 2 starts a new line of cells, so
  // its first cell is light.
  EXPECT_EQ(fill[7], 0x8000u);
  EXPECT_EQ(fill[14 + 1], 0xFFC0C0C0u);
  EXPECT_EQ(fill[28 + 1], 0xFF404040u);
  EXPECT_EQ(runs_form_error(fill, 7, 5), "");
  Words clear(6 * 6, 0x0000FFFFu), board(6 * 6);
  flatten_on_checker(clear.data(), 6, 6, 2, 2);
  runs_checker_fill(board.data(), 6, 6, 2, 2);
  // On a fully transparent picture the raw flattening leaves just the board, so both functions
  // must agree on cell borders and colours.
  EXPECT_EQ(runs_expanded(board, 6, 6), clear);
  Words big(3 * 2);
  runs_checker_fill(big.data(), 3, 2, 10, 10);
  // Cells larger than the picture leave one dark cell: a run over the full width, repeated in the
  // second row.
  EXPECT_EQ(big[0], 2u);
  EXPECT_EQ(big[3], 0x8000u);
  Words ones(3 * 2);
  runs_checker_fill(ones.data(), 3, 2, 1, 1);
  // With cells of one pixel no two neighbours are equal and each row differs from the one above,
  // so the picture is literals throughout.
  EXPECT_EQ(ones, (Words{0xFF404040u, 0xFFC0C0C0u, 0xFF404040u, 0xFFC0C0C0u, 0xFF404040u, 0xFFC0C0C0u}));
  // Half white over the dark and the light cell, mixed in squared light:
  // T[65025 + ((4096 - 65025) * 128 >> 8)] = 185, T[65025 + ((36864 - 65025) * 128 >> 8)] = 225.
  Words half = {0x80FFFFFFu, 0x80FFFFFFu};
  flatten_on_checker_gamma(half.data(), 2, 1, 1, 1);
  EXPECT_EQ(half, (Words{0xFFB9B9B9u, 0xFFE1E1E1u}));
}

// Flattens the single layer pixel p on the background colour b by the rule that kind selects. A
// lone literal is a valid 1 x 1 run-coded picture.
uint32_t kind1(uint32_t kind, uint32_t b, uint32_t p) {
  Words w = {p};
  runs_flatten_kind(w.data(), b, kind, 1, 1);
  return w[0];
}

TEST(FlattenKinds, Rules) {
  Words pic = compressed(blocky_picture(12, 6, 1), 12, 6);
  Words a = pic;
  runs_flatten_add(a.data(), 0xFFFFFFFFu, 12, 6);
  // Adding white drives each pixel to white, so the result has to shrink to one run of 12 and a
  // repeat word for the 5 rows below, whatever runs the layer had.
  EXPECT_EQ(a[0], 11u);
  EXPECT_EQ(a[1], 0xFFFFFFFFu);
  EXPECT_EQ(a[12], uint32_t(0x7FFE + 6));
  Words m = pic;
  runs_flatten_multiply(m.data(), 0x00000000u, 12, 6);
  // Called directly, a background of 0 acts as black and gives opaque black, unlike the two checks
  // without a background colour further down.
  EXPECT_EQ(m[1], 0xFF000000u);
  EXPECT_EQ(kind1(16, 0xFF101010u, 0xFFFFFFFFu), 0xFF101010u);
  // Subtracting takes the layer's distance from white off the background, so on white the layer
  // itself comes back.
  EXPECT_EQ(kind1(8, 0xFFFFFFFFu, 0xFF123456u), 0xFF123456u);
  // Adding 0x80 to a kind selects its light-correct form, which works on squares: 128 * 128 =
  // 16384.
  EXPECT_EQ(kind1(8 | 0x80, 0xFFFFFFFFu, 0xFF808080u) & 0xFF, 125u);  // T[16384 - 510]
  EXPECT_EQ(kind1(20 | 0x80, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xFF000000u);
  // Kind 22 leaves background channels of 0 and 255 as they are, whatever the layer; a middle
  // value of 128 is raised to 191 by white.
  EXPECT_EQ(kind1(22, 0xFFFF00FFu, 0x80123456u), 0xFFFF00FFu);
  EXPECT_EQ(kind1(22, 0xFF808080u, 0xFFFFFFFFu), 0xFFBFBFBFu);
  EXPECT_EQ(kind1(7, 0xFF203040u, 0x0000FFFFu), 0xFF203040u);
  // The red channel shows the mix: 32 + (223 * 128 >> 8) = 143 = 0x8F.
  EXPECT_EQ(kind1(0, 0xFF203040u, 0x80FFFFFFu), 0xFF8F979Fu);
  // No background colour: blending kinds leave nothing, the others leave the layer.
  EXPECT_EQ(kind1(21, 0, 0xFF123456u), 0x0000FFFFu);
  EXPECT_EQ(kind1(0, 0, 0x80123456u), 0x80123456u);
  // Add, subtract, difference and screen agree with the two-picture blends on an opaque colour.
  struct Same {
    uint32_t kind;
    void (*two)(uint32_t*, const uint32_t*, int32_t, int32_t);
  };
  const Same same[] = {{7, runs_add}, {8, runs_subtract}, {20, runs_difference}, {21, runs_screen},
                       {7 | 0x80, runs_add_gamma}, {8 | 0x80, runs_subtract_gamma},
                       {20 | 0x80, runs_difference_gamma}};
  Words layer = blocky_picture(50, 1, 6, false);
  // Every third pixel gets alpha 127, so the agreement is tested for partly transparent layers as
  // well as opaque ones.
  for (int i = 0; i < 50; i += 3) layer[i] = (layer[i] & 0xFFFFFFu) | 0x7F000000u;
  for (const Same& s : same) {
    // The roles are swapped between the two calls: flattening changes the layer in place, while
    // the two-picture blend changes a picture filled with the background colour and reads the
    // layer as its source.
    Words flat = layer, two(50, 0xFF5A3C1Eu);
    runs_flatten_kind(flat.data(), 0xFF5A3C1Eu, s.kind, 50, 1);
    s.two(two.data(), layer.data(), 50, 1);
    EXPECT_EQ(flat, two) << s.kind;
  }
}

}  // namespace
