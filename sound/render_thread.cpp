// The playing thread shared by the backends.
#include "sound/render_thread.h"

#include <errno.h>
#include <time.h>

#include <cstdlib>

namespace {

void add_nanoseconds(timespec* t, uint64_t ns) {
  ns += uint64_t(t->tv_nsec);
  t->tv_sec += time_t(ns / 1000000000u);
  t->tv_nsec = long(ns % 1000000000u);
}

void* run(void* argument) {
  auto* t = static_cast<RenderThread*>(argument);
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  uint64_t frames_done = 0;
  while (t->running.load()) {
    t->render(t->context, t->slice_frames, t->buffers, t->channels);
    if (t->deliver && t->deliver(t->owner, t->buffers, t->channels, t->slice_frames) != 0) break;
    frames_done += t->slice_frames;
    if (frames_done > t->lead_frames) {
      timespec due = start;
      add_nanoseconds(&due, (frames_done - t->lead_frames) * 1000000000ull / t->rate);
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
      }
    }
  }
  return nullptr;
}

}  // namespace

Status render_thread_start(RenderThread* t) {
  if (t->started) return STATUS_OK;
  for (uint32_t c = 0; c < t->channels; ++c) {
    t->buffers[c] = static_cast<float*>(std::calloc(t->slice_frames, sizeof(float)));
    if (!t->buffers[c]) {
      render_thread_stop(t);
      return STATUS_NO_MEMORY;
    }
  }
  t->running.store(true);
  if (pthread_create(&t->thread, nullptr, run, t) != 0) {
    render_thread_stop(t);
    return STATUS_FAILED;
  }
  t->started = true;
  return STATUS_OK;
}

void render_thread_stop(RenderThread* t) {
  t->running.store(false);
  if (t->started) pthread_join(t->thread, nullptr);
  t->started = false;
  for (float*& buffer : t->buffers) {
    std::free(buffer);
    buffer = nullptr;
  }
}
