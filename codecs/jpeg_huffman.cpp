// Huffman decoding of a scan's MCUs: the decoding tables, the bit reader over entropy-coded
// bytes (jpeg_next_scan_byte: a marker stops the data and zero bits follow), restart
// intervals, sequential blocks (transformed and written to their plane at once) and the four
// kinds of progressive scans, whose coefficients wait in the coefficient store (in zig-zag
// order, so that a band of a block is one run of values).
#include <cstring>

#include "codecs/jpeg_idct.h"
#include "codecs/jpeg_state.h"

namespace {

// The decoding steps are built into the scan loops, so that the bit reader, a local there,
// stays in registers.
#define TAMLO_INLINE __attribute__((always_inline)) inline

// MCUs (or blocks) decoded in one step, so that the caller can report progress.
constexpr int kUnitsPerStep = 512;

// The careful refill: takes bytes one at a time and supplies zero bits past a marker or past
// the end of the data.
void fill_bits(JpegState* state) {
  while (state->bit_count <= 56) {
    uint8_t byte = 0;
    const bool data = jpeg_next_scan_byte(state, &byte);
    state->bit_acc = state->bit_acc << 8 | (data ? byte : 0);
    state->bit_count += 8;
    if (!data) state->fake_bits += 8;
  }
}

// The bit reader of one decoding step, kept in locals so that block stores cannot alias it.
// The low `count` bits of `acc` are unread, oldest first. Plain bytes up to `end` are taken
// eight at a time; `end` equals `cursor` while a marker waits, so those go the careful way.
struct Bits {
  JpegState* state;
  uint64_t acc;
  int32_t count;
  const uint8_t* cursor;
  const uint8_t* end;
};

inline Bits bits_open(JpegState* state) {
  Bits b{state, state->bit_acc, state->bit_count, state->cursor, state->cursor};
  if (state->pending_marker < 0 && state->avail > 0) b.end = state->cursor + state->avail;
  return b;
}

inline void bits_close(const Bits& b) {
  JpegState* state = b.state;
  state->avail -= b.cursor - state->cursor;
  state->cursor = b.cursor;
  state->bit_acc = b.acc;
  state->bit_count = b.count;
}

// The bit buffer after a careful refill.
struct BitWord {
  uint64_t acc;
  int32_t count;
};

// Takes the reader's fields by value and gives the buffer back in registers, so that the
// reader stays in registers in the decoding loops; the input position is back in the state.
__attribute__((noinline)) BitWord bits_refill_careful(JpegState* state, uint64_t acc,
                                                      int32_t count, const uint8_t* cursor) {
  bits_close(Bits{state, acc, count, cursor, cursor});
  fill_bits(state);
  return {state->bit_acc, state->bit_count};
}

// Makes at least 56 bits available.
inline void bits_refill(Bits& b) {
  if (b.end - b.cursor >= 8) {
    uint64_t word;
    std::memcpy(&word, b.cursor, 8);
    uint64_t inverse = ~word;
    // No 0xFF among the eight bytes (no zero byte in the inverse).
    if (((inverse - 0x0101010101010101ull) & word & 0x8080808080808080ull) == 0) {
      int take = (63 - b.count) >> 3;
      b.acc = b.acc << (8 * take) | __builtin_bswap64(word) >> (64 - 8 * take);
      b.count += 8 * take;
      b.cursor += take;
      return;
    }
  }
  const BitWord word = bits_refill_careful(b.state, b.acc, b.count, b.cursor);
  b = bits_open(b.state);
  b.acc = word.acc;
  b.count = word.count;
}

// The next n bits (n up to 16).
inline uint32_t bits_take(Bits& b, int n) {
  if (n == 0) return 0;
  if (b.count < n) bits_refill(b);
  b.count -= n;
  return uint32_t(b.acc >> b.count) & ((1u << n) - 1);
}

inline int32_t extend(uint32_t value, int bits) {
  if (bits == 0) return 0;
  return value < (1u << (bits - 1)) ? int32_t(value) - int32_t((1u << bits) - 1) : int32_t(value);
}

// A code longer than the fast table's reach at the reader's position (unread bits acc, count):
// its symbol plus its length times 256, or -1 when no code matches.
__attribute__((noinline)) int32_t slow_code(uint64_t acc, int32_t count,
                                            const JpegHuffTable* table) {
  for (int l = kJpegFastBits + 1; l <= 16; ++l) {
    int32_t code = int32_t(acc >> (count - l)) & ((1 << l) - 1);
    if (code <= table->max_code[l]) return table->values[table->value_offset[l] + code] | l << 8;
  }
  return -1;
}

// The symbol of such a code, taken from the reader, or -1.
inline int32_t slow_symbol(Bits& b, const JpegHuffTable* table) {
  int32_t found = slow_code(b.acc, b.count, table);
  if (found < 0) return -1;
  b.count -= found >> 8;
  return found & 255;
}

inline uint32_t fast_entry(const Bits& b, const JpegHuffTable* table) {
  return table->fast[uint32_t(b.acc >> (b.count - kJpegFastBits)) & ((1u << kJpegFastBits) - 1)];
}

// The next symbol and the value of `size` bits that follows it (size: the symbol's low four
// bits for AC tables, the whole symbol for DC tables, which must not exceed 16). Answers the
// symbol, or -1 for a code no entry has or a DC size above 16.
template <bool kAc>
TAMLO_INLINE int32_t decode_value(Bits& b, const JpegHuffTable* table, int32_t* value) {
  if (b.count < 32) bits_refill(b);
  uint32_t entry = fast_entry(b, table);
  if (entry & 0xF0) {
    b.count -= int32_t(entry >> 4 & 15);
    *value = int32_t(entry) >> 16;
    return int32_t(entry >> 8 & 255);
  }
  int32_t symbol;
  if (entry & 15) {
    b.count -= int32_t(entry & 15);
    symbol = int32_t(entry >> 8 & 255);
  } else {
    symbol = slow_symbol(b, table);
    if (symbol < 0) return -1;
  }
  int size = kAc ? symbol & 15 : symbol;
  if (!kAc && size > 16) return -1;
  // At least 56 bits were there and the code took 16 at most.
  b.count -= size;
  *value = size ? extend(uint32_t(b.acc >> b.count) & ((1u << size) - 1), size) : 0;
  return symbol;
}

inline int32_t clamp_product(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

inline uint32_t magnitude_of(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }

// The tables and plane of one component in a scan.
struct BlockCoder {
  const JpegHuffTable* dc;
  const JpegHuffTable* ac;
  const int32_t* quant;
};

inline BlockCoder coder_of(const JpegState* state, const JpegComponent* c) {
  return {&state->dc_tables[c->dc_table], &state->ac_tables[c->ac_table],
          state->quant[c->quant_table]};
}

// Decodes one sequential block and transforms it into the plane at (col, row). block holds
// 64 zeros on entry and again on a successful return.
TAMLO_INLINE Status decode_sequential_block(Bits& b, JpegComponent* c, const BlockCoder& coder,
                                         int32_t col, int32_t row, int32_t* block) {
  bool ac = false;  // an AC coefficient was set
  int32_t diff;
  if (decode_value<false>(b, coder.dc, &diff) < 0) return STATUS_DAMAGED;
  c->dc_pred = int32_t(uint32_t(c->dc_pred) + uint32_t(diff));
  block[0] = clamp_product(int64_t(c->dc_pred) * coder.quant[0]);
  uint32_t magnitude = magnitude_of(block[0]);
  for (int k = 1; k < 64; ++k) {
    int32_t value;
    int32_t rs = decode_value<true>(b, coder.ac, &value);
    if (rs < 0) return STATUS_DAMAGED;
    if ((rs & 15) == 0) {
      if (rs != 0xF0) break;
      k += 15;
      continue;
    }
    k += rs >> 4;
    if (k > 63) {
      b.count += rs & 15;  // a run past the block's end: its value bits stay unread
      break;
    }
    // Values have at most 15 bits and quantisers 16, so the product fits.
    int32_t v = value * coder.quant[k];
    block[kJpegZigzag[k]] = v;
    ac = true;
    magnitude |= magnitude_of(v);
  }
  int64_t stride = int64_t(c->plane_blocks_x) * 8;
  jpeg_idct_write(block, magnitude, !ac,
                  c->plane + int64_t(row) * 8 * stride + int64_t(col) * 8, stride);
  // Clearing the whole block costs fewer stores than remembering where values went.
  if (ac)
    std::memset(block, 0, 64 * sizeof(int32_t));
  else
    block[0] = 0;
  return STATUS_OK;
}

inline int16_t* coef_block(JpegComponent* c, int32_t col, int32_t row) {
  return c->coef + (int64_t(row) * c->plane_blocks_x + col) * 64;
}

// Blocks along a row between a DC scan's block and the one whose coefficients it asks the
// memory for: a DC scan touches one value a block, too little work to wait for each.
constexpr int32_t kDcFetchAhead = 16;

// The first scan of a DC coefficient decodes its difference from the component's last one, a
// refinement scan adds one bit.
template <bool kRefine>
TAMLO_INLINE Status decode_dc_progressive(JpegState* state, Bits& b, JpegComponent* c,
                                        int32_t col, int32_t row) {
  int16_t* coef = coef_block(c, col, row);
  if (col + kDcFetchAhead < c->plane_blocks_x) __builtin_prefetch(coef + 64 * kDcFetchAhead, 1);
  if (!kRefine) {
    int32_t diff;
    if (decode_value<false>(b, &state->dc_tables[c->dc_table], &diff) < 0) return STATUS_DAMAGED;
    c->dc_pred = int32_t(uint32_t(c->dc_pred) + uint32_t(diff));
    coef[0] = int16_t(uint32_t(c->dc_pred) << state->al);
  } else {
    coef[0] = int16_t(coef[0] | bits_take(b, 1) << state->al);
  }
  return STATUS_OK;
}

// The band of one block in a first AC scan. An end-of-band symbol with a run length ends the
// band here and in the run's further blocks, which eob_run then counts.
TAMLO_INLINE Status decode_ac_first(JpegState* state, Bits& b, JpegComponent* c, int16_t* coef) {
  const JpegHuffTable* ac = &state->ac_tables[c->ac_table];
  const int se = state->se, al = state->al;
  for (int k = state->ss; k <= se; ++k) {
    int32_t value;
    int32_t rs = decode_value<true>(b, ac, &value);
    if (rs < 0) return STATUS_DAMAGED;
    int r = rs >> 4;
    if (rs & 15) {
      k += r;
      if (k > se) {
        b.count += rs & 15;
        return STATUS_DAMAGED;
      }
      coef[k] = int16_t(uint32_t(value) << al);
    } else if (r == 15) {
      k += 15;
    } else {
      state->eob_run = (1u << r) + bits_take(b, r) - 1;
      break;
    }
  }
  return STATUS_OK;
}

// Bits first to last (0 <= first, last <= 63) set; none when last < first.
inline uint64_t band_of(int first, int last) {
  return last < first ? 0 : (~uint64_t(0) >> (63 - last)) & (~uint64_t(0) << first);
}

// bits without its r lowest set bits. Runs below 4, the most common, take no branch on r.
inline uint64_t drop_lowest(uint64_t bits, int r) {
  const uint64_t b1 = bits & (bits - 1), b2 = b1 & (b1 - 1), b3 = b2 & (b2 - 1);
  if (r < 4) {
    const uint64_t dropped[4] = {bits, b1, b2, b3};
    return dropped[r];
  }
  for (bits = b3, r -= 3; r > 0 && bits; --r) bits &= bits - 1;
  return bits;
}

// Gives each non-zero coefficient of the bits of `which` its correction bit, in order: a set
// bit moves a value whose bit p1 is still clear one step p1 further from zero. Correction bits
// are as likely 0 as 1, so they are applied without a branch.
inline void refine_all(Bits& b, int16_t* coef, uint64_t which, int32_t p1) {
  for (; which; which &= which - 1) {
    if (b.count == 0) bits_refill(b);
    --b.count;
    const int32_t bit = int32_t(b.acc >> b.count) & 1;
    int16_t* value = &coef[__builtin_ctzll(which)];
    const int32_t step = (*value & p1) ? 0 : *value >= 0 ? p1 : -p1;
    *value = int16_t(*value + (step & -bit));
  }
}

// The coefficients are found through a mask of the block's non-zero ones: a symbol's run
// skips r zero coefficients, and the non-zero ones on the way take their correction bits.
TAMLO_INLINE Status decode_ac_refine(JpegState* state, Bits& b, JpegComponent* c, int16_t* coef) {
  const int32_t p1 = 1 << state->al;
  const int se = state->se;
  int k = state->ss;
  uint64_t nonzero = jpeg_coef_nonzero(coef);
  const uint64_t band = band_of(k, se);
  if (state->eob_run == 0) {
    const JpegHuffTable* ac = &state->ac_tables[c->ac_table];
    for (; k <= se; ++k) {
      // A new coefficient's symbol has one value bit, its sign, read with the code.
      int32_t sign;
      int32_t rs = decode_value<true>(b, ac, &sign);
      if (rs < 0) return STATUS_DAMAGED;
      int r = rs >> 4, size = rs & 15;
      int32_t value = 0;
      if (size) {
        if (size != 1) return STATUS_DAMAGED;
        value = sign * p1;
      } else if (r != 15) {
        state->eob_run = (1u << r) + bits_take(b, r);
        break;
      }
      // The run ends on the zero coefficient after r others, or past se without one; the
      // non-zero ones before that end take their correction bits.
      const uint64_t ahead = band & ~uint64_t(0) << k;
      const uint64_t zeros = drop_lowest(~nonzero & ahead, r);
      const uint64_t before_end = zeros ? (zeros & (0 - zeros)) - 1 : ~uint64_t(0);
      refine_all(b, coef, nonzero & ahead & before_end, p1);
      k = zeros ? __builtin_ctzll(zeros) : se + 1;
      if (value) {
        if (k > se) return STATUS_DAMAGED;
        coef[k] = int16_t(value);
        nonzero |= uint64_t(1) << k;
      }
    }
  }
  if (state->eob_run > 0) {
    // Only the non-zero coefficients from k to se take a correction bit.
    if (k <= se) refine_all(b, coef, nonzero & band_of(k, se), p1);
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

// Where a unit of the scan lies: MCU (x, y) of a scan of several components, block (x, y) of a
// scan of one.
struct UnitAt {
  int32_t x, y;
};

// One MCU (or one block of a one-component scan) of a sequential scan. block: 64 zeros, kept so.
Status sequential_unit(JpegState* state, Bits& b, UnitAt at, int32_t* block) {
  if (state->scan_count == 1) {
    JpegComponent* c = state->scan_components[0];
    Status status = decode_sequential_block(b, c, coder_of(state, c), at.x, at.y, block);
    if (status == STATUS_OK) ++state->work_done;
    return status;
  }
  for (int i = 0; i < state->scan_count; ++i) {
    JpegComponent* c = state->scan_components[i];
    const BlockCoder coder = coder_of(state, c);
    for (int by = 0; by < c->v; ++by) {
      for (int bx = 0; bx < c->h; ++bx) {
        int32_t col = at.x * c->h + bx, row = at.y * c->v + by;
        if (Status status = decode_sequential_block(b, c, coder, col, row, block)) return status;
        if (col < c->cols && row < c->rows) ++state->work_done;
      }
    }
  }
  return STATUS_OK;
}

// One MCU of a progressive DC scan, or one block of a DC scan of one component.
template <bool kRefine>
Status dc_unit(JpegState* state, Bits& b, UnitAt at, int32_t*) {
  if (state->scan_count == 1) {
    Status status = decode_dc_progressive<kRefine>(state, b, state->scan_components[0], at.x, at.y);
    if (status == STATUS_OK) ++state->work_done;
    return status;
  }
  for (int i = 0; i < state->scan_count; ++i) {
    JpegComponent* c = state->scan_components[i];
    for (int by = 0; by < c->v; ++by) {
      for (int bx = 0; bx < c->h; ++bx) {
        int32_t col = at.x * c->h + bx, row = at.y * c->v + by;
        if (Status status = decode_dc_progressive<kRefine>(state, b, c, col, row)) return status;
        if (col < c->cols && row < c->rows) ++state->work_done;
      }
    }
  }
  return STATUS_OK;
}

// One block of a first AC scan or of an AC refinement scan; AC scans have one component.
Status ac_first_unit(JpegState* state, Bits& b, UnitAt at, int32_t*) {
  JpegComponent* c = state->scan_components[0];
  Status status = decode_ac_first(state, b, c, coef_block(c, at.x, at.y));
  if (status == STATUS_OK) ++state->work_done;
  return status;
}

Status ac_refine_unit(JpegState* state, Bits& b, UnitAt at, int32_t*) {
  JpegComponent* c = state->scan_components[0];
  Status status = decode_ac_refine(state, b, c, coef_block(c, at.x, at.y));
  if (status == STATUS_OK) ++state->work_done;
  return status;
}

// Decodes up to kUnitsPerStep units of the current scan with kUnit, passing restart markers
// between intervals; a unit that needed bits past the end of the data ends the scan cut short
// (1008). With kPassesRuns (first AC scans) the blocks of an end-of-band run, which code
// nothing, are passed all at once, up to the step's end or the interval's.
template <Status (*kUnit)(JpegState*, Bits&, UnitAt, int32_t*), bool kPassesRuns = false>
Status decode_units(JpegState* state) {
  int64_t end = state->scan_done + kUnitsPerStep;
  if (end > state->scan_units) end = state->scan_units;
  const int32_t across =
      state->scan_count == 1 ? state->scan_components[0]->cols : state->mcus_x;
  UnitAt at{int32_t(state->scan_done % across), int32_t(state->scan_done / across)};
  alignas(32) int32_t block[64] = {};
  Bits b = bits_open(state);
  while (state->scan_done < end) {
    if (state->restart_interval > 0) {
      if (state->restarts_left == 0) {
        bits_close(b);
        restart(state);
        b = bits_open(state);
        state->restarts_left = state->restart_interval;
      }
      --state->restarts_left;
    }
    int64_t taken = 1;
    Status status = STATUS_OK;
    if (kPassesRuns && state->eob_run > 0) {
      taken = end - state->scan_done;
      if (taken > state->eob_run) taken = state->eob_run;
      if (state->restart_interval > 0 && taken > state->restarts_left + 1)
        taken = state->restarts_left + 1;
      state->eob_run -= uint32_t(taken);
      state->work_done += uint32_t(taken);
      if (state->restart_interval > 0) state->restarts_left -= int32_t(taken - 1);
    } else {
      status = kUnit(state, b, at, block);
    }
    if (state->input_ended && b.count < state->fake_bits) {
      bits_close(b);
      state->scan_cut = true;
      return STATUS_IO;
    }
    if (status != STATUS_OK) {
      bits_close(b);
      return status;
    }
    state->scan_done += taken;
    at.x += int32_t(taken);
    if (at.x >= across) {
      at.y += at.x / across;
      at.x %= across;
    }
  }
  bits_close(b);
  if (state->scan_done == state->scan_units) {
    state->scan_active = false;
    state->bit_acc = 0;
    state->bit_count = 0;
    state->fake_bits = 0;
  }
  return STATUS_OK;
}

}  // namespace

Status jpeg_huff_prepare(JpegHuffTable* table, bool ac) {
  if (table->table_state == 1) return STATUS_OK;
  if (table->table_state != 0) return STATUS_DAMAGED;
  table->table_state = 0x80;
  std::memset(table->fast, 0, sizeof(table->fast));
  int32_t code = 0, index = 0;
  for (int l = 1; l <= 16; ++l) {
    int count = table->bits[l];
    table->value_offset[l] = index - code;
    if (code + count > (1 << l)) return STATUS_DAMAGED;
    for (int i = 0; i < count; ++i, ++code, ++index) {
      if (l > kJpegFastBits) continue;
      uint32_t symbol = table->values[index];
      int size = ac ? int(symbol & 15) : int(symbol);
      int spread = 1 << (kJpegFastBits - l);
      for (int j = 0; j < spread; ++j) {
        uint32_t entry = uint32_t(l) | symbol << 8;
        if (size <= 16 && l + size <= kJpegFastBits) {
          uint32_t bits = uint32_t(j >> (kJpegFastBits - l - size)) & ((1u << size) - 1);
          entry |= uint32_t(l + size) << 4 | uint32_t(extend(bits, size)) << 16;
        }
        table->fast[(code << (kJpegFastBits - l)) + j] = entry;
      }
    }
    table->max_code[l] = count ? code - 1 : -1;
    code <<= 1;
  }
  table->table_state = 1;
  return STATUS_OK;
}

Status jpeg_decode_mcu_sequential(JpegState* state) {
  for (int i = 0; i < state->scan_count; ++i) {
    JpegComponent* c = state->scan_components[i];
    if (jpeg_huff_prepare(&state->dc_tables[c->dc_table], false) != STATUS_OK ||
        jpeg_huff_prepare(&state->ac_tables[c->ac_table], true) != STATUS_OK)
      return STATUS_DAMAGED;
  }
  return decode_units<sequential_unit>(state);
}

Status jpeg_decode_mcu_progressive(JpegState* state) {
  // DC first scans code DC differences, AC scans run and size symbols; DC refinement scans
  // read plain bits.
  for (int i = 0; i < state->scan_count; ++i) {
    JpegComponent* c = state->scan_components[i];
    if (state->ss == 0 && state->ah == 0 &&
        jpeg_huff_prepare(&state->dc_tables[c->dc_table], false) != STATUS_OK)
      return STATUS_DAMAGED;
    if (state->ss != 0 && jpeg_huff_prepare(&state->ac_tables[c->ac_table], true) != STATUS_OK)
      return STATUS_DAMAGED;
  }
  if (state->ss == 0)
    return state->ah == 0 ? decode_units<dc_unit<false>>(state)
                          : decode_units<dc_unit<true>>(state);
  return state->ah == 0 ? decode_units<ac_first_unit, true>(state)
                        : decode_units<ac_refine_unit>(state);
}
