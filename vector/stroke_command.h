// STROKE of the shader scripts: paints a target level with pen stamps wherever the map selects
// cells. The selected cells give size factors, optional filters shape them, the stamps are laid
// into a coverage plane, and the coverage becomes ink (or the map's colours through a
// translator) merged into the target.
#pragma once
#include "foundation/status.h"

struct ShaderProgram;
struct ShaderNode;

Status stroke_command(ShaderProgram* program, ShaderNode* group);
