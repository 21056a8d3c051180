// The effect values the x-sheet's effect columns give one layer at the current frame: each
// effect whose flag is set and whose group set meets the layer's groups takes its level from
// the effect columns (effect_level), eased by the layer's "Ease other effects" value; any other
// takes its value without the effect. In context-list mode no effect applies.
#pragma once
#include <cstdint>

#include "renderer/effect_chain.h"

struct ColumnLayer;
struct CompositorEntry;

// The level darkness and the effect-only values start from.
constexpr uint32_t kEffectStartLevel = 255;

// The "Ease other effects" value of the layer (0xFFFF: none), the linearity of the others.
uint32_t layer_ease_value(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags);
// Opacity and unfocus, from the layer's own bytes.
uint32_t layer_opacity_value(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags,
                             uint32_t ease);
uint32_t layer_unfocus_value(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags,
                             uint32_t ease);
// Every other value of the chain, the opacity given, written into the job; invert bits and
// alpha-from-colour code included (and the Shadow recolouring for a Shadow layer).
void layer_effect_values(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags,
                         uint32_t ease, uint32_t opacity, LayerEffectsJob* job);
// The darknesses of a mask, matte, unfocus-map or directional focus column: as a layer's, but
// each starting from the column's own red, green or blue byte rather than from full.
void column_darkness_values(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags,
                            uint32_t ease, LayerEffectsJob* job);
