// Layout boxes: rectangles with a minimum size, a natural length along their container's flow,
// a look and an optional draw function, chained into lists. A flow container places its chain
// in rows or columns with gaps, alignment and proportional shrinking, and paints the gaps.
// Every gadget embeds a box as its geometry; windows paint their background from a chain.
#pragma once
#include <cstdint>

#include "foundation/rect.h"

struct LayoutBox {
  LayoutBox* next;
  LayoutBox* child;   // a container's chain, or the box whose rect a fill box paints
  void (*draw)(LayoutBox* box, const Rect* clip);  // none: the rect is filled with the colour
  Rect rect;          // window coordinates
  int32_t min_width, min_height;
  int32_t natural;    // wanted length along the container's flow
  uint32_t theme_code;
  uint32_t colour;    // theme code of plain fills and gaps; 0x8000 on a container: no frame
};

constexpr uint32_t LAYOUT_COLUMNS = 0x1000;
constexpr uint32_t LAYOUT_ALIGN_START = 0, LAYOUT_ALIGN_CENTRE = 1, LAYOUT_ALIGN_END = 2,
                   LAYOUT_ALIGN_SPREAD = 3;
constexpr uint32_t BOX_NO_FRAME = 0x8000;

void box_init(LayoutBox* box);
// Places the container's chain in lines of size line_size; answers the number of lines.
int32_t layout_flow(LayoutBox* container, uint32_t mode, int32_t line_size, int32_t gap_x,
                    int32_t gap_y);
int32_t boxes_max_width(const LayoutBox* box, int32_t n);
int32_t boxes_max_height(const LayoutBox* box, int32_t n);
int32_t boxes_clip_right(LayoutBox* box, int32_t limit, int32_t n);
int32_t boxes_clip_bottom(LayoutBox* box, int32_t limit, int32_t n);
void boxes_move(LayoutBox* box, int32_t dx, int32_t dy, int32_t n);
void boxes_draw(LayoutBox* box, int32_t n, const Rect* clip);
// Fills r, in the current colour, outside every box of the chain from b on.
void boxes_fill_uncovered(const Rect& r, const LayoutBox* b);

// The painters layout_flow gives its containers: the frame of the colour code, then the area
// inside it that no box of the chain covers, filled with the colour.
void layout_row_paint(LayoutBox* box, const Rect* clip);
void layout_column_paint(LayoutBox* box, const Rect* clip);
