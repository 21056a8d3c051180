// OILIFY of the shader scripts: a painterly filter on the map's colours. Every selected cell
// takes the most frequent colour and strength of the selected cells around it.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ShaderProgram;
struct ShaderNode;

Status oilify(ShaderProgram* program, ShaderNode* group);
// The number of cells a walk of option R visits (1 to 89).
uint32_t oilify_steps(uint32_t r);
