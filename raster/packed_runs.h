// The packed run form of run-coded pictures, for keeping many composed frames in memory: a
// picture's items in row order without the words that carry nothing in the full form (the
// fillers behind a run's pixel word, the rows under a repeat word). Frames after a key frame are
// stored as differences: runs_diff_mark first replaces the stretches and rows equal to the key
// frame by short codes, which the packing keeps:
//
//   0x8000 ... 0xFFFD at a row start    a repeat word (value - 0x7FFF rows repeating the row above)
//   0x800000 + k at a row start         k whole rows equal to the reference's rows there
//   count word n (below 0x8000)         a run of n + 1 pixels, followed by its pixel word
//   0xC00000 + n (n >= 2) in a row      n pixels equal to the reference's items there
//   any other word                      a literal pixel
//
// The two codes are palette-reference values of strength 128 and more, so only pictures without
// such references (composed frames) are packed. The packed form has no header: its length is
// what runs_pack answers, width and height are the caller's. Also here: the exchange of two
// pictures, run-coded (only the words that carry items) and raw.
#pragma once
#include <cstdint>

// Marks in the picture, in place, the stretches and rows equal to the reference (same width and
// height, only read). Answers the words the marks cover: for each marked stretch its words less
// one, plus one for each repeat word that joins a run of equal rows.
int64_t runs_diff_mark(uint32_t* picture, const uint32_t* reference, int32_t width, int32_t height);
// Packs the picture in place, front to back; answers the packed length in words (0 for an
// empty size).
int64_t runs_pack(uint32_t* picture, int32_t width, int32_t height);
// Writes the full run-coded picture that a packed difference and its reference describe into
// target (fillers are not written). Nothing for an empty size.
void runs_unpack_diff(const uint32_t* packed, uint32_t* target, const uint32_t* reference, int32_t width,
                      int32_t height);
// Writes the full run-coded picture of a packed form without difference codes into target and,
// when second_target is not null, the same words into it.
void runs_unpack(const uint32_t* packed, uint32_t* second_target, uint32_t* target, int32_t width, int32_t height);
// Exchanges two run-coded pictures of the same size in place, touching only item words.
void runs_swap(uint32_t* a, uint32_t* b, int32_t width, int32_t height);
// Exchanges n words of a and b, band-parallel for large arrays.
void raw_swap(uint32_t* a, uint32_t* b, int64_t n);
