// Frame preparation: cells, items, kinds, mover states, effect tables, transitions and the hold
// of the current frame; and the fixed geometry of a layer.
#include "compositor/frame_prepare.h"

#include <algorithm>
#include <cstring>

#include "camera/mover_eval.h"
#include "camera/pegbar.h"
#include "compositor/compositor_flags.h"
#include "compositor/effect_values.h"
#include "compositor/prerendered_frame.h"

namespace {

using GroupsOf = GroupSet EntryEffects::*;
using ValuesOf = ValueTable EntryEffects::*;

// Where the cells of a one-value effect kind are gathered; presence bits in `flags` unless
// in_flags2.
struct EffectPlace {
  // The seven-bit kind of a resolved cell code, as cell_kind extracts it; place_of searches the
  // table by it.
  uint32_t kind;
  GroupsOf groups;
  ValuesOf values;
  // A bit may be shared by several rows, as kEntryThreshold is by kinds 0x50 and 0x51. The first
  // cell of either kind in a frame then clears both group sets, so neither can keep groups of an
  // earlier frame.
  uint64_t presence;
  bool in_flags2;
};

// Kinds 0x42 to 0x45 and 0x4C to 0x4F have no row here: effect_cell handles them before the
// lookup, through accumulators of their own. A new one-value kind needs a row, or effect_cell
// ignores its cells.
constexpr EffectPlace kEffectPlaces[] = {
    {0x40, &EntryEffects::fade_groups, &EntryEffects::fade_values, kEntryFade, false},
    {0x41, &EntryEffects::focus_groups, &EntryEffects::focus_values, kEntryFocus, false},
    {0x46, &EntryEffects::alpha_groups, &EntryEffects::alpha_values, kEntryAlpha, false},
    {0x47, &EntryEffects::cross_groups, &EntryEffects::cross_values, kEntryCross, false},
    {0x4B, &EntryEffects::saturation_groups, &EntryEffects::saturation_values, kEntrySaturation, false},
    {0x50, &EntryEffects::threshold_groups, &EntryEffects::threshold_values, kEntryThreshold, false},
    {0x51, &EntryEffects::thres_pad_groups, &EntryEffects::thres_pad_values, kEntryThreshold, false},
    {0x52, &EntryEffects::hard_groups, &EntryEffects::hard_values, kEntry2Hard, true},
    {0x53, &EntryEffects::ease_groups, &EntryEffects::ease_values, kEntry2Ease, true},
    {0x54, &EntryEffects::fraction_groups, &EntryEffects::fraction_values, kEntry2Fraction, true},
    {0x55, &EntryEffects::multi_groups, &EntryEffects::multi_values, kEntry2Multi, true},
    {0x56, &EntryEffects::amplify_groups, &EntryEffects::amplify_values, kEntryAmplify, false},
    {0x57, &EntryEffects::ampalpha_groups, &EntryEffects::ampalpha_values, kEntryAmpalpha, false},
    {0x58, &EntryEffects::hue_groups, &EntryEffects::hue_values, kEntryHue, false},
    {0x59, &EntryEffects::hue_cut_groups, &EntryEffects::hue_cut_values, kEntry2HueCut, true},
};

// The sets the sub-kinds of kind 0x5F record, by sub-kind and option bit (0: any options).
struct MarkPlace {
  uint32_t sub_kind;
  // Tested against bits 8 to 11 of the cell code. Rows of one sub-kind are independent, so one
  // cell can add its group to several sets.
  uint32_t option;
  GroupsOf groups;
  uint64_t presence;
  bool in_flags2;
};

// For example, code 0x5F050A02 has sub-kind 2, options 0xA00 and group 5: it matches the 0x800 and
// 0x200 rows and so adds group 5 to invert_a_groups and invert_g_groups.
constexpr MarkPlace kMarkPlaces[] = {
    {1, 0, &EntryEffects::quickfocus_groups, kEntryQuickfocus, false},
    {2, 0x800, &EntryEffects::invert_a_groups, kEntryInvertA, false},
    {2, 0x400, &EntryEffects::invert_r_groups, kEntryInvertR, false},
    {2, 0x200, &EntryEffects::invert_g_groups, kEntryInvertG, false},
    {2, 0x100, &EntryEffects::invert_b_groups, kEntryInvertB, false},
    {3, 0x800, &EntryEffects::from_y_groups, kEntry2FromY, true},
    {3, 0x400, &EntryEffects::from_r_groups, kEntry2FromR, true},
    {3, 0x200, &EntryEffects::from_g_groups, kEntry2FromG, true},
    {3, 0x100, &EntryEffects::from_b_groups, kEntry2FromB, true},
    {6, 0, &EntryEffects::linearfocus_groups, kEntry2Linearfocus, true},
    {7, 0, &EntryEffects::peelfocus_groups, kEntry2Peelfocus, true},
};

// Sub-kinds that mark_cell handles in code, because they choose between sets by a two-bit value or
// change the layer itself.
constexpr uint32_t kSubComp = 4, kSubFinefocus = 5, kSubRepeat = 8;
constexpr uint32_t kKindMarks = 0x5F, kKindEase = 0x53, kKindCross = 0x47;
// The mask keeps only the top and bottom bytes, so a file cell is recognised by kind 0x5F and
// sub-kind 9 whatever its option and group bits are.
constexpr uint32_t kFileCellMask = 0xFF0000FF, kFileCell = 0x5F000009;
// Layer flags of which either one keeps a layer from becoming a comp or repeat layer.
constexpr uint32_t kCompExcluded = 0x8100002;
constexpr uint32_t kMoverPerField = 0x20;  // bit of a mover's kind byte

// The working state of one frame_layers_prepare call. The hold is shared by all entries, so a
// change in one entry shortens it for the whole frame; entry and x are set anew as the entries are
// walked.
struct Frame {
  CompositorContext* context;
  CompositorEntry* entry;
  uint32_t hold;
  // Set by entry_prepare only once the entry is known to be active, before its layers are read.
  uint32_t x;  // x-sheet frame
};

const EffectPlace* place_of(uint32_t kind) {
  for (const EffectPlace& place : kEffectPlaces) {
    if (place.kind == kind) return &place;
  }
  return nullptr;
}

// A set is four 32-bit words. Group 70 goes to word 2 (70 / 32), bit 6 (70 % 32); the mask keeps
// the word index within 0 to 3 for larger numbers.
void set_add(uint32_t* set, uint32_t g) { set[(g & 0x7F) / 32] |= 1u << (g % 32); }
bool sets_meet(const uint32_t* a, const uint32_t* b) {
  return (a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3]);
}
void set_clear(uint32_t* set) { std::memset(set, 0, sizeof(GroupSet)); }

