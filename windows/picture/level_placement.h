// The placement of level windows: a cascade of fourteen slots, the rectangle of the last closed
// window taken by the next one, the remembered content mode, view flags and sizer positions;
// and the picture content following the exposure-sheet pane embedded in its level window.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"

struct ColumnEntry;
struct LevelWindow;

// Geometry types.
constexpr int32_t kGeometryOpen = 0;
constexpr int32_t kGeometryClose = 1;
constexpr int32_t kGeometryDialogSize = 2;
constexpr int32_t kGeometryDialogStore = 3;
constexpr int32_t kGeometryDisplayOptions = 6;
constexpr int32_t kGeometryChromaRestore = 7;
constexpr int32_t kGeometryChromaStore = 8;
constexpr int32_t kGeometryChromaApply = 9;

void level_window_geometry(LevelWindow* level, int32_t type);

// The first free slot of 0..12 in the mask, else 13.
int32_t cascade_slot_take(uint32_t mask);
// A cascaded window's rectangle (x, y, x + width, y + height) on a screen of sw x sh with the
// screen-use factor p and slot k.
Rect cascade_rect(int32_t sw, int32_t sh, int32_t p, int32_t k);

// The embedded pane's cursor is now on this row; the pane changed its width (grow 1) or shrank.
void level_window_sheet_follow(LevelWindow* level, int32_t row);
void level_window_sheet_pane_resize(LevelWindow* level, int32_t grow);

// What the picture content asks of the exposure-sheet pane; each answers "none" while null.
struct SheetPaneQueries {
  // The item and row under the pane's cursor: 0 when no item.
  uint32_t (*cursor_item)(LevelWindow* level, int32_t* row);
  // Selects an item in the pane (the window's own request).
  void (*select)(LevelWindow* level, uint32_t item);
  // The level under the exposure-sheet cursor, or none.
  ColumnEntry* (*cursor_level)(LevelWindow* level);
  // The exposure-sheet cursor's cell: its level (none when the column holds no level) and its
  // frame; false when the window has no cursor to follow.
  bool (*cursor_cell)(LevelWindow* level, ColumnEntry** column, uint32_t* frame);
};
SheetPaneQueries* sheet_pane_queries();

// The pane's control request that asks whether it is busy.
constexpr int32_t kLevelPaneBusy = 4;

// Installs the picture content's opener, the placement hooks and the pane hooks.
void picture_window_module_install();
