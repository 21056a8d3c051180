// Deinterlacing of captured frames: the rows of one field are rebuilt from the rows of the other
// by motion-adaptive, edge-directed interpolation; pixels that fit their neighbours stay. Works
// in place on a raw picture (stride = width) whose words hold grey in the green byte (kind 4),
// luma in the green byte with signed colour differences in bytes 2 and 3 (kind 5), or colour
// in bytes 0 to 2 (any other kind).
#pragma once
#include <cstdint>

// Type 1 keeps the even rows and rebuilds the odd ones; 2 keeps the odd rows (row 0 becomes a
// copy of row 1) and rebuilds the even ones; 3 first softens the odd rows toward the even field,
// then proceeds as 2. Other types, or fewer than 2 rows, do nothing.
void deinterlace(int32_t type, uint32_t* pixels, int32_t width, int32_t height, int32_t kind);
