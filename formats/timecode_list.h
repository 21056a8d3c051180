// The file handler 'TCRL': a text file listing the entries of an output timeline with their
// first and last frame as timecodes, frame numbers or both, and optionally the in-point range
// each takes from its x-sheet. Saves only; the whole file is written in one step.
#pragma once
#include <cstdint>
#include <string>

#include "files/file_handler.h"

constexpr uint32_t kTimecodeListCapabilities = 0x30628400;
// Request flags choosing the columns, and the clapper option's default.
constexpr uint32_t kTimecodeRequestRanges = 0x400;
constexpr uint32_t kTimecodeRequestNumbers = 0x8000;
constexpr uint32_t kTimecodeRequestClappers = 0x20000000;
constexpr uint32_t kTimecodeEntryList = 0x20000;

// Mode bits.
constexpr uint32_t kTimecodeNumbers = 0x1;
constexpr uint32_t kTimecodeTimes = 0x2;
constexpr uint32_t kTimecodeRanges = 0x4;
constexpr uint32_t kTimecodeClappers = 0x80;

struct CompositorEntry;

struct TimecodeListState {
  int32_t fd;
  uint32_t mode;
  CompositorEntry* entries;
  int64_t offset;      // frames added to every timecode
  std::string start;   // the transfer's name pattern, the start timecode
};

extern const FileHandler kTimecodeListHandler;

int32_t timecode_list_probe(FileTransfer* transfer);
Status timecode_list_create(FileTransfer* transfer);
Status timecode_list_write(FileTransfer* transfer);
Status timecode_list_destroy(FileTransfer* transfer);
// The whole text of the list (the date line given).
std::string timecode_list_text(TimecodeListState* state, const std::string& date_line);
// "hh:mm:ss:ff " of frame f at rate (frames per second x 256).
std::string timecode_text(int64_t frame, uint32_t rate);
// The frames of the first "<" digits... ">" group of a text: the last number frames, the
// others hours, minutes and seconds; 0 without such a group.
int64_t pattern_frames(const char* text, uint32_t rate);
