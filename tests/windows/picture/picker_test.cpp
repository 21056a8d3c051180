// The picker and the model sheet view in a picture window on a private X server, driven with
// XTest through the level window's event loop: the picker tool's presses take the colour and
// the sublayer of the topmost pixel, a drag after an edit picks what the picture now holds, a
// model sheet named on its page is fitted to its shape and picked from, and the name field's
// change resolves a relative model sheet path. Also the range strip positions and the recent
// model sheet list.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/picture_view_overlays.h"
#include "gui/message_routing.h"
#include "image/palette_chunk.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/xsheet_ops.h"
#include "windows/level/level_window.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/model_sheet.h"
#include "windows/picture/model_sheet_view.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/picker.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr int32_t kPickW = 40, kPickH = 30;
constexpr uint32_t kPickPaper = 0xFFFFFFFF, kPickRed = 0xFFFF0000, kPickBlue = 0xFF0000FF, kPickGreen = 0xFF00FF00;
constexpr uint32_t kClear = 0x0000FFFF;

// One stored sublayer: its layer number and raw pixels.
struct LayerPixels {
  int32_t layer;
  std::vector<uint32_t> raw;
};

std::vector<uint32_t> rect_pixels(int32_t w, int32_t h, uint32_t outside, uint32_t inside, int32_t x1, int32_t y1,
                                  int32_t x2, int32_t y2) {
  std::vector<uint32_t> p(size_t(w) * h, outside);
  for (int32_t y = y1; y < y2; ++y)
    for (int32_t x = x1; x < x2; ++x) p[size_t(y) * w + x] = inside;
  return p;
}

std::vector<uint32_t> encoded(std::vector<uint32_t> raw, int32_t w, int32_t h) {
  compress_runs(raw.data(), w, h);
  raw.resize(size_t(picture_encode(raw.data(), picture_pack(raw.data(), w, h))));
  return raw;
}

class PickerTest : public PictureWindowTest {
 protected:
  // A picture item of w x h with the sublayers in list order and its 'H' with the aspect.
  ObjectId layered_item(const char* name, const std::vector<LayerPixels>& layers, int32_t w, int32_t h,
                        uint16_t aspect = 37449) {
    PathContext root = path_context_root(scene_);
    AttributeRecord* head = object_create_at_path(name, &root, 'P', 0);
    EXPECT_NE(head, nullptr);
    if (!head) return 0;
    for (size_t i = layers.size(); i-- > 0;) {
      const std::vector<uint32_t> data = encoded(layers[i].raw, w, h);
      AttributeRecord* f = attribute_add(&head->next, uint32_t(data.size() * 4));
      f->tag = 'F';
      f->subtag = uint8_t(layers[i].layer << 3);
      std::memcpy(attribute_data(f), data.data(), data.size() * 4);
    }
    AttributeRecord* header = attribute_add(&head->next, 8);
    header->tag = 'H';
    uint8_t* d = attribute_data(header);
    be16_write(d, uint16_t(w));
    be16_write(d + 2, uint16_t(h));
    be16_write(d + 4, aspect);
    d[6] = d[7] = 0;
    return ObjectId(head->size & ~kIdModifierMask);
  }
  // Paper on layer 0 (its lower right quarter clear), a red square on layer 1, a blue one on 3.
  PictureWindow* open_layers(const char* name) {
    std::vector<uint32_t> paper = rect_pixels(kPickW, kPickH, kPickPaper, kClear, 20, 15, kPickW, kPickH);
    const ObjectId item = layered_item(name,
                                       {{0, paper},
                                        {1, rect_pixels(kPickW, kPickH, kClear, kPickRed, 2, 2, 9, 9)},
                                        {3, rect_pixels(kPickW, kPickH, kClear, kPickBlue, 10, 2, 17, 9)}},
                                       kPickW, kPickH);
    PictureWindow* w = open_on_item(item);
    if (!w) return nullptr;
    w->paint_panel_extent = 760;
    EXPECT_EQ(level_window_layout(level_), STATUS_OK);
    tool_page_switch(w, kToolPicker, 0);
    w->pen_page = 0;
    return w;
  }
  // The model sheet page shown with the path in its field.
  void sheet_page(PictureWindow* w, const char* path) {
    w->panel.model_sheet.value.choice = 1;
    picture_panel_page_set(w, kPageModelSheet);
    EXPECT_EQ(level_window_layout(level_), STATUS_OK);
    std::snprintf(w->panel.model_sheet_path, sizeof w->panel.model_sheet_path, "%s", path);
  }
  void canvas_point(PictureWindow* w, int32_t x, int32_t y, int32_t* wx, int32_t* wy) {
    int32_t p[2] = {x, y};
    picture_points_to_view(&w->state, p, 1, true);
    *wx = p[0];
    *wy = p[1];
  }
  Step until(std::function<bool()> f, int wait = 1) { return {f, wait}; }
  Step move_to(PictureWindow* w, int32_t x, int32_t y) {
    return act([this, w, x, y] {
      int32_t wx, wy;
      canvas_point(w, x, y, &wx, &wy);
      xtest_move_to(observer_, xid(), wx, wy);
    }, 5);
  }
  std::vector<Step> focused() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return (level_->window.flags & WINDOW_ACTIVE) != 0;
             }, 10},
            {[this] { return (window()->state.flags & kDisplayEnclosePass) != 0; }, 5}};
  }
  // A click on the canvas pixel (x, y).
  std::vector<Step> click(PictureWindow* w, int32_t x, int32_t y) {
    return {move_to(w, x, y), act([this] {
              button(true);
              button(false);
            })};
  }
};

