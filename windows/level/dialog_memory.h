// A small store of values several windows keep between openings and that the x-sheet window's
// settings chunk carries over a restart: the sizes of the level groups and shared level
// templates dialogs and two values of the picture and camera windows. It also forgets, on
// request, the level groups dialog's remembered record and the scene list's recent movies.
#pragma once
#include <cstdint>

// Codes: 0/1 groups width/height, 2/3 set them, 4 forget (widths -1, the record and the recent
// movies cleared), 5 clear the record, 8/9 read/set D, 10/11 read/set E, 12/13 templates
// width/height, 14/15 set them; any other code answers the groups width and changes nothing.
int32_t dialog_memory(int32_t value, int32_t code);
// The level groups dialog's remembered record (code 4 and 5 clear it).
void*& dialog_memory_groups_record();
