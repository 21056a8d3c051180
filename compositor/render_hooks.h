// The hooks through which the compositor reaches the 16-bit renderer's whole-frame passes: the
// transitions, frame blur, letterbox bars, the interlace filter, fields and stereo eyes of a
// Pixel16 frame, the grey channel view, the grain, the overs, and the release of the renderer's
// shared state. The compositor takes these paths only on a frame of the renderer, and the
// renderer fills the hooks when it installs itself on a context (renderer/render_slot.h). While
// they are empty a pass leaves the frame as it is and logs one remark, and the release has
// nothing to free.
#pragma once
#include <cstdint>

struct CompositorContext;
struct CompositorEntry;
struct Pixel16;

// Grain pairing: halves of a stereo frame that share their grain.
constexpr int32_t kGrainUnpaired = 0;
constexpr int32_t kGrainSideBySide = 1;
constexpr int32_t kGrainOverUnder = 2;

// Field copy flags.
constexpr uint32_t kFieldOdd = 1;
constexpr uint32_t kFieldToHalf = 2;

struct RenderHooks {
  void (*transition)(CompositorContext* context, Pixel16* incoming, Pixel16* destination,
                     CompositorEntry* first_entry, CompositorEntry* second_entry, int32_t width,
                     int32_t height, int64_t aspect, uint32_t d, uint32_t code, uint32_t background,
                     int32_t column_pass);
  void (*frame_blur)(CompositorContext* context, Pixel16* frame, int64_t width, int64_t height,
                     int64_t aspect);
  void (*letterbox_bars)(CompositorContext* context, Pixel16* frame, int32_t width, int32_t height);
  void (*interlace_filter)(Pixel16* frame, Pixel16* history, int32_t width, int32_t height,
                           int32_t strength, uint32_t flags);
  void (*field_copy)(Pixel16* frame, Pixel16* half, int32_t width, int32_t rows, uint32_t flags);
  void (*stereo_combine)(Pixel16* first, Pixel16* second, int32_t width, int32_t height,
                         uint32_t flags);
  void (*channel_view)(Pixel16* run, int64_t n, int32_t view);
  void (*grain_noise)(CompositorContext* context, Pixel16* frame, int32_t width, int32_t height,
                      int32_t pairing);
  void (*compose_over)(Pixel16* destination, const Pixel16* source, int64_t n);
  void (*runs_over)(Pixel16* frame, const uint32_t* overlay, int32_t width, int32_t rows);
  void (*shared_release)();
};

RenderHooks* render_hooks();

// Calls through the hooks (see renderer/ for what each pass does).
void hook_render_transition(CompositorContext* context, Pixel16* incoming, Pixel16* destination,
                            CompositorEntry* first_entry, CompositorEntry* second_entry,
                            int32_t width, int32_t height, int64_t aspect, uint32_t d, uint32_t code,
                            uint32_t background, int32_t column_pass);
void hook_frame_blur(CompositorContext* context, Pixel16* frame, int64_t width, int64_t height,
                     int64_t aspect);
void hook_letterbox_bars(CompositorContext* context, Pixel16* frame, int32_t width, int32_t height);
void hook_interlace_filter(Pixel16* frame, Pixel16* history, int32_t width, int32_t height,
                           int32_t strength, uint32_t flags);
void hook_field_copy(Pixel16* frame, Pixel16* half, int32_t width, int32_t rows, uint32_t flags);
void hook_stereo_combine(Pixel16* first, Pixel16* second, int32_t width, int32_t height,
                         uint32_t flags);
void hook_channel_view(Pixel16* run, int64_t n, int32_t view);
void hook_grain_noise(CompositorContext* context, Pixel16* frame, int32_t width, int32_t height,
                      int32_t pairing);
void hook_compose_over(Pixel16* destination, const Pixel16* source, int64_t n);
void hook_runs_over(Pixel16* frame, const uint32_t* overlay, int32_t width, int32_t rows);
void hook_renderer_release();
