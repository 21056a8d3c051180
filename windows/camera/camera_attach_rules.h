// What keeps the camera view's compositor context in step with the view, decided from plain
// values so that the attach and the watchers do the least work: whether an attach rebuilds the
// context, re-places its layers or only renders; the eye a stereoscopic choice shows; how a
// notice of the compositor entry or a change of a level reaches the context; and the frame the
// view follows.
#pragma once
#include <cstdint>

#include "windows/camera/camera_view_geometry.h"

enum class AttachWork {
  kRender,    // same size and camera: only the frame is rendered
  kReplace,   // same size, new camera: the layers are placed again
  kResize,    // new output size: the context is kept, its output dropped
  kRebuild,   // the context is freed and built again
};

// step_state 4 asks for a rebuild; the context's output size and camera against the view's.
AttachWork camera_attach_plan(int32_t step_state, int32_t context_width, int32_t context_height,
                              const double context_camera[4], int32_t width, int32_t height,
                              const ViewTransform& view);

// The eye selection of a stereoscopic choice 0..9: 96 off, 64 left, 32 right, 0 both.
uint32_t camera_eye_selection(uint32_t stereo_choice);

// The layer build kind: 5, plus 2 before the first attach, plus 8 with "Original pictures".
uint32_t camera_layer_build_kind(bool attached_before, bool original_pictures);

// What a compositor entry notice asks of the context.
struct NoticeWork {
  bool rebuild;        // the redraw state 4
  bool geometry;       // the column layers placed again
  bool rescroll;       // the scroll bars synchronised again (the frame aspect changed)
  bool poll;           // an idle pass of the level window
};
NoticeWork camera_notice_work(uint32_t code, uint32_t flags, uint32_t sub_code,
                              bool aspect_changed);

// What a change of a shown level's layer asks for.
enum class LayerReaction { kNothing, kDropProxy, kInvalidate };
struct LayerChange {
  uint32_t change_bits;   // the level's change bits (1, 2, 4, 8)
  bool exposure_changed;  // the column's change flag 4
  bool marks_equal;       // the column change record's two marks
  bool before_change;     // the frame on show lies before the column's first changed frame
  bool shown;             // the level is shown
};
LayerReaction camera_layer_reaction(const LayerChange& change);

// The key of the camera row's mover at a frame: the frames count from the mover's start frame
// (1-based; 0 counts from the first frame), frames before the start being key 0.
uint32_t camera_row_key(uint32_t frame, uint32_t start);

// The frame the view follows: the level window's frame clamped to the scene's length when it
// has one.
uint32_t camera_followed_frame(uint32_t frame, uint32_t length);
