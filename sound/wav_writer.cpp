// Saving a sound item as a RIFF WAVE file of 8- or 16-bit PCM: the 44-byte header, then one
// stored block a step, decoded and, when a target rate is asked for, resampled. The sizes in the
// header always match the sample data the file ends up holding.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "sound/sample_arrays.h"
#include "sound/sample_codes.h"
#include "sound/sample_converters.h"
#include "sound/sound_item.h"
#include "sound/wav_handler.h"

namespace {
// Writes a header with sizes worked out in advance from the sound header, then walks the item's
// chain one block per step. The cursor starts at the item itself and moves to each block written,
// while the remaining count caps the output at what was announced. Rate conversion carries its
// remainder from block to block, so blocks must be handled in order. Both ways of ending, samples
// used up or no block left, pass through finish, which settles the sizes and the pad byte.
constexpr int64_t kRiffLimit = 0xFFFFFFFFll;

Status refuse(const char* text) {
  log_error(text);
  return STATUS_DAMAGED;
}

uint32_t channels_of(const WavState* s) { return s->mode & kWavStereo ? 2 : 1; }
uint32_t sample_bytes(const WavState* s) { return s->mode & kWavFile16 ? 2 : 1; }

void header_build(uint8_t* h, const WavState* s, int64_t data_size) {
  const uint32_t align = channels_of(s) * sample_bytes(s);
  std::memcpy(h, "RIFF", 4);
  // The 36 is the 44-byte header without its first 8 bytes. The pad byte counts here but not in
  // the data size: 5 data bytes give 42 here and 5 at offset 40.
  le32_write(h + 4, uint32_t(36 + data_size + (data_size & 1)));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  le32_write(h + 16, 16);
  le16_write(h + 20, 1);
  le16_write(h + 22, uint16_t(channels_of(s)));
  le32_write(h + 24, uint32_t(s->out_rate));
  le32_write(h + 28, uint32_t(s->out_rate * align));
  le16_write(h + 32, uint16_t(align));
  le16_write(h + 34, uint16_t(8 * sample_bytes(s)));
  std::memcpy(h + 36, "data", 4);
  le32_write(h + 40, uint32_t(data_size));
}

// The end of the file: when the blocks held fewer samples than the header announced, the header
// is corrected to the data written; then the pad byte of an odd data size.
Status finish(FileTransfer* t, WavState* s) {
  if (s->written != s->data_size) {
    uint8_t h[kWavHeaderSize];
    header_build(h, s, s->written);
    // pwrite leaves the file offset alone, so the pad byte below still lands behind the samples.
    if (pwrite(s->fd, h + 4, 4, 4) != 4 || pwrite(s->fd, h + 40, 4, 40) != 4) {
      log_error("WAV write: cannot correct the sizes in the header");
      return STATUS_IO;
    }
  }
  if (s->written & 1) {
    const uint8_t zero = 0;
    if (fd_write_all(s->fd, &zero, 1) != STATUS_OK) return STATUS_IO;
  }
  t->progress = 255;
  return STATUS_OK;
}

// Output samples for n input samples at the conversion, carrying the remainder.
int64_t converted_count(WavState* s, int64_t n) {
  if (s->out_rate == s->src_rate) return n;
  // From 44100 to 22050 Hz, a block of 3 samples gives 66150 / 44100 = 1 with 22050 left over; the
  // next 3 then give 2. Without the carry each block would lose its fraction.
  const int64_t scaled = n * s->out_rate + s->rate_rest;
  s->rate_rest = scaled % s->src_rate;
  return scaled / s->src_rate;
}

// Writes frames interleaved from the left and (stereo) right values through the scratch buffer.
Status samples_write(WavState* s, const int64_t* left, const int64_t* right, int64_t frames) {
  auto* out = static_cast<uint8_t*>(scratch_buffer());
  const bool stereo = right != nullptr;
  const uint32_t frame_bytes = channels_of(s) * sample_bytes(s);
  // Rounded down to whole frames, so that no frame is split between two writes.
  const int64_t per_write = kScratchBufferSize / frame_bytes;
  for (int64_t at = 0; at < frames; at += per_write) {
    const auto k = uint32_t(std::min(per_write, frames - at));
    if (s->mode & kWavFile16) {
      (stereo ? sound_to_s16le_stereo : sound_to_s16le_mono)(left + at, stereo ? right + at : nullptr, out, k);
    } else {
      (stereo ? sound_to_u8_stereo : sound_to_u8_mono)(left + at, stereo ? right + at : nullptr, out, k);
    }
    if (fd_write_all(s->fd, out, size_t(k) * frame_bytes) != STATUS_OK) return STATUS_IO;
    s->written += int64_t(k) * frame_bytes;
  }
  return STATUS_OK;
}
}  // namespace

