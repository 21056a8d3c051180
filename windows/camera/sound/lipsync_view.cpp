// The lip-sync strip's view arithmetic: sample and pixel conversions, base flag positions and
// the placing and stepping of the label editor.
#include "windows/camera/sound/lipsync_view.h"

#include <algorithm>

#include "foundation/byte_order.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"

Status lipsync_strip_point_to_sample(const LipsyncView* view, int32_t x, uint32_t* sample) {
  const int64_t width = std::max<int32_t>(view->inner_width, 1);
  const int64_t offset = int64_t(x) * view->view_samples / width;
  const int64_t at = std::clamp<int64_t>(int64_t(view->view_start) + offset, 0, UINT32_MAX);
  *sample = uint32_t(at);
  return x >= 0 && x < view->inner_width ? STATUS_OK : STATUS_NONE;
}

int64_t lipsync_strip_sample_to_x(const LipsyncView* view, uint32_t sample, bool clamp) {
  if (view->view_samples == 0) return 0;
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
    flag_x[r->subtag] = int32_t(lipsync_strip_sample_to_x(view, position, false));
  }
}

uint32_t lipsync_edit_position(const LipsyncView* view, AttributeRecord* item, uint32_t a,
                               uint32_t row, AttributeRecord** marker) {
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
    if (kind != (words ? kMarkerLine : 0)) continue;
    const uint32_t at = sound_marker_position(r);
    if (at < first || at >= end) continue;
    const uint32_t distance = at > a ? at - a : a - at;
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
  const uint64_t per_frame_num = uint64_t(view->sample_rate) * 256;  // samples x frame rate
  const auto frame_start = [&](uint64_t frame) { return frame * per_frame_num / view->frame_rate; };
  const uint64_t frame = uint64_t(position) * view->frame_rate / per_frame_num;
  const uint64_t offset = position - frame_start(frame);
  uint64_t target;
  if (forward) target = frame_start(frame + 1) + offset;
  else if (frame == 0) target = position;
  else target = frame_start(frame - 1) + offset;
  const uint64_t last = length ? length - 1 : 0;
  return uint32_t(std::min(target, last));
}
