// Level effect values read from an entry's effect sets.
#include "compositor/level_values.h"

#include <algorithm>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "compositor/effect_values.h"
#include "compositor/group_colours.h"
#include "raster/alpha_feather.h"
#include "raster/recursive_blur.h"

namespace {

// The layer's groups that are in the set; false when none are (or the set is not present).
bool groups_in(const ColumnLayer* layer, const uint32_t* set, bool present, uint32_t* out) {
  // out is left unwritten here, so callers may use it only after a true result. Since present is a
  // bool, a 64-bit flag test passed to it counts as true whichever bit is set.
  if (!present) return false;
  for (int i = 0; i < 4; ++i) out[i] = layer->groups[i] & set[i];
  return out[0] | out[1] | out[2] | out[3];
}

// The value of an effect for the layer: the product of the values of its groups in the effect's
// set, or `absent` when it is in none of them.
uint8_t effect_of(const uint8_t* values, const ColumnLayer* layer, const uint32_t* set, bool present,
                  uint32_t absent, uint32_t weight) {
  uint32_t groups[4];
  if (!groups_in(layer, set, present, groups)) return uint8_t(absent);
  return group_values_product(values, groups, 255, weight);
}

// The highest grade wins when a layer is in several sets, and peelfocus shuts out linearfocus: a
// layer in the finefocus1, finefocus2 and peelfocus sets gets 2 | 4 = 6. The layer flag asks for
// the 0x8 bit without any group, but still gives way to peelfocus.
uint32_t focus_mode_of(const CompositorEntry* entry, const ColumnLayer* layer) {
  const EntryEffects& e = entry->effects;
  uint32_t g[4], mode = 0;
  if (groups_in(layer, e.finefocus3_groups, entry->flags2 & kEntry2Finefocus3, g)) {
    mode = 3;
  } else if (groups_in(layer, e.finefocus2_groups, entry->flags2 & kEntry2Finefocus2, g)) {
    mode = 2;
  } else if (groups_in(layer, e.finefocus1_groups, entry->flags2 & kEntry2Finefocus1, g)) {
    mode = 1;
  }
  if (groups_in(layer, e.peelfocus_groups, entry->flags2 & kEntry2Peelfocus, g)) {
    mode |= 0x4;
  } else if ((layer->layer_flags & kLayerColumnFlag10) ||
             groups_in(layer, e.linearfocus_groups, entry->flags2 & kEntry2Linearfocus, g)) {
    mode |= 0x8;
  }
  return mode;
}

// The component mask of the channels the From letters read (Y reads all three).
uint32_t from_channels(uint8_t from) {
  // Letters add up: from = 5, red and blue, gives 0xFF00FF, and no letter gives 0.
  if (from & 8) return 0xFFFFFF;
  return ((from & 4) ? 0xFF0000u : 0) | ((from & 2) ? 0x00FF00u : 0) | ((from & 1) ? 0x0000FFu : 0);
}

}  // namespace

// The grade is a number and the upper bits are flags, so they are merged differently: 0x5 and 0xA
// give max(1, 2) | 0xC = 0xE. ORing the grades would make 3, which neither had.
uint32_t focus_modes_combine(uint32_t a, uint32_t b) {
  return std::max(a & 3, b & 3) | ((a | b) & 0xC);
}

