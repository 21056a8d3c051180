// Capture frame processing: a raw frame from a video digitizer turned in place into capture
// colours and transparency by the capture tables (sharpening, paper subtraction, tone and gain
// tables or the colour-to-alpha kernels, clip and shape masks, chroma keys, noise removal), and
// the helpers that prepare its inputs: the paper reference, the frame average and its blend
// weight, and the bitmask of the mask shape being drawn. Pixel stages run band-parallel in rows
// (the filter's column pass in bands of columns) and never depend on the thread count.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"
#include "image/bitmask.h"

struct PictureWindowState;
struct CaptureState;
struct CaptureTables;

constexpr int32_t kCaptureLivePreview = 0;
constexpr int32_t kCaptureFrame = 1;

// Processes rows of (region.x2 - region.x1) words; the first margin words of each row are left
// alone. Processed pixel (i, j) is picture pixel (x1 + margin + i, y1 + j), where the paper
// reference and the masks are sampled. Mode 0 live preview, 1 capture. An empty region does
// nothing.
void capture_frame_process(PictureWindowState* state, uint32_t* pixels, const Rect* region, int32_t margin,
                           int32_t mode);

// The capture client's flag word (kVdigiColour, kVdigiTwoLevel); without a client the colour
// bit follows the colour-mode parameter.
uint32_t capture_client_flags(const PictureWindowState* state);

// The sharpening passes over the bytes of `channels` (bit 0 blue, 1 green, 2 red) of each pixel:
// each line forward from its second pixel, then back from its second-last. Rows: `rows` rows of
// width pixels, stride words apart; columns: `columns` columns of height pixels.
void capture_filter_rows(uint32_t* pixels, int32_t width, int32_t rows, int64_t stride, uint32_t channels,
                         const int32_t* filter);
void capture_filter_columns(uint32_t* pixels, int32_t columns, int32_t height, int64_t stride, uint32_t channels,
                            const int32_t* filter);
// Both passes over a width x height frame, band-parallel.
void capture_filter_frame(uint32_t* pixels, int32_t width, int32_t height, int64_t stride, uint32_t channels,
                          const int32_t* filter);

// The colour-to-alpha kernels over n pixels whose alpha byte holds the luminance. A pixel whose
// alpha comes out 0 becomes the transparent word.
void color_to_alpha_black(uint32_t* pixels, int64_t n, const CaptureTables* tables);
void color_to_alpha_white(uint32_t* pixels, int64_t n, const CaptureTables* tables);
void color_to_alpha_black_linear(uint32_t* pixels, int64_t n, const CaptureTables* tables);
void color_to_alpha_white_linear(uint32_t* pixels, int64_t n, const CaptureTables* tables);

// Copies the raw live frame (all 0xFFFFFFFF without one) into the paper reference, then paints
// the clip mask white in raw preview or else sharpens it as the processing would. 0, or 1000.
Status capture_paper_get(PictureWindowState* state);
// Adds the live frame to the frame average of the picture size. 0, or 1000.
Status capture_average_add(PictureWindowState* state);
// The blend weight for the frames accumulated: 256 / (n + 1) from two frames on, else 128.
void blend_weight_update(PictureWindowState* state);
// The weight gadget's value callback: messages 0 and 3 answer the weight.
int32_t blend_weight_value(PictureWindowState* state, int32_t message, int32_t value);
// Clears (or makes, at the picture size) the bitmask and fills it with the mask shape.
void capture_mask_shape_build(PictureWindowState* state, Bitmask* mask);
