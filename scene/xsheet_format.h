// An x-sheet's playback format: its own ('A', 6) attribute overrides the movie's values. Six
// big-endian words: width, height, field aspect, play speed (frames per second x 256) and the
// two play interval values; a record shorter than 16 bytes counts as absent.
#pragma once
#include <cstdint>

struct XsheetRecord;

constexpr uint32_t kDefaultFrameRate = 6400;  // 25 frames per second

// The x-sheet's frame rate x 256: the attribute's speed when present and not 0, else the
// speed of its scene's movie (which may be 0), else 6400 without a movie.
uint32_t xsheet_frame_rate(XsheetRecord* xsheet);

struct XsheetFormat {
  uint32_t width;
  uint32_t height;
  uint32_t aspect;  // field aspect fraction, width / (width + height) x 65536
  uint32_t frame_rate;
  uint32_t interval[2];
};

// The x-sheet's playback format; a value the x-sheet does not give is the movie's (0 while
// the movie record carries no format).
void xsheet_format_get(XsheetRecord* xsheet, XsheetFormat* format);
