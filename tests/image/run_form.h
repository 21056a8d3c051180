// Test helpers for run-coded pictures: an independent reader that checks the form and expands
// it, the meaningful words of a picture (what two equal pictures must share), and generators of
// raw test pictures.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Check valid first: after a failure problem gives the first reason, and raw and meaningful hold
// just the part read up to there, with zeros in the rest of raw.
struct RunForm {
  bool valid = true;
  std::string problem;
  std::vector<uint32_t> raw;         // the expanded picture
  std::vector<uint32_t> meaningful;  // counts, pixels and repeat words in order
  int32_t stored_rows = 0;
};

// Reads row by row from y * width and never looks at fillers, so their contents cannot affect the
// result. A picture with rows needs a width of at least 1.
inline RunForm run_form_read(const uint32_t* words, int32_t width, int32_t height) {
  RunForm f;
  f.raw.assign(size_t(width) * size_t(height), 0);
  auto fail = [&](const std::string& why) {
    f.valid = false;
    f.problem = why;
    return f;
  };
  int32_t y = 0;
  bool after_stored = false;
  while (y < height) {
    const uint32_t* row = words + int64_t(y) * width;
    uint32_t first = row[0];
    // At width 1 no repeat word is accepted; such a word falls through and is reported as a bad
    // word.
    if (width > 1 && first >= 0x8000 && first <= 0xFFFD) {
      // Two repeat words in succession are refused, as is one in row 0, which has no row above it.
      if (!after_stored) return fail("repeat word not after a stored row at row " + std::to_string(y));
      // 0x8000 gives one row and 0xFFFD gives 32,766.
      int32_t k = int32_t(first - 0x7FFF);
      if (y + k > height) return fail("repeat group past the last row");
      f.meaningful.push_back(first);
      for (int32_t i = 0; i < k; ++i)
        std::copy_n(f.raw.begin() + int64_t(y - 1) * width, width, f.raw.begin() + int64_t(y + i) * width);
      y += k;
      after_stored = false;
      continue;
    }
    int32_t x = 0;
    while (x < width) {
      uint32_t w = row[x];
      if (w >= 0xFFFF) {
        f.meaningful.push_back(w);
        f.raw[size_t(int64_t(y) * width + x)] = w;
        ++x;
      } else if (w >= 1 && w <= 0x7FFF) {
        // Checked before the pixel is read. A count of 3 at x = 0 needs 0 + 3 + 1 = 4 places and
        // just fits a width of 4.
        if (x + int32_t(w) + 1 > width) return fail("run past the row end");
        uint32_t p = row[x + 1];
        if (p < 0xFFFF) return fail("run pixel is not a pixel");
        f.meaningful.push_back(w);
        f.meaningful.push_back(p);
        for (int32_t i = 0; i <= int32_t(w); ++i) f.raw[size_t(int64_t(y) * width + x + i)] = p;
        // Steps over the count, the pixel and w - 1 fillers, of which a run of two has none.
        x += int32_t(w) + 1;
      } else {
        // Zero, a repeat value after the start of a row, and 0xFFFE end up here.
        return fail("bad word " + std::to_string(w) + " at row " + std::to_string(y));
      }
    }
    ++f.stored_rows;
    ++y;
    after_stored = true;
  }
  return f;
}

// Rows of a run-coded picture that a repeat word covers, one flag a row (consecutive repeat
// words included, which the composing walks may leave).
inline std::vector<bool> run_rows_repeated(const uint32_t* words, int32_t width, int32_t height) {
  std::vector<bool> repeated(size_t(height), false);
  // Starts at row 1, since row 0 has nothing above it to repeat.
  for (int32_t y = 1; y < height;) {
    const uint32_t first = words[int64_t(y) * width];
    if (first < 0x8000 || first > 0xFFFD) {
      ++y;
      continue;
    }
    // y moves on inside the loop, and the test against height stops a repeat word that reaches
    // past the last row.
    for (int32_t i = 0; i < int32_t(first - 0x7FFF) && y < height; ++i) repeated[size_t(y++)] = true;
  }
  return repeated;
}

// Raw test pictures.
enum class PictureKind { Uniform, Noise, Gradient, Transparent, Palette, Stripes, Blocks };

inline std::vector<uint32_t> picture_make(PictureKind kind, int32_t width, int32_t height,
                                          uint32_t seed = 1) {
  std::vector<uint32_t> p(size_t(width) * size_t(height));
  // The generator's sequence is fixed by the standard, so a seed gives the same picture
  // everywhere.
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint32_t& w = p[size_t(int64_t(y) * width + x)];
      switch (kind) {
        case PictureKind::Uniform: w = 0xFF336699; break;
        // The set bit keeps the word above 0xFFFF, so noise is never taken for a count or a repeat
        // word.
        case PictureKind::Noise: w = rng() | 0x01000000; break;
        case PictureKind::Gradient:
          // Dividing by width - 1 makes the last column exactly 255; a width of 1 divides by 1
          // instead of 0.
          w = 0xFF000000 | uint32_t((x * 255) / (width > 1 ? width - 1 : 1)) << 16 |
              uint32_t((y * 255) / (height > 1 ? height - 1 : 1)) << 8;
          break;
        case PictureKind::Transparent:
          // 0x0000FFFF has zero alpha and is the smallest word that still reads as a pixel.
          w = ((x / 7 + y / 5) % 3 == 0) ? 0xFF20A040 : 0x0000FFFF;
          break;
        case PictureKind::Palette:
          // The third byte is 0x80 or 0xFF, so even the smallest word, 0x800000, is read as a
          // pixel.
          w = (uint32_t(0x80 + (rng() % 2) * 0x7F) << 16) | uint32_t((x / 9) % 3) << 8 | uint32_t(y / 11 % 5);
          break;
        case PictureKind::Stripes: w = (y / 3) % 2 ? 0xFF000000 : 0xFFFFFFFF; break;
        case PictureKind::Blocks:
          // Blocks of 16 x 8 alternate; in the other blocks about one pixel in fifty is a stray
          // one that breaks up the runs.
          w = ((x / 16) ^ (y / 8)) & 1 ? 0x80FF0000 : (rng() % 50 == 0 ? 0x40000000u | (rng() & 0xFF) : 0x0000FFFF);
          break;
      }
    }
  }
  return p;
}

inline const char* picture_kind_name(PictureKind kind) {
  switch (kind) {
    case PictureKind::Uniform: return "uniform";
    case PictureKind::Noise: return "noise";
    case PictureKind::Gradient: return "gradient";
    case PictureKind::Transparent: return "transparent";
    case PictureKind::Palette: return "palette";
    case PictureKind::Stripes: return "stripes";
    case PictureKind::Blocks: return "blocks";
  }
  return "?";
}