uint32_t cell_kind(uint32_t code) { return (code >> 24) & 0x7F; }
// The top bit marks an item code, and codes below 256 are neither item nor effect.
bool is_effect(uint32_t code) { return code >= 256 && !(code & 0x80000000u); }

// Starts a presence bit for the frame: the first use clears every set that shares the bit.
void presence_start(CompositorEntry* entry, uint64_t bit, bool in_flags2) {
  uint64_t& flags = in_flags2 ? entry->flags2 : entry->flags;
  if (flags & bit) return;
  flags |= bit;
  for (const EffectPlace& p : kEffectPlaces) {
    // The same bit value can occur in both flag words, so the word has to match as well.
    if (p.presence == bit && p.in_flags2 == in_flags2) set_clear(entry->effects.*p.groups);
  }
  for (const MarkPlace& p : kMarkPlaces) {
    if (p.presence == bit && p.in_flags2 == in_flags2) set_clear(entry->effects.*p.groups);
  }
  // These three sets have no row in either table and are cleared by name. A further set that
  // shares a presence bit but has no row must be added here, or it carries groups over from
  // earlier frames.
  if (bit == kEntryCross && !in_flags2) set_clear(entry->effects.cross_column_groups);
  if (bit == kEntryColour && !in_flags2) set_clear(entry->effects.colour_groups);
  if (bit == kEntryDark && !in_flags2) set_clear(entry->effects.dark_groups);
}

