// The tip of a picture item in an item list: its size as the caption and a small preview of the
// picture below it, placed beside the pointer and kept inside the window.
#pragma once
#include <cstdint>

#include "display/window_record.h"

struct LevelWindow;
struct NameNode;

// The tip's rectangle in a window of wt x ht for the point (x, y): a caption of
// caption_w x caption_h, the help look's frame and scaled frame sizes, and the picture's aspect
// as the fraction w / (w + h) x 65536. The preview box follows the window's size and the aspect,
// the tip sits right of the point (left of it when it would not fit) and inside the window.
Rect picture_tip_rect(int32_t wt, int32_t ht, int32_t x, int32_t y, int32_t caption_w,
                      int32_t caption_h, int32_t frame, int32_t scaled_frame, uint32_t aspect);
// Shows the picture tip of the strip's item at (x, y) of the level window; false when the item
// is not a picture with a size.
bool picture_tip_show(LevelWindow* level, uint32_t id, int32_t x, int32_t y);
// The painter of a picture tip: the caption at the top, the preview rendered at twice its size
// and halved light-correctly (a white box when the picture cannot be rendered). Nothing, and the
// tip's item forgotten, when the item is no longer a picture of the scene.
int picture_tip_draw(WindowRecord* window);
