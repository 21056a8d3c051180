// Image pages: one picture a job, printed as a PostScript image at 144 pixels to the inch (one
// pixel is half a point), as large as 7/8 of the printable area allows and turned by a quarter
// when that gives a larger picture. Reached through ps_page_emit with the codes 20 to 28:
//   20, 21 (request, p, n, values)  open the printer, begin the page and size the image for a
//                                   picture of proportions p : n (0 and 0 fill the page); values
//                                   are the distortion and size percents, or none. Answers 0
//                                   upright, 1 turned, 2 when the printer cannot be opened.
//   22, 23                          the same, appending to an output file.
//   24, 25                          the image width, height in pixels.
//   26                              nothing.
//   27 (rgb bytes, w, h)            writes the picture (rows from the top, 3 bytes a pixel) when
//                                   w and h are the computed size and the page is in range.
//   28                              the fill aspect of the last page-filling open.
#pragma once
#include <cstdint>

int32_t image_page_emit(char* buffer, int32_t code, int32_t p, int32_t n, const int64_t* values);
