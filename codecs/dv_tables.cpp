// The DV video tables. Every table below is the one of the DV standard (IEC 61834-2, with the
// same tables in SMPTE 314M); each names the table it comes from.
#include "codecs/dv_tables.h"

namespace {

// IEC 61834-2 / SMPTE 314M: the variable-length code table of (run, amplitude) pairs. Codes are
// given without their sign bit; the zero-run rows (amplitude 0) give their full code with the
// run bit last. The end-of-block code 0110, the run escape 1111110 + 6 run bits and the
// amplitude escape 1111111 + 8 amplitude bits + sign are handled apart.
constexpr DvVlcCode kCodes[] = {
    {0, 1, 0x0, 2},       {0, 2, 0x2, 3},       {1, 1, 0x7, 4},       {0, 3, 0x8, 4},
    {0, 4, 0x9, 4},       {2, 1, 0x14, 5},      {1, 2, 0x15, 5},      {0, 5, 0x16, 5},
    {0, 6, 0x17, 5},      {3, 1, 0x30, 6},      {4, 1, 0x31, 6},      {0, 7, 0x32, 6},
    {0, 8, 0x33, 6},      {5, 1, 0x68, 7},      {6, 1, 0x69, 7},      {2, 2, 0x6A, 7},
    {1, 3, 0x6B, 7},      {1, 4, 0x6C, 7},      {0, 9, 0x6D, 7},      {0, 10, 0x6E, 7},
    {0, 11, 0x6F, 7},     {7, 1, 0xE0, 8},      {8, 1, 0xE1, 8},      {9, 1, 0xE2, 8},
    {10, 1, 0xE3, 8},     {3, 2, 0xE4, 8},      {4, 2, 0xE5, 8},      {2, 3, 0xE6, 8},
    {1, 5, 0xE7, 8},      {1, 6, 0xE8, 8},      {1, 7, 0xE9, 8},      {0, 12, 0xEA, 8},
    {0, 13, 0xEB, 8},     {0, 14, 0xEC, 8},     {0, 15, 0xED, 8},     {0, 16, 0xEE, 8},
    {0, 17, 0xEF, 8},     {11, 1, 0x1E0, 9},    {12, 1, 0x1E1, 9},    {13, 1, 0x1E2, 9},
    {14, 1, 0x1E3, 9},    {5, 2, 0x1E4, 9},     {6, 2, 0x1E5, 9},     {3, 3, 0x1E6, 9},
    {4, 3, 0x1E7, 9},     {2, 4, 0x1E8, 9},     {2, 5, 0x1E9, 9},     {1, 8, 0x1EA, 9},
    {0, 18, 0x1EB, 9},    {0, 19, 0x1EC, 9},    {0, 20, 0x1ED, 9},    {0, 21, 0x1EE, 9},
    {0, 22, 0x1EF, 9},    {5, 3, 0x3E0, 10},    {3, 4, 0x3E1, 10},    {3, 5, 0x3E2, 10},
    {2, 6, 0x3E3, 10},    {1, 9, 0x3E4, 10},    {1, 10, 0x3E5, 10},   {1, 11, 0x3E6, 10},
    {0, 0, 0x7CE, 11},    {6, 3, 0x7D0, 11},    {4, 4, 0x7D1, 11},    {3, 6, 0x7D2, 11},
    {1, 12, 0x7D3, 11},   {1, 13, 0x7D4, 11},   {1, 14, 0x7D5, 11},   {2, 0, 0xFAC, 12},
    {4, 0, 0xFAE, 12},    {7, 2, 0xFB0, 12},    {8, 2, 0xFB1, 12},    {9, 2, 0xFB2, 12},
    {10, 2, 0xFB3, 12},   {7, 3, 0xFB4, 12},    {8, 3, 0xFB5, 12},    {4, 5, 0xFB6, 12},
    {3, 7, 0xFB7, 12},    {2, 7, 0xFB8, 12},    {2, 8, 0xFB9, 12},    {2, 9, 0xFBA, 12},
    {2, 10, 0xFBB, 12},   {2, 11, 0xFBC, 12},   {1, 15, 0xFBD, 12},   {1, 16, 0xFBE, 12},
    {1, 17, 0xFBF, 12},
};

struct Tables {
  DvVlcEntry entries[1u << 13];
  DvVlcWrite write[64][256];
};

Tables build() {
  Tables t{};
  for (const DvVlcCode& c : kCodes) {
    if (c.amp == 0) {
      // Stored without the run bit, like every other code without its last bit.
      t.entries[dv_vlc_base(c.len - 1) + (c.code >> 1)] = {kDvVlcZeroRun, c.run, 0};
    } else {
      t.entries[dv_vlc_base(c.len) + c.code] = {kDvVlcCoefficient, c.run, c.amp};
      t.write[c.run][c.amp] = {c.code, uint8_t(c.len + 1)};
    }
  }
  t.entries[dv_vlc_base(kDvEndOfBlockLength - 1) + (kDvEndOfBlock >> 1)] = {kDvVlcEnd, 0, 0};
  return t;
}

const Tables& tables() {
  static const Tables t = build();
  return t;
}

}  // namespace

