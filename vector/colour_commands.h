// The colour commands of the shader scripts: RECOLOR translates a level's colours, REMAP
// recolours a level from the map, FILTER recolours the target where a source level matches a
// key, UNPALETTE turns palette references into true colours.
#pragma once
#include "foundation/status.h"

struct ShaderProgram;
struct ShaderNode;

Status colour_recolor(ShaderProgram* program, ShaderNode* group);
Status colour_remap(ShaderProgram* program, ShaderNode* group);
Status colour_filter(ShaderProgram* program, ShaderNode* group);
Status colour_unpalette(ShaderProgram* program, ShaderNode* group);
