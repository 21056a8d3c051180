// Markers pin texts or plain flags to sample positions of a sound item: 'U' records in the
// item's chain in ascending order of position, whose subtag is the marker's flag byte. Also the
// conversion between sample positions and x-sheet frames.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/attribute_chain.h"

constexpr uint8_t kMarkerLine = 0x80;    // a word of the line class, gathered into a text line
constexpr uint8_t kMarkerNoText = 0x40;  // the marker holds only its position

// Sets, replaces or (with an empty text) deletes the marker of the flags' class at a position.
// Answers the marker record; the item when a marker was deleted; null when memory ran out or a
// new text marker was asked for without a text. hint and start are optional records of the
// chain where the search may begin.
AttributeRecord* sound_marker_set(AttributeRecord* item, AttributeRecord* hint,
                                  AttributeRecord* start, uint32_t position, const char* text,
                                  uint8_t flags);
// Deletes the markers with (flags & mask) == value at positions from..to (exclusive). 41487
// when any was deleted, else 0.
Status sound_markers_delete(AttributeRecord* item, uint32_t from, uint32_t to, uint8_t mask,
                            uint8_t value);
// Gathers the words of the line-class markers from the first record on into buffer, joining a
// word that ends in a hyphen to the next one of the same letter case with the joiner. Answers
// the marker at which it stopped (at up_to, or the word that did not fit), null at the end.
AttributeRecord* sound_marker_text(AttributeRecord* first, char* buffer, uint32_t up_to,
                                   uint32_t capacity, const char* joiner, const char* overflow);

// The position of a marker record (0 for one too short to hold one) and its text (empty when it
// holds none or its text is not terminated inside the record).
uint32_t sound_marker_position(AttributeRecord* record);
const char* sound_marker_text_of(AttributeRecord* record);

struct XsheetRecord;
// The frame of a sample position at the x-sheet's frame rate (out_frames), and the samples that
// `frames` frames last (answered; 0 when frames is 0). Without an x-sheet or a sample rate the
// position passes unchanged and 0 is answered.
uint32_t sound_sample_to_frame(uint32_t samples, uint32_t sample_rate, XsheetRecord* xsheet,
                               uint32_t* out_frames, uint32_t frames);
