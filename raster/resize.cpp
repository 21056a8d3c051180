// Resizing: the choice of road, the step-table roads for raw and run-coded pictures, the
// resampler's road and the area reductions.
#include "raster/resize.h"

#include "foundation/handle_memory.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "raster/resample.h"
#include "raster/run_walk.h"
#include "raster/square_root_table.h"

using tamlo::walk::put_item;

namespace {

constexpr int32_t kStepTableWidest = 8190;

bool step_tables_serve(int32_t source_width, int32_t destination_width) {
  int64_t narrow = source_width < destination_width ? source_width : destination_width;
  int64_t wide = source_width < destination_width ? destination_width : source_width;
  return narrow * 255 >= wide && narrow <= kStepTableWidest;
}

// The distribution of rows: for each step, how many rows it yields (enlarging) or how far the
// source advances (reducing), by the error term of the step tables.
struct RowSteps {
  int32_t quotient, remainder, span, term;
  RowSteps(int32_t numerator, int32_t denominator)
      : quotient(numerator / denominator), remainder(numerator % denominator), span(denominator),
        term(denominator >> 1) {}
  int32_t next() {
    if (term < remainder) {
      term += span - remainder;
      return quotient + 1;
    }
    term -= remainder;
    return quotient;
  }
};

// One raw row by the step table: reduce (kinds 0, 1), copy (2) or enlarge (3, 4).
void raw_row(const uint32_t* in, uint32_t* out, const uint8_t* table, int32_t sw, int32_t dw) {
  const uint8_t kind = table[0];
  const uint8_t* steps = table + 1;
  if (kind == 2) {
    mem_copy_words(in, out, static_cast<uint64_t>(dw));
  } else if (kind <= 1) {
    int64_t p = 0;
    for (int32_t j = 0; j < dw; ++j) {
      out[j] = in[p];
      p += steps[j];
    }
  } else {
    for (int32_t i = 0; i < sw; ++i) {
      uint32_t v = in[i];
      for (int32_t k = steps[i]; k > 0; --k) *out++ = v;
    }
  }
}

// One run-coded row by the step table, from a stored source row.
void runs_row(const uint32_t* in, uint32_t* out, const uint8_t* table, int32_t sw, int32_t dw) {
  const uint8_t kind = table[0];
  const uint8_t* steps = table + 1;
  if (kind == 2) {
    tamlo::walk::copy_stored_row(in, out, sw);
    return;
  }
  int32_t x = 0, pos = 0;
  if (kind <= 1) {
    int64_t next = 0;  // source position of the next destination pixel
    int32_t j = 0;
    while (x < sw && j < dw) {
      uint32_t w = in[x];
      int32_t n = word_is_count(w) ? static_cast<int32_t>(w) + 1 : 1;
      uint32_t v = n > 1 ? in[x + 1] : w;
      int32_t taken = 0;
      while (j < dw && next < x + n) {
        next += steps[j++];
        ++taken;
      }
      if (taken > 0) {
        put_item(out + pos, taken, v);
        pos += taken;
      }
      x += n;
    }
    return;
  }
  while (x < sw) {
    uint32_t w = in[x];
    int32_t n = word_is_count(w) ? static_cast<int32_t>(w) + 1 : 1;
    uint32_t v = n > 1 ? in[x + 1] : w;
    int32_t length = 0;
    for (int32_t i = 0; i < n; ++i) length += steps[x + i];
    put_item(out + pos, length, v);
    pos += length;
    x += n;
  }
}

void resize_raw_steps(const uint32_t* source, uint32_t* destination, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  uint8_t* table = static_cast<uint8_t*>(scratch_buffer());
  scale_steps_build(table, sw, dw);
  if (table[0] == 2 && sh == dh) {
    mem_copy_words(source, destination, static_cast<uint64_t>(sw) * static_cast<uint64_t>(sh));
    return;
  }
  if (sh < dh) {
    RowSteps rows(dh, sh);
    uint32_t* out = destination;
    for (int32_t y = 0; y < sh; ++y) {
      int32_t n = rows.next();
      raw_row(source + int64_t(y) * sw, out, table, sw, dw);
      if (n > 1) mem_copy_words(out, out + dw, static_cast<uint64_t>(n - 1) * static_cast<uint64_t>(dw));
      out += int64_t(n) * dw;
    }
    return;
  }
  RowSteps rows(sh, dh);
  int64_t y = 0;
  for (int32_t j = 0; j < dh; ++j) {
    raw_row(source + y * sw, destination + int64_t(j) * dw, table, sw, dw);
    y += rows.next();
  }
}

// Follows the source rows forward and tells which stored row each one shows.
struct StoredRowCursor {
  const uint32_t* picture;
  int32_t width;
  int32_t next = 0;                 // first row not yet looked at
  const uint32_t* stored = nullptr;
  const uint32_t* at(int32_t y) {
    while (next <= y) {
      const uint32_t* row = picture + int64_t(next) * width;
      if (next > 0 && word_is_repeat(row[0])) {
        next += static_cast<int32_t>(row[0]) - 0x7FFF;
      } else {
        stored = row;
        ++next;
      }
    }
    return stored;
  }
};

// Destination rows written one after another, with runs of equal rows as repeat words.
struct RepeatWriter {
  uint32_t* destination;
  int32_t width;
  uint32_t* group = nullptr;
  int32_t pending = 0;
  void flush() {
    if (pending > 0) *group = static_cast<uint32_t>(0x7FFF + pending);
    pending = 0;
  }
  void repeat(int32_t y, int32_t rows) {
    if (rows <= 0) return;
    if (pending == 0) group = destination + int64_t(y) * width;
    pending += rows;
  }
};

void resize_runs_steps(const uint32_t* source, uint32_t* destination, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  uint8_t* table = static_cast<uint8_t*>(scratch_buffer());
  scale_steps_build(table, sw, dw);
  if (table[0] == 2 && sh == dh) {
    runs_copy(source, destination, sw, sh);
    return;
  }
  StoredRowCursor cursor{source, sw};
  RepeatWriter writer{destination, dw};
  const uint32_t* previous = nullptr;
  if (sh < dh) {
    RowSteps rows(dh, sh);
    int32_t out = 0;
    for (int32_t y = 0; y < sh; ++y) {
      int32_t n = rows.next();
      const uint32_t* stored = cursor.at(y);
      if (stored == previous) {
        writer.repeat(out, n);
      } else {
        writer.flush();
        runs_row(stored, destination + int64_t(out) * dw, table, sw, dw);
        writer.repeat(out + 1, n - 1);
        previous = stored;
      }
      out += n;
    }
  } else {
    RowSteps rows(sh, dh);
    int32_t y = 0;
    for (int32_t j = 0; j < dh; ++j) {
      const uint32_t* stored = cursor.at(y);
      if (stored == previous) {
        writer.repeat(j, 1);
      } else {
        writer.flush();
        runs_row(stored, destination + int64_t(j) * dw, table, sw, dw);
        previous = stored;
      }
      y += rows.next();
    }
  }
  writer.flush();
}

bool empty_sizes(uint32_t* destination, int32_t sw, int32_t sh, int32_t dw, int32_t dh, bool runs) {
  if (dw < 1 || dh < 1) return true;
  if (sw >= 1 && sh >= 1) return false;
  if (runs) {
    runs_put_uniform(destination, kPixelTransparent, dw, dh);
  } else {
    fill_words(destination, kPixelTransparent, int64_t(dw) * dh);
  }
  return true;
}

}  // namespace

