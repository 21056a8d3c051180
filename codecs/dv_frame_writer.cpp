// DV frame writing: every block is built in place, sequence after sequence; the video segment
// is coded when its first block is written and its five DIF blocks then give their bytes.
#include "codecs/dv_frame_writer.h"

#include <cstring>

#include "codecs/dv_audio.h"
#include "codecs/dv_video_encoder.h"

namespace {

// Packs two decimal digits into one byte, so 59 becomes 0x59; v must lie in 0 to 99.
uint8_t bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }

void pack(uint8_t* at, uint8_t id, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  at[0] = id;
  at[1] = a;
  at[2] = b;
  at[3] = c;
  at[4] = d;
}

// The sequence sits in the high nibble of byte 1, where dv_block_parse reads it back with a shift
// by four.
void block_id(uint8_t* b, uint8_t type, int sequence, int number) {
  b[0] = type;
  b[1] = uint8_t(sequence << 4 | 7);
  b[2] = uint8_t(number);
}

void subcode(uint8_t* b, int sequence, int n, DvFrameInfo* f) {
  std::memset(b, 0xFF, kDvBlockBytes);
  block_id(b, 0x3F, sequence, n);
  const uint8_t c = f->counter;
  // The seven-bit count is split over two bytes: with c = 0x8D, b[3] becomes 0x81 and b[4] 0xA0,
  // or 0xA6 in the second block.
  b[3] = uint8_t((c & 0x80) | ((c >> 3) & 0x0F));
  b[4] = uint8_t(((c << 5) & 0xFF) + (n == 1 ? 6 : 0));
  b[5] = 0xFF;
  for (int copy = 0; copy < 2; ++copy) {
    uint8_t* p = b + 6 + 24 * copy;
    pack(p, 0x13, bcd(f->frame), bcd(f->second), bcd(f->minute), bcd(f->hour));
    // The date fields are already BCD, so unlike the time they must not go through bcd again.
    pack(p + 8, 0x62, 0xFF, f->day, f->month, f->year);
    pack(p + 16, 0x63, bcd(f->frame), bcd(f->second), bcd(f->minute), bcd(f->hour));
  }
  // Advances only after the second block, so both blocks of a sequence carry the same count; it
  // wraps at 128 and leaves the top bit alone.
  if (n == 1) f->counter = uint8_t((c & 0x80) | ((c + 1) & 0x7F));
}

void vaux(uint8_t* b, int sequence, int n, bool is625, const DvFrameInfo* f) {
  std::memset(b, 0xFF, kDvBlockBytes);
  block_id(b, 0x5F, sequence, n);
  // The middle block keeps its 0xFF fill, which vaux_scan takes as the end of the packs.
  if (n == 1) return;
  if (sequence == 0 && n == 2) {
    // The source and control packs also at their standard places (packs 9 and 10 of this
    // block), where readers that do not scan the pack list look for the system and aspect.
    pack(b + 48, 0x60, 0xFF, 0xFF, is625 ? 0xE0 : 0x00, 0xFF);
    pack(b + 53, 0x61, 0x3F, f->wide ? 0xCA : 0xC8, 0xFC, 0xFF);
    return;
  }
  if (sequence == 0) {
    pack(b + 3, 0x70, 0xE2, 0xF1, 0xE4, 0x7F);
    pack(b + 8, 0x71, 0xFF, 0x7F, 0xFF, 0xFF);
    pack(b + 13, 0x7F, 0xFF, 0xFF, 0x38, 0x81);
    return;
  }
  pack(b + 3, 0x60, 0xFF, 0xFF, is625 ? 0xE0 : 0x00, 0xFF);
  // The low three bits of the third byte carry the aspect: 0xCA gives 2, which vaux_scan reads as
  // wide, and 0xC8 gives 0.
  pack(b + 8, 0x61, 0x3F, f->wide ? 0xCA : 0xC8, 0xFC, 0xFF);
  pack(b + 13, 0x62, 0xFF, f->day, f->month, f->year);
  pack(b + 18, 0x63, bcd(f->frame), bcd(f->second), bcd(f->minute), bcd(f->hour));
}

