// The top bar of the picture window: the 22 gadgets above the canvas in both variants, made in
// one fixed order after the canvas view, laid out in the level window's top area, and the
// "Record" and "Paint" toggles placed above the item list.
#pragma once
#include <cstdint>

#include "windows/picture/picture_window.h"

struct WindowRecord;

// Makes the gadgets; rebuild keeps every value record as it is.
void top_bar_make(PictureWindow* window, bool rebuild);
// Recomputes the colours of the four onion tints from their hues and puts them at their onion
// positions: "Before (-):" at 2, 1, 0, "Keys before:" at 10, 9, 8, "After (+):" at 4, 5, 6 and
// "Keys after:" at 12, 13, 14, the nearest position first.
void onion_tints_update(PictureWindow* window);
// Releases the gadgets in the reverse order and takes them out of the window's chain.
void top_bar_release(PictureWindow* window);
void top_bar_unlink(WindowRecord* window, GadgetRecord* gadget);
// Takes a list and its two scroll bars out of the window's chain.
void top_bar_list_unlink(WindowRecord* window, ListGadget* list);
// Lights the toggle of the variant.
void top_bar_variant_mark(TopBar* bar, uint8_t variant);
// The tenth entry of the reference inputs' context menu follows the variant.
void top_bar_reference_menu(PictureWindow* window);
// Dims the gadgets whose box is off.
void top_bar_dim(TopBar* bar);
// The onion menu byte: bit 3 the "=" toggle, bits 4-5 the "after" choice XOR 2, bits 6-7 the
// "before" choice XOR 2. It is kept in the picture view window's option byte D, read whole with
// code 8 and written (bits 3-7 only) with code 10.
uint8_t top_bar_onion_menu_byte(const TopBar* bar);
constexpr int32_t kOnionMenuGet = 8, kOnionMenuSet = 10;

// Places the bar in an area of width A from (x0, y0) with the gaps d and dv; answers the
// height used (0 when nothing is placed).
int32_t top_bar_layout(PictureWindow* window, int32_t x0, int32_t y0, int32_t A, int32_t d,
                       int32_t dv);
// Every top-bar gadget but the two toggles made inactive, or active again and recomputed.
void top_bar_enable(PictureWindow* window, bool on);
void top_bar_toggles_enable(PictureWindow* window, bool on);
// Places the two toggles above the item list when there is room.
void top_bar_toggles_place(PictureWindow* window);
