// The levels outside a group that the group's levels depend on: masks and focus maps over the
// group's pictures, movers and morphs acting on them, the effects and sounds that reach them,
// followed from level to level until nothing more joins. The level groups dialog selects the
// answer with "Select dependencies".
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct XsheetRecord;

// Mark bits of one level during a run.
constexpr uint8_t kClosureMember = 0x01, kClosureComposing = 0x02, kClosurePicture = 0x04,
                  kClosureFocus = 0x08, kClosureMorph = 0x10, kClosureSound = 0x20,
                  kClosureUnfocusHit = 0x40, kClosureEffectHit = 0x80;

// Sets bit i of `bits` (32 levels a word, bit 0 of word 0 first) for each level i, in x-sheet
// order, that group `group` (1-127) depends on; other bits are left as they are. 0, or 1000
// when an x-sheet of more than 8,192 levels finds no memory for its marks (nothing is set).
Status level_groups_dependencies(XsheetRecord* xsheet, uint32_t group, uint32_t* bits);
