// An x-sheet's playback format: its own ('A', 6) attribute overrides the movie's values. Six
// big-endian words: width, height, field aspect, play speed (frames per second x 256) and the
// two play interval values, each 0 when not overridden; a record shorter than 16 bytes counts
// as absent, one shorter than 24 bytes has no play interval. Everything that needs an x-sheet's
// frame rate or picture format asks here; the movie's values and then fixed defaults fill in.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct XsheetRecord;

constexpr uint32_t kDefaultFrameRate = 6400;  // 25 frames per second
constexpr uint32_t kDefaultFrameWidth = 768;
constexpr uint32_t kDefaultFrameHeight = 576;
constexpr uint32_t kDefaultFrameAspect = 37449;  // 4:3

// The six values in host order, in the attribute's order.
struct FrameFormat {
  uint32_t width;
  uint32_t height;
  uint32_t aspect;
  uint32_t speed;
  uint32_t interval_first;
  uint32_t interval_second;
};

// Bits of xsheet_format_get's answer: which values the x-sheet's attribute gives.
constexpr int32_t kFormatSpeed = 0x01;
constexpr int32_t kFormatAspect = 0x02;
constexpr int32_t kFormatWidth = 0x04;
constexpr int32_t kFormatHeight = 0x08;
constexpr int32_t kFormatIntervalFirst = 0x10;
constexpr int32_t kFormatIntervalSecond = 0x20;
constexpr int32_t kFormatOverrideMask = 0x3F;

// The x-sheet's frame rate x 256: the attribute's speed when present and not 0, else the
// speed of its scene's movie, else 6400 without a movie.
uint32_t xsheet_frame_rate(XsheetRecord* xsheet);
// Fills the format: each value the attribute gives (not 0), the others from the scene's movie
// or the defaults; the interval is 0 unless the attribute gives it. Answers 0 without the
// attribute, else a negative value whose low byte is 0x80 plus the kFormat bits taken from it.
int32_t xsheet_format_get(XsheetRecord* xsheet, FrameFormat* format);
// Stores the six values: all 0 removes the attribute (message 34), otherwise the values that
// differ are written (message 2 when any did). 0, or 1000 when a new record cannot be had (the
// old one then stays).
Status xsheet_format_set(XsheetRecord* xsheet, const FrameFormat* format);
