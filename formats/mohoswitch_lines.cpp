// The frame slots of a MohoSwitch export: the marker texts that fall in each frame, and the
// lines written where a frame's text differs from the last one written.
#include <cstdio>
#include <cstring>

#include "formats/mohoswitch.h"
#include "formats/sound_cells.h"
#include "foundation/charmap.h"
#include "foundation/fd_io.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"

namespace {

// Turns sound text markers into the lines of a MohoSwitch file, one batch of slots at a time, for
// both writers. A step clears its slots, collects into them from one or more sounds, then emits
// them. The slots hold only the current step, while last_text and last_length stay in the state,
// so a text that runs on across a step border gets no second line.
constexpr uint8_t kTextMarkerLimit = 64;  // subtags below this are text markers

void slot_append(char* slot, const char* text) {
  const size_t length = std::strlen(slot);
  if (length > kMohoSlotBytes - 2) return;  // holds more than 14 bytes already
  char encoded[kMohoSlotBytes * 4];
  if (text_encode(text, encoded, sizeof encoded) != STATUS_OK && !encoded[0]) return;
  encoded[sizeof encoded - 1] = 0;
  // Texts that fall in the same frame are joined with no separator and cut at 15 bytes: a slot
  // holding 12 takes 3 more.
  std::strncat(slot, encoded, kMohoSlotBytes - 1 - length);
}

}  // namespace

void mohoswitch_slots_clear(MohoSwitchState* s, uint32_t count) {
  std::memset(s->slots, 0, size_t(count) * kMohoSlotBytes);
}

void mohoswitch_markers_collect(MohoSwitchState* s, AttributeRecord* item, uint32_t code,
                                uint32_t first_slot, uint32_t start_frame, uint32_t count) {
  if (sound_class_filtered(item, s->flags) || s->frame_rate == 0) return;
  const SoundHeader header = sound_header_read(item->next);
  // Samples per frame. The frame rate is scaled by 256, so 11025 Hz at 6400 (25 frames a second)
  // gives 441; with from at 0, a marker at 1000 lands in the third slot.
  const double per_frame = double(header.rate) * 256.0 / s->frame_rate;
  if (per_frame <= 0) return;
  const double offset = double(sound_cell_offset(item, code, s->frame_rate));
  const double from = offset + per_frame * start_frame;
  const double to = offset + per_frame * (double(start_frame) + count);
  for (MemHandle h = item->next; AttributeRecord* record = attribute_record(h); h = record->next) {
    if (record->tag != kSoundMarkerTag || record->subtag >= kTextMarkerLimit) continue;
    const double position = sound_marker_position(record);
    if (position < from) continue;
    // Relies on the markers being chained in ascending position: a smaller one further on would be
    // missed.
    if (position >= to) break;
    const auto slot = uint64_t(first_slot) + uint64_t((position - from) / per_frame);
    if (slot >= uint64_t(first_slot) + count || slot >= kMohoSlots) continue;
    slot_append(s->slots[slot], sound_marker_text_of(record));
  }
}

Status mohoswitch_lines_emit(MohoSwitchState* s, uint32_t first_number, uint32_t count) {
  // A line takes at most 27 bytes: the break, ten digits, a space and 15 bytes of text.
  char out[kMohoSlots * 32];
  size_t used = 0;
  for (uint32_t i = 0; i < count && i < kMohoSlots; ++i) {
    const char* text = s->slots[i];
    const auto length = uint32_t(std::strlen(text));
    if (length == s->last_length && (length == 0 || std::strcmp(text, s->last_text) == 0)) continue;
    used += size_t(std::snprintf(out + used, sizeof out - used, "\n%u %s",
                                 unsigned(first_number + i + 1), length ? text : "_"));
    s->last_length = length;
    if (length) std::memcpy(s->last_text, text, length + 1);
  }
  return fd_write_all(s->fd, out, used) == STATUS_OK ? STATUS_OK : STATUS_IO;
}
