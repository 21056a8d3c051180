// The vector tool's pointer operations on the working set: adding points and edges, finding an
// edge under the pointer, pressing on the overlay's nodes and handle ends, dragging, and
// clearing the selection; and the overlay that draws the set over the picture view.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct PictureWindowState;
struct VxEdge;

// Drag modes, bits 12-15 of the working set's flags word.
constexpr uint32_t kVxDragNone = 0x0000;
constexpr uint32_t kVxDragSelected = 0x1000;
constexpr uint32_t kVxDragShown = 0x2000;
constexpr uint32_t kVxDragStartHandle = 0x3000;
constexpr uint32_t kVxDragEndHandle = 0x4000;
constexpr uint32_t kVxDragCurve = 0x5000;
constexpr uint32_t kVxDragHandled = 0xF000;

// Which of vx_selection_clear.
constexpr uint32_t kVxClearPoints = 1;
constexpr uint32_t kVxClearEdges = 2;
constexpr uint32_t kVxClearRegions = 4;
constexpr uint32_t kVxClearShown = 8;

constexpr uint32_t kVxPathOption = 0x10;

// The pointer in item coordinates (field units, 17 fraction bits); an aspect fraction of 0 is
// taken as square pixels.
void vx_pointer_to_item(const PictureWindowState* window, double* x, double* y);
// Item coordinates to view pixels.
void vx_item_to_view(const PictureWindowState* window, double x, double y, double* vx, double* vy);

Status vx_overlay_draw(PictureWindowState* window);
Status vx_add(PictureWindowState* window);
Status vx_edge_find(PictureWindowState* window);
Status vx_point_press(PictureWindowState* window, int32_t index, int32_t type);
Status vx_selection_clear(PictureWindowState* window, uint32_t which);
Status vx_point_drag(PictureWindowState* window);
void vx_edge_handles_follow(VxEdge* edge, double dx, double dy, uint32_t keep);
