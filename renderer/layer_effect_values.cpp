// Gathering a layer's effect values: one table row per effect (its flag, its group set, its
// letters, where it starts and what it is without the effect).
#include "renderer/layer_effect_values.h"

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "renderer/ease_level.h"
#include "renderer/effect_level.h"
#include "renderer/render_slot.h"

namespace {

using SetOf = GroupSet EntryEffects::*;

// One effect: presence bit in flags A (or B), group set, letters (family letter second).
struct Effect {
  // The group set is held as a pointer to a member, so one row can be applied to whichever entry
  // value_of is given. A family of 0 means the effect's own letter serves as its family too.
  uint64_t bit;
  bool in_b;
  SetOf groups;
  char letter, family;
};

// Intersects two 128-bit group sets and tells whether they share a group. The loop has no early
// exit because effect_level needs all four words of the result: 6 and 3 in the first word leave 2,
// the one group in common.
bool meets(const uint32_t* a, const uint32_t* b, uint32_t out[4]) {
  uint32_t any = 0;
  for (int i = 0; i < 4; ++i) any |= out[i] = a[i] & b[i];
  return any != 0;
}

// The effect's level from `start` when it applies to the layer; `without` otherwise.
uint32_t value_of(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags, const Effect& e,
                  uint32_t start, uint32_t without, uint32_t ease) {
  // A pending layer takes no effects at all, whatever the entry's flags say.
  if (pass_flags & kPassPendingLayer) return without;
  const uint64_t flags = e.in_b ? entry->flags2 : entry->flags;
  uint32_t set[4];
  // The flag is tested first, so `set` is filled only when the effect is present, and it is read
  // only after meets has succeeded.
  if (!(flags & e.bit) || !meets(entry->effects.*e.groups, layer->groups, set)) return without;
  return effect_level(set, entry, effect_kind(e.letter), effect_kind(e.family ? e.family : e.letter), start, ease);
}

bool group_flag(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags, uint64_t bit, bool in_b,
                SetOf groups) {
  if (pass_flags & kPassPendingLayer) return false;
  const uint64_t flags = in_b ? entry->flags2 : entry->flags;
  uint32_t set[4];
  return (flags & bit) && meets(entry->effects.*groups, layer->groups, set);
}

// Widens a byte to 16 bits with both ends exact: 0 stays 0, 128 becomes 32896 and 255 becomes
// 65535. Callers pass the plain byte as `start` but this widened form as `without`, so the two
// arguments are on different scales.
uint32_t byte_level(uint8_t b) { return b * 257u; }

// The three darknesses, each from its start byte.
void darkness_values(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags, uint32_t ease,
                     const uint8_t starts[3], LayerEffectsJob* job) {
  // The three channels share one flag, one group set and the family letter 'O', so they apply
  // together or not at all; only the first letter lets their levels differ.
  const Effect red{kEntryDark, false, &EntryEffects::dark_groups, 'L', 'O'};
  const Effect green{kEntryDark, false, &EntryEffects::dark_groups, 'M', 'O'};
  const Effect blue{kEntryDark, false, &EntryEffects::dark_groups, 'N', 'O'};
  // Without the effect the result is kLevelFull, not the start byte, so a start taken from the
  // layer's tint has no influence on its own.
  job->dark_red = value_of(entry, layer, pass_flags, red, starts[0], kLevelFull, ease);
  job->dark_green = value_of(entry, layer, pass_flags, green, starts[1], kLevelFull, ease);
  job->dark_blue = value_of(entry, layer, pass_flags, blue, starts[2], kLevelFull, ease);
}

constexpr Effect kFade{kEntryFade, false, &EntryEffects::fade_groups, '@', 0};
constexpr Effect kUnfocus{kEntryFocus, false, &EntryEffects::focus_groups, 'A', 0};

}  // namespace

// The result is an input to the other value functions, so it has to be worked out before them.
// kLevelFull stands for no easing.
uint32_t layer_ease_value(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags) {
  uint32_t set[4];
  if ((pass_flags & kPassPendingLayer) || !(entry->flags2 & kEntry2Ease) ||
      !meets(entry->effects.ease_groups, layer->groups, set))
    return kLevelFull;
  return ease_level_product(set, entry->layers);
}

uint32_t layer_opacity_value(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags,
                             uint32_t ease) {
  // The layer's own opacity is both the level the fade starts from and, widened, the answer when
  // no fade applies.
  return value_of(entry, layer, pass_flags, kFade, layer->opacity, byte_level(layer->opacity), ease);
}

uint32_t layer_unfocus_value(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags,
                             uint32_t ease) {
  return value_of(entry, layer, pass_flags, kUnfocus, layer->blur, byte_level(layer->blur), ease);
}