const DvVlcEntry* dv_vlc_entries() { return tables().entries; }

DvVlcWrite dv_vlc_lookup(int run, int amp) {
  if (run < 0 || run > 63 || amp < 1 || amp > 255) return {0, 0};
  return tables().write[run][amp];
}

int dv_vlc_length(uint32_t bits, int count) {
  // The prefix decides the length; `at(i)` is bit i of the code, counted from its start.
  auto at = [&](int i) { return (bits >> (count - 1 - i)) & 1u; };
  if (count < 2) return 0;
  if (at(0) == 0) {
    if (at(1) == 0) return 3;                      // 00s
    if (count < 3) return 0;
    if (at(2) == 0) return 4;                      // 010s
    if (count < 4) return 0;
    return at(3) == 0 ? 4 : 5;                     // 0110 end of block, 0111s
  }
  int ones = 0;
  while (ones < count && ones < 7 && at(ones) == 1) ++ones;
  if (ones < 7 && ones == count) return 0;
  switch (ones) {
    case 1:
      if (count < 3) return 0;
      return at(2) == 0 ? 5 : 6;                   // 100xs, 101xxs
    case 2:
      if (count < 4) return 0;
      return at(3) == 0 ? 7 : 8;                   // 1100xxs, 1101xxxs
    case 3: return 9;                              // 1110xxxxs
    case 4: return 10;                             // 11110xxxxxs
    case 5:                                        // 111110...
      if (count < 8) return 0;
      if (at(6) == 0) return 11;                   // 1111100xxxs, 1111100111r
      // 11111011xxxxs; 11111010 0000-0101 with sign and 0110/0111 zero runs: 12 bits.
      return at(7) == 1 ? 13 : 12;
    case 6: return 13;                             // run escape 1111110 + 6 run bits
    case 7: return 16;                             // amplitude escape
  }
  return 0;
}

// IEC 61834-2 / SMPTE 314M: the zigzag scan of the 8-8 DCT mode (horizontal frequency
// first), as coefficient indices 8 x vertical + horizontal.
const uint8_t kDvScan88[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// IEC 61834-2 / SMPTE 314M: the zigzag scan of the 2-4-8 DCT mode, each vertical frequency
// taken as its sum (rows 0-3) and difference (rows 4-7) coefficient in turn.
const uint8_t kDvScan248[64] = {
    0,  32, 1,  33, 8,  40, 2,  34, 9,  41, 16, 48, 24, 56, 17, 49,
    10, 42, 3,  35, 4,  36, 11, 43, 18, 50, 25, 57, 26, 58, 19, 51,
    12, 44, 5,  37, 6,  38, 13, 45, 20, 52, 27, 59, 28, 60, 21, 53,
    14, 46, 7,  39, 15, 47, 22, 54, 29, 61, 30, 62, 23, 55, 31, 63,
};

namespace {

// IEC 61834-2 / SMPTE 314M: the quantisation step table, as the power of two of each area's
// step for each quantisation index; `limits[area][k]` is the last index with shift 4 - k.
struct QuantShifts {
  uint8_t shift[32][4];
  constexpr QuantShifts() : shift() {
    constexpr int8_t limits[4][4] = {{-1, 1, 5, 9}, {-1, 3, 7, 11}, {1, 5, 9, 13}, {3, 7, 11, 14}};
    for (int index = 0; index < 32; ++index)
      for (int area = 0; area < 4; ++area) {
        int s = 0;
        for (int k = 3; k >= 0; --k)
          if (index <= limits[area][k]) s = 4 - k;
        shift[index][area] = uint8_t(s);
      }
  }
};
constexpr QuantShifts kQuantShifts{};

}  // namespace

int dv_quant_shift(int index, int area) {
  if (index < 0) return 4;
  return kQuantShifts.shift[index < 32 ? index : 31][area];
}

namespace {

// IEC 61834-2 / SMPTE 314M: the quantisation index offset of each class number.
constexpr uint8_t kClassOffset[4] = {6, 3, 0, 1};

struct BlockShifts {
  uint8_t of[4][16][4];
  constexpr BlockShifts() : of() {
    for (int cls = 0; cls < 4; ++cls)
      for (int qno = 0; qno < 16; ++qno)
        for (int area = 0; area < 4; ++area)
          of[cls][qno][area] =
              uint8_t(kQuantShifts.shift[kClassOffset[cls] + qno][area] + 1 + (cls == 3));
  }
};
constexpr BlockShifts kBlockShifts{};

}  // namespace

const uint8_t* dv_block_shifts(int cls, int qno) { return kBlockShifts.of[cls & 3][qno & 15]; }

// IEC 61834-2 / SMPTE 314M: the superblocks of the five macroblocks of a video segment.
const uint8_t kDvSuperRowOffset[5] = {2, 6, 8, 0, 4};
const uint8_t kDvSuperColumn[5] = {2, 1, 3, 0, 4};

// IEC 61834-2 / SMPTE 314M: the arrangement of a compressed macroblock in a DIF block.
const uint8_t kDvBlockStart[7] = {4, 18, 32, 46, 60, 70, 80};
