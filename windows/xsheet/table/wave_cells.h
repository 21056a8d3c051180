// What a sound run shows in the table's cells: the peaks of each pixel row of a frame's sound
// (the lowest and highest sample of each channel over the samples that row stands for) and the
// markers that fall on the frame. A table keeps three cache slots of sound items so that the
// rows painted one after another neither re-find the item's sound blocks nor walk its markers
// from the start; what the slots hold never changes the answer.
#pragma once
#include <cstdint>

#include "scene/attribute_chain.h"
#include "windows/xsheet/table/xsheet_table.h"

constexpr int32_t kWaveMaxRows = 512;
constexpr int32_t kWaveMarkerText = 50;   // bytes of a marker text shown
constexpr int32_t kWaveMaxMarkers = 4;    // marker texts gathered for one row

struct WaveRow {
  int32_t rows;       // pixel rows filled
  int32_t channels;   // 1 or 2; 0 when the frame has no sound
  int64_t low[2][kWaveMaxRows];
  int64_t high[2][kWaveMaxRows];
  int32_t marker_count;
  char markers[kWaveMaxMarkers][kWaveMarkerText + 1];
};

// The slot a run's item uses: the one holding its cell code, else the one whose reached marker
// lies earliest (the later one on a tie), reset to the item.
WaveCacheSlot* wave_slot_take(XsheetTable* table, uint32_t cell_code, AttributeRecord* item);
// The sound and markers of frame `run_frame` of a run (frames from the run's start) of the item
// shown with cell_code, for `rows` pixel rows, at the frame rate (frames a second x 256).
void wave_row_compute(XsheetTable* table, WaveCacheSlot* slot, AttributeRecord* item,
                      uint32_t cell_code, uint32_t frame_rate, uint32_t run_frame, int32_t rows,
                      WaveRow* out);