void audio(uint8_t* b, int sequence, int n, bool is625, const DvFrameInfo* f) {
  std::memset(b, 0xFF, kDvBlockBytes);
  block_id(b, 0x7F, sequence, n);
  const int half = is625 ? 6 : 5;
  const bool second = sequence >= half;
  switch (n) {
    case 3: {
      // The sample count above the system's minimum (1,896 or 1,580 at 48 kHz).
      const int extra = f->samples - (is625 ? 1896 : 1580);
      // For mono, only the first half of the sequences announces 2; the second half gets 0x0F.
      int pc2 = f->pc2;
      if (pc2 == 2 && second) pc2 = 0x0F;
      pack(b + 3, 0x50, uint8_t(0x40 | (extra & 0x3F)), uint8_t(pc2), is625 ? 0xE0 : 0xC0,
           is625 ? 0x00 : 0x80);
      break;
    }
    case 4: pack(b + 3, 0x51, 0x3F, 0xCF, 0xA0, 0xFF); break;
    case 5: pack(b + 3, 0x52, 0xFF, f->day, f->month, f->year); break;
    case 6: pack(b + 3, 0x53, bcd(f->frame), bcd(f->second), bcd(f->minute), bcd(f->hour)); break;
  }
  // The first half of the sequences carries the left channel, the second half the right. Without a
  // plane the sample bytes stay 0xFF.
  const int16_t* plane = second ? f->right : f->left;
  if (!plane) return;
  const int stride = 9 * half;
  const int p = dv_audio_shuffle(is625, sequence - (second ? half : 0), n);
  for (int i = 0; i < 36; ++i) {
    const int index = p + i * stride;
    // The blocks of one half have room for more samples than a frame holds (1,620 against 1,602,
    // or 1,944 against 1,920), so indexes past the end are written as zero.
    const uint16_t v = index < f->samples ? uint16_t(plane[index]) : 0;
    b[8 + 2 * i] = uint8_t(v >> 8);
    b[9 + 2 * i] = uint8_t(v);
  }
}

}  // namespace

int dv_frame_samples(bool is625, uint32_t number) {
  if (is625) return 1920;
  return number % 5 == 0 ? 1600 : 1602;
}

void dv_frame_write(DvState* s, DvFrameInfo* f, uint8_t* out) {
  const bool is625 = s->flags & kDvFlag625;
  const int sequences = dv_sequence_count(s);
  for (int q = 0; q < sequences; ++q) {
    for (int k = 0; k < kDvBlocksPerSequence; ++k) {
      uint8_t* b = out + (int64_t(q) * kDvBlocksPerSequence + k) * kDvBlockBytes;
      if (k == 0) {
        std::memset(b, 0, kDvBlockBytes);
        block_id(b, 0x1F, q, 0);
        // Byte 3 has its top bit set and byte 4 has zero low bits, which header_take reads as
        // 625/50 with 4:2:0 chroma.
        if (is625) pack(b + 3, 0xBF, 0x68, 0x78, 0x78, 0x78);
      } else if (k <= 2) {
        subcode(b, q, k - 1, f);
      } else if (k <= 5) {
        vaux(b, q, k - 3, is625, f);
      } else if (k % 16 == 6) {
        audio(b, q, (k - 6) / 16, is625, f);
      } else {
        // Subtracts the audio blocks passed so far: k = 7 gives 0, k = 23 gives 15 and k = 149
        // gives 134.
        const int v = k - 6 - (k + 10) / 16;
        if (v % 5 == 0) dv_segment_encode(s, q, v / 5);
        block_id(b, 0x9F, q, v);
        // Skips the first three bytes to keep the ID just written.
        std::memcpy(b + 3, s->segment[v % 5] + 3, kDvBlockBytes - 3);
      }
    }
  }
  s->segment_number = -1;
  // The top bit alternates from frame to frame while the low seven bits count on.
  f->counter ^= 0x80;
}
