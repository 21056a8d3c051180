// Storing the morph tool's deformation as a position map: a picture item of kind 'X' whose
// pixels hold the index of the source pixel they show, for the pixels under the tool page's
// mask, delta-coded row by row so that it packs well. With accumulate the new displacements are
// added to an existing map of the same name and size. Also the checked decoder of such maps.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "paint/picture_window_state.h"

// Decodes count words of a delta-coded position map of width x height into out (width x height
// words) by its form (0: one running sum, 1: per row, 24-bit indices; 2: per row, 31-bit):
// present words carry absolute indices afterwards, absent ones 0x00FFFFFF (0x7FFFFFFF in form
// 2). 1004 when the size is empty, the rows run past the data, the form is 3 or a decoded index
// names no pixel of the map.
Status position_map_decode(const uint32_t* words, int64_t count, int32_t width, int32_t height, int32_t form,
                           uint32_t* out);

// What the picture window does when a map is stored.
struct DeformationStoreHooks {
  // Replaces the window's export chain by chain (taking it) and runs the transfer: its status.
  Status (*transfer_run)(PictureWindowState* state, void* transfer, uint32_t chain);
};
DeformationStoreHooks* deformation_store_hooks();

// 0; 14 without a map, a provisional deformation or a mask for the tool page; 1000 without
// memory; else the transfer's status. Without a transfer the map is created as an 'X' object at
// the name field's path.
Status morph_map_store(PictureWindowState* state, void* transfer, int32_t accumulate);
