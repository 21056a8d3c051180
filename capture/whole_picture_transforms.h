// The pixel and geometry work of whole-picture operations on raw pictures: resolution changes,
// the window of an old picture placed into a new size, in-place turns, flips and alpha
// premultiplying, the field shape and pegbar line of a turned or flipped picture, the merge of a
// reference picture's pixels, and the name step that follows a batch over a sequence of pictures.
#pragma once
#include <cstdint>

// Internal operation values of whole-picture transforms.
constexpr int32_t kTurnRight = -1, kTurnHalf = -2, kTurnLeft = -3, kFlipAcross = -4, kFlipUpDown = -5,
                  kPremultiply = -8, kUnpremultiply = -9;

// Applies an in-place transform (kTurnHalf, kFlipAcross, kFlipUpDown, kPremultiply,
// kUnpremultiply) to a raw w x h picture.
void picture_transform_in_place(uint32_t* pixels, int32_t width, int32_t height, int32_t value);

// The size of a resolution change by percent: (side x percent + 50) / 100, at least 1.
int32_t resolution_side(int32_t side, int32_t percent);
// The raw source resampled into the target size (the source is reduced in place as needed);
// equal sizes copy word for word.
void picture_resize(uint32_t* source, int32_t width, int32_t height, uint32_t* target, int32_t target_width,
                    int32_t target_height);
// The target_width x target_height window of the source at (x0, y0) copied into target; what
// lies outside the source becomes transparent (0x0000FFFF).
void picture_window_copy(const uint32_t* source, int32_t width, int32_t height, uint32_t* target,
                         int32_t target_width, int32_t target_height, int32_t x0, int32_t y0);

// The field shape fraction of a picture turned a quarter (65536 - f, 0xFFFF for 0).
uint32_t turned_shape_fraction(uint32_t fraction);
// Rewrites the pegbar line (x1, y1, x2, y2 in field units) for the transform value, with the
// new shape fraction giving the new frame aspect; values are rounded to 1/131072.
void pegbar_line_transform(double line[4], int32_t value, uint32_t new_fraction);

// The pegbar line of a cropped picture: each point of line taken through the inverse of the
// crop's placement (offsets ox, oy, turn part r, scale part s). A placement that cannot be
// inverted or a line whose points coincide gives the bottom-pegs line.
void pegbar_line_uncrop(double line[4], double ox, double oy, double r, double s);

// A reference pixel s merged into the work pixel d, over it or behind it (palette references
// of d, alpha 0 with a strength in the red byte, take the colour with a blended strength).
uint32_t reference_pixel_merge(uint32_t d, uint32_t s, bool over);
// The source alpha limited by a selection mask byte for merging over or behind.
uint32_t selection_limited_alpha(uint32_t alpha, uint32_t mask, bool over);

// The name classes of a batch step: how the stored name related to the source item's name.
enum BatchNameClass { kBatchNameEqual, kBatchNameSameNumber, kBatchNameOtherNumber, kBatchNameAbsolute };
// Classifies the stored name against the source name; *source_number gets the source's
// number for kBatchNameOtherNumber.
BatchNameClass batch_name_classify(const char* name, const char* source, int64_t* source_number);
// Steps the saved name for the next picture of a batch, next_name being the name of the item
// in the next cell (empty when none). capacity bounds saved.
void batch_name_step(char* saved, int32_t capacity, BatchNameClass kind, const char* source,
                     int64_t source_number, const char* next_name);
