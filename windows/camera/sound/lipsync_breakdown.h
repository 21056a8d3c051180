// The lip-sync breakdown of a sound item and its editing: named base points ('*' 1..255) that
// cut the dialogue into takes, phoneme and word markers ('U') on the samples, the block with its
// alignment to samples, frames or seconds, and the undo steps every edit records in the scene's
// undo journal under the item's id, with the Undo that reverts them.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"
#include "scene/attribute_chain.h"
#include "windows/camera/sound/sound_mode_state.h"

// Undo steps of sound items.
constexpr uint32_t kSoundStepChain = 1;
constexpr uint32_t kSoundStepBaseChanged = 513;
constexpr uint32_t kSoundStepBaseCreated = 514;
constexpr uint32_t kSoundStepMarkersChanged = 515;
constexpr uint32_t kSoundStepMarkerAdded = 516;

constexpr uint32_t kTextTooManyBases = 0x10005C;
constexpr uint32_t kTextUnnamed = 32;
constexpr uint32_t kBaseNameBytes = 64;

// The nine built-in phonemes of coded markers, by code.
const char* phoneme_code_name(uint32_t code);

// The head record of the shown item when it is a sound, else none.
AttributeRecord* sound_shown_item(SoundModeState* state);
// A base point of the chain: its record, or none.
AttributeRecord* sound_base_find(AttributeRecord* item, uint32_t index);
const char* sound_base_name(AttributeRecord* base);
// The lowest index from 1 that no base point uses; 0 when all 255 are taken.
uint32_t sound_base_free_index(AttributeRecord* item);

// The block from the typed fields, or the block itself aligned to the alignment's unit; the
// fields and the block pixels follow. 0, or 41487 when the block pixels did not change; changed
// (when given) covers the old and new block pixels, from the inner area's left, over rows 0..1.
Status sound_block_align(SoundModeState* state, Rect* changed);
// The Block start and Block length fields in the unit of the alignment.
void sound_block_fields(const SoundModeState* state, uint32_t* start, uint32_t* length);
// The block by pointer: a press at a sample, then drags to samples.
void sound_block_press(SoundModeState* state, uint32_t sample);
void sound_block_drag(SoundModeState* state, uint32_t sample);
// The range an operation works on: the block, or the whole sound when the block is empty.
void sound_block_range(const SoundModeState* state, uint32_t* from, uint32_t* to);

// New base at the block's start (or end, right): 0; 8 without a non-empty block or an item;
// 9 when all 255 indices are taken (the user is told once); 1000 no memory.
Status sound_base_new(SoundModeState* state, bool right);
Status sound_base_rename(SoundModeState* state);
Status sound_base_remove(SoundModeState* state);
// Selects a base point (-1 none): its name into the field and its position as the frames' origin.
void sound_base_select(SoundModeState* state, int32_t index);
// The block between the base points around it; 41487 when it did not change.
Status sound_block_fit(SoundModeState* state);
// Moves a base point, recording its old place on the first move of a drag.
void base_move(SoundModeState* state, uint32_t index, uint32_t position);
// Where a base flag dragged to sample c lands under the alignment.
uint32_t sound_base_drag_target(const SoundModeState* state, uint32_t c);

// Sets the marker of the flags' class at the position, recording the step that reverts it.
// Answers the marker (or the item when one was deleted), none when nothing changed; changed
// (when given) tells whether the item changed.
AttributeRecord* marker_set_with_undo(SoundModeState* state, AttributeRecord* item,
                                      AttributeRecord* hint, AttributeRecord* predecessor,
                                      uint32_t position, const char* text, uint8_t flags,
                                      bool* changed);
// One step holding every marker in [from, to) with (flags & mask) == value; none when none.
void marker_undo_record(SoundModeState* state, AttributeRecord* item, uint32_t from, uint32_t to,
                        uint8_t mask, uint8_t value);
// Clear lip-sync: entry 0 the button, 1 phonemes and words, 2 phonemes only, 3 words only;
// alt keeps it to coded phonemes. 41487 when something was deleted, else 0.
Status sound_lipsync_clear(SoundModeState* state, uint32_t entry, bool alt);
// Reverts the newest step of the shown item: 0, 8 when there was none to revert.
Status sound_undo(SoundModeState* state);

// Records a step under the shown item (values and an optional data block to copy in).
void sound_step_record(SoundModeState* state, uint32_t step, uint32_t v1, uint32_t v2, uint32_t v3,
                       const void* data, uint32_t length);
// Tells the scene that the shown item's contents changed.
void sound_item_changed(SoundModeState* state);
