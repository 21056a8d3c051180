// Printing a sound item as a breakdown sheet: pages of columns of consecutive frames, each frame
// a cell with its number, a small picture of its waveform (one half of the frame on each of the
// cell's two lines) and the texts of its markers. Through the printer output, as PostScript or
// plain text.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/attribute_chain.h"

struct PrintRequest;

// first and last sample: the range to print (a last sample of 0, or one beyond the sound, means
// its end); origin: the sample counted as the start of frame 0 for the frame range; frame_rate:
// frames per second x 256; title: printed at the head of every page (null: the item's name).
// 0, also when there is nothing to print; printer_open's status when the output did not open
// (nothing printed), printer_close's when the job could not be written whole.
Status sound_waveform_print(PrintRequest* settings, AttributeRecord* item, uint32_t first_sample,
                            uint32_t last_sample, uint32_t origin, uint32_t frame_rate,
                            uint32_t open_flags, const char* title);
