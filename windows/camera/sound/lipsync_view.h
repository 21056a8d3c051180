// The arithmetic of the lip-sync strip's view: pixels to samples and back, the flag positions
// of the base points, where the label editor opens and where it steps to. Products are taken in
// 64 bits: views reach millions of samples and rates 100,000 a second.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/attribute_chain.h"
#include "windows/camera/sound/sound_mode_state.h"

// The sample under pixel x of the inner area (x from its left): 0, or 41487 outside the area
// (left of it the view's start less the same proportion, not below 0).
Status lipsync_strip_point_to_sample(const LipsyncView* view, int32_t x, uint32_t* sample);
// The pixel of a sample from the inner area's left; negative before the view (0 with clamp),
// at most the inner width with clamp; 0 for an empty view.
int64_t lipsync_strip_sample_to_x(const LipsyncView* view, uint32_t sample, bool clamp);
// The flag x of each base index 0..255 (-1 when not in view).
void lipsync_strip_base_positions(const LipsyncView* view, AttributeRecord* item, int32_t* flag_x);

// Rows of the label editor.
constexpr uint32_t kLipsyncPhonemesRow = 0;
constexpr uint32_t kLipsyncWordsRow = 1;
constexpr uint32_t kLipsyncStepping = 2;  // added to a row when the editor steps between frames

// Where the label editor opens for a press at sample a on a row: the closest marker of the row
// within the snap distance, else a. *marker gets that marker or none.
uint32_t lipsync_edit_position(const LipsyncView* view, AttributeRecord* item, uint32_t a,
                               uint32_t row, AttributeRecord** marker);
// The same offset inside the next (forward) or previous frame, frames counted from 0 at the
// view's rates, not past length - 1; frame 0 stays.
uint32_t lipsync_edit_step_position(const LipsyncView* view, uint32_t position, uint32_t length,
                                    bool forward);

// The ruler's step in seconds for the view over its inner width: 300, 120, 60, 30, 10 or 1 as the
// seconds in view grow against the width; 0 when more than width / 16 ticks would fall in it.
uint32_t lipsync_ruler_step(const LipsyncView* view);
// The frame boundaries in view, counted from the base point (none before it): their pixels from
// the inner area's left and the number of the frame each one starts (1 for the frame that
// starts at the base point). Empty when the view holds more than width / 8 frames.
struct LipsyncFrameTicks {
  int32_t x[256];
  uint32_t number[256];
  uint32_t count;
};
void lipsync_frame_ticks(const LipsyncView* view, LipsyncFrameTicks* ticks);
