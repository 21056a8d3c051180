// Decoding stored picture data into run-coded pictures, whole or reduced. One block walker
// serves every decoder; what it does with each word is the placer's business. The testing
// placers check every count, repeat and row against the picture size and refuse the word that
// does not fit, so damaged data ends the decode without a write outside the destination.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/text_string.h"
#include "image/picture_codes.h"
#include "image/picture_data.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "image/stored_row.h"

// The placers' per-word steps are inlined into the block walk: a call per word would cost more
// than the word's placing.
#define TAMLO_INLINE __attribute__((always_inline)) inline

namespace {

// Reads bits from bit 0 of big-endian words upwards; words past the data read as 0, and the
// bits taken are counted so that the caller can tell whether the data ran short.
struct BitReader {
  const uint32_t* data;
  int64_t next;
  int64_t end;
  int64_t start;
  uint64_t acc = 0;
  int bits = 0;
  int64_t used = 0;

  BitReader(const uint32_t* d, int64_t first, int64_t n) : data(d), next(first), end(n), start(first) {}

  uint32_t peek(int count) {
    if (bits < count) {
      uint64_t w = next < end ? be_word(data + next) : 0;
      ++next;
      acc |= w << bits;
      bits += 32;
    }
    return uint32_t(acc & ((uint64_t(1) << count) - 1));
  }
  void skip(int count) {
    acc >>= count;
    bits -= count;
    used += count;
  }
  uint32_t take(int count) {
    uint32_t v = peek(count);
    skip(count);
    return v;
  }
  // Goes to bit `at` from the start, as if the bits before it had been taken.
  void seek(int64_t at) {
    next = start + at / 32;
    acc = 0;
    bits = 0;
    used = at - at % 32;
    if (at % 32) skip_loaded(int(at % 32));
  }
  void skip_loaded(int count) {
    peek(count);
    skip(count);
  }
  bool overrun() const { return used > (end - start) * 32; }
  int64_t end_word() const { return start + (used + 31) / 32; }
};

uint32_t dictionary_word(BitReader* in, uint32_t* reference, const uint32_t* recent) {
  uint32_t select = in->peek(2);
  uint32_t r = *reference;
  switch (select) {
    case 0:
      return ((in->take(7) >> 2) & 31) + 1;
    case 1: {
      uint32_t v = recent[(in->take(7) >> 2) & 31];
      if (v > 0xFFFF) *reference = v;
      return v;
    }
    case 2: {
      uint32_t v = (r & 0xFF000000) | ((in->take(26) >> 2) & 0x00FFFFFF);
      *reference = v;
      return v;
    }
    default:
      break;
  }
  switch (in->peek(4)) {
    case 3:
      return (((in->take(12) >> 4) & 0xFF) << 24) | (r & 0x00FFFFFF);
    case 7:
      return (((in->take(12) >> 4) & 0xFF) << 16) | (r & 0xFFFF);
    case 11:
      return (in->take(20) >> 4) & 0xFFFF;
    default: {
      in->skip(4);
      uint32_t v = in->take(32);
      *reference = v;
      return v;
    }
  }
}

// A walk made in parts goes on from where its last part stopped, a block start, and stops at
// the first block start at or after until, keeping its place in resume.
struct WalkResume {
  int64_t pos;
  uint32_t recent[kRecentWords];
};

// Walks the blocks of n stored words and hands each packed word to placer.put; false when the
// data is damaged (testing form) or the placer refused a word. A walk may begin at a recorded
// point instead of the start; a placer with kMarks is told before every word where it lies.
// Short data is walked the same way: packed words never begin with the mark, so data of 9
// words or fewer that the encoder left packed reads as one plain block, while a short picture
// whose block did shrink below 10 words still reads as the coded block it is.
template <bool kChecked, typename Placer>
bool blocks_walk(const uint32_t* data, int64_t n, Placer* placer, const DecodePoint* from = nullptr,
                 WalkResume* resume = nullptr, int64_t until = INT64_MAX) {
  static_assert(kDecodePointRecent == kRecentWords);
  uint32_t recent[kRecentWords];
  if (resume) {
    std::copy(resume->recent, resume->recent + kRecentWords, recent);
  } else if (from) {
    std::copy(from->recent, from->recent + kRecentWords, recent);
  } else {
    recent_words_init(recent);
  }
  uint32_t dictionary[kDictionaryMax];
  int64_t pos = resume ? resume->pos : from ? from->block : 0;
  // Where the first block is entered (a point inside it); every later block from its start.
  int64_t resume_taken = from ? from->taken : 0;
  uint32_t resume_placed = from ? from->placed : 0;
  while (pos < n && pos < until) {
    uint32_t first = be_word(data + pos);
    if (first != kStoredBlockMark) {
      int64_t left = n - pos;
      int64_t d = std::min<int64_t>(kBlockWords, left);
      if (left > kBlockWords && word_is_count(be_word(data + pos + kBlockWords - 1))) ++d;
      for (int64_t i = resume_taken; i < d; ++i) {
        if constexpr (Placer::kMarks) placer->mark(pos, i, uint32_t(i), recent);
        if (!placer->put(be_word(data + pos + i))) return false;
      }
      resume_taken = 0;
      resume_placed = 0;
      pos += d;
      continue;
    }
    if (kChecked && n - pos < 2) return false;
    const int64_t block = pos;
    uint32_t before[Placer::kMarks ? kRecentWords : 1];
    if constexpr (Placer::kMarks) std::copy(recent, recent + kRecentWords, before);
    uint32_t header = be_word(data + pos + 1);
    int f = int(header & 0xFF);
    uint32_t d = (header >> 8) & 0x3FFFFF;
    if (kChecked && (f < 1 || f > kDictionaryMax)) return false;
    f = std::clamp(f, 1, kDictionaryMax);
    pos += 2;
    if (header & kCodedDictionaryBit) {
      BitReader in(data, pos, n);
      uint32_t reference = 0;
      for (int i = 0; i < f; ++i) dictionary[i] = dictionary_word(&in, &reference, recent);
      if (kChecked && in.overrun()) return false;
      pos = in.end_word();
    } else {
      if (kChecked && n - pos < f) return false;
      for (int i = 0; i < f; ++i) dictionary[i] = be_word(data + pos + i);
      pos += f;
    }
    recent_words_update(recent, dictionary, f);
    const CodeTable& table = code_table_for(f);
    int lookup_bits = table.lookup_bits;
    BitReader in(data, pos, n);
    if (resume_taken) in.seek(resume_taken);
    int64_t available = (n - pos) * 32;
    for (uint32_t i = resume_placed; i < d; ++i) {
      if constexpr (Placer::kMarks) placer->mark(block, in.used, i, before);
      CodeLookupEntry code = table.lookup[in.peek(lookup_bits)];
      in.skip(code.length);
      if (kChecked && (code.index >= f || in.used > available)) return false;
      if (!placer->put(dictionary[code.index])) return false;
    }
    resume_taken = 0;
    resume_placed = 0;
    pos = in.end_word();
  }
  if (resume) {
    resume->pos = pos;
    std::copy(recent, recent + kRecentWords, resume->recent);
  }
  return true;
}

// The walk over the packed words of a picture: which word is a literal, a count, a run's pixel
// or a repeat word, and at which row and column it lands. The testing form refuses every word
// that does not fit the picture, and takes no pixel below the transparent one: the mark word
// 0xFFFE is never a pixel, and a picture holding it would be misread once stored again. The
// target (a placer) does the writing through literal, count, run, group and row_done.
template <bool kChecked, typename Target>
struct SourceWalk {
  Target* target;
  int32_t width;
  int32_t height;
  int32_t row = 0;
  int32_t col = 0;
  int32_t repeated = 0;  // rows under repeat words
  uint32_t pending = 0;  // a count waiting for its pixel
  bool after_stored = false;

