// The level commands of the shader scripts: CLEAR empties levels, SWAP exchanges a level with
// its spare, OVER composites levels onto a target level, NORM normalises brightness, MIRROR
// turns levels over, PATCHER closes small gaps and specks along rows and columns.
#pragma once
#include "foundation/status.h"

struct ShaderProgram;
struct ShaderNode;

Status level_clear(ShaderProgram* program, ShaderNode* group);
Status level_swap(ShaderProgram* program, ShaderNode* group);
Status level_over(ShaderProgram* program, ShaderNode* group);
Status level_norm(ShaderProgram* program, ShaderNode* group);
Status level_mirror(ShaderProgram* program, ShaderNode* group);
Status level_patcher(ShaderProgram* program, ShaderNode* group);
