// Loading a RIFF WAVE file into a sound item: one step walks the chunks up to the sample data
// and adds the item's header; each further step reads one block of samples, reduces it to the
// 16-bit scale and stores it as a data block in the XOR-delta code.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/load_refusal.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"
#include "sound/wav_handler.h"

namespace {
// Turns the chunks of a file into a header record followed by data blocks in the item's chain. The
// header step loops over chunks until it meets the sample data, which must come after a format
// chunk, since that sets the mode bits, rate and block size the later steps work with. Each block
// step then reads raw bytes, spreads them into one run of values per channel, encodes these and
// links the block behind the last one. A data size that cannot be relied on switches to reading
// until the file ends, and the length in the header record is put right then.
constexpr uint32_t kFormatBits = kWavStereo | kWavFile16 | kWavFile24 | kWavFile32 |
                                 kWavFloat32 | kWavFloat64;
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The sub-format GUID of an extensible format chunk after its first two bytes (the format tag).
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The largest data chunk taken at its word.
constexpr int64_t kTrustedLimit = 2147418111;

// The texts naming the kinds of WAV file the reader refuses.
constexpr uint32_t kTextCompressed = 0x100196, kTextChannels = 0x100198, kTextRate = 0x10019A,
                   kTextWideSamples = 0x10019C, kTextFloatBits = 0x10019E;

bool tag_is(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

void refuse(const char* format, uint32_t value) {
  char line[96];
  std::snprintf(line, sizeof line, format, value);
  log_error(line);
}

// Reads exactly count bytes of a chunk: 0, 1008 on a read error, 1004 when the file ends.
Status chunk_read(WavState* s, uint8_t* buffer, size_t count) {
  ssize_t got = fd_read_full(s->fd, buffer, count);
  if (got < 0) return STATUS_IO;
  if (size_t(got) < count) return STATUS_DAMAGED;
  return STATUS_OK;
}

// Seeking beyond the end of a regular file succeeds, so a chunk size that runs past the file is
// noticed only when the next header comes back short.
Status chunk_skip(WavState* s, int64_t count) {
  if (count > 0 && lseek(s->fd, off_t(count), SEEK_CUR) < 0) return STATUS_IO;
  return STATUS_OK;
}

// The sample kind of a format: the mode bits and the stored precision, or 1004.
Status sample_kind(uint16_t tag, uint32_t bits, uint32_t* mode, uint8_t* stored_bits) {
  *stored_bits = 16;
  if (tag == kTagPcm) {
    // Files of up to 8 bits get no mode bit of their own; wav_sample_bytes falls through to 1 for
    // them.
    if (bits >= 1 && bits <= 8) {
      *stored_bits = 8;
      return STATUS_OK;
    }
    // Widths between whole bytes take the next larger size: 12 bits are read as two-byte samples,
    // 20 bits as three-byte ones.
    if (bits >= 9 && bits <= 16) *mode |= kWavFile16;
    else if (bits >= 17 && bits <= 24) *mode |= kWavFile24;
    else if (bits >= 25 && bits <= 32) *mode |= kWavFile32;
    else return STATUS_DAMAGED;
    return STATUS_OK;
  }
  if (tag == kTagFloat && bits == 32) *mode |= kWavFloat32;
  else if (tag == kTagFloat && bits == 64) *mode |= kWavFloat64;
  else return STATUS_DAMAGED;
  return STATUS_OK;
}

// Reads the 16 fixed bytes, and 24 more for an extensible chunk, then skips whatever is left of
// the padded size so that the file stands at the next chunk header. The state is changed only
// after every check has passed.
Status format_chunk(FileTransfer* t, WavState* s, int64_t padded) {
  if (padded < 16) return STATUS_DAMAGED;
  uint8_t f[40];
  Status status = chunk_read(s, f, 16);
  if (status != STATUS_OK) return status;
  int64_t used = 16;
  uint16_t tag = le16_read(f);
  const uint32_t channels = le16_read(f + 2);
  const uint32_t rate = le32_read(f + 4);
  const uint32_t bits = le16_read(f + 14);
  if (tag == kTagExtensible) {
    if (padded < 40) return STATUS_DAMAGED;
    status = chunk_read(s, f + 16, 24);
    if (status != STATUS_OK) return status;
    used = 40;
    if (std::memcmp(f + 26, kGuidTail, sizeof kGuidTail) != 0) {
      log_error("WAV read: unknown extensible sub-format");
      return transfer_refuse(t, kTextCompressed, STATUS_DAMAGED);
    }
    // In an extensible chunk the tag that counts is the first two bytes of the sub-format, at
    // offset 24; the tail compared above starts at 26.
    tag = le16_read(f + 24);
  }
  if (tag != kTagPcm && tag != kTagFloat) {
    refuse("WAV read: format %u not supported (compressed or unknown)", tag);
    return transfer_refuse(t, kTextCompressed, STATUS_DAMAGED);
  }
  if (channels < 1 || channels > 2) {
    refuse("WAV read: %u channels not supported", channels);
    return channels > 2 ? transfer_refuse(t, kTextChannels, STATUS_DAMAGED) : STATUS_DAMAGED;
  }
  if (rate < 1 || rate > kWavMaxRate) {
    refuse("WAV read: sample rate %u not supported", rate);
    return rate > kWavMaxRate ? transfer_refuse(t, kTextRate, STATUS_DAMAGED) : STATUS_DAMAGED;
  }
  uint32_t mode = channels == 2 ? kWavStereo : 0;
  uint8_t stored_bits = 16;
  if (sample_kind(tag, bits, &mode, &stored_bits) != STATUS_OK) {
    refuse("WAV read: %u bits a sample not supported", bits);
    if (tag == kTagFloat) return transfer_refuse(t, kTextFloatBits, STATUS_DAMAGED);
    return bits > 32 ? transfer_refuse(t, kTextWideSamples, STATUS_DAMAGED) : STATUS_DAMAGED;
  }
  // The old format bits are cleared first, so a second format chunk replaces the first instead of
  // mixing its sample kind with it.
  s->mode = (s->mode & ~kFormatBits) | mode | kWavFormatSeen;
  s->bits = stored_bits;
  s->coding = kCodingXorDelta;
  s->src_rate = rate;
  // The block counts samples of both channels, so stereo gets half as many: at 44100 Hz mono gives
  // 14700, cut to the multiple of 16 below, 14688; stereo gives 7350, cut to 7344. At 8000 Hz mono
  // the 2656 is raised to 4096. Being a multiple of 16, the result always divides into whole
  // stereo frames.
  int64_t block = channels == 2 ? (rate / 3) / 2 : rate / 3;
  block &= ~int64_t(15);
  if (block < kWavMinBlock) block = kWavMinBlock;
  if (block > kWavMaxBlock) block = kWavMaxBlock;
  s->block = block;
  return chunk_skip(s, padded - used);
}

// The data chunk's size is taken at its word only when it fits inside the size the RIFF head
// declares and inside the file itself; otherwise the samples are read up to the end of the file.
bool data_size_trusted(WavState* s, int64_t size, int64_t chunk_at) {
  // Bytes from this chunk's header to the end the RIFF head declares. With 1000 data bytes behind
  // a 44-byte header, chunk_at is 36 and room 1008: a size of 1000 passes, 1001 does not, and
  // neither does one below 63, a sixteenth of the room.
  const int64_t room = s->file_size - chunk_at;
  if (size < 48 || size > kTrustedLimit || size < room / 16 || size >= room - 7) return false;
  struct stat st;
  // When fstat fails or the source is no regular file, there is no real size to compare with, and
  // the RIFF size decides alone.
  if (fstat(s->fd, &st) == 0 && S_ISREG(st.st_mode) && chunk_at + 8 + size > st.st_size) {
    return false;
  }
  return true;
}

Status data_chunk(FileTransfer* t, WavState* s, uint32_t size, int64_t chunk_at) {
  if (!(s->mode & kWavFormatSeen)) {
    log_error("WAV read: sample data before the format");
    return STATUS_DAMAGED;
  }
  auto* item = static_cast<AttributeRecord*>(t->object);
  const uint32_t bytes = wav_sample_bytes(s->mode);
  const bool stereo = s->mode & kWavStereo;
  uint32_t length;
  if (data_size_trusted(s, size, chunk_at)) {
    s->remaining = s->total = int64_t(size) / bytes;
    length = uint32_t(stereo ? s->remaining / 2 : s->remaining);
  } else {
    s->mode |= kWavUntrusted;
    s->remaining = s->total = 0;
    // Only a provisional length from the declared size; wav_read_block overwrites it with the
    // frames really read once the file ends.
    length = stereo ? size / bytes / 2 : size / bytes;
  }
  AttributeRecord* header = attribute_add(&item->next, kSoundHeaderSize);
  if (!header) {
    log_error("Audio: No memory");
    return STATUS_NO_MEMORY;
  }
  item->tag = kSoundKind;
  header->tag = kSoundHeaderTag;
  uint8_t* d = attribute_data(header);
  be32_write(d, uint32_t(s->src_rate));
  be32_write(d + 4, uint32_t(s->src_rate));
  be32_write(d + 8, length);
  d[12] = s->bits;
  d[13] = s->coding;
  d[14] = stereo ? 1 : 0;
  d[15] = 0;
  s->cursor = header;
  s->mode |= kWavHeaderDone;
  // From here on the position counts sample bytes, so the step over the whole chunk made in
  // wav_read_header is replaced by the start of the data.
  s->position = chunk_at + 8;
  return STATUS_CONTINUE;
}

// Makes the value buffer hold count values and the raw buffer bytes bytes.
Status buffers_reserve(WavState* s, int64_t count, int64_t bytes) {
  // The buffers only grow, and their old contents are dropped because each step fills them anew. A
  // failed allocation leaves the capacity at 0, in keeping with the null pointer.
  if (s->values_capacity < count) {
    std::free(s->values);
    s->values = static_cast<int64_t*>(std::malloc(size_t(count) * sizeof(int64_t)));
    s->values_capacity = s->values ? count : 0;
  }
  if (s->raw_capacity < bytes) {
    std::free(s->raw);
    s->raw = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
    s->raw_capacity = s->raw ? bytes : 0;
  }
  if (s->values && s->raw) return STATUS_OK;
  log_error("WAV loader: no memory");
  return STATUS_NO_MEMORY;
}

// Adds the block of n samples a channel held in the value buffer behind the last one.
Status block_store(WavState* s, uint32_t n, uint32_t channels) {
  const uint64_t encoded = sound_encoded_size(n, s->bits, s->coding) * channels;
  // Four bytes for the sample count, then the code rounded up to a multiple of four: 5 encoded
  // bytes take 8, which makes a block of 12.
  const uint64_t size = 4 + ((encoded + 3) & ~uint64_t(3));
  // The first block goes behind the header record and each later one behind its predecessor, which
  // keeps the blocks in file order.
  AttributeRecord* anchor = s->last_block ? s->last_block : s->cursor;
  AttributeRecord* block = attribute_add(&anchor->next, uint32_t(size));
  if (!block) {
    log_error("Audio: No memory");
    return STATUS_NO_MEMORY;
  }
  block->tag = sound_block_tag(s->coding);
  uint8_t* d = attribute_data(block);
  std::memset(d, 0, size_t(size));
  be32_write(d, n);
  uint8_t* p = d + 4;
  // Channels are stored one after the other, not interleaved: the n values of the second start at
  // index n, and its code follows directly on that of the first.
  for (uint32_t c = 0; c < channels; ++c) {
    p += sound_samples_encode(s->values + size_t(c) * n, p, n, s->bits, s->coding);
  }
  s->last_block = block;
  return STATUS_OK;
}

Status load_end(FileTransfer* t, WavState* s) {
  t->progress = 255;
  // Without this bit wav_destroy takes the whole load back.
  s->mode |= kWavLoadDone;
  return STATUS_OK;
}
}  // namespace

uint32_t wav_sample_bytes(uint32_t mode) {
  if (mode & kWavFloat64) return 8;
  if (mode & (kWavFile32 | kWavFloat32)) return 4;
  if (mode & kWavFile24) return 3;
  if (mode & kWavFile16) return 2;
  return 1;
}

namespace {
// Scales by 32768 and cuts toward zero, so 0.5 becomes 16384 and results stay within -32767 to
// 32767. Infinities and values from 1.0 up are caught before the cast, which would be undefined
// for numbers too large for the integer; NaN becomes full scale with its sign.
int64_t float_value(double x) {
  if (std::isnan(x)) return std::signbit(x) ? -32767 : 32767;
  if (std::fabs(x) >= 1.0) return x < 0 ? -32767 : 32767;
  if (std::fabs(x) < 1.0 / 32768.0) return 0;
  return int64_t(std::trunc(x * 32768.0));
}
}  // namespace

int64_t wav_sample_value(const uint8_t* p, uint32_t mode) {
  if (mode & kWavFloat64) {
    uint64_t bits = uint64_t(le32_read(p)) | (uint64_t(le32_read(p + 4)) << 32);
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return float_value(x);
  }
  if (mode & kWavFloat32) {
    uint32_t bits = le32_read(p);
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return float_value(x);
  }
  // Wider integers keep their top two bytes, the last ones in little-endian order; the rest is cut
  // off, not rounded. The 24-bit sample 0x123456 gives 0x1234.
  if (mode & kWavFile32) return int16_t(le16_read(p + 2));
  if (mode & kWavFile24) return int16_t(le16_read(p + 1));
  if (mode & kWavFile16) return int16_t(le16_read(p));
  // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
  return (int64_t(p[0]) - 128) * 256;
}

Status wav_read_header(FileTransfer* t, WavState* s) {
  for (;;) {
    uint8_t h[8];
    ssize_t got = fd_read_full(s->fd, h, sizeof h);
    if (got != ssize_t(sizeof h)) return STATUS_DAMAGED;
    const uint32_t size = le32_read(h + 4);
    // Chunks are padded to an even length that their size field leaves out: a chunk of 5 bytes
    // takes 6.
    const int64_t padded = int64_t(size) + (size & 1);
    const int64_t chunk_at = s->position;
    s->position += 8 + padded;
    if (tag_is(h, "data")) return data_chunk(t, s, size, chunk_at);
    Status status = tag_is(h, "fmt ") ? format_chunk(t, s, padded) : chunk_skip(s, padded);
    if (status != STATUS_OK) return status;
  }
}

Status wav_read_block(FileTransfer* t, WavState* s) {
  const bool untrusted = s->mode & kWavUntrusted;
  const uint32_t channels = s->mode & kWavStereo ? 2 : 1;
  const uint32_t bytes = wav_sample_bytes(s->mode);
  // Without a reliable size every step asks for a full block, and a short read tells where the
  // data ends.
  const int64_t count = untrusted ? s->block : std::min(s->remaining, s->block);
  if (!untrusted) s->remaining -= count;
  uint32_t n = uint32_t(count / channels);
  const int64_t frame_bytes = int64_t(bytes) * channels;
  const int64_t want = int64_t(n) * frame_bytes;
  const int64_t encoded = int64_t(sound_encoded_size(n, s->bits, s->coding)) * channels;
  Status status = buffers_reserve(s, int64_t(n) * channels, std::max<int64_t>(want, encoded));
  if (status != STATUS_OK) return status;

  ssize_t got = want > 0 ? fd_read_full(s->fd, s->raw, size_t(want)) : 0;
  if (untrusted) {
    // A frame cut off by the end of the file is dropped: 10 bytes at 4 a frame give 2 frames.
    n = got > 0 ? uint32_t(got / frame_bytes) : 0;
    // The length field of the header record has 32 bits, so a block that would take the total past
    // them is left out and the load ends with what is stored.
    if (n == 0 || s->total + n > UINT32_MAX) {
      if (n != 0) log_error("WAV read: sound too long, cut");
      be32_write(attribute_data(s->cursor) + 8, uint32_t(s->total));
      return load_end(t, s);
    }
    s->total += n;
  } else if (got < 0) {
    return STATUS_IO;
  } else if (got < want) {
    return STATUS_DAMAGED;
  }
  s->position += got;

  // An odd sample count in a stereo file can leave one sample for the last step; n is then 0 and
  // no empty block is stored.
  if (n > 0) {
    for (uint32_t c = 0; c < channels; ++c) {
      int64_t* out = s->values + size_t(c) * n;
      // For 16-bit stereo the left channel starts at byte 0 and the right at byte 2, both moving
      // on 4 bytes a frame.
      const uint8_t* in = s->raw + size_t(c) * bytes;
      for (uint32_t i = 0; i < n; ++i) out[i] = wav_sample_value(in + size_t(i) * frame_bytes, s->mode);
    }
    status = block_store(s, n, channels);
    if (status != STATUS_OK) return status;
  }
  if (untrusted) return STATUS_CONTINUE;
  if (s->remaining <= 0) return load_end(t, s);
  // The added 1 avoids a division by zero for short sounds and keeps the value below the 255 that
  // load_end sets: with a total of 1000 the divisor is 4, and half way gives 125.
  t->progress = int32_t((s->total - s->remaining) / (s->total / 255 + 1));
  return STATUS_CONTINUE;
}

void wav_read_undo(FileTransfer* t, WavState* s) {
  auto* item = static_cast<AttributeRecord*>(t->object);
  AttributeRecord* header = s->cursor;
  // Nothing is taken back unless the header record is still the first behind the item, since the
  // cut below runs from there to the last block added.
  if (!item || !header || attribute_record(item->next) != header) return;
  AttributeRecord* last = s->last_block ? s->last_block : header;
  const MemHandle first = item->next;
  item->next = last->next;
  // Ends the cut-out chain at the last added block, so that freeing it does not run on into the
  // records the item had before.
  last->next = 0;
  chain_free_at(first);
  item->tag = s->kind_before;
  s->cursor = nullptr;
  s->last_block = nullptr;
}
