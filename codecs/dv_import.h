// DV import into the x-sheet: each completed frame becomes a picture object of the scene,
// exposed in the picture level "V" at the x-sheet's rate, and its sound goes to the sound
// store; the levels of one import and the folder that holds its objects are made here.
#pragma once
#include "codecs/dv_transfer.h"

// Completes the current frame when it holds decoded data (else nothing): 0, or 1000 when an
// object, a picture, a cell run or a sound chunk cannot be made.
Status dv_frame_complete(DvTransfer* transfer);
// The end of a read: the frame in progress completed, the sound finished, progress 255.
// Answers the first failure of the import, else 0.
Status dv_import_finish(FileTransfer* file, DvTransfer* transfer);
// The parser's frame callback of an import.
void dv_frame_done(DvState* state);
// A level of the import: kind 0 the picture level "V", 1 or 2 the sound level of channel pair
// 0 or 1. The first level also makes the import's folder "DV" at the scene's root. Answers 0,
// 1004 without a scene, or 1000.
Status dv_level_new(DvTransfer* transfer, ColumnCursor* cursor, int kind);
// Aspect fraction of stored DV pictures.
constexpr uint32_t kDvAspectWide = 41943;
