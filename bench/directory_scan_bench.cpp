// The file selector's folder scan over folders of 1,000 to 100,000 files with numbered names in
// shuffled creation order: reading, describing and sorting must grow about linearly (N log N),
// never with the square of the folder's size.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

void BM_DirectoryScan(benchmark::State& state) {
  init_mem();
  std::string folder = folder_with(state.range(0));
  FileRequest request{};
  std::strcpy(request.folder, folder.c_str());
  DirectoryLists lists{};
  lists.request = &request;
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

}  // namespace