LevelValues level_values_read(const CompositorContext* context, const CompositorEntry* entry,
                              const ColumnLayer* layer, LevelValuesUse use) {
  // These starting values are the ones level_chain_neutral accepts, so the early return for
  // kContextNoOpacity yields a level whose colour and alpha chain changes nothing, and no focus
  // blur.
  LevelValues v{};
  v.opacity = 255;
  v.saturation = 128;
  v.alpha_levels = 0xFFFF;
  v.hard = 256;
  if (context->flags & kContextNoOpacity) return v;
  const EntryEffects& e = entry->effects;
  const uint64_t f = entry->flags, f2 = entry->flags2;
  // Read first because the group values below are mixed by it. A layer in no Ease group gets the
  // full weight 255.
  const uint32_t ease = effect_of(e.ease_values, layer, e.ease_groups, f2 & kEntry2Ease, 255, 255);
  uint32_t g[4];
  // Opacity: group 0 never fades.
  v.opacity = layer->opacity;
  if (groups_in(layer, e.fade_groups, f & kEntryFade, g)) {
    // Bit 0 is the bit that marks a level as shown, so shown layers carry it, and leaving it in
    // would let one fade value reach them all. The set has to be tested again afterwards: a layer
    // that matched only through group 0 keeps its own opacity.
    g[0] &= ~1u;
    if (g[0] | g[1] | g[2] | g[3]) v.opacity = group_values_product(e.fade_values, g, layer->opacity, ease);
  }
  if (!(context->flags & kContextNoFocus)) {
    const uint32_t sharp = groups_in(layer, e.focus_groups, f & kEntryFocus, g)
                               ? group_value_combine(e.focus_values, g, layer->blur, ease)
                               : layer->blur;
    // The stored value is a sharpness, so it is turned round: 255 gives no blur and 200 gives an
    // amount of 55.
    v.blur = uint8_t(255 - sharp);
    v.focus_mode = focus_mode_of(entry, layer);
  }
  if (groups_in(layer, e.from_y_groups, f2 & kEntry2FromY, g)) v.from |= 8;
  if (groups_in(layer, e.from_r_groups, f2 & kEntry2FromR, g)) v.from |= 4;
  if (groups_in(layer, e.from_g_groups, f2 & kEntry2FromG, g)) v.from |= 2;
  if (groups_in(layer, e.from_b_groups, f2 & kEntry2FromB, g)) v.from |= 1;
  // Channel inversion: alpha always; a colour channel of a mask only where a From letter reads it.
  const uint32_t read = use == kValuesMask ? from_channels(v.from) : 0xFFFFFF;
  if (groups_in(layer, e.invert_a_groups, f & kEntryInvertA, g)) v.channels |= 8;
  if ((read & 0xFF0000) && groups_in(layer, e.invert_r_groups, f & kEntryInvertR, g)) v.channels |= 4;
  if ((read & 0x00FF00) && groups_in(layer, e.invert_g_groups, f & kEntryInvertG, g)) v.channels |= 2;
  if ((read & 0x0000FF) && groups_in(layer, e.invert_b_groups, f & kEntryInvertB, g)) v.channels |= 1;
  // A mask without a From letter skips this block and keeps neutral colour, hue, saturation and
  // gain.
  if (use == kValuesLayer || v.from) {
    if (groups_in(layer, e.colour_groups, f & kEntryColour, g)) {
      v.colour = layer_group_colour(entry, layer, g, ease) ^ 0xFFFFFF;
    } else if (use == kValuesMask || !(layer->layer_flags & kLayerShadow)) {
      // The level's own Red, Green and Blue: a shadow has already taken its tint as its colour.
      v.colour = 0xFFFFFF - (uint32_t(layer->tint[0]) << 16 | uint32_t(layer->tint[1]) << 8 | layer->tint[2]);
    }
    if (groups_in(layer, e.dark_groups, f & kEntryDark, g))
      v.dark_colour = layer_group_dark_colour(entry, g, ease) ^ 0xFFFFFF;
    // Clears the channels a mask does not read, so they cannot make the chain look non-neutral.
    v.colour &= read;
    v.dark_colour &= read;
    if (groups_in(layer, e.hue_groups, f & kEntryHue, g)) {
      const uint8_t shift = group_values_product(e.hue_values, g, 255, ease);
      // The cut is looked up only for a non-zero shift, so a zero shift leaves hue at 0, which
      // means none. Shift 0x20 with cut 0x05 packs to 0x0520.
      const uint8_t cut = shift ? effect_of(e.hue_cut_values, layer, e.hue_cut_groups, f2 & kEntry2HueCut, 0, ease) : 0;
      v.hue = int32_t(uint32_t(cut) << 8 | shift);
    }
    if (groups_in(layer, e.saturation_groups, f & kEntrySaturation, g))
      v.saturation = group_values_product(e.saturation_values, g, 255, ease);
    if (groups_in(layer, e.amplify_groups, f & kEntryAmplify, g))
      v.gain = group_values_product(e.amplify_values, g, 255, ease);
  }
  // The level's alpha weight is 255 for no curve; its groups' weights scale it down, and the
  // curve is what the combined weight leaves of 255.
  const uint32_t weight = groups_in(layer, e.alpha_groups, f & kEntryAlpha, g)
                              ? group_value_combine(e.alpha_values, g, layer->alpha_curve, ease)
                              : layer->alpha_curve;
  v.alpha_curve = uint8_t(255 - weight);
  // Both sets hang on the one kEntryThreshold flag but are matched separately. A missing half
  // counts as 0xFF, so a threshold of 0x40 without a pad gives 0xFF40, and neither gives the
  // neutral 0xFFFF.
  const bool pad = groups_in(layer, e.thres_pad_groups, f & kEntryThreshold, g);
  const uint32_t high = pad ? group_values_product(e.thres_pad_values, g, 255, ease) : 0xFF;
  const bool threshold = groups_in(layer, e.threshold_groups, f & kEntryThreshold, g);
  const uint32_t low = threshold ? group_values_product(e.threshold_values, g, 255, ease) : 0xFF;
  v.alpha_levels = high << 8 | low;
  // Without a group the value stays 256; a group value of 255 is not the same as none, since
  // level_chain_neutral compares with 256.
  if (groups_in(layer, e.hard_groups, f2 & kEntry2Hard, g)) v.hard = group_values_product(e.hard_values, g, 255, ease);
  if (groups_in(layer, e.ampalpha_groups, f & kEntryAmpalpha, g))
    v.alpha_gain = group_values_product(e.ampalpha_values, g, 255, ease);
  return v;
}

