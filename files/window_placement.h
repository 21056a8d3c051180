// Remembered placements and request settings between openings and runs (kept in the file
// module's record and its settings chunk): where the scene dialogs stood, the picture window's
// size and option bytes, and the number range, name pattern and gamma mode of the list dialogs'
// file requests; and the file module's text refresh after a language change.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"

struct WindowRecord;

// A y value beyond this is an offset from the centre biased by it.
constexpr int32_t kPlaceCentreBias = 0x4000;
constexpr int32_t kPlaceRemembered = 99;

// Code 0 places the window (its owner is the parent): 99 with a remembered placement, else 13
// or 0 with a parent and 3 or 0 without (13 and 3 when another placed dialog is open). Codes 1
// to 99 remember the window's placement for that slot and answer code - 1; code 100 (a window
// placed at the remembered placement, slot 99) remembers it without freeing a slot.
int32_t dialog_place(WindowRecord* window, int32_t code);

// Picture window preferences by code: 0 default size into the window, 1 remember its size,
// 2/3 get/set byte A, 4/5 byte B, 6/7 byte C (kept inverted), 8 get byte D, 9 set bits 0-2 of D,
// 10 set bits 3-7 of D. Codes 2-10 read or write the byte at byte; answers 0, or 41487 for an
// unknown code.
int32_t view_window_prefs(WindowRecord* window, uint8_t* byte, int32_t code);

// Flag bit 0 set stores, clear restores; bit 1 the number range, bit 2 the name pattern, bit 3
// the gamma mode (a stored 0 or one above 4 restores as 8, none).
constexpr uint32_t kListPrefsStore = 0x1, kListPrefsRange = 0x2, kListPrefsPattern = 0x4,
                   kListPrefsGamma = 0x8;
void list_dialog_prefs(FileRequest* request, uint32_t flags);

// Forgets the file module's cached display texts.
void file_texts_reload();
