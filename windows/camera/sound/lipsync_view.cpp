// The lip-sync strip's view arithmetic: sample and pixel conversions, base flag positions and
// the placing and stepping of the label editor.
#include "windows/camera/sound/lipsync_view.h"

#include <algorithm>

#include "foundation/byte_order.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"

// Every function here works out its result afresh from the view it is handed and keeps no state of
// its own. Flag and frame tick positions both go through lipsync_strip_sample_to_x, so they share
// one scale and rounding. The view's inner_width must be current first, which lipsync_strip_layout
// sees to. The functions that look for bases or markers walk the records after the item and stop
// at the first chained or XOR block.
Status lipsync_strip_point_to_sample(const LipsyncView* view, int32_t x, uint32_t* sample) {
  const int64_t width = std::max<int32_t>(view->inner_width, 1);
  const int64_t offset = int64_t(x) * view->view_samples / width;
  const int64_t at = std::clamp<int64_t>(int64_t(view->view_start) + offset, 0, UINT32_MAX);
  *sample = uint32_t(at);
  // The sample is stored whichever status is returned, so a caller can still use a position beyond
  // either edge.
  return x >= 0 && x < view->inner_width ? STATUS_OK : STATUS_NONE;
}

int64_t lipsync_strip_sample_to_x(const LipsyncView* view, uint32_t sample, bool clamp) {
  if (view->view_samples == 0) return 0;
  // Division truncates toward zero: with 8000 samples over 400 pixels, a sample 10 before the view
  // gives 0, not a negative. Test samples, not pixels, to tell whether something is in view.
  const int64_t x = (int64_t(sample) - int64_t(view->view_start)) * view->inner_width /
                    int64_t(view->view_samples);
  if (!clamp) return x;
  return std::clamp<int64_t>(x, 0, view->inner_width);
}

void lipsync_strip_base_positions(const LipsyncView* view, AttributeRecord* item, int32_t* flag_x) {
  std::fill(flag_x, flag_x + 256, -1);
  if (!item) return;
  const uint64_t end = uint64_t(view->view_start) + view->view_samples;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag == kSoundChainedBlockTag || r->tag == kSoundXorBlockTag) break;
    if (r->tag != kSoundSectionTag || r->size < 4) continue;
    const uint32_t position = be32_read(attribute_data(r));
    if (position < view->view_start || position >= end) continue;
    // If two records share a subtag, the later one in the chain wins.
    flag_x[r->subtag] = int32_t(lipsync_strip_sample_to_x(view, position, false));
  }
}

uint32_t lipsync_edit_position(const LipsyncView* view, AttributeRecord* item, uint32_t a,
                               uint32_t row, AttributeRecord** marker) {
  // The snap width shrinks as the strip widens: 64000 samples over 512 pixels give 64000 / 16 =
  // 4000, so markers from 2000 before a to 1999 after it qualify. Stepping narrows that to 500.
  uint32_t c = view->view_samples / (uint32_t(std::max(view->inner_width, 0)) / 64 + 8);
  if (row >= kLipsyncStepping) c /= 8;
  uint32_t best = std::max<uint32_t>(c, 4);
  const uint32_t back = c < 4 ? 2 : c / 2;
  const uint32_t first = a > back ? a - back : 0;
  const uint64_t end = uint64_t(first) + best;
  const bool words = (row & 1) != 0;
  *marker = nullptr;
  uint32_t position = a;
  if (!item) return position;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag == kSoundChainedBlockTag || r->tag == kSoundXorBlockTag) break;
    if (r->tag != kSoundMarkerTag) continue;
    const uint8_t kind = r->subtag & (kMarkerLine | kMarkerNoText);
    // Coded markers carry kMarkerNoText and so match neither row.
    if (kind != (words ? kMarkerLine : 0)) continue;
    const uint32_t at = sound_marker_position(r);
    if (at < first || at >= end) continue;
    const uint32_t distance = at > a ? at - a : a - at;
    // Strictly less, so of two equally close markers the earlier in the chain is kept.
    if (distance < best) {
      best = distance;
      position = at;
      *marker = r;
    }
  }
  return position;
}

uint32_t lipsync_edit_step_position(const LipsyncView* view, uint32_t position, uint32_t length,
                                    bool forward) {
  if (!view->sample_rate || !view->frame_rate) return position;
  // frame_rate counts 1/256 frames per second: at 48000 samples and a rate of 6400 a frame lasts
  // 1920 samples. Position 5000 is then 1160 into frame 2, and steps to 6920 or 3080.
  const uint64_t per_frame_num = uint64_t(view->sample_rate) * 256;  // samples x frame rate
  const auto frame_start = [&](uint64_t frame) { return frame * per_frame_num / view->frame_rate; };
  const uint64_t frame = uint64_t(position) * view->frame_rate / per_frame_num;
  const uint64_t offset = position - frame_start(frame);
  uint64_t target;
  if (forward) target = frame_start(frame + 1) + offset;
  else if (frame == 0) target = position;
  else target = frame_start(frame - 1) + offset;
  // The limit applies in both directions and may shorten the offset; a zero length gives 0.
  const uint64_t last = length ? length - 1 : 0;
  return uint32_t(std::min(target, last));
}

uint32_t lipsync_ruler_step(const LipsyncView* view) {
  const int64_t w = view->inner_width;
  if (w <= 0 || !view->sample_rate || !view->view_samples) return 0;
  const int64_t s = view->view_samples / view->sample_rate;
  const uint32_t step = s > w ? 300 : s > w / 2 ? 120 : s > w / 4 ? 60 : s > w / 8 ? 30 : s > w / 32 ? 10 : 1;
  const uint64_t per_tick = uint64_t(step) * view->sample_rate;
  // Rounded up to the first multiple of the step at or after the view's start, matching where
  // ruler_draw begins.
  const uint64_t first = (uint64_t(view->view_start) + per_tick - 1) / per_tick;
  const uint64_t end = uint64_t(view->view_start) + view->view_samples;
  const uint64_t ticks = end > first * per_tick ? (end - first * per_tick + per_tick - 1) / per_tick : 0;
  return ticks <= uint64_t(w / 16) ? step : 0;
}

void lipsync_frame_ticks(const LipsyncView* view, LipsyncFrameTicks* ticks) {
  ticks->count = 0;
  const int64_t w = view->inner_width;
  if (w <= 0 || !view->sample_rate || !view->frame_rate || !view->view_samples) return;
  // Frames of sample_rate x 256 / frame_rate samples each.
  const uint64_t per_frame = uint64_t(view->sample_rate) * 256;
  if (uint64_t(view->view_samples) * view->frame_rate / per_frame > uint64_t(w / 8)) return;
  const uint64_t start = view->view_start, end = start + view->view_samples;
  const uint64_t base = view->base_position;
  // Rounded down, so this frame may start before the view; the loop then skips it.
  uint64_t frame = start > base ? (start - base) * view->frame_rate / per_frame : 0;
  for (;; ++frame) {
    const uint64_t at = base + frame * per_frame / view->frame_rate;
    // 256 is the capacity of the tick arrays.
    if (at >= end || ticks->count >= 256) break;
    if (at < start) continue;
    ticks->x[ticks->count] = int32_t(lipsync_strip_sample_to_x(view, uint32_t(at), true));
    ticks->number[ticks->count++] = uint32_t(frame + 1);
  }
}
