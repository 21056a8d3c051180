// Capturing and fragmenting sound items: the block (or the whole sound) copied into a new sound
// item, or cut at the base points or by the spans of a timecode list into one item each, at the
// play speed chosen, named after the level window's item-name field. An existing item of the
// name is replaced, its old chain kept as one undo step.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/object_store.h"
#include "windows/camera/sound/sound_fragments.h"
#include "windows/camera/sound/sound_mode_state.h"

constexpr uint32_t kTextItemIsFolder = 0x100052;
constexpr uint32_t kTextFragmenting = 10818;
constexpr uint32_t kFragmentNameBytes = 500;

// The item a copy goes to: the object of the name in the context, made as a sound when missing.
// A folder refuses (the user is told, none answered); an existing item keeps its old chain as an
// undo step and is emptied. *was_sound tells whether it already was a sound.
AttributeRecord* sound_item_target(SoundModeState* state, PathContext* context, const char* name,
                                   bool* was_sound);
// Copies the block (or the whole sound) at the speed into the item named: 0; 8 with nothing to
// copy; 9 when no target could be made; 1000 no memory.
Status sound_capture(SoundModeState* state, PathContext* context, const char* name, uint32_t speed);
// Makes one item per span, each named the prefix followed by the span's name: 0, or the status
// that stopped it (items already made stay). *made counts the items made.
Status sound_fragments_make(SoundModeState* state, PathContext* context, const char* prefix,
                            const std::vector<FragmentSpan>& spans, uint32_t speed, uint32_t* made);
// How many of the spans would replace an existing item.
uint32_t sound_fragments_replacing(PathContext* context, const char* prefix,
                                   const std::vector<FragmentSpan>& spans);
// Records the whole chain of an object as one undo step under its id.
void sound_chain_step(SoundModeState* state, AttributeRecord* head);
// Rebuilds an object's chain from a whole-chain step: 0, or 1004 when its data does not add up.
Status sound_chain_restore(AttributeRecord* head, const uint32_t* values, const uint8_t* data,
                           uint32_t length);
