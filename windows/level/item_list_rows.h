// Rows and tips of the lists that show a scene's items: the level window's item strip draws
// its rows as text with the selection range (numbered within it) and the key mark, and explains
// the item under the pointer in a tip: a picture's size, a folder, an effect cell with the
// values of its ramp.
#pragma once
#include <cstddef>
#include <cstdint>

struct ListRowDrawer;
struct LevelWindow;
struct SceneRecord;

// The two values an effect tip shows for position p of a run of n cells ramping from s to e:
// the linear value v and the eased value w (integer division, taken as bytes).
void effect_ramp_values(int32_t s, int32_t e, int32_t p, int32_t n, int32_t* v, int32_t* w);
// The name of an effect cell code, or none.
const char* effect_name(uint32_t code);
// The tip text of an effect cell at a position of its run (length 0: no run); empty when the
// code names no effect.
void effect_tip_text(uint32_t code, int32_t position, int32_t length, char* out, size_t size);
// The tip text of an item (its size for pictures and deformation maps; column kinds 9, 11, 15,
// 17, 18 and 19 are vector levels); empty when the item has none.
void item_tip_text(SceneRecord* scene, uint32_t id, uint8_t column_kind, char* out, size_t size);

// The item strip's row drawer (measure and paint, the tip at mode 32).
int32_t level_strip_row_measure(ListRowDrawer* drawer);
int32_t level_strip_row_draw(ListRowDrawer* drawer);
// Installs the drawer in the level window's item strip.
void level_strip_rows_install(LevelWindow* level);
