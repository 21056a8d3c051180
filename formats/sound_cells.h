// The sound cells of a compositor entry list over a stretch of the output timeline, as the
// soundtrack and MohoSwitch writers read them for the markers of the sounds: which sound item
// each exposure run names, where on the output timeline the run begins, and at which sample of
// the sound it starts playing.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

// A run of one sound cell, clipped to the stretch asked for; positions in 1/256 frames.
struct SoundCellRun {
  AttributeRecord* item;   // the sound item's head record
  uint32_t code;           // the resolved cell code
  uint64_t run_start;      // output position at which the run (and so the sound) begins
  uint64_t from, to;       // the part of the run inside the stretch
};

using SoundCellVisit = void (*)(const SoundCellRun& run, void* data);

// Calls visit for each sound run of every shown layer of every entry overlapping the output
// positions [from, to) (1/256 frames), in entry and layer order.
void sound_cells_walk(CompositorEntry* list, uint64_t from, uint64_t to, SoundCellVisit visit,
                      void* data);

// The sample of the sound at which a cell starts it: 0 for a cell without a start mark, a
// later start of (k - 255) frames for k = 256 and above, the position of the sound's start
// section k for k from 1 to 255 (0 without that section); k being the code's low 12 bits.
uint64_t sound_cell_offset(AttributeRecord* item, uint32_t code, uint32_t frame_rate);

// The dialogue (1), music (2) or sound-effect (3) class of a sound; 0 for none.
uint32_t sound_class_of(AttributeRecord* item);
// Whether the filter bits (4 dialogues, 8 music, 0x10 sound effects) leave the sound out.
bool sound_class_filtered(AttributeRecord* item, uint32_t filters);
