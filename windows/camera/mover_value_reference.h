// Value references in the camera window's position fields: besides a number expression, a field
// takes a key of the mover being edited ("#3"), the same value of a level's move ("B", "bS"), or
// a component of another mover item named by its path, optionally followed by an expression that
// applies to the value found ("A+10").
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "windows/camera/camera_window_state.h"

// Field codes: 11 x, 12 y, 13 rotation, 14 scale; the random shake fields 100 to 103 stand for
// the same components.
constexpr uint32_t kFieldX = 11, kFieldY = 12, kFieldRotation = 13, kFieldScale = 14;
constexpr uint32_t kShakeFieldFirst = 100;

// The value of the text as a 15.17 number in *value (which also gives the current value for a
// leading operator): 0, or the status of the number parse (1004 for a text that is no number).
Status mover_value_reference(CameraWindowState* state, const char* text, int32_t* value,
                             uint32_t flags, uint32_t field);
