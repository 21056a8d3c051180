// The 16-bit transition between two rendered frames.
#include "renderer/render_transition.h"

#include <algorithm>

#include "compositor/compositor_flags.h"
#include "compositor/frame_walk.h"
#include "renderer/gaussian_blur.h"
#include "renderer/parallel_parts.h"
#include "renderer/pixel16_convert.h"
#include "renderer/render_column.h"

namespace {

// Mixes two frames by scaling the alpha of the incoming one by its share d, in some cases scaling
// the destination by the complement, and composing incoming over destination. Key mask, overlap
// and underlap leave before the dimming and so ignore d. Easing reshapes d before the kind is
// examined, and focus reshapes it again after its blurs. Both buffers are worked on in place.
struct DimJob {
  Pixel16* pixels;
  int64_t n;
  uint64_t level;
};

void dim_part(const DimJob* job, int32_t thread, int32_t threads) {
  const Slice s = slice_of(job->n, thread, threads);
  for (int64_t i = s.first; i < s.first + s.count; ++i) {
    uint16_t& a = job->pixels[i].a;
    // The 64-bit level widens the product, which would not fit an int. Level 65535 turns alpha
    // 65535 into 65534.
    if (a != 0) a = uint16_t((a * job->level) >> 16);
  }
}

void dim(Pixel16* pixels, int64_t n, uint64_t level) {
  const DimJob job{pixels, n, level};
  parts_run_or_inline(n >> 12, dim_part, &job);
}

// incoming over destination, result in destination.
void overlap(Pixel16* incoming, Pixel16* destination, int64_t n, bool linear) {
  const ComposeRows job{destination, incoming, n};
  parts_run_or_inline(n >> 12, linear ? compose_rows_part : compose_over_part, &job);
}

void fill_background(Pixel16* destination, int64_t n, uint32_t c) {
  // Multiplying by 257 stretches a byte over the whole 16-bit range: 255 becomes 65535 and 128
  // becomes 32896.
  const Pixel16 p{uint16_t((c >> 24) * 257), uint16_t(((c >> 16) & 255) * 257), uint16_t(((c >> 8) & 255) * 257),
                  uint16_t((c & 255) * 257)};
  std::fill(destination, destination + n, p);
}

void key_masks_apply(CompositorContext* context, CompositorEntry* entry, Pixel16* incoming, int32_t width,
                     int32_t height, int64_t aspect, int32_t column_pass) {
  if (!entry || !(entry->flags & kEntryKind10Mask)) return;
  render_column(entry, context, &context->work_maps[kMaskWorkMap], incoming, entry->effects.mask_groups,
                uint32_t(width), uint32_t(height), aspect, kKeyMaskGroup, uint32_t(column_pass), 0);
}

}  // namespace

// Two parabolas meeting at the middle make the share move slowly at both ends: 16384 gives 8192,
// 32768 stays, 49152 gives 57344.
uint32_t transition_ease_16(uint32_t d) {
  const uint64_t v = d;
  if (v <= 32768) return uint32_t((v * v) >> 15);
  return uint32_t(65535 - (((65535 - v) * (65535 - v)) >> 15));
}

// A cubic, steep at the ends and flatter in the middle: 16384 gives 22528, 32768 stays, 49152
// gives 43008. The factor x - 1536 is negative over the whole range, hence the signed arithmetic.
uint32_t transition_focus_curve(uint32_t d) {
  const int64_t x = d >> 6;
  return uint32_t((x * (int64_t{1} << 20) + x * x * (x - 1536)) >> 13);
}

void compose_under_part(const ComposeRows* record, int32_t thread, int32_t threads) {
  const Slice s = slice_of(record->n, thread, threads);
  if (s.count > 0) compose_under(record->source + s.first, record->destination + s.first, s.count);
}

void render_transition(CompositorContext* context, Pixel16* incoming, Pixel16* destination,
                       CompositorEntry* first_entry, CompositorEntry* second_entry, int32_t width, int32_t height,
                       int64_t aspect, uint32_t d, uint32_t code, uint32_t background, int32_t column_pass) {
  if (width <= 0 || height <= 0) return;
  const int64_t n = int64_t(width) * height;
  if (!incoming) {
    fill_background(destination, n, background);
    return;
  }
  d &= 0xFFFF;
  if (code & kTransitionEase) d = transition_ease_16(d);
  const bool linear = code & kTransitionLinear;
  const uint32_t kind = code & kTransitionKindMask;
  switch (kind) {
    case kTransitionKeyMask:
      // The masks are rendered into the incoming frame, so they must precede the overlap that this
      // case falls into.
      key_masks_apply(context, first_entry, incoming, width, height, aspect, column_pass);
      key_masks_apply(context, second_entry, incoming, width, height, aspect, column_pass);
      [[fallthrough]];
    case kTransitionOverlap:
      overlap(incoming, destination, n, linear);
      return;
    case kTransitionUnderlap: {
      const ComposeRows job{destination, incoming, n};
      parts_run_or_inline(n >> 12, compose_under_part, &job);
      return;
    }
    case kTransitionFocus:
      // A blur that cannot get its memory leaves that frame sharp; the transition goes on.
      if (linear) pixel16_to_squared(incoming, n), pixel16_to_squared(destination, n);
      // Both blur levels use d before the curve replaces it, so they add up to 65535.
      gaussian_blur(incoming, d, width, height, aspect, 16);
      gaussian_blur(destination, 65535 - d, width, height, aspect, 16);
      if (linear) pixel16_from_squared(incoming, n), pixel16_from_squared(destination, n);
      d = transition_focus_curve(d);
      break;
    default:
      break;
  }
  dim(incoming, n, d);
  // With a background colour or the over kind, the destination keeps its alpha and only the
  // incoming frame fades. Otherwise d = 16384 takes opaque alphas to 16383 and 49150.
  if (background == 0 && kind != kTransitionOver) dim(destination, n, 65535 - d);
  overlap(incoming, destination, n, linear);
}
