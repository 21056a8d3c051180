// The empty entries of the compositor's render hooks (see render_hooks.h).
#include "compositor/render_hooks.h"

#include "foundation/service_hooks.h"

namespace {

// Forwards the compositor's whole-frame passes through one shared table of function pointers that
// starts out empty. render_hooks hands out the table for filling, and each forwarding function
// tests its own pointer on every call, so an entry filled later takes effect from the next call
// and a partly filled table works entry by entry. A pass with an empty entry goes through missing
// and returns with its buffers untouched; the release alone stays silent.
RenderHooks g_hooks = {};

// Logs once that a pass of the renderer was asked for before the renderer installed itself.
void missing(const char* what) {
  // One flag serves all the passes, so the single remark names whichever pass was asked for first;
  // a different empty hook called later adds nothing to the log.
  static bool logged = false;
  hook_missing(&logged, what);
}

}  // namespace

// Answers the address of the live table, not a copy: what is written through it is what the next
// call reads.
RenderHooks* render_hooks() { return &g_hooks; }

void hook_render_transition(CompositorContext* context, Pixel16* incoming, Pixel16* destination,
                            CompositorEntry* first_entry, CompositorEntry* second_entry,
                            int32_t width, int32_t height, int64_t aspect, uint32_t d, uint32_t code,
                            uint32_t background, int32_t column_pass) {
  // With the hook empty, destination keeps whatever it held before; incoming is not copied into
  // it.
  if (!g_hooks.transition) return missing("renderer transition");
  g_hooks.transition(context, incoming, destination, first_entry, second_entry, width, height, aspect,
                     d, code, background, column_pass);
}

void hook_frame_blur(CompositorContext* context, Pixel16* frame, int64_t width, int64_t height,
                     int64_t aspect) {
  if (!g_hooks.frame_blur) return missing("renderer frame blur");
  g_hooks.frame_blur(context, frame, width, height, aspect);
}

void hook_letterbox_bars(CompositorContext* context, Pixel16* frame, int32_t width, int32_t height) {
  if (!g_hooks.letterbox_bars) return missing("renderer letterbox bars");
  g_hooks.letterbox_bars(context, frame, width, height);
}

void hook_interlace_filter(Pixel16* frame, Pixel16* history, int32_t width, int32_t height,
                           int32_t strength, uint32_t flags) {
  if (!g_hooks.interlace_filter) return missing("renderer interlace filter");
  g_hooks.interlace_filter(frame, history, width, height, strength, flags);
}

void hook_field_copy(Pixel16* frame, Pixel16* half, int32_t width, int32_t rows, uint32_t flags) {
  if (!g_hooks.field_copy) return missing("renderer field copy");
  g_hooks.field_copy(frame, half, width, rows, flags);
}

void hook_stereo_combine(Pixel16* first, Pixel16* second, int32_t width, int32_t height,
                         uint32_t flags) {
  if (!g_hooks.stereo_combine) return missing("renderer stereo combine");
  g_hooks.stereo_combine(first, second, width, height, flags);
}

void hook_channel_view(Pixel16* run, int64_t n, int32_t view) {
  if (!g_hooks.channel_view) return missing("renderer channel view");
  g_hooks.channel_view(run, n, view);
}

void hook_grain_noise(CompositorContext* context, Pixel16* frame, int32_t width, int32_t height,
                      int32_t pairing) {
  if (!g_hooks.grain_noise) return missing("renderer grain");
  g_hooks.grain_noise(context, frame, width, height, pairing);
}

void hook_compose_over(Pixel16* destination, const Pixel16* source, int64_t n) {
  if (!g_hooks.compose_over) return missing("renderer compose over");
  g_hooks.compose_over(destination, source, n);
}

void hook_runs_over(Pixel16* frame, const uint32_t* overlay, int32_t width, int32_t rows) {
  if (!g_hooks.runs_over) return missing("renderer overlay");
  g_hooks.runs_over(frame, overlay, width, rows);
}

void hook_renderer_release() {
  // The pointer stays in the table afterwards, so a second release calls shared_release again.
  if (g_hooks.shared_release) g_hooks.shared_release();
}
