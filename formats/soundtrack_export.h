// Soundtrack export: the handlers 'WAVT' and 'TKDT' mix the sound of a scene, an x-sheet or a
// compositor entry list over a frame range through the frame compositor, with no pictures made.
// WAVT writes a RIFF WAVE file of PCM samples (8-bit unsigned or 16-bit signed, mono or stereo,
// optionally led in by a second or a clapper frame of silence); TKDT builds a sound item in
// memory, carrying over the markers and start sections of the mixed sounds, and saves it as a
// native picture data file through the generic save.
#pragma once
#include <cstddef>
#include <cstdint>

#include "codecs/timeline_source.h"
#include "compositor/compositor_context.h"
#include "files/file_handler.h"

constexpr uint32_t kWavtCapabilities = 0xb66a5803;
constexpr uint32_t kTkdtCapabilities = 0x966a1803;
constexpr uint32_t kWavHeadSize = 44;

// State flags.
constexpr uint32_t kTrackHeadWritten = 0x2;
constexpr uint32_t kTrackStereo = 0x4;
constexpr uint32_t kTrack16Bits = 0x8;
// Export flags (WAVT).
constexpr uint32_t kTrackLeadSecond = 0x1;
constexpr uint32_t kTrackLeadClapper = 0x2;

struct SoundtrackState {
  int32_t fd;
  bool tkd;
  TimelineSource source;
  uint32_t flags;
  uint32_t export_flags;
  uint32_t class_filters;  // 4 dialogues, 8 music, 0x10 sound effects left out
  uint32_t sample_rate;
  uint32_t bits;
  uint32_t frame_rate;     // frames per second x 256
  uint32_t first_frame, frame_count;
  uint32_t pad;            // WAVT: the pad byte still owed
  uint64_t owed;           // WAVT: data bytes still owed; TKDT: samples still owed
  uint8_t* buffer;
  size_t capacity;
  Status failure;          // a callback's failure, answered by the next run
  CompositorContext context;
  // TKDT: the sound item built, its head record's handle, the samples delivered so far and the
  // next free start-section number.
  MemHandle item_handle;
  uint64_t delivered;
  uint32_t next_section;
};

extern const FileHandler kWavtHandler;
extern const FileHandler kTkdtHandler;

int32_t wavt_probe(FileTransfer* transfer);
int32_t tkdt_probe(FileTransfer* transfer);
Status wavt_create(FileTransfer* transfer);
Status tkdt_create(FileTransfer* transfer);
Status wav_export_run(FileTransfer* transfer);
Status tkd_export_run(FileTransfer* transfer);
Status wavt_destroy(FileTransfer* transfer);
Status tkdt_destroy(FileTransfer* transfer);
// The sound callbacks, installed in the context's sound source.
void wav_export_samples(SoundSource* source, int64_t count);
void tkd_export_samples(SoundSource* source, int64_t count);
// The picture callback: no pictures are made.
Status soundtrack_frame_none(CompositorContext* context);
// Samples of `frames` frames at the rates, exactly (64-bit).
uint64_t soundtrack_samples(uint64_t frames, uint32_t sample_rate, uint32_t frame_rate);
