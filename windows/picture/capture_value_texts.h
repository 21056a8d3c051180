// The value texts drawn at the right of the capture parameter list's rows: the input's name, the
// field shape's name, "Off" for the switched-off filters and sizes, else the value as the user
// reads it (brightness, contrast and saturation around 0, quantize from 1, gamma, position and
// stretch around their middles).
#pragma once
#include <cstdint>

// Room of a value text.
constexpr uint32_t kCaptureValueTextSize = 48;

// The text of parameter p with stored value x. inputs, when given, names the device's inputs
// (count entries) for parameter 0. Returns out or a constant text.
const char* capture_value_text(int32_t p, int32_t x, const char* const* inputs, int32_t count, char* out);
