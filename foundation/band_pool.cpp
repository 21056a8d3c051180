// The band pool: worker threads started on first need, a pass handed out band by band.
#include "foundation/band_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

#include "foundation/log.h"

namespace {

struct Pool {
  std::mutex lock;
  std::condition_variable wake;      // workers wait here for a pass
  std::condition_variable finished;  // the caller waits here for the last band
  int32_t workers = 0;               // worker threads started
  uint32_t generation = 0;           // number of the current pass (under lock)
  int32_t tickets = 0;               // workers the current pass still wants (under lock)
  // The current pass, written before `state` publishes it and read only by a thread that has
  // taken one of its bands (so the pass is still running).
  BandBody body = nullptr;
  void* context = nullptr;
  int32_t bands = 0;
  std::atomic<uint64_t> state{0};    // generation << 32 | bands not yet handed out
  std::atomic<int32_t> done{0};      // bands finished
  std::atomic<bool> busy{false};     // a pass is running
};

// The pool lives for the whole process (workers may still sleep in it at exit), in storage of
// its own so that a child process can build a fresh one without allocating.
alignas(Pool) unsigned char g_pool_storage[sizeof(Pool)];
Pool* g_pool = nullptr;

// In a child process the parent's workers do not exist and a lock may be held for ever: the
// child starts from an empty pool.
void pool_reset_in_child() { g_pool = new (g_pool_storage) Pool; }

Pool& pool() {
  static bool ready = [] {
    g_pool = new (g_pool_storage) Pool;
    pthread_atfork(nullptr, nullptr, pool_reset_in_child);
    return true;
  }();
  (void)ready;
  return *g_pool;
}

// Takes the next band of pass gen: its number, or -1 when none is left (or the pass is over).
int32_t band_take(Pool& p, uint32_t gen) {
  uint64_t s = p.state.load(std::memory_order_acquire);
  for (;;) {
    if (uint32_t(s >> 32) != gen || uint32_t(s) == 0) return -1;
    if (p.state.compare_exchange_weak(s, s - 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return p.bands - int32_t(uint32_t(s));
  }
}

void bands_work(Pool& p, uint32_t gen) {
  int32_t k = band_take(p, gen);
  if (k < 0) return;
  const BandBody body = p.body;
  void* const context = p.context;
  const int32_t bands = p.bands;
  while (k >= 0) {
    body(context, k);
    if (p.done.fetch_add(1, std::memory_order_acq_rel) + 1 == bands) {
      std::lock_guard<std::mutex> hold(p.lock);
      p.finished.notify_one();
    }
    k = band_take(p, gen);
  }
}

void* worker_main(void* arg) {
  Pool& p = *static_cast<Pool*>(arg);
  uint32_t seen = 0;
  std::unique_lock<std::mutex> hold(p.lock);
  for (;;) {
    p.wake.wait(hold, [&] { return p.tickets > 0 && p.generation != seen; });
    seen = p.generation;
    --p.tickets;
    hold.unlock();
    bands_work(p, seen);
    hold.lock();
  }
  return nullptr;
}

// Starts workers until there are `wanted`; answers how many there are.
int32_t workers_ensure(Pool& p, int32_t wanted) {
  while (p.workers < wanted) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int error = pthread_create(&thread, &attr, worker_main, &p);
    pthread_attr_destroy(&attr);
    if (error != 0) {
      log_remark("Band pool: no more worker threads");
      break;
    }
    pthread_setname_np(thread, "tamlo-bands");
    std::lock_guard<std::mutex> hold(p.lock);
    ++p.workers;
  }
  return p.workers;
}

void bands_serial(int32_t bands, BandBody body, void* context) {
  for (int32_t k = 0; k < bands; ++k) body(context, k);
}

}  // namespace

void band_pool_run(int32_t threads, int32_t bands, BandBody body, void* context) {
  if (bands <= 0) return;
  if (threads < 2 || bands < 2) {
    bands_serial(bands, body, context);
    return;
  }
  Pool& p = pool();
  if (p.busy.exchange(true, std::memory_order_acquire)) {
    bands_serial(bands, body, context);
    return;
  }
  int32_t helpers = std::min(workers_ensure(p, std::min(threads, bands) - 1), std::min(threads, bands) - 1);
  p.body = body;
  p.context = context;
  p.bands = bands;
  p.done.store(0, std::memory_order_relaxed);
  uint32_t gen;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    gen = ++p.generation;
    p.tickets = helpers;
    p.state.store(uint64_t(gen) << 32 | uint32_t(bands), std::memory_order_release);
  }
  for (int32_t i = 0; i < helpers; ++i) p.wake.notify_one();
  bands_work(p, gen);
  {
    std::unique_lock<std::mutex> hold(p.lock);
    p.finished.wait(hold, [&] { return p.done.load(std::memory_order_acquire) == bands; });
    p.tickets = 0;  // workers not awake yet need not come any more
  }
  p.busy.store(false, std::memory_order_release);
}
