// The model sheet page's view: the part of the model sheet it shows, zoomed and panned with the
// wheel, the scroll and zoom actions and the pan and zoom drags, and the colour under the pointer
// handed to the picker.
#pragma once
#include <cstdint>

struct GadgetRecord;
struct MessageRecord;
struct PictureWindow;

struct ModelSheetView {
  int32_t sheet;            // 0 none, a picture object (negative), 3 a sheet loaded from a file
  int32_t width, height;    // the sheet's size
  int32_t zoom;             // 0..255: the view magnifies by 260 / (260 - zoom)
  int32_t window[4];        // x0, y0, x1, y1 of the part shown
  uint8_t drag;             // 0 none, 1 pan drag, 3 zoom drag
  int32_t last_point[2];    // the sheet point the drag last reached
};

// One zoom step of k: z + k x ((268 - z) >> 3), held to 0..255.
int32_t model_sheet_zoom_step(int32_t zoom, int32_t k);
// The part shown for the zoom, kept around its centre and inside the sheet.
void model_sheet_window_fit(ModelSheetView* view);
// The handler of the model sheet view.
int model_sheet_view_handler(MessageRecord* message, GadgetRecord* gadget);
