// The camera view's attach, notice and change decisions.
#include "windows/camera/camera_attach_rules.h"

// The tests run from the most work to the least, and the first that applies wins: step state 4
// rebuilds even when size and camera match. The camera values are compared exactly, so the
// smallest difference means kReplace.
AttachWork camera_attach_plan(int32_t step_state, int32_t context_width, int32_t context_height,
                              const double context_camera[4], int32_t width, int32_t height,
                              const ViewTransform& view) {
  if (step_state == 4) return AttachWork::kRebuild;
  if (context_width != width || context_height != height) return AttachWork::kResize;
  const bool same = context_camera[0] == view.tx && context_camera[1] == view.ty &&
                    context_camera[2] == view.sin_part && context_camera[3] == view.cos_part;
  return same ? AttachWork::kRender : AttachWork::kReplace;
}

// Choice 0 gives the values of choices 1 and 2 together (64 + 32 = 96); an unlisted choice gives
// 0.
uint32_t camera_eye_selection(uint32_t stereo_choice) {
  switch (stereo_choice) {
    case 0: return 96;
    case 1: return 64;
    case 2: return 32;
    default: return 0;
  }
}

// The parts share no bits, so the sum acts as a set of flags: 5 when attached before without
// original pictures, 15 for a first attach with them.
uint32_t camera_layer_build_kind(bool attached_before, bool original_pictures) {
  return 5u + (attached_before ? 0u : 2u) + (original_pictures ? 8u : 0u);
}

NoticeWork camera_notice_work(uint32_t code, uint32_t flags, uint32_t sub_code,
                              bool aspect_changed) {
  NoticeWork work{};
  // With this bit set the code and sub code are ignored: flags 0x44 ask for rebuild and poll, 0x41
  // for nothing.
  if (flags & 0x40) {
    if ((flags & 7) == 4) work.rebuild = work.poll = true;
    return work;
  }
  switch (code) {
    case 0:
      if (flags & 0x10) work.rebuild = true;
      else work.geometry = true;
      work.poll = true;
      break;
    case 95:
      work.geometry = work.poll = true;
      break;
    case 42:
      work.poll = true;
      break;
    case 65:
      if (sub_code == 6) {
        // The poll happens either way; only the rescroll and rebuild depend on the aspect.
        work.rescroll = work.rebuild = aspect_changed;
        work.poll = true;
      } else if (sub_code == 3 || sub_code == 4) {
        work.geometry = work.poll = true;
      }
      break;
    case 80:
      if (sub_code == 101) work.rebuild = work.poll = true;
      break;
    default:
      break;
  }
  return work;
}

namespace {

// The reaction to an exposure change by where it lies: near when the frame on show lies before
// the change, far otherwise; reactions 1 and 3 invalidate, 2 drops the proxy.
LayerReaction by_position(const LayerChange& c, int near, int far) {
  // Unequal marks override the position.
  if (!c.marks_equal) return LayerReaction::kInvalidate;
  const int reaction = c.before_change ? near : far;
  if (reaction == 2) return LayerReaction::kDropProxy;
  if (reaction == 1 || reaction == 3) return LayerReaction::kInvalidate;
  return LayerReaction::kNothing;
}

}  // namespace

// Bit 8 is tested first and so decides when bits 2 or 4 are set as well. Being shown matters only
// for those two: a shown layer drops its proxy where a hidden one is invalidated.
LayerReaction camera_layer_reaction(const LayerChange& c) {
  if (c.change_bits & 8) {
    return c.exposure_changed ? by_position(c, 1, 3) : LayerReaction::kInvalidate;
  }
  if (c.change_bits & (2 | 4)) {
    if (c.shown) {
      return c.exposure_changed ? by_position(c, 2, 2) : LayerReaction::kDropProxy;
    }
    return c.exposure_changed ? by_position(c, 1, 3) : LayerReaction::kInvalidate;
  }
  // With an exposure change alone and equal marks, a frame before the change needs nothing and a
  // later one drops the proxy.
  return c.exposure_changed ? by_position(c, 0, 2) : LayerReaction::kNothing;
}

// Clamps to the last frame, counted from 0: length 10 turns frame 12 into 9. Length 0 leaves the
// frame as it is and keeps length - 1 from wrapping.
uint32_t camera_followed_frame(uint32_t frame, uint32_t length) {
  if (length > 0 && frame > length - 1) return length - 1;
  return frame;
}

// With start 5, frame 10 gives 6, while frames 4 and below give 0 instead of wrapping below zero.
// Starts 0 and 1 both return the frame unchanged.
uint32_t camera_row_key(uint32_t frame, uint32_t start) {
  if (start == 0) return frame;
  return frame >= start - 1 ? frame - (start - 1) : 0;
}
