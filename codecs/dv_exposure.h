// Exposure of imported DV frames in an x-sheet: how many cells each stream frame covers when
// the stream's rate (25 or 30 frames a second) is converted to the x-sheet's rate.
#pragma once
#include <cstdint>

// The x-sheet cells of the next stream frame. `xsheet_rate` is frames a second x 256;
// `remainder` (x256) carries the fraction from frame to frame and starts at 0. A frame may
// cover no cell (it is stored but not exposed) or several.
uint32_t dv_exposure_cells(uint32_t* remainder, uint32_t xsheet_rate, bool is625);
