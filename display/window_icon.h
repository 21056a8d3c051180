// The window icon: a 16 x 16 pixmap and its 1-bit mask, drawn from a built-in pattern when the
// display opens and given to every top-level window.
#pragma once

void window_icon_make();
void window_icon_free();