  void advance(int32_t pixels) {
    col += pixels;
    if (col < width) return;
    target->row_done(row);
    ++row;
    col = 0;
    after_stored = true;
  }

  TAMLO_INLINE bool put(uint32_t w) {
    if (pending) {
      if (kChecked && w < kPixelTransparent) return false;
      uint32_t n = pending;
      pending = 0;
      target->run(col, n, w);
      advance(int32_t(n) + 1);
      return true;
    }
    if (kChecked && row >= height) return false;
    if (word_is_repeat(w) && col == 0 && after_stored) {
      int32_t k = int32_t(w - kRepeatWordBase);
      if (kChecked && k > height - row) return false;
      target->group(row, k, w);
      row += k;
      repeated += k;
      after_stored = false;
      return true;
    }
    if (w >= kPixelTransparent || (!kChecked && w > kRunCountMax)) {
      target->literal(col, w);
      advance(1);
      return true;
    }
    if (kChecked && (w == 0 || w > kRunCountMax || int64_t(w) + 1 > width - col)) return false;
    target->count_word(col, w);
    pending = w;
    return true;
  }

  bool complete() const { return pending == 0 && row >= height; }
};

// Places words into a full-size run-coded picture. With kMarks it records decode points. With
// kBand it writes only rows first_row to end_row - 1, as a picture of their own: it begins at
// a point at or above first_row, puts the other rows into the one-row side buffer,
// gives a first row that repeats a row above it that row's items (the rest of the repeat
// starting on the row after it), ends every repeat at end_row - 1 and stops at end_row.
template <bool kChecked, bool kMarksOn = false, bool kBand = false>
struct RunsPlacer {
  static constexpr bool kMarks = kMarksOn;
  SourceWalk<kChecked, RunsPlacer> source;
  uint32_t* destination;
  uint32_t* row_words;
  DecodePoint* points = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t step = 1;
  int32_t next_row = 0;
  uint32_t* side = nullptr;
  int32_t first_row = 0;
  int32_t end_row = 0;

