// The SubRip subtitle handler 'SRTF': writes the text markers of a sound item as subtitles, each
// on the frame holding its position at the frame rate of the x-sheet the save started from.
// Line-class markers give italic lines, other text markers plain lines; with the option "Add
// frame numbers" every frame of the sound gets an entry carrying its number. Saves only.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "scene/attribute_chain.h"

constexpr uint32_t kSrtCapabilities = 0x006000a0;
constexpr uint32_t kSrtTextSlot = 100;

struct SrtState {
  int32_t fd;
  AttributeRecord* item;
  uint32_t frame_rate;   // frames per second x 256
  uint32_t sample_rate;
  int32_t entry;         // number of the next entry, from 1
  int32_t frame;         // -1 without frame numbers; else the next frame to give an entry
  double spf;            // samples per frame
  int64_t quarter;       // a quarter frame in samples, truncated
  char current[kSrtTextSlot];
  char plain[kSrtTextSlot];
  char italic[kSrtTextSlot];
};

int32_t srt_probe(FileTransfer* transfer);
Status srt_create(FileTransfer* transfer);
Status srt_write(FileTransfer* transfer);
Status srt_destroy(FileTransfer* transfer);
// One entry with times in samples; counts the entry number up. Nothing without a text and a
// frame index (-1 for none). 0, or 1008 when the write fails.
Status srt_write_entry(SrtState* state, const char* plain, const char* italic, uint64_t start,
                       uint64_t end, int32_t frame_index);
const FileHandler* srt_handler();
// The option record of the handler (its one toggle "Add frame numbers"), set up by the audio
// module.
HandlerOptions* srt_options();
