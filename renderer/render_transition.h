// Transitions between two rendered Pixel16 frames: fade, focus (both frames blurred, then a
// faded mix by a smooth curve), key mask, overlap, underlap and the fade that never dims the
// destination; optionally eased and in linear light. The result lands in the destination; the
// incoming frame is scratch. Without an incoming frame the destination is filled with the
// background colour.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "compositor/entry_transitions.h"
#include "renderer/pixel16.h"
#include "renderer/pixel16_compose.h"

constexpr uint32_t kTransitionKindMask = 0xF;

// d: the incoming frame's share 0-65535. background: 0xAARRGGBB or 0 for none. The entries are
// used by the key mask only (either may be null), column_pass is handed to the column renderer.
void render_transition(CompositorContext* context, Pixel16* incoming, Pixel16* destination,
                       CompositorEntry* first_entry, CompositorEntry* second_entry, int32_t width, int32_t height,
                       int64_t aspect, uint32_t d, uint32_t code, uint32_t background, int32_t column_pass);

// The eased share and the focus curve.
uint32_t transition_ease_16(uint32_t d);
uint32_t transition_focus_curve(uint32_t d);

// Parallel-loop body of compose_under: back = record->source, front (result) = destination.
void compose_under_part(const ComposeRows* record, int32_t thread, int32_t threads);