  RunsPlacer(uint32_t* d, int32_t width, int32_t height)
      : source{this, width, height}, destination(d), row_words(d) {}

  TAMLO_INLINE uint32_t* row_at(int32_t row) const {
    if constexpr (kBand) {
      if (row < first_row || row >= end_row) return side;
      return destination + int64_t(row - first_row) * source.width;
    }
    return destination + int64_t(row) * source.width;
  }
  TAMLO_INLINE bool put(uint32_t w) {
    if constexpr (kBand) {
      if (source.row >= end_row) return false;
    }
    return source.put(w);
  }
  void literal(int32_t col, uint32_t w) { row_words[col] = w; }
  void count_word(int32_t col, uint32_t n) { row_words[col] = n; }
  void run(int32_t col, uint32_t, uint32_t pixel) { row_words[col + 1] = pixel; }
  void row_done(int32_t row) { row_words = row_at(row + 1); }
  void group(int32_t row, int32_t k, uint32_t w) {
    if constexpr (kMarks) {
      if (count > 0 && points[count - 1].row == row) points[count - 1].stored = 0;
    }
    if constexpr (kBand) {
      if (row <= first_row) {
        if (row + k > first_row && first_row < end_row) {
          // The side buffer holds the row repeated.
          uint32_t* top = destination;
          copy_stored_row(side, top, source.width);
          const int32_t rest = std::min(row + k, end_row) - first_row - 1;
          if (rest > 0) top[source.width] = kRepeatWordBase + uint32_t(rest);
        }
        row_words = row_at(row + k);
        return;
      }
      if (row + k > end_row) w = kRepeatWordBase + uint32_t(end_row - row);
    }
    row_words[0] = w;
    row_words = row_at(row + k);
  }
  void mark(int64_t block, int64_t taken, uint32_t placed, const uint32_t* recent) {
    if (source.col != 0 || source.pending || source.row < next_row || source.row >= source.height ||
        count >= capacity)
      return;
    DecodePoint& p = points[count++];
    p.block = block;
    p.taken = taken;
    p.placed = placed;
    p.row = source.row;
    p.stored = 1;
    p.after_stored = source.after_stored ? 1 : 0;
    std::copy(recent, recent + kRecentWords, p.recent);
    next_row = (source.row / step + 1) * step;
  }

