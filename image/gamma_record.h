// The colour-correction record of the display and of each movie: four sets of curves ("Window",
// "Fullscreen", "Video", "Film"), each red, green and blue minimum, middle and maximum and a
// transient strength, the flags that enable them, and the block of tables built from them.
#pragma once
#include <cstdint>

// Flags of a GammaRecord.
constexpr uint32_t kGammaSet1 = 0x1;
constexpr uint32_t kGammaSet2 = 0x2;
constexpr uint32_t kGammaNoExternal = 0x4;  // external output off
constexpr uint32_t kGammaSet3 = 0x8;
constexpr uint32_t kGammaSet4 = 0x10;
constexpr uint32_t kGammaMovieOwn = 0x20;   // a movie's own correction is on
constexpr uint32_t kGammaBuilt = 0x40;      // the tables have been built
constexpr uint32_t kGammaSetBits = 0x1F;

constexpr int32_t kGammaBlockSize = 3328;

struct GammaRecord {
  uint8_t* block;  // the table block, null until the tables are first built
  uint32_t flags;
  uint8_t curves[4][10];  // per set: red, green, blue (minimum, middle, maximum), transient
};

// No block, no flags, every curve 0, 128, 255 with transient 0.
void gamma_record_init(GammaRecord* gamma);
// Which settings differ: 5, 4, 3 or 2 when set 4, 3, 2 or 1 is the last whose ten bytes differ,
// else 1 when the flags differ (the built mark is not a setting), else 0. A null first record
// stands for the defaults.
int32_t gamma_settings_compare(const GammaRecord* record, const GammaRecord* other);
