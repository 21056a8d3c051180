// The sound content's rules that need no window: the samples a zoom value shows, the zoom keys'
// steps, the play rate of the speed value, and the category byte of a sound's header.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/attribute_chain.h"

constexpr uint32_t kSoundZoomMax = 511;

// The samples in view at zoom z (0..511) for a sound of n samples over w pixels: the whole
// sound at 0, down to a quarter of the width (four pixels a sample) at 511.
uint32_t sound_zoom_samples(uint32_t z, uint32_t n, int32_t w);
// The start that keeps the view's centre when its length changes, within [0, n - count].
uint32_t sound_zoom_start(uint32_t old_start, uint32_t old_count, uint32_t count, uint32_t n);
// The zoom after "zoom_in" (steps > 0) or "zoom_out" (steps < 0).
uint32_t sound_zoom_step(uint32_t z, int32_t steps);
// The zoom of "zoom1" to "zoom9"; choosing the value already set answers the previous one.
uint32_t sound_zoom_preset(uint32_t z, uint32_t previous, uint32_t k);
// The play rate (frames a second x 256) of the speed value at the frame rate; at least 1.
uint32_t sound_play_rate(uint32_t speed, uint32_t frame_rate);
// The part of [*from, *to) that "audio_play_begin" (part < 0) or "audio_play_end" (part > 0)
// plays: its first or last two seconds at the rate when it is longer.
void sound_play_part(uint32_t* from, uint32_t* to, uint32_t rate, int32_t part);
// The short span "audio_play_frame" plays around a position of a sound of n samples at the
// sample rate: 1/32 second either side (10 samples when the rate is below 320), from 0 at most.
void sound_frame_span(uint32_t position, uint32_t rate, uint32_t n, uint32_t* from, uint32_t* to);
// Sets the class byte of the item's header to the entry (0..3): 41487 when it changed, else 0;
// 1000 without memory. A short header is made whole only for a class other than 0.
Status sound_category_set(AttributeRecord* item, uint8_t entry);
