// The file selector's folder scan over folders of 1,000 to 100,000 files with numbered names in
// shuffled creation order: reading, describing and sorting must grow about linearly (N log N),
// never with the square of the folder's size. The scan in steps, as the selector window runs it,
// also reports its longest step: the longest the window's input waits.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/directory_scan.h"
#include "foundation/handle_memory.h"

namespace {

std::string folder_with(int64_t count) {
  char folder[] = "/tmp/tamlo_scan_bench_XXXXXX";
  if (!mkdtemp(folder)) return "";
  std::vector<int64_t> order(size_t(count), 0);
  for (int64_t i = 0; i < count; ++i) order[size_t(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (int64_t i : order) {
    std::string path = std::string(folder) + "/take" + std::to_string(i) + ".png";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
  }
  return folder;
}

// Lists that scan the folder of the request.
DirectoryLists lists_of(const std::string& folder, FileRequest* request) {
  std::strcpy(request->folder, folder.c_str());
  DirectoryLists lists{};
  lists.request = request;
  return lists;
}

void BM_DirectoryScan(benchmark::State& state) {
  init_mem();
  std::string folder = folder_with(state.range(0));
  FileRequest request{};
  DirectoryLists lists = lists_of(folder, &request);
  for (auto _ : state) {
    scan_directory(&lists, 0);
    benchmark::DoNotOptimize(lists.files.count);
  }
  state.SetComplexityN(state.range(0));
  directory_lists_free(&lists);
  std::system(("rm -rf '" + folder + "'").c_str());
  exit_mem();
}
BENCHMARK(BM_DirectoryScan)->Arg(1000)->Arg(10000)->Arg(20000)->Arg(100000)->Complexity()->Unit(benchmark::kMillisecond);

// The selector window's steps: 25 ms of reading and making rows each.
void BM_DirectoryScanInSteps(benchmark::State& state) {
  init_mem();
  std::string folder = folder_with(state.range(0));
  FileRequest request{};
  DirectoryLists lists = lists_of(folder, &request);
  double longest = 0, steps = 0;
  for (auto _ : state) {
    Status status = scan_directory_begin(&lists, 0);
    while (status == STATUS_OK || status == STATUS_CONTINUE) {
      const auto start = std::chrono::steady_clock::now();
      status = scan_directory_step(&lists, 25000);
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      ++steps;
      if (status == STATUS_OK) break;
    }
    benchmark::DoNotOptimize(lists.files.count);
  }
  state.counters["longest_step_ms"] = longest;
  state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kAvgIterations);
  directory_lists_free(&lists);
  std::system(("rm -rf '" + folder + "'").c_str());
  exit_mem();
}
BENCHMARK(BM_DirectoryScanInSteps)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
