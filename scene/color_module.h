// The colour module: the movie database's lists, the picture swap and the clamp table of the
// colour operations, started once through a counted init and ended by the matching exit. The
// first start starts the framebuffer module, makes the clamp table, loads the movie list (a
// missing or broken list does not stop the start) and registers the class 'COLR'; the last exit
// frees the movies, the class, the clamp table and the index tag table and ends the
// framebuffer module.
#pragma once
#include "foundation/status.h"

// 0; 1000 without memory for the clamp table; else the framebuffer module's or the class
// registration's status. A failed start undoes what it did.
Status init_color();
void exit_color();
// The number of starts not yet ended (0 while the module is down).
int color_module_starts();
