// Stand-in for frame rendering.
#include "compositor/compositor_placeholders.h"

#include "foundation/log.h"

// Answers each call with STATUS_OK, leaves the context untouched and logs one remark at first use.
Status render_frame(CompositorContext* context) {
  (void)context;
  static bool told = false;
  if (!told) log_remark("Compositor: frame rendering not available: no picture composed");
  told = true;
  return STATUS_OK;
}