  bool complete() const { return source.complete(); }
  int32_t stored_rows() const { return source.height - source.repeated; }
};

// Samples the source while it is walked: every stored source row is sampled into the next
// result row's slot, which is kept when the row is the one sampled or when a repeat group that
// copies it covers the next sampled row. Sampling costs a few steps per source item, not one
// step per sample.
template <bool kChecked>
struct ScaledPlacer {
  static constexpr bool kMarks = false;
  SourceWalk<kChecked, ScaledPlacer> source;
  uint32_t* destination;
  int32_t result_width;
  int32_t result_height;
  const int32_t* columns;  // source column of each result column, then a sentinel
  int64_t columns_span;    // source columns the result columns stand for
  int32_t result_row = 0;
  int32_t sample_row;
  int32_t row_step_q;
  int32_t row_step_r;
  int32_t row_error;
  int32_t result_source = -1;  // stored source row the last result row came from
  uint32_t* group_word = nullptr;
  int32_t repeated = 0;
  // Sampling of the current stored source row.
  uint32_t* slot = nullptr;
  int32_t result_col = 0;

  ScaledPlacer(const ScaledDecodeRequest* q, const int32_t* sample_columns, int64_t span,
               uint32_t* d)
      : source{this, q->full_width, q->full_height},
        destination(d),
        result_width(q->reduced_width),
        result_height(q->reduced_height),
        columns(sample_columns),
        columns_span(span),
        sample_row(q->phase_y),
        row_step_q(q->full_height / q->reduced_height),
        row_step_r(q->full_height % q->reduced_height),
        row_error(q->reduced_height / 2) {}

  void next_sample_row() {
    ++result_row;
    if (row_error < row_step_r) {
      sample_row += row_step_q + 1;
      row_error += result_height - row_step_r;
    } else {
      sample_row += row_step_q;
      row_error -= row_step_r;
    }
  }

  void row_start() {
    if (result_row >= result_height) {
      slot = nullptr;
      return;
    }
    slot = destination + int64_t(result_row) * result_width;
    result_col = 0;
  }

  // The samples inside source columns [col, col + length) become one item of the slot.
  void sample(int32_t col, uint32_t pixel, int32_t length) {
    if (!slot) return;
    int32_t end = col + length;
    int32_t first = result_col;
    if (columns[first] >= end) return;
    // The sampled columns lie almost evenly apart: estimate how many fall inside a run from
    // the mean step, then correct the estimate by the few columns it is off.
    int32_t next = first + 1;
    if (length > 1) {
      int64_t guess = first + int64_t(end - columns[first]) * result_width / columns_span;
      next = int32_t(std::clamp<int64_t>(guess, first + 1, result_width));
      while (next > first + 1 && columns[next - 1] >= end) --next;
      while (columns[next] < end) ++next;
    }
    result_col = next;
    int32_t samples = result_col - first;
    if (samples == 1) {
      slot[first] = pixel;
    } else {
      slot[first] = uint32_t(samples - 1);
      slot[first + 1] = pixel;
    }
  }

  bool put(uint32_t w) { return source.put(w); }

  void literal(int32_t col, uint32_t w) {
    if (col == 0) row_start();
    sample(col, w, 1);
  }
  void count_word(int32_t col, uint32_t) {
    if (col == 0) row_start();
  }
  void run(int32_t col, uint32_t n, uint32_t pixel) { sample(col, pixel, int32_t(n) + 1); }

