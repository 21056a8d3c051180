// The band pool: worker threads started on first need, each woken by a wait of its own; a pass
// split into one contiguous range of bands per thread, each thread taking its own range from
// the front and, once it is through, the last bands of the others' ranges.
#include "foundation/band_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>

#include "foundation/log.h"

namespace {

constexpr int32_t kWorkersMost = 255;
// A range word: the pass's generation, then the first band not yet taken from the front and the
// band after the last one not yet taken from the back; bands of a pass at most kBandsMost.
constexpr int kRangeBits = 20;
constexpr uint64_t kRangeMask = (uint64_t(1) << kRangeBits) - 1;
constexpr int32_t kBandsMost = int32_t(kRangeMask);
constexpr uint64_t kGenerationMask = (uint64_t(1) << (64 - 2 * kRangeBits)) - 1;

uint64_t range_word(uint32_t gen, int32_t front, int32_t back) {
  return (uint64_t(gen) & kGenerationMask) << (2 * kRangeBits) | uint64_t(front) << kRangeBits | uint64_t(back);
}
uint32_t range_generation(uint64_t w) { return uint32_t(w >> (2 * kRangeBits)); }
int32_t range_front(uint64_t w) { return int32_t((w >> kRangeBits) & kRangeMask); }
int32_t range_back(uint64_t w) { return int32_t(w & kRangeMask); }

// The bands of one thread of the current pass, on a cache line of its own.
struct alignas(64) BandRange {
  std::atomic<uint64_t> word{0};
};

// How long a thread looks out for what it waits on before it sleeps: a worker for the next pass
// once through with one, the caller for the last bands of its pass. Passes over frame after
// frame follow each other closely, and a sleeping thread takes tens of microseconds to wake
// (longer still on a virtual machine whose processor went idle), as long as a band or more.
// A program with no passes to run never looks out.
constexpr std::chrono::nanoseconds kLookOut{100000};

template <typename Ready>
bool look_out(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kLookOut;
  for (int32_t i = 1;; ++i) {
    if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
  }
}

struct Worker {
  std::condition_variable wake;  // the worker waits here for a pass
  uint32_t called = 0;           // generation of the last pass it was asked to (under lock)
};

struct Pool {
  std::mutex lock;
  std::condition_variable finished;  // the caller waits here for the last band
  int32_t workers = 0;               // worker threads started
  uint32_t generation = 0;           // number of the current pass (under lock), wrapping
  std::atomic<uint32_t> announced{0};  // the same, for threads looking out for a pass
  Worker worker[kWorkersMost];
  // The current pass, written before the ranges publish it and read only by a thread that has
  // taken one of its bands (so the pass is still running).
  BandBody body = nullptr;
  void* context = nullptr;
  int32_t bands = 0;
  int32_t threads = 0;               // threads of the pass: range 0 the caller's, range i worker i - 1's
  BandRange ranges[kWorkersMost + 1];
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

// Takes a band of pass gen from range r, from its front or its back: the band, or -1 when the
// range is empty (or the pass is over).
int32_t range_take(BandRange& r, uint32_t gen, bool front) {
  uint64_t w = r.word.load(std::memory_order_acquire);
  for (;;) {
    const int32_t f = range_front(w), b = range_back(w);
    if (range_generation(w) != (gen & kGenerationMask) || f >= b) return -1;
    const uint64_t next = front ? range_word(gen, f + 1, b) : range_word(gen, f, b - 1);
    if (r.word.compare_exchange_weak(w, next, std::memory_order_acq_rel, std::memory_order_acquire))
      return front ? f : b - 1;
  }
}

// The next band of pass gen for the thread of range `own`: the front of its own range, then the
// back of the others' in turn, so that a thread runs the same rows from pass to pass and meets
// the others only at the ends of their ranges. -1 when none is left.
int32_t band_take(Pool& p, uint32_t gen, int32_t own, int32_t threads) {
  int32_t k = range_take(p.ranges[own], gen, true);
  for (int32_t i = 1; k < 0 && i < threads; ++i) k = range_take(p.ranges[(own + i) % threads], gen, false);
  return k;
}

void bands_work(Pool& p, uint32_t gen, int32_t own, int32_t threads) {
  int32_t k = band_take(p, gen, own, threads);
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
    k = band_take(p, gen, own, threads);
  }
}

struct WorkerStart {
  Pool* pool;
  int32_t index;
};

void* worker_main(void* arg) {
  const WorkerStart start = *static_cast<WorkerStart*>(arg);
  delete static_cast<WorkerStart*>(arg);
  Pool& p = *start.pool;
  Worker& me = p.worker[start.index];
  std::unique_lock<std::mutex> hold(p.lock);
  uint32_t seen = me.called;
  for (;;) {
    me.wake.wait(hold, [&] { return me.called != seen; });
    seen = me.called;
    const int32_t threads = p.threads;
    hold.unlock();
    // A worker asked to a pass that is over by now finds its ranges of another generation.
    if (start.index + 1 < threads) bands_work(p, seen, start.index + 1, threads);
    look_out([&] { return p.announced.load(std::memory_order_acquire) != seen; });
    hold.lock();
  }
  return nullptr;
}

// Starts workers until there are `wanted`; answers how many there are.
int32_t workers_ensure(Pool& p, int32_t wanted) {
  wanted = std::min(wanted, kWorkersMost);
  while (p.workers < wanted) {
    auto* start = new (std::nothrow) WorkerStart{&p, p.workers};
    if (!start) break;
    {
      // The worker reads its starting generation under the lock.
      std::lock_guard<std::mutex> hold(p.lock);
      p.worker[p.workers].called = p.generation;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int error = pthread_create(&thread, &attr, worker_main, start);
    pthread_attr_destroy(&attr);
    if (error != 0) {
      delete start;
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
  if (threads < 2 || bands < 2 || bands > kBandsMost) {
    bands_serial(bands, body, context);
    return;
  }
  Pool& p = pool();
  if (p.busy.exchange(true, std::memory_order_acquire)) {
    bands_serial(bands, body, context);
    return;
  }
  const int32_t wanted = std::min(threads, bands) - 1;
  const int32_t helpers = std::min(workers_ensure(p, wanted), wanted);
  const int32_t n = helpers + 1;
  p.body = body;
  p.context = context;
  p.bands = bands;
  p.done.store(0, std::memory_order_relaxed);
  uint32_t gen;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    gen = ++p.generation;
    p.threads = n;
    for (int32_t t = 0; t < n; ++t)
      p.ranges[t].word.store(range_word(gen, int32_t(int64_t(bands) * t / n), int32_t(int64_t(bands) * (t + 1) / n)),
                             std::memory_order_release);
    for (int32_t i = 0; i < helpers; ++i) p.worker[i].called = gen;
    p.announced.store(gen, std::memory_order_release);
  }
  for (int32_t i = 0; i < helpers; ++i) p.worker[i].wake.notify_one();
  bands_work(p, gen, 0, n);
  const auto all_done = [&] { return p.done.load(std::memory_order_acquire) == bands; };
  if (!look_out(all_done)) {
    std::unique_lock<std::mutex> hold(p.lock);
    p.finished.wait(hold, all_done);
  }
  p.busy.store(false, std::memory_order_release);
}
