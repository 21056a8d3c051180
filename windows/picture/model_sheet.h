// The model sheet page's picture: the path in the page's name field resolved to a picture
// object (or "/" for a sheet loaded from a file) and remembered among the recent model sheets,
// the view fitted to the sheet's shape and zoom, and the visible part drawn into it.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct AttributeRecord;
struct ModelSheetView;
struct PictureWindow;

// Flags of model_sheet_resolve.
constexpr uint32_t kSheetResolveRefresh = 0x1;   // refresh the view when the page is shown
constexpr uint32_t kSheetResolveRelative = 0x2;  // only act on a path beginning "//"
constexpr uint32_t kSheetResolveLinked = 0x4;    // only act on a path beginning "////"

// 0 when nothing was done, else 41487.
Status model_sheet_resolve(PictureWindow* window, uint32_t flags);
// Fits the view to the sheet and makes its framebuffer at the display size: the creation's status.
Status model_sheet_fit(PictureWindow* window);
// The page was laid out: a sheet still to be named is resolved, the view fitted to the sheet,
// and drawn on the next idle pass.
void model_sheet_page_fit(PictureWindow* window);
// Draws the visible part of the sheet into the view (an empty view without a sheet).
void model_sheet_render(PictureWindow* window);
// The sheet's head record (its name, then its attributes), or null.
AttributeRecord* model_sheet_item(PictureWindow* window);
// Puts path at the front of the recent model sheets.
void recent_sheets_add(ModelSheetView* view, const char* path);
// The window point (x, y) in sheet pixels; false when it lies outside the sheet's picture.
bool model_sheet_point(PictureWindow* window, int32_t x, int32_t y, int32_t* out);
// The held picture is given back and a loaded sheet freed (with the window).
void model_sheet_release(PictureWindow* window);
