// The WAV file handler 'WAVE': RIFF WAVE files loaded into sound items (8-, 16-, 24- and 32-bit
// integer and 32- and 64-bit float samples, one or two channels, reduced to the 16-bit scale)
// and sound items saved as 8- or 16-bit PCM, one stored block a step, with an optional change
// of sample rate. Files come from anywhere: every size is checked, and what the reader cannot
// decode is refused rather than read as noise.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "scene/attribute_chain.h"
#include "sound/sound_item.h"

constexpr uint32_t kWavCapabilities = 0x007910a0;
constexpr uint32_t kWavRequest8Bit = 0x40000000;  // request flag: the writer makes 8-bit PCM
constexpr uint32_t kWavMaxRate = kSoundMaxRate;
constexpr uint32_t kWavHeaderSize = 44;
// Samples (both channels) read in one step: a third of a second, at least this many...
constexpr int64_t kWavMinBlock = 4096;
// ...and at most this many, so that every block stays within what the mixer and the writer
// decode at once.
constexpr int64_t kWavMaxBlock = 65536;

// mode bits of a transfer
constexpr uint32_t kWavSave = 0x1;
constexpr uint32_t kWavHeaderDone = 0x2;
constexpr uint32_t kWavStereo = 0x4;
constexpr uint32_t kWavFile16 = 0x8;
constexpr uint32_t kWavOut8 = 0x10;
constexpr uint32_t kWavUntrusted = 0x80;
constexpr uint32_t kWavFile24 = 0x100;
constexpr uint32_t kWavFile32 = 0x200;
constexpr uint32_t kWavFloat32 = 0x400;
constexpr uint32_t kWavFloat64 = 0x800;
constexpr uint32_t kWavFormatSeen = 0x1000;  // reading: a format chunk was taken
constexpr uint32_t kWavLoadDone = 0x2000;    // reading: the load completed

struct WavState {
  int32_t fd;
  int64_t position;   // reading: file offset of the next chunk header, then of the next sample byte
  int64_t file_size;  // reading: the RIFF size of the head plus 8
  int64_t skip;       // writing: pad bytes after the sample data (0 or 1)
  int64_t remaining;  // samples (both channels) still to read or write
  int64_t total;      // samples of the whole sound; untrusted data: the frames read so far
  int64_t block;      // samples (both channels) read per step
  int64_t* values;
  int64_t values_capacity;
  uint8_t* raw;
  int64_t raw_capacity;  // bytes
  uint32_t mode;
  int64_t out_rate;
  int64_t src_rate;
  int64_t rate_rest;
  AttributeRecord* cursor;      // reading: the SoundHeader record; writing: the last block written
  AttributeRecord* last_block;  // reading: the last block added
  uint8_t bits;
  uint8_t coding;
  // Reading: the item's kind byte before the load, restored when a load does not complete.
  uint8_t kind_before;
  // Writing: bytes of sample data written, and the data size the header announced.
  int64_t written;
  int64_t data_size;
};

int32_t wav_probe(FileTransfer* transfer);
Status wav_create(FileTransfer* transfer);
Status wav_load_save(FileTransfer* transfer);
Status wav_destroy(FileTransfer* transfer);
const FileHandler* wav_handler();

// The steps of each direction (wav_reader.cpp, wav_writer.cpp).
Status wav_read_header(FileTransfer* transfer, WavState* state);
Status wav_read_block(FileTransfer* transfer, WavState* state);
// Takes back what a load that did not complete added to the item.
void wav_read_undo(FileTransfer* transfer, WavState* state);
Status wav_write_header(FileTransfer* transfer, WavState* state);
Status wav_write_block(FileTransfer* transfer, WavState* state);

// One file sample at p of the kind the mode names, on the 16-bit scale.
int64_t wav_sample_value(const uint8_t* p, uint32_t mode);
// Bytes one file sample of the mode takes.
uint32_t wav_sample_bytes(uint32_t mode);
