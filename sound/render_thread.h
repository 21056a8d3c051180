// The thread a backend plays from: it calls the render callback for a slice of frames at a
// time into per-channel float buffers, hands them to the backend's delivery function, and
// keeps at most `lead` frames ahead of real time (a device that takes sound faster than it
// plays it, or none at all, is paced by the clock).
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
  uint32_t rate;
  uint32_t channels;
  uint32_t slice_frames;
  uint32_t lead_frames;
  float* buffers[kRenderMaxChannels];
  std::atomic<bool> running;
  pthread_t thread;
  bool started;
};

// Allocates the slice buffers and starts the thread; 1000 when memory runs out.
Status render_thread_start(RenderThread* t);
// Ends the thread and frees its buffers; nothing when it does not run.
void render_thread_stop(RenderThread* t);
