// The vector page's commands on the selection of the working set: connect, unify, split edge,
// separate, straighten and delete, each writing the change stream that undoes it.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct PictureWindowState;
struct VxEdge;

// Status codes beyond the common ones.
constexpr Status kVxNothingToDo = 10;

enum VxCommandCode : int32_t {
  kVxDelete = 392,
  kVxClearAll = 393,
  kVxConnect = 394,
  kVxUnify = 395,
  kVxSplit = 396,
  kVxSeparate = 397,
  kVxStraighten = 398,
  kVxFill = 399,
  kVxStroke = 400,
  kVxUp = 401,
  kVxDown = 402,
};

struct VxVec {
  double x, y;
};

// A: start, B: end, C1 and C2 the control points; P(t) = ((c3 t + c2) t + c1) t + A.
struct VxBezier {
  VxVec a, b, control1, control2, c1, c2, c3;
};

// 0 done, 8 code without an action, 10 nothing to do, 14 split without a current edge, 1000.
Status vx_command(PictureWindowState* window, int32_t code);
VxBezier vx_bezier_coefficients(const VxEdge* edge);
VxVec vx_bezier_point(const VxBezier& curve, double t);
Status vx_edge_split(PictureWindowState* window);
Status vx_delete(PictureWindowState* window);
