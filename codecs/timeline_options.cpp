// Mapping a save request's overlay and rendering options onto a compositor context.
#include "codecs/timeline_options.h"

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "files/rights_file.h"
#include "renderer/render_slot.h"

namespace {
// Counter kinds in bits 12-14 of the second option word: frame numbers alone, the time code
// alone, or both.
constexpr uint32_t kCounterFrames = 0x1000;
constexpr uint32_t kCounterTime = 0x6000;
constexpr uint32_t kCounterBoth = 0x7000;
constexpr uint32_t kFields = 0x2;
constexpr uint32_t kFieldsOddFirst = 0xA;
}  // namespace

// Bits are only added, so overlays already switched on in the context stay on.
void timeline_overlays_request(CompositorContext* c, uint32_t f) {
  const uint32_t counter = f & (kRequestCounter | kRequestCounterKind);
  if (counter) {
    c->flags |= kContextInfoText;
    // The counter text appears for either bit: 0x8000 alone gives 0x1000, 0x400 alone gives
    // 0x6000, and both together give 0x7000.
    c->flags2 |= counter == kRequestCounter       ? kCounterFrames
                 : counter == kRequestCounterKind ? kCounterTime
                                                  : kCounterBoth;
  }
  if (f & kRequestSafetyFrames) c->flags |= kContextSafeArea;
  if (f & kRequestWaveform) c->flags |= kContextWaveform;
}

bool timeline_context_options(CompositorContext* c, CompositorEntry* list, uint32_t f,
                              int32_t quality_word) {
  if (f & kRequestLetterbox) {
    c->flags |= kContextFit;
    // Only the head of the list is changed, and a null list is accepted.
    if (list) list->flags &= ~uint64_t(kEntryExplicitSize | kEntryBackgroundKnown);
  }
  timeline_overlays_request(c, f);
  // The odd-field bit counts only together with the interlaced bit; alone it sets nothing here.
  if (f & kRequestInterlaced) c->flags2 |= (f & kRequestOddFieldFirst) ? kFieldsOddFirst : kFields;
  // Bits 10-13 hold the stereo mode and bits 14-15 the quality: 0x8C00 gives stereo mode 3 and
  // quality 2.
  c->stereo_mode = int32_t((uint32_t(quality_word) >> 10) & 0xF);
  switch ((uint32_t(quality_word) >> 14) & 3) {
    case 1: c->flags2 |= kContext2SuperWidth; break;
    case 2: c->flags2 |= kContext2SuperWidth | kContext2SuperHeight; break;
    // This quality sets no size flags; true is returned only after the callback has been
    // installed.
    case 3:
      if (read_rights_file() & kRightRender) return false;
      render_callback_install(c);
      return true;
    default: break;
  }
  return false;
}
