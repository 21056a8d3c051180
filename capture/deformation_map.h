// Deformation maps of the morph tool: for every canvas pixel the point of the undeformed picture
// it shows, as ((y + 0x4000) << 16) | (x + 0x4000). A drag warps the map with a smooth falloff
// around its start (freely, or turning, scaling or stretching about a pivot, in bands of rows);
// drags are adjusted by the map's local gradient and by the constraint setting before they are
// applied. A map can be loaded from a position-map item, inverted ("Opposite morph") and
// smoothed ("Relaxation").
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "foundation/text_format.h"
#include "paint/picture_window_state.h"

struct AttributeRecord;

constexpr uint32_t kDeformationBias = 0x4000;

inline uint32_t deformation_entry(int32_t x, int32_t y) {
  return (uint32_t(y + int32_t(kDeformationBias)) << 16) | uint32_t(x + int32_t(kDeformationBias));
}
inline int32_t deformation_x(uint32_t entry) { return int32_t(entry & 0xFFFF) - int32_t(kDeformationBias); }
inline int32_t deformation_y(uint32_t entry) { return int32_t(entry >> 16) - int32_t(kDeformationBias); }

// A drag segment: its first point is the centre of influence, its direction the displacement.
struct DragSegment {
  int32_t x0, y0, x1, y1;
};

void deformation_map_reset(uint32_t* map, int32_t width, int32_t height);
// Warps source into destination (both width x height, distinct); pivot_x < 0: a free drag.
// Rows run in parallel bands for wide maps; the result never depends on the thread count.
void deformation_warp(const uint32_t* source, uint32_t* destination, const DragSegment& segment, int32_t width,
                      int32_t height, int32_t pivot_x, int32_t pivot_y, int32_t strength, int32_t mode);
// The kernel for rows [first_row, end_row).
void deformation_warp_rows(const uint32_t* source, uint32_t* destination, const DragSegment& segment, int32_t width,
                           int32_t height, int32_t pivot_x, int32_t pivot_y, int32_t first_row, int32_t end_row,
                           int32_t strength, int32_t mode);
// Turns the drag vector v into the map's source coordinates by its local gradient at the
// pointer anchor.
void morph_drag_scale(const PictureWindowState* state, int32_t v[2]);
// Constrains the drag vector v by the constraint setting, the modifiers and the pivot.
void drag_constrain(const PictureWindowState* state, int32_t v[2]);

// What the morph tool does for the maps: redraw the deformed picture, switch the morph page's
// map mode on, and tell the user that no fill pattern is defined. Any field may be null.
struct DeformationHooks {
  void (*redraw)(PictureWindowState* state);
  void (*map_switch_on)(PictureWindowState* state);
  void (*no_pattern)(PictureWindowState* state);
};
DeformationHooks* deformation_hooks();

// Builds the window's map from a position-map item ('X') tiled over the canvas (window variant
// 2, on the mask or fill tool page only).
void deformation_map_load(PictureWindowState* state, const AttributeRecord* head);
// Replaces the map by its inverse: 14 without a map or a provisional edit, 1000 without memory.
Status deformation_map_invert(PictureWindowState* state);
// Smooths both halves of every entry along rows, then columns: 14 as for the inverse.
Status deformation_map_relax(PictureWindowState* state);
// The status line's format for the morph tool; when a value is shown it is written into buffer
// (at least 24 bytes) and item becomes that text.
const char* deformation_status_text(const PictureWindowState* state, FormatItem* item, char* buffer);
