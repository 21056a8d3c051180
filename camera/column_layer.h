// A column layer: one shown level of an x-sheet as the compositor and the camera window place
// it. It carries the mover state of the level's current cell, the level's fixed geometry (3D
// position, transpose, pegbar lines, camera), the placements the level transform writes and, for
// a sound layer, its volume track. The frame compositor keeps one for every shown level of an
// entry and adds what it needs to compose and mix it: its place in the entry's list, the level
// watcher that tells it of changes, the cell it shows and the level's display and sound bytes.
#pragma once
#include <cstdint>

#include "camera/mover_state.h"
#include "scene/scene_record.h"
#include "sound/sound_mix.h"

struct EnvelopeSegment;
struct CompositorContext;
struct CompositorEntry;

struct LevelTransform {
  Similarity placement;  // full placement, camera included
  double depth_warp[4];  // 0, 1, 1, 0 without a depth offset
  Similarity placement_class1;
  Similarity placement_class3;
  Similarity placement_class2;
  Similarity placement_class4;
};

struct ColumnLayer : MoverState {
  ColumnLayer* next;
  ColumnEntry* level;
  uint32_t groups[4];
  uint8_t sublayer_mask;
  uint8_t peg_position;  // bits 0-2 the shift along the peg line, bit 3 the 180 degree flip
  Similarity view_values;
  double view_depth_warp[4];
  LevelTransform transform;
  double position3d[4];  // x, y, depth offset, distance
  Similarity transpose;
  double pegbar[8];  // the column's bar line, then the picture's shifted peg line
  EnvelopeSegment* volume_envelope;  // a sound layer's gain track: first segment, null unbuilt
  void* envelope_blocks;  // heap blocks of its segments, chained through their first word

  // Kept by the frame compositor.
  ColumnLayer* prev;
  ColumnLayer** link;            // the word that points at this layer
  CompositorContext* context;    // owning context; null once a change detached the layer
  CompositorEntry* entry;        // owning entry
  LevelWatcher* watcher;         // the level's watcher record that reaches this layer
  uint32_t keep_picture;         // bit 0: keep the current picture in use between frames
  const uint32_t** palette_table;  // 256 colour pages of the layer, or null for the entry's
  uint32_t held_picture;         // id of a picture held in use; 0 = none
  uint32_t cell_resolved;        // the cell with a remap-form code resolved
  uint8_t opacity, blur, tint[3];
  uint8_t left_volume, right_volume, self_mask, alpha_curve;
  int32_t kind;                  // level kind as composed
  SoundCursor sound_cursor;
  ColumnLayer* comp_next;        // next layer of the frame's Comp chain
  // The layer lists' state of the column, copied from the level's flag word when the layers are
  // built on request: bit 16 the column is switched off; the second word its bit 18, half on.
  uint32_t row_flags;
  uint32_t row_half;
};

inline bool group_set_has(const uint32_t* set, uint32_t group) {
  return (set[(group & 0x7F) / 32] >> (group % 32)) & 1;
}
