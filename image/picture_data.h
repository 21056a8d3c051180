// Stored picture data: the run-coded picture packed into big-endian words without fillers, cut
// into blocks of at most 900 words (901 so that a run item is never cut), each block rewritten
// as a dictionary of its distinct words plus one prefix code per word when that makes it
// shorter. The testing decoders check every count and length against the data and the picture
// size, answer damage and never write outside their destination; the fast decoders check
// nothing and take only data this program encoded or a testing decoder has accepted.
#pragma once
#include <cstdint>

#include "foundation/band_loop.h"
#include "foundation/status.h"

// Packs a run-coded picture in place into its big-endian meaningful words; answers their count.
int64_t picture_pack(uint32_t* words, int32_t width, int32_t height);
// Rewrites n packed words in place into stored picture data; answers the stored word count
// (never more than n).
int64_t picture_encode(uint32_t* words, int64_t n);

// Storing in parts, for a picture stored over several steps of a transfer: each call goes on
// where the call before stopped, for about the given number of words, with the run-coding of a
// raw picture (bands of rows), then the packing (rows) and the encoding (blocks); the parts
// together give exactly what compress_runs, picture_pack and picture_encode give.
struct PictureStoreSteps {
  int32_t width, height;
  BandRecord* bands;  // run-coding: the bands of rows, or none when the picture is run-coded
  int32_t band_count, bands_done;
  int32_t row;        // packing: the next row
  bool after_stored;  // packing: the row above the next one is stored
  bool packed;        // the packing is done
  int64_t count;      // packing: the words packed; encoding: the packed words in all
  int64_t in, out;    // encoding: the packed words read, the stored words written
  uint32_t recent[32];
};
// For a run-coded picture.
void picture_store_steps_begin(PictureStoreSteps* steps, int32_t width, int32_t height);
// For a raw picture, run-coded first: 0, or 1000 when the band records cannot be had.
Status picture_store_steps_begin_raw(PictureStoreSteps* steps, int32_t width, int32_t height);
// True when the stored data is complete: steps->out stored words at the start of words.
bool picture_store_step(PictureStoreSteps* steps, uint32_t* words, int64_t budget);
// Frees what the steps hold (at their end or when they are given up).
void picture_store_steps_end(PictureStoreSteps* steps);

// Decodes n stored words into a width x height run-coded picture; answers its stored-row count,
// or a negative number for damaged data (reported under the name unless it is null).
int32_t picture_decode(const uint32_t* stored, uint32_t* destination, int64_t n, int32_t width,
                       int32_t height, const char* name);
int32_t picture_decode_fast(const uint32_t* stored, uint32_t* destination, int64_t n,
                            int32_t width, int32_t height);
// A place in stored picture data where decoding can start again: the first word of a row.
// Points are recorded by a whole decode and hold for exactly the data that decode read.
constexpr int kDecodePointRecent = 32;  // the recent words a coded block's dictionary refers to
struct DecodePoint {
  int64_t block;     // word offset of the block holding the row's first word
  int64_t taken;     // of that block: words (plain block) or code bits (coded block) already read
  uint32_t placed;   // of that block: words already placed
  int32_t row;       // the row
  uint8_t stored;    // 1 when the row is stored, 0 when a repeat word covers it
  uint8_t after_stored;  // 1 when the row above was stored (a repeat word may begin here)
  uint32_t recent[kDecodePointRecent];  // the recent words before the block
};

// picture_decode_fast that also records a point at the first row start at or after every
// step-th row (row 0 always) into points, at most capacity; *count gets the number recorded.
int32_t picture_decode_fast_points(const uint32_t* stored, uint32_t* destination, int64_t n,
                                   int32_t width, int32_t height, int32_t step, DecodePoint* points,
                                   int32_t capacity, int32_t* count);
// Records the points as picture_decode_fast_points does, without a destination: each row is
// decoded into side (width words).
void picture_points_record(const uint32_t* stored, int64_t n, int32_t width, int32_t height, int32_t step,
                           DecodePoint* points, int32_t capacity, int32_t* count, uint32_t* side);
