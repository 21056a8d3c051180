// The colour and alpha chains a layer's picture goes through before it is put over the frame:
// the colour chain of an ordinary layer, the matte chain of a mask level (its colour steps only
// shape the channel that becomes alpha), the alpha-only chain, and the expanding colour chain
// (a band kernel for the focus and remap levels). Each step is a serial operation on the
// run-coded picture and runs only when its setting is off its neutral value; a chain runs over
// row bands that begin at stored rows, so the result never depends on the thread count.
#pragma once
#include <cstdint>

// The values a chain takes. Each step is skipped at its neutral value (see the constants).
struct LayerColourSettings {
  uint8_t channel_flags;    // bit 3: invert alpha; bits 0-2 (1 blue, 2 green, 4 red): channels inverted
  int32_t hue_shift;        // low byte: shift of 6 steps of 1536; high byte: cut point
  uint8_t saturation;
  uint32_t range_lift;      // complement of the dark colour: white is lowered by it
  uint32_t range_cut;       // complement of the tint: black is raised to it; also the flat colour
  uint8_t gain;
  uint8_t alpha_source;     // 8 luma, 4 red, 2 green, 1 blue
  uint8_t alpha_gain;
  uint8_t alpha_curve;
  uint32_t alpha_levels;    // high byte and low byte of 16 bits
  int32_t alpha_threshold;  // its low byte is the threshold
  uint8_t opacity;
};

// The neutral values of the effect passes. Saturation 128 and hue 0 are the neutral settings of
// the colour operations themselves (128 leaves a picture's saturation, hue 0 turns nothing).
constexpr uint8_t kNeutralSaturation = 128;
constexpr int32_t kNeutralHueShift = 0;
constexpr uint8_t kNeutralOpacity = 255;
constexpr uint32_t kNeutralAlphaLevels = 0xFFFF;
constexpr int32_t kNeutralAlphaThreshold = 256;

constexpr LayerColourSettings kLayerColourNeutral = {
    0, kNeutralHueShift, kNeutralSaturation, 0, 0, 0, 0, 0, 0, kNeutralAlphaLevels, kNeutralAlphaThreshold,
    kNeutralOpacity};

// The colour chain, over a split that counts the stored rows itself. With the flat-colour flag
// the colour steps run only with an alpha source, and every visible pixel then takes range_cut.
void layer_colour_pass(uint32_t* picture, uint8_t channel_flags, uint8_t saturation, uint8_t alpha_source,
                       uint8_t alpha_curve, uint8_t gain, uint8_t alpha_gain, uint8_t opacity,
                       uint8_t flat_colour, int32_t hue_shift, uint32_t alpha_levels,
                       int32_t alpha_threshold, uint32_t range_cut, uint32_t range_lift,
                       int32_t width, int32_t height);
// The matte chain: the inverted alpha of transparent pixels and palette references becomes
// opaque black, the channel and colour steps run only with an alpha source; with the expand
// flag the picture ends raw.
void layer_matte_pass(uint32_t* picture, uint8_t channel_flags, uint8_t saturation, uint8_t alpha_source,
                      uint8_t alpha_curve, uint8_t gain, uint8_t alpha_gain, uint8_t opacity,
                      uint8_t expand, int32_t hue_shift, uint32_t alpha_levels, int32_t alpha_threshold,
                      uint32_t range_cut, uint32_t range_lift, int32_t width, int32_t height,
                      int32_t stored_rows);
// The alpha-only chain: inversion (mode 0 plain, else as the matte chain), then the alpha steps;
// the picture ends raw unless the mode is 2.
void layer_alpha_pass(uint32_t* picture, uint8_t invert, uint8_t alpha_curve, uint8_t alpha_gain,
                      uint8_t opacity, uint8_t invert_mode, uint32_t alpha_levels,
                      int32_t alpha_threshold, int32_t width, int32_t height, int32_t stored_rows);
// The expanding colour chain on one band (rows beginning at a stored row): every colour step,
// then the alpha steps, then the band is expanded to raw pixels.
void layer_expanding_chain(uint32_t* first_word, int32_t width, int32_t rows,
                           const LayerColourSettings& settings);
