// The DIF block parser. A sequence is a header block, two subcode, three VAUX blocks, then nine
// groups of one audio and fifteen video blocks; ten (525/60) or twelve (625/50) sequences make
// a frame. Each video block holds one macroblock; five consecutive ones form a segment.
#include "codecs/dv_block_parser.h"

#include <cstring>

#include "codecs/dv_audio.h"
#include "codecs/dv_video_decoder.h"

namespace {

constexpr uint8_t kHeaderExpected = 255;

void complete_frame(DvState* s) {
  if (s->frame_done) s->frame_done(s);
}

void header_take(DvState* s, const uint8_t* block) {
  s->block = 0;
  s->video = 0;
  s->audio = 0;
  const bool is625 = (block[3] & 0x80) != 0;
  const int apt = block[4] & 7;
  if (s->flags & kDvFlagKnown) {
    if (!(s->flags & kDvFlagFixed) && is625 != ((s->flags & kDvFlag625) != 0)) {
      complete_frame(s);
      dv_segment_decode(s);
      s->segment_number = -1;
      // The new system's frame starts afresh: its first block names the sequence.
      s->sequence = 254;
      s->flags ^= kDvFlag625;
      // The chroma form follows the new header: 4:2:0 is 625/50 with application ID 0.
      s->flags &= ~kDvFlag420;
      if (is625 && apt == 0) s->flags |= kDvFlag420;
      pixmap_release(&s->map);
      pixmap_release(&s->second);
      s->lines = 0;
    }
    return;
  }
  if (s->flags & kDvFlagFixed) {
    s->flags &= ~kDvFlag420;
    if ((s->flags & kDvFlag625) && apt == 0) s->flags |= kDvFlag420;
  } else {
    s->flags &= ~(kDvFlag625 | kDvFlag420);
    if (is625) s->flags |= apt == 0 ? kDvFlag625 | kDvFlag420 : kDvFlag625;
  }
  s->flags |= kDvFlagKnown;
}

// The VAUX packs of a block; only the display format of pack 0x61 is looked at. Packs that
// would run past the block's end are not read.
void vaux_scan(DvState* s, const uint8_t* block) {
  for (int at = 3; at + 5 <= kDvBlockBytes; at += 5) {
    if (block[at] == 0xFF) return;
    if (block[at] == 0x61) {
      if (block[at + 2] & 7)
        s->flags |= kDvFlagWide;
      else
        s->flags &= ~kDvFlagWide;
    }
  }
}

Status video_take(DvState* s, const uint8_t* block) {
  if (s->video > 134) return STATUS_NONE;
  if (!s->map.buffer) {
    const uint32_t lines = s->flags & kDvFlag625 ? 576 : 480;
    s->map.requested = int64_t(kDvWidth) * lines;
    uint32_t* words = pixmap_reserve(&s->map);
    if (!words) return STATUS_NO_MEMORY;
    for (int64_t i = 0; i < s->map.requested; ++i) words[i] = 0xFF000000u;
    s->lines = lines;
  }
  const int sequences = dv_sequence_count(s);
  if (s->sequence < sequences) {
    const int number = s->sequence * 27 + s->video / 5;
    if (number != s->segment_number) {
      dv_segment_decode(s);
      s->segment_number = number;
      s->received = 0;
    }
    const int place = s->video % 5;
    std::memcpy(s->segment[place], block, kDvBlockBytes);
    s->received |= 1u << place;
    s->flags |= kDvFlagFrame;
  }
  ++s->video;
  return STATUS_OK;
}

}  // namespace

void dv_state_init(DvState* state, DvFrameDone frame_done) {
  std::memset(state, 0, sizeof *state);
  pixmap_init(&state->map);
  pixmap_init(&state->second);
  state->block = kHeaderExpected;
  state->video = 255;
  state->audio = 255;
  state->sequence = 254;
  state->segment_number = -1;
  state->frame_done = frame_done;
}

void dv_state_release(DvState* state) {
  pixmap_release(&state->map);
  pixmap_release(&state->second);
}

Status dv_block_parse(DvState* s, const uint8_t* block) {
  if (s->block == kHeaderExpected) {
    if (block[0] >= 32) return STATUS_NONE;
    header_take(s, block);
    return STATUS_OK;
  }
  const int b = ++s->block;
  Status status = STATUS_OK;
  if (b >= 3 && b <= 5) {
    vaux_scan(s, block);
  } else if (b >= 6) {
    const int sequences = dv_sequence_count(s);
    if (block[1] < (s->flags & kDvFlag625 ? 192 : 160)) {
      const int n = block[1] >> 4;
      if (s->sequence >= sequences || n > s->sequence) s->sequence = uint8_t(n);
    }
    if (b % 16 == 6) {
      if (s->audio > 8) return STATUS_NONE;
      dv_audio_block(s, block, s->audio);
      ++s->audio;
    } else {
      status = video_take(s, block);
      if (status != STATUS_OK) return status;
    }
  }
  if (b == kDvBlocksPerSequence - 1) {
    s->block = kHeaderExpected;
    ++s->sequence;
    if (s->sequence == dv_sequence_count(s)) {
      complete_frame(s);
      s->sequence = 0;
    }
  }
  return STATUS_OK;
}
