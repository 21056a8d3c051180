// Running a compiled shader program on the picture item a picture window shows: the level slots
// with the target and overlay work pictures, their loading and storing, option lookup, the map's
// creation, the command walk with its error report, and storing the changed levels back.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ShaderProgram;
struct ShaderNode;
struct ShaderLevelWindow;
struct AttributeRecord;

// shader_level_load modes.
constexpr uint32_t kLoadTarget = 1;
constexpr uint32_t kLoadPalettes = 2;
constexpr uint32_t kLoadExpanded = 4;
constexpr uint32_t kLoadClaimOnly = 8;
constexpr uint32_t kLoadColours = 0x10;

constexpr uint32_t kShaderTransparent = 0x0000FFFF;
constexpr uint32_t kShaderOpaqueRed = 0xFFFF0000;

// A command of the walk: the program and the command's first group (null when none).
using ShaderCommandFunction = Status (*)(ShaderProgram* program, ShaderNode* group);

Status shader_run(ShaderLevelWindow* window);
Status shader_level_load(ShaderProgram* program, uint32_t level_word, uint32_t mode);
Status shader_target_store(ShaderProgram* program);
uint32_t shader_option(const ShaderProgram* program, char letter, const uint32_t* words,
                       uint32_t fallback);
Status shader_map_create(ShaderProgram* program);
// The current picture item's stored record of a level (its first 'F' record), or null.
AttributeRecord* shader_item_level(ShaderProgram* program, uint32_t level);
// The end of a run: stores the target and brings the pending records into the picture object.
Status shader_run_finish(ShaderLevelWindow* window, ShaderProgram* program);