void group_mark(CompositorEntry* entry, GroupsOf groups, uint64_t bit, bool in_flags2,
                uint32_t g) {
  presence_start(entry, bit, in_flags2);
  set_add(entry->effects.*groups, g);
}

// The Ease weight of a layer for this frame.
uint32_t ease_weight(const CompositorEntry* entry, const ColumnLayer* layer) {
  if (!(entry->flags2 & kEntry2Ease)) return 255;
  GroupSet meet;
  for (int i = 0; i < 4; ++i) meet[i] = layer->groups[i] & entry->effects.ease_groups[i];
  if (!(meet[0] | meet[1] | meet[2] | meet[3])) return 255;
  return group_values_product(entry->effects.ease_values, meet, 255, 255);
}

// Limits the hold for an effect or mover cell that changes over its run: every frame alone, or
// with the on-twos mark every pair of frames.
void hold_for_change(Frame* f, bool on_twos, uint32_t run_offset) {
  // Pairs are counted from the start of the run: at offset 4 the hold is at most 2, at offset 5 it
  // is 1, so the next picture starts on an even offset again.
  if (on_twos && f->hold > 1) f->hold = std::min(f->hold, 2 - run_offset % 2);
  else f->hold = 1;
}

// The zero cell code makes the second pass in entry_prepare skip the layer, and clearing the item
// keeps one from an earlier frame from being used.
void layer_shows_nothing(ColumnLayer* layer) {
  layer->cell_code = layer->cell_resolved = 0;
  layer->item = nullptr;
}

// Turns the level's kind into layer flags and folds several kinds into one: 9, 11, 15, 18 and 19
// all become 17 and differ afterwards only by their flag. Code that runs later, such as item_cell,
// must test the flag and not the old kind number.
void kind_flags(Frame* f, ColumnLayer* layer) {
  CompositorEntry* entry = f->entry;
  const int32_t kind = layer->kind;
  bool mask = false;
  switch (kind) {
    case 1: case 2: case 3: case 25:
      layer->layer_flags |= kLayerMaskKind;
      mask = true;
      break;
    case 5: case 6: case 12: case 13: case 14:
      layer->layer_flags |= kLayerMaskKind | kLayerCombinedMask;
      mask = true;
      break;
    case 10:
      // Kind 10 is a mask but not a combined one, so that flag is taken away explicitly.
      layer->layer_flags = (layer->layer_flags | kLayerMaskKind) & ~kLayerCombinedMask;
      entry->flags |= kEntryKind10Mask;
      mask = true;
      break;
    case 4:
      layer->layer_flags |= kLayerShadow;
      layer->kind = 0;
      break;
    case 9: layer->layer_flags |= kLayerClass1; layer->kind = 17; break;
    case 11: layer->layer_flags |= kLayerClass2; layer->kind = 17; break;
    case 15: layer->layer_flags |= kLayerClass3; layer->kind = 17; break;
    case 18: layer->layer_flags |= kLayerClass4; layer->kind = 17; break;
    case 19: layer->layer_flags |= kLayerDepthClass; layer->kind = 17; break;
    default: break;
  }
  // Masks are recorded under the level's own group, even when the layer belongs to more groups.
  if (mask) group_mark(entry, &EntryEffects::mask_groups, kEntryMask, false, level_own_group(layer->level));
}

