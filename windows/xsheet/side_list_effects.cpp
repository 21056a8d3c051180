// The effects page of the side list.
#include "windows/xsheet/side_list_effects.h"

#include "files/message_texts.h"
#include "gui/window_paint.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

// Maps effect cells to list rows and names, and switches the side list between effects and scene
// items. The row is the shared key: this table, kEffectCellCodes and g_names must keep the same
// order. Row 6, for example, pairs code 0x4c008080 with byte 28, giving text id 0x121C.
constexpr uint8_t kNameBytes[kEffectCount] = {0,  2,  4,  6,  8,  10, 28, 30, 32, 34, 22, 24,
                                              26, 48, 50, 12, 36, 38, 40, 14, 46, 44, 16, 18,
                                              20, 42, 52, 62, 60, 64, 54, 56, 58, 66, 68};
constexpr uint32_t kNameBase = 0x1200;
constexpr uint32_t kSpecialLetter = 0x5f000000;

const char* g_names[kEffectCount + 1];
bool g_names_ready = false;

}  // namespace

const uint32_t kEffectCellCodes[kEffectCount] = {
    0x4000ff00, 0x4100ff00, 0x42008080, 0x43008080, 0x44008080, 0x45008080, 0x4c008080,
    0x4d008080, 0x4e008080, 0x4f008080, 0x58008080, 0x5900ffff, 0x4b008080, 0x56000101,
    0x57000101, 0x46008080, 0x50008080, 0x5100ffff, 0x52008080, 0x4700ff00, 0x55000000,
    0x54008080, 0x48008080, 0x49008080, 0x4a008080, 0x5300ffff, 0x5f000001, 0x5f000006,
    0x5f000005, 0x5f000007, 0x5f000702, 0x5f000803, 0x5f000004, 0x5f000008, 0x5f000009,
};

// A cell counts as an effect only with bit 30 set and bit 31 clear. Ordinary effects compare the
// letter alone, so 0x42001234 is row 2. Special ones also compare the low byte but not the options
// between: 0x5f000002 matches 0x5f000702, row 30.
int32_t effect_row_of_cell(uint32_t c) {
  if (!(c & 0x40000000) || (c & 0x80000000)) return -1;
  const uint32_t mask = (c & 0x7f000000) == kSpecialLetter ? 0x7f0000ffu : 0x7f000000u;
  for (int32_t row = 0; row < kEffectCount; ++row)
    if (((c ^ kEffectCellCodes[row]) & mask) == 0) return row;
  return -1;
}

uint32_t effect_name_id(uint32_t c) {
  const int32_t row = effect_row_of_cell(c);
  return row < 0 ? 0 : kNameBase | kNameBytes[row];
}

const char* const* effect_names() {
  if (!g_names_ready) {
    for (int32_t i = 0; i < kEffectCount; ++i) g_names[i] = message_text_or_empty(kNameBase + kNameBytes[i]);
    g_names[kEffectCount] = nullptr;
    g_names_ready = true;
  }
  return g_names;
}

// Clears only the flag; the array keeps its old pointers until effect_names fetches them again.
void effect_names_forget() { g_names_ready = false; }

void side_list_effects_show(XsheetWindow* w, bool on) {
  for (XsheetGadget& g : w->gadgets) {
    if (!g.made || g.value.value != kXsSideList) continue;
    ListGadget& list = g.list;
    g.value.source_kind = on ? VALUE_ARRAY_RAW : VALUE_ENTRIES;
    g.value.source = on ? static_cast<const void*>(effect_names()) : nullptr;
    // The count, cached entry, cursor and scroll position belong to the former source, so they are
    // reset before list_update works on the new one.
    list.list_flags &= ~LIST_COUNT_KNOWN;
    list.cached_entry = nullptr;
    list.current_row = 0;
    list.top_row = 0;
    list.top_offset = 0;
    list_update(&list);
    if (w->window.flags & WINDOW_OPEN) window_redraw_rect(&w->window, &list.gadget.box.rect);
  }
}
