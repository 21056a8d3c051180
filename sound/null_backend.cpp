// The null backend: always has a device, takes any format, and consumes the rendered sound at
// the real-time rate without playing it, so that playback keeps its pace without a sound card.
#include "sound/audio_backend.h"
#include "sound/render_thread.h"

namespace {

// Runs the shared render thread with no device behind it: opening records the format, null_start
// copies it into the thread, and the thread then calls the render callback and sleeps by the
// clock. A slice of 1024 frames at 48000 Hz takes about 21 ms. Both a format and a render callback
// must be set before starting.
constexpr uint32_t kNullSliceFrames = 1024;

struct NullState {
  AudioFormat format;
  RenderThread thread;
};

NullState* state_of(AudioBackend* backend) { return static_cast<NullState*>(backend->state); }

Status null_default_device(AudioBackend*, uint32_t* device_rate) {
  *device_rate = 0;
  return STATUS_OK;
}

Status null_open(AudioBackend* backend, uint32_t rate, uint32_t channels, AudioFormat* got) {
  // The thread keeps one buffer for each channel, so the count must stay within
  // kRenderMaxChannels.
  if (rate == 0 || channels == 0 || channels > kRenderMaxChannels) return STATUS_REFUSED;
  state_of(backend)->format = {rate, channels, kNullSliceFrames};
  *got = state_of(backend)->format;
  return STATUS_OK;
}

Status null_set_render(AudioBackend* backend, AudioRenderFn render, void* context) {
  state_of(backend)->thread.render = render;
  state_of(backend)->thread.context = context;
  return STATUS_OK;
}

Status null_start(AudioBackend* backend) {
  NullState* s = state_of(backend);
  if (!s->format.rate || !s->thread.render) return STATUS_FAILED;
  RenderThread& t = s->thread;
  t.deliver = nullptr;
  // Without a device's account the heard origin stays at the start time, so the queued count
  // follows the clock alone.
  t.device_queued = nullptr;
  t.rate = s->format.rate;
  t.channels = s->format.channels;
  t.slice_frames = s->format.slice_frames;
  t.lead_frames = 0;
  return render_thread_start(&t);
}

uint64_t null_queued(AudioBackend* backend) {
  return render_thread_queued(&state_of(backend)->thread);
}

Status null_stop(AudioBackend* backend) {
  render_thread_stop(&state_of(backend)->thread);
  return STATUS_OK;
}

void null_close(AudioBackend* backend) {
  // Stopping joins the thread before the format is cleared; with its rate at 0, null_start then
  // fails until the next open.
  null_stop(backend);
  state_of(backend)->format = {};
}

}  // namespace

AudioBackend* audio_backend_null() {
  static NullState state;
  static AudioBackend backend = {"null", null_default_device, null_open, null_set_render,
                                 null_start, null_stop, null_queued, null_close, &state};
  return &backend;
}
