// Reading and writing 8SVX sounds. Reading walks the chunks to the BODY, adds the item's header
// and then stores one block a step in the XOR-delta code with 8 bits, both channels of a stereo
// block read from their two places in the BODY. Writing makes the 60-byte head with the full
// 20-byte voice header, then writes the samples of one stored block a step, resampled when the
// request asks for another rate; a stereo sound takes two passes over its blocks.
#include "formats/svx_handler.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "sound/sample_arrays.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"

namespace {

// Stands only when BODY comes before any VHDR. The sample count is then still 0, so such a file
// loads as a sound header with no blocks.
constexpr int64_t kDefaultRate = 22000;
constexpr int64_t kWriteStep = 8192;
constexpr uint8_t kFileBits = 8;

bool tag_is(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }
// Reading can rely on this only once the BODY is reached, since a CHAN chunk on the way there may
// still set the flag.
int64_t channels_of(const SvxState* s) { return s->flags & kSvxStereo ? 2 : 1; }

Status read_exact(int fd, void* data, int64_t n) {
  const ssize_t got = fd_read_full(fd, data, size_t(n));
  if (got < 0) return STATUS_IO;
  return got == n ? STATUS_OK : STATUS_DAMAGED;
}

// Grows both buffers together and does not keep their contents. After a failed allocation the
// capacity is 0, so a later call tries again, and whichever pointer did succeed is freed there or
// in svx_destroy.
Status buffers_reserve(SvxState* s, int64_t count) {
  if (s->capacity >= count) return STATUS_OK;
  std::free(s->values);
  std::free(s->bytes);
  s->values = static_cast<int64_t*>(std::malloc(size_t(count) * sizeof(int64_t)));
  s->bytes = static_cast<uint8_t*>(std::malloc(size_t(count)));
  s->capacity = s->values && s->bytes ? count : 0;
  if (s->capacity) return STATUS_OK;
  log_error("8SVX: no memory");
  return STATUS_NO_MEMORY;
}

// Walks the chunks up to the BODY and adds the sound header.
Status read_head(SvxState* s) {
  int64_t rate = kDefaultRate, samples = 0;
  for (;;) {
    // Ends the walk for a file without a BODY: a chunk head must lie wholly inside the file
    // length.
    if (s->position + 8 > s->file_length) return STATUS_DAMAGED;
    if (lseek(s->fd, off_t(s->position), SEEK_SET) < 0) return STATUS_IO;
    uint8_t head[8];
    if (read_exact(s->fd, head, 8) != STATUS_OK) return STATUS_DAMAGED;
    const int64_t size = be32_read(head + 4);
    if (tag_is(head, "BODY")) {
      s->body_start = s->position + 8;
      // The right channel's samples start halfway through the BODY the chunk head announces. A
      // file that ends before the samples it announces is damaged: its reading fails at the
      // block that runs past the end.
      s->channel_stride = size / channels_of(s);
      // The header may promise more than the BODY holds. A mono VHDR count of 10,001 is rounded up
      // to 10,002 below, and a BODY of 10,001 bytes brings it back to 10,001.
      s->channel_samples = std::min(samples, s->channel_stride);
      break;
    }
    if (tag_is(head, "CHAN")) {
      if (size < 4) return STATUS_DAMAGED;
      uint8_t b[4];
      if (Status status = read_exact(s->fd, b, 4)) return status;
      // Both bits must be set for stereo: 6 gives two channels, while 2 or 4 alone stays mono.
      if ((b[3] & 6) == 6) s->flags |= kSvxStereo;
    } else if (tag_is(head, "VHDR")) {
      if (size < 14 || (size > 8190 && size != 8192)) return STATUS_DAMAGED;
      uint8_t b[14];
      if (Status status = read_exact(s->fd, b, 14)) return status;
      samples = (int64_t(be32_read(b)) + 1) & ~int64_t(1);
      rate = be16_read(b + 12);
      if (rate == 0) return STATUS_DAMAGED;
    }
    // Chunks are padded to an even length, so a size of 5 moves on by 8 + 6 = 14 bytes. The step
    // counts from the chunk head, and the seek above makes it irrelevant how much of the chunk was
    // read.
    s->position += 8 + ((size + 1) & ~int64_t(1));
  }
  // Low rates get 4,096 samples a step; others get a third of a second rounded down to a multiple
  // of 16. At 22,000 that is 458 * 16 = 7,328.
  s->block = rate / 3 < 4096 ? 4096 : rate / 48 * 16;
  AttributeRecord* header = attribute_add(&s->item->next, kSoundHeaderSize);
  if (!header) return STATUS_NO_MEMORY;
  s->item->tag = kSoundKind;
  header->tag = kSoundHeaderTag;
  uint8_t* d = attribute_data(header);
  be32_write(d, uint32_t(rate));
  be32_write(d + 4, uint32_t(rate));
  be32_write(d + 8, uint32_t(s->channel_samples));
  d[12] = kFileBits;
  d[13] = kCodingXorDelta;
  d[14] = s->flags & kSvxStereo ? 1 : 0;
  d[15] = 0;
  // The first sample block is chained behind the header, and each later one behind the block
  // before it.
  s->cursor = header;
  s->flags |= kSvxStarted;
  return STATUS_CONTINUE;
}

Status read_block(FileTransfer* t, SvxState* s) {
  const int64_t channels = channels_of(s);
  const int64_t e = std::min(s->block, s->channel_samples - s->done);
  // Completion takes a step of its own after the last block, and a sound of no samples comes
  // straight here. Until the loaded flag is set, svx_destroy treats the load as failed.
  if (e <= 0) {
    s->flags |= kSvxLoaded;
    t->progress = 255;
    return STATUS_OK;
  }
  if (Status status = buffers_reserve(s, e * channels)) return status;
  for (int64_t c = 0; c < channels; ++c) {
    // The file keeps the channels a whole stride apart, but the buffer holds them side by side:
    // left in bytes 0 to e - 1, right in e to 2e - 1.
    const off_t at = off_t(s->body_start + c * s->channel_stride + s->done);
    if (lseek(s->fd, at, SEEK_SET) < 0) return STATUS_IO;
    if (Status status = read_exact(s->fd, s->bytes + c * e, e)) return status;
  }
  // Widens signed bytes to the 16-bit scale: -128 becomes -32,768 and 127 becomes 32,512.
  // bytes_write undoes this with its shift by 8.
  for (int64_t i = 0; i < e * channels; ++i) s->values[i] = int64_t(int8_t(s->bytes[i])) * 256;
  const uint64_t encoded = sound_encoded_size(uint32_t(e), kFileBits, kCodingXorDelta) * channels;
  // Four bytes for the sample count, then the codes of all channels padded to a multiple of four:
  // 4,097 encoded bytes make a record of 4,104.
  const uint64_t size = 4 + ((encoded + 3) & ~uint64_t(3));
  AttributeRecord* block = attribute_add(&s->cursor->next, uint32_t(size));
  if (!block) return STATUS_NO_MEMORY;
  block->tag = kSoundXorBlockTag;
  uint8_t* d = attribute_data(block);
  std::memset(d, 0, size_t(size));
  be32_write(d, uint32_t(e));
  uint8_t* p = d + 4;
  for (int64_t c = 0; c < channels; ++c) {
    p += sound_samples_encode(s->values + c * e, p, uint32_t(e), kFileBits, kCodingXorDelta);
  }
  s->cursor = block;
  s->done += e;
  // The added 1 avoids a division by zero for short sounds and keeps the result below 255, which
  // is left for completion. At 22,000 samples the divisor is 87 and the last block reports 252.
  t->progress = int32_t(s->done / (s->channel_samples / 255 + 1));
  return STATUS_CONTINUE;
}

// Output samples for n item samples at the conversion, carrying the remainder.
int64_t converted_count(SvxState* s, int64_t n) {
  if (s->out_rate == s->item_rate) return n;
  // Without the carried remainder each block would lose a fraction of a sample. From 22,050 to
  // 8,000, blocks of 1,000 give 362 and then 363. Each call changes the remainder, so a block must
  // be counted once per pass.
  const int64_t scaled = n * s->out_rate + s->rate_rest;
  s->rate_rest = scaled % s->item_rate;
  return scaled / s->item_rate;
}

Status write_head(FileTransfer* t, SvxState* s) {
  auto* data = static_cast<uint8_t*>(attribute_find_simple(s->item->next, kSoundHeaderTag, 0,
                                                           nullptr));
  if (!data || attribute_header(data)->size < 12) {
    log_error("8SVX write: the item has no sound header");
    return STATUS_DENIED;
  }
  // Defaults for a short header that ends before the format bytes: 16 bits, chained coding and
  // mono.
  s->bits = 16;
  s->coding = kCodingChained;
  if (attribute_header(data)->size > 15) {
    s->bits = data[12];
    s->coding = data[13];
    if (data[14] == 1) {
      s->flags |= kSvxStereo;
    } else if (data[14] != 0) {
      log_error("8SVX write: more than two channels");
      return STATUS_DENIED;
    }
  }
  if (s->coding > kCodingXorDelta) return STATUS_DAMAGED;
  s->item_rate = be32_read(data);
  if (s->item_rate == 0) return STATUS_DAMAGED;
  // The request's frame size word carries the wanted sample rate here; zero or less keeps the
  // item's own.
  s->out_rate = t->frame_size_word > 0 ? t->frame_size_word : s->item_rate;
  if (s->out_rate > 0xFFFF) {
    log_error("8SVX write: sample rate above 65535");
    return STATUS_DENIED;
  }
  const int64_t count = be32_read(data + 8);
  s->channel_samples = count * s->out_rate / s->item_rate;
  const int64_t body = s->channel_samples * channels_of(s);
  uint8_t h[kSvxHeadSize] = {};
  std::memcpy(h, "FORM", 4);
  // The FORM size leaves out its own 8 bytes but counts the pad byte, which the BODY size below
  // does not. A body of 1,001 bytes gives 52 + 1,001 + 1 = 1,054.
  be32_write(h + 4, uint32_t(kSvxHeadSize - 8 + body + (body & 1)));
  std::memcpy(h + 8, "8SVXVHDR", 8);
  be32_write(h + 16, 20);
  be32_write(h + 20, uint32_t(s->channel_samples));  // one-shot samples of one channel
  be16_write(h + 32, uint16_t(s->out_rate));
  h[34] = 1;                        // one octave
  be32_write(h + 36, 0x00010000);  // full volume
  std::memcpy(h + 40, "CHAN", 4);
  be32_write(h + 44, 4);
  be32_write(h + 48, s->flags & kSvxStereo ? 6 : 2);
  std::memcpy(h + 52, "BODY", 4);
  be32_write(h + 56, uint32_t(body));
  if (fd_write_all(s->fd, h, sizeof h) != STATUS_OK) return STATUS_IO;
  // Starting at the item itself lets write_block search from the first record of the chain.
  s->cursor = s->item;
  s->flags |= kSvxStarted;
  return STATUS_CONTINUE;
}

// Writes values as signed bytes in pieces of 8,192.
Status bytes_write(SvxState* s, const int64_t* values, int64_t n) {
  auto* out = static_cast<int8_t*>(scratch_buffer());
  for (int64_t at = 0; at < n; at += kWriteStep) {
    const int64_t k = std::min(kWriteStep, n - at);
    // The clamp catches values beyond 16 bits, which would otherwise wrap to the opposite sign:
    // 40,000 >> 8 is 156 and is written as 127.
    for (int64_t i = 0; i < k; ++i) out[i] = int8_t(std::clamp<int64_t>(values[at + i] >> 8, -128, 127));
    if (fd_write_all(s->fd, out, size_t(k)) != STATUS_OK) return STATUS_IO;
  }
  return STATUS_OK;
}

// The end of a pass: silence for samples the blocks did not hold, so the file keeps the size its
// head announced; then the second pass, or the pad byte and the end.
Status pass_end(FileTransfer* t, SvxState* s) {
  static const int64_t kSilence[256] = {};
  while (s->done < s->channel_samples) {
    const int64_t k = std::min<int64_t>(256, s->channel_samples - s->done);
    if (Status status = bytes_write(s, kSilence, k)) return status;
    s->done += k;
  }
  // The right pass starts over from the item with a cleared remainder, so its blocks convert to
  // the same lengths as the left's.
  if ((s->flags & kSvxStereo) && !(s->flags & kSvxRightPass)) {
    s->flags |= kSvxRightPass;
    s->cursor = s->item;
    s->done = 0;
    s->rate_rest = 0;
    t->progress = 127;
    return STATUS_CONTINUE;
  }
  // Two channels always make an even total, so this applies to mono sounds with an odd count.
  if ((s->channel_samples * channels_of(s)) & 1) {
    const uint8_t zero = 0;
    if (fd_write_all(s->fd, &zero, 1) != STATUS_OK) return STATUS_IO;
  }
  t->progress = 255;
  return STATUS_OK;
}

Status write_block(FileTransfer* t, SvxState* s) {
  const uint8_t tag = sound_block_tag(s->coding);
  AttributeRecord* block = attribute_record(s->cursor->next);
  while (block && block->tag != tag) block = attribute_record(block->next);
  // Running out of blocks and reaching the announced count both end the pass; surplus blocks are
  // not decoded.
  if (!block || s->done >= s->channel_samples) return pass_end(t, s);
  s->cursor = block;
  const int64_t f = sound_block_count(block);
  const int64_t len = std::min(converted_count(s, f), s->channel_samples - s->done);
  // Decoding fills f values and resampling leaves len in the same array, so the larger one sets
  // the size: 4,096 samples going from 8,000 to 16,000 need room for 8,192.
  int64_t* values = samples_work_buffer(uint32_t(std::min<int64_t>(std::max(f, len), kSoundWorkLimit + 1)));
  if (!values) {
    log_error("8SVX write: no memory");
    return STATUS_NO_MEMORY;
  }
  const uint8_t* p = attribute_data(block) + 4;
  const uint8_t* end = attribute_data(block) + block->size;
  // Nothing in the block says where the right channel starts, so the left is decoded without
  // output just to find its end.
  if (s->flags & kSvxRightPass) p = sound_samples_decode(p, end, nullptr, s->bits, s->coding, uint32_t(f));
  if (p) p = sound_samples_decode(p, end, values, s->bits, s->coding, uint32_t(f));
  if (!p) {
    log_error("8SVX write: damaged sample block");
    return STATUS_DAMAGED;
  }
  sound_resample(values, uint32_t(f), uint32_t(len), 0);
  if (Status status = bytes_write(s, values, len)) return status;
  s->done += len;
  const int32_t share = int32_t(s->done / (s->channel_samples / 255 + 1));
  if (s->flags & kSvxStereo) {
    // The left pass covers 0 to 127 and the right 127 to 254, leaving 255 to pass_end.
    t->progress = share / 2 + (s->flags & kSvxRightPass ? 127 : 0);
  } else {
    t->progress = share;
  }
  return STATUS_CONTINUE;
}

}  // namespace