void effect_gather(Frame* f, ColumnLayer* layer, const EffectPlace& place, uint32_t code,
                   uint32_t weight) {
  CompositorEntry* entry = f->entry;
  presence_start(entry, place.presence, place.in_flags2);
  const bool on_twos = code & 0x800000;
  // On twos, the value is taken at the even offset of the pair: offsets 4 and 5 both evaluate at 4
  // and give the same result.
  const uint32_t offset = on_twos ? layer->run_offset & ~1u : layer->run_offset;
  const Status changes =
      effect_value_accumulate(entry->effects.*place.values, entry->effects.*place.groups, code,
                              level_own_group(layer->level), weight, offset, layer->run_length);
  // Here any status other than STATUS_OK means that the value changes over the run. The unrounded
  // offset is passed on, because the hold depends on which half of the pair the frame is in.
  if (changes != STATUS_OK) hold_for_change(f, on_twos, layer->run_offset);
}

// First pass: the layer's cell, run and kind, and the frame's Ease cells.
void layer_cell(Frame* f, ColumnLayer* layer) {
  CompositorEntry* entry = f->entry;
  // Flags outside kLayerFrameKeep belong to a single frame and are worked out again below and in
  // the second pass.
  layer->layer_flags &= kLayerFrameKeep;
  ColumnEntry* level = layer->level;
  ColumnCursor cursor;
  // A layer that is switched off, has no level or column, or has no cell at this frame leaves the
  // hold as it is.
  if ((layer->layer_flags & kLayerSwitchedOff) || !level || !level->column ||
      column_cursor_init(&cursor, level->column, f->x) != STATUS_OK) {
    layer_shows_nothing(layer);
    return;
  }
  const ExposureRun* run = column_cursor_run(&cursor);
  if (!run) {
    layer_shows_nothing(layer);
    return;
  }
  // The picture can stand only to the end of the shortest run: at offset 3 of a run of 10 at most
  // 7 frames remain. This comes before the solo test, so layers hidden by solo shorten the hold
  // too.
  f->hold = std::min(f->hold, run->length - cursor.offset);
  const uint32_t code = run->code;
  // With a solo group set, layers outside it show nothing, except those with a file cell, which
  // pass whatever their groups.
  if (entry->solo_group && !group_set_has(layer->groups, entry->solo_group) &&
      (code & kFileCellMask) != kFileCell) {
    layer_shows_nothing(layer);
    return;
  }
  layer->cell_code = code;
  layer->run_offset = cursor.offset;
  layer->run_length = run->length;
  layer->kind = level_kind(level);
  layer->item = nullptr;
  if (level->flags & kLevelColumnFlag10) layer->layer_flags |= kLayerColumnFlag10;
  kind_flags(f, layer);
  layer->cell_resolved = column_resolve_code(level->column, code);
  // Ease cells are gathered at full weight in this pass because ease_weight needs them for the
  // effects of the second pass, whatever the order of the layers.
  if (is_effect(layer->cell_resolved) && cell_kind(layer->cell_resolved) == kKindEase) {
    effect_gather(f, layer, *place_of(kKindEase), layer->cell_resolved, 255);
  }
}

void mover_cell(Frame* f, ColumnLayer* layer, const AttributeRecord* head) {
  // The first x-sheet frame of the run, from which the mover's state is worked out.
  const uint32_t run_start = f->x - layer->run_offset;
  const uint32_t cell = layer->cell_code;
  camera_frame_state(layer, run_start, f->entry->effects.moved_groups, cell,
                     level_own_group(layer->level));
  // When both halves of the key pair are equal, the mover does not shorten the hold.
  if ((layer->key_pair >> 4) == (layer->key_pair & 0xF)) return;
  const uint32_t m = (cell >> 7) & 7;
  if ((cell & 0x80000000u) && (cell & 0x80)) {
    hold_for_change(f, true, layer->run_offset);
  } else if (cell_is_remap(cell) && m) {
    // For an even m the hold lasts to the end of a step of (m + 2) / 2 frames, counted from the
    // run's start. With m = 4 the offsets 0, 1, 2 and 3 give 3, 2, 1 and 3. The result is never
    // below 1, as the remainder is at most m + 1.
    f->hold = std::min(f->hold, (m + 3 - ((2 * layer->run_offset + 1) % (m + 2))) / 2);
  } else {
    if (head->subtag & kMoverPerField) {
      f->context->flags2 |= kContext2FieldMotion;
      layer->layer_flags |= kLayerPerField;
    }
    f->hold = 1;
  }
}

