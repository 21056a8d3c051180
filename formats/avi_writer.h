// The AVI movie writer 'AVIA': a scene, an x-sheet or a caller's entry list exported as a RIFF
// AVI file with one video stream of 8-bit palette pictures coded as Microsoft RLE8 ('mrle') and,
// when the frames carry any audible sound, one PCM stream at 22,050 Hz. A first pass counts the
// colours of every picture for the palette (or gives up for the generic ramp palette); a second
// pass codes each picture, key or delta, and keeps it as a chunk in memory, or in an unlinked
// temporary file once the memory limit is passed; the last pass writes headers, chunks and the
// index in bounded pieces.
#pragma once
#include <cstdint>

#include "codecs/timeline_source.h"
#include "compositor/compositor_context.h"
#include "files/file_handler.h"
#include "formats/dib_packing.h"
#include "image/colour_reduction.h"

constexpr uint32_t kAviCapabilities = 0xfa63f803;
constexpr uint32_t kAviSoundRate = 22050;

// Phases.
constexpr uint32_t kAviCensus = 0;
constexpr uint32_t kAviCodeCensus = 1;
constexpr uint32_t kAviCodeRamp = 2;
constexpr uint32_t kAviWrite = 3;
constexpr uint32_t kAviRestart = 4;

// Writer flags.
constexpr uint32_t kAviClapper = 0x1;
constexpr uint32_t kAviDither = 0x2;
constexpr uint32_t kAviTempFile = 0x4;
constexpr uint32_t kAviInterframe = 0x8;
constexpr uint32_t kAviRepeatHeld = 0x10;
constexpr uint32_t kAviPreview = 0x40;
constexpr uint32_t kAviStereo = 0x80;
constexpr uint32_t kAvi16Bit = 0x100;

// Chunk marks.
constexpr uint32_t kAviSizeMask = 0x3FFFFFFF;
constexpr uint32_t kAviInTemp = 0x80000000;  // video: the data lies in the temporary file
constexpr uint32_t kAviDelta = 0x40000000;   // video: a delta picture
constexpr uint32_t kAviSilent = 0x80000000;  // sound: the span is silent

// The largest RIFF size: the size fields are 32 bits, so a movie that would pass it is refused
// before anything of it is written.
constexpr uint64_t kAviRiffLimit = 0xFFFFFFFF;

struct AviChunk {
  AviChunk* next;
  uint32_t marks;   // size and marks
  uint32_t slot;    // video: the frame composed; sound: the slot before whose picture it goes
  uint64_t offset;  // data in the temporary file
  uint8_t data[];
};

struct AviWriter {
  uint32_t phase;
  int32_t fd;
  TimelineSource source;
  CompositorContext context;
  ColourCensus census;
  bool census_live, census_full;
  uint64_t colour_limit;
  AviChunk* sound_head;
  AviChunk** sound_tail;
  bool sound_dropped;
  uint64_t sound_bytes;       // chunk heads and pads included
  bool sound_audible;         // some span was not silent
  uint64_t sound_data;        // sample bytes
  AviChunk* video_head;
  AviChunk** video_tail;
  uint64_t movi_size;
  AviChunk* next_sound;       // writing: the next record of each list
  AviChunk* next_video;
  AviChunk* last_video;       // the picture written last, kept for repeats
  bool last_video_owned;      // it was read back from the temporary file
  uint8_t* index;
  uint32_t index_used, index_size;
  uint32_t sound_chunks;
  uint32_t first_frame, frame_count, end_frame;
  uint32_t running;           // coding: sound position after the last span; writing: offset
  uint32_t window_start, largest_second, second_bytes;
  uint32_t key_countdown, quality, flags;
  int64_t lead;
  uint32_t lead_frames;
  uint32_t slot;              // writing: the frame slot reached
  uint32_t frame_rate;        // frames per second x 256
  int32_t temp_fd;
  bool temp_full;             // a write to the temporary file failed: no more pictures go there
  uint64_t temp_length;
  uint64_t memory_limit;
  DibImage dib;
  uint8_t* previous;
  uint8_t* coded;
  uint64_t coded_capacity;
  int32_t width, height;
  uint32_t palette[256];
  uint8_t cube[4096];
};

extern const FileHandler kAviHandler;

int32_t avi_probe(FileTransfer* transfer);
Status avi_create(FileTransfer* transfer);
Status avi_write(FileTransfer* transfer);
Status avi_destroy(FileTransfer* transfer);
Status avi_preview(FileTransfer* transfer, uint32_t* pixels, int32_t width, int32_t height,
                   uint32_t aspect, int32_t frame);
// The output device's control operation: counts or codes each composed picture.
Status avi_frame_sink(void* writer, int32_t message, int64_t value);
// The temporary file of coded pictures: with create, makes it (mode 0600, already unlinked)
// and keeps its descriptor in the writer; without, answers the kept descriptor for reading
// back. -1 when there is none.
int32_t avi_temp_file_open(AviWriter* writer, bool create);
// The sound source's fill callback.
void avi_sound_sink(SoundSource* source, int64_t count);
// Stores a coded picture; 0 or 1000.
Status avi_picture_store(AviWriter* writer, const uint8_t* bytes, uint32_t size, uint32_t marks,
                         uint32_t hold);
// Codes a mapped picture (w x h words, low byte the index) as an RLE8 delta against the
// previous picture (w x h bytes) at quality q; answers the bytes written into out, whose
// capacity is avi_delta_capacity(w, h).
uint64_t avi_delta_code(const uint32_t* picture, const uint8_t* previous, int32_t w, int32_t h,
                        uint32_t q, uint8_t* out);
uint64_t avi_delta_capacity(int32_t w, int32_t h);
