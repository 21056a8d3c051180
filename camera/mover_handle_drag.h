// Dragging the handles the camera view draws over a mover: a key's position, a key's
// rotation-and-scale handle, an arc's radius, a spline's control points, a direct mover's
// frame position and its rotation-and-scale handle. One pointer position becomes the change of
// the mover's records, built whole and linked in place of the old.
#pragma once
#include <cstdint>

#include "camera/mover_state.h"
#include "foundation/status.h"

// Mode bit: the pointer values are offsets, replaced by the absolute position they lead to.
constexpr uint32_t kDragRelative = 4;
// Variants (the mode without the relative bit): 0 plain; 1 whole move (positions), direction
// only (rotation handles); 2 length only (rotation handles), smooth joins (spline controls).
constexpr uint32_t kDragWhole = 1;
constexpr uint32_t kDragTurnOnly = 1;
constexpr uint32_t kDragSizeOnly = 2;
constexpr uint32_t kDragSmooth = 2;

// Handles: path movers 5 + k key k's position, 2 key i's rotation-and-scale handle, 0 and 1 the
// first and second handle of segment i + 1 (an arc's radius, a spline's control points);
// direct movers 1 + n frame n's position, 0 frame i's rotation-and-scale handle.
// 0 changed; 9 unchanged or not applicable; 14 a path mover without path or path cache.
Status mover_handle_drag(MoverState* state, double* point, uint32_t index, int32_t handle,
                         uint32_t mode);