uint8_t picture_sublayers(const CompositorContext* context, const ColumnLayer* layer) {
  uint8_t byte = level_sublayer_byte(layer->level);
  const uint32_t bits = (layer->cell_code >> 3) & 0x1F;
  // Bits 3 to 7 of the cell, when not all zero, replace the low five bits of the level's byte; its
  // top three bits stay. The context's mask then applies in both cases.
  if (bits) byte = uint8_t((byte & ~0x1F) | bits);
  return context->sublayer_mask & byte;
}

void item_cell(Frame* f, ColumnLayer* layer) {
  CompositorEntry* entry = f->entry;
  ColumnEntry* level = layer->level;
  SceneRecord* scene = entry->xsheet->scene;
  layer->item = object_slot_find(scene, layer->cell_resolved);
  // A missing item gives letter 0 and takes the last branch, so the layer still receives its group
  // bit, peg position and sublayer mask.
  AttributeRecord* head = layer->item ? object_head(layer->item) : nullptr;
  const uint8_t letter = head ? head->tag : 0;
  const uint32_t cell = layer->cell_code;
  const uint32_t run_start = f->x - layer->run_offset;
  const uint32_t own = level_own_group(level);
  if (letter == 'M') {
    mover_cell(f, layer, head);
  } else if (letter == 'X') {
    layer->peg_position = uint8_t((cell >> 8) & 0xF);
    // The low seven bits of the cell name the group that the remap works on; zero stands for the
    // level's own group.
    layer->group_bit = uint8_t((cell & 0x7F) ? cell & 0x7F : own);
    // A mask layer keeps only the peg position and group set above; it gets no camera state and is
    // not recorded as a path item.
    if (layer->layer_flags & kLayerMaskKind) return;
    if (layer->kind == 17) {
      camera_frame_state_static(layer, run_start, entry->effects.moved_groups, layer->group_bit);
      layer->sublayer_mask = f->context->sublayer_mask & level_sublayer_byte(level);
    } else {
      layer->layer_flags |= kLayerPathItem;
      group_mark(entry, &EntryEffects::path_groups, kEntryPath, false, layer->group_bit);
    }
  } else {
    layer->group_bit = uint8_t(cell & 7);
    layer->peg_position = uint8_t((cell >> 8) & 0xF);
    layer->sublayer_mask = picture_sublayers(f->context, layer);
    if (layer->kind == 17) {
      camera_frame_state_static(layer, run_start, entry->effects.moved_groups, own);
      // For kind 17 this replaces the low cell bits stored above with the level's own group.
      layer->group_bit = uint8_t(own);
    } else if (layer->kind == 23) {
      layer->layer_flags |= kLayerDirectionalFocus | kLayerPathItem;
      group_mark(entry, &EntryEffects::path_groups, kEntryPath, false, own);
    }
  }
}

void comp_chain_add(CompositorEntry* entry, ColumnLayer* layer) {
  // Layers are appended at the tail, so the chain follows the order of the entry's layers.
  // entry_prepare empties the chain for each frame.
  ColumnLayer** link = &entry->comp_chain;
  while (*link) link = &(*link)->comp_next;
  // The link may still point to a layer from an earlier frame's chain and must be cut before this
  // layer becomes the tail.
  layer->comp_next = nullptr;
  *link = layer;
  layer->layer_flags |= kLayerComp;
  entry->flags2 |= kEntry2CompChain;
  layer->peg_position = 0;
  for (int i = 0; i < 4; ++i) entry->effects.comp_groups[i] |= layer->groups[i];
}

