// The remembered size and print values of the field-view printing dialog, kept in the camera
// module's state (and so in its settings chunk): restored when the dialog opens, stored when it
// closes or prints.
#pragma once
#include <cstdint>

struct WindowRecord;

// The dialog's part of the exchange: its window (whose size is stored and restored) and its
// print values.
struct FieldViewPrintValues {
  WindowRecord* window;
  uint32_t field_width;  // 28 bits
  bool option;
  uint32_t resolution;
};

constexpr int32_t kGeometryRestore = 0, kGeometryStoreSize = 1, kGeometryStoreAll = 2;

// Mode 0 restores (a first restore sizes the window from the display: 70/200 of its width and
// 70/280 of its height, each at least 20 and at most the display's; print values 1024 and 150);
// 1 stores the window's size; 2 also stores the print values, keeping bits 29-31 of the word.
void camera_window_geometry_exchange(FieldViewPrintValues* values, int32_t mode);
