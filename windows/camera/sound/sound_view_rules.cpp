// Zoom, speed and category rules of the sound content.
#include "windows/camera/sound/sound_view_rules.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_order.h"
#include "player/playback.h"
#include "sound/attribute_splice.h"
#include "sound/sound_item.h"

// Holds the arithmetic of the sound view apart from any window. The zoom functions work together:
// a step or preset gives a zoom value, sound_zoom_samples turns it into a count of samples by a
// square curve, and sound_zoom_start places that count around the old centre. The play functions
// work out rates and sample spans, and sound_category_set edits one byte in an item's attribute
// chain.
uint32_t sound_zoom_samples(uint32_t z, uint32_t n, int32_t w) {
  const uint64_t r = kSoundZoomMax + 1 - std::min(z, kSoundZoomMax);
  const uint64_t wanted = uint64_t(std::max(w, 0)) / 4 + uint64_t(n) * (r * r / 4) / 65536;
  return uint32_t(std::min<uint64_t>(n, wanted));
}

uint32_t sound_zoom_start(uint32_t old_start, uint32_t old_count, uint32_t count, uint32_t n) {
  // Signed 64-bit arithmetic lets the start fall below 0 before the clamp; a count of n or more
  // gives 0.
  const int64_t start = int64_t(old_start) + old_count / 2 - count / 2;
  return uint32_t(std::clamp<int64_t>(start, 0, int64_t(n) - count > 0 ? int64_t(n) - count : 0));
}

uint32_t sound_zoom_step(uint32_t z, int32_t steps) {
  // The step shrinks as the zoom grows: 527 >> 4 = 32 at zoom 0, but 16 >> 4 = 1 at 511.
  const int64_t step = int64_t(kSoundZoomMax + 16 - std::min(z, kSoundZoomMax)) >> 4;
  return uint32_t(std::clamp<int64_t>(int64_t(z) + step * steps, 0, kSoundZoomMax));
}

uint32_t sound_zoom_preset(uint32_t z, uint32_t previous, uint32_t k) {
  const uint32_t value = (std::clamp<uint32_t>(k, 1, 9) - 1) * kSoundZoomMax / 8;
  return value == z ? previous : value;
}

uint32_t sound_play_rate(uint32_t speed, uint32_t frame_rate) {
  return std::max<uint32_t>(uint32_t(uint64_t(playback_speed_factor(speed)) * frame_rate >> 8), 1);
}

void sound_play_part(uint32_t* from, uint32_t* to, uint32_t rate, int32_t part) {
  const uint64_t two_seconds = uint64_t(rate) * 2;
  if (part == 0 || uint64_t(*to) - *from <= two_seconds) return;
  if (part < 0) *to = uint32_t(*from + two_seconds);
  else *from = uint32_t(*to - two_seconds);
}

void sound_frame_span(uint32_t position, uint32_t rate, uint32_t n, uint32_t* from, uint32_t* to) {
  // Near the start the span keeps its full length: position 3 at rate 44100 gives pre 1378 and the
  // span 0 to 2756.
  const uint32_t pre = rate < 320 ? 10 : rate / 32;
  *from = position < pre ? 0 : position - pre;
  *to = uint32_t(std::min<uint64_t>(uint64_t(*from) + 2 * uint64_t(pre), n));
}

Status sound_category_set(AttributeRecord* item, uint8_t entry) {
  // The walk keeps the address of each link, because attribute_replace needs the link and not the
  // record.
  for (MemHandle* link = &item->next; AttributeRecord* r = attribute_record(*link); link = &r->next) {
    if (r->tag != kSoundHeaderTag) continue;
    if (r->size >= kSoundHeaderSize) {
      uint8_t* d = attribute_data(r);
      if (d[15] == entry) return STATUS_OK;
      d[15] = entry;
      return STATUS_NONE;
    }
    if (entry == 0) return STATUS_OK;
    uint8_t header[kSoundHeaderSize] = {};
    // At most the first 12 bytes are carried over, gathered in a local copy before the record is
    // replaced.
    std::memcpy(header, attribute_data(r), std::min<uint32_t>(r->size, 12));
    header[12] = 16;
    header[15] = entry;
    AttributeRecord* whole = attribute_replace(link, kSoundHeaderSize);
    if (!whole) return STATUS_NO_MEMORY;
    whole->size = kSoundHeaderSize;
    std::memcpy(attribute_data(whole), header, kSoundHeaderSize);
    return STATUS_NONE;
  }
  return STATUS_OK;
}
