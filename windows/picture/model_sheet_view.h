// The model sheet page's view: the part of the model sheet it shows, zoomed and panned with the
// wheel, the scroll and zoom actions and the pan and zoom drags, and the colour under the pointer
// handed to the picker.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/handle_memory.h"

struct GadgetRecord;
struct MessageRecord;
struct PictureWindow;

constexpr int32_t kModelSheetFromFile = 3;
constexpr int32_t kRecentSheets = 6;
constexpr uint32_t kRecentSheetShownBytes = 40;
constexpr uint32_t kRecentSheetPathBytes = 500;

// A recent model sheet path and its display form (through the active charmap).
struct RecentSheet {
  char shown[kRecentSheetShownBytes + 1];
  char path[kRecentSheetPathBytes];
};

struct ModelSheetView {
  int32_t sheet;            // 0 none, a picture object (negative), 3 a sheet loaded from a file
  int32_t width, height;    // the sheet's size
  int32_t zoom;             // 0..255: the view magnifies by 260 / (260 - zoom)
  int32_t window[4];        // x0, y0, x1, y1 of the part shown
  uint8_t drag;             // 0 none, 1 pan drag, 3 zoom drag
  int32_t last_point[2];    // the sheet point the drag last reached
  int32_t aspect;           // the sheet's field aspect fraction (0: its natural aspect)
  uint8_t layer;            // the layer byte the path gave (255 for the file model sheet)
  int32_t resolved;         // the id the last resolution gave (0 none)
  int32_t held;             // the picture object kept swapped in for the view
  MemHandle chain;          // the model sheet loaded from a file: its head record (0 none)
  int32_t display[2];       // the view's picture size
  bool stale;               // the view waits for a redraw on the next idle pass
  RecentSheet recent[kRecentSheets];  // newest first; an empty path is a free slot
  bool recent_first_pinned;           // the first slot stays; new entries start at the second
};

// One zoom step of k: z + k x ((268 - z) >> 3), held to 0..255.
int32_t model_sheet_zoom_step(int32_t zoom, int32_t k);
// Where the view fits the sheet: the available width and height inside the view's frame, the
// field aspect fraction and the pixel-aspect terms.
struct ModelSheetArea {
  int32_t a, b;
  int32_t fraction;
  int32_t px, py;
};
// The display size and the part shown for the zoom, kept around its centre and inside the sheet.
void model_sheet_window_fit(ModelSheetView* view, const ModelSheetArea& area);
// The handler of the model sheet view.
int model_sheet_view_handler(MessageRecord* message, GadgetRecord* gadget);
