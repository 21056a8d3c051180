// Fuzzes the TVPaint CSV import with hostile text: header lines, sections and frame rows of any
// length and content. The import must end in a bounded number of steps, never read or write
// outside its buffers, never open a file outside the CSV file's folder tree, and leave every
// column it made consistent.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/tvpaint_csv.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "tests/fuzz/column_check.h"
#include "tests/fuzz/handler_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HandlerFuzzFiles start;
  // An empty folder of our own holds the (absent) CSV file and its frames folder.
  static const std::string folder = [] {
    char name[] = "/tmp/tamlo-csv-fuzz-XXXXXX";
    const char* made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  if (size < 12 || ftruncate(start.input, 0) != 0 ||
      pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return 0;
  }
  SceneRecord* scene = scene_record_new();
  if (!scene) return 0;
  scene_retain(scene);
  lseek(start.input, 12, SEEK_SET);
  FileTransfer t{};
  std::memcpy(t.head, data, 12);
  t.handler = &kTvpaintCsvHandler;
  t.file = start.input;
  t.flags = kFileScene | kFileReads;
  t.object = scene;
  std::snprintf(t.path, sizeof t.path, "%s/in.csv", folder.c_str());
  if (kTvpaintCsvHandler.create(&t) == STATUS_OK) {
    Status status = STATUS_CONTINUE;
    // Every step reads at least one line or ends the file.
    for (size_t steps = 0; status == STATUS_CONTINUE; ++steps) {
      if (steps > size + 10) std::abort();
      status = kTvpaintCsvHandler.run(&t);
    }
    kTvpaintCsvHandler.destroy(&t);
  }
  for (ExposureColumn* column = scene->columns; column; column = column->next) column_check(column);
  scene_release(scene);
  return 0;
}
