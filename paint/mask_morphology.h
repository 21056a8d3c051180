// Neighbourhood passes over byte masks (set flag 0x40): a 3x3 majority pass that removes specks
// and fills pinholes, thinning to one-pixel lines (optionally sparing protected pixels), region
// outlines, and the free ends of thin lines. Each pass works in place: a pixel's byte becomes its
// table entry, whose low six bits carry the flags the pass saw (left, own, right, and the three
// below, in bits 0 to 5), so bit 0x02 afterwards is the pixel's own flag before the pass.
// The protection plane of the protected thinning and the outline follows the mask directly in
// memory: the byte width * height after a pixel protects it when not 0.
#pragma once
#include <array>
#include <cstdint>

// Tables indexed by the 9-bit neighbourhood (bit 0 above-left ... bit 4 the pixel ... bit 8
// below-right): index >> 3 in the low six bits, the pass's verdict in the top two.
extern const std::array<uint8_t, 512> kMajorityTable;
extern const std::array<uint8_t, 512> kThinTable;  // 0x80 deletable, 0x40 kept, 0 clear
extern const std::array<uint8_t, 512> kEndPointTable;

// One majority pass when width and height are both at least 2.
void bytemask_majority(uint8_t* mask, int32_t width, int32_t height);
// One majority pass; width and height at least 2. Outside diagonals count as set, outside
// orthogonal neighbours as clear.
void bytemask_majority_pass(uint8_t* mask, int32_t width, int32_t height);
// Thins in at most |passes| passes (0 counts as 1), alternating direction, starting backward for
// a negative count; stops after a pass that deleted nothing. 0x80 marks the pixels deleted in the
// last pass. Outside neighbours count as set.
void bytemask_thin(uint8_t* mask, int32_t width, int32_t height, int32_t passes);
// As bytemask_thin, starting forward, sparing protected pixels; the budget drops by two after
// each backward pass.
void bytemask_thin_protected(uint8_t* mask, int32_t width, int32_t height, int32_t passes);
// Keeps the rim of every region: 0xC0 outline, 0x80 interior removed, 0 elsewhere.
void bytemask_outline(uint8_t* mask, int32_t width, int32_t height);
// Keeps only the pixels that end a thin line.
void bytemask_end_points(uint8_t* mask, int32_t width, int32_t height);
