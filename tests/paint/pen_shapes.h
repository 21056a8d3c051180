// The pen shapes the stroke, footprint and kernel tests draw with, by their numbers (the index
// of pen_shape_flags and pen_stamp_table).
#pragma once
#include <cstdint>

enum : int32_t {
  kSquare = 0, kRound = 1, kSmooth = 2, kFuzzy = 3, kSoft = 4, kPencil = 5, kAirbrush = 6, kShade = 7,
  kGradient = 8, kDrybrush = 9, kSoftChalk = 10, kChalk = 12, kSpots = 14, kGrass = 17, kBranch = 18,
  kKnotty = 20, kSponge = 26, kPlaster = 27, kHardChalk = 28, kConical = 29
};