void mark_cell(Frame* f, ColumnLayer* layer, uint32_t code) {
  CompositorEntry* entry = f->entry;
  const uint32_t sub = code & 0xFF;
  const uint32_t options = code & 0xF00;
  // Bits 16 to 22 name the group to mark; zero stands for the level's own group.
  const uint32_t g = ((code >> 16) & 0x7F) ? (code >> 16) & 0x7F : level_own_group(layer->level);
  for (const MarkPlace& p : kMarkPlaces) {
    if (p.sub_kind == sub && (p.option == 0 || (options & p.option))) {
      group_mark(entry, p.groups, p.presence, p.in_flags2, g);
    }
  }
  if (sub == kSubFinefocus) {
    const uint32_t fine = options & 0x300;
    // The two option bits select exactly one of three sets; 0x200 and 0x300 both lead to the
    // third.
    if (fine == 0) group_mark(entry, &EntryEffects::finefocus1_groups, kEntry2Finefocus1, true, g);
    else if (fine == 0x100) group_mark(entry, &EntryEffects::finefocus2_groups, kEntry2Finefocus2, true, g);
    else group_mark(entry, &EntryEffects::finefocus3_groups, kEntry2Finefocus3, true, g);
  } else if ((sub == kSubComp || sub == kSubRepeat) && !(layer->layer_flags & kCompExcluded)) {
    if (sub == kSubComp) {
      comp_chain_add(entry, layer);
    } else {
      layer->peg_position = 0;
      layer->layer_flags |= kLayerRepeat;
    }
  }
}

// Gathers an effect cell into the entry's sets and tables. The accumulators answer something other
// than STATUS_OK when the value changes over the run, and only then is the hold shortened.
void effect_cell(Frame* f, ColumnLayer* layer) {
  CompositorEntry* entry = f->entry;
  const uint32_t code = layer->cell_resolved;
  const uint32_t kind = cell_kind(code);
  layer->item = nullptr;
  if (kind == kKindMarks) {
    mark_cell(f, layer, code);
    return;
  }
  if (kind == kKindEase) return;  // gathered in the first pass
  const uint32_t weight = ease_weight(entry, layer);
  const uint32_t own = level_own_group(layer->level);
  const bool on_twos = code & 0x800000;
  const uint32_t offset = on_twos ? layer->run_offset & ~1u : layer->run_offset;
  if (kind >= 0x42 && kind <= 0x45) {
    presence_start(entry, kEntryColour, false);
    if (effect_colour_accumulate(entry, code, own, weight, offset, layer->run_length) != STATUS_OK) {
      hold_for_change(f, on_twos, layer->run_offset);
    }
    return;
  }
  if (kind >= 0x4C && kind <= 0x4F) {
    presence_start(entry, kEntryDark, false);
    if (effect_dark_accumulate(entry, code, own, weight, offset, layer->run_length) != STATUS_OK) {
      hold_for_change(f, on_twos, layer->run_offset);
    }
    return;
  }
  const EffectPlace* place = place_of(kind);
  // Kinds without a place are ignored and leave the hold unchanged.
  if (!place) return;
  effect_gather(f, layer, *place, code, weight);
  if (kind == kKindCross && (layer->layer_flags & kLayerColumnFlag10)) {
    set_add(entry->effects.cross_column_groups, own);
  }
}

void transition_progress(Frame* f) {
  CompositorEntry* entry = f->entry;
  // The subtraction relies on entry_prepare having returned already for frames before the entry's
  // start.
  const uint64_t u = f->context->frame - entry->start;
  const uint64_t length = entry->transition_length;
  // This also catches a length of zero, so the divisions below always have a divisor. From here on
  // the transition no longer limits the hold.
  if (u >= length) {
    entry->transition_progress = 0xFFFF;
    return;
  }
  // Progress is the elapsed part of the length in 65536ths, rounded: frame 6 of 24 gives (393216 +
  // 12) / 24 = 16384. In the long form length exceeds 65535, so length / 256 is at least 256.
  entry->transition_progress = u > 65535 ? uint32_t((u * 256 + length / 512) / (length / 256))
                                         : uint32_t((u * 65536 + length / 2) / length);
  // Pairs are counted back from the end of the transition: with 24 frames left the hold is 2, with
  // 23 it is 1.
  if ((entry->flags & kEntryTransitionTwos) && f->hold > 2) f->hold = 2 - uint32_t((length - u) % 2);
  else f->hold = 1;
}

