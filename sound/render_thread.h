// The thread a backend plays from: it calls the render callback for a slice of frames at a
// time into per-channel float buffers, hands them to the backend's delivery function, and
// keeps pace with real time (a device that takes sound faster than it plays it, or none at
// all, is paced by the clock). A device that holds `lead` frames ahead is first filled with
// that much silence, so that the callback is called as the sound is heard and not a device
// buffer ahead of it. It also tells how much of what it rendered is not heard yet: what the
// device says it still holds, and never less than its own pacing keeps ahead of real time.
#pragma once
#include <atomic>
#include <cstdint>

#include <pthread.h>

#include "foundation/status.h"
#include "sound/audio_backend.h"

constexpr uint32_t kRenderMaxChannels = 2;

struct RenderThread {
  AudioRenderFn render;
  void* context;
  // Delivers one slice; a non-zero answer ends the thread.
  int (*deliver)(void* owner, float* const* buffers, uint32_t channels, uint32_t frames);
  void* owner;
  // Frames delivered that the device has not played yet, asked on this thread after each
  // delivery; false when the device cannot tell. Null: the device plays what it is handed at
  // once.
  bool (*device_queued)(void* owner, uint64_t* frames);
  uint32_t rate;
  uint32_t channels;
  uint32_t slice_frames;
  uint32_t lead_frames;                   // silence the device is primed with at the start
  float* buffers[kRenderMaxChannels];
  int64_t start_ns;                       // monotonic clock at the start
  std::atomic<uint64_t> rendered;         // frames rendered since the start, or being rendered
  std::atomic<int64_t> heard_origin_ns;   // when the first rendered frame is heard
  std::atomic<bool> running;
  pthread_t thread;
  bool started;
};

// Allocates the slice buffers and starts the thread; 1000 when memory runs out.
Status render_thread_start(RenderThread* t);
// Ends the thread and frees its buffers; nothing when it does not run.
void render_thread_stop(RenderThread* t);
// Frames rendered since the start that are not heard yet (main thread); 0 when not running.
uint64_t render_thread_queued(const RenderThread* t);
