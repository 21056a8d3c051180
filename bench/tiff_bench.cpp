// Reading and writing a 1920 x 1080 LZW TIFF (made by libtiff's tiffcp -c lzw from a picture
// this program wrote): our handler loads the LZW file into a picture item and saves it again
// (uncompressed, the writer's default), beside libtiff's tiffcp, which reads the same file and
// writes it LZW-coded, in the same run. The ratio is ours over tiffcp's time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "codecs/picture_store.h"
#include "formats/tiff_handler.h"
#include "foundation/handle_memory.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

Status transfer(const std::string& path, uint32_t direction, AttributeRecord* item) {
  FileTransfer t{};
  const bool load = direction == kFileReads;
  t.file = load ? open(path.c_str(), O_RDONLY) : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
  if (t.file < 0) return STATUS_IO;
  if (load && read(t.file, t.head, 12) != 12) return STATUS_DAMAGED;
  t.handler = &kTiffHandler;
  t.flags = kFileLevelItem | kFilePicture | direction;
  t.object = item;
  Status status = kTiffHandler.create(&t);
  if (status == STATUS_OK) {
    do status = kTiffHandler.run(&t);
    while (status == STATUS_CONTINUE);
    kTiffHandler.destroy(&t);
  }
  close(t.file);
  return status;
}

std::string bench_path(const char* name) {
  return std::string("/tmp/tamlo_tiff_bench_") + std::to_string(getpid()) + "_" + name;
}

// The LZW file, made once: a photograph-like picture written by us, recoded by tiffcp.
const std::string& lzw_file() {
  static const std::string path = [] {
    init_mem();
    std::vector<uint32_t> p(size_t(kWidth) * kHeight);
    std::mt19937 rng(5);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t noise = rng() % 8;
        const uint32_t r = (x * 200 / kWidth + noise) & 255, g = (y * 180 / kHeight + 40) & 255;
        const uint32_t b = ((x / 16 ^ y / 16) & 0x3F) + 100;
        p[size_t(y) * kWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    MemHandle chain = 0;
    AttributeRecord* item = attribute_add(&chain, 0);
    StoreImage image{p.data(), kWidth, kHeight, int64_t(kWidth) * kHeight, 1, nullptr};
    compress_runs(p.data(), kWidth, kHeight);
    const std::string plain = bench_path("plain.tif"), lzw = bench_path("lzw.tif");
    if (picture_store_image(&image, item, nullptr, 0, 0, square_aspect(kWidth, kHeight), 0) ||
        transfer(plain, kFileWrites, item) ||
        std::system(("tiffcp -c lzw " + plain + " " + lzw + " 2>/dev/null").c_str()) != 0) {
      chain_free(&chain, 0);
      return std::string();
    }
    chain_free(&chain, 0);
    std::remove(plain.c_str());
    return lzw;
  }();
  return path;
}

bool tiffcp_present() { return std::system("command -v tiffcp >/dev/null 2>&1") == 0; }

void BM_TiffLzwReadWrite_Ours(benchmark::State& state) {
  if (!tiffcp_present() || lzw_file().empty()) {
    state.SkipWithError("tiffcp (libtiff-tools) missing");
    return;
  }
  const std::string out = bench_path("ours.tif");
  for (auto _ : state) {
    MemHandle chain = 0;
    AttributeRecord* item = attribute_add(&chain, 0);
    if (transfer(lzw_file(), kFileReads, item) || transfer(out, kFileWrites, item)) {
      state.SkipWithError("TIFF transfer failed");
    }
    chain_free(&chain, 0);
  }
  std::remove(out.c_str());
}
BENCHMARK(BM_TiffLzwReadWrite_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TiffLzwReadWrite_Tiffcp(benchmark::State& state) {
  if (!tiffcp_present() || lzw_file().empty()) {
    state.SkipWithError("tiffcp (libtiff-tools) missing");
    return;
  }
  const std::string out = bench_path("tiffcp.tif");
  const std::string command = "tiffcp -c lzw " + lzw_file() + " " + out;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("tiffcp failed");
  }
  std::remove(out.c_str());
}
BENCHMARK(BM_TiffLzwReadWrite_Tiffcp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
