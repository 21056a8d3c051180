// The steps of an image sequence save as the program's transfers run them: a sequence of 12
// levels of 1920 x 1080 drawings, each level changing its drawing every frame, in Final quality
// (the 16-bit renderer), in each of the six frame formats, each run call of the handler timed.
// The figure that counts is the longest call, the time a step keeps the main loop from its
// input; the mean call and the calls per frame show how the work is spread. Run it pinned to
// two processors (taskset -c 0,1) and unpinned: the compose is band-parallel, the encoding and
// writing are not.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_clock.h"
#include "bench/drawings_xsheet.h"
#include "codecs/dpx_handler.h"
#include "codecs/jpeg_handler.h"
#include "codecs/png_handler.h"
#include "display/png_glue.h"
#include "files/file_handler.h"
#include "formats/image_sequence.h"
#include "formats/sibm_module.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "scene/scene_life.h"

namespace {

constexpr int kSequenceLevels = 12;
constexpr int32_t kSequenceFrames = 12;
constexpr uint32_t kSquareAspect = 65536 * 16 / 25;
constexpr int32_t kFinalQuality = 3 << 14;

// The six sequence handlers, by the benchmark's argument.
const FileHandler* const kSequenceHandlers[] = {&kTgasHandler, &kBmpsHandler, &kTifsHandler,
                                                &kJpgsHandler, &kPngsHandler, &kDpxsHandler};
const char* const kSequenceLabels[] = {"TGA", "BMP", "TIF", "JPEG", "PNG", "DPX"};

void BM_SequenceSaveStep(benchmark::State& state) {
  log_setup(1, nullptr);
  init_mem();
  const FileHandler* handler = kSequenceHandlers[state.range(0)];
  state.SetLabel(kSequenceLabels[state.range(0)]);
  for (HandlerOptions* o : {&bmps_options, &tgas_options, &dpxs_options, &jpgs_options, &pngs_options}) {
    handler_options_init(o);
  }
  // The encoders the DPX, JPEG and PNG frame writers find by tag, registered as the program does.
  ClassRecord encoders[3] = {};
  const bool png = png_library_load() == STATUS_OK;
  file_handler_register(&encoders[0], &kDpxHandler, "dpx");
  file_handler_register(&encoders[1], &kJpegHandler, "jpeg");
  if (png) file_handler_register(&encoders[2], &kPngHandler, "png");
  XsheetRecord* xsheet = drawings_xsheet(kSequenceLevels, kSquareAspect, kSequenceFrames);
  char folder[] = "/tmp/tamlo_sequence_bench_XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no folder for the frames");
    return;
  }
  const std::string list = std::string(folder) + "/frames.ttx";
  double longest = 0, total = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    const int fd = open(list.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    FileTransfer t{};
    t.handler = handler;
    t.file = fd;
    t.flags = kFileWrites | kFileXsheet;
    t.object = xsheet;
    t.quality_word = 255 | kFinalQuality;
    t.gamma_mode = kGammaNone;
    t.frame_size_word = kDrawingsWidth << 16 | kDrawingsHeight;
    t.last_frame = kSequenceFrames;
    std::snprintf(t.path, sizeof t.path, "%s", list.c_str());
    Status status = t.handler->create(&t);
    while (status == STATUS_OK || status == STATUS_CONTINUE) {
      const int64_t start = bench_now_ns();
      status = t.handler->run(&t);
      const double ms = double(bench_now_ns() - start) / 1e6;
      longest = std::max(longest, ms);
      total += ms;
      ++calls;
      if (status == STATUS_OK) break;
    }
    t.handler->destroy(&t);
    close(fd);
    if (status != STATUS_OK) state.SkipWithError("the sequence save failed");
  }
  state.counters["longest_step_ms"] = longest;
  state.counters["mean_step_ms"] = calls ? total / double(calls) : 0;
  state.counters["steps_per_frame"] = double(calls) / double(state.iterations() * kSequenceFrames);
  std::system((std::string("rm -rf '") + folder + "'").c_str());
  scene_release(xsheet->scene);
  for (ClassRecord& r : encoders) {
    if (r.link) class_unregister(&r);
  }
  if (png) png_library_unload();
  exit_mem();
}
BENCHMARK(BM_SequenceSaveStep)->DenseRange(0, 5)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