  void row_done(int32_t row) {
    if (slot && row == sample_row) {
      result_source = row;
      group_word = nullptr;
      next_sample_row();
    }
  }

  void group(int32_t row, int32_t k, uint32_t) {
    int32_t copied = row - 1;  // the stored row the group repeats
    while (result_row < result_height && sample_row < row + k) {
      if (result_source == copied) {
        if (group_word) {
          ++*group_word;
        } else {
          group_word = destination + int64_t(result_row) * result_width;
          *group_word = kRepeatWordFirst;
        }
        ++repeated;
      } else {
        result_source = copied;  // the slot holds the samples of that row
        group_word = nullptr;
      }
      next_sample_row();
    }
  }

  bool complete() const { return source.complete(); }
  int32_t stored_rows() const { return result_height - repeated; }
};

int32_t damaged(int32_t stored_rows, const char* name) {
  picture_damage_report(name);
  return -std::max(1, stored_rows);
}

template <bool kChecked>
int32_t decode(const uint32_t* stored, uint32_t* destination, int64_t n, int32_t width,
               int32_t height, const char* name) {
  if (kChecked) {
    if (height == 0 && n == 0) return 0;
    if (n < 0 || width <= 0 || height <= 0 || width > kRunCodedMaxWidth ||
        height > kRunCodedMaxHeight)
      return damaged(height, name);
  }
  RunsPlacer<kChecked> placer(destination, width, height);
  bool ok = blocks_walk<kChecked>(stored, n, &placer);
  if (kChecked && !(ok && placer.complete())) return damaged(placer.stored_rows(), name);
  return placer.stored_rows();
}

// The step table of a reduced decode: in the shared scratch buffer for full widths below
// 8191, else in a buffer of this module that only grows.
uint8_t* g_wide = nullptr;
int64_t g_wide_size = 0;
int32_t* g_columns = nullptr;
int64_t g_columns_capacity = 0;

uint8_t* step_table_buffer(int32_t full_width) {
  uint8_t*& wide = g_wide;
  int64_t& wide_size = g_wide_size;
  if (full_width < 8191 && scratch_buffer()) return static_cast<uint8_t*>(scratch_buffer());
  int64_t need = int64_t(full_width) + 1000;
  if (need > wide_size) {
    void* grown = std::realloc(wide, size_t(need));
    if (!grown) return nullptr;
    wide = static_cast<uint8_t*>(grown);
    wide_size = need;
  }
  return wide;
}

// The source columns of the result columns (and a sentinel), in a buffer that only grows.
int32_t* sample_columns_buffer(int32_t result_width) {
  int32_t*& columns = g_columns;
  int64_t& capacity = g_columns_capacity;
  int64_t need = int64_t(result_width) + 1;
  if (need > capacity) {
    void* grown = std::realloc(columns, size_t(need) * sizeof(int32_t));
    if (!grown) return nullptr;
    columns = static_cast<int32_t*>(grown);
    capacity = need;
  }
  return columns;
}

// Whether a reduced decode is a reduction inside the form's limits.
bool request_sizes_fit(const ScaledDecodeRequest* q) {
  return q->full_width >= 1 && q->full_width <= kRunCodedMaxWidth && q->full_height >= 1 &&
         q->full_height <= kRunCodedMaxHeight && q->reduced_width >= 1 &&
         q->reduced_width <= q->full_width && q->reduced_height >= 1 &&
         q->reduced_height <= q->full_height && q->phase_x >= 0 && q->phase_x < q->full_width &&
         q->phase_y >= 0 && q->phase_y < q->full_height;
}

// The last sampled row of a reduced decode.
int64_t last_sample_row(const ScaledDecodeRequest* q) {
  int64_t y = q->phase_y;
  int32_t quotient = q->full_height / q->reduced_height;
  int32_t remainder = q->full_height % q->reduced_height;
  int32_t error = q->reduced_height / 2;
  for (int32_t i = 0; i + 1 < q->reduced_height; ++i) {
    if (error < remainder) {
      y += quotient + 1;
      error += q->reduced_height - remainder;
    } else {
      y += quotient;
      error -= remainder;
    }
  }
  return y;
}

// The source column of each result column of a request that fits, and the sentinel after them
// (reduced_width + 1 words); *span gets the source columns they stand for. 1004 when a sample
// falls outside the picture, 1000 without the step table.
Status sample_columns(const ScaledDecodeRequest* q, int32_t* columns, int64_t* span) {
  uint8_t* table = step_table_buffer(q->full_width);
  if (!table) return STATUS_NO_MEMORY;
  scale_steps_build(table, q->full_width, q->reduced_width);
  bool every_column = q->full_width == q->reduced_width;
  int64_t x = q->phase_x;
  for (int32_t i = 0; i < q->reduced_width; ++i) {
    columns[i] = int32_t(x);
    x += every_column ? 1 : table[1 + i];
  }
  columns[q->reduced_width] = INT32_MAX;
  if (columns[q->reduced_width - 1] >= q->full_width || last_sample_row(q) >= q->full_height)
    return STATUS_DAMAGED;
  *span = x - q->phase_x;
  return STATUS_OK;
}

// The request is the caller's, so both forms check it; only the testing form checks the data.
template <bool kChecked>
int32_t decode_scaled(const ScaledDecodeRequest* q, const uint32_t* stored,
                      uint32_t* destination, int64_t n, const char* name) {
  if (q->reduced_width == 0 || q->reduced_height == 0) return 0;
  if (q->reduced_width == q->unscaled_width && q->reduced_height == q->unscaled_height)
    return decode<kChecked>(stored, destination, n, q->reduced_width, q->reduced_height, name);
  auto refused = [&] { return kChecked ? damaged(q->reduced_height, name) : -1; };
  if (!request_sizes_fit(q) || n < 0) return refused();
  int32_t* columns = sample_columns_buffer(q->reduced_width);
  if (!columns) return -1;
  int64_t span = 0;
  const Status sampled = sample_columns(q, columns, &span);
  if (sampled == STATUS_NO_MEMORY) return -1;
  if (sampled != STATUS_OK) return refused();
  ScaledPlacer<kChecked> placer(q, columns, span, destination);
  bool ok = blocks_walk<kChecked>(stored, n, &placer);
  if (kChecked && !(ok && placer.complete())) return damaged(placer.stored_rows(), name);
  return placer.stored_rows();
}

// One part of a testing decode made in parts, walking about words more stored words: 102 while
// stored words are left, 0 with *rows the stored-row count, 1004 for damaged data.
template <typename Placer>
Status walk_part(const uint32_t* stored, int64_t n, Placer* placer, WalkResume* walk, int64_t words, int32_t* rows) {
  const int64_t until = walk->pos + std::max<int64_t>(words, 1);
  if (!blocks_walk<true>(stored, n, placer, nullptr, walk, until)) return STATUS_DAMAGED;
  if (walk->pos < n) return STATUS_CONTINUE;
  if (!placer->complete()) return STATUS_DAMAGED;
  *rows = placer->stored_rows();
  return STATUS_OK;
}

}  // namespace

