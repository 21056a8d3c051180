// The display frame delta codec.
#include "image/frame_delta_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a frame into a shorter coded form and back. frame_encode_delta marks the words equal to
// the previous frame in a bitmap, encode walks the columns and hands control bytes and data words
// to a Writer, and finish joins the two into one block. When the bitmap cannot grow or the code
// outgrows the plain size, the plain form is written instead. frame_decode repeats the same walk
// with the same running value, so a change to the stepping on one side needs its match on the
// other. frame_codec_init must come first, because the bitmap is kept from call to call.
uint32_t* word_at(uint32_t* frame, int64_t stride, int64_t row, int64_t col) {
  // stride counts bytes and col counts words, so the row step is taken on a byte pointer before
  // the column step.
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(frame) + row * stride) + col;
}
const uint32_t* word_at(const uint32_t* frame, int64_t stride, int64_t row, int64_t col) {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(frame) + row * stride) + col;
}

// The encoder's output: control bytes forward from byte 4 of data, data words backward from
// the end of the raw-size area, both within one byte budget.
class Writer {
 public:
  // The budget leaves out word 0. While used_ stays within it, control bytes growing up from word
  // 1 and data words growing down from data[words] cannot meet.
  Writer(uint32_t* data, int64_t words) : data_(data), words_(words), budget_(words * 4) {}

  bool control(uint8_t b) {
    if (used_ + 1 > budget_) return false;
    reinterpret_cast<uint8_t*>(data_ + 1)[controls_++] = b;
    ++used_;
    return true;
  }
  bool value(uint32_t v) {
    if (used_ + 4 > budget_) return false;
    data_[words_ - values_] = v;
    ++values_;
    used_ += 4;
    return true;
  }
  uint8_t* last_control() { return reinterpret_cast<uint8_t*>(data_ + 1) + controls_ - 1; }
  int64_t controls() const { return controls_; }

  // Pads the control bytes to whole words and puts the data words after them in the order they
  // were produced; answers the words of the coded frame, or -1 when the filler does not fit.
  int64_t finish() {
    const int64_t n = (controls_ + 3) / 4;
    const int64_t filler = n * 4 - controls_;
    // The filler counts against the budget too, so n + values_ stays within words_: zeroing it
    // touches no data word, and the data words only ever move down. Five control bytes give n = 2
    // and three filler bytes.
    if (used_ + filler > budget_) return -1;
    std::memset(reinterpret_cast<uint8_t*>(data_ + 1) + controls_, 0, size_t(filler));
    uint32_t* first = data_ + words_ - values_ + 1;
    std::reverse(first, first + values_);
    std::memmove(data_ + 1 + n, first, size_t(values_) * 4);
    // n is at least 1 here, since encode writes a control byte for every column; 0 stays free to
    // mark a plain frame.
    data_[0] = uint32_t(n);
    return 1 + n + values_;
  }

 private:
  uint32_t* data_;
  int64_t words_;
  int64_t budget_;
  int64_t used_ = 0;
  int64_t controls_ = 0;
  int64_t values_ = 0;
};

// A set bit means the word needs no code of its own: it is unchanged, or a horizontal run from a
// column further left has covered it. Copies share the same bits.
struct DoneBits {
  uint8_t* bits;
  int64_t row_bytes;
  bool get(int64_t row, int64_t col) const { return (bits[row * row_bytes + (col >> 3)] >> (col & 7)) & 1; }
  void set(int64_t row, int64_t col) { bits[row * row_bytes + (col >> 3)] |= uint8_t(1u << (col & 7)); }
};

// Codes the frame; false when it does not fit the budget.
bool encode(FrameCodecState* s, DoneBits done, Writer* out) {
  const int64_t rw = s->row_words, rows = s->rows;
  auto word = [&](int64_t row, int64_t col) { return *word_at(s->current, s->stride, row, col); };
  // The running value starts at 0 in frame_decode as well; the two must agree, or the first run
  // without a data word would decode wrongly.
  uint32_t current = 0;
  // Where the last literal byte was written: its column, the row after its last word.
  int64_t literal_col = -1, literal_next_row = -1;
  for (int64_t col = 0; col < rw; ++col) {
    int64_t row = 0;
    while (row < rows) {
      if (done.get(row, col)) {
        int64_t k = 1;
        while (row + k < rows && done.get(row + k, col)) ++k;
        if (row + k == rows) {
          if (!out->control(0x00)) return false;
          break;
        }
        row += k;
        // Leaves 1 to 63 for the last byte, never 0, which would skip the rest of the column. A
        // gap of 130 rows becomes 63, 63, 4.
        for (; k > 63; k -= 63)
          if (!out->control(63)) return false;
        if (!out->control(uint8_t(k))) return false;
        continue;
      }
      const uint32_t v = word(row, col);
      const bool fresh = v != current;
      auto run_head = [&](uint8_t base) { return out->control(uint8_t(base | (fresh ? 0x20 : 0))) && (!fresh || out->value(v)); };
      const bool last_col = col + 1 == rw;
      if (!last_col && word(row, col + 1) == v && !done.get(row, col + 1)) {
        int64_t n = 2;
        done.set(row, col + 1);
        // Five length bits hold n - 2, hence the limit of 33. The words to the right are marked
        // done so that their own columns skip them later.
        while (n < 33 && col + n < rw && word(row, col + n) == v && !done.get(row, col + n)) {
          done.set(row, col + n);
          ++n;
        }
        if (!run_head(0xC0)) return false;
        *out->last_control() |= uint8_t(n - 2);
        current = v;
        row += 1;
        continue;
      }
      // A word equal to the running value is worth a run even of one row, as it costs one byte and
      // no data word.
      if (row + 1 < rows && (v == current || (!done.get(row + 1, col) && word(row + 1, col) == v))) {
        int64_t r = 1;
        // The run stops before a row where a horizontal run could start, leaving that row to the
        // branch above.
        while (row + r < rows && !done.get(row + r, col) && word(row + r, col) == v &&
               !(!last_col && word(row + r, col + 1) == v && !done.get(row + r, col + 1))) {
          ++r;
        }
        if (!run_head(0x80)) return false;
        *out->last_control() |= uint8_t(std::min<int64_t>(r, 32) - 1);
        // Further pieces leave bit 0x20 clear because the value is already current. A fresh run of
        // 70 rows gives 0xBF, 0x9F, 0x85.
        for (int64_t left = r - 32; left > 0; left -= 32)
          if (!out->control(uint8_t(0x80 | (std::min<int64_t>(left, 32) - 1)))) return false;
        current = v;
        row += r;
        continue;
      }
      if (!out->value(v)) return false;
      // Every other code moves the row on, so a matching column and row prove that the last
      // control byte is this literal. It grows up to 0x7F, which is 64 words.
      if (literal_col == col && literal_next_row == row && *out->last_control() < 0x7F) {
        ++*out->last_control();
      } else if (!out->control(0x40)) {
        return false;
      }
      literal_col = col;
      literal_next_row = row + 1;
      current = v;
      row += 1;
    }
  }
  return true;
}

}  // namespace