// Must run after the second pass, when the Fraction and Ease values of all layers have been
// gathered.
void fraction_shifts(CompositorEntry* entry) {
  for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
    if ((layer->layer_flags & kLayerSwitchedOff) ||
        !sets_meet(layer->groups, entry->effects.fraction_groups)) {
      continue;
    }
    GroupSet meet;
    for (int i = 0; i < 4; ++i) meet[i] = layer->groups[i] & entry->effects.fraction_groups[i];
    const uint32_t v = group_values_product(entry->effects.fraction_values, meet, 255,
                                            ease_weight(entry, layer));
    // The factor 257 stretches 0 to 255 onto the full 16 bits: 255 becomes 65535 and 128 becomes
    // 32896.
    layer->field_shift = layer->cached_shift = uint16_t(v * 257);
    layer->layer_flags |= kLayerShiftValid;
  }
}

// Prepares one entry in a fixed order: activity, clearing of the frame's state, cells and Ease in
// a first pass, items and effects in a second, and then the steps that need the finished sets. An
// inactive entry returns early and keeps the sets and layers of its last active frame.
void entry_prepare(Frame* f) {
  CompositorEntry* entry = f->entry;
  const uint32_t frame = f->context->frame;
  if (frame < entry->start) {
    entry->flags |= kEntryInactive;
    // An entry still to come ends the hold at its first frame, so that a held picture does not run
    // over its start.
    f->hold = std::min(f->hold, entry->start - frame);
    return;
  }
  if (frame >= entry->end && !(entry->flags & kEntryStaysActive)) {
    entry->flags |= kEntryInactive;
    return;
  }
  // These two sets have no presence bit and are not cleared by presence_start, so they must be
  // emptied for each frame.
  set_clear(entry->effects.moved_groups);
  set_clear(entry->effects.comp_groups);
  entry->comp_chain = nullptr;
  entry->flags &= kEntryFrameKeep;
  // The low 16 bits of flags2 belong to the frame; the bits above them stay.
  entry->flags2 &= ~uint64_t(0xFFFF);
  if (frame < entry->end) f->hold = std::min(f->hold, entry->end - frame);
  // For example, frame 30 of an entry that starts at 24 with in point 5 reads x-sheet frame 11.
  f->x = frame - entry->start + entry->in_point;
  if (entry->xsheet) {
    for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) layer_cell(f, layer);
    for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
      const uint32_t code = layer->cell_resolved;
      if (!layer->cell_code) continue;
      if (code & 0x80000000u) item_cell(f, layer);
      else if (code >= 256) effect_cell(f, layer);
      else layer->item = nullptr;
    }
  }
  transition_progress(f);
  if ((entry->flags & kEntryCross) && (entry->flags2 & kEntry2CompChain)) {
    for (ColumnLayer* layer = entry->comp_chain; layer; layer = layer->comp_next) {
      // One comp layer that shares no group with the Cross set is enough to raise the flag. The
      // test waits until here because later layers can still add to both the chain and the set.
      if (!sets_meet(layer->groups, entry->effects.cross_groups)) entry->flags2 |= kEntry2CompOutsideCross;
    }
  }
  if (entry->flags2 & kEntry2Fraction) fraction_shifts(entry);
}

