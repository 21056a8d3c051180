// Stepping by drawing: the frame where the next or the previous run of cells of a layer's
// exposure column begins, for the player's "next drawing" and "previous drawing" steps.
#pragma once
#include <cstdint>

struct ColumnLayer;

// The frame a step by drawing from `current` reaches on the layer's column, in the frames of its
// entry's output, within the range [first, end). Forwards: the first frame of the next run (the
// first frame of the range after the last run or past the end). Backwards: the first frame of the
// previous run, not before the first frame of the range (the last frame of the range when the
// current run reaches back to the range's start). Answers `current` when the layer has no column.
uint32_t drawing_step_frame(const ColumnLayer* layer, uint32_t current, int32_t direction,
                            uint32_t first, uint32_t end);
