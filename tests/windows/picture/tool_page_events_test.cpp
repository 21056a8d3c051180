// The side panel's tool options and store gadgets under Xvfb with XTest: the pen curves chosen
// from their pop-ups reach the stroke, the "Opacity" pop-up's items follow the tool and the
// pressure, the outline shape, combine mode and gradient menus, "Select" with the unfocus
// slider at 0, the colour range and pattern cloning excluding each other, "Mirror" of a colour
// range, a spline point deleted, "Tracker" and the Shift+Return key storing the canvas under the
// next number; and the size check of a batch's pictures.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "capture/canvas_load.h"
#include "foundation/byte_order.h"
#include "foundation/data_tree.h"
#include "vector/shader_compile.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "paint/spline_items.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/panel_store_events.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/tool_page_events.h"
#include "windows/picture/value_popup.h"

namespace {

constexpr int32_t kToolW = 24, kToolH = 18;
constexpr uint32_t kToolInk = 0xFF102030u;

class ToolPageEventsTest : public PictureWindowTest {
 protected:
  SidePanel& panel() { return window()->panel; }
  Step press_gadget(const GadgetRecord* g, unsigned which = 1) {
    return Step{[this, g, which] {
                  xtest_move_to(observer_, xid(), (g->box.rect.x1 + g->box.rect.x2) / 2, (g->box.rect.y1 + g->box.rect.y2) / 2);
                  button(true, which);
                  button(false, which);
                  return true;
                }, 10};
  }
  // A check box answers only on its box.
  Step press_box(const CheckBoxGadget& c, unsigned which = 1) {
    return Step{[this, &c, which] {
                  const Rect& r = c.gadget.box.rect;
                  xtest_move_to(observer_, xid(), r.x1 + (c.box_x0 + c.box_x1) / 2, r.y1 + (c.box_y0 + c.box_y1) / 2);
                  button(true, which);
                  button(false, which);
                  return true;
                }, 10};
  }
  std::vector<Step> with_focus() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }
  // Paint on an item whose left half is ink and right half transparent.
  PictureWindow* open_half_inked(const char* name) {
    std::vector<uint32_t> raw(size_t(kToolW) * kToolH, 0);
    for (int32_t y = 0; y < kToolH; ++y)
      for (int32_t x = 0; x < kToolW / 2; ++x) raw[size_t(y) * kToolW + x] = kToolInk;
    const ObjectId item = picture_item(name, raw, kToolW, kToolH);
    PictureWindow* w = open_on_item(item);
    if (w) {
      w->state.item_record = object_slot_find(scene_, item)->head;
      w->paint_panel_extent = 760;
      level_window_layout(level_);
    }
    return w;
  }
  // The right button held on a check box's box opens its pop-up; check runs while it is open,
  // then the entry is chosen by releasing the button over it.
  std::vector<Step> box_popup_choose(const CheckBoxGadget& c, int entry, std::function<void()> check) {
    PictureWindow* w = window();
    return {{[this, &c] {
               const Rect& r = c.gadget.box.rect;
               xtest_move_to(observer_, xid(), r.x1 + (c.box_x0 + c.box_x1) / 2, r.y1 + (c.box_y0 + c.box_y1) / 2);
               button(true, 3);
               return true;
             }},
            {[this, w, entry, check] {
               if (!(w->popup.button_flags & BUTTON_POPUP_OPEN)) return false;
               check();
               int x, y;
               popup_entry_centre(w->popup, entry, &x, &y);
               xtest_move_to(observer_, xid(), x, y);
               return true;
             }, 10},
            {[this] {
               button(false, 3);
               return true;
             }, 10}};
  }
  // The entry of the window's value pop-up that is open now.
  std::string popup_item(int32_t entry) {
    const auto* items = static_cast<const char* const*>(window()->popup_value.source);
    return items && items[entry] ? items[entry] : "";
  }
  // A gadget message sent through the level window's handler, as the engine sends it.
  void gadget_message(uint32_t code) {
    MessageRecord m{};
    m.target = &level_->window;
    m.code = MSG_CHANGED;
    payload_put_u32(&m, code, 0);
    level_->window.handler(&m);
  }
};

