// The tip of a sound item in an item list: its kind, length in frames and sample rate, the frame
// offset of the hovered cell and the first line of marker words from where the cell starts
// playing. While the tip is up the sound plays from that position; taking the tip down stops it.
#pragma once
#include <cstddef>
#include <cstdint>

struct AttributeRecord;
struct WindowRecord;
struct XsheetRecord;

// The sample at which a cell of the sound starts playing. A negative cell code selects with its
// low 12 bits: 0 the beginning, 1 to 255 the numbered cue, above 255 that many frames less 255
// past the frame offset; other codes add the frames of their high byte and select the cue of
// their low byte. A missing cue counts as the beginning.
uint32_t sound_cell_start(AttributeRecord* item, XsheetRecord* xsheet, int32_t cell_code,
                          uint32_t frame_offset);
// The tip text; false (empty text) when the item has no sound header.
bool sound_tip_text(AttributeRecord* item, XsheetRecord* xsheet, uint32_t frame_offset,
                    uint32_t start, char* out, size_t size);
// Shows the tip at a point of the window and, unless a playback or rendering runs, starts the
// preview from the cell's start with the tip's painter taking over (sound_tip_handler). False
// when the item has no tip. text must outlive the tip (the window paints it from there).
bool sound_tip_show(WindowRecord* window, XsheetRecord* xsheet, AttributeRecord* item,
                    uint32_t frame_offset, int32_t cell_code, char* text, size_t size, int32_t x,
                    int32_t y);
// The painter of a sound tip: paints the tip while it is up; when it is taken down it stops the
// preview and repaints the area the tip covered.
int sound_tip_handler(WindowRecord* window);
