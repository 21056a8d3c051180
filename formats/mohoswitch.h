// MohoSwitch data files: lip-sync timing for the switch layers of another animation program.
// After the head line "MohoSwitch1" each line gives a frame number (from 1) and the text shown
// from that frame on, written only where the text changes; "_" marks a frame whose text became
// empty. The texts are the text markers of sound items. 'MSWT' writes the file from the sounds
// exposed over a scene, an x-sheet or an entry list; 'MOSW' reads a file into markers on a
// silent sound item and writes the file from one sound item.
#pragma once
#include <cstddef>
#include <cstdint>

#include "codecs/timeline_source.h"
#include "compositor/compositor_context.h"
#include "files/file_handler.h"

constexpr uint32_t kMswtCapabilities = 0x966a0003;
constexpr uint32_t kMoswCapabilities = 0x007010a0;
constexpr char kMohoHead[] = "MohoSwitch1";
constexpr int kMohoSlots = 1000;        // frames of one step
constexpr int kMohoSlotBytes = 16;      // a frame's text: at most 15 bytes and its end
constexpr int kMohoLineBuffer = 16000;  // bytes of the file held while reading
constexpr int kMohoLinesPerStep = 500;
constexpr int kMohoTextMax = 29;        // bytes of a text read
constexpr uint32_t kMohoHeadLimit = 100000;

// State flags.
constexpr uint32_t kMohoReading = 0x1;
constexpr uint32_t kMohoHeadDone = 0x2;
constexpr uint32_t kMohoSkipDialogue = 0x4;
constexpr uint32_t kMohoSkipMusic = 0x8;
constexpr uint32_t kMohoSkipEffects = 0x10;

struct MohoSwitchState {
  int32_t fd;
  uint32_t flags;
  uint32_t first_frame, frame_count;
  uint32_t written;     // frames written so far
  uint32_t frame_rate;  // frames per second x 256
  AttributeRecord* item;  // MOSW: the sound item
  char slots[kMohoSlots][kMohoSlotBytes];
  char last_text[kMohoSlotBytes];
  uint32_t last_length;   // 127 before the first line, so that the first frame is written
  // Reading: the line buffer, its filled and read extents, the end of the file, the last
  // frame index used and the text of the last line.
  char buffer[kMohoLineBuffer];
  uint32_t filled, read;
  bool at_end;
  int64_t last_index;
  char previous[kMohoTextMax + 1];
  // MSWT: the source and the context that builds its layers.
  TimelineSource source;
  bool context_live;
  CompositorContext context;
};

extern const FileHandler kMswtHandler;
extern const FileHandler kMoswHandler;

int32_t mohoswitch_writer_probe(FileTransfer* transfer);
Status mohoswitch_writer_create(FileTransfer* transfer);
Status mohoswitch_write(FileTransfer* transfer);
Status mohoswitch_writer_destroy(FileTransfer* transfer);

int32_t mohoswitch_probe(FileTransfer* transfer);
Status mohoswitch_create(FileTransfer* transfer);
Status mohoswitch_read(FileTransfer* transfer);
Status mohoswitch_destroy(FileTransfer* transfer);

// Adds the texts of the sound's text markers to the slots from first_slot on: count frames of
// the sound from start_frame (frames of the sound as the cell plays it).
void mohoswitch_markers_collect(MohoSwitchState* state, AttributeRecord* item, uint32_t code,
                                uint32_t first_slot, uint32_t start_frame, uint32_t count);
// Writes the lines of count slots, numbered first_number + 1 on; 0 or 1008.
Status mohoswitch_lines_emit(MohoSwitchState* state, uint32_t first_number, uint32_t count);
// Clears the slots of a step.
void mohoswitch_slots_clear(MohoSwitchState* state, uint32_t count);
// The skip flags from the request's options (the MSWT record's slots 0 to 2).
uint32_t mohoswitch_skip_flags(const FileTransfer* transfer);
