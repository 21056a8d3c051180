// The passes of one entry of a frame: a single walk of its layers, or a walk for each Cross
// group of the frame whose results are laid over one another, and for a group with Multi cells
// its exposures averaged. Each walk goes through the compositor's 8-bit layer walk or the
// 16-bit renderer's slot.
#pragma once
#include "compositor/frame_walk.h"

// Composes one active entry into the walk's target: one walk, or one walk for each Cross group
// of the frame (the first into the target, each further one into a group target laid over
// it), each group with Multi cells averaged over its exposures. Through the 16-bit renderer's
// slot when one is installed. Answers 0, 1000 (the context is marked) or 41487 when aborted.
Status entry_passes_compose(FrameWalk* walk, CompositorEntry* entry);
// One walk of the entry (or of its running group pass) into the walk's target. Answers as
// entry_passes_compose.
Status entry_walk_once(FrameWalk* walk, CompositorEntry* entry);