// Fills the job from the layer and the entry's effects. Ease and opacity come from the caller, so
// layer_ease_value and layer_opacity_value belong before this call.
void layer_effect_values(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags,
                         uint32_t ease, uint32_t opacity, LayerEffectsJob* job) {
  auto value = [&](const Effect& e, uint32_t start, uint32_t without) {
    return value_of(entry, layer, pass_flags, e, start, without, ease);
  };
  const uint32_t full = kEffectStartLevel;
  const Effect red{kEntryColour, false, &EntryEffects::colour_groups, 'B', 'E'};
  const Effect green{kEntryColour, false, &EntryEffects::colour_groups, 'C', 'E'};
  const Effect blue{kEntryColour, false, &EntryEffects::colour_groups, 'D', 'E'};
  // The tint acts as a lift here: it is the starting point of the colour effect and still counts,
  // widened, when that effect is absent.
  job->lift_red = value(red, layer->tint[0], byte_level(layer->tint[0]));
  job->lift_green = value(green, layer->tint[1], byte_level(layer->tint[1]));
  job->lift_blue = value(blue, layer->tint[2], byte_level(layer->tint[2]));
  // Darkness starts from the full level because the tint is already spent on the lift;
  // column_darkness_values starts from the tint instead.
  const uint8_t starts[3] = {full, full, full};
  darkness_values(entry, layer, pass_flags, ease, starts, job);
  job->hue = value({kEntryHue, false, &EntryEffects::hue_groups, 'X', 0}, full, kHueNone);
  // Needs the hue settled first: a layer whose hue came out as kHueNone gets a cut of 0 even if
  // its cut effect is present.
  job->hue_cut = job->hue == kHueNone ? 0 : value({kEntry2HueCut, true, &EntryEffects::hue_cut_groups, 'Y', 0}, full, 0);
  job->saturation = value({kEntrySaturation, false, &EntryEffects::saturation_groups, 'K', 0}, full,
                          kSaturationIdentity);
  job->alpha_weight = value({kEntryAlpha, false, &EntryEffects::alpha_groups, 'F', 0}, layer->alpha_curve,
                            byte_level(layer->alpha_curve));
  // Padding and threshold hang on the same flag but have separate group sets, so a layer can
  // receive one while the other stays at its neutral level.
  job->threshold_padding = value({kEntryThreshold, false, &EntryEffects::thres_pad_groups, 'Q', 0}, full, kLevelFull);
  job->threshold = value({kEntryThreshold, false, &EntryEffects::threshold_groups, 'P', 0}, full, kLevelFull);
  job->hard_cut = value({kEntry2Hard, true, &EntryEffects::hard_groups, 'R', 0}, full, kHardCutNone);
  job->colour_amplify = value({kEntryAmplify, false, &EntryEffects::amplify_groups, 'V', 0}, full, kAmplifyNone);
  job->alpha_amplify = value({kEntryAmpalpha, false, &EntryEffects::ampalpha_groups, 'W', 0}, full, kAmplifyNone);
  job->opacity = opacity;

  struct Bit {
    uint64_t flag;
    bool in_b;
    SetOf groups;
    uint8_t value;
  };
  // Each channel owns one bit, so effects combine freely: inverting alpha and green gives 8 | 2 =
  // 10. The table below uses the same bits for the sources of alpha, with 8 standing for Y.
  static constexpr Bit kInverts[] = {{kEntryInvertA, false, &EntryEffects::invert_a_groups, 8},
                                     {kEntryInvertR, false, &EntryEffects::invert_r_groups, 4},
                                     {kEntryInvertG, false, &EntryEffects::invert_g_groups, 2},
                                     {kEntryInvertB, false, &EntryEffects::invert_b_groups, 1}};
  static constexpr Bit kFromColour[] = {{kEntry2FromY, true, &EntryEffects::from_y_groups, 8},
                                        {kEntry2FromR, true, &EntryEffects::from_r_groups, 4},
                                        {kEntry2FromG, true, &EntryEffects::from_g_groups, 2},
                                        {kEntry2FromB, true, &EntryEffects::from_b_groups, 1}};
  // Both masks are built up with |=, so they must be cleared first or bits from an earlier use of
  // the job would remain.
  job->invert = job->alpha_from = 0;
  for (const Bit& b : kInverts)
    if (group_flag(entry, layer, pass_flags, b.flag, b.in_b, b.groups)) job->invert |= b.value;
  for (const Bit& b : kFromColour)
    if (group_flag(entry, layer, pass_flags, b.flag, b.in_b, b.groups)) job->alpha_from |= b.value;
  // This bit comes from the layer itself, so it is set for a pending layer too, unlike the inverts
  // above.
  if (layer->layer_flags & kLayerShadow) job->invert |= kInvertShadow;
}

// Writes just the three darkness fields and leaves the rest of the job as the caller had it.
void column_darkness_values(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags,
                            uint32_t ease, LayerEffectsJob* job) {
  darkness_values(entry, layer, pass_flags, ease, layer->tint, job);
}
