// The tip of a picture item in an item list: its size as the caption and a small preview of the
// picture below it, placed beside the pointer and kept inside the window.
#pragma once
#include <cstdint>

#include "display/window_record.h"

struct AttributeRecord;
struct ColumnEntry;
struct ItemListBinding;
struct SceneRecord;
struct XsheetRecord;

// The tip's rectangle in a window of wt x ht for the point (x, y): a caption of
// caption_w x caption_h, the help look's frame and scaled frame sizes, and the picture's aspect
// as the fraction w / (w + h) x 65536. The preview box follows the window's size and the aspect,
// the tip sits right of the point (left of it when it would not fit) and inside the window.
Rect picture_tip_rect(int32_t wt, int32_t ht, int32_t x, int32_t y, int32_t caption_w,
                      int32_t caption_h, int32_t frame, int32_t scaled_frame, uint32_t aspect);
// Shows the picture tip of an item at (x, y) of the window with the binding's caption
// (tip_text, already made); false when the item is not a picture of the binding's scene.
bool picture_tip_show(ItemListBinding* binding, WindowRecord* window, uint32_t id, int32_t x, int32_t y);
// The painter of a picture tip: the caption at the top, the preview rendered at twice its size
// and halved (a white box when the picture cannot be rendered). An ordinary tip is rendered on
// the level's background; a tip about a pane or layer list's column is rendered transparent and
// finished by the column's kind. A picture with big layers shows a white box until those are
// decoded in steps (picture_tip_steps.h), then the preview painted in one go. Nothing, and the
// tip's item forgotten, when the item is no longer a picture of the scene.
int picture_tip_draw(WindowRecord* window);
// How a preview is rendered: at its own size, or at twice the size and halved light-correctly,
// or halved as the tip's column asks (light-correct without a column or with its flag 0x10,
// plainly otherwise).
enum PreviewHalving : uint32_t { kPreviewSingle, kPreviewHalveLight, kPreviewHalveByColumn };
// Shows an item's picture in a width x height box at (x, y) of the window, rendered on the
// binding's background (or as a pane tip with kBindingTipColumn). A white box when it cannot be
// rendered.
void item_picture_show(ItemListBinding* binding, WindowRecord* window, AttributeRecord* item,
                       int32_t x, int32_t y, int32_t width, int32_t height, PreviewHalving halving);
// Shows an item's thumbnail as item_picture_show does; with kBindingSublayers composed from the
// picture's sublayers (the ground where none could be drawn, white when it cannot be composed),
// over the checkerboard of 4-pixel cells at the shown size when the binding has no ground.
void item_thumbnail_show(ItemListBinding* binding, WindowRecord* window, AttributeRecord* item,
                         int32_t x, int32_t y, int32_t width, int32_t height, PreviewHalving halving);
// The finishing of a pane tip's preview (n raw pixels rendered transparent) by the kind of its
// column: channels narrowed to the column's own colour (0xRRGGBB) and flattened over black, white, the
// checkerboard or a background, or every visible pixel made black or white and flattened.
// background is the colour to flatten over for the kinds that use one; the transparent word
// means the checkerboard and 0 leaves the pixels unflattened.
void pane_tip_finish(uint32_t* pixels, int32_t width, int32_t height, uint32_t kind,
                     uint32_t column_colour, uint32_t background);
// The level's background colour as an opaque pixel: the level colour of the column, else of the
// x-sheet, else of the scene; opaque white without one.
uint32_t item_list_level_colour(ColumnEntry* column, XsheetRecord* xsheet, SceneRecord* scene);
