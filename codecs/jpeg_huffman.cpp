// Huffman decoding of a scan's MCUs: the decoding tables, the bit reader over entropy-coded
// bytes (stuffed 0xFF 0x00 pairs, a marker stops the data and zero bits follow), restart
// intervals, sequential blocks (transformed and written to their plane at once) and the four
// kinds of progressive scans, whose coefficients wait in the coefficient store.
#include <cstring>

#include "codecs/dct8x8.h"
#include "codecs/jpeg_state.h"

namespace {

// MCUs (or blocks) decoded in one step, so that the caller can report progress.
constexpr int kUnitsPerStep = 512;

inline void fill_bits(JpegState* state) {
  // Plain data bytes straight from the input buffer; a 0xFF (stuffing or a marker) and the
  // buffer's end go the careful way below.
  if (state->pending_marker < 0) {
    const uint8_t* cursor = state->cursor;
    const uint8_t* end = cursor + (state->avail > 0 ? state->avail : 0);
    while (state->bit_count <= 56 && cursor < end && *cursor != 0xFF) {
      state->bit_acc = state->bit_acc << 8 | *cursor++;
      state->bit_count += 8;
    }
    state->avail -= cursor - state->cursor;
    state->cursor = cursor;
  }
  while (state->bit_count <= 56) {
    uint8_t byte = 0;
    if (state->pending_marker >= 0 || !jpeg_next_byte(state, &byte)) {
      if (state->pending_marker < 0) state->input_ended = true;
      state->bit_acc <<= 8;
      state->bit_count += 8;
      state->fake_bits += 8;
      continue;
    }
    if (byte == 0xFF) {
      uint8_t next;
      do {
        if (!jpeg_next_byte(state, &next)) {
          state->input_ended = true;
          next = 0xFF;
          break;
        }
      } while (next == 0xFF);
      if (next != 0 && !state->input_ended) {
        state->pending_marker = next;
        continue;
      }
      if (state->input_ended) continue;
    }
    state->bit_acc = state->bit_acc << 8 | byte;
    state->bit_count += 8;
  }
}

inline uint32_t receive(JpegState* state, int bits) {
  if (bits == 0) return 0;
  if (state->bit_count < bits) fill_bits(state);
  state->bit_count -= bits;
  return uint32_t(state->bit_acc >> state->bit_count) & ((1u << bits) - 1);
}

inline int32_t extend(uint32_t value, int bits) {
  if (bits == 0) return 0;
  return value < (1u << (bits - 1)) ? int32_t(value) - int32_t((1u << bits) - 1) : int32_t(value);
}

// The next symbol, or -1 for a code that no entry of the table has.
inline int32_t decode_symbol(JpegState* state, const JpegHuffTable* table) {
  if (state->bit_count < 16) fill_bits(state);
  uint32_t peek = uint32_t(state->bit_acc >> (state->bit_count - kJpegFastBits)) &
                  ((1u << kJpegFastBits) - 1);
  int length = table->fast_length[peek];
  if (length) {
    state->bit_count -= length;
    return table->fast_symbol[peek];
  }
  for (int l = kJpegFastBits + 1; l <= 16; ++l) {
    int32_t code = int32_t(state->bit_acc >> (state->bit_count - l)) & ((1 << l) - 1);
    if (code <= table->max_code[l]) {
      state->bit_count -= l;
      return table->values[table->value_offset[l] + code];
    }
  }
  return -1;
}

inline int32_t clamp_product(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

inline uint8_t clamp_sample(int32_t v) {
  v += 128;
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void write_block(const JpegState* state, const JpegComponent* c, int32_t col, int32_t row,
                 int32_t* block) {
  (void)state;
  dct8x8_inverse(block);
  int64_t stride = int64_t(c->plane_blocks_x) * 8;
  uint8_t* out = c->plane + int64_t(row) * 8 * stride + int64_t(col) * 8;
  for (int y = 0; y < 8; ++y, out += stride)
    for (int x = 0; x < 8; ++x) out[x] = clamp_sample(block[8 * y + x]);
}

Status decode_sequential_block(JpegState* state, JpegComponent* c, int32_t* block) {
  const JpegHuffTable* dc = &state->dc_tables[c->dc_table];
  const JpegHuffTable* ac = &state->ac_tables[c->ac_table];
  const int32_t* quant = state->quant[c->quant_table];
  std::memset(block, 0, 64 * sizeof(int32_t));
  int32_t s = decode_symbol(state, dc);
  if (s < 0 || s > 16) return STATUS_DAMAGED;
  int32_t diff = extend(receive(state, s), s);
  c->dc_pred = int32_t(uint32_t(c->dc_pred) + uint32_t(diff));
  block[0] = clamp_product(int64_t(c->dc_pred) * quant[0]);
  for (int k = 1; k < 64; ++k) {
    int32_t rs = decode_symbol(state, ac);
    if (rs < 0) return STATUS_DAMAGED;
    int r = rs >> 4, size = rs & 15;
    if (size == 0) {
      if (r != 15) break;
      k += 15;
      continue;
    }
    k += r;
    if (k > 63) break;
    block[kJpegZigzag[k]] = clamp_product(int64_t(extend(receive(state, size), size)) * quant[k]);
  }
  return STATUS_OK;
}

inline int16_t* coef_block(JpegComponent* c, int32_t col, int32_t row) {
  return c->coef + (int64_t(row) * c->plane_blocks_x + col) * 64;
}

Status decode_dc_progressive(JpegState* state, JpegComponent* c, int32_t col, int32_t row) {
  int16_t* coef = coef_block(c, col, row);
  if (state->ah == 0) {
    int32_t s = decode_symbol(state, &state->dc_tables[c->dc_table]);
    if (s < 0 || s > 16) return STATUS_DAMAGED;
    c->dc_pred = int32_t(uint32_t(c->dc_pred) + uint32_t(extend(receive(state, s), s)));
    coef[0] = int16_t(uint32_t(c->dc_pred) << state->al);
  } else if (receive(state, 1)) {
    coef[0] = int16_t(coef[0] | (1 << state->al));
  }
  return STATUS_OK;
}

Status decode_ac_first(JpegState* state, JpegComponent* c, int16_t* coef) {
  if (state->eob_run > 0) {
    --state->eob_run;
    return STATUS_OK;
  }
  const JpegHuffTable* ac = &state->ac_tables[c->ac_table];
  for (int k = state->ss; k <= state->se; ++k) {
    int32_t rs = decode_symbol(state, ac);
    if (rs < 0) return STATUS_DAMAGED;
    int r = rs >> 4, size = rs & 15;
    if (size) {
      k += r;
      if (k > state->se) return STATUS_DAMAGED;
      coef[kJpegZigzag[k]] = int16_t(uint32_t(extend(receive(state, size), size)) << state->al);
    } else if (r == 15) {
      k += 15;
    } else {
      state->eob_run = (1u << r) + receive(state, r) - 1;
      break;
    }
  }
  return STATUS_OK;
}

inline void refine(JpegState* state, int16_t* value, int32_t p1) {
  if (receive(state, 1) && (*value & p1) == 0)
    *value = int16_t(*value >= 0 ? *value + p1 : *value - p1);
}

Status decode_ac_refine(JpegState* state, JpegComponent* c, int16_t* coef) {
  const int32_t p1 = 1 << state->al;
  int k = state->ss;
  if (state->eob_run == 0) {
    const JpegHuffTable* ac = &state->ac_tables[c->ac_table];
    for (; k <= state->se; ++k) {
      int32_t rs = decode_symbol(state, ac);
      if (rs < 0) return STATUS_DAMAGED;
      int r = rs >> 4, size = rs & 15;
      int32_t value = 0;
      if (size) {
        if (size != 1) return STATUS_DAMAGED;
        value = receive(state, 1) ? p1 : -p1;
      } else if (r != 15) {
        state->eob_run = (1u << r) + receive(state, r);
        break;
      }
      for (; k <= state->se; ++k) {
        int16_t* here = &coef[kJpegZigzag[k]];
        if (*here != 0) {
          refine(state, here, p1);
        } else if (--r < 0) {
          break;
        }
      }
      if (value) {
        if (k > state->se) return STATUS_DAMAGED;
        coef[kJpegZigzag[k]] = int16_t(value);
      }
    }
  }
  if (state->eob_run > 0) {
    for (; k <= state->se; ++k) {
      int16_t* here = &coef[kJpegZigzag[k]];
      if (*here != 0) refine(state, here, p1);
    }
    --state->eob_run;
  }
  return STATUS_OK;
}

// Passes the restart marker that ends an interval and resets the predictors.
void restart(JpegState* state) {
  state->bit_acc = 0;
  state->bit_count = 0;
  state->fake_bits = 0;
  if (state->pending_marker >= 0xD0 && state->pending_marker <= 0xD7) {
    state->pending_marker = -1;
  } else if (state->pending_marker < 0) {
    uint8_t byte;
    while (jpeg_next_byte(state, &byte)) {
      if (byte != 0xFF) continue;
      do {
        if (!jpeg_next_byte(state, &byte)) break;
      } while (byte == 0xFF);
      if (byte == 0) continue;
      if (byte < 0xD0 || byte > 0xD7) state->pending_marker = byte;
      break;
    }
  }
  for (int i = 0; i < state->scan_count; ++i) state->scan_components[i]->dc_pred = 0;
  state->eob_run = 0;
}

// One MCU (or one block of a one-component scan) at unit index u.
Status decode_unit(JpegState* state, int64_t u, int32_t* block) {
  bool progressive = state->frame_type == 0xC2;
  if (state->scan_count == 1) {
    JpegComponent* c = state->scan_components[0];
    int32_t col = int32_t(u % c->cols), row = int32_t(u / c->cols);
    Status status;
    if (!progressive) {
      status = decode_sequential_block(state, c, block);
      if (status == STATUS_OK) write_block(state, c, col, row, block);
    } else if (state->ss == 0) {
      status = decode_dc_progressive(state, c, col, row);
    } else {
      int16_t* coef = coef_block(c, col, row);
      status = state->ah == 0 ? decode_ac_first(state, c, coef) : decode_ac_refine(state, c, coef);
    }
    if (status == STATUS_OK) ++state->work_done;
    return status;
  }
  int32_t mx = int32_t(u % state->mcus_x), my = int32_t(u / state->mcus_x);
  for (int i = 0; i < state->scan_count; ++i) {
    JpegComponent* c = state->scan_components[i];
    for (int by = 0; by < c->v; ++by) {
      for (int bx = 0; bx < c->h; ++bx) {
        int32_t col = mx * c->h + bx, row = my * c->v + by;
        Status status;
        if (progressive) {
          status = decode_dc_progressive(state, c, col, row);
        } else {
          status = decode_sequential_block(state, c, block);
          if (status == STATUS_OK) write_block(state, c, col, row, block);
        }
        if (status != STATUS_OK) return status;
        if (col < c->cols && row < c->rows) ++state->work_done;
      }
    }
  }
  return STATUS_OK;
}

}  // namespace

Status jpeg_huff_prepare(JpegHuffTable* table) {
  if (table->table_state == 1) return STATUS_OK;
  if (table->table_state != 0) return STATUS_DAMAGED;
  table->table_state = 0x80;
  std::memset(table->fast_length, 0, sizeof(table->fast_length));
  std::memset(table->fast_symbol, 0, sizeof(table->fast_symbol));
  int32_t code = 0, index = 0;
  for (int l = 1; l <= 16; ++l) {
    int count = table->bits[l];
    table->value_offset[l] = index - code;
    if (code + count > (1 << l)) return STATUS_DAMAGED;
    for (int i = 0; i < count; ++i, ++code, ++index) {
      if (l <= kJpegFastBits) {
        int spread = 1 << (kJpegFastBits - l);
        for (int j = 0; j < spread; ++j) {
          table->fast_symbol[(code << (kJpegFastBits - l)) + j] = table->values[index];
          table->fast_length[(code << (kJpegFastBits - l)) + j] = uint8_t(l);
        }
      }
    }
    table->max_code[l] = count ? code - 1 : -1;
    code <<= 1;
  }
  table->table_state = 1;
  return STATUS_OK;
}

Status jpeg_decode_scan_step(JpegState* state) {
  for (int i = 0; i < state->scan_count; ++i) {
    JpegComponent* c = state->scan_components[i];
    bool needs_dc = state->frame_type != 0xC2 || (state->ss == 0 && state->ah == 0);
    bool needs_ac = state->frame_type != 0xC2 || state->ss != 0;
    if (needs_dc && jpeg_huff_prepare(&state->dc_tables[c->dc_table]) != STATUS_OK)
      return STATUS_DAMAGED;
    if (needs_ac && jpeg_huff_prepare(&state->ac_tables[c->ac_table]) != STATUS_OK)
      return STATUS_DAMAGED;
  }
  int32_t block[64];
  int64_t end = state->scan_done + kUnitsPerStep;
  if (end > state->scan_units) end = state->scan_units;
  while (state->scan_done < end) {
    if (state->restart_interval > 0) {
      if (state->restarts_left == 0) {
        restart(state);
        state->restarts_left = state->restart_interval;
      }
      --state->restarts_left;
    }
    Status status = decode_unit(state, state->scan_done, block);
    if (state->input_ended && state->bit_count < state->fake_bits) {
      state->scan_cut = true;
      return STATUS_IO;
    }
    if (status != STATUS_OK) return status;
    ++state->scan_done;
  }
  if (state->scan_done == state->scan_units) {
    state->scan_active = false;
    state->bit_acc = 0;
    state->bit_count = 0;
    state->fake_bits = 0;
  }
  return STATUS_OK;
}
