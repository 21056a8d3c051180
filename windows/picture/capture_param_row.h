// The rows of the capture parameter list at the fancier theme looks: the parameter's label, in
// the disabled look where the parameter does not apply, and its value as the user reads it at
// the row's right end; the switches show their state as a mark instead.
#pragma once
#include <cstdint>

#include "compositor/list_rows.h"

// What one row shows: the parameter, its stored value, the device's input names for the input
// row (count entries, or none) and whether the parameter applies now.
struct CaptureParamRow {
  int32_t parameter;
  int32_t value;
  const char* const* inputs;
  int32_t input_count;
  bool inapplicable;
};

// The sizes and the field shape mean nothing while the rotation takes them from the pegs
// ("Rotate:" 8 or 9), and the input nothing while the items feed the capture.
bool capture_param_inapplicable(int32_t parameter, int32_t rotate_mode, bool item_source);
// Where the value text starts in a row: right-aligned inset twice the list's margin from the
// row's right edge; -1 when it would run into the label or is taller than the row.
int32_t capture_param_value_x(int32_t row_width, int32_t label_end, int32_t text_width, int32_t text_height,
                              int32_t row_height, int32_t margin);
// Draws the row (the caller has drawn its background).
void capture_param_row_draw(ListRow* row, const ListGadget* list, const CaptureParamRow& shown);