void image_resize(const uint32_t* source, uint32_t* destination, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  if (empty_sizes(destination, sw, sh, dw, dh, false)) return;
  if (!step_tables_serve(sw, dw)) {
    image_resize_sampled(source, destination, sw, sh, dw, dh);
    return;
  }
  resize_raw_steps(source, destination, sw, sh, dw, dh);
}

void resize_runs(uint32_t* source, uint32_t* destination, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  if (empty_sizes(destination, sw, sh, dw, dh, true)) return;
  if (!step_tables_serve(sw, dw)) {
    resize_runs_sampled(source, destination, sw, sh, dw, dh);
    return;
  }
  resize_runs_steps(source, destination, sw, sh, dw, dh);
}

void image_resize_sampled(const uint32_t* source, uint32_t* destination, int32_t sw, int32_t sh, int32_t dw,
                          int32_t dh) {
  if (empty_sizes(destination, sw, sh, dw, dh, false)) return;
  ResampleRequest request = resample_whole_request(source, destination, sw, sh, dw, dh);
  resample_raw(&request, kPixelTransparent);
}

void resize_runs_sampled(uint32_t* source, uint32_t* destination, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  if (empty_sizes(destination, sw, sh, dw, dh, true)) return;
  expand_runs(source, sw, sh);
  ResampleRequest request = resample_whole_request(source, destination, sw, sh, dw, dh);
  resample_runs(&request);
}

