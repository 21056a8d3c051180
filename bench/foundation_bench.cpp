// Handle allocation, translation and CRC-16 throughput.
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/crc16.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"

// Times three basics of the foundation code: allocating and freeing handles, turning handles into
// addresses, and CRC-16 over a buffer. Both handle benchmarks run between init_mem and exit_mem
// and free their handles before exit_mem; the CRC one needs neither call.
static void BM_HandleAllocFree(benchmark::State& state) {
  init_mem();
  std::vector<MemHandle> handles(size_t(state.range(0)));
  for (auto _ : state) {
    for (MemHandle& h : handles) benchmark::DoNotOptimize(mem4_alloc(32, &h));
    for (MemHandle h : handles) mem4_free(h);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  exit_mem();
}
BENCHMARK(BM_HandleAllocFree)->Arg(1000)->Arg(100000);

static void BM_HandleTranslate(benchmark::State& state) {
  init_mem();
  std::vector<MemHandle> handles(100000);
  for (MemHandle& h : handles) mem4_alloc(16, &h);
  HandleTable* root = mem4_root(nullptr);
  for (auto _ : state) {
    // Adding up the addresses and handing over the sum keeps the lookups from being dropped as
    // unused, at less cost than a DoNotOptimize per handle.
    uintptr_t sum = 0;
    for (MemHandle h : handles) sum += reinterpret_cast<uintptr_t>(mem4_block(root, h));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(handles.size()));
  for (MemHandle h : handles) mem4_free(h);
  exit_mem();
}
BENCHMARK(BM_HandleTranslate);

static void BM_Crc16(benchmark::State& state) {
  std::vector<uint8_t> data(size_t(state.range(0)));
  // The cast keeps the low 8 bits: i = 36 gives 252, i = 37 gives 259 - 256 = 3.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  for (auto _ : state) benchmark::DoNotOptimize(crc16_buffer(data.data(), data.size()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc16)->Arg(64)->Arg(1 << 20);
