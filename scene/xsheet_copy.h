// Two helpers of the scene dialogs: the duplicate of an x-sheet (its levels sharing the source's
// exposure columns or holding copies of them) and the frame range of an x-sheet or a scene.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct SceneRecord;
struct XsheetRecord;

// 0, or 1000 without memory (nothing is left behind).
Status xsheet_duplicate(XsheetRecord* source, const char* name, XsheetRecord* after, int share);
// A number of frames; with offset_out the range starts after the first-frame offset given there.
uint32_t xsheet_frame_range(SceneRecord* scene, XsheetRecord* xsheet, uint32_t* offset_out);
