// The machinery the shader commands share: the map of classification flags and colours, the
// colour class of a pixel word, keys and set masks over map flags, the translator that moves
// palette colours through their colour tags, and the disc of neighbour offsets searched in
// order of distance.
#pragma once
#include <cstdint>

#include "vector/shader_program.h"

struct MapCell {
  uint32_t flags;
  uint32_t colour;  // a pixel word; 0 for no colour yet
};
static_assert(sizeof(MapCell) == 8);

// Map flag bits.
constexpr uint32_t kMapBorder = 1;
constexpr uint32_t kMapTrueColour = 2;
constexpr uint32_t kMapPaletteEdge = 4;
constexpr uint32_t kMapColoured = 8;
constexpr uint32_t kMapOutline = 16;
constexpr uint32_t kMapTransparent = 32;

inline MapCell* shader_map_cells(ShaderProgram* program) {
  return reinterpret_cast<MapCell*>(program->map.buffer);
}

uint32_t shader_colour_class(PaletteTagTable* const* tables, uint32_t pixel);
uint32_t shader_strength(uint32_t pixel);
// A non-zero value replaces the strength of a colour (true colour alpha, palette strength).
uint32_t shader_strength_set(uint32_t pixel, uint32_t value);
// No key matches every flags word; a key with no term matches none.
bool shader_key_match(const uint32_t* key, uint32_t flags);
// Applies a set-mask term {mask, value} (none: clear every flag but the border bit).
uint32_t shader_set_mask(const uint32_t* term, uint32_t flags);

enum ShaderTranslateOutcome : int {
  kTranslateNoRule = 0,
  kTranslateKept = 1,
  kTranslateTransparent = 2,
  kTranslateChanged = 3,
  kTranslateKeptEqual = 4,  // kept by a "=" destination (keep with the transparent bit)
};

// Translates colour c through the translator starting at group, conditions tested against flags;
// the result goes to *out (c itself when no rule applies; when kept, c with the page a keeping
// rule may give).
int shader_translate(const ShaderNode* group, PaletteTagTable* const* tables, uint8_t page_now,
                     uint32_t flags, uint32_t c, uint32_t* out);
// The same with the colour's tags read from one table array and the destination indexes from
// another (a colour of one level translated into another level's palettes).
int shader_translate_between(const ShaderNode* group, PaletteTagTable* const* source_tables,
                             PaletteTagTable* const* destination_tables, uint8_t page_now,
                             uint32_t flags, uint32_t c, uint32_t* out);
// Walks the groups as a translation does but looks only at the rules' destinations: the first
// keep (kTranslateKept or kTranslateKeptEqual) or transparent destination decides; other rules
// are passed over. kTranslateNoRule when none decides.
int shader_translate_destinations(const ShaderNode* group, uint32_t flags);

// The last translation, so that runs of equal cells are translated once.
struct TranslateMemo {
  bool valid;
  uint32_t flags, colour, result;
  int outcome;
};
int shader_translate_memo(TranslateMemo* memo, const ShaderNode* group,
                          PaletteTagTable* const* tables, uint8_t page_now, uint32_t flags,
                          uint32_t c, uint32_t* out);
int shader_translate_memo_between(TranslateMemo* memo, const ShaderNode* group,
                                  PaletteTagTable* const* source_tables,
                                  PaletteTagTable* const* destination_tables, uint8_t page_now,
                                  uint32_t flags, uint32_t c, uint32_t* out);
// Whether the group holds rules (a translator group rather than a key or levels group).
inline bool shader_group_has_rules(const ShaderNode* group) {
  return group && group->words && group->words[0] &&
         (group->words[0] & kShaderWordKindMask) == kRuleWord;
}

// The disc: offset pairs (a, b), 0 <= a <= b, 1 <= b, by increasing a*a + b*b, equal distances
// by increasing a.
struct DiscPair {
  uint8_t a, b;
};
constexpr int32_t kDiscPairCount = 4009;
constexpr int32_t kDiscMaxRadius = 99;
const DiscPair* shader_disc_pairs();
// Pairs a search of the radius takes (the radius clamped to 0 ... 99).
int32_t shader_disc_count(int32_t radius);
// The visit order as (dx, dy) pairs into offsets (room for 16 ints a pair); answers the number
// of offsets.
int32_t shader_disc_offsets(int32_t radius, int32_t* offsets);
