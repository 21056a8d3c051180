// Stand-in for the mask column renderer: applies no column, leaves the target as it is and says
// so once in the log.
#include "renderer/render_column_standin.h"

#include "foundation/log.h"

void render_column(CompositorEntry*, CompositorContext*, PixelMap*, Pixel16*, const uint32_t*, uint32_t, uint32_t,
                   int64_t, int32_t, uint32_t, uint32_t) {
  static bool told = false;
  if (!told) log_remark("Renderer: mask, matte and unfocus-map columns are not available yet");
  told = true;
}
