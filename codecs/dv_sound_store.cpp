// Storing the sound of a DV import. Each channel pair gathers its samples into a chunk of
// 6,000 samples a channel; a full chunk becomes one XOR-delta sound-data record appended to the
// pair's sound object ("Snd", or "Snd1" and "Snd2" for 12-bit four-channel sound). A 16-bit
// stream whose source packs mark only one half as holding sound gives a mono object of the
// other half's channel.
#include "codecs/dv_sound_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/dv_audio.h"
#include "codecs/dv_import.h"
#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/run_blocks.h"
#include "scene/scene_notify.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"

namespace {

// Gathers the samples of each channel pair across frames and writes them out in chunks, since a
// frame's sample count does not match a chunk's. dv_sound_chunk_store runs once a frame and pair,
// fills the pair's part of the shared chunk buffer and passes full chunks to chunk_store, which
// makes the sound object on first use. dv_sound_finish must follow the last frame: it stores what
// is left, then adds the header and the level, which need the final sample total and picture
// length. kDvFlagNoSound, once set, stops storing for both pairs.
constexpr uint32_t kBits = 16;

// One buffer holds four runs of 6,000 samples: left and right of pair 0 at 0 and 6,000, left and
// right of pair 1 at 12,000 and 18,000.
int64_t* chunk_left(DvTransfer* t, int pair) { return t->chunk + 2 * pair * kDvChunkSamples; }
int64_t* chunk_right(DvTransfer* t, int pair) {
  return t->chunk + (2 * pair + 1) * kDvChunkSamples;
}

// Which channels a pair's object holds: 1 left, 2 right, 3 both.
int channels_of(const DvTransfer* t) {
  const uint32_t f = t->dv.flags;
  if (f & kDvFlag12Bit) return 3;
  // With kDvFlagFirstHalf alone the answer is 2, the right channel; with kDvFlagSecondHalf alone
  // 1, the left; with neither or both 3.
  const uint32_t halves = f & (kDvFlagFirstHalf | kDvFlagSecondHalf);
  if (halves == kDvFlagFirstHalf) return 2;
  if (halves == kDvFlagSecondHalf) return 1;
  return 3;
}

// Makes both buffers on first use, or neither: after a failure both pointers are null again, so a
// set chunk pointer means that the encode buffer exists too.
Status buffers_get(DvTransfer* t) {
  if (t->chunk) return STATUS_OK;
  t->chunk = static_cast<int64_t*>(std::malloc(sizeof(int64_t) * 4 * kDvChunkSamples));
  // Room for two channels of a full chunk, as chunk_store encodes left and right one behind the
  // other.
  const uint64_t room = 2 * sound_encoded_size(kDvChunkSamples, kBits, kCodingXorDelta);
  t->encoded = static_cast<uint8_t*>(std::malloc(size_t(room) + 4));
  if (t->chunk && t->encoded) return STATUS_OK;
  std::free(t->chunk);
  std::free(t->encoded);
  t->chunk = nullptr;
  t->encoded = nullptr;
  return STATUS_NO_MEMORY;
}

// Without a free name this answers 0 but leaves the object null and turns the sound off, so
// callers must test the object as well as the status.
Status object_make(DvTransfer* t, int pair) {
  DvSoundPair* p = &t->pairs[pair];
  char name[256] = "Snd";
  if (t->dv.flags & kDvFlag12Bit) name[3] = char('1' + pair), name[4] = 0;
  const uint32_t found = path_context_lookup(&t->names, name, sizeof name, kSoundKind);
  if (found == 0) {
    t->dv.flags |= kDvFlagNoSound;
    return STATUS_OK;
  }
  AttributeRecord* head = nullptr;
  const uint32_t made = path_context_object(&t->names, found, name, &head, kSoundKind);
  if (made == 3 || !head) return STATUS_NO_MEMORY;
  p->object = head;
  // The head is the first tail; each stored block then becomes the new one, so appending needs no
  // walk along the chain.
  p->last = head;
  return STATUS_OK;
}

// Stores the pair's gathered samples as one sound-data record.
Status chunk_store(DvTransfer* t, int pair) {
  DvSoundPair* p = &t->pairs[pair];
  const uint32_t n = p->fill;
  // Reset before anything can fail, so the pair starts an empty chunk whether this one is stored,
  // dropped or refused.
  p->fill = 0;
  if (n == 0) return STATUS_OK;
  if (!p->object) {
    if (Status status = object_make(t, pair)) return status;
    if (!p->object) return STATUS_OK;  // no name: the chunk is dropped
  }
  const int channels = channels_of(t);
  uint32_t bytes = 0;
  if (channels & 1)
    bytes += sound_samples_encode(chunk_left(t, pair), t->encoded + bytes, n, kBits,
                                  kCodingXorDelta);
  if (channels & 2)
    bytes += sound_samples_encode(chunk_right(t, pair), t->encoded + bytes, n, kBits,
                                  kCodingXorDelta);
  // Four bytes for the sample count, then the codes rounded up to a multiple of four: 10 bytes of
  // codes give 4 + 12 = 16. The padding is zeroed below.
  const uint32_t size = 4 + ((bytes + 3) & ~3u);
  AttributeRecord* block = attribute_add(&p->last->next, size);
  if (!block) return STATUS_NO_MEMORY;
  block->tag = kSoundXorBlockTag;
  uint8_t* d = attribute_data(block);
  std::memset(d, 0, size);
  be32_write(d, n);
  std::memcpy(d + 4, t->encoded, bytes);
  p->last = block;
  // Counts samples per channel and only those really stored; the header takes its length from
  // here.
  p->total += n;
  return STATUS_OK;
}

Status header_add(DvTransfer* t, DvSoundPair* p) {
  const DvState* s = &t->dv;
  uint32_t rate = s->sample_rate;
  // Raises the rate by 1/1024, rounded down, for 525-line streams with the flag: 48,000 becomes
  // 48,000 + 46 = 48,046.
  if ((s->flags & kDvFlagRatePlus) && !(s->flags & kDvFlag625)) rate += rate >> 10;
  AttributeRecord* header = attribute_add(&p->object->next, kSoundHeaderSize);
  if (!header) {
    chain_free(&p->object->next, 0);
    return STATUS_OK;
  }
  header->tag = kSoundHeaderTag;
  uint8_t* d = attribute_data(header);
  be32_write(d, rate);
  be32_write(d + 4, rate);
  be32_write(d + 8, p->total);
  d[12] = kBits;
  d[13] = kCodingXorDelta;
  // 1 marks two channels, 0 a single one; it must agree with the channels chunk_store encoded.
  d[14] = channels_of(t) == 3 ? 1 : 0;
  d[15] = 0;
  return STATUS_OK;
}

}  // namespace

