// The chroma-key dialog's memory in the fx module's display settings: one entry per slot,
// selected by slot << 8 in the value of each access.
#include "windows/picture/chroma_key_memory.h"

#include <algorithm>

#include "compositor/fx_module.h"

namespace {

// Selectors of the fx settings: reads, the writes are one above.
constexpr int32_t kThreshold = 16, kLumaMin = 18, kLumaMax = 20, kSoftness = 22, kRemoval = 24,
                  kRed = 26, kGreen = 28, kBlue = 30;
constexpr int32_t kWidthRead = 12, kHeightRead = 13, kWidthWrite = 14, kHeightWrite = 15;
constexpr int32_t kFlagsRead = 8, kFlagsSet = 9, kFlagsClear = 10;
constexpr uint32_t kSwitchOff = 0x80;  // the dialog-wide switch, stored inverted
constexpr uint8_t kSlotOff = 0x80;     // bit 7 of the softness byte, stored inverted

// The slot goes in the second byte and the fallback value in the low byte of the same word: slot 2
// with fallback 0x30 is passed as 0x230. The answer is cut to its low byte.
uint8_t read(int32_t slot, int32_t selector, uint32_t unset) {
  return uint8_t(fx_setting_access(uint32_t(slot) << 8 | unset, selector));
}

// Callers pass the read selector and the step to the write selector is made here: threshold 0x40
// for slot 1 goes out as 0x140 under selector 17.
void write(int32_t slot, int32_t selector, uint8_t value) {
  fx_setting_access(uint32_t(slot) << 8 | value, selector + 1);
}

// The floor of 20 is applied to the screen too, so it wins over a tiny screen: 5000 on a screen of
// 1080 gives 1080, but on a screen of 10 it gives 20.
int32_t size_of(int32_t value, int32_t screen) { return std::min(std::max(value, 20), std::max(screen, 20)); }

}  // namespace

// An out-of-range slot number is corrected in the memory itself, not just for this copy.
void chroma_key_apply(ChromaKeyMemory* m, ChromaKeyValues* values) {
  if (m->current_slot < 0 || m->current_slot >= kChromaSlots) m->current_slot = 0;
  values->dialog_switch = m->dialog_switch;
  values->slot = m->slots[m->current_slot];
}

void chroma_key_restore(ChromaKeyMemory* m, ChromaKeyValues* values, int32_t screen_width,
                        int32_t screen_height, int32_t button_width, int32_t button_height) {
  for (int32_t k = 0; k < kChromaSlots; ++k) {
    ChromaKeySlot& s = m->slots[k];
    s.threshold = read(k, kThreshold, 0x30);
    s.luma_min = read(k, kLumaMin, 0x20);
    s.luma_max = read(k, kLumaMax, 0);
    // One byte carries two settings: 0x85 reads as softness 5 with the slot off, 0x05 as the same
    // softness with the slot on.
    const uint8_t softness = read(k, kSoftness, 0);
    s.on = !(softness & kSlotOff);
    s.softness = softness & ~kSlotOff;
    s.removal = read(k, kRemoval, 0);
    s.colour = 0xFF000000u | uint32_t(read(k, kRed, 0)) << 16 | uint32_t(read(k, kGreen, 0)) << 8 |
               read(k, kBlue, 0);
  }
  m->dialog_switch = !(fx_setting_access(0, kFlagsRead) & kSwitchOff);
  // A screen of 1920 by 1080 with a button of 100 by 24 gives a default of 720 by 256.
  const int32_t width = screen_width / 16 + 6 * button_width;
  const int32_t height = screen_height / 64 + 10 * button_height;
  m->width = size_of(int32_t(fx_setting_access(uint32_t(width), kWidthRead)), screen_width);
  m->height = size_of(int32_t(fx_setting_access(uint32_t(height), kHeightRead)), screen_height);
  chroma_key_apply(m, values);
}

void chroma_key_store(const ChromaKeyMemory* m) {
  for (int32_t k = 0; k < kChromaSlots; ++k) {
    const ChromaKeySlot& s = m->slots[k];
    write(k, kThreshold, s.threshold);
    write(k, kLumaMin, s.luma_min);
    write(k, kLumaMax, s.luma_max);
    // The mask keeps a softness of 0x80 or more from switching the slot off by accident.
    write(k, kSoftness, uint8_t((s.softness & ~kSlotOff) | (s.on ? 0 : kSlotOff)));
    write(k, kRemoval, s.removal);
    write(k, kRed, uint8_t(s.colour >> 16));
    write(k, kGreen, uint8_t(s.colour >> 8));
    write(k, kBlue, uint8_t(s.colour));
  }
  fx_setting_access(kSwitchOff, m->dialog_switch ? kFlagsClear : kFlagsSet);
  // A zero in either dimension leaves both stored sizes as they were.
  if (m->width != 0 && m->height != 0) {
    fx_setting_access(uint32_t(m->width), kWidthWrite);
    fx_setting_access(uint32_t(m->height), kHeightWrite);
  }
}