TEST_F(ToolPageEventsTest, PenCurvesChosenFromTheirPopupsReachTheStroke) {
  PictureWindow* w = open_half_inked("curves");
  ASSERT_NE(w, nullptr);
  SidePanel& p = panel();
  tool_page_switch(w, kToolDraw, 0);
  EXPECT_EQ(w->state.pressure_mode, 0);
  std::vector<Step> steps = with_focus();
  // The right button asks the check box for its pop-up; the chosen entry is its value.
  for (const Step& s : box_popup_choose(p.pressure_check.gadget, 2, [&] { EXPECT_EQ(popup_item(2), "Half sensitive"); }))
    steps.push_back(s);
  steps.push_back({[&] { return p.pressure_check.value.choice == 2; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(w->state.pressure_mode, 2) << "the stroke's pressure curve";
    return true;
  }});
  // A plain click switches a curve on.
  steps.push_back(press_box(p.opacity.gadget));
  steps.push_back({[&] { return w->state.opacity_mode == 1; }, 20});
  steps.push_back(press_box(p.thickness.gadget));
  steps.push_back({[&] { return w->state.thickness_mode == 1; }, 20});
  steps.push_back({[&] {
    EXPECT_GT(screenshot(xid(), "tool_page_draw_curves"), 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(ToolPageEventsTest, TheOpacityPopupOffersTheCurvesOfTheToolAndThePressure) {
  PictureWindow* w = open_half_inked("opacity");
  ASSERT_NE(w, nullptr);
  SidePanel& p = panel();
  const struct {
    int32_t tool;
    uint32_t pressure;
    const char* first;
    const char* second;
  } cases[] = {
      {kToolLine, 0, "Fade out opacity", "Half fade out"},
      {kToolDraw, 1, "Pressure sensitive", "Half sensitive"},
      {kToolDraw, 0, "Fade out opacity", "Fade out slower"},
  };
  std::vector<Step> steps = with_focus();
  for (const auto& c : cases) {
    steps.push_back({[&, c] {
      tool_page_switch(w, c.tool, 0);
      p.pressure_check.value.choice = c.pressure;
      return true;
    }, 10});
    steps.push_back({[&] { return (p.opacity.gadget.gadget.flags & GADGET_VISIBLE) != 0; }, 10});
    for (const Step& s : box_popup_choose(p.opacity.gadget, 1, [&, c] {
           EXPECT_EQ(popup_item(0), "Constant opacity") << c.tool;
           EXPECT_EQ(popup_item(1), c.first) << c.tool << " pressure " << c.pressure;
           EXPECT_EQ(popup_item(2), c.second) << c.tool << " pressure " << c.pressure;
         }))
      steps.push_back(s);
    steps.push_back({[&] { return p.opacity.value.choice == 1 && w->state.opacity_mode == 1; }, 20});
    steps.push_back({[&] {
      p.opacity.value.choice = 0;
      w->state.opacity_mode = 0;
      return true;
    }});
  }
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(ToolPageEventsTest, MenusOfTheOutlineAndMaskPagesSetTheirState) {
  PictureWindow* w = open_half_inked("menus");
  ASSERT_NE(w, nullptr);
  SidePanel& p = panel();
  tool_page_switch(w, kToolOutline, 0);
  std::vector<Step> steps = with_focus();
  for (const Step& s : popup_choose(xid(), p.outline_shape.gadget, 6)) steps.push_back(s);
  steps.push_back({[&] { return p.shape == 6; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(p.outline_shape.gadget.gadget.tip_text, 9841u + 12u) << "the flood shape's text";
    tool_page_switch(w, kToolMask, 0);
    return true;
  }, 10});
  for (const Step& s : popup_choose(xid(), p.action.gadget, 2)) steps.push_back(s);
  steps.push_back({[&] { return w->state.combine_mode == 2; }, 20});
  steps.push_back({[&] {
    tool_page_switch(w, kToolLine, 0);
    return true;
  }, 10});
  steps.push_back({[&] { return (p.gradient.gadget.gadget.flags & GADGET_VISIBLE) != 0; }, 10});
  steps.push_back(press_box(p.gradient.gadget));
  steps.push_back({[&] { return w->state.gradient_on == 1; }, 20});
  steps.push_back({[&] {
    EXPECT_FALSE(p.gradient_menu.gadget.gadget.flags & GADGET_INACTIVE_LOOK);
    return true;
  }});
  for (const Step& s : popup_choose(xid(), p.gradient_menu.gadget, 2)) steps.push_back(s);
  steps.push_back({[&] { return w->state.gradient_type == 2; }, 20});
  steps.push_back({[&] {
    EXPECT_GT(screenshot(xid(), "tool_page_line_gradient"), 0);
    return true;
  }});
  steps.push_back(press_box(p.gradient.gadget));
  steps.push_back({[&] { return w->state.gradient_on == 0; }, 20});
  steps.push_back({[&] {
    EXPECT_TRUE(p.gradient_menu.gadget.gadget.flags & GADGET_INACTIVE_LOOK) << "the menu waits for the check box";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// With "Unfocus:" at 0 the selection has hard edges: the slider's position is the blur, not the
// gadget's code.
TEST_F(ToolPageEventsTest, SelectWithUnfocusAtZeroGivesAHardEdgedSelection) {
  PictureWindow* w = open_half_inked("select");
  ASSERT_NE(w, nullptr);
  SidePanel& p = panel();
  tool_page_switch(w, kToolMask, 0);
  p.unfocus.value.position = 0;
  w->state.colour_slot_index = 0;
  w->state.colour_slots[0] = kToolInk;
  std::vector<Step> steps = with_focus();
  for (const Step& s : choice_choose(p.select.gadget, 2)) steps.push_back(s);  // "By same color"
  steps.push_back({[&] { return w->state.coverage_mask != nullptr; }, 20});
  steps.push_back({[&] {
    const uint8_t* mask = w->state.coverage_mask;
    int32_t soft = 0, inside = 0;
    for (int32_t i = 0; i < kToolW * kToolH; ++i) {
      if (mask[i] != 0 && mask[i] != 255) ++soft;
      if (mask[i] == 255) ++inside;
    }
    EXPECT_EQ(soft, 0) << "no blurred edge";
    EXPECT_GT(inside, 0) << "the ink's pixels are selected";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(ToolPageEventsTest, ColourRangeAndPatternCloningExcludeEachOther) {
  PictureWindow* w = open_half_inked("exclusive");
  ASSERT_NE(w, nullptr);
  SidePanel& p = panel();
  tool_page_switch(w, kToolDraw, 0);
  std::vector<Step> steps = with_focus();
  steps.push_back({[&] { return (p.use_range.gadget.gadget.flags & GADGET_VISIBLE) != 0; }, 10});
  steps.push_back(press_box(p.clone_pattern.gadget));
  steps.push_back({[&] { return p.clone_pattern.value.choice == 1; }, 20});
  steps.push_back(press_box(p.use_range.gadget));
  steps.push_back({[&] { return p.use_range.value.choice == 1; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(p.clone_pattern.value.choice, 0u) << "the colour range switched the cloning off";
    return true;
  }});
  steps.push_back(press_box(p.clone_pattern.gadget));
  steps.push_back({[&] { return p.clone_pattern.value.choice == 1 && p.use_range.value.choice == 0; }, 20});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(ToolPageEventsTest, MirrorTwiceRestoresTheRangeAndKeepsEntryZero) {
  PictureWindow* w = open_half_inked("mirror");
  ASSERT_NE(w, nullptr);
  SidePanel& p = panel();
  p.range1.gadget.button_flags |= BUTTON_ON;
  uint32_t* range = w->state.gradient_tables[0];
  for (uint32_t i = 0; i < 256; ++i) range[i] = 0xFF000000u | i * 0x010203u;
  std::vector<uint32_t> before(range, range + 256);
  const std::vector<uint32_t> other(w->state.gradient_tables[1], w->state.gradient_tables[1] + 256);
  gadget_message(kPanelMirrorRange);
  EXPECT_EQ(range[0], before[0]);
  EXPECT_EQ(range[1], before[255]);
  EXPECT_EQ(range[255], before[1]);
  EXPECT_EQ(std::vector<uint32_t>(w->state.gradient_tables[1], w->state.gradient_tables[1] + 256), other)
      << "range 2 is not the active one";
  gadget_message(kPanelMirrorRange);
  EXPECT_EQ(std::vector<uint32_t>(range, range + 256), before);
}

TEST_F(ToolPageEventsTest, ASelectedSplinePointIsDeletedAndTheSelectionCleared) {
  PictureWindow* w = open_half_inked("splines");
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  ASSERT_NE(s.item_record, 0u);
  for (int32_t x : {4, 12})
    ASSERT_EQ(spline_add(nullptr, &w->splines, s.item_record, x, 6, s.picture_width, s.picture_height,
                         s.picture_aspect_fraction, 200),
              STATUS_OK);
  const int32_t count = w->splines.count;
  ASSERT_GT(count, 0);
  gadget_message(kPanelSplineDelete);
  EXPECT_EQ(w->splines.count, count) << "nothing selected: nothing deleted";
  w->spline_pick = 1;
  gadget_message(kPanelSplineDelete);
  EXPECT_LT(w->splines.count, count);
  EXPECT_EQ(w->spline_pick, 0);
  gadget_message(kPanelSplineClear);
  EXPECT_EQ(w->splines.count, 0);
}

// Shift+Return with the name field naming the current picture stores the canvas under the next
// number and goes on there.
TEST_F(ToolPageEventsTest, TheNextKeyStoresTheCanvasUnderTheNextNumber) {
  PictureWindow* w = open_half_inked("take007");
  ASSERT_NE(w, nullptr);
  std::snprintf(level_->item_name, sizeof level_->item_name, "%s", "take007");
  std::vector<Step> steps = with_focus();
  steps.push_back({[&] {
    const KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L);
    XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
    key(XK_Return);
    XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
    XFlush(observer_);
    return true;
  }, 10});
  steps.push_back({[&] { return std::string(level_->item_name) == "take008"; }, 20});
  steps.push_back({[&] { return level_name_object(level_, "take008") != nullptr; }, 20});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(ToolPageEventsTest, ClearingTheTrackerForgetsTheRememberedViews) {
  PictureWindow* w = open_half_inked("tracked");
  ASSERT_NE(w, nullptr);
  SidePanel& p = panel();
  w->item_views.head = static_cast<ItemViewBlock*>(std::calloc(1, sizeof(ItemViewBlock)));
  w->item_views.used = 1;
  p.tracker.value.choice = 1;
  gadget_message(kPanelTracker);
  EXPECT_NE(w->item_views.head, nullptr) << "setting it keeps them";
  p.tracker.value.choice = 0;
  gadget_message(kPanelTracker);
  EXPECT_EQ(w->item_views.head, nullptr);
}

// A batch's pictures must all have the size of the canvas; the size is read from the picture
// header, 160 bytes in when the header carries the camera record.
TEST_F(ToolPageEventsTest, BatchSizesAreReadFromEachPictureHeader) {
  const ObjectId same = picture_item("same", std::vector<uint32_t>(size_t(kToolW) * kToolH), kToolW, kToolH);
  const ObjectId other = picture_item("other", std::vector<uint32_t>(size_t(8) * 6), 8, 6);
  PathContext root = path_context_root(scene_);
  AttributeRecord* head = object_create_at_path("long", &root, 'P', 0);
  ASSERT_NE(head, nullptr);
  const ObjectId camera = ObjectId(head->size & ~kIdModifierMask);
  AttributeRecord* header = attribute_add(&head->next, 170);
  header->tag = 'H';
  header->flags = 0x40;
  uint8_t* d = attribute_data(header);
  std::memset(d, 0, 170);
  be16_write(d, 1);
  be16_write(d + 160, uint16_t(kToolW));
  be16_write(d + 162, uint16_t(kToolH));
  AttributeRecord* bare = object_create_at_path("bare", &root, 'P', 0);
  ASSERT_NE(bare, nullptr);
  const ObjectId headerless = ObjectId(bare->size & ~kIdModifierMask);
  auto id = [](ObjectId o) { return uint32_t(o) | 0x80000000u; };
  const struct {
    const char* what;
    std::vector<uint32_t> list;
    Status want;
  } cases[] = {
      {"all of the canvas size", {id(same), id(camera), 0}, STATUS_OK},
      {"one smaller picture", {id(same), id(other), 0}, Status(1004)},
      {"a picture without header", {id(headerless), 0}, Status(1004)},
      {"the list ends at its first non-item word", {id(same), 0, id(other), 0}, STATUS_OK},
  };
  for (const auto& c : cases)
    EXPECT_EQ(batch_sizes_match(scene_, c.list.data(), kToolW, kToolH), c.want) << c.what;
  EXPECT_EQ(batch_sizes_match(scene_, nullptr, kToolW, kToolH), STATUS_OK) << "no list";
}

}  // namespace

namespace {

// A shader script written into the data tree's shader folder.
void shader_script_write(const char* name, const char* text) {
  char path[1024];
  ASSERT_EQ(shader_file_path(path, name), STATUS_OK);
  const std::string file(path);
  ASSERT_EQ(std::system(("mkdir -p '" + file.substr(0, file.rfind('/')) + "'").c_str()), 0);
  std::ofstream(file) << text;
}

// "Shader" compiles the chosen script and runs it over the picture: CLEAR empties the inked half;
// a script that does not compile is reported and changes nothing.
TEST_F(ToolPageEventsTest, AShaderChosenFromThePanelRunsOverThePicture) {
  shader_script_write("broken", "NOSUCHCOMMAND 1;");
  shader_script_write("wipe", "CLEAR 1;");
  // The Shader menu is listed once for the program's run: the list an earlier window made goes,
  // as at the program's next start, so that the scripts just written are listed.
  shader_compile(nullptr, nullptr, kShaderDrop);
  PictureWindow* w = open_half_inked("shaded");
  ASSERT_NE(w, nullptr);
  SidePanel& p = panel();
  ASSERT_TRUE(p.shader_exists) << "the shader folder is listed";
  const auto* items = static_cast<const char* const*>(p.shader.value.source);
  int32_t broken = -1, wipe = -1;
  for (int32_t i = 1; items && items[i]; ++i) {
    if (std::string(items[i]) == "broken") broken = i;
    if (std::string(items[i]) == "wipe") wipe = i;
  }
  ASSERT_GT(broken, 0);
  ASSERT_GT(wipe, 0);
  tool_page_switch(w, kToolOutline, 0);
  const std::vector<uint32_t> before(w->state.canvas_map.buffer, w->state.canvas_map.buffer + kToolW * kToolH);
  std::vector<Step> steps = with_focus();
  for (const Step& s : choice_choose(p.shader.gadget, broken)) steps.push_back(s);
  steps.push_back({[&] { return !seen_messages().empty(); }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(seen_messages().front().text_id, kShaderErrorText) << "the script error is told";
    EXPECT_EQ(0, std::memcmp(w->state.canvas_map.buffer, before.data(), before.size() * 4));
    return true;
  }});
  for (const Step& s : choice_choose(p.shader.gadget, wipe)) steps.push_back(s);
  steps.push_back({[&] {
    const uint32_t* c = w->state.canvas_map.buffer;
    // The picture is empty now: no pixel keeps any opacity.
    return c && std::all_of(c, c + kToolW * kToolH, [](uint32_t v) { return (v >> 24) == 0; });
  }, 20});
  steps.push_back({[&] {
    EXPECT_GT(screenshot(xid(), "tool_page_shader"), 0);
    EXPECT_EQ(w->state.shader_program, nullptr) << "a single run releases its program";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// Each tool page shows its options: a click on each tool toggle, a screenshot of each page.
TEST_F(ToolPageEventsTest, EveryToolToggleShowsItsOptions) {
  PictureWindow* w = open_half_inked("pages");
  ASSERT_NE(w, nullptr);
  SidePanel& p = panel();
  const struct {
    uint32_t code;
    int32_t tool;
    const GadgetRecord* option;
    const char* screen;
  } pages[] = {
      {kPanelToolMask, kToolMask, &p.select.gadget.gadget, "tool_page_mask"},
      {kPanelToolMask + 1, kToolFill, &p.patching.gadget.gadget, "tool_page_fill"},
      {kPanelToolMask + 2, kToolDraw, &p.pen_mode.gadget.gadget, "tool_page_draw"},
      {kPanelToolMask + 3, kToolLine, &p.gradient.gadget.gadget, "tool_page_line"},
      {kPanelToolMask + 4, kToolOutline, &p.outline_shape.gadget.gadget, "tool_page_outline"},
      {kPanelToolPicker, kToolPicker, &p.status.gadget.gadget, "tool_page_picker"},
  };
  std::vector<Step> steps = with_focus();
  for (const auto& page : pages) {
    steps.push_back({[&, page] {
      for (PanelButton& t : p.tools)
        if (t.value.value == page.code) press_gadget(&t.gadget.gadget).act();
      return true;
    }, 10});
    steps.push_back({[&, page] { return w->state.tool_page == page.tool; }, 20});
    steps.push_back({[&, page] {
      EXPECT_TRUE(page.option->flags & GADGET_VISIBLE) << page.screen;
      EXPECT_GT(screenshot(xid(), page.screen), 0);
      return true;
    }});
  }
  EXPECT_TRUE(run_steps(steps));
}

// "Capture" stores the canvas into the item the name field names; the usage of a colour is held
// to the five entries of the "Usage:" menu.
TEST_F(ToolPageEventsTest, CaptureStoresUnderTheNameFieldAndUsageStaysInItsMenu) {
  PictureWindow* w = open_half_inked("source");
  ASSERT_NE(w, nullptr);
  SidePanel& p = panel();
  std::snprintf(level_->item_name, sizeof level_->item_name, "%s", "copy001");
  std::vector<Step> steps = with_focus();
  steps.push_back(press_gadget(&p.capture.gadget.gadget));
  steps.push_back({[&] { return level_name_object(level_, "copy001") != nullptr; }, 20});
  steps.push_back({[&] {
    EXPECT_STREQ(level_->item_name, "copy001") << "a plain capture keeps the name";
    p.usage.value.choice = 5;  // as a palette flag of 55 ... 63 gives it
    gadget_message(kPanelUsage);
    EXPECT_EQ(p.usage.value.choice, 4u);
    EXPECT_EQ(w->palette.usage, 4);
    EXPECT_STREQ(p.usage_items[p.usage.value.choice], "Freehand drawing");
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

ColumnEntry* g_cursor_level = nullptr;

// The model sheet path's menu item 7 names the level under the exposure-sheet cursor: four
// slashes, its display name and "/0", within the path's 500 bytes however long the name.
TEST_F(ToolPageEventsTest, TheModelSheetPathFollowsTheCursorLevelWithinItsBytes) {
  PictureWindow* w = open_half_inked("sheet");
  ASSERT_NE(w, nullptr);
  SidePanel& p = panel();
  std::vector<char> text(700, 'm');
  text.push_back(0);
  ColumnEntry level{};
  level.name = text.data();
  g_cursor_level = &level;
  SheetPaneQueries* pane = sheet_pane_queries();
  const SheetPaneQueries kept = *pane;
  pane->cursor_level = [](LevelWindow*) { return g_cursor_level; };
  static const char* const kItems[] = {"", "", "", "", "", "", "", "", nullptr};
  value_popup_bind(w, kItems);
  w->popup_value.choice = 7;
  std::memset(p.model_sheet_path, 0x55, kPanelTextBytes);
  p.model_path.gadget.input_flags |= INPUT_OWNER_ITEM;
  gadget_message(kPanelModelPath);
  *pane = kept;
  EXPECT_EQ(std::string(p.model_sheet_path), "////" + std::string(kFollowNameBytes - 1, 'm') + "/0");
  EXPECT_LT(std::strlen(p.model_sheet_path), size_t(kPanelTextBytes));
  EXPECT_FALSE(p.model_path.gadget.input_flags & INPUT_OWNER_ITEM);
}

}  // namespace
