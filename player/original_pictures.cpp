// The player's "Original pictures" option and the layers' original-resolution marks.
#include "player/original_pictures.h"

#include "camera/column_layer.h"
#include "compositor/compositor_context.h"
#include "files/config_load.h"
#include "files/graphics_options.h"
#include "gui/list_view.h"
#include "player/player_layer_menu.h"
#include "player/player_watchers.h"
#include "player/player_window.h"
#include "scene/exposure_column.h"

// Reads the cache's on bit, and brings layers, level marks and the layer list into line with the
// player's option.
bool player_original_present() { return cache_settings(nullptr, nullptr, 0, 0) & kCacheOn; }

bool player_original_follow(PlayerWindow* p) {
  for (CompositorEntry* e = p->entries; e; e = e->next)
    for (ColumnLayer* l = e->layers; l; l = l->next) l->keep_picture &= ~1u;
  player_level_marks_clear(p->entries, kLevelPlayerOriginal);
  p->rows_stale = true;
  if (p->built) list_update(&p->layer_list);
  // With the option on, the proxies stay and the answer is true; otherwise it tells whether
  // dropping them returned nonzero.
  if (p->options.original) return true;
  return compositor_proxies_drop(&p->context) != 0;
}