namespace {

// Area reduction of one line of `a` pixels, `stride` words apart, into `b` pixels written in
// ascending order over the same words. Weights are 32nds of a source pixel; sums are 64-bit so
// that long lines of bright opaque pixels cannot overflow them.
void reduce_line(uint32_t* line, int64_t stride, uint32_t a, uint32_t b, const uint8_t* table) {
  const uint32_t q = a / b, c = a % b;
  uint32_t g = b;        // the fraction counter
  uint32_t lead = 0;     // weight of the shared pixel at the cursor owed to this destination pixel
  int64_t cursor = 0;    // index of the next source pixel
  for (uint32_t j = 0; j < b; ++j) {
    g += c;
    bool wrapped = g >= b;
    if (wrapped) g -= b;
    uint32_t whole = wrapped ? q : q - 1;
    uint32_t part = j + 1 == b ? 0 : (32 * g) / b;

    enum class State { kPixelTransparent, kColour, kReference } state = State::kPixelTransparent;
    uint64_t weight = 0, alpha_sum = 0, red = 0, green = 0, blue = 0;
    uint32_t reference = 0;
    bool broken = false;
    uint32_t breaker = 0;
    auto cover = [&](uint32_t p, uint32_t w) {
      if (broken || w == 0) return;
      if (p <= 0xFFFFu) {
        weight += w;
        return;
      }
      bool is_colour = p >= 0x01000000u;
      if (state == State::kPixelTransparent) {
        state = is_colour ? State::kColour : State::kReference;
        reference = p & 0xFF00FFFFu;
      }
      if (is_colour ? state != State::kColour : (state != State::kReference || (p & 0xFF00FFFFu) != reference)) {
        broken = true;
        breaker = p;
        return;
      }
      weight += w;
      if (is_colour) {
        uint64_t aw = uint64_t(p >> 24) * w;
        int r = (p >> 16) & 0xFF, gr = (p >> 8) & 0xFF, bl = p & 0xFF;
        alpha_sum += aw;
        red += aw * uint64_t(r * r);
        green += aw * uint64_t(gr * gr);
        blue += aw * uint64_t(bl * bl);
      } else {
        alpha_sum += uint64_t((p >> 16) & 0xFF) * w;
      }
    };
    if (lead > 0) {
      cover(line[cursor * stride], lead);
      ++cursor;
    }
    for (uint32_t i = 0; i < whole; ++i) cover(line[(cursor + i) * stride], 32);
    cursor += whole;
    if (part > 0) cover(line[cursor * stride], part);
    lead = 32 - part;

    uint32_t result;
    if (broken) {
      result = breaker;
    } else if (alpha_sum < weight) {
      result = kPixelTransparent;
    } else if (state == State::kReference) {
      result = (reference & 0xFF00FFFFu) | (uint32_t(alpha_sum / weight) << 16);
    } else {
      result = (uint32_t(alpha_sum / weight) << 24) | (uint32_t(table[red / alpha_sum]) << 16) |
               (uint32_t(table[green / alpha_sum]) << 8) | uint32_t(table[blue / alpha_sum]);
    }
    line[int64_t(j) * stride] = result;
  }
}

}  // namespace

void stretch_rows(uint32_t* picture, uint32_t source_width, uint32_t rows, uint32_t destination_width) {
  if (rows == 0 || destination_width == 0 || destination_width >= source_width) return;
  const uint8_t* table = sqrt_table();
  for (uint32_t y = 0; y < rows; ++y) {
    uint32_t* in = picture + uint64_t(y) * source_width;
    uint32_t* out = picture + uint64_t(y) * destination_width;
    // Each row is reduced in its own place, then moved down to its packed position; rows move
    // toward the start, so a row is read before anything is written over it.
    reduce_line(in, 1, source_width, destination_width, table);
    if (out != in) mem_copy_words(in, out, destination_width);
  }
}

void stretch_columns(uint32_t* picture, uint32_t width, uint32_t source_height, uint32_t destination_height) {
  if (width == 0 || destination_height == 0 || destination_height >= source_height) return;
  const uint8_t* table = sqrt_table();
  for (uint32_t x = 0; x < width; ++x) reduce_line(picture + x, width, source_height, destination_height, table);
}
