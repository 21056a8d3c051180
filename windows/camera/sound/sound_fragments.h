// The spans new sound items are cut from: the lines of a timecode list (a name, then a start
// and an end timecode), the base points of a sound, and the rate factor of the play speed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/attribute_chain.h"

constexpr size_t kTimecodeLineMax = 100;  // a line this long ends the list

struct FragmentSpan {
  uint32_t from, to;  // samples, or frames from a timecode line
  std::string name;
};

// One line of a timecode list (without its line end) at a frame rate (frames a second x 256):
// true with the span in frames [from, to) and the name; false for a comment, a short line, a
// line without two timecodes or a name, or a name that is no single path component.
bool timecode_line_parse(const char* line, size_t length, uint32_t frame_rate, FragmentSpan* span);
// Every span of a timecode list's text in samples, cut to [0, range_end) (the range's start does
// not limit them; empty spans are dropped).
std::vector<FragmentSpan> timecode_list_spans(const char* text, size_t length, uint32_t frame_rate,
                                              uint32_t sample_rate, uint32_t range_end);
// The samples that frames last: frames x 256 x sample rate / frame rate, in 64 bits.
uint64_t sound_frames_to_samples(uint64_t frames, uint32_t sample_rate, uint32_t frame_rate);
// The fragments of [from, to) at the base points that lie in it, each named by its base point.
std::vector<FragmentSpan> base_point_spans(AttributeRecord* item, uint32_t from, uint32_t to);
// The 16.16 rate factor copies take at a play speed value (0..252): exactly 1.0 at 126.
uint32_t sound_speed_copy_factor(uint32_t speed);
