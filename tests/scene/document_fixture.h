// Test support for the document model built through its own operations: a scene made by
// xsheet_new (one x-sheet "xsh" of eight levels) and released after each test, objects created
// at paths, and watchers that write down what they are told.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/handle_memory.h"
#include "scene/cell_clipboard.h"
#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "tests/files/file_services_hooks.h"

// A scene watcher that writes "name:event" lines into a shared log.
struct LoggingWatcher : SceneWatcher {
  std::string name;
  std::vector<std::string>* log = nullptr;

  LoggingWatcher() : SceneWatcher{} {}
  LoggingWatcher(const LoggingWatcher&) = delete;
  LoggingWatcher& operator=(const LoggingWatcher&) = delete;
  // A watcher on the test's stack leaves its scene's list when the test body ends.
  ~LoggingWatcher() { list_unlink(static_cast<SceneWatcher*>(this)); }

  static LoggingWatcher* of(SceneWatcher* w) { return static_cast<LoggingWatcher*>(w); }
  void note(const std::string& event) { log->push_back(name + ":" + event); }

  void attach(SceneRecord* scene, const std::string& watcher_name, std::vector<std::string>* into) {
    scene_watcher_add(this, scene);
    name = watcher_name;
    log = into;
    destroy = [](SceneWatcher* w) { of(w)->note("destroy"); };
    select_object = [](SceneWatcher* w, ObjectId id) { of(w)->note("select " + std::to_string(id)); };
    object_changed = [](SceneWatcher* w, ObjectId id) { of(w)->note("object " + std::to_string(id)); };
    contents_changed = [](SceneWatcher* w, ObjectId id) {
      of(w)->note("contents " + std::to_string(id));
      return Status(STATUS_OK);
    };
    object_replaced = [](SceneWatcher* w, ObjectId gone, ObjectId by) {
      of(w)->note("replaced " + std::to_string(gone) + " " + std::to_string(by));
    };
    numbered_message = [](SceneWatcher* w, int32_t n, void*, uint8_t tag, uint8_t subtag) {
      std::string text = "message " + std::to_string(n);
      if (tag) text += std::string(" ") + char(tag) + std::to_string(subtag);
      of(w)->note(text);
      return Status(STATUS_OK);
    };
    modified = [](SceneWatcher* w, int32_t state) { of(w)->note("modified " + std::to_string(state)); };
    step_committed = [](SceneWatcher* w) { of(w)->note("committed"); };
    history_changed = [](SceneWatcher* w) { of(w)->note("history"); };
  }
};

class DocumentTest : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
    ASSERT_NE(xsheet, nullptr);
    scene = xsheet->scene;
  }

  void TearDown() override {
    if (scene) {
      for (SceneWatcher* w = scene->watchers; w; w = scene->watchers) list_unlink(w);
      scene_release(scene);
    }
    exit_mem();
  }

  ColumnEntry* level(int index) {
    ColumnEntry* l = xsheet->levels;
    while (l && index-- > 0) l = l->next;
    return l;
  }

  // Creates an object at the path (from the root); answers its id, 0 on failure.
  ObjectId make(const char* path, uint8_t kind) {
    PathContext context = path_context_root(scene);
    AttributeRecord* head = object_create_at_path(path, &context, kind, 0);
    return head ? head->size & ~0xFFFu : 0;
  }

  void fill(ExposureColumn* column, const std::vector<ExposureRun>& runs) {
    ColumnCursor cursor;
    column_cursor_init(&cursor, column, column->total_length);
    ASSERT_EQ(column_insert_runs_raw(&cursor, runs.data(), uint32_t(runs.size())), STATUS_OK);
  }

  SceneRecord* scene = nullptr;
  XsheetRecord* xsheet = nullptr;
};
