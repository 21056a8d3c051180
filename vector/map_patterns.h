// The map pattern commands of the shader scripts: BUMPMAP marks bands in front of and into the
// opaque shapes of levels along lines that fall from one direction, SKETCHMAP lays jittered
// hatching strokes over them. Both edit the flags and strengths of the map cells they reach.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/status.h"

struct ShaderProgram;
struct ShaderNode;

Status bump_map(ShaderProgram* program, ShaderNode* group);
Status sketch_map(ShaderProgram* program, ShaderNode* group);

// The aspect factor height x aspect / (65536 - aspect) when the pixels are not square, else 0
// (an aspect value of 0 counts as square).
int64_t pattern_aspect_factor(int32_t width, int32_t height, int32_t aspect);
// The direction of an angle in 1/256 of a turn, 500 long, y growing downwards; the vertical
// part corrected for non-square pixels (an aspect value of 0 counts as square).
void pattern_direction(double angle, int32_t width, int32_t height, int32_t aspect, int32_t* dx,
                       int32_t* dy);
// Appends the cells (row-major indexes) of the digital line from (x, y) along (dx, dy) until it
// leaves the picture.
void pattern_line(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t width, int32_t height,
                  std::vector<int64_t>* cells);
