// The 32-bit pixel word (0xAARRGGBB; in memory B, G, R, A) and the control words of run-coded
// pictures. Direct colours have a non-zero top byte, palette references lie in 0x10000 ... 0xFFFFFF,
// 0xFFFF is the transparent pixel; smaller values are never pixels: in a run-coded picture they
// are run counts (1 ... 0x7FFF) and repeat words (0x8000 ... 0xFFFD).
#pragma once
#include <cstdint>

constexpr uint32_t kPixelTransparent = 0x0000FFFF;
constexpr uint32_t kStoredBlockMark = 0x0000FFFE;  // never a pixel; marks coded stored blocks
constexpr uint32_t kRunCountMax = 0x7FFF;          // a run item covers count + 1 pixels
constexpr uint32_t kRepeatWordFirst = 0x8000;      // one repeated row
constexpr uint32_t kRepeatWordLast = 0xFFFD;       // 32766 repeated rows
constexpr uint32_t kRepeatWordBase = 0x7FFF;       // rows covered = word - base

// The largest pictures the run-coded form can hold: a run covers at most 32768 pixels and a
// repeat group at most 32766 rows.
constexpr int32_t kRunCodedMaxWidth = 32768;
constexpr int32_t kRunCodedMaxHeight = 32767;
// The largest side of a picture the program keeps: within the run-coded form, and the largest
// size a conversion produces, so every stored picture can be converted and written again.
constexpr int32_t kPictureMaxSide = 32767;

inline bool word_is_count(uint32_t w) { return w <= kRunCountMax; }
inline bool word_is_repeat(uint32_t w) { return w - kRepeatWordFirst <= kRepeatWordLast - kRepeatWordFirst; }
inline bool pixel_is_visible(uint32_t w) { return w >= 0x01000000; }