Status dv_sound_chunk_store(DvTransfer* t, int pair) {
  DvState* s = &t->dv;
  if (s->flags & kDvFlagNoSound) return STATUS_OK;
  if (buffers_get(t) != STATUS_OK) {
    // The failure is reported once; later frames then return 0 at the test above.
    s->flags |= kDvFlagNoSound;
    return STATUS_NO_MEMORY;
  }
  int64_t left[kDvSoundSlots], right[kDvSoundSlots];
  const int count = dv_audio_frame_take(s, pair, left, right);
  DvSoundPair* p = &t->pairs[pair];
  for (int at = 0; at < count;) {
    // A frame may straddle two chunks: with 5,000 samples held and 1,602 arriving, 1,000 fill and
    // store the chunk and 602 start the next.
    const int n = std::min<int>(count - at, int(kDvChunkSamples - p->fill));
    // Both channels are gathered even for mono sound; chunk_store chooses which to encode.
    std::memcpy(chunk_left(t, pair) + p->fill, left + at, sizeof(int64_t) * size_t(n));
    std::memcpy(chunk_right(t, pair) + p->fill, right + at, sizeof(int64_t) * size_t(n));
    p->fill += uint32_t(n);
    at += n;
    if (p->fill == kDvChunkSamples) {
      if (Status status = chunk_store(t, pair)) return status;
      // chunk_store may have turned the sound off for want of a name, and the rest of the frame is
      // then dropped.
      if (s->flags & kDvFlagNoSound) return STATUS_OK;
    }
  }
  return STATUS_OK;
}

Status dv_sound_finish(DvTransfer* t) {
  for (int pair = 0; pair < 2; ++pair) {
    DvSoundPair* p = &t->pairs[pair];
    if (p->fill > 0 && !(t->dv.flags & kDvFlagNoSound) && t->chunk) {
      if (Status status = chunk_store(t, pair)) return status;
    }
    // A pair that never stored a chunk has no object and gets neither header nor level.
    if (!p->object) continue;
    const ObjectId id = p->object->size & ~0xFFFu;
    if (Status status = header_add(t, p)) return status;
    ColumnCursor cursor{};
    if (dv_level_new(t, &cursor, pair + 1) != STATUS_OK) return STATUS_NO_MEMORY;
    const ExposureColumn* pictures = t->picture_cursor.column;
    // The sound is exposed as long as the pictures, or for one cell when there are none, because a
    // run of length 0 would not show it.
    const uint32_t length = pictures && pictures->total_length ? pictures->total_length : 1;
    if (column_insert_run_before(&cursor, length, id) != STATUS_OK) return STATUS_NO_MEMORY;
  }
  // Sent once at the end, when the folder holds all objects of the import.
  if (t->names_in_folder) scene_notify_contents(t->scene, t->names.container_id);
  return STATUS_OK;
}
