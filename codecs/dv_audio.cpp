// DV sound reading. A frame's samples are spread over the nine audio blocks of each sequence:
// the first half of the sequences carries the first channel (or channel pair), the second
// half the other. The source pack (0x50) at the head of an audio block gives the sample count
// of the frame, the rate and the sample form.
#include "codecs/dv_audio.h"

#include <algorithm>
#include <cstring>

#include "foundation/log.h"

namespace {

constexpr int kPairOffset = 1296;  // 12-bit sound: slots of the second channel pair

void slots_clear(DvState* s) {
  for (int64_t& slot : s->sound_slots) slot = kDvSoundMissing;
}

void sound_off(DvState* s) { s->flags |= kDvFlagNoSound; }

// The frame's minimum sample count by rate and system.
uint32_t minimum_samples(uint32_t rate, bool is625) {
  switch (rate) {
    case 48000: return is625 ? 1896 : 1580;
    case 44100: return is625 ? 1742 : 1452;
    default: return is625 ? 1264 : 1053;
  }
}

// Reads a source pack; answers false when the block's samples are not to be decoded.
bool source_pack(DvState* s, const uint8_t* d, bool second_half) {
  const uint8_t pc1 = d[4], pc2 = d[5], pc3 = d[6], pc4 = d[7];
  if (pc1 & 0x80) log_remark("DV: unlocked audio");
  if (pc3 & 0x1F) log_remark("DV: not DVSD format");
  // Audio mode 2 marks a half whose samples are not the other channel of a pair, so the item
  // is mono. Mode 0 is the first channel of a stereo pair (written so by common encoders) and
  // marks nothing: taking it as a mark would keep only the other half's channel.
  const int mode = pc2 & 0x0F;
  if (mode == 2) s->flags |= second_half ? kDvFlagSecondHalf : kDvFlagFirstHalf;
  static const uint32_t kRates[3] = {48000, 44100, 32000};
  const int rate_code = (pc4 >> 3) & 7;
  if (rate_code > 2) {
    sound_off(s);
    return false;
  }
  const uint32_t rate = kRates[rate_code];
  const bool twelve = (pc4 & 7) == 1;
  if (s->sample_rate == 0) {
    s->sample_rate = rate;
    if (twelve) s->flags |= kDvFlag12Bit;
    if (pc4 & 0x80) s->flags |= kDvFlagRatePlus;
    slots_clear(s);
  } else if (rate != s->sample_rate || twelve != ((s->flags & kDvFlag12Bit) != 0)) {
    sound_off(s);
    return false;
  }
  s->frame_samples = (pc1 & 0x3F) + minimum_samples(rate, s->flags & kDvFlag625);
  return true;
}

}  // namespace

// IEC 61834-2 / SMPTE 314M: the audio shuffling of a frame's samples. Sample n of a channel
// lies in DIF sequence (n / 3 + 2 (n mod 3)) mod H of its half (H = 6 for 625/50, 5 for
// 525/60), audio block 3 (n mod 3) + (n mod 3H) / H, at byte 8 + 2 (n / 3H) (16-bit sound).
int dv_audio_shuffle(bool is625, int sequence, int block) {
  const int half = is625 ? 6 : 5, stride = 9 * half;
  for (int n = 0; n < stride; ++n)
    if ((n / 3 + 2 * (n % 3)) % half == sequence && 3 * (n % 3) + (n % stride) / (3 * half) == block)
      return n;
  return 0;
}

int32_t dv_audio_expand12(int32_t code) {
  if (code >= 2048) return -dv_audio_expand12(4095 - code);
  if (code <= 511) return code;
  return ((code & 255) + 256) << ((code >> 8) - 1);
}

namespace {

void samples_take(DvState* s, const uint8_t* d, int sequence, int block) {
  const bool is625 = s->flags & kDvFlag625;
  const int half = dv_sequence_count(s) / 2;
  const bool second_half = sequence >= half;
  const int stride = 9 * half;
  const int p = dv_audio_shuffle(is625, sequence - (second_half ? half : 0), block);
  const uint8_t* samples = d + 8;
  if (s->flags & kDvFlag12Bit) {
    int64_t* slots = s->sound_slots + (second_half ? kPairOffset : 0);
    for (int i = 0; i < 24; ++i) {
      const uint8_t* t = samples + 3 * i;
      const int32_t x = t[0] * 16 + (t[2] >> 4), y = t[1] * 16 + (t[2] & 15);
      slots[p + i * stride] = dv_audio_expand12(x);
      slots[p + i * stride + kDvSoundSlots] = dv_audio_expand12(y);
    }
  } else {
    int64_t* slots = s->sound_slots + (second_half ? kDvSoundSlots : 0);
    for (int i = 0; i < 36; ++i)
      slots[p + i * stride] = int16_t(uint16_t(samples[2 * i] << 8 | samples[2 * i + 1]));
  }
}

}  // namespace

void dv_audio_block(DvState* s, const uint8_t* d, int block) {
  if (s->flags & kDvFlagNoSound) return;
  const int sequences = dv_sequence_count(s);
  if (s->sequence >= sequences || block < 0 || block > 8) return;
  if (d[3] == 0x50) {
    const bool first = s->sample_rate == 0;
    if (!source_pack(s, d, s->sequence >= sequences / 2)) return;
    // The blocks before the frame's first source pack belong to the same frame.
    if (first)
      for (uint32_t i = 0; i < s->early_audio; ++i)
        if (s->early_places[i][0] < sequences)
          samples_take(s, s->early_blocks[i], s->early_places[i][0], s->early_places[i][1]);
    s->early_audio = 0;
  } else if (s->sample_rate == 0) {
    if (s->early_audio >= 12) {
      sound_off(s);
      return;
    }
    std::memcpy(s->early_blocks[s->early_audio], d, kDvBlockBytes);
    s->early_places[s->early_audio][0] = s->sequence;
    s->early_places[s->early_audio][1] = uint8_t(block);
    ++s->early_audio;
    return;
  }
  samples_take(s, d, s->sequence, block);
}

int dv_audio_frame_take(DvState* s, int pair, int64_t* left, int64_t* right) {
  if (s->sample_rate == 0 || (s->flags & kDvFlagNoSound)) return 0;
  // 16-bit sound has one channel pair.
  if (pair != 0 && !(s->flags & kDvFlag12Bit)) return 0;
  const int count = int(std::min<uint32_t>(s->frame_samples, kPairOffset * 2));
  const int limit = s->flags & kDvFlag12Bit ? kPairOffset : kDvSoundSlots;
  int64_t* base = s->sound_slots + (pair ? kPairOffset : 0);
  for (int i = 0; i < count; ++i) {
    int64_t* l = base + i;
    int64_t* r = base + i + kDvSoundSlots;
    if (i < limit && *l != kDvSoundMissing) s->held_left[pair] = *l;
    if (i < limit && *r != kDvSoundMissing) s->held_right[pair] = *r;
    left[i] = s->held_left[pair];
    right[i] = s->held_right[pair];
    if (i < limit) *l = *r = kDvSoundMissing;
  }
  return count;
}
