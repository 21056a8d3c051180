// Run-coded pictures: a width x height buffer of pixel words in which runs of equal pixels are
// a count word and one pixel word (the words between are unread fillers), and rows equal to the
// row above are covered by one repeat word at the first of them. Everything works in place in
// the picture's own buffer and allocates nothing. A raw picture is itself a valid run-coded one.
#pragma once
#include <cstdint>

// Compress a raw picture in place; width 1 stays raw, as do pictures beyond the form's limits.
// The band-parallel form is used for large pictures.
void compress_runs(uint32_t* words, int32_t width, int32_t height);
// The same, answering the stored-row count (height less repeated rows); 0 for width <= 1 or
// height <= 0.
int32_t compress_runs_counted(uint32_t* words, int32_t width, int32_t height);
// Compress on the calling thread (width >= 2, height >= 1); answers the start of the last
// stored row.
uint32_t* compress_runs_serial(uint32_t* words, int32_t width, int32_t height);
uint32_t* compress_runs_counted_serial(uint32_t* words, int32_t width, int32_t height,
                                       int32_t* count_out);

// Expand a run-coded picture in place into the raw one; large pictures in bands of rows on the
// band pool, with the serial result.
void expand_runs(uint32_t* words, int32_t width, int32_t height);
uint32_t runs_pixel_at(const uint32_t* words, int32_t x, int32_t y, int32_t width);
// Copies only the words that carry meaning; the destination's filler words keep their values.
void runs_copy(const uint32_t* source, uint32_t* destination, int32_t width, int32_t height);
void runs_put_uniform(uint32_t* words, uint32_t pixel, int32_t width, int32_t height);
void fill_words(uint32_t* words, uint32_t value, int64_t n);
void fill_rect_words(uint32_t* words, int32_t width, int32_t height, int64_t stride,
                     uint32_t value);

// The uniform-colour test over visible (direct colour) pixels: 1 when there is none, 2 when
// two differ in red, green or blue, else the common colour with alpha 0xFF.
uint32_t runs_uniform_colour(const uint32_t* words, int32_t width, int32_t height);
uint32_t runs_uniform_colour_guarded(const uint32_t* words, int32_t width, int32_t height);
uint32_t raw_uniform_colour(const uint32_t* words, int64_t n);

// Sets the low bits (at most 4) of every channel of direct colours (of the strength of palette
// references) and joins neighbours that become equal into runs.
void runs_reduce_precision(uint32_t* words, int32_t width, int32_t height, int32_t bits);
void runs_reduce_precision_guarded(uint32_t* words, int32_t width, int32_t height, int32_t bits);
