// Start and exit of the colour module.
#include "scene/color_module.h"

#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "image/check_recolour.h"
#include "image/clamp_table.h"
#include "scene/framebuffer_module.h"
#include "scene/movie_list.h"

namespace {
// Nested starts are counted, so the first init_color does the work and the matching last
// exit_color takes it down. A step that fails ends the earlier ones before returning.
int g_starts = 0;
ClassRecord g_class;
// The class's operation table has no entries.
const void* const kOperations[1] = {nullptr};
}  // namespace

Status init_color() {
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  log_remark("init_color");
  Status status = init_fb();
  if (status != STATUS_OK) return status;
  if (!clamp_table_make()) {
    exit_fb();
    return STATUS_NO_MEMORY;
  }
  movie_lists_free();
  movie_list_load();
  g_class = ClassRecord{};
  g_class.tag = make_tag("COLR");
  g_class.base = make_tag("BASE");
  g_class.descriptor = kOperations;
  status = class_register(nullptr, &g_class);
  if (status != STATUS_OK) {
    movie_lists_free();
    clamp_table_free();
    exit_fb();
    return status;
  }
  log_remark("init_color ended.");
  // Set after everything has succeeded: a failed start leaves 0, and the next init_color begins
  // again from the framebuffer.
  g_starts = 1;
  return STATUS_OK;
}

void exit_color() {
  // With two starts, the first exit goes from 2 to 1 and returns; an exit at 0 changes nothing.
  if (g_starts == 0 || --g_starts > 0) return;
  movie_lists_free();
  class_unregister(&g_class);
  clamp_table_free();
  index_tag_table_free();
  exit_fb();
}

int color_module_starts() { return g_starts; }
