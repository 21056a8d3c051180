// Stand-in for the walk over an entry's column layers, which is not built yet: it draws
// nothing, says so once in the log, and hands the pass flags back as a call that drew no layer
// does, with the frame-blur request.
#include "renderer/render_frame.h"

#include "foundation/log.h"
#include "renderer/render_slot.h"

uint32_t render_frame_callback(CompositorContext* context, CompositorEntry* entry, PixelMap* target,
                               uint32_t background, int32_t width, int32_t height, uint32_t aspect,
                               uint32_t pass_flags, int32_t group, uint32_t skip_mask) {
  (void)context, (void)entry, (void)target, (void)background, (void)width, (void)height;
  (void)aspect, (void)group, (void)skip_mask;
  static bool told = false;
  if (!told) log_remark("Renderer: drawing the layers of an entry is not available yet");
  told = true;
  return pass_flags | ((pass_flags & kPassSecondField) ? kPassNoFrameBlur : kPassFrameBlur);
}
