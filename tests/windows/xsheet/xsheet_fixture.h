// Test support for the x-sheet table and window in the started program: test windows with its
// theme and texts, and a small scene whose levels, exposures, items and sound items a test
// builds through the program's own calls.
#pragma once
#include "tests/support/program_widgets.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/handle_memory.h"
#include "gui/input_task.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/object_store.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "windows/message/message_window.h"
#include "windows/xsheet/shgui_module.h"
#include "windows/xsheet/xsheet_window.h"
#include "scene/xsheet_ops.h"
#include "windows/xsheet/table/xsheet_table.h"

// A cell code showing object `id` from its first frame.
inline uint32_t item_cell(uint32_t id) { return id & ~0xFFFu; }

class XsheetFixture : public ProgramWidgetFixture {
 protected:
  // A choice button's menu entry the way a user picks it.
  std::vector<Step> choice_pick(XsheetWindow* w, uint32_t code, int entry) {
    return choice_menu_choose([w] { return xid(&w->window); },
                              [w, code] { return &xsheet_gadget_entry(w, code)->button; }, entry);
  }
  // A script step giving an x-sheet window the keyboard focus; it is done once the window is
  // active.
  Step focus_step(XsheetWindow* w) {
    return {[this, w, asked = false]() mutable {
              if (!asked) focus_anew(w->window.platform.x_window);
              asked = true;
              return (w->window.flags & WINDOW_ACTIVE) != 0;
            }, 20};
  }
  void SetUp() override {
    ProgramWidgetFixture::SetUp();
    tips_ = gui_tips_option();
    if (shgui_state()) settings_ = shgui_state()->settings;
  }

  // The x-sheet windows a case opened are closed, dropping their changes, before the scene the
  // case built goes; then the test windows go with their tables, and the tips option and the
  // x-sheet module's settings are the program's again.
  void TearDown() override {
    while (XsheetWindow* w = xsheet_windows_first()) xsheet_window_close(w, 0);
    for (XsheetTable* t : tables_) xsheet_table_release(t);
    tables_.clear();
    ProgramWidgetFixture::TearDown();
    scene_drop();
    gui_tips_option_set(tips_);
    if (shgui_state()) shgui_state()->settings = settings_;
  }

  // The steps that close an x-sheet window with its Close button, its changes dropped with
  // "Close" when the program asks about the unsaved scene, until no x-sheet window is left.
  std::vector<Step> closing(XsheetWindow* w) {
    return {{[this, w] {
               click_gadget(xid(&w->window), *xsheet_window_gadget(w, kXsClose));
               return true;
             }, 5},
            {[this, answered = false]() mutable {
               MessageWindow* q = message_of(kTextCloseUnsavedScene);
               if (q && q->built && !answered) {
                 xtest_focus(observer_, xid(&q->window));
                 click_gadget(xid(&q->window), q->buttons[1].gadget);
                 answered = true;
               }
               return xsheet_windows_first() == nullptr;
             }, 5}};
  }
  static constexpr uint32_t kTextCloseUnsavedScene = 0x20002C;

  // The scene the case built goes, so that the case can build another.
  void scene_drop() {
    if (scene_) scene_destroy(scene_);
    scene_ = nullptr;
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

  SceneRecord* scene_ = nullptr;
  int tips_ = 0;
  ShguiSettings settings_{};
  std::vector<XsheetTable*> tables_;
  std::vector<std::unique_ptr<XsheetTable>> owned_;
};
