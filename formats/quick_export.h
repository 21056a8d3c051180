// Quick export of x-sheet frames: the level windows' direct export of an x-sheet's frame range
// to numbered BMP, Targa or JPEG files ("a0000001.bmp" ...), one file for every frame, held
// pictures included, with a list file holding only the sequence header and the soundtrack as
// "sndtrack.wav" beside them. The list is written at once; the frames are written in the
// background, a frame a step of the file engine, with its progress window, whose Stop ends the
// export with the frames written so far and no soundtrack. The soundtrack follows frames that
// ended well. Failures are told in message windows.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/scene_record.h"

// Format: low 7 bits 1 Targa, 2 JPEG, anything else BMP; bit 7 set: no soundtrack. first_frame
// is 0-based, end_frame exclusive (0: to the end of the x-sheet). Returns once the export runs
// (or has been refused).
void xsheet_export_frames(XsheetRecord* xsheet, const char* path, uint32_t format,
                          uint32_t first_frame, uint32_t end_frame);
// The frame callback of the export's compositor output: message 1 writes the composed picture
// into its frame file in the export's format (the frames it is held for follow, a step each);
// other messages answer 0.
Status quick_export_frame(void* writer, int32_t message, int64_t value);
