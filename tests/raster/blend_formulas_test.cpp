// Checks the blend formulas against an independent numpy implementation on a table of pixel
// pairs: every colour blend, light-correct blend, over rule, alpha-mask rule and blend kind onto
// a background colour is run here, and blend_formulas_check.py recomputes the results.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "raster/flatten_blend_kinds.h"
#include "raster/runs_alpha_masks.h"
#include "raster/runs_colour_blends.h"
#include "raster/runs_compositing.h"
#include "raster/runs_light_blends.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/source_paths.h"

namespace {

// Colours with varied channels and the alphas where the rules change their behaviour, plus the
// transparent word and palette references.
Words pixel_table() {
  const uint32_t values[] = {0, 1, 22, 64, 100, 127, 128, 129, 200, 254, 255};
  const uint32_t alphas[] = {0, 1, 2, 64, 127, 128, 129, 200, 254, 255};
  Words out;
  for (uint32_t a : alphas)
    for (uint32_t v : values) {
      uint32_t word = a << 24 | v << 16 | ((v * 7 + 3) & 0xFF) << 8 | (255 - v);
      if (word >= 0x10000u) out.push_back(word);  // alpha 0 reads as a palette reference
    }
  out.push_back(0x0000FFFFu);
  out.push_back(0x00FF0305u);
  out.push_back(0x00400102u);
  return out;
}

TEST(BlendFormulas, MatchIndependentImplementation) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  }
  const Words table = pixel_table();
  Words first, second;
  for (uint32_t d : table)
    for (uint32_t s : table) {
      first.push_back(d);
      second.push_back(s);
    }
  const int n = int(first.size());
  using Op = void (*)(uint32_t*, const uint32_t*, int32_t, int32_t);
  using Counted = int32_t (*)(uint32_t*, const uint32_t*, int32_t, int32_t);
  const std::pair<const char*, Op> two[] = {
      {"over", runs_over}, {"over_gamma", runs_over_gamma}, {"add", runs_add}, {"subtract", runs_subtract},
      {"multiply", runs_multiply}, {"difference", runs_difference}, {"screen", runs_screen},
      {"overlay", runs_overlay}, {"recolor", runs_recolor}, {"add_gamma", runs_add_gamma},
      {"subtract_gamma", runs_subtract_gamma}, {"difference_gamma", runs_difference_gamma},
      {"recolor_gamma", runs_recolor_gamma}};
  const std::pair<const char*, Counted> masks[] = {
      {"over_accumulate", runs_over_accumulate}, {"alpha_cut_out", runs_alpha_cut_out},
      {"alpha_difference", runs_alpha_difference}, {"alpha_mask", runs_alpha_mask},
      {"alpha_mask_alt", runs_alpha_mask_alt}, {"alpha_remove", runs_alpha_remove}};
  using Flat = void (*)(uint32_t*, uint32_t, int32_t, int32_t);
  const std::pair<const char*, Flat> kinds[] = {
      {"flatten_add", runs_flatten_add}, {"flatten_subtract", runs_flatten_subtract},
      {"flatten_multiply", runs_flatten_multiply}, {"flatten_difference", runs_flatten_difference},
      {"flatten_screen", runs_flatten_screen}, {"flatten_overlay", runs_flatten_overlay}};

  const char* out_dir = std::getenv("TAMLO_TEST_OUTPUT");
  std::string path = std::string(out_dir ? out_dir : "/tmp") + "/blend_formula_pairs.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  auto write = [&](const char* name, const Words& d, const Words& s, const Words& r) {
    for (size_t i = 0; i < d.size(); ++i) std::fprintf(f, "%s %08X %08X %08X\n", name, d[i], s[i], r[i]);
  };
  // A row of literals is a run-coded picture whose pixels the walk treats one by one.
  for (auto [name, op] : two) {
    Words r = first;
    op(r.data(), second.data(), n, 1);
    write(name, first, second, r);
  }
  for (auto [name, op] : masks) {
    Words r = first;
    op(r.data(), second.data(), n, 1);
    write(name, first, second, r);
  }
  // Over onto an opaque first picture: opaque first pixels only.
  Words opaque_first, opaque_second;
  for (size_t i = 0; i < first.size(); ++i)
    if (first[i] >> 24 == 255) {
      opaque_first.push_back(first[i]);
      opaque_second.push_back(second[i]);
    }
  for (auto [name, op] : {std::pair<const char*, Op>{"over_flatten", runs_over_flatten},
                          std::pair<const char*, Op>{"over_flatten_gamma", runs_over_flatten_gamma}}) {
    Words r = opaque_first;
    op(r.data(), opaque_second.data(), int(r.size()), 1);
    write(name, opaque_first, opaque_second, r);
  }
  // Blend kinds onto a background: every table word as the background, one call per background.
  for (auto [name, op] : kinds) {
    Words bs, ls, rs;
    for (uint32_t b : table) {
      Words layer = table;
      op(layer.data(), b, int(layer.size()), 1);
      layer = runs_expanded(layer, int(layer.size()), 1);  // shortcut backgrounds write one run
      for (size_t i = 0; i < table.size(); ++i) {
        bs.push_back(b);
        ls.push_back(table[i]);
        rs.push_back(layer[i]);
      }
    }
    write(name, bs, ls, rs);
  }
  std::fclose(f);
  std::string command = "/usr/bin/python3 " + test_folder("raster") + "/blend_formulas_check.py " + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
