// Row kernels of the pen modes: each runs one painting rule with one colour source (the plain
// pen colour, the gradient table indexed by the coverage value, or the pattern picture) over a
// block of canvas rows, skipping pixels whose coverage is 0. The pen-mode compositor splits
// wide blocks into bands of rows and runs one kernel per band.
#pragma once
#include <cstdint>

enum class PenRule : int32_t { kWrite, kOver, kBehind, kRecolor };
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
};

// Answers whether the kernel wrote a palette reference.
using PenRowKernel = bool (*)(const PenRowJob& job);

// The kernel of a rule, source and mixing kind. The plain OVER kernel erases with the low byte
// of an empty colour (the eraser runs it with its strength word). The plain RECOLOR kernel with
// a direct colour is also MASK.
PenRowKernel pen_row_kernel(PenRule rule, PenSource source, bool light_correct);