// The picker tool takes the topmost pixel's colour and makes its sublayer the drawing layer; a
// pixel clear in every sublayer gives the transparent word and keeps the layer; the colour the
// slot already has on the same layer changes nothing.
TEST_F(PickerTest, ThePickerToolTakesTheTopmostPixelAndItsSublayer) {
  PictureWindow* w = open_layers("layers");
  ASSERT_NE(w, nullptr);
  const struct {
    int32_t x, y;
    uint32_t colour;
    int32_t layer;
    const char* what;
  } cases[] = {
      {12, 5, kPickBlue, 3, "blue on layer 3 over the paper"},
      {4, 5, kPickRed, 1, "red on layer 1 over the paper"},
      {5, 6, kPickRed, 1, "the same colour on the same layer"},
      {30, 25, kClear, 1, "clear in every sublayer"},
      {4, 20, kPickPaper, 0, "the paper alone"},
  };
  std::vector<Step> steps = focused();
  for (const auto& c : cases) {
    for (Step& s : click(w, c.x, c.y)) steps.push_back(std::move(s));
    steps.push_back(act([&] {
      EXPECT_EQ(w->state.colour_slots[0], c.colour) << c.what;
      EXPECT_EQ(w->state.draw_layer, c.layer) << c.what;
      if (c.colour != kClear) EXPECT_EQ(w->state.resolved_colours[0], c.colour) << c.what;
    }, 1));
  }
  ASSERT_TRUE(run_steps(steps));
}

// The sublayers rendered at the press serve the drag only while the picture stays the same: a
// layer edited during the drag gives its new colour at the next step.
TEST_F(PickerTest, ADragAfterAnEditPicksWhatThePictureNowHolds) {
  PictureWindow* w = open_layers("edited");
  ASSERT_NE(w, nullptr);
  std::vector<Step> steps = focused();
  steps.push_back(move_to(w, 4, 5));
  steps.push_back(act([this] { button(true); }));
  steps.push_back(until([&] { return w->state.colour_slots[0] == kPickRed; }));
  steps.push_back(act([&] {
    // The red square becomes green in place: the layer keeps its record and size.
    AttributeRecord* head = sublayer_item_head(&w->state);
    ASSERT_NE(head, nullptr);
    AttributeRecord* f = nullptr;
    for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next))
      if (r->tag == 'F' && (r->subtag >> 3) == 1) f = r;
    ASSERT_NE(f, nullptr);
    const std::vector<uint32_t> green = encoded(rect_pixels(kPickW, kPickH, kClear, kPickGreen, 2, 2, 9, 9), kPickW, kPickH);
    ASSERT_EQ(green.size() * 4, f->size);
    std::memcpy(attribute_data(f), green.data(), f->size);
  }, 1));
  steps.push_back(move_to(w, 5, 6));
  steps.push_back(until([&] { return w->state.colour_slots[0] != kPickRed; }, 5));
  steps.push_back(act([&] {
    EXPECT_EQ(w->state.colour_slots[0], kPickGreen);
    button(false);
  }));
  ASSERT_TRUE(run_steps(steps));
}