// The sizes and the stride are not set here; the caller fills them in before coding or decoding.
void frame_codec_init(FrameCodecState* state) {
  state->current = nullptr;
  state->previous = nullptr;
  state->data = nullptr;
  state->bitmap = nullptr;
  state->bitmap_size = 0;
}

// Frees only the bitmap, as the frame and data pointers are not owned. The state can be used
// again, since a null bitmap of size 0 is simply allocated anew.
void frame_codec_free(FrameCodecState* state) {
  std::free(state->bitmap);
  state->bitmap = nullptr;
  state->bitmap_size = 0;
}

// Rows are stored without their stride padding. A size of zero or less gives just the 0 word and
// the answer 1.
int64_t frame_encode_plain(FrameCodecState* s) {
  const int64_t rw = std::max(s->row_words, 0), rows = std::max(s->rows, 0);
  s->data[0] = 0;
  for (int64_t row = 0; row < rows; ++row)
    std::memcpy(s->data + 1 + row * rw, word_at(s->current, s->stride, row, 0), size_t(rw) * 4);
  return rows * rw + 1;
}

int64_t frame_encode_delta(FrameCodecState* s) {
  const int64_t rw = s->row_words, rows = s->rows;
  if (rw <= 0 || rows <= 0) return frame_encode_plain(s);
  const int64_t row_bytes = (rw + 7) / 8;
  const int64_t need = rows * row_bytes;
  if (s->bitmap_size < need) {
    auto* grown = static_cast<uint8_t*>(std::realloc(s->bitmap, size_t(need)));
    // A failed realloc leaves the old bitmap valid and still recorded in the state, so only this
    // frame loses its delta.
    if (!grown) return frame_encode_plain(s);
    s->bitmap = grown;
    s->bitmap_size = need;
  }
  // Bits of the last call must go, including those set by its horizontal runs. Without a previous
  // frame all stay clear and every word is coded.
  std::memset(s->bitmap, 0, size_t(need));
  DoneBits done{s->bitmap, row_bytes};
  if (s->previous) {
    for (int64_t row = 0; row < rows; ++row) {
      const uint32_t* a = word_at(s->current, s->stride, row, 0);
      const uint32_t* b = word_at(s->previous, s->stride, row, 0);
      for (int64_t col = 0; col < rw; ++col)
        if (a[col] == b[col]) done.set(row, col);
    }
  }
  Writer out(s->data, rows * rw);
  if (!encode(s, done, &out)) return frame_encode_plain(s);
  const int64_t words = out.finish();
  return words < 0 ? frame_encode_plain(s) : words;
}

void frame_decode(FrameCodecState* s) {
  const int64_t rw = std::max(s->row_words, 0), rows = std::max(s->rows, 0);
  const uint32_t n = s->data[0];
  if (n == 0) {
    for (int64_t row = 0; row < rows; ++row)
      std::memcpy(word_at(s->current, s->stride, row, 0), s->data + 1 + row * rw, size_t(rw) * 4);
    s->data += 1 + rows * rw;
    return;
  }
  const uint8_t* control = reinterpret_cast<const uint8_t*>(s->data + 1);
  const uint8_t* control_end = control + int64_t(n) * 4;
  const uint32_t* values = s->data + 1 + n;
  uint32_t current = 0;
  int64_t col = 0, row = 0;
  auto put = [&](int64_t r, int64_t c, uint32_t v) {
    // Drops writes outside the frame, so a run that is too long cannot spill past the last row or
    // column.
    if (r < rows && c < rw) *word_at(s->current, s->stride, r, c) = v;
  };
  // Ending at the last column keeps the zero filler from being read as codes.
  while (col < rw && control < control_end) {
    const uint8_t b = *control++;
    if (b == 0x00) {
      row = rows;
    } else if (b < 0x40) {
      row += b;
    } else if (b < 0x80) {
      for (int k = 0; k <= (b & 0x3F); ++k) {
        current = *values++;
        put(row++, col, current);
      }
    } else if (b < 0xC0) {
      if (b & 0x20) current = *values++;
      for (int k = 0; k <= (b & 0x1F); ++k) put(row++, col, current);
    } else {
      if (b & 0x20) current = *values++;
      for (int k = 0; k < (b & 0x1F) + 2; ++k) put(row, col + k, current);
      ++row;
    }
    if (row >= rows) {
      ++col;
      row = 0;
    }
  }
  s->data = const_cast<uint32_t*>(values);
}
