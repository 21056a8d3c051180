// The display speed test of -t: pictures of a given size put into a view window as fast as the
// display takes them, in four phases of six seconds (a blank run-coded picture, a plain picture,
// a run-coded picture of many runs, and refreshing alone), each printed as frames per second.
#pragma once
#include <cstdint>

#include "foundation/status.h"

Status speed_test(int32_t width, int32_t height);