int32_t picture_decode(const uint32_t* stored, uint32_t* destination, int64_t n, int32_t width,
                       int32_t height, const char* name) {
  return decode<true>(stored, destination, n, width, height, name);
}

int32_t picture_decode_fast(const uint32_t* stored, uint32_t* destination, int64_t n,
                            int32_t width, int32_t height) {
  return decode<false>(stored, destination, n, width, height, nullptr);
}

Status picture_decode_expand(const uint32_t* stored, uint32_t* destination, int64_t n,
                             int32_t width, int32_t height, const char* name) {
  if (picture_decode(stored, destination, n, width, height, name) < 0) return STATUS_DAMAGED;
  expand_runs(destination, width, height);
  return STATUS_OK;
}

Status picture_decode_expand_shown(const uint32_t* stored, uint32_t* destination, int64_t n,
                                   int32_t width, int32_t height) {
  if (picture_decode_expand(stored, destination, n, width, height, nullptr) == STATUS_OK) return STATUS_OK;
  const int64_t words = int64_t(width) * height;
  fill_words(destination, 0xFFFF0000u, words);
  if (picture_decode(stored, destination, n, width, height, nullptr) >= 0) expand_runs(destination, width, height);
  else fill_words(destination, 0xFFFF0000u, words);
  return STATUS_DAMAGED;
}