// The record of the context's frame cache that covers the current frame: the first whose hold
// ends after it (records are in frame order). None when the cache ends before the frame.
void frame_cache_find(CompositorContext* context) {
  context->frame_cache_node = nullptr;
  context->frame_cache_handle = 0;
  for (MemHandle handle = context->frame_cache; handle;) {
    PrerenderedFrame* record = prerendered_frame(handle);
    if (!record) return;
    // The hold end is exclusive: a record with hold_end 48 covers frame 47 but not 48.
    if (record->hold_end > context->frame) {
      context->frame_cache_node = record;
      context->frame_cache_handle = handle;
      return;
    }
    handle = record->next;
  }
}

}  // namespace

// Prepares all entries for the context's current frame and answers for how many frames, from this
// one on, the picture can stand. The limit caps the search, with 0 taken as 1.
uint32_t frame_layers_prepare(CompositorContext* context, uint32_t limit) {
  frame_cache_find(context);
  Frame f{context, nullptr, limit ? limit : 1, 0};
  // Cleared before the entries are walked, because mover_cell raises the field motion flag again
  // while they are prepared.
  context->flags2 &= ~(kContext2FieldMotion | kContext2SecondField | kContext2StereoPair);
  for (CompositorEntry* entry = context->entries; entry; entry = entry->next) {
    f.entry = entry;
    entry_prepare(&f);
  }
  // With either of these displays on, each frame is composed anew, even if no layer changes.
  if (context->flags & (kContextWaveform | kContextInfoText)) f.hold = 1;
  // Split held frames for fields asks for the movie's field-split setting, which the movie
  // record does not carry yet: a held picture is composed once for all its frames.
  if (context->flags2 & kContext2Interlaced) context->flags2 &= ~kContext2HeldSplit;
  // A pre-rendered frame holds until the frame its record names.
  if (const auto* node = static_cast<const PrerenderedFrame*>(context->frame_cache_node))
    f.hold = node->hold_end - context->frame;
  return std::max<uint32_t>(f.hold, 1);
}

// Only adds flags, so a caller that repeats the setup has to clear the old ones first, as
// column_layers_geometry_setup does. A layer without a level receives the view values and the
// depth warp and nothing else.
void column_layer_geometry_setup(CompositorContext* context, ColumnLayer* layer) {
  if (context->flags & kContextViewValues) {
    layer->view_values = context->view_values;
    layer->layer_flags |= kLayerCamera;
  } else {
    layer->view_values = kSimilarityIdentity;
  }
  static constexpr double kIdentityWarp[4] = {0, 1, 1, 0};
  std::memcpy(layer->view_depth_warp, kIdentityWarp, sizeof kIdentityWarp);
  const ColumnEntry* level = layer->level;
  if (!level) return;
  if ((level->flags & kPegbarKindMask) && pegbar_get(level, layer->pegbar) == STATUS_OK) {
    layer->layer_flags |= kLayerPegbar;
  }
  if (level_3d_position_get(level, layer->position3d) == STATUS_OK) {
    layer->layer_flags |= kLayerPosition3d;
    // The keep-scale mark of a level counts only together with a 3D position.
    if (level->flags & kColumnKeepScale) layer->layer_flags |= kLayerKeepScale;
  }
  double t[4];
  // A transpose of 0, 0, 0, 1 counts as none: the flag stays off and layer->transpose is not
  // written, so it may be read only when the flag is set.
  if (level_transpose_get(level, t) == STATUS_OK && !(t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 1)) {
    layer->transpose = {t[0], t[1], t[2], t[3]};
    layer->layer_flags |= kLayerTranspose;
  }
}

void column_layers_geometry_setup(CompositorContext* context, CompositorEntry* entry) {
  for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
    // Without this a layer whose level has lost its pegbar, position or transpose would keep the
    // flag and go on using the old values.
    layer->layer_flags &= ~(kLayerPegbar | kLayerPosition3d | kLayerTranspose | kLayerKeepScale);
    column_layer_geometry_setup(context, layer);
  }
}