void level_focus_blur(uint32_t* picture, uint32_t amount, uint32_t focus_mode, int32_t width,
                      int32_t height, uint32_t aspect) {
  if (amount == 0) return;
  const int32_t grade = int32_t(focus_mode & 3);
  // Feathering is tested first because focus_modes_combine can return both bits; such a mode is
  // feathered, not blurred with gamma.
  if (focus_mode & 0x4) {
    runs_feather(picture, amount, width, height, aspect, 0, grade);
  } else if (focus_mode & 0x8) {
    runs_blur_gamma(picture, amount, width, height, aspect, 0, grade);
  } else {
    runs_blur(picture, amount, width, height, aspect, 0, grade);
  }
}

LayerColourSettings level_colour_settings(const LevelValues& v) {
  // Starting from the neutral settings keeps the fields not assigned below at their defaults. The
  // blur amount and focus mode are not passed on; they belong to level_focus_blur.
  LayerColourSettings s = kLayerColourNeutral;
  s.channel_flags = v.channels;
  s.hue_shift = v.hue;
  s.saturation = v.saturation;
  s.range_lift = v.dark_colour;
  s.range_cut = v.colour;
  s.gain = v.gain;
  s.alpha_source = v.from;
  s.alpha_gain = v.alpha_gain;
  s.alpha_curve = v.alpha_curve;
  s.alpha_levels = v.alpha_levels;
  s.alpha_threshold = v.hard;
  s.opacity = v.opacity;
  return s;
}

// Looks at the colour and alpha chain alone: a level can be neutral here and still have a focus
// blur to apply. A new field in the chain needs its neutral value tested here too, or levels using
// it would be reported as unchanged.
bool level_chain_neutral(const LevelValues& v) {
  return v.opacity == 255 && v.channels == 0 && v.colour == 0 && v.dark_colour == 0 && v.hue == 0 &&
         v.saturation == 128 && v.gain == 0 && v.from == 0 && v.alpha_gain == 0 && v.alpha_curve == 0 &&
         v.alpha_levels == 0xFFFF && v.hard == 256;
}