// Decodes rows first_row to end_row - 1 of data the point was recorded from as a picture of
// their own: the first row stored (a first row that repeats a row above it gets that row's
// items), no repeat reaching past end_row - 1, each row's items otherwise those the whole fast
// decode writes. The point is a stored one at or above first_row (the last such is quickest);
// the rows above first_row pass through side (width words). destination holds the band alone:
// row first_row is written at destination, and nothing past row end_row - 1.
void picture_decode_fast_band(const uint32_t* stored, uint32_t* destination, int64_t n, int32_t width,
                              int32_t height, const DecodePoint* from, int32_t first_row, int32_t end_row,
                              uint32_t* side);

// As above, then expanded to the raw picture: 0, or 1004 for damaged data (not expanded).
Status picture_decode_expand(const uint32_t* stored, uint32_t* destination, int64_t n,
                             int32_t width, int32_t height, const char* name);
// As picture_decode_expand; damaged data leaves what can be read over opaque red (1004).
Status picture_decode_expand_shown(const uint32_t* stored, uint32_t* destination, int64_t n,
                                   int32_t width, int32_t height);
void picture_decode_fast_expand(const uint32_t* stored, uint32_t* destination, int64_t n,
                                int32_t width, int32_t height);

// A reduced decode: full_width x full_height sampled into reduced_width x reduced_height,
// skipping the phases first.
struct ScaledDecodeRequest {
  int32_t full_width;
  int32_t full_height;
  int32_t reduced_width;
  int32_t reduced_height;
  int32_t phase_x;
  int32_t phase_y;
  int32_t unscaled_width;
  int32_t unscaled_height;
};

// Stored-row count of the reduced picture; negative for damage or an impossible request; -1
// when the step table has no room.
int32_t picture_decode_scaled(const ScaledDecodeRequest* request, const uint32_t* stored,
                              uint32_t* destination, int64_t n, const char* name);
int32_t picture_decode_scaled_fast(const ScaledDecodeRequest* request, const uint32_t* stored,
                                   uint32_t* destination, int64_t n);

// A reduced decode made in parts, so that decoding a big picture keeps no single step long: each
// step walks on by about the given number of stored words. The result is the one of
// picture_decode_scaled. Begin answers null when the request is no reduction, does not fit the
// picture or finds no memory (the caller then decodes at once).
struct SteppedScaledDecode;
SteppedScaledDecode* picture_decode_scaled_begin(const ScaledDecodeRequest* request, const uint32_t* stored,
                                                 int64_t n, uint32_t* destination);
// 102 while stored words are left; 0 with *rows the stored-row count; 1004 for damaged data
// (nothing reported: a decode at once tells of it).
Status picture_decode_scaled_step(SteppedScaledDecode* steps, int64_t words, int32_t* rows);
// The stored words walked so far.
int64_t picture_decode_scaled_position(const SteppedScaledDecode* steps);
void picture_decode_scaled_free(SteppedScaledDecode* steps);

// A whole decode made in parts, in the testing form: the result is the one of picture_decode.
// Begin answers null when the size is outside the form's limits or no memory is found (the
// caller then decodes at once, which tells of the refusal).
struct SteppedDecode;
SteppedDecode* picture_decode_begin(const uint32_t* stored, int64_t n, int32_t width, int32_t height,
                                    uint32_t* destination);
// As picture_decode_scaled_step.
Status picture_decode_step(SteppedDecode* steps, int64_t words, int32_t* rows);
int64_t picture_decode_position(const SteppedDecode* steps);
void picture_decode_free(SteppedDecode* steps);

// Logs "Damaged picture shape '<name>'"; a null name does nothing.
void picture_damage_report(const char* name);
// Frees the work buffers the reduced decodes keep between calls (the framebuffer module's exit
// calls it).
void picture_codec_buffers_free();

// The step table for n source and m destination elements: a kind byte (0 reduce to half or
// less, 1 reduce, 2 same, 3 enlarge, 4 enlarge to double or more) and, when sizes differ, one
// count per element of the smaller side and a 0. Answers the destination count covered.
int32_t scale_steps_build(uint8_t* table, int32_t n, int32_t m);
