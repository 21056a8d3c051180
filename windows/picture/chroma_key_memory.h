// What the chroma-key dialog remembers between windows, kept in the fx module's display
// settings: four key slots (threshold, luminance range, softness, colour removal, on, key
// colour), one dialog-wide switch and the dialog's size.
#pragma once
#include <cstdint>

constexpr int32_t kChromaSlots = 4;

struct ChromaKeySlot {
  uint8_t threshold, luma_min, luma_max, softness, removal;
  bool on;
  uint32_t colour;  // 0xFF000000 | R << 16 | G << 8 | B
};

struct ChromaKeyMemory {
  ChromaKeySlot slots[kChromaSlots];
  bool dialog_switch;
  int32_t current_slot;
  int32_t width, height;  // the dialog's size
};

// The values the dialog's gadgets show for its current slot.
struct ChromaKeyValues {
  bool dialog_switch;
  ChromaKeySlot slot;
};

// Reads the four slots, the switch and the size (a stored size, or the default from the screen
// and the preferred size of the capture panel's "Chroma key" button; below 20 gives 20, at most
// the screen), then applies the current slot.
void chroma_key_restore(ChromaKeyMemory* memory, ChromaKeyValues* values, int32_t screen_width,
                        int32_t screen_height, int32_t button_width, int32_t button_height);
// Writes the four slots (softness bit 7 set while a slot is off), the switch, and the size when
// both are non-zero.
void chroma_key_store(const ChromaKeyMemory* memory);
// Copies the switch and the current slot (a number above 3 taken as 0) into the values.
void chroma_key_apply(ChromaKeyMemory* memory, ChromaKeyValues* values);
