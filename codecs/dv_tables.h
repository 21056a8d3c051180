// The fixed tables of the DV video bit stream: the variable-length codes of (run, amplitude)
// pairs, the coefficient scans of the 8-8 and 2-4-8 transform modes, the coefficient areas,
// the quantisation shifts and the places of a segment's macroblocks and blocks.
#pragma once
#include <cstdint>

// One code of the (run, amplitude) table without its sign bit. Entries with amplitude 0 are
// the zero-run codes, whose last bit adds to the run (they carry no sign bit); `len` is the
// full code length for them and the length without the sign bit for the others.
struct DvVlcCode {
  uint8_t run;
  uint8_t amp;
  uint16_t code;
  uint8_t len;
};

enum DvVlcKind : uint8_t { kDvVlcInvalid = 0, kDvVlcCoefficient, kDvVlcZeroRun, kDvVlcEnd };

struct DvVlcEntry {
  uint8_t kind;
  uint8_t run;
  uint8_t amp;
};

constexpr uint32_t kDvEndOfBlock = 0x6;  // 0110
constexpr int kDvEndOfBlockLength = 4;

// The decoding table: a complete code of `len` bits (2 to 13, escapes excluded) without its
// last bit, `value`, finds its entry at dv_vlc_entries()[dv_vlc_base(len - 1) + value].
const DvVlcEntry* dv_vlc_entries();
inline uint32_t dv_vlc_base(int bits) { return (1u << bits) - 1u; }

// The whole length of the code whose first `count` bits (most significant first) are `bits`,
// or 0 while more bits are needed to know it.
int dv_vlc_length(uint32_t bits, int count);

// Encoding: the code of (run, amp) with amp 1-255 and its length including the sign bit (code
// without the sign), or length 0 when the table has no code for the pair.
struct DvVlcWrite {
  uint16_t code;
  uint8_t len;
};
DvVlcWrite dv_vlc_lookup(int run, int amp);

// Scan position -> coefficient index (row-major) for 8-8 and 2-4-8 blocks. In 2-4-8 blocks row
// k (0-3) holds the sums and row k + 4 the differences of the two fields' vertical
// coefficients k.
extern const uint8_t kDvScan88[64];
extern const uint8_t kDvScan248[64];

// Area (0-3) of each scan position: positions 0-5, 6-20, 21-42 and 43-63.
struct DvAreas {
  uint8_t of[64];
  constexpr DvAreas() : of() {
    for (int p = 0; p < 64; ++p) of[p] = uint8_t(p < 6 ? 0 : p < 21 ? 1 : p < 43 ? 2 : 3);
  }
};
inline constexpr DvAreas kDvAreas{};
inline int dv_area(int position) { return kDvAreas.of[position]; }

// Quantisation shift of an area for quantisation index i = class offset + QNO (0-21).
int dv_quant_shift(int index, int area);
// The four shifts, one an area, by which the coefficients of a block of class `cls` (0-3) in a
// macroblock of QNO `qno` (0-15) are quantised: the area's quantisation shift plus one, plus one
// more for class 3.
const uint8_t* dv_block_shifts(int cls, int qno);

// The five macroblocks of a segment: superblock row offsets (added to the DIF sequence number,
// modulo the sequence count) and superblock columns.
extern const uint8_t kDvSuperRowOffset[5];
extern const uint8_t kDvSuperColumn[5];
// Start bytes of the six DCT blocks within a video DIF block, and the end of the last.
extern const uint8_t kDvBlockStart[7];
