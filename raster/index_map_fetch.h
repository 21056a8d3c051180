// Index-map pictures resolved against a source picture: every marked word of the map carries
// the step from the previous marked word's position to its own, and is replaced by the source
// pixel at that position, exactly or pulled back toward the word's own place by a strength (one
// for the whole map, or the alpha of a strength picture's word at the same place).
//
// Kinds: 0 one chain over the whole picture (words above 0xFFFFFF, steps modulo 2^24); 1 row
// chains (a column chain down the rows' first words, each row going on from it; 24-bit steps);
// 2 row chains of 31 bits (words with bit 31 set). Unmarked words stay.
//
// The source has the map's width and source_words words; a position outside it gives the
// transparent word. Row-chain kinds run in bands of rows for wide maps; results never depend on
// the thread count. The source must not be the map.
#pragma once
#include <cstdint>

// Kind 0, exact; answers the last running position.
uint32_t indexmap_fetch(const uint32_t* source, int64_t source_words, uint32_t* map, int64_t count);
void indexmap_fetch_rows(const uint32_t* source, int64_t source_words, uint32_t* map, int32_t width,
                         int32_t height);
void indexmap_fetch_rows31(const uint32_t* source, int64_t source_words, uint32_t* map, int32_t width,
                           int32_t height);
// Uniform strength (low byte): 0 takes the source pixel at the word's own place.
void indexmap_fetch_strength(const uint32_t* source, int64_t source_words, uint32_t* map, int32_t width,
                             int32_t height, int32_t strength);
void indexmap_fetch_rows_strength(const uint32_t* source, int64_t source_words, uint32_t* map, int32_t width,
                                  int32_t height, int32_t strength);
void indexmap_fetch_rows31_strength(const uint32_t* source, int64_t source_words, uint32_t* map, int32_t width,
                                    int32_t height, int32_t strength);
// Per-pixel strength from the alpha of a width x height picture: 0 own place, 255 exact.
void indexmap_fetch_pixel_strength(const uint32_t* source, int64_t source_words, uint32_t* map,
                                   const uint32_t* strengths, int32_t width, int32_t height);
void indexmap_fetch_rows_pixel_strength(const uint32_t* source, int64_t source_words, uint32_t* map,
                                        const uint32_t* strengths, int32_t width, int32_t height);
void indexmap_fetch_rows31_pixel_strength(const uint32_t* source, int64_t source_words, uint32_t* map,
                                          const uint32_t* strengths, int32_t width, int32_t height);

// The marked words become absolute positions: kinds 0 and 1 keep their top byte beside the
// 24-bit position, kind 2 becomes the position with bit 31 set.
void indexmap_absolute(uint32_t* map, int64_t count);
void indexmap_absolute_rows(uint32_t* map, int32_t width, int32_t height);
void indexmap_absolute_rows31(uint32_t* map, int32_t width, int32_t height);

// 8 to 12 for 256, 512, 1024, 2048 and 4096; 0 for any other size.
int32_t log2_of_table_size(int64_t size);