Status wav_write_header(FileTransfer* t, WavState* s) {
  auto* item = static_cast<AttributeRecord*>(t->object);
  auto* data = static_cast<uint8_t*>(attribute_find_simple(item->next, kSoundHeaderTag, 0, nullptr));
  if (!data) return refuse("WAV write: the item has no sound header");
  const uint32_t size = attribute_header(data)->size;
  if (size < 12) return refuse("WAV write: sound header too short");
  s->mode &= ~kWavStereo;
  // A shorter header record holds just rates and length; the 16 bits and coding 0 from wav_create
  // then stay, and the sound counts as mono.
  if (size >= kSoundHeaderSize) {
    s->bits = data[12];
    s->coding = data[13];
    if (data[14] == 1) {
      s->mode |= kWavStereo;
    } else if (data[14] != 0) {
      return refuse("WAV write: unknown channel layout");
    }
  }
  if (s->coding > kCodingXorDelta) return refuse("WAV write: unknown sample code");
  if (s->bits > 8 && !(s->mode & kWavOut8)) s->mode |= kWavFile16;

  s->src_rate = be32_read(data);
  if (s->src_rate == 0) return refuse("WAV write: sample rate 0");
  int64_t frames = be32_read(data + 8);
  const int64_t target = t->frame_size_word;
  s->out_rate = s->src_rate;
  if (target > 0 && target != s->src_rate) {
    // Cut to whole frames: 1001 frames from 44100 to 22050 Hz announce 500.
    frames = frames * target / s->src_rate;
    s->out_rate = target;
  }
  s->rate_rest = 0;
  s->total = frames * channels_of(s);
  s->data_size = s->total * sample_bytes(s);
  s->skip = s->data_size & 1;
  if (36 + s->data_size + s->skip > kRiffLimit) return refuse("WAV write: sound too long for a WAV file");
  // The header's bytes-per-second field has 32 bits as well.
  if (s->out_rate * channels_of(s) * sample_bytes(s) > kRiffLimit) {
    return refuse("WAV write: sample rate too high for a WAV file");
  }

  uint8_t h[kWavHeaderSize];
  header_build(h, s, s->data_size);
  if (fd_write_all(s->fd, h, sizeof h) != STATUS_OK) return STATUS_IO;
  s->remaining = s->total;
  s->written = 0;
  s->cursor = item;
  s->mode |= kWavHeaderDone;
  return s->remaining == 0 ? finish(t, s) : STATUS_CONTINUE;
}

Status wav_write_block(FileTransfer* t, WavState* s) {
  const uint8_t tag = sound_block_tag(s->coding);
  // The search starts behind the cursor and passes over records whose tag does not belong to the
  // item's sample code.
  AttributeRecord* block = attribute_record(s->cursor->next);
  while (block && block->tag != tag) block = attribute_record(block->next);
  if (!block) return finish(t, s);
  s->cursor = block;

  const uint32_t channels = channels_of(s);
  const int64_t n = sound_block_count(block);
  int64_t m = converted_count(s, n);
  // Caps the block at the samples still announced, in whole frames: 100 stereo frames with 150
  // samples remaining become 75.
  m = std::min(m * channels, s->remaining) / channels;
  s->remaining -= m * channels;
  // Each channel is decoded at its old length n and resampled in place to m, so the buffer must
  // hold the larger of the two.
  const int64_t most = std::max(n, m) * channels;
  if (most > kSoundWorkLimit) {
    log_error("WAV saver: no memory");
    return STATUS_NO_MEMORY;
  }
  int64_t* values = samples_work_buffer(uint32_t(most));
  if (!values) {
    log_error("WAV saver: no memory");
    return STATUS_NO_MEMORY;
  }
  const uint8_t* p = attribute_data(block) + 4;
  const uint8_t* end = attribute_data(block) + block->size;
  for (uint32_t c = 0; c < channels; ++c) {
    // Channels are packed m apart, so each must be resampled before the next is decoded. With n
    // 100 and m 50, the left one fills 0 to 99 and shrinks to 0 to 49; the right one then decodes
    // into 50 to 149, over the left's leftovers.
    int64_t* channel = values + c * m;
    p = p ? sound_samples_decode(p, end, channel, s->bits, s->coding, uint32_t(n)) : nullptr;
    if (!p) return refuse("WAV write: damaged sample block");
    sound_resample(channel, uint32_t(n), uint32_t(m), 0);
  }
  Status status = samples_write(s, values, channels == 2 ? values + m : nullptr, m);
  if (status != STATUS_OK) return status;
  // Blocks beyond the announced length are not written.
  if (s->remaining <= 0) return finish(t, s);
  t->progress = int32_t((s->total - s->remaining) / (s->total / 255 + 1));
  return STATUS_CONTINUE;
}
