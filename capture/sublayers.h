// Sublayers of a picture item: the 'F' attributes of its chain, each with a layer number and a
// mode, with their 'K' and palette companions. The sublayer list of the picture window shows
// them beside the palettes of the item's owners; two slot masks keep which sublayers are On,
// Visible but inactive or Off; one operation moves, copies or re-modes a sublayer with undo.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "paint/picture_window_state.h"

struct AttributeRecord;

// Row flags (SublayerEntry::kind).
constexpr uint32_t kRowKindMask = 0x18;
constexpr uint32_t kRowSublayer = 0x8;  // bits 0-2 the layer number
constexpr uint32_t kRowPalette = 0x10;
constexpr uint32_t kRowOwnerPicture = 5;
constexpr uint32_t kSublayerOn = 0x20;
constexpr uint32_t kSublayerInactive = 0x40;  // Visible but inactive
constexpr uint32_t kRowLeftOut = 0x80;
constexpr uint32_t kRowOpacityShift = 8;      // sublayer: opacity; palette row: page
constexpr uint32_t kSublayerModeShift = 16;   // bits 16-17 the blend mode, 18 the vector bit
constexpr uint32_t kSublayerVector = 0x40000;
constexpr uint32_t kSublayerWarned = 0x200000;
constexpr uint32_t kSublayerHighDepth = 0x400000;
constexpr uint32_t kPaletteCountShift = 23;

// Subtag bits of a picture chunk 'F'.
constexpr uint8_t kChunkModeBits = 0x03;
constexpr uint8_t kChunkVector = 0x04;
constexpr uint8_t kChunkLayerShift = 3;
constexpr uint8_t kChunkLayerBits = 0x38;
constexpr uint8_t kChunkPaletteRefs = 0x40;

// Flags of sublayer_operation.
constexpr uint32_t kSublayerFollow = 1;
constexpr uint32_t kSublayerReplay = 2;
constexpr uint32_t kSublayerSetMode = 4;
constexpr uint32_t kSublayerSetVector = 8;
constexpr uint32_t kSublayerCopy = 16;

// Undo kinds of the sublayer operation.
constexpr uint32_t kUndoSublayerCopied = 256;
constexpr uint32_t kUndoSublayerMoved = 272;
constexpr uint32_t kUndoSublayerMode = 273;

inline bool row_is_sublayer(const SublayerEntry* row) { return (row->kind & kRowKindMask) == kRowSublayer; }
inline uint32_t row_layer(const SublayerEntry* row) { return row->kind & 7; }
inline uint32_t row_opacity(const SublayerEntry* row) { return row->kind >> kRowOpacityShift & 0xFF; }

// The head record of the window's current item, or null.
AttributeRecord* sublayer_item_head(const PictureWindowState* state);
// The row at position index (0 the head), or null.
SublayerEntry* sublayer_row_at(const PictureWindowState* state, int32_t index);
// Bits 8 and up: stored sublayers before the row; bits 0-7: the layer number of the last stored
// sublayer at or before it.
uint32_t sublayer_position_code(const PictureWindowState* state, const SublayerEntry* row);
// Rebuilds the blend-mode summary of the item's 'H' from all its 'F' attributes.
void picture_header_summary_update(AttributeRecord* head);

void sublayer_list_build(PictureWindowState* state);
void sublayer_masks_update(PictureWindowState* state);
void sublayer_placeholder_insert(PictureWindowState* state, SublayerEntry* before);
void sublayer_list_refresh(PictureWindowState* state, int32_t count);
void sublayer_selection_sync(PictureWindowState* state);
// A row chosen in the list becomes the list's current row; only a sublayer row also becomes the
// selected row, the one the tools draw on. A palette or owner row chosen to work with its
// palettes leaves the selected sublayer as it was.
void sublayer_list_row_choose(PictureWindowState* state, int32_t row);
// A sublayer row with 16-bit data that was not warned about yet gets the warned mark and the
// window's high-depth warning: the warning comes once for each row.
void sublayer_depth_warn(PictureWindowState* state, SublayerEntry* row);
void draw_layer_select(PictureWindowState* state, int32_t layer);
// 0 while every palette row still names a palette of its page, else 41487.
Status sublayer_list_check(PictureWindowState* state);
void sublayer_operation(PictureWindowState* state, uint32_t layer, uint32_t flags, uint32_t position);
// Sets up the slot table (opacity 255) and the masks (0) for a new window.
void sublayer_state_init(PictureWindowState* state);
// Frees the row blocks (with the window).
void sublayer_state_free(PictureWindowState* state);
