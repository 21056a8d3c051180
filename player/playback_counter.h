// The playback counter: how many playbacks, renderings ahead, delayed renderings and background
// scene transfers run. Windows that change pictures or scenes refuse to act while it is not 0.
#pragma once
#include <cstdint>

#include "foundation/status.h"

constexpr int32_t kPlaybackCountUp = 1;
constexpr int32_t kPlaybackCountDown = 2;

// kind 1 counts up, 2 counts down, anything else only asks; answers 0 when the counter is 0
// afterwards, 41487 when it is not. The counter never goes below 0.
Status playback_busy(int32_t kind);
