// Sound runs of the table: per-row sample peaks mixed through the sound mixer and the markers of
// a frame, with the table's three-slot cache of items.
#include "windows/xsheet/table/wave_cells.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sound/sample_arrays.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"
#include "sound/sound_mix.h"

namespace {

// Picks a cache slot for a sound item and works out, for one frame of its run, the sample peaks of
// each pixel row and the texts of the markers on that frame. wave_slot_take hands out the slot;
// wave_row_compute resumes from the mixer cursor and marker kept there and stores the new state
// for the next row. Rising frames are the cheap order: a step back or a far jump resets the slot
// and starts again from the item's first marker.
AttributeRecord* first_marker_of(AttributeRecord* item) {
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next))
    if (r->tag == kSoundMarkerTag) return r;
  return nullptr;
}

AttributeRecord* next_marker(AttributeRecord* r) {
  for (r = attribute_record(r->next); r; r = attribute_record(r->next))
    if (r->tag == kSoundMarkerTag) return r;
  return nullptr;
}

uint32_t marker_frame_of(AttributeRecord* marker, uint32_t rate, XsheetRecord* xsheet) {
  uint32_t frame = 0;
  sound_sample_to_frame(sound_marker_position(marker), rate, xsheet, &frame, 0);
  return frame;
}

void slot_reset(WaveCacheSlot* slot, uint32_t code, AttributeRecord* item) {
  slot->cell_code = code;
  slot->mixer = SoundCursor{};
  slot->first_marker = slot->marker = first_marker_of(item);
  slot->marker_frame = 0;
  slot->cached_frame = 0;
}

}  // namespace

// Code 0 stands for an empty slot, so it never counts as a match.
WaveCacheSlot* wave_slot_take(XsheetTable* t, uint32_t code, AttributeRecord* item) {
  for (WaveCacheSlot& slot : t->wave_cache)
    if (slot.cell_code == code && code != 0) return &slot;
  WaveCacheSlot* pick = &t->wave_cache[0];
  // Because of <=, marker frames 12, 0 and 0 pick the third slot.
  for (WaveCacheSlot& slot : t->wave_cache)
    if (slot.marker_frame <= pick->marker_frame) pick = &slot;
  slot_reset(pick, code, item);
  return pick;
}

void wave_row_compute(XsheetTable* t, WaveCacheSlot* slot, AttributeRecord* item, uint32_t code,
                      uint32_t frame_rate, uint32_t run_frame, int32_t rows, WaveRow* out) {
  // The clamp keeps every row index inside the fixed arrays; low and high are written only for the
  // channels counted.
  out->rows = std::clamp(rows, 0, kWaveMaxRows);
  out->channels = 0;
  out->marker_count = 0;
  if (out->rows == 0) return;
  const SoundHeader header = sound_header_read(item->next);

  // A cache kept for another state of the item, or for rows far away, starts again.
  const uint32_t reach = std::max<uint32_t>(50, 2 * (t->last_row - t->first_row));
  // With rows 10 to 40 in view the reach is 60, so a slot at frame 100 resumes for frames 100 to
  // 160 and is reset for any other. Comparing the first marker catches an item whose chain changed
  // under the same code.
  if (slot->first_marker != first_marker_of(item) || run_frame < slot->cached_frame ||
      run_frame > slot->cached_frame + reach) {
    slot_reset(slot, code, item);
  }
  slot->cached_frame = run_frame;

  // The samples of the frame: first their span, then the samples themselves, one output each.
  SoundCursor probe = slot->mixer;
  // Measuring on a copy leaves the slot's own cursor at its resume point for the mixing call
  // below.
  probe.first = probe.end = 0;
  sound_mix_span(nullptr, nullptr, item, code, frame_rate, 1, run_frame, 0, 256, 0, &probe, 0, 0,
                 0, 0);
  const uint32_t n = probe.end > probe.first ? probe.end - probe.first : 0;
  // A frame with no samples or too many keeps channels at 0, yet its markers are still gathered.
  if (n > 0 && n <= kSoundWorkLimit / 2) {
    std::vector<int64_t> left(n), right(n);
    samples_clear(left.data(), n);
    samples_clear(right.data(), n);
    sound_mix_span(left.data(), right.data(), item, code, frame_rate, n, run_frame, 0, 256, 0,
                   &slot->mixer, 1024, 1024, 1024, 1024);
    out->channels = header.stereo == 1 ? 2 : 1;
    for (int32_t ch = 0; ch < out->channels; ++ch) {
      const std::vector<int64_t>& s = ch == 0 ? left : right;
      for (int32_t p = 0; p < out->rows; ++p) {
        // Ten samples over four rows split as 0-2, 2-5, 5-7 and 7-10, end excluded, with no gap or
        // overlap.
        uint64_t a = uint64_t(n) * uint64_t(p) / uint64_t(out->rows);
        uint64_t b = uint64_t(n) * uint64_t(p + 1) / uint64_t(out->rows);
        // With fewer samples than rows, neighbouring rows share a sample; a stays below n, so a +
        // 1 is still in range.
        if (b <= a) b = a + 1;
        const auto [lo, hi] = std::minmax_element(s.begin() + int64_t(a), s.begin() + int64_t(b));
        out->low[ch][p] = *lo;
        out->high[ch][p] = *hi;
      }
    }
  }

  // The markers on this frame, walked on from the one reached before.
  AttributeRecord* m = slot->marker;
  while (m && marker_frame_of(m, header.rate, t->xsheet) < run_frame) m = next_marker(m);
  // Stored before the gathering loop moves m on, so painting the same frame again finds its
  // markers once more.
  slot->marker = m;
  slot->marker_frame = m ? marker_frame_of(m, header.rate, t->xsheet) : 0xFFFFFFFFu;
  for (; m && marker_frame_of(m, header.rate, t->xsheet) == run_frame; m = next_marker(m)) {
    if (m->subtag & (kMarkerLine | kMarkerNoText)) continue;
    const char* text = sound_marker_text_of(m);
    if (!*text || out->marker_count == kWaveMaxMarkers) continue;
    char* to = out->markers[out->marker_count++];
    std::strncpy(to, text, kWaveMarkerText);
    // strncpy adds no terminator when the text fills all 50 bytes; the array has one byte more for
    // it.
    to[kWaveMarkerText] = 0;
  }
}
