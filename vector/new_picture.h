// NEW of the shader scripts: stores what the run has done into the current picture item and
// goes on in another picture item of the same container, found or made by name.
#pragma once
#include "foundation/status.h"

struct ShaderProgram;
struct ShaderNode;

Status shader_new_picture(ShaderProgram* program, ShaderNode* group);
