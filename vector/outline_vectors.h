// The outline vector commands of the shader scripts: VECTOR traces the boundaries of selected
// map cells into closed polygons and simplifies and smooths them, BLOW moves them outwards or
// inwards and can jitter them, MAPVECTOR writes them back into the map along their outlines or
// over their insides. The outline list is kept with the program from one run to the next.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ShaderProgram;
struct ShaderNode;

struct OutlinePoint {
  OutlinePoint* next;
  int32_t x, y;
  double dx, dy;  // BLOW's displaced position
};
struct OutlineContour {
  OutlineContour* next;
  OutlinePoint* first;
  int32_t x, y;   // start point
  uint64_t spare;
};
static_assert(sizeof(OutlinePoint) == 32 && sizeof(OutlineContour) == 32);

Status outline_vector(ShaderProgram* program, ShaderNode* group);
Status outline_blow(ShaderProgram* program, ShaderNode* group);
Status outline_map_vector(ShaderProgram* program, ShaderNode* group);
// The contours of the program's outline list (null when empty).
OutlineContour* outline_list(const ShaderProgram* program);
// Frees the record blocks and empties the list (the program's release).
void outline_list_free(ShaderProgram* program);
