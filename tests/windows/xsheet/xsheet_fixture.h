// Test support for the x-sheet table and window: a private X server with the test theme, and a
// small scene whose levels, exposures, items and sound items a test builds.
#pragma once
#include "tests/gui/widget_test_support.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/handle_memory.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/object_store.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "windows/xsheet/xsheet_window.h"
#include "scene/sheet_module.h"
#include "scene/xsheet_ops.h"
#include "windows/xsheet/table/xsheet_table.h"

// A cell code showing object `id` from its first frame.
inline uint32_t item_cell(uint32_t id) { return id & ~0xFFFu; }

class XsheetFixture : public WidgetFixture {
 protected:
  // A choice button's menu entry the way a user picks it: the button pressed, the pointer
  // dragged off it (the menu opens), onto the entry, and released there.
  std::vector<Step> choice_pick(XsheetWindow* w, uint32_t code, int entry) {
    const Window xw = w->window.platform.x_window;
    return choice_menu_choose([xw] { return xw; }, [w, code] { return &xsheet_gadget_entry(w, code)->button; },
                              entry);
  }
  // A script step giving an x-sheet window the keyboard focus.
  Step focus_step(XsheetWindow* w) {
    return {[this, w] {
              xtest_focus(observer_, w->window.platform.x_window);
              return true;
            }, 20};
  }
  void SetUp() override {
    WidgetFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(init_sheet(), STATUS_OK);
  }

  void TearDown() override {
    for (XsheetTable* t : tables_) xsheet_table_release(t);
    tables_.clear();
    if (scene_) scene_destroy(scene_);
    scene_ = nullptr;
    exit_sheet();
    WidgetFixture::TearDown();
  }

  // A new scene whose x-sheet has `levels` levels, each with an exposure column of its own.
  XsheetRecord* new_xsheet(int32_t levels) {
    XsheetRecord* x = xsheet_new(nullptr, "main", nullptr, levels);
    EXPECT_NE(x, nullptr);
    if (x) scene_ = x->scene;
    return x;
  }

  static ColumnEntry* level_at(XsheetRecord* x, int32_t n) {
    ColumnEntry* level = x->levels;
    while (level && n-- > 0) level = level->next;
    return level;
  }

  // An object of the kind at the scene's root; its id.
  ObjectId add_object(const char* name, uint8_t kind) {
    const uint32_t length = uint32_t(std::strlen(name)) + 1;
    MemHandle handle = 0;
    auto* head = static_cast<AttributeRecord*>(mem4_alloc(length + 12, &handle));
    if (!head) return 0;
    *head = {0, 0, kind, 0, 0, 0};
    std::memcpy(attribute_data(head), name, length);
    PathContext context = {0, scene_, nullptr, &scene_->root_objects, nullptr, 0};
    if (object_insert(head, handle, &context) != STATUS_OK) {
      mem4_free(handle);
      return 0;
    }
    return attribute_record(handle)->size;
  }

  static AttributeRecord* item_of(SceneRecord* scene, ObjectId id) {
    ObjectSlot* slot = object_slot_find(scene, id);
    return slot ? object_head(slot) : nullptr;
  }

  // Appends runs at the end of the level's exposure.
  static void expose(ColumnEntry* level, const std::vector<ExposureRun>& runs) {
    ColumnCursor cursor;
    column_cursor_init(&cursor, level->column, level->column->total_length);
    ASSERT_EQ(column_insert_runs_raw(&cursor, runs.data(), uint32_t(runs.size())), STATUS_OK);
  }

  // Sets the level's width attribute {width, leading space}.
  static void width_attribute(ColumnEntry* level, uint8_t width, uint8_t space) {
    auto* data = static_cast<uint8_t*>(level_attribute_add(level, 4, 'A', 1));
    ASSERT_NE(data, nullptr);
    data[0] = width;
    data[1] = space;
    data[2] = data[3] = 0;
  }

  // A table on the window bound to the x-sheet, placed and laid out.
  XsheetTable* table_on(TestWindow* w, XsheetRecord* x, Rect rect, uint64_t flags = 0) {
    auto* t = new XsheetTable{};
    owned_.emplace_back(t);
    xsheet_table_create(t, nullptr, &w->window);
    t->xsheet = x;
    t->flags |= flags;
    place(&t->gadget, w, rect);
    EXPECT_EQ(xsheet_table_relayout(t), STATUS_OK);
    tables_.push_back(t);
    return t;
  }

  // The colours of a window's pixels in a rectangle, row by row (empty when it cannot be read).
  std::vector<uint32_t> region_pixels(TestWindow* w, const Rect& r) {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(w), r.x1, r.y1, uint32_t(r.x2 - r.x1), uint32_t(r.y2 - r.y1),
                              AllPlanes, ZPixmap);
    std::vector<uint32_t> out;
    if (!image) return out;
    for (int y = 0; y < r.y2 - r.y1; ++y)
      for (int x = 0; x < r.x2 - r.x1; ++x) out.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }

  SceneRecord* scene_ = nullptr;
  std::vector<XsheetTable*> tables_;
  std::vector<std::unique_ptr<XsheetTable>> owned_;
};
