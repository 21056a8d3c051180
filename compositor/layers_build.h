// Building the column layers of a list of compositor entries without composing anything: the
// compositor's own set-up before a frame, and the layer lists of the player, the camera window
// and the format handlers, which list and show the levels of x-sheets. Each entry gets one layer
// for every shown level (optionally also one for every hidden level, in a second list), watched
// through the level, and its palettes and watchers when a context owns it.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ColumnEntry;
struct ColumnLayer;
struct CompositorContext;
struct CompositorEntry;

// Build flags.
constexpr uint32_t kLayersBuildHidden = 0x1;      // a layer for every level, hidden ones apart
constexpr uint32_t kLayersBuildClearState = 0x2;  // clear the levels' list state bits 16 and 18
constexpr uint32_t kLayersBuildCopyOff = 0x4;     // the level's bit 16 into the layer's row flags
constexpr uint32_t kLayersBuildCopyHalf = 0x8;    // the level's bit 18 into the layer's half word

// The level flag bits the layer lists keep: switched off, half on.
constexpr uint32_t kLevelRowOff = 0x10000;
constexpr uint32_t kLevelRowHalf = 0x40000;

// With a context: forgets its current entry, builds its own entry list and makes the first entry
// current, with the row count (one row an entry and one a shown level) in its layer count.
// Without: builds the list from `first` (nothing when it is empty). An entry built before only
// adds its rows. Answers 0, or 1000 when a layer cannot be had: that entry then holds no layer
// and no watcher, the entries before it stay built.
Status compositor_layers_build(CompositorContext* context, CompositorEntry* first, uint32_t flags);
// One entry's part of the build: adds its rows to *rows. Answers 0 or 1000 as above.
Status entry_layers_build(CompositorContext* context, CompositorEntry* entry, uint32_t flags,
                          uint64_t* rows);
// A layer appended at the end of a list, or taken out of the list it is in (nothing when in none).
void column_layer_append(ColumnLayer** head, ColumnLayer* layer);
void column_layer_unlink(ColumnLayer* layer);
// The level's display and sound bytes and its group set into its layer.
void column_layer_display_take(ColumnLayer* layer, const ColumnEntry* level);
