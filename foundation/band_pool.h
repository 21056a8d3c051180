// The worker threads of the band-parallel loops. A pass is a number of bands split into one
// contiguous range per thread (the calling thread and up to threads - 1 workers, each worker
// always taking the same place in the order): each thread runs its own range from the front and
// then takes the last free bands of the others' ranges until none is left. A pass repeated over
// the same picture (frame after frame) so finds most of each thread's rows in that core's cache,
// and a thread that the system holds back (a busy machine) delays the pass by one band at most,
// not by a whole share of the picture. The caller waits only for bands that were taken; a
// worker that wakes after the last band was handed out finds nothing and sleeps again. A worker
// through with a pass looks out for the next one for a tenth of a millisecond, and the caller
// for the end of its pass as long, before they sleep (each worker on a wait of its own): passes
// over frame after frame then start without waking anyone. A program that runs no passes
// keeps every worker asleep.
//
// A pass started while another one runs (from a band body or from a second thread) runs all
// its bands on its calling thread. Which thread runs a band never changes the result: bands
// write disjoint parts of the picture.
#pragma once
#include <cstdint>
#include <type_traits>

using BandBody = void (*)(void* context, int32_t band);

// Runs body(context, k) for k = 0 ... bands - 1 on at most `threads` threads (the caller
// included); returns when every band is done. threads below 2 or a single band: all on the
// calling thread, in order; so do passes of more than 1,048,575 bands.
void band_pool_run(int32_t threads, int32_t bands, BandBody body, void* context);

template <typename F>
void band_pool_run(int32_t threads, int32_t bands, F&& f) {
  using Fn = std::remove_reference_t<F>;
  band_pool_run(
      threads, bands, [](void* c, int32_t k) { (*static_cast<Fn*>(c))(k); },
      const_cast<void*>(static_cast<const void*>(&f)));
}
