// Fuzzes the tab-separated x-sheet import with hostile text: it must never read or write
// outside its buffers, its columns must stay consistent (every block's total the sum of its
// runs, the column's the sum of its blocks), and what it made must export and import again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "scene/exposure_column.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_text.h"
#include "tests/fuzz/column_check.h"

namespace {

struct Start {
  int input = memfd_create("tsv-in", 0);
  int output = memfd_create("tsv-out", 0);
  Start() {
    init_mem();
    log_setup(0, nullptr);
  }
};

void columns_check(XsheetRecord* xsheet) {
  for (ColumnEntry* level = xsheet->levels; level; level = level->next) {
    if (level->column) column_check(level->column);
  }
}

// A few objects for the cells to name.
void objects_make(SceneRecord* scene) {
  const struct {
    const char* path;
    uint8_t kind;
  } kObjects[] = {{"chars", 'D'}, {"chars/walk", 'P'}, {"sky", 'X'}, {"a", 'X'}};
  for (const auto& o : kObjects) {
    PathContext context = path_context_root(scene);
    object_create_at_path(o.path, &context, o.kind, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Start start;
  if (ftruncate(start.input, 0) != 0 || pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return 0;
  }
  lseek(start.input, 0, SEEK_SET);
  SceneRecord* scene = scene_record_new();
  if (!scene) return 0;
  scene_retain(scene);
  objects_make(scene);
  XsheetRecord* xsheet = xsheet_import_tsv(scene, "fuzz", nullptr, start.input);
  if (!xsheet) {
    scene_release(scene);
    return 0;
  }
  columns_check(xsheet);
  if (ftruncate(start.output, 0) != 0) std::abort();
  lseek(start.output, 0, SEEK_SET);
  if (xsheet_text_export(start.output, xsheet) != STATUS_OK) std::abort();
  lseek(start.output, 0, SEEK_SET);
  XsheetRecord* again = xsheet_import_tsv(scene, "again", xsheet, start.output);
  if (again) columns_check(again);
  scene_release(scene);
  return 0;
}
