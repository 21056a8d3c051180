// The values of the Create new picture dialog and the computations behind its fields: the field
// shape of a size and the size of a shape, sizes taken from the canvas or its selection, the
// number fields' percent forms, and the new-picture settings file ("ZEMB" 'NPIC', 32 bytes:
// a little-endian version word, then big-endian flags, width, height and signed offsets).
#pragma once
#include <cstdint>

#include "foundation/status.h"

constexpr uint32_t kNewPictureSizeMax = 32000;
constexpr uint32_t kNewPictureAspectLeast = 100;
constexpr uint32_t kNewPictureAspectMost = 65434;
constexpr uint32_t kNewPictureSliderMost = kNewPictureAspectMost - kNewPictureAspectLeast;
constexpr uint32_t kNewPictureFileBytes = 32;
constexpr uint32_t kNewPictureFileVersion = 5;

// Flag bits of the settings file's flags word (bits 0-15 hold the slider value).
constexpr uint32_t kNewPictureFilePegs = 1u << 16;
constexpr uint32_t kNewPictureFileVectors = 1u << 17;
constexpr uint32_t kNewPictureFileFill = 1u << 20;
constexpr uint32_t kNewPictureFileCopy = 1u << 21;
constexpr uint32_t kNewPictureFileReserved = 3u << 30;

struct NewPictureValues {
  uint32_t width, height;
  uint32_t slider;              // field shape - 100
  uint32_t x_offset, y_offset;  // magnitudes
  bool x_negative, y_negative;
  bool fixed_aspect, with_pegs, with_vectors, fill, copy, stretch;
};

// What a settings file holds, as read.
struct NewPictureFile {
  uint32_t flags;
  uint32_t width, height;
  int32_t x_offset, y_offset;
};

// What applying a settings file changed (or-ed bits).
constexpr uint32_t kNewPictureChangedSlider = 1, kNewPictureChangedBoxes = 2,
                   kNewPictureChangedCopy = 4, kNewPictureChangedSizes = 8,
                   kNewPictureChangedOffsets = 16;

// The field shape of a width x height frame held to 100..65434; 0 when a side is 0.
uint32_t new_picture_shape_of_size(uint32_t width, uint32_t height);
// The slider value of a size: its shape - 100 (0 when a side is 0).
uint32_t new_picture_slider_of_size(uint32_t width, uint32_t height);
// The height a width takes at the field shape (the slider's shape): (65536 - a) w / a.
uint32_t new_picture_height_of_shape(uint32_t width, uint32_t shape);
// The width a height takes at the field shape, rounded up when the square-pixel shape of the
// rounded-down width falls below it; at least 1.
uint32_t new_picture_width_of_shape(uint32_t height, uint32_t shape);

// The size and shape of a first opening: the movie's width, height and shape (has_movie false:
// 640 x 480 and its shape). A movie without a width takes it from its height and shape, or is
// 640 wide with the height of the shape; one without a height takes it from the width.
void new_picture_first_size(bool has_movie, uint32_t width, uint32_t height, uint32_t shape,
                            NewPictureValues* values);

// Reads a number field: a number, or a number and "%" taken of the percent base (rounded); with
// signed_field a leading minus is allowed. The magnitude is held to 0..32000. 41487 when the
// text holds no number.
Status new_picture_number_parse(const char* text, uint32_t base, bool signed_field,
                                uint32_t* magnitude, bool* negative);
// The percent base of an offset field: half of (size - canvas size) when at least 2, else 0.
uint32_t new_picture_offset_base(uint32_t size, uint32_t canvas_size);

// The canvas the sizes are taken from: its size, field shape and the selection rectangle.
struct NewPictureCanvas {
  int32_t width, height;
  uint32_t shape;
  bool has_selection;
  int32_t x0, y0, x1, y1;
};
// Sizes from the canvas ("Shrink", expand false) or around it ("Expand", expand true): writes
// width, height, offsets and slider of values.
void new_picture_sizes_from_canvas(const NewPictureCanvas* canvas, bool expand, NewPictureValues* values);

// The 32-byte settings record of the values.
void new_picture_file_build(const NewPictureValues* values, uint8_t record[kNewPictureFileBytes]);
// Reads a settings record: 1004 unless it is at least 32 bytes with the magic, the kind, a
// non-zero version, flags with bits 30 and 31 clear and width and height within 1..32000.
Status new_picture_file_parse(const uint8_t* bytes, uint64_t count, NewPictureFile* file);
// Takes a read record into the values as "Load values" does; answers what changed.
uint32_t new_picture_file_apply(const NewPictureFile* file, NewPictureValues* values);