int32_t picture_decode_fast_points(const uint32_t* stored, uint32_t* destination, int64_t n,
                                   int32_t width, int32_t height, int32_t step, DecodePoint* points,
                                   int32_t capacity, int32_t* count) {
  RunsPlacer<false, true> placer(destination, width, height);
  placer.points = points;
  placer.capacity = capacity;
  placer.step = std::max(step, 1);
  blocks_walk<false>(stored, n, &placer);
  *count = placer.count;
  return placer.stored_rows();
}

void picture_points_record(const uint32_t* stored, int64_t n, int32_t width, int32_t height, int32_t step,
                           DecodePoint* points, int32_t capacity, int32_t* count, uint32_t* side) {
  RunsPlacer<false, true, true> placer(nullptr, width, height);
  placer.points = points;
  placer.capacity = capacity;
  placer.step = std::max(step, 1);
  placer.side = side;
  placer.row_words = side;
  placer.first_row = height;
  placer.end_row = height;
  blocks_walk<false>(stored, n, &placer);
  *count = placer.count;
}

void picture_decode_fast_band(const uint32_t* stored, uint32_t* destination, int64_t n, int32_t width,
                              int32_t height, const DecodePoint* from, int32_t first_row, int32_t end_row,
                              uint32_t* side) {
  RunsPlacer<false, false, true> placer(destination, width, height);
  placer.side = side;
  placer.first_row = first_row;
  placer.end_row = end_row;
  placer.source.row = from->row;
  placer.source.after_stored = from->after_stored != 0;
  placer.row_words = placer.row_at(from->row);
  blocks_walk<false>(stored, n, &placer, from);
}

void picture_decode_fast_expand(const uint32_t* stored, uint32_t* destination, int64_t n,
                                int32_t width, int32_t height) {
  // Fast decoder: trusted data, as this function's own callers promise.
  picture_decode_fast(stored, destination, n, width, height);
  expand_runs(destination, width, height);
}

int32_t picture_decode_scaled(const ScaledDecodeRequest* request, const uint32_t* stored,
                              uint32_t* destination, int64_t n, const char* name) {
  return decode_scaled<true>(request, stored, destination, n, name);
}

int32_t picture_decode_scaled_fast(const ScaledDecodeRequest* request, const uint32_t* stored,
                                   uint32_t* destination, int64_t n) {
  return decode_scaled<false>(request, stored, destination, n, nullptr);
}

void picture_damage_report(const char* name) {
  if (!name) return;
  char cut[50];
  text_copy_chars(*name ? name : "?", cut, sizeof cut);
  char line[96];
  std::snprintf(line, sizeof line, "Damaged picture shape '%s'", cut);
  log_error(line);
}

int32_t scale_steps_build(uint8_t* table, int32_t n, int32_t m) {
  if (n == 0 || m == 0) {
    table[0] = 2;
    table[1] = 0;
    return m;
  }
  if (n == m) {
    table[0] = 2;
    return m;
  }
  int32_t entries, total;
  if (m > n) {
    table[0] = m >= 2 * int64_t(n) ? 4 : 3;
    if (m / 255 >= n) m = 255 * n;
    entries = n;
    total = m;
  } else {
    table[0] = n >= 2 * int64_t(m) ? 0 : 1;
    if (n / 255 >= m) n = 255 * m;
    entries = m;
    total = n;
  }
  int32_t q = total / entries;
  int32_t r = total % entries;
  int32_t error = entries / 2;
  for (int32_t i = 0; i < entries; ++i) {
    if (error < r) {
      table[1 + i] = uint8_t(q + 1);
      error += entries - r;
    } else {
      table[1 + i] = uint8_t(q);
      error -= r;
    }
  }
  table[1 + entries] = 0;
  return m;
}

