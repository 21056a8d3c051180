// The graphics option bytes of the configuration load.
#include "files/graphics_options.h"

#include "gui/graf_settings.h"

namespace {
GraphicsOptionBytes g_options;
}

GraphicsOptionBytes& graphics_options() { return g_options; }

void graphics_options_publish() {
  GuiConfigSettings* s = gui_config_settings();
  // The masks drop the defaults stored beside the values in effect: a pegbar byte of 0x21
  // publishes 1, and its default 2 in bits 4-5 is not handed on.
  s->pegbar = g_options.pegbar & 3;
  s->xsheet_order = g_options.xsheet_order & 1;
  s->cache_given = (g_options.cache_flags & kCacheOn) != 0;
  s->cache_limits[0] = g_options.sizes_in_effect[0];
  s->cache_limits[1] = g_options.sizes_in_effect[1];
  s->cache_folder_set = (g_options.cache_flags & kCacheOwnFolder) != 0;
}
