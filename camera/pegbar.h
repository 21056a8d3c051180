// Pegbars and the level's own position: the line in the camera field that a level's drawings
// are pegged on (none, the level's own, the x-sheet's group pegbar or one of the scene's 13),
// the picture's peg line shifted by its peg position, the level's 3D position and transpose,
// and changing a column's pegbar.
#pragma once
#include <cstdint>

#include "camera/column_layer.h"
#include "foundation/status.h"

struct Pegbar {
  double x0, y0, x1, y1;
  Similarity placement;
};

constexpr uint32_t kPegbarKindShift = 12;
constexpr uint32_t kPegbarKindMask = 0xF000;
constexpr uint32_t kColumnKeepScale = 0x800;
constexpr uint8_t kPegFlip = 0x8;
constexpr uint8_t kPegIgnore = 4;
constexpr uint32_t kTransposeBlockSize = 136;

// Standard peg line in 1/131072 field units: pegs at x = +-0.75 on y = -+1.3125.
constexpr int64_t kPegX = 0x18000;
constexpr int64_t kPegY = 0x2A000;

void pegbar_init_bottom(Pegbar* pegbar);
void pegbar_init_top(Pegbar* pegbar);

// 0 with the column's bar line; 41487 for no pegbar or a missing shared pegbar.
Status pegbar_get(const ColumnEntry* column, double* line);
// The layer's eight peg doubles after writing the picture's shifted peg line into the second
// half; null when the peg position makes the picture ignore the pegbar. header is the picture's
// 'H' attribute record or null.
double* pegbar_line(ColumnLayer* layer, const AttributeRecord* header);

Status level_3d_position_get(const ColumnEntry* column, double* out);
Status level_transpose_get(const ColumnEntry* column, double* out);

// set_kind 0: value is the column's new group number; 1: the new pegbar kind.
void pegbar_assign(ColumnEntry* column, int set_kind, uint32_t value);

void transform_record_copy(const uint8_t* source, uint8_t* destination);
void word_clear(void* pointer);

// The picture header ('H') of an item, or null.
AttributeRecord* picture_header_record(const AttributeRecord* head);
