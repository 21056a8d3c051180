// The effect values of one level for the current frame: the level's own values (opacity,
// sharpness, alpha curve, tint) multiplied by the values of the level groups it belongs to in
// each effect's set, mixed by its Ease weight. Ordinary layers, mask levels and focus levels
// read them alike; a mask level takes its colour values only with a From letter, since its
// colours matter only where a channel becomes its alpha.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "compositor/layer_effects.h"

struct LevelValues {
  uint8_t opacity;        // 255 opaque
  uint8_t blur;           // focus blur amount, 0 none
  uint32_t focus_mode;    // grade bits 0-1, feather 0x4, light-correct 0x8
  uint8_t from;           // alpha taken from Y 8, R 4, G 2, B 1
  uint8_t channels;       // 8 invert alpha; 4, 2, 1 invert red, green, blue
  uint32_t colour;        // 0x00RRGGBB complement of the tint, black is raised to it; 0 none
  uint32_t dark_colour;   // 0x00RRGGBB complement of the dark colour, white is lowered by it; 0 none
  int32_t hue;            // low byte the shift, high byte the cut; 0 none
  uint8_t saturation;     // 128 neutral
  uint8_t gain;           // 0 none
  uint8_t alpha_curve;    // 0 none
  uint32_t alpha_levels;  // high byte, low byte; 0xFFFF none
  int32_t hard;           // 256 none
  uint8_t alpha_gain;     // 0 none
};

// How the values are read: a mask level's colour values need a From letter.
enum LevelValuesUse : int32_t { kValuesLayer = 0, kValuesMask = 1 };

LevelValues level_values_read(const CompositorContext* context, const CompositorEntry* entry,
                              const ColumnLayer* layer, LevelValuesUse use);
// The settings of the colour and alpha chain; neutral steps are skipped by the chain itself.
LayerColourSettings level_colour_settings(const LevelValues& values);
// The focus blur of a run-coded picture by the focus mode: feathered, in linear light or plain,
// at the grade in bits 0-1; nothing for amount 0.
void level_focus_blur(uint32_t* picture, uint32_t amount, uint32_t focus_mode, int32_t width,
                      int32_t height, uint32_t aspect);
// True when no step of the colour and alpha chain would change a picture.
bool level_chain_neutral(const LevelValues& values);
// Two focus modes as one: the larger grade, the union of the feather and light-correct bits.
uint32_t focus_modes_combine(uint32_t a, uint32_t b);