// The pick keys: "t" takes the target colour from the current sublayer alone (the drawing layer
// stays), "g" over a pen slot button takes that slot's colour into the current slot, and over a
// gadget without a colour nothing.
TEST_F(PickerTest, TheKeysPickTheTargetFromTheCurrentSublayerAndColoursFromTheSlots) {
  PictureWindow* w = open_layers("keys");
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  int32_t row = 0, n = 0;
  for (const SublayerEntry* e = s.sublayers; e; e = e->next, ++n)
    if (row_is_sublayer(e) && row_layer(e) == 3 && e->stored_data) row = n;
  ASSERT_GT(row, 0) << "layer 3 has its row";
  s.colour_slots[2] = kPickGreen;
  s.resolved_colours[2] = kPickGreen;
  std::vector<Step> steps = focused();
  uint32_t pen = 0;
  steps.push_back(act([&] {
    s.sublayer_list_row = row;
    pen = s.colour_slots[0];
  }, 1));
  steps.push_back(move_to(w, 4, 5));  // red on layer 1, clear on layer 3
  steps.push_back(act([this] { key(XK_t); }));
  steps.push_back(act([&] {
    EXPECT_EQ(s.colour_slots[4], kClear) << "layer 3 alone is clear there";
    s.colour_slots[4] = 0;
  }));
  steps.push_back(move_to(w, 12, 5));
  steps.push_back(act([this] { key(XK_t); }));
  steps.push_back(until([&] { return s.colour_slots[4] == kPickBlue; }, 5));
  steps.push_back(act([&] {
    EXPECT_EQ(s.resolved_colours[4], kPickBlue);
    EXPECT_EQ(level_->strip_binding.tint_weights[1], kPickBlue) << "the level window's target word";
    EXPECT_EQ(s.colour_slots[0], pen) << "the pen slot keeps its colour";
    EXPECT_EQ(s.draw_layer, 0) << "and the drawing layer stays";
    int x, y;
    hit_centre(w->panel.pens[2].gadget.gadget, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
  }));
  steps.push_back(act([&] {
    EXPECT_TRUE(w->panel.pens[2].gadget.gadget.flags & GADGET_HOVER) << "the pointer is over slot 3";
    key(XK_g);
  }));
  steps.push_back(until([&] { return s.colour_slots[0] == kPickGreen; }, 5));
  // Over a gadget that holds no colour the key does nothing.
  steps.push_back(act([&] {
    s.colour_slots[0] = kPickRed;
    int x, y;
    hit_centre(w->panel.undo.gadget.gadget, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
  }));
  steps.push_back(act([&] { key(XK_g); }));
  steps.push_back(act([&] { EXPECT_EQ(s.colour_slots[0], kPickRed); }, 1));
  ASSERT_TRUE(run_steps(steps));
}

// With palette coupling on, a pick writes the colour into the selected entry of the current
// palette and leaves the pen slots as they were.
TEST_F(PickerTest, CouplingWritesThePickIntoThePalette) {
  const uint32_t colours[2] = {0xFF000000, 0xFF808080};
  MemHandle handle = 0;
  uint8_t* record = palette_chunk_build(colours, "Two", nullptr, nullptr, &handle, 2, 2);
  ASSERT_NE(record, nullptr);
  reinterpret_cast<AttributeRecord*>(record)->next = scene_->attributes;
  scene_->attributes = handle;
  PictureWindow* w = open_layers("coupled");
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  palette_select(w, nullptr, 0);
  ASSERT_NE(w->palette.handle_ref, nullptr);
  w->panel.colour_list.value.choice = 1;
  s.flags |= kDisplayCoupling;
  const uint32_t slots[5] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFFDDEEFF};
  std::memcpy(s.colour_slots, slots, sizeof slots);
  std::vector<Step> steps = focused();
  for (Step& st : click(w, 12, 5)) steps.push_back(std::move(st));
  steps.push_back(until([&] { return w->palette.handle_ref && w->palette.colours[1] == kPickBlue; }, 5));
  steps.push_back(act([&] {
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(s.colour_slots[i], slots[i]) << "slot " << i;
    EXPECT_EQ(w->palette.colours[0], 0xFF000000u);
    EXPECT_EQ(w->pen_page, 0);
  }, 1));
  ASSERT_TRUE(run_steps(steps));
}

// A coupled pick of a palette colour from the colour list: the palette's notices that the write
// sends come while the target slot stands in for the picked colour; the target keeps its colour
// and its button still shows it.
TEST_F(PickerTest, ACoupledPickLeavesTheTargetAndItsButton) {
  const uint32_t colours[2] = {0xFF000000, 0xFF808080};
  MemHandle handle = 0;
  uint8_t* record = palette_chunk_build(colours, "Two", nullptr, nullptr, &handle, 2, 2);
  ASSERT_NE(record, nullptr);
  reinterpret_cast<AttributeRecord*>(record)->next = scene_->attributes;
  scene_->attributes = handle;
  PictureWindow* w = open_layers("coupled_target");
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  ListGadget& list = w->panel.colour_list.gadget;
  GadgetRecord& target = w->panel.target.gadget.gadget;
  constexpr uint32_t kTarget = 0xFFDDEEFF, kPicked = 0x00FF0201;  // palette 2, index 1, full strength
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    palette_select(w, nullptr, 0);
    ASSERT_NE(w->palette.handle_ref, nullptr);
    w->panel.colour_list.value.choice = 0;
    s.flags |= kDisplayCoupling;
    s.colour_slots[4] = s.resolved_colours[4] = kTarget;
    notify_value(&target);
  }));
  steps.push_back(until([&] { return list_row_count(&list) == 2 && (target.flags & GADGET_VISIBLE); }, 5));
  steps.push_back(act([&] {
    int x, y;
    list_row_point(list, 1, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
  }));
  steps.push_back(act([&] {
    EXPECT_EQ(list.hover_row, 1) << "the pointer is over the second colour";
    key(XK_g);
  }));
  steps.push_back(until([&] { return w->palette.handle_ref && w->palette.colours[0] == kPicked; }, 5));
  steps.push_back(act([&] {
    EXPECT_EQ(s.colour_slots[4], kTarget);
    EXPECT_EQ(s.resolved_colours[4], kTarget);
    EXPECT_FALSE(level_->flags & kLevelCouplingWrite) << "the write is over";
    int x, y;
    hit_centre(target, &x, &y);
    EXPECT_EQ(pixel(xid(), x, y) & 0xFFFFFF, kTarget & 0xFFFFFF) << "the target button shows the target";
  }, 1));
  ASSERT_TRUE(run_steps(steps));
}

