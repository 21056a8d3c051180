// Frame notes: short texts on frames of an exposure column, kept in the column's attribute
// ('A', 2): a big-endian count n, n ascending frames, then n zero-terminated texts in frame
// order. When frames are inserted or removed, the notes follow their frames at the next commit;
// notes that land on one frame are joined.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

struct ExposureColumn;

// Sets the note of a frame; an empty text or none removes it.
void level_frame_note_set(ExposureColumn* column, const char* text, uint32_t frame);
// Moves the notes after the column's change window by the frames inserted minus removed;
// answers whether a note moved.
bool frame_notes_follow(ExposureColumn* column);
// The data bytes of the column's notes attribute, none without notes; frame_notes_data_put puts
// such bytes back in place of the notes the column has then (none: its notes go).
std::vector<uint8_t> frame_notes_data(ExposureColumn* column);
void frame_notes_data_put(ExposureColumn* column, const std::vector<uint8_t>& data);
// The note of a frame, or null.
const char* level_frame_note(ExposureColumn* column, uint32_t frame);
// The notes on frames first .. first + count - 1 in frame order, as (frame, text) with the texts
// in the column's attribute; none when the column has no notes or their data is damaged.
std::vector<std::pair<int64_t, const char*>> frame_notes_within(ExposureColumn* column, int64_t first,
                                                                int64_t count);
