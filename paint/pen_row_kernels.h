// Row kernels of the pen modes: each runs one painting rule with one colour source (the plain
// pen colour, the gradient table indexed by the coverage value, or the pattern picture) over a
// block of canvas rows, skipping pixels whose coverage is 0. The pen-mode compositor splits
// wide blocks into bands of rows and runs one kernel per band.
#pragma once
#include <cstdint>
#include <cstring>

enum class PenRule : int32_t {
  kWrite, kOver, kBehind, kRecolor,
  // Colour-changing rules: they change what the canvas holds, the colour is a control value.
  kRemap, kChromaKey, kCutAlpha, kHardCut, kGamma, kOverlay, kHue, kSmudge
};
enum class PenSource : int32_t { kPlain, kGradient, kPattern };

// One block: canvas and mask at its top-left pixel, the colour word, the size, and the skip
// from the end of one row to the start of the next (the same for canvas words and mask bytes).
struct PenRowJob {
  uint32_t* canvas;
  const uint8_t* mask;
  uint32_t colour;
  int32_t cols, rows, skip;
  const uint32_t* gradient;  // 256 words, for the gradient source
  const uint32_t* pattern;   // the pattern's pixel words, for the pattern source
  int32_t pattern_width, pattern_height;
  int32_t pattern_x, pattern_y;  // pattern position of the block's top-left pixel (wrapped)
  uint32_t second;               // the second colour (REMAP, CHROMAKEY)
  const uint8_t* curves;         // GAMMA: four 256-byte tables, opacity then red, green, blue
  bool per_channel;              // GAMMA: the channel tables act too
  uint32_t* other;               // SMUDGE: the smudge picture at the block's top-left pixel
  bool exchange;                 // SMUDGE: swap canvas and smudge picture
};

// Walks the block; pixel(p, m, pattern word) runs for every pixel with coverage m > 0 and
// answers whether it wrote a palette reference.
template <PenSource Source, typename Pixel>
bool pen_row_walk(const PenRowJob& job, Pixel&& pixel) {
  uint32_t* p = job.canvas;
  const uint8_t* m = job.mask;
  bool wrote = false;
  int32_t py = job.pattern_y;
  for (int32_t j = 0; j < job.rows; ++j, p += job.skip, m += job.skip) {
    if constexpr (Source == PenSource::kPattern) {
      const uint32_t* row = job.pattern + int64_t(py) * job.pattern_width;
      int32_t px = job.pattern_x;
      for (int32_t i = 0; i < job.cols; ++i, ++p, ++m) {
        if (*m != 0) wrote |= pixel(*p, int32_t(*m), row[px]);
        if (++px == job.pattern_width) px = 0;
      }
      if (++py == job.pattern_height) py = 0;
    } else {
      // Runs of coverage 0 go by eight bytes at a time.
      int32_t i = 0;
      for (; i + 8 <= job.cols; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, m + i, 8);
        if (eight == 0) continue;
        for (int32_t t = i; t < i + 8; ++t)
          if (m[t] != 0) wrote |= pixel(p[t], int32_t(m[t]), 0u);
      }
      for (; i < job.cols; ++i)
        if (m[i] != 0) wrote |= pixel(p[i], int32_t(m[i]), 0u);
      p += job.cols;
      m += job.cols;
    }
  }
  return wrote;
}

// Answers whether the kernel wrote a palette reference.
using PenRowKernel = bool (*)(const PenRowJob& job);

// The kernel of a rule, source and mixing kind. The plain OVER kernel erases with the low byte
// of an empty colour (the eraser runs it with its strength word). The plain RECOLOR kernel with
// a direct colour is also MASK.
PenRowKernel pen_row_kernel(PenRule rule, PenSource source, bool light_correct);
// The kernels of the colour-changing rules (REMAP ... HUE) and of SMUDGE.
PenRowKernel colour_mode_kernel(PenRule rule, PenSource source, bool light_correct);
