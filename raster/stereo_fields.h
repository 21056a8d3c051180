// Two pictures of one size combined into one by a numbered mode: the two eyes of a stereoscopic
// frame (mixed, anaglyphs, interlaced by rows or columns, checkered, side by side, mirrored side
// by side, over and under) or two video fields into a frame. field_convert is called twice, in
// order, on one thread: first on one picture alone, which it prepares into the buffer; then, with
// kFieldSecondCall, on the other picture, which it combines with the buffer.
#pragma once
#include <cstdint>

constexpr uint32_t kFieldModeMask = 0x7F;
constexpr uint32_t kFieldRaw = 0x80;           // both pictures raw (else run-coded)
constexpr uint32_t kFieldSecondCall = 0x100;   // combine the picture with the prepared buffer
constexpr uint32_t kFieldKeepAlpha = 0x200;    // the pictures keep their transparency

enum FieldMode : uint32_t {
  kFieldMixedEyes = 3,
  kFieldAnaglyphRedCyan = 4,
  kFieldAnaglyphAmberBlue = 5,
  kFieldAnaglyphGreenMagenta = 6,
  kFieldInterlacedRows = 7,
  kFieldInterlacedColumns = 8,
  kFieldCheckered = 9,
  kFieldRightLeft = 10,
  kFieldLeftRight = 11,
  kFieldLeftMirroredRight = 12,
  kFieldOverUnder = 13,
};

// Both pictures and the buffer hold width x height words. Width or height below 1 does nothing.
// The side-by-side modes read and write run-coded pictures whatever kFieldRaw says.
void field_convert(uint32_t* picture, uint32_t* buffer, int32_t width, int32_t height, uint32_t mode);

// Moves every other row between a frame (height rows) and a field picture. Flags: 0x80 raw
// pictures; bit 1 set frame to field (bit 0 clear rows 0, 2, ..., set rows 1, 3, ...; a null
// frame packs the field buffer in place), clear field to frame (raw: bit 0 clear replaces rows
// 1, 3, ..., set rows 0, 2, ...; run-coded: bit 0 clear replaces rows 0, 2, ..., set rows 1, 3,
// ...; run-coded results hold no row repeats).
void image_field_copy(uint32_t* frame, uint32_t* field, int32_t width, int32_t height, uint32_t flags);
// Copies the second picture's columns 0, 2, ... (bit 0 clear) or 1, 3, ... (set) into the first;
// without 0x80 both are first expanded to raw, and stay so.
void image_columns_interleave(uint32_t* first, uint32_t* second, int32_t width, int32_t height, uint32_t flags);
// The same in a checkerboard: each row starts at the other parity from the row above.
void image_checker_interleave(uint32_t* first, uint32_t* second, int32_t width, int32_t height, uint32_t flags);
