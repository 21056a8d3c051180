// A scene entry's thumbnail record made for tests: a w x h picture whose left half is red and
// right half blue, stored as the scene list stores its thumbnails (header word first).
#pragma once
#include <cstdint>
#include <vector>

#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/thumbnail_record.h"

constexpr uint32_t kThumbRed = 0xFFFF0000, kThumbBlue = 0xFF0000FF;

inline std::vector<uint32_t> halves_record(int32_t w, int32_t h) {
  std::vector<uint32_t> words(size_t(w) * h + 16);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) words[size_t(y) * w + x] = x < w / 2 ? kThumbRed : kThumbBlue;
  compress_runs(words.data(), w, h);
  const int64_t packed = picture_pack(words.data(), w, h);
  const int64_t stored = picture_encode(words.data(), packed);
  std::vector<uint32_t> record{thumbnail_header(w, h, uint32_t(stored))};
  record.insert(record.end(), words.begin(), words.begin() + stored);
  return record;
}
