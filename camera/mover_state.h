// The evaluation state of a mover: which item, which cell and run, the cached stepping and the
// path cache, and the resulting placement. Column layers of the compositor carry it, and the
// camera window keeps one for the mover it edits; the point-evaluation fields (path_param,
// hit_tolerance, direction) are used only by the camera window and the path conversion.
#pragma once
#include <cstdint>

#include "camera/similarity.h"
#include "scene/object_store.h"

// Layer flag bits of the mover state and of the level transform.
constexpr uint32_t kLayerCamera = 0x4;
constexpr uint32_t kLayerEvaluated = 0x8;
constexpr uint32_t kLayerChanged = 0x10;
constexpr uint32_t kLayerPegbar = 0x20;
constexpr uint32_t kLayerClass1 = 0x200;
constexpr uint32_t kLayerMarker1 = 0x400;
constexpr uint32_t kLayerPerField = 0x1000;
constexpr uint32_t kLayerSecondField = 0x2000;
constexpr uint32_t kLayerClass2 = 0x4000;
constexpr uint32_t kLayerMarker2 = 0x8000;
constexpr uint32_t kLayerClass3 = 0x40000;
constexpr uint32_t kLayerMarker3 = 0x80000;
constexpr uint32_t kLayerParent = 0x100000;
constexpr uint32_t kLayerClass4 = 0x200000;
constexpr uint32_t kLayerMarker4 = 0x400000;
constexpr uint32_t kLayerPosition3d = 0x800000;
constexpr uint32_t kLayerDepthClass = 0x1000000;
constexpr uint32_t kLayerTranspose = 0x2000000;
constexpr uint32_t kLayerKeepScale = 0x4000000;
constexpr uint32_t kLayerShiftValid = 0x40000000;

struct MoverState {
  ObjectSlot* item;
  uint32_t layer_flags;
  double* path_cache;
  uint32_t path_cache_capacity;  // doubles allocated
  uint32_t key_pair;             // from-key bits 4-7, to-key bits 0-3
  uint32_t step_offset;          // after in-between stepping; the segment in point evaluation
  uint32_t step_length;
  uint32_t cached_run_end;
  uint32_t cached_offset;
  uint16_t cached_shift;
  uint32_t cell_code;
  uint32_t run_offset;
  uint32_t run_length;
  uint8_t group_bit;
  uint16_t field_shift;  // 1/65536 frame
  double path_param;
  double hit_tolerance;
  double direction_cos;
  double direction_sin;
  Similarity result;
};

// The head record of the state's item, or null.
inline AttributeRecord* mover_state_head(const MoverState* state) {
  return state->item ? object_head(state->item) : nullptr;
}
// Gives the path cache back (layer release).
void mover_state_release(MoverState* state);
