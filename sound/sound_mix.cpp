// The span mixer: frame time to samples, block walk with looping, decoding the channels a mix
// asks for, resampling each block's part to its share of the outputs and adding it with the
// side's gain.
#include "sound/sound_mix.h"

#include <algorithm>

#include "foundation/byte_order.h"
#include "sound/sample_arrays.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"

namespace {

using u128 = unsigned __int128;

// One output side's gain: constant, or ramped in units scaled up by (shift - 10) bits.
struct SideGain {
  uint32_t start, end, current, shift;
};

// A ramp's gains are doubled together until one passes 32767, with shift counting along, so that
// small changes still move in fine steps. 512 to 1024 becomes 16384 to 32768 with shift 15. Equal
// gains stay unscaled, which mix_side relies on when it tests for 1024.
SideGain side_gain(uint32_t start, uint32_t end) {
  SideGain g = {start, end, start, 10};
  if (start != end) {
    while (g.start <= 32767 && g.end <= 32767) {
      g.start *= 2;
      g.end *= 2;
      ++g.shift;
    }
    g.current = g.start;
  }
  return g;
}

// The gain a ramp over `outputs` values has reached when `left` of them remain.
uint32_t gain_due(const SideGain& g, uint64_t outputs, uint64_t left) {
  // Worked back from the end gain, so rounding does not add up from block to block and 0 left
  // gives exactly g.end. From 16384 to 32768 over 1000 outputs with 250 left, 32768 - 4000 - 96
  // gives 28672.
  if (g.start < g.end) {
    const uint64_t d = g.end - g.start;
    return uint32_t(g.end - (d / outputs) * left - (d % outputs) * left / outputs);
  }
  const uint64_t d = g.start - g.end;
  return uint32_t(g.end + (d / outputs) * left + (d % outputs) * left / outputs);
}

// g.current carries the ramp from one block to the next, so the calls for a side must come in
// output order.
void mix_side(const int64_t* signal, int64_t* out, uint32_t n, SideGain& g, uint64_t outputs,
              uint64_t left_after, bool last) {
  if (g.start == g.end) {
    if (g.start == 1024) samples_add(signal, out, n);
    else if (g.start != 0) samples_add_gain(signal, out, n, g.start);
    return;
  }
  const uint32_t target = last ? g.end : gain_due(g, outputs, left_after);
  samples_gain_ramp(signal, out, n, g.current, target, g.shift);
  g.current = target;
}

struct Span {
  uint64_t first;
  uint64_t count;
};

// The span's samples at rate r; false when it has none (a frame rate of 0 mixes silence).
bool span_samples(MemHandle chain, uint32_t cell_code, bool from_cell, uint32_t r,
                  uint32_t frame_rate, uint32_t start_frame, uint32_t start_fraction,
                  uint32_t length, uint32_t flags, Span* span) {
  if (flags & kMixInSamples) {
    *span = {start_fraction, length};
    return true;
  }
  if (frame_rate == 0) return false;
  uint64_t section = 0, extra_frames = 0;
  if (from_cell) {
    uint32_t n = 0;
    if (cell_code & 0x80000000u) {
      // With the top bit set, the low 12 bits hold either a section number up to 255 or, above
      // that, a frame offset: 260 means 5 frames on. Without it, 0x0203 means section 3 and 2
      // frames on.
      uint32_t low = cell_code & 0xFFF;
      if (low > 255) extra_frames = low - 255;
      else n = low;
    } else {
      n = cell_code & 0xFF;
      extra_frames = (cell_code >> 8) & 0xFFFF;
    }
    if (n) section = sound_section_position(chain, uint8_t(n));
  }
  // Sample positions in 64 bits (and their products in 128): a 96 kHz sound far into a long
  // x-sheet passes 32 bits.
  const u128 s = (u128(start_frame) + extra_frames) * 256 + start_fraction;
  // s counts in 1/256 frame and frame_rate in 1/256 frame a second: at 48000 Hz and 6144 a frame
  // is 2000 samples.
  const u128 at = u128(r) * s / frame_rate;
  // The count is the difference of two rounded-down positions, so successive spans meet without
  // gap or overlap. At 22050 Hz and 6144 the first frame has 918 samples and the second 919.
  const u128 past = u128(r) * (s + length) / frame_rate;
  span->first = uint64_t(section + at);
  span->count = uint64_t(past - at);
  return true;
}

struct BlockPlace {
  AttributeRecord* block;
  MemHandle handle;
  uint64_t offset;
  uint64_t start;
};

// The next block of the tag after the given one; after the last, the first one again.
bool next_block(MemHandle chain, uint8_t tag, BlockPlace* place, bool* wrapped) {
  *wrapped = false;
  for (MemHandle h = place->block->next; AttributeRecord* r = attribute_record(h); h = r->next) {
    if (r->tag == tag) {
      place->block = r;
      place->handle = h;
      return true;
    }
  }
  *wrapped = true;
  for (MemHandle h = chain; AttributeRecord* r = attribute_record(h); h = r->next) {
    if (r->tag == tag) {
      place->block = r;
      place->handle = h;
      return true;
    }
  }
  return false;
}

uint64_t samples_in_blocks(MemHandle chain, uint8_t tag) {
  uint64_t total = 0;
  for (AttributeRecord* r = attribute_record(chain); r; r = attribute_record(r->next)) {
    if (r->tag == tag) total += sound_block_count(r);
  }
  return total;
}

// Walks to the block holding the offset; positions past the last block wrap to the first, so
// the sound repeats.
bool find_block(MemHandle chain, uint8_t tag, BlockPlace* place) {
  for (;;) {
    const uint64_t k = sound_block_count(place->block);
    if (place->offset < k) return true;
    place->offset -= k;
    place->start += k;
    bool wrapped = false;
    if (!next_block(chain, tag, place, &wrapped)) return false;
    if (wrapped) {
      // The modulo takes out all whole repeats at once, and a total of 0 must stop here or the
      // walk would never end. With two blocks of 1000 and offset 5500, 3500 is left at the wrap
      // and 1500 after the modulo, which is sample 500 of the second block.
      const uint64_t total = samples_in_blocks(chain, tag);
      if (total == 0) return false;
      place->offset %= total;
      place->start = 0;
    }
  }
}

void mix(int64_t* left, int64_t* right, AttributeRecord* item, uint32_t cell_code, bool from_cell,
         uint32_t frame_rate, uint32_t outputs, uint32_t start_frame, uint32_t start_fraction,
         uint32_t length, uint32_t flags, SoundCursor* cursor, uint32_t ls, uint32_t le,
         uint32_t rs, uint32_t re) {
  const MemHandle chain = item->next;
  // The item record's size field is the id by which the cursor knows the item again.
  const uint32_t id = item->size;
  const SoundHeader header = sound_header_read(chain);
  if (header.full) {
    static constexpr uint32_t kMuteFlag[4] = {0, kMixMuteClass1, kMixMuteClass2, kMixMuteClass3};
    if (header.mute_class >= 1 && header.mute_class <= 3 && (flags & kMuteFlag[header.mute_class])) {
      return;
    }
  }
  flags |= header.stereo == 1 ? kMixStereoItem : kMixMono;
  // Codes above 1 decode to nothing: such an item is silent rather than mixing stale buffer.
  if (header.coding > kCodingXorDelta) return;

  Span span;
  if (!span_samples(chain, cell_code, from_cell, header.rate, frame_rate, start_frame,
                    start_fraction, length, flags, &span)) {
    return;
  }
  const uint8_t tag = sound_block_tag(header.coding);
  BlockPlace place = {nullptr, 0, 0, 0};
  for (MemHandle h = chain; AttributeRecord* r = attribute_record(h); h = r->next) {
    if (r->tag == tag) {
      place = {r, h, 0, 0};
      break;
    }
  }
  if (!place.block) return;
  // Set before the test for zero gains, so the cursor tells the span even when all gains are 0 and
  // nothing is mixed.
  cursor->first = uint32_t(span.first);
  cursor->end = uint32_t(span.first + span.count);
  if (ls == 0 && le == 0 && rs == 0 && re == 0) return;
  if (span.count == 0 || outputs == 0) return;
  if (header.rate > kSoundMaxRate || span.count > kMixMaxSpan) return;
  SideGain gain_left = side_gain(ls, le), gain_right = side_gain(rs, re);

  uint64_t first = span.first;
  const uint64_t looped_length = header.length;
  // 2500 in a sound of length 1000 becomes 500. A position equal to the length passes unchanged
  // and is left to find_block.
  if (looped_length != 0 && first > looped_length) {
    first -= looped_length;
    if (first > looped_length) first %= looped_length;
  }
  AttributeRecord* cached = attribute_record(cursor->block);
  // Going on from the cached block saves the walk from the start of the chain. It is used only for
  // the same item, a block that still carries the tag and a position not before its start;
  // otherwise the walk starts at the first block.
  if (cursor->item_id == id && first >= cursor->block_start && cached && cached->tag == tag) {
    place = {cached, cursor->block, first - cursor->block_start, cursor->block_start};
  } else {
    cursor->item_id = id;
    place.offset = first;
  }
  if (!find_block(chain, tag, &place)) return;
  // The cursor stays at the block where the span begins; the loop below does not move it.
  cursor->block = place.handle;
  cursor->block_start = uint32_t(place.start);

  const bool stereo_item = (flags & kMixStereoItem) != 0;
  const bool mono_mix = (flags & kMixMono) != 0;
  const uint64_t count = span.count;
  uint64_t remaining_outputs = outputs, remaining = count;
  uint64_t skip = place.offset;
  for (;;) {
    uint64_t k = sound_block_count(place.block);
    // Outputs due by the end of this block less those already made, so the rounding of one block
    // is made good in the next. With 3000 samples to 1000 outputs, blocks of 1024 give 341, 341
    // and then the 318 left.
    uint64_t n = uint64_t(u128(count - remaining + k) * outputs / count) - (outputs - remaining_outputs);
    // sound_resample works in place, so the buffer must hold the larger of input and output,
    // behind the skipped samples. A stereo item needs this twice, with b following a.
    const uint64_t need = skip + std::max({k, n, remaining_outputs});
    const uint64_t values = stereo_item ? 2 * need : need;
    if (values > kSoundWorkLimit) return;
    int64_t* a = samples_work_buffer(uint32_t(values));
    if (!a) return;
    int64_t* b = a + need;

    // Decode the channels the mix asks for; damaged data ends the mix.
    if (place.block->size < 4) return;
    const uint8_t* data = attribute_data(place.block);
    const uint8_t* end = data + place.block->size;
    const uint8_t* p = data + 4;
    const uint32_t kk = uint32_t(k);
    int64_t* signal_left = a;
    int64_t* signal_right = a;
    if (!stereo_item) {
      p = sound_samples_decode(p, end, a, header.bits, header.coding, kk);
    } else if (mono_mix && (flags & kMixOneChannel)) {
      // The channels lie one after the other in the block, so the first must be walked without
      // output to find the second.
      if (flags & kMixSecondChannel) p = sound_samples_decode(p, end, nullptr, header.bits, header.coding, kk);
      if (p) p = sound_samples_decode(p, end, a, header.bits, header.coding, kk);
    } else {
      p = sound_samples_decode(p, end, a, header.bits, header.coding, kk);
      if (p) p = sound_samples_decode(p, end, b, header.bits, header.coding, kk);
      if (p && mono_mix) {
        // The channels are summed, not averaged, and both sides then read the sum from a.
        samples_add(b, a, kk);
      } else if (flags & kMixSecondChannel) {
        // In a stereo mix this flag swaps the sides: left gets the second channel and right keeps
        // the first.
        signal_left = b;
      } else {
        signal_right = b;
      }
    }
    if (!p) return;

    if (skip) {
      k -= skip;
      n -= uint64_t(u128(skip) * outputs / count);
      signal_left += skip;
      signal_right += skip;
      skip = 0;
    }
    // The block that covers the rest of the span makes all outputs still missing, whatever n says,
    // so rounding leaves none unfilled.
    const bool last = k >= remaining;
    const uint64_t take = last ? remaining : k;
    const uint64_t produce = last ? remaining_outputs : std::min(n, remaining_outputs);
    const uint32_t resample_flags = flags & kMixEnvelope ? kResampleEnvelope : 0;
    sound_resample(signal_left, uint32_t(take), uint32_t(produce), resample_flags);
    // When both sides share one array, a second call would resample values that are already
    // resampled.
    if (signal_right != signal_left) {
      sound_resample(signal_right, uint32_t(take), uint32_t(produce), resample_flags);
    }
    remaining_outputs -= produce;
    mix_side(signal_left, left, uint32_t(produce), gain_left, outputs, remaining_outputs, last);
    mix_side(signal_right, right, uint32_t(produce), gain_right, outputs, remaining_outputs, last);
    if (last) return;
    remaining -= take;
    left += produce;
    right += produce;
    bool wrapped = false;
    // Past the last block this goes on with the first, so a span longer than the sound repeats it.
    if (!next_block(chain, tag, &place, &wrapped)) return;
  }
}

}  // namespace

