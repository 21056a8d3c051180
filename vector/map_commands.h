// The map commands of the shader scripts: MAPCLEAR resets flags and colours, MAPLEVEL and
// MAPREMAIN copy levels into the map, MAPEDGES marks colour edges, MAPOUTLINE marks line-like
// outlines, MAPTEST paints the map into a level to show it.
#pragma once
#include "foundation/status.h"

struct ShaderProgram;
struct ShaderNode;

Status map_clear(ShaderProgram* program, ShaderNode* group);
Status map_level(ShaderProgram* program, ShaderNode* group);
Status map_remain(ShaderProgram* program, ShaderNode* group);
// MAPLEVEL (first 1) and MAPREMAIN (first 0).
Status map_fill(ShaderProgram* program, ShaderNode* group, int first);
Status map_edges(ShaderProgram* program, ShaderNode* group);
Status map_test(ShaderProgram* program, ShaderNode* group);
Status map_outline(ShaderProgram* program, ShaderNode* group);
