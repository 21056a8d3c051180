// The map commands of the shader scripts: MAPCLEAR resets flags and colours, MAPLEVEL and
// MAPREMAIN copy levels into the map, MAPEDGES marks colour edges, MAPOUTLINE marks line-like
// outlines, MAPTEST paints the map into a level to show it.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ShaderProgram;
struct ShaderNode;
struct MapCell;
struct TranslateMemo;

// How MAPCLEAR edits a cell: cells whose flags match the key take the set mask, and their
// colour goes through the translator (without one it becomes 0; a colour of 0 stays 0).
struct MapCellEdit {
  const uint32_t* set;
  const uint32_t* key;
  const ShaderNode* translator;
};
// The set mask, key and translator of a command written as MAPCLEAR's: set mask group first.
MapCellEdit map_cell_edit_groups(const ShaderNode* group);
void map_cell_edit(ShaderProgram* program, MapCell* cell, const MapCellEdit& edit,
                   TranslateMemo* memo);

Status map_clear(ShaderProgram* program, ShaderNode* group);
Status map_level(ShaderProgram* program, ShaderNode* group);
Status map_remain(ShaderProgram* program, ShaderNode* group);
// MAPLEVEL (first 1) and MAPREMAIN (first 0).
Status map_fill(ShaderProgram* program, ShaderNode* group, int first);
Status map_edges(ShaderProgram* program, ShaderNode* group);
Status map_test(ShaderProgram* program, ShaderNode* group);
Status map_outline(ShaderProgram* program, ShaderNode* group);
// The run state's byte plane of 2 x width x height bytes (made larger when smaller); null
// without memory.
uint8_t* shader_byte_plane(ShaderProgram* program);
