// The playing thread shared by the backends.
#include "sound/render_thread.h"

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kNanoseconds = 1000000000;

int64_t now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * kNanoseconds + t.tv_nsec;
}

// Conversions between frames and nanoseconds at a rate, split so that neither overflows.
int64_t frames_to_ns(uint64_t frames, uint32_t rate) {
  return int64_t(frames / rate) * kNanoseconds + int64_t(frames % rate) * kNanoseconds / rate;
}

uint64_t ns_to_frames(int64_t ns, uint32_t rate) {
  return uint64_t(ns / kNanoseconds) * rate + uint64_t(ns % kNanoseconds) * rate / kNanoseconds;
}

// After a delivery: the device's own account of what it still holds moves the moment the first
// rendered frame is heard, behind the silence the device was primed with and never before it
// (a device that holds nothing is heard at the pace this thread keeps).
void heard_origin_update(RenderThread* t, uint64_t primed, uint64_t rendered) {
  uint64_t held = 0;
  if (!t->device_queued || !t->device_queued(t->owner, &held)) return;
  const uint64_t delivered = primed + rendered;
  const int64_t primed_ns = frames_to_ns(primed, t->rate);
  const int64_t origin = now_ns() - frames_to_ns(delivered - std::min(held, delivered), t->rate) + primed_ns;
  t->heard_origin_ns.store(std::max(t->start_ns + primed_ns, origin));
}

// Fills a device that holds sound ahead with its lead of silence before anything is rendered:
// the render callback then runs at the pace the sound is heard, from its first call on, so
// that the output's halves begin at the pace of the player's frame timers. Answers the frames
// delivered; a failed delivery ends the thread's run.
bool device_primed(RenderThread* t, uint64_t* primed) {
  *primed = 0;
  if (!t->deliver || t->lead_frames == 0) return true;
  for (uint32_t c = 0; c < t->channels; ++c) std::memset(t->buffers[c], 0, t->slice_frames * sizeof(float));
  while (*primed < t->lead_frames && t->running.load()) {
    if (t->deliver(t->owner, t->buffers, t->channels, t->slice_frames) != 0) return false;
    *primed += t->slice_frames;
  }
  t->heard_origin_ns.store(t->start_ns + frames_to_ns(*primed, t->rate));
  return true;
}

void* run(void* argument) {
  auto* t = static_cast<RenderThread*>(argument);
  uint64_t primed = 0;
  if (!device_primed(t, &primed)) return nullptr;
  uint64_t frames_done = 0;
  while (t->running.load()) {
    // Counted before the callback reads them: a reader never takes them for heard meanwhile.
    t->rendered.store(frames_done + t->slice_frames);
    t->render(t->context, t->slice_frames, t->buffers, t->channels);
    if (t->deliver && t->deliver(t->owner, t->buffers, t->channels, t->slice_frames) != 0) break;
    frames_done += t->slice_frames;
    heard_origin_update(t, primed, frames_done);
    const int64_t due_ns = t->start_ns + frames_to_ns(frames_done, t->rate);
    const timespec due = {time_t(due_ns / kNanoseconds), long(due_ns % kNanoseconds)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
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
  t->start_ns = now_ns();
  t->rendered.store(0);
  t->heard_origin_ns.store(t->start_ns);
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

uint64_t render_thread_queued(const RenderThread* t) {
  if (!t->started) return 0;
  const uint64_t rendered = t->rendered.load();
  const int64_t since = now_ns() - t->heard_origin_ns.load();
  const uint64_t heard = since > 0 ? ns_to_frames(since, t->rate) : 0;
  return rendered - std::min(heard, rendered);
}