// A coupled pick from the picture into the entry that the target colour names: once the write
// is done the target shows the entry's new colour.
TEST_F(PickerTest, ACoupledPickIntoTheTargetsEntryShowsItsNewColour) {
  const uint32_t colours[2] = {0xFF000000, 0xFF808080};
  MemHandle handle = 0;
  uint8_t* record = palette_chunk_build(colours, "Two", nullptr, nullptr, &handle, 2, 2);
  ASSERT_NE(record, nullptr);
  reinterpret_cast<AttributeRecord*>(record)->next = scene_->attributes;
  scene_->attributes = handle;
  PictureWindow* w = open_layers("coupled_entry");
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  GadgetRecord& target = w->panel.target.gadget.gadget;
  constexpr uint32_t kNamesEntry1 = 0x00FF0201;
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    palette_select(w, nullptr, 0);
    ASSERT_NE(w->palette.handle_ref, nullptr);
    w->panel.colour_list.value.choice = 1;
    s.flags |= kDisplayCoupling;
    s.colour_slots[4] = kNamesEntry1;
    s.resolved_colours[4] = 0xFF808080;
    notify_value(&target);
  }));
  for (Step& st : click(w, 12, 5)) steps.push_back(std::move(st));  // blue on layer 3
  steps.push_back(until([&] { return w->palette.handle_ref && w->palette.colours[1] == kPickBlue; }, 5));
  steps.push_back(act([&] {
    EXPECT_EQ(s.colour_slots[4], kNamesEntry1) << "the target still names the entry";
    EXPECT_EQ(s.resolved_colours[4], kPickBlue) << "and shows its new colour";
    int x, y;
    hit_centre(target, &x, &y);
    if (target.flags & GADGET_VISIBLE) EXPECT_EQ(pixel(xid(), x, y) & 0xFFFFFF, kPickBlue & 0xFFFFFF);
  }, 1));
  ASSERT_TRUE(run_steps(steps));
}

