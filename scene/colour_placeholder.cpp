// The placeholder view colour tables.
#include "scene/colour_placeholder.h"

#include "foundation/log.h"

// Ignores its arguments and reports success; the static flag keeps the remark to the first call.
Status view_colour_tables(GammaRecord*, int32_t, MovieRecord*) {
  static bool told = false;
  if (!told) log_remark("view colour tables not available: gamma curves are kept, not applied");
  told = true;
  return STATUS_OK;
}
