// The frame packer (see frame_packer.h).
//
// Packed form: word 0 the mark (kWholeMark or kDifferenceMark), word 1 words per row << 16 |
// rows. A whole frame follows row by row. A difference is a list of runs {first word index
// (row x words per row + column), count, count words}, each within one row and in rising order,
// ended by kRunsEnd.
#include "image/frame_packer.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kWholeMark = 0x46504B57;       // "FPKW"
constexpr uint32_t kDifferenceMark = 0x46504B44;  // "FPKD"
constexpr uint32_t kRunsEnd = 0xFFFFFFFF;
// Unchanged words up to this many between two changes stay inside one run: a new run costs two
// words of its own.
constexpr int32_t kJoinGap = 2;

uint32_t size_word(const FramePacker* p) {
  return uint32_t(p->words_per_row) << 16 | uint32_t(p->rows & 0xFFFF);
}

const uint32_t* row_of(const uint32_t* base, int64_t stride, int32_t row) {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(base) +
                                           stride * row);
}
uint32_t* row_of(uint32_t* base, int64_t stride, int32_t row) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(base) + stride * row);
}

int32_t pack_whole(FramePacker* p) {
  uint32_t* out = p->packed;
  out[0] = kWholeMark;
  out[1] = size_word(p);
  uint32_t* o = out + 2;
  for (int32_t y = 0; y < p->rows; ++y) {
    std::memcpy(o, row_of(p->current, p->row_stride, y), size_t(p->words_per_row) * 4);
    o += p->words_per_row;
  }
  return int32_t(o - out);
}

bool bitmap_ready(FramePacker* p, uint64_t words) {
  uint64_t need = (words + 63) / 64;
  if (p->work_bitmap_words >= need) return true;
  std::free(p->work_bitmap);
  p->work_bitmap = static_cast<uint64_t*>(std::malloc(need * 8));
  p->work_bitmap_words = p->work_bitmap ? need : 0;
  return p->work_bitmap != nullptr;
}

bool changed(const FramePacker* p, uint64_t i) { return p->work_bitmap[i >> 6] >> (i & 63) & 1; }

}  // namespace

void frame_packer_init(FramePacker* packer) { *packer = FramePacker{}; }

void frame_packer_free(FramePacker* packer) {
  std::free(packer->work_bitmap);
  packer->work_bitmap = nullptr;
  packer->work_bitmap_words = 0;
}

int32_t frame_pack(FramePacker* p) {
  if (p->words_per_row < 1 || p->rows < 1) {
    p->packed[0] = kWholeMark;
    p->packed[1] = size_word(p);
    return 2;
  }
  uint64_t words = uint64_t(p->words_per_row) * uint64_t(p->rows);
  if (!p->previous || !bitmap_ready(p, words)) return pack_whole(p);
  // First pass: mark the changed words and count what the difference would take.
  std::memset(p->work_bitmap, 0, size_t((words + 63) / 64) * 8);
  uint64_t size = 3;  // marks and the end
  for (int32_t y = 0; y < p->rows; ++y) {
    const uint32_t* now = row_of(p->current, p->row_stride, y);
    const uint32_t* before = row_of(p->previous, p->row_stride, y);
    uint64_t base = uint64_t(y) * uint64_t(p->words_per_row);
    int32_t last = -kJoinGap - 2;
    for (int32_t x = 0; x < p->words_per_row; ++x) {
      if (now[x] == before[x]) continue;
      p->work_bitmap[(base + uint64_t(x)) >> 6] |= uint64_t(1) << ((base + uint64_t(x)) & 63);
      size += x - last <= kJoinGap + 1 ? uint64_t(x - last) : 3;
      last = x;
    }
  }
  if (size >= words + 2) return pack_whole(p);
  // Second pass: write the runs.
  uint32_t* out = p->packed;
  out[0] = kDifferenceMark;
  out[1] = size_word(p);
  uint32_t* o = out + 2;
  for (int32_t y = 0; y < p->rows; ++y) {
    const uint32_t* now = row_of(p->current, p->row_stride, y);
    uint64_t base = uint64_t(y) * uint64_t(p->words_per_row);
    int32_t x = 0;
    while (x < p->words_per_row) {
      if (!changed(p, base + uint64_t(x))) {
        ++x;
        continue;
      }
      int32_t start = x, end = x + 1;  // end: after the last changed word of the run
      for (int32_t probe = end; probe < p->words_per_row && probe - end <= kJoinGap; ++probe)
        if (changed(p, base + uint64_t(probe))) end = probe + 1;
      *o++ = uint32_t(base + uint64_t(start));
      *o++ = uint32_t(end - start);
      std::memcpy(o, now + start, size_t(end - start) * 4);
      o += end - start;
      x = end;
    }
  }
  *o++ = kRunsEnd;
  return int32_t(o - out);
}

Status frame_packed_check(const FramePacker* p, const uint32_t* packed) {
  if (!packed || p->words_per_row < 0 || p->rows < 0) return STATUS_DAMAGED;
  if (packed[1] != size_word(p)) return STATUS_DAMAGED;
  if (packed[0] == kWholeMark) return STATUS_OK;
  if (packed[0] != kDifferenceMark) return STATUS_DAMAGED;
  uint64_t words = uint64_t(p->words_per_row) * uint64_t(p->rows);
  uint64_t next = 0;  // runs rise: the first word a further run may start at
  uint64_t read = 2, limit = words + 2;
  for (;;) {
    if (read >= limit) return STATUS_DAMAGED;
    uint32_t index = packed[read];
    if (index == kRunsEnd) return STATUS_OK;
    if (read + 1 >= limit) return STATUS_DAMAGED;
    uint32_t count = packed[read + 1];
    uint64_t column = p->words_per_row ? index % uint32_t(p->words_per_row) : 0;
    if (index < next || index >= words || count == 0 ||
        column + count > uint64_t(p->words_per_row))
      return STATUS_DAMAGED;
    next = uint64_t(index) + count;
    read += 2 + uint64_t(count);
  }
}

Status frame_unpack(FramePacker* p) {
  const uint32_t* in = p->packed;
  if (frame_packed_check(p, in) != STATUS_OK) return STATUS_DAMAGED;
  if (in[0] == kWholeMark) {
    const uint32_t* s = in + 2;
    for (int32_t y = 0; y < p->rows; ++y) {
      std::memcpy(row_of(p->current, p->row_stride, y), s, size_t(p->words_per_row) * 4);
      s += p->words_per_row;
    }
    return STATUS_OK;
  }
  const uint32_t* s = in + 2;
  while (*s != kRunsEnd) {
    uint32_t index = s[0], count = s[1];
    int32_t y = int32_t(index / uint32_t(p->words_per_row));
    int32_t x = int32_t(index % uint32_t(p->words_per_row));
    std::memcpy(row_of(p->current, p->row_stride, y) + x, s + 2, size_t(count) * 4);
    s += 2 + count;
  }
  return STATUS_OK;
}