// Range strip positions: the frame at or left of the pointer gives the first index, the
// strip's right end and beyond the last.
TEST(PickerRangeTest, AStripPositionGivesItsIndex) {
  const struct {
    int32_t x;
    bool setting;
    int32_t index;
  } cases[] = {{100, false, 0}, {100, true, 1}, {102, false, 0}, {103, false, 3}, {102, true, 1}, {152, false, 128},
               {202, false, 255}, {400, false, 255}, {50, true, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(colour_range_index(c.x, 100, 104, 2, c.setting), c.index) << c.x << (c.setting ? " set" : " read");
}

// The recent model sheets: newest first, a path already there moves to the front instead of
// being added again, a seventh pushes the oldest out, and a pinned first slot stays.
TEST(RecentSheetsTest, NewestFirstWithoutDuplicates) {
  ModelSheetView v{};
  for (const char* p : {"a", "b", "c"}) recent_sheets_add(&v, p);
  recent_sheets_add(&v, "c");
  EXPECT_STREQ(v.recent[0].path, "c");
  EXPECT_STREQ(v.recent[1].path, "b");
  recent_sheets_add(&v, "a");
  EXPECT_STREQ(v.recent[0].path, "a");
  EXPECT_STREQ(v.recent[1].path, "c");
  EXPECT_STREQ(v.recent[2].path, "b");
  for (const char* p : {"d", "e", "f", "g"}) recent_sheets_add(&v, p);
  const char* expected[kRecentSheets] = {"g", "f", "e", "d", "a", "c"};
  for (int32_t i = 0; i < kRecentSheets; ++i) EXPECT_STREQ(v.recent[i].path, expected[i]) << i;
  EXPECT_STREQ(v.recent[0].shown, "g");
  v.recent_first_pinned = true;
  recent_sheets_add(&v, "h");
  EXPECT_STREQ(v.recent[0].path, "g") << "the pinned slot stays";
  EXPECT_STREQ(v.recent[1].path, "h");
  recent_sheets_add(&v, "d");
  EXPECT_STREQ(v.recent[1].path, "d");
  EXPECT_STREQ(v.recent[2].path, "h");
}

// A model sheet named on its page is fitted to its natural shape (its 'H' gives aspect 0),
// drawn, and picked from with clicks; zoomed in it shows the middle of the sheet.
TEST_F(PickerTest, AModelSheetIsFittedDrawnAndPickedFrom) {
  constexpr int32_t kSheetW = 64, kSheetH = 32;
  const ObjectId sheet = layered_item(
      "sheet", {{0, rect_pixels(kSheetW, kSheetH, kPickRed, kPickGreen, kSheetW / 2, 0, kSheetW, kSheetH)}}, kSheetW,
      kSheetH, 0);
  PictureWindow* w = open_layers("painted");
  ASSERT_NE(w, nullptr);
  tool_page_switch(w, kToolDraw, 0);
  sheet_page(w, "/");
  ModelSheetView& v = w->model_sheet;
  FramebufferView& view = w->panel.model_view;
  model_sheet_resolve(w, kSheetResolveRefresh);
  EXPECT_EQ(v.sheet, 0) << "no sheet loaded from a file";
  EXPECT_TRUE(view.device.flags & kFbEmptyArea);

  std::snprintf(w->panel.model_sheet_path, sizeof w->panel.model_sheet_path, "sheet");
  EXPECT_EQ(model_sheet_resolve(w, kSheetResolveRefresh), STATUS_NONE);
  ASSERT_EQ(v.sheet, int32_t(sheet));
  EXPECT_STREQ(v.recent[0].path, "sheet");
  EXPECT_EQ(v.width, kSheetW);
  EXPECT_EQ(v.zoom, 0);
  EXPECT_EQ(v.window[2] - v.window[0], kSheetW) << "zoom 0 shows the whole sheet";
  EXPECT_EQ(v.window[3] - v.window[1], kSheetH);
  EXPECT_NEAR(v.display[0], 2 * v.display[1], 3) << "the natural 2:1 shape";
  EXPECT_FALSE(view.device.flags & kFbEmptyArea);
  EXPECT_EQ(model_sheet_resolve(w, kSheetResolveRefresh), STATUS_OK) << "the same sheet again: nothing to do";
  EXPECT_STREQ(v.recent[1].path, "") << "the recent list is unchanged";

  const Rect r = view_picture_rect(&view);
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    xtest_move_to(observer_, xid(), r.x1 + (r.x2 - r.x1) * 3 / 4, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
  }));
  steps.push_back(until([&] { return w->state.colour_slots[0] == kPickGreen; }, 5));
  steps.push_back(act([&] {
    xtest_move_to(observer_, xid(), r.x1 + (r.x2 - r.x1) / 4, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
  }));
  steps.push_back(until([&] { return w->state.colour_slots[0] == kPickRed; }, 5));
  steps.push_back(act([&] {
    EXPECT_EQ(w->state.draw_layer, 0) << "the sheet's layer 0";
    v.zoom = 130;
    model_sheet_fit(w);
    EXPECT_EQ(v.window[0], kSheetW / 4);
    EXPECT_EQ(v.window[2], kSheetW * 3 / 4) << "half the sheet around its centre";
    model_sheet_render(w);
    view_refresh(&view);
  }));
  steps.push_back(act([&] { EXPECT_GT(screenshot(xid(), "model_sheet_picked"), 0); }, 1));
  ASSERT_TRUE(run_steps(steps));
}

// A sheet whose 'H' gives a size past what the program keeps shows an empty view: nothing is
// sized from it.
TEST_F(PickerTest, ASheetTooLargeToKeepShowsEmpty) {
  const ObjectId sheet = layered_item("huge", {{0, std::vector<uint32_t>(size_t(8) * 4, kPickBlue)}}, 8, 4);
  AttributeRecord* head = object_head(object_slot_find(scene_, sheet));
  uint8_t* d = static_cast<uint8_t*>(attribute_find_simple(head->next, 'H', 0, nullptr));
  ASSERT_NE(d, nullptr);
  be16_write(d, 60000);
  be16_write(d + 2, 50000);
  be16_write(d + 4, 0);
  PictureWindow* w = open_layers("beside");
  ASSERT_NE(w, nullptr);
  sheet_page(w, "huge");
  model_sheet_resolve(w, kSheetResolveRefresh);
  EXPECT_EQ(w->model_sheet.sheet, int32_t(sheet));
  EXPECT_TRUE(w->panel.model_view.device.flags & kFbEmptyArea);
  EXPECT_LT(w->state.work_map.requested, int64_t(60000) * 50000);
}

// The model sheet is drawn on the paper colour of the window's level (the background of its
// picture-size attribute), not on the canvas's backlight; white when the level names none.
TEST_F(PickerTest, AModelSheetIsDrawnOnItsLevelsPaperColour) {
  constexpr int32_t kSheetW = 32, kSheetH = 16;
  layered_item("clear sheet", {{0, rect_pixels(kSheetW, kSheetH, kClear, kPickRed, 0, 0, 4, 4)}}, kSheetW, kSheetH,
               0);
  PictureWindow* w = open_layers("on paper");
  ASSERT_NE(w, nullptr);
  // The window shows a level of the x-sheet as one opened from its table does.
  ColumnEntry* level = xsheet_levels_create(scene_->xsheets, nullptr, 1);
  ASSERT_NE(level, nullptr);
  w->level->column = level;
  sheet_page(w, "clear sheet");
  auto middle_word = [&]() -> uint32_t {
    const ModelSheetView& v = w->model_sheet;
    std::vector<uint32_t> words(size_t(v.display[0]) * v.display[1]);
    std::memcpy(words.data(), w->state.work_map.buffer, words.size() * 4);
    expand_runs(words.data(), v.display[0], v.display[1]);
    return words[size_t(v.display[1] / 2) * v.display[0] + v.display[0] * 3 / 4];
  };
  model_sheet_resolve(w, kSheetResolveRefresh);
  ASSERT_FALSE(w->panel.model_view.device.flags & kFbEmptyArea);
  EXPECT_EQ(middle_word(), 0xFFFFFFFFu) << "no paper colour: white";

  w->paper_colour = 0xFF404040;  // the backlight slider's colour is the canvas's only
  uint8_t* size = static_cast<uint8_t*>(level_attribute_add(level, 8, 'P', 100));
  ASSERT_NE(size, nullptr);
  be16_write(size, uint16_t(w->state.canvas_width));
  be16_write(size + 2, uint16_t(w->state.canvas_height));
  size[4] = 0x20, size[5] = 0x80, size[6] = 0xC0, size[7] = 0;
  EXPECT_EQ(level_paper_colour(level), 0xFF2080C0u);
  model_sheet_render(w);
  EXPECT_EQ(middle_word(), 0xFF2080C0u);
  EXPECT_EQ(level_paper_colour(nullptr), 0xFFFFFFFFu);
  w->level->column = nullptr;
}

// The name field changed (54) on the model sheet page: a path relative to the current item is
// resolved again; a sheet whose 'H' shape changes is shown whole again.
TEST_F(PickerTest, TheNameFieldChangeResolvesARelativeModelSheet) {
  const ObjectId sheet = layered_item("ref", {{0, std::vector<uint32_t>(size_t(20) * 10, kPickBlue)}}, 20, 10);
  PictureWindow* w = open_layers("current");
  ASSERT_NE(w, nullptr);
  sheet_page(w, "//ref");
  std::vector<Step> steps = focused();
  steps.push_back(act([&] { level_window_hook_command(level_, kLevelNameEntered); }, 1));
  steps.push_back(act([&] {
    ModelSheetView& v = w->model_sheet;
    ASSERT_EQ(v.sheet, int32_t(sheet));
    EXPECT_EQ(v.width, 20);
    v.zoom = 120;
    model_sheet_fit(w);
    AttributeRecord* head = object_head(object_slot_find(scene_, sheet));
    uint8_t* d = static_cast<uint8_t*>(attribute_find_simple(head->next, 'H', 0, nullptr));
    ASSERT_NE(d, nullptr);
    be16_write(d + 4, 30000);
    model_sheet_render(w);
    EXPECT_EQ(v.aspect, 30000);
    EXPECT_EQ(v.zoom, 0) << "a new shape shows the whole sheet";
    EXPECT_EQ(v.window[2] - v.window[0], 20);
  }, 1));
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace
