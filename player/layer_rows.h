// The layer rows of the player and the camera window: a level's names, its flag string and the
// text of its current cell, optionally beside a thumbnail, or a group row; measured here over
// the shared row helpers of compositor/list_rows.h and drawn by layer_row_draw.h.
#pragma once
#include <cstdint>

#include "compositor/list_rows.h"

struct ColumnLayer;
struct CompositorEntry;
struct ObjectSlot;

// One row of a layer list: a level row (a column layer) or a group row (no layer: a text, and
// the entry it stands for when it has one), with its flags.
struct LayerRowItem {
  const char* text;
  ColumnLayer* layer;
  uint32_t flags;
  int32_t state;  // a group row's mark: above 0 on, below 0 half on
  uint32_t kind;  // the row kind (0-7) whose band and arrow the row shows
  CompositorEntry* entry = nullptr;  // a group row's entry
  ObjectSlot* mover = nullptr;       // the mover an overlay row refers to
};
constexpr uint32_t kLayerRowWide = 0x1;          // as wide as the list
constexpr uint32_t kLayerRowMoverOverlay = 0x2;  // an overlay row of a mover
constexpr uint32_t kLayerRowSceneLabel = 0x4;    // a row that names a scene
constexpr uint32_t kLayerRowMark = 0x8;          // a mark box at the right end
constexpr uint32_t kLayerRowGroupHeader = 0x10;  // a group row drawn as a header
constexpr uint32_t kLayerRowOwnColours = 0x20;   // keeps the list's colours in a coloured list
constexpr uint32_t kLayerRowHighlight = 0x40;    // the highlight colours in a coloured list

constexpr int kLayerTextSize = 30;

struct LayerRowAttachment {
  ListRowDrawer drawer;  // what the list calls; its owner is the attachment
  int32_t (*paint)(LayerRowAttachment* attachment, ListRow* row, const LayerRowItem* item);
  ListGadget* list;
  const LayerRowItem* rows;
  uint32_t row_count;
  uint32_t kind;  // low 4 bits the row kind; 0x10 the list's theme is richer than 2
  uint32_t list_flags;  // kLayerList... bits
  uint32_t symbol;      // the list's symbol letter ('P' shows pictures)
  int32_t saved_pitch;
  // Worked out by layer_row_measure for the drawer.
  Rect mark;  // thumbnail or mark box
  int32_t label_x, label_y;
  int32_t second_x, second_y;
  int32_t flags_x, flags_text_x, flags_right, flags_y;
  char cell_text[kLayerTextSize + 1];
  char work_text[kLayerTextSize + 1];
  char flag_text[32];
  bool has_mark;
  const char* label;  // the row's label: the level's names or the row's own text
  uint32_t label_length;
  const char* second;  // the cell text or the item's own text
  // The tip of a row (the list's drawer asked with mode 32), and its data; none: no tips.
  int32_t (*tip)(LayerRowAttachment* attachment, ListRowDrawer* drawer);
  void* tip_data;
};
constexpr uint32_t kLayerRowKindMask = 0xF;
constexpr uint32_t kLayerRowRich = 0x10;
constexpr uint32_t kLayerRowThumbnail = 0x1;
// The settings word of a layer list: bits 0-3 the row kind (bit 0 rows tall enough for
// pictures), bits 8-15 the list's flags, bits 16-23 its symbol letter.
constexpr uint32_t kLayerListColoured = 0x10;  // rows coloured by the level's kind
constexpr uint32_t kLayerListChecker = 0x20;   // pictures over the grey checkerboard
constexpr uint32_t kLayerListLevelsTip = 0x40;  // every row's tip explains the list
constexpr uint32_t kLayerListBands = 0x80;     // rows show their kind's band
constexpr uint32_t layer_list_settings(uint32_t kind, uint32_t list_flags, uint32_t symbol) {
  return (kind & 0xF) | (list_flags & 0xFF) << 8 | (symbol & 0xFF) << 16;
}

// With row data: links the attachment and the list, installs the measuring and the drawing of
// layer rows (layer_row_draw), keeps the settings word and sets the row height by kind. Without: unlinks them and sets the
// row height back to one text height.
void layer_list_rows_attach(LayerRowAttachment* attachment, ListGadget* list,
                            const LayerRowItem* rows, uint32_t row_count, uint32_t settings);
// What the item lists give the layer lists: their tips, bound to a list when rows are attached
// to it. None installed: layer rows have no tips.
struct LayerRowTipHooks {
  void (*bind)(LayerRowAttachment* attachment);
};
void layer_row_tip_hooks_install(const LayerRowTipHooks* hooks);
const LayerRowTipHooks* layer_row_tip_hooks();
// The measuring of one layer row: fills the row and the attachment's positions.
int32_t layer_row_measure(LayerRowAttachment* attachment, ListRow* row, const LayerRowItem* item);
// The content height of a layer row of the kind for the list (before the margins).
int32_t layer_row_kind_height(const ListGadget* list, uint32_t kind);