void sound_mix_span(int64_t* left, int64_t* right, AttributeRecord* item, uint32_t cell_code,
                    uint32_t frame_rate, uint32_t outputs, uint32_t start_frame,
                    uint32_t start_fraction, uint32_t length, uint32_t flags, SoundCursor* cursor,
                    uint32_t left_start_gain, uint32_t left_end_gain, uint32_t right_start_gain,
                    uint32_t right_end_gain) {
  mix(left, right, item, cell_code, (flags & kMixInSamples) == 0, frame_rate, outputs,
      start_frame, start_fraction, length, flags, cursor, left_start_gain, left_end_gain,
      right_start_gain, right_end_gain);
}

void sound_print_samples(int64_t* left, int64_t* right, AttributeRecord* item,
                         uint32_t frame_rate, uint32_t outputs, uint32_t start_frame,
                         uint32_t start_fraction, uint32_t length, uint32_t flags,
                         SoundCursor* cursor, uint32_t left_start_gain, uint32_t left_end_gain,
                         uint32_t right_start_gain, uint32_t right_end_gain) {
  // With from_cell false, positions count from the start of the sound, without a section or extra
  // frames.
  mix(left, right, item, 0, false, frame_rate, outputs, start_frame, start_fraction, length,
      flags, cursor, left_start_gain, left_end_gain, right_start_gain, right_end_gain);
}