void picture_codec_buffers_free() {
  std::free(g_wide);
  std::free(g_columns);
  g_wide = nullptr;
  g_columns = nullptr;
  g_wide_size = g_columns_capacity = 0;
}

// The testing form walked in parts: it gives what the whole testing decode gives (and, for
// data that is sound, what the fast one gives), with its own sample columns, since other
// decodes run between the parts.
struct SteppedScaledDecode {
  ScaledDecodeRequest request;
  const uint32_t* stored;
  int64_t n;
  int32_t* columns;
  WalkResume walk;
  ScaledPlacer<true> placer;

  SteppedScaledDecode(const ScaledDecodeRequest* q, const uint32_t* data, int64_t count,
                      int32_t* sample, int64_t span, uint32_t* destination)
      : request(*q), stored(data), n(count), columns(sample), walk{},
        placer(&request, sample, span, destination) {
    recent_words_init(walk.recent);
  }
};

SteppedScaledDecode* picture_decode_scaled_begin(const ScaledDecodeRequest* q, const uint32_t* stored,
                                                 int64_t n, uint32_t* destination) {
  if (q->reduced_width == 0 || q->reduced_height == 0 || n < 0 || !request_sizes_fit(q) ||
      (q->reduced_width == q->unscaled_width && q->reduced_height == q->unscaled_height))
    return nullptr;
  auto* columns = static_cast<int32_t*>(std::malloc((size_t(q->reduced_width) + 1) * sizeof(int32_t)));
  int64_t span = 0;
  if (!columns || sample_columns(q, columns, &span) != STATUS_OK) {
    std::free(columns);
    return nullptr;
  }
  auto* steps = new (std::nothrow) SteppedScaledDecode(q, stored, n, columns, span, destination);
  if (!steps) std::free(columns);
  return steps;
}

Status picture_decode_scaled_step(SteppedScaledDecode* steps, int64_t words, int32_t* rows) {
  return walk_part(steps->stored, steps->n, &steps->placer, &steps->walk, words, rows);
}

int64_t picture_decode_scaled_position(const SteppedScaledDecode* steps) { return steps->walk.pos; }

void picture_decode_scaled_free(SteppedScaledDecode* steps) {
  if (!steps) return;
  std::free(steps->columns);
  delete steps;
}

// The whole testing decode walked in parts; the placer keeps its place in the destination
// between the parts.
struct SteppedDecode {
  const uint32_t* stored;
  int64_t n;
  WalkResume walk;
  RunsPlacer<true> placer;

  SteppedDecode(const uint32_t* data, int64_t count, uint32_t* destination, int32_t width, int32_t height)
      : stored(data), n(count), walk{}, placer(destination, width, height) {
    recent_words_init(walk.recent);
  }
};

SteppedDecode* picture_decode_begin(const uint32_t* stored, int64_t n, int32_t width, int32_t height,
                                    uint32_t* destination) {
  if (n < 0 || width <= 0 || height <= 0 || width > kRunCodedMaxWidth || height > kRunCodedMaxHeight)
    return nullptr;
  return new (std::nothrow) SteppedDecode(stored, n, destination, width, height);
}

Status picture_decode_step(SteppedDecode* steps, int64_t words, int32_t* rows) {
  return walk_part(steps->stored, steps->n, &steps->placer, &steps->walk, words, rows);
}

int64_t picture_decode_position(const SteppedDecode* steps) { return steps->walk.pos; }

void picture_decode_free(SteppedDecode* steps) { delete steps; }
