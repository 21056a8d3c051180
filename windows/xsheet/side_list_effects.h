// The effects page of the x-sheet window's side list: the 35 effects a cell can carry, with the
// cell code of a new effect cell for each, their names, and the row an effect cell belongs to.
#pragma once
#include <cstdint>

struct XsheetWindow;

constexpr int32_t kEffectCount = 35;
// The cell code of a new effect cell of each row: the effect letter in the top byte; for the
// letters 0x40 to 0x5e the value at the run's first frame in bits 0-7 and at its end in bits
// 8-15; '_' (0x5f) marks the special effects, numbered in the low byte.
extern const uint32_t kEffectCellCodes[kEffectCount];

// The row of the effect an effect cell code shows: a special effect by its letter and number
// (whatever its options), another by its letter alone; -1 for none.
int32_t effect_row_of_cell(uint32_t cell_code);
// The text id of the name of the effect a cell code shows, or 0 for a code of no effect.
uint32_t effect_name_id(uint32_t cell_code);
// The effect names in list order (fetched once a language; the array ends with a null).
const char* const* effect_names();
void effect_names_forget();

// The side list shows the effects (on) or the scene's items again (off).
void side_list_effects_show(XsheetWindow* window, bool on);