const FileHandler kSvxHandler = {svx_create, svx_destroy,      svx_probe,         svx_read,
                                 nullptr,    make_tag("8SVX"), kSvxCapabilities,  "svx/8svx",
                                 nullptr,    nullptr};

int32_t svx_probe(FileTransfer* t) {
  if (!t) return 990;
  return tag_is(t->head, "FORM") && tag_is(t->head + 8, "8SVX") ? 1000 : 0;
}

Status svx_create(FileTransfer* t) {
  // Cleared before the checks, so that svx_destroy finds nothing to do after a refused request.
  t->state = nullptr;
  if (!(t->flags & (kFileLevelItem | kFileSound))) return STATUS_DENIED;
  auto* item = static_cast<AttributeRecord*>(t->object);
  if (!item) return STATUS_DENIED;
  const bool load = t->flags & kFileReads;
  // Loading also accepts an item with no kind yet, which read_head then marks as a sound; writing
  // needs an existing sound.
  if (load ? item->tag != kSoundKind && item->tag != 0 : item->tag != kSoundKind) {
    return STATUS_DENIED;
  }
  auto* s = static_cast<SvxState*>(std::calloc(1, sizeof(SvxState)));
  if (!s) return STATUS_NO_MEMORY;
  s->fd = t->file;
  s->item = item;
  if (load) {
    // The 12 bytes of the FORM head are already in the transfer, so the walk starts at the first
    // chunk behind them.
    s->position = 12;
    s->file_length = int64_t(be32_read(t->head + 4)) + 8;
    const int64_t left = fd_bytes_left(t->file);
    // Counts on the descriptor standing just behind those 12 bytes. A negative result leaves the
    // length the FORM announced.
    if (left >= 0 && 12 + left < s->file_length) s->file_length = 12 + left;
    s->kind_before = item->tag;
    s->chain_was_empty = item->next == 0;
  } else {
    s->flags = kSvxWriting;
  }
  t->state = s;
  return STATUS_OK;
}

Status svx_destroy(FileTransfer* t) {
  auto* s = static_cast<SvxState*>(t->state);
  if (!s) return STATUS_OK;
  // Takes back an unfinished load, but only where the chain began empty: freeing it otherwise
  // would also destroy records the item had before.
  if (!(s->flags & (kSvxWriting | kSvxLoaded)) && s->chain_was_empty) {
    chain_free(&s->item->next, 0);
    s->item->tag = s->kind_before;
  }
  std::free(s->values);
  std::free(s->bytes);
  std::free(s);
  t->state = nullptr;
  return STATUS_OK;
}

Status svx_read(FileTransfer* t) {
  auto* s = static_cast<SvxState*>(t->state);
  if (!s) return STATUS_DENIED;
  if (s->flags & kSvxWriting) {
    // The started flag is set only after the head succeeds, so the first step handles the head and
    // later ones a block each, in either direction.
    return s->flags & kSvxStarted ? write_block(t, s) : write_head(t, s);
  }
  if (s->flags & kSvxLoaded) return STATUS_OK;
  return s->flags & kSvxStarted ? read_block(t, s) : read_head(s);
}
