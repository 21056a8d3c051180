// The level window's item strip in the started program: ranges made with a click and a
// shift-click become the pending list of a content, a range holding an item of another kind is
// refused, "Select same prefixes" stops at other names and kinds, the context menu greys the
// key-mark entries that would change nothing, and "Delete items" asks first and then takes the
// items out of the scene with their cells.
#include "tests/windows/level/scene_window_fixture.h"

#include <map>
#include <set>

#include "tests/windows/level/thumbnail_support.h"

#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_files.h"
#include "gui/input_task.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/level_window.h"
#include "windows/level/sound_preview.h"
#include "windows/level/sound_tip.h"
#include "windows/level/picture_tip.h"
#include "player/playback_counter.h"
#include "foundation/byte_order.h"
#include "image/palette_chunk.h"
#include "camera/column_layer.h"
#include "compositor/compositor_context.h"
#include "gui/theme.h"
#include "gui/window_paint.h"
#include "player/layer_rows.h"
#include "player/picture_io.h"
#include "scene/attribute_chain.h"
#include "scene/framebuffer_module.h"

namespace {

constexpr uint32_t kStripAskDelete = 0x2000C4, kStripDiffItems = 0x1000C2;

class LevelStripTest : public SceneWindowFixture {
 protected:
  LevelStripTest() : SceneWindowFixture("strips") {}
  void SetUp() override {
    SceneWindowFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    SceneEntry* entry = scene_register_in(movie_, "shot", {"x"});
    ASSERT_NE(entry, nullptr);
    scene_ = scene_load_registered(entry, movie_, kLoadNormal);
    ASSERT_NE(scene_, nullptr);
    xsheet_ = scene_->xsheets;
    PathContext root = path_context_root(scene_);
    const struct {
      const char* name;
      uint8_t kind;
    } items[] = {{"walk", 'P'},    {"walk1", 'P'}, {"walk10", 'P'}, {"walk2", 'P'},
                 {"walk-a", 'P'},  {"walking", 'P'}, {"wind", 'S'}, {"zz_dir", 'D'}};
    for (const auto& item : items) {
      AttributeRecord* head = object_create_at_path(item.name, &root, item.kind, 0);
      ASSERT_NE(head, nullptr) << item.name;
      ids_[item.name] = head->size & ~kIdModifierMask;
    }
    level_ = static_cast<LevelWindow*>(std::calloc(1, sizeof(LevelWindow)));
    level_->strip_width = 260;
    level_->pane_height = -1;
    level_->window.width = 900;
    level_->window.height = 700;
    ASSERT_EQ(level_window_open(level_, nullptr, nullptr, xsheet_, scene_, ids_["walk"],
                                kLevelModeChoose, 1, 0),
              STATUS_OK);
    ASSERT_EQ(level_->mode, kLevelModePicture);
    ASSERT_TRUE(level_->flags & kLevelStripSelects);
  }
  void TearDown() override {
    level_window_close_if_open(level_, 0);
    std::free(level_);
    level_ = nullptr;
    if (scene_) scene_release(scene_);
    SceneWindowFixture::TearDown();
  }
  void script_ending() override {
    if (level_) level_window_close_if_open(level_, 0);
  }
  using SceneWindowFixture::xid;
  Window xid() const { return level_->window.platform.x_window; }

  // The strip's rows by name, in list order.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (NameNode* n = level_->strip_head; n; n = n->next) out.push_back(n->name ? n->name : "");
    return out;
  }
  uint32_t row_of(const std::string& name) const {
    const std::vector<std::string> r = rows();
    const auto it = std::find(r.begin(), r.end(), name);
    EXPECT_NE(it, r.end()) << name;
    return uint32_t(it - r.begin());
  }
  int row_y(uint32_t row) const {
    const ListGadget& s = level_->item_strip;
    return s.view.y1 + int(row - s.top_row) * s.row_height + s.row_height / 2 - s.top_offset;
  }
  int strip_x() const { return level_->item_strip.view.x1 + 20; }
  void click_row(uint32_t row, bool shift) {
    xtest_move_to(observer_, xid(), strip_x(), row_y(row));
    KeyCode s = XKeysymToKeycode(observer_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(observer_, s, True, CurrentTime);
    button(true);
    button(false);
    if (shift) XTestFakeKeyEvent(observer_, s, False, CurrentTime);
    XFlush(observer_);
  }
  // How many pixels of each colour (0xRRGGBB) a strip row shows on screen.
  std::map<uint32_t, int> row_pixel_counts(uint32_t row) const {
    XSync(g_display.main.display, False);
    const ListGadget& s = level_->item_strip;
    const int top = s.view.y1 + int(row - s.top_row) * s.row_height - s.top_offset;
    XImage* image = XGetImage(observer_, xid(), s.view.x1, top, unsigned(s.view.x2 - s.view.x1),
                              unsigned(s.row_height), AllPlanes, ZPixmap);
    std::map<uint32_t, int> counts;
    if (!image) return counts;
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) ++counts[uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF];
    XDestroyImage(image);
    return counts;
  }
  // Clicks the Thumbnails box with the pointer.
  void thumbnails_click() {
    const CheckBoxGadget& c = level_->thumbnails_control;
    xtest_move_to(observer_, xid(), c.gadget.box.rect.x1 + c.box_x0 + 2,
                  (c.gadget.box.rect.y1 + c.gadget.box.rect.y2) / 2);
    button(true);
    button(false);
  }
  // Paints the named row as the pointer resting on it does; true once its picture tip is up.
  bool tip_painted(const char* name) {
    ListRowDrawer* drawer = level_->item_strip.row_drawer;
    for (NameNode* n = level_->strip_head; n; n = n->next)
      if (std::strcmp(n->name, name) == 0) drawer->entry = n;
    drawer->mode = 32;
    drawer->x = strip_x();
    drawer->y = row_y(row_of(name));
    drawer->paint(drawer);
    return level_->window.overlay_painter == picture_tip_draw;
  }
  std::vector<Step> activate_strip() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }
  std::vector<ObjectId> pending() const {
    std::vector<ObjectId> out;
    if (!level_->pending_list) return out;
    for (const uint32_t* p = level_->pending_list; *p; ++p) out.push_back(*p);
    return out;
  }

  SceneRecord* scene_ = nullptr;
  XsheetRecord* xsheet_ = nullptr;
  std::map<std::string, ObjectId> ids_;
  LevelWindow* level_ = nullptr;
};

// A click and a shift-click with the real pointer make a range of three pictures: the content
// gets the first of them at once and the others one by one from the pending list.
TEST_F(LevelStripTest, ClickAndShiftClickMakeThePendingListOfTheRange) {
  const std::vector<std::string> r = rows();
  ASSERT_EQ(r.size(), 8u);
  // Three neighbouring pictures of the strip.
  uint32_t first = 0;
  while (first + 2 < r.size() &&
         !(ids_.count(r[first]) && r[first] != "wind" && r[first + 1] != "wind" &&
           r[first + 2] != "wind" && r[first + 2] != "zz_dir")) {
    ++first;
  }
  std::vector<Step> steps = activate_strip();
  steps.push_back({[&] {
    click_row(first, false);
    return true;
  }, 10});
  steps.push_back({[&] { return level_->current_item == ids_[r[first]]; }, 5});
  steps.push_back({[&] {
    click_row(first + 2, true);
    return true;
  }, 10});
  steps.push_back({[&] { return level_->pending_list != nullptr; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(level_->selection_first, first);
    EXPECT_EQ(level_->selection_end, first + 3);
    EXPECT_EQ(level_->anchor_item, ids_[r[first]]) << "the first item is handed out at once";
    EXPECT_EQ(pending(), (std::vector<ObjectId>{ids_[r[first]], ids_[r[first + 1]], ids_[r[first + 2]]}));
    EXPECT_STREQ(level_->item_name, r[first].c_str()) << "the content shows the first item";
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "level_strip_range"), 0);
    EXPECT_EQ(level_window_next_pending_item(level_), STATUS_OK);
    EXPECT_EQ(level_->anchor_item, ids_[r[first + 1]]);
    EXPECT_EQ(level_window_next_pending_item(level_), STATUS_OK);
    EXPECT_EQ(level_->anchor_item, ids_[r[first + 2]]);
    EXPECT_EQ(level_window_next_pending_item(level_), STATUS_FAILED);
    EXPECT_EQ(level_->anchor_item, 0u);
    EXPECT_EQ(level_->pending_list, nullptr) << "a used-up list is freed";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// Ranges as a table: only items of the mode's kind make a list; the sound among the pictures
// collapses the range and tells the user once; no range is no list.
TEST_F(LevelStripTest, APendingListHoldsOnlyItemsOfTheModesKind) {
  const uint32_t sound = row_of("wind");
  const uint32_t picture = row_of("walk");
  const struct {
    uint32_t first, end;
    Status status;
    size_t listed;
    bool told;
  } cases[] = {
      {picture, picture, STATUS_FAILED, 0, false},
      {picture, picture + 1, STATUS_OK, 1, false},
      {sound > 0 ? sound - 1 : 0, sound + 1, STATUS_DAMAGED, 0, true},
  };
  for (const auto& c : cases) {
    messages_clear();
    level_->selection_first = c.first;
    level_->selection_end = c.end;
    EXPECT_EQ(level_window_pending_build(level_), c.status) << c.first << ".." << c.end;
    EXPECT_EQ(pending().size(), c.listed) << c.first << ".." << c.end;
    const bool told = !seen_messages().empty() && seen_messages()[0].text_id == kStripDiffItems;
    EXPECT_EQ(told, c.told) << c.first << ".." << c.end;
    if (c.status == STATUS_DAMAGED) {
      EXPECT_EQ(level_->selection_first, level_->selection_end) << "the range collapsed";
      EXPECT_EQ(level_->anchor_item, 0u);
    }
  }
  level_window_pending_clear(level_);
  EXPECT_EQ(level_->pending_list, nullptr);
  level_->mode = kLevelModeMover;
  level_->selection_first = picture;
  level_->selection_end = picture + 2;
  EXPECT_EQ(level_window_pending_build(level_), STATUS_FAILED) << "movers make no list";
  level_->mode = kLevelModePicture;
}

// "Select same prefixes" from walk10: the rows around it whose names are walk followed by a
// digit, '-' or nothing, up to walking or an item of another kind.
TEST_F(LevelStripTest, SamePrefixesStopAtOtherNamesAndKinds) {
  const std::vector<std::string> r = rows();
  const uint32_t row = row_of("walk10");
  uint32_t first = 0, end = 0;
  level_strip_prefix_range(level_, row, 'P', &first, &end);
  auto continues = [](const std::string& n) {
    return n.rfind("walk", 0) == 0 &&
           (n.size() == 4 || n[4] == '-' || std::isdigit(uint8_t(n[4])));
  };
  for (uint32_t i = 0; i < r.size(); ++i) {
    const bool inside = i >= first && i < end;
    EXPECT_EQ(inside, continues(r[i]) && r[i] != "walking") << r[i];
  }
  // The run is contiguous and ends before walking (or the end of the rows).
  EXPECT_EQ(end - first, 5u);
  // Asked as a sound, walk10's neighbours end the run at once.
  level_strip_prefix_range(level_, row, 'S', &first, &end);
  EXPECT_EQ(first, row);
  EXPECT_EQ(end, row + 1);
  // Through the menu answer the range becomes the pending list.
  level_->strip_list_value.choice = row;
  level_strip_menu_answer(level_, 5);
  EXPECT_EQ(level_->selection_end - level_->selection_first, 5u);
  EXPECT_EQ(pending().size(), 5u);
}

// The greyed entries: the disable mask by mode, flag and range, with the key-mark entries
// greyed only when they would change nothing for every inspected row.
TEST_F(LevelStripTest, TheMenuGreysEntriesThatWouldChangeNothing) {
  const uint32_t walk = row_of("walk"), dir = row_of("zz_dir");
  AttributeRecord* marked = object_head(object_slot_find(scene_, ids_["walk"]));
  const uint32_t n = uint32_t(rows().size());
  const struct {
    int32_t mode;
    bool selects;
    uint32_t first, end, current;
    bool mark_first;
    uint32_t mask;
  } cases[] = {
      {kLevelModePicture, false, 0, 0, walk, false, 115 & ~1u},
      {kLevelModePicture, true, 0, 0, walk, false, 19 & ~1u},
      {kLevelModePicture, true, 0, 0, walk, true, 19 & ~2u},
      {kLevelModePicture, true, walk, walk + 2, walk, true, 0},
      {kLevelModePicture, true, 0, n, walk, false, 99 & ~1u},
      {kLevelModeSound, true, 0, 0, walk, false, 3 & ~1u},
      {kLevelModePicture, true, 0, 0, dir, false, 19 | 8},
  };
  for (const auto& c : cases) {
    level_->mode = c.mode;
    level_->flags = c.selects ? (level_->flags | kLevelStripSelects) : (level_->flags & ~kLevelStripSelects);
    level_->selection_first = c.first;
    level_->selection_end = c.end;
    level_->strip_list_value.choice = c.current;
    object_mark_set(marked, c.mark_first ? 1 : 0);
    EXPECT_EQ(level_strip_menu_mask(level_), c.mask)
        << "mode " << c.mode << " range " << c.first << ".." << c.end << " mark " << c.mark_first;
  }
  level_->mode = kLevelModePicture;
  level_->flags |= kLevelStripSelects;
  level_->selection_first = level_->selection_end = 0;
  // The key-mark entries through the menu answer: set, then clear.
  level_->strip_list_value.choice = walk;
  level_strip_menu_answer(level_, 1);
  EXPECT_EQ(object_mark_get(marked) & 1, 0);
  level_strip_menu_answer(level_, 0);
  EXPECT_EQ(object_mark_get(marked), 0x81);
  level_strip_menu_answer(level_, 2);
  EXPECT_EQ(object_mark_get(marked) & 1, 0);
}

// The context menu opened with the right button over a range and "Delete items" chosen: the
// question comes first; "Delete" takes both items out of the scene, with their cells.
TEST_F(LevelStripTest, DeleteItemsFromTheContextMenuAsksThenClearsTheCells) {
  const uint32_t first = row_of("walk1");
  const std::string second_name = rows()[first + 1];
  const ObjectId a = ids_["walk1"], b = ids_[second_name];
  // Cells in the first level show both items.
  ASSERT_TRUE(xsheet_->levels && xsheet_->levels->column) << "the scene's x-sheet has a level";
  ExposureColumn* column = xsheet_->levels->column;
  ColumnCursor cursor{};
  column_cursor_init(&cursor, column, 0);
  const ExposureRun runs[] = {{2, a}, {2, b}};
  ASSERT_EQ(column_insert_runs_raw(&cursor, runs, 2), STATUS_OK);
  MessageRequest* question = nullptr;
  std::vector<Step> steps = activate_strip();
  steps.push_back({[&] {
    click_row(first, false);
    return true;
  }, 10});
  steps.push_back({[&] {
    click_row(first + 1, true);
    return true;
  }, 10});
  steps.push_back({[&] { return level_->selection_end == first + 2; }, 5});
  for (Step& s : context_menu_choose(
           xid(),
           [&](int* x, int* y) {
             *x = strip_x();
             *y = row_y(first);
           },
           level_->strip_menu, 3)) {
    steps.push_back(s);
  }
  steps.push_back({[&] { return (question = question_open(kStripAskDelete)) != nullptr; }, 5});
  steps.push_back({[&] {
    EXPECT_STREQ(level_->context_entries[3], "Delete items");
    EXPECT_NE(object_slot_find(scene_, a), nullptr) << "nothing is deleted before the answer";
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "level_strip_menu"), 0);
    answer_question(question, 1);
    EXPECT_EQ(object_slot_find(scene_, a), nullptr);
    EXPECT_EQ(object_slot_find(scene_, b), nullptr);
    EXPECT_EQ(rows().size(), 6u) << "the strip lists what is left";
    for (uint32_t frame = 0; frame < 4; ++frame) {
      column_cursor_init(&cursor, column, frame);
      const ExposureRun* run = column_cursor_run(&cursor);
      EXPECT_EQ(run ? run->code & 0xFFFFF000u : 0u, 0u) << "frame " << frame;
    }
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_NE(question, nullptr);
}

// A cancelled question deletes nothing; folders are never deleted.
TEST_F(LevelStripTest, CancelKeepsTheItemsAndFoldersAreSkipped) {
  const ObjectId dir = ids_["zz_dir"], walk = ids_["walk"];
  const ObjectId both[] = {dir, walk};
  EXPECT_EQ(level_strip_items_delete(level_, both, 2), 1u);
  EXPECT_NE(object_slot_find(scene_, dir), nullptr);
  EXPECT_EQ(object_slot_find(scene_, walk), nullptr);
  level_->strip_list_value.choice = row_of("wind");
  level_->selection_first = level_->selection_end = 0;
  level_strip_menu_answer(level_, 3);
  MessageRequest* q = question_open(kStripAskDelete);
  ASSERT_NE(q, nullptr);
  answer_question(q, 2);
  EXPECT_NE(object_slot_find(scene_, ids_["wind"]), nullptr);
}

// Effect tips: the ramp's linear and eased values at a position, for rising, falling and flat
// ramps, and the names of the effect codes.
class ItemTipTexts : public ProgramFixture {};

TEST_F(ItemTipTexts, EffectRampValuesAndNames) {
  const struct {
    int32_t s, e, p, n, v, w;
  } ramps[] = {
      {0, 100, 5, 10, 50, 50}, {0, 100, 2, 10, 20, 8},  {0, 100, 8, 10, 80, 92},
      {100, 0, 2, 10, 80, 92}, {100, 0, 8, 10, 20, 8},  {70, 70, 3, 9, 70, 70},
      {0, 255, 10, 10, 255, 255},
  };
  for (const auto& r : ramps) {
    int32_t v = -1, w = -1;
    effect_ramp_values(r.s, r.e, r.p, r.n, &v, &w);
    EXPECT_EQ(v, r.v) << r.s << "->" << r.e << " at " << r.p << "/" << r.n;
    EXPECT_EQ(w, r.w) << r.s << "->" << r.e << " at " << r.p << "/" << r.n;
  }
  const struct {
    uint32_t code;
    int32_t position, length;
    const char* text;
  } tips[] = {
      {0x40006400u, 5, 10, "Fade (50/50)"},
      {0x59000000u, 0, 0, "Hue cut point"},
      {0x5F000003u, 4, 8, "Alpha from RGB"},
      {0x5F00000Au, 0, 0, ""},
      {0x5A000000u, 0, 0, ""},
      {0x00000005u, 0, 0, ""},
      {0xC1000A00u, 1, 2, "Unfocus (5/5)"},
      {0x4B000000u, 0, 0, "Saturation"},
      {0x58000000u, 0, 0, "Hue"},
      {0x46000000u, 0, 0, "Alpha weight"},
      {0x5FAB0009u, 0, 0, "Render the group to file"},
      {0x5F000001u, 0, 0, "Quick unfocus"},
  };
  for (const auto& t : tips) {
    char text[100];
    effect_tip_text(t.code, t.position, t.length, text, sizeof text);
    EXPECT_STREQ(text, t.text) << std::hex << t.code;
  }
  // Every effect kind and every effect tag has a name of its own.
  std::set<std::string> names;
  for (uint32_t top = 0x40; top <= 0x59; ++top) names.insert(effect_name(0x40000000u | top << 24) ?: "");
  for (uint32_t low = 1; low <= 9; ++low) names.insert(effect_name(0x5F000000u | low) ?: "");
  EXPECT_EQ(names.size(), 35u);
  EXPECT_EQ(names.count(""), 0u);
}

// The tip of a picture row of the strip is the picture's size; a reduced proxy header gives the
// full picture's size; a sound has none.
TEST_F(LevelStripTest, APictureRowsTipIsItsSize) {
  struct Header {
    const char* name;
    uint32_t size;
    uint32_t width, height;
  };
  for (const Header& h : {Header{"walk", 24, 64, 48}, Header{"walk1", 164, 640, 480}}) {
    AttributeRecord* head = object_head(object_slot_find(scene_, ids_[h.name]));
    AttributeRecord* header = attribute_add(&head->next, h.size);
    header->tag = 'H';
    uint8_t* d = attribute_data(header);
    std::memset(d, 0, h.size);
    const uint32_t at = h.size > 163 ? 160 : 0;
    if (h.size > 163) {
      d[6] = 0x40;
      d[0] = 0;
      d[1] = 32;
      d[2] = 0;
      d[3] = 24;
    }
    d[at] = uint8_t(h.width >> 8);
    d[at + 1] = uint8_t(h.width);
    d[at + 2] = uint8_t(h.height >> 8);
    d[at + 3] = uint8_t(h.height);
  }
  char text[100];
  item_tip_text(scene_, ids_["walk1"], 0, text, sizeof text);
  EXPECT_STREQ(text, "640x480");
  item_tip_text(scene_, ids_["wind"], 0, text, sizeof text);
  EXPECT_STREQ(text, "") << "a sound has no size";
  ASSERT_EQ(level_->item_strip.row_drawer, &level_->strip_drawer);
  gui_tips_option_set(1);
  // The list asks its drawer for the tip of the row under the pointer (mode 32).
  ListRowDrawer* drawer = level_->item_strip.row_drawer;
  for (NameNode* n = level_->strip_head; n; n = n->next) {
    if (std::strcmp(n->name, "walk") == 0) drawer->entry = n;
  }
  drawer->mode = 32;
  drawer->x = strip_x();
  drawer->y = row_y(row_of("walk"));
  EXPECT_EQ(drawer->paint(drawer), -1);
  EXPECT_STREQ(level_->strip_binding.tip_text, "64x48");
  // A picture's tip carries its preview: the painter is the picture tip's, the item kept.
  EXPECT_EQ(level_->window.overlay_painter, picture_tip_draw);
  EXPECT_EQ(uint32_t(level_->strip_binding.tip_item), ids_["walk"]);
  EXPECT_TRUE(level_->window.flags & WINDOW_OVERLAY);
  std::vector<Step> steps = activate_strip();
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "level_strip_tip"), 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// The previous and next keys: nothing at the first and last rows; from a single row they make a
// two-row range, and going on from the range's end grows it while going back shrinks it.
TEST_F(LevelStripTest, PreviousAndNextGrowAndShrinkTheRange) {
  const uint32_t last = uint32_t(rows().size()) - 1;
  auto step = [&](uint32_t command) {
    MessageRecord m{};
    m.target = &level_->window;
    m.code = MSG_CHANGED;
    level_strip_step(level_, &m, command);
  };
  const struct {
    uint32_t start, command;
    uint32_t first, end, current;
  } cases[] = {
      {0, 57, 0, 0, 0},              // previous at row 0: nothing
      {last, 58, 0, 0, last},        // next at the last row: nothing
      {1, 58, 1, 3, 2},              // next from a single row: two rows
      {1, 57, 0, 2, 0},              // previous from a single row
  };
  for (const auto& c : cases) {
    level_->selection_first = level_->selection_end = 0;
    level_->strip_list_value.choice = c.start;
    step(c.command);
    EXPECT_EQ(level_->selection_first, c.first) << c.start << " " << c.command;
    EXPECT_EQ(level_->selection_end, c.end) << c.start << " " << c.command;
    EXPECT_EQ(level_->strip_list_value.choice, c.current) << c.start << " " << c.command;
  }
  // From rows 1..2 with row 2 current: next grows the range to row 3, previous takes it back.
  // From rows 0..1 with row 0 current: next makes the range start at row 1.
  step(58);
  EXPECT_EQ(level_->selection_first, 1u);
  EXPECT_EQ(level_->selection_end, 2u);
  level_->selection_first = 1;
  level_->selection_end = 3;
  level_->strip_list_value.choice = 2;
  step(58);
  EXPECT_EQ(level_->selection_end, 4u);
  EXPECT_EQ(level_->strip_list_value.choice, 3u);
  step(57);
  EXPECT_EQ(level_->selection_first, 1u);
  EXPECT_EQ(level_->selection_end, 3u);
}

// A folder row opens only on the release of a double activation; a single one leaves the strip.
TEST_F(LevelStripTest, ADoubleActivationOpensAFolder) {
  const uint32_t dir = row_of("zz_dir");
  PathContext root = path_context_root(scene_);
  ObjectSlot* folder = object_slot_find(scene_, ids_["zz_dir"]);
  PathContext inside = root;
  path_context_enter(folder, &inside);
  ASSERT_NE(object_create_at_path("inner", &inside, 'P', 0), nullptr);
  for (uint32_t flags : {uint32_t(MESSAGE_LEFT_BUTTON | MESSAGE_RELEASE),
                         uint32_t(MESSAGE_LEFT_BUTTON | MESSAGE_RELEASE | 0x40000)}) {
    MessageRecord m{};
    m.target = &level_->window;
    m.code = MSG_CHANGED;
    m.flags = flags;
    payload_put_u32(&m, kLevelStrip, 0);
    payload_put_u32(&m, dir, 4);
    level_strip_activated(level_, &m);
    const bool opened = (flags & 0x40000) != 0;
    EXPECT_EQ(rows() == std::vector<std::string>{"inner"}, opened) << std::hex << flags;
  }
  EXPECT_STREQ(level_->path_text, "/zz_dir/");
  // Selecting an item by id shows its folder: the root for a root item, the folder for one in it.
  level_window_select_item(level_, 1, ids_["walk2"]);
  EXPECT_EQ(rows().size(), 8u);
  EXPECT_EQ(level_->current_item, ids_["walk2"]);
  ObjectId inner_id = 0;
  for (NameNode* n = object_slot_find(scene_, ids_["zz_dir"])->children; n; n = n->next) {
    inner_id = object_id_of(object_slot_of(n));
  }
  level_window_select_item(level_, 1, inner_id);
  EXPECT_EQ(rows(), std::vector<std::string>{"inner"});
  EXPECT_EQ(level_->current_item, inner_id);
}

}  // namespace

// A sound row's tip, asked for by resting the real pointer on the row: it gives the sound's
// length and rate and plays the sound while it is up; taking the tip down stops the sound.
TEST_F(LevelStripTest, ASoundRowsTipPlaysTheSoundWhileItIsUp) {
  AttributeRecord* head = object_head(object_slot_find(scene_, ids_["wind"]));
  AttributeRecord* header = attribute_add(&head->next, 16);
  header->tag = 'H';
  uint8_t* d = attribute_data(header);
  std::memset(d, 0, 16);
  be32_write(d, 22050);
  be32_write(d + 8, 22050 * 4);
  d[15] = 2;
  gui_tips_option_set(1);
  ASSERT_EQ(playback_busy(0), STATUS_OK);
  std::vector<Step> steps = activate_strip();
  steps.push_back({[&] {
    xtest_move_to(observer_, xid(), strip_x(), row_y(row_of("wind")));
    return true;
  }});
  steps.push_back({[&] { return level_->strip_binding.tip_text[0] != 0; }, 2});
  steps.push_back({[&] {
    EXPECT_STREQ(level_->strip_binding.tip_text, "Music 100 frames, 22050 Hz");
    EXPECT_TRUE(sound_preview_state()->flags & kPreviewPlaying);
    EXPECT_EQ(level_->window.overlay_painter, sound_tip_handler);
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "level_strip_sound_tip"), 0);
    // The pointer moves off the strip: the tip goes down and the sound stops.
    xtest_move_to(observer_, xid(), level_->window.width - 5, level_->window.height - 40);
    return true;
  }});
  steps.push_back({[&] { return !(sound_preview_state()->flags & kPreviewPlaying); }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_FALSE(level_->window.flags & WINDOW_OVERLAY);
  sound_preview_stop();
}

namespace {

// Gives an item a picture header of a size.
void picture_header_add(SceneRecord* scene, ObjectId id, uint32_t width, uint32_t height) {
  AttributeRecord* head = object_head(object_slot_find(scene, id));
  AttributeRecord* header = attribute_add(&head->next, 24);
  header->tag = 'H';
  uint8_t* d = attribute_data(header);
  std::memset(d, 0, 24);
  d[0] = uint8_t(width >> 8);
  d[1] = uint8_t(width);
  d[2] = uint8_t(height >> 8);
  d[3] = uint8_t(height);
  d[4] = 0x80;  // as wide as high
}

void level_colour_add(void* data, uint32_t rgb) {
  auto* d = static_cast<uint8_t*>(data);
  d[4] = uint8_t(rgb >> 16);
  d[5] = uint8_t(rgb >> 8);
  d[6] = uint8_t(rgb);
}

}  // namespace

// A pane tip's preview is finished by its column's kind: kinds drawn in the column's colour get
// their channels narrowed to it (white becomes the colour) and go over the background, black or
// white; line kinds turn every visible pixel black or white over the other.
TEST(PaneTipFinish, ColumnKindsChooseColourAndBackground) {
  constexpr uint32_t kGrey = 0xFF808080u, kGreen = 0xFF00FF00u, kChecker = kPictureIoNoBackground;
  const struct {
    uint32_t kind, colour, background;
    uint32_t out[3];  // from transparent, opaque red, opaque white
  } cases[] = {
      {0, kGreen, kGrey, {kGrey, 0xFF000000u, kGreen}},
      {9, 0xFFFFFFFFu, kGrey, {kGrey, 0xFFFF0000u, 0xFFFFFFFFu}},
      {7, kGreen, kGrey, {0xFF000000u, 0xFF000000u, kGreen}},
      {8, kGreen, kGrey, {0xFFFFFFFFu, 0xFF000000u, kGreen}},
      {4, 0xFFFFFFFFu, kGrey, {kGrey, 0xFF000000u, 0xFF000000u}},
      {2, kGreen, kGrey, {0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu}},
      {13, kGreen, kGrey, {0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu}},
      {1, kGreen, kGrey, {0xFFFFFFFFu, 0xFF000000u, 0xFF000000u}},
      {25, kGreen, kGrey, {0xFFFFFFFFu, 0xFF000000u, 0xFF000000u}},
      {16, 0xFFFFFFFFu, kChecker, {0xFF404040u, 0xFFFF0000u, 0xFFFFFFFFu}},
      {16, 0xFFFFFFFFu, 0, {0u, 0xFFFF0000u, 0xFFFFFFFFu}},
  };
  for (const auto& c : cases) {
    uint32_t pixels[3] = {0u, 0xFFFF0000u, 0xFFFFFFFFu};
    pane_tip_finish(pixels, 3, 1, c.kind, c.colour, c.background);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(pixels[i], c.out[i]) << "kind " << c.kind << " pixel " << i << std::hex << " got " << pixels[i];
  }
}

// The level colour comes from the column, else the x-sheet, else the scene; white without one.
TEST_F(LevelStripTest, TheLevelColourIsInheritedFromTheXsheetAndTheScene) {
  ColumnEntry* column = xsheet_->levels;
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(item_list_level_colour(column, xsheet_, scene_), 0xFFFFFFFFu);
  level_colour_add(scene_attribute_add(scene_, 7, 'P', 100), 0x102030);
  EXPECT_EQ(item_list_level_colour(column, xsheet_, scene_), 0xFF102030u);
  level_colour_add(xsheet_attribute_add(xsheet_, 7, 'P', 100), 0x405060);
  EXPECT_EQ(item_list_level_colour(column, xsheet_, scene_), 0xFF405060u);
  EXPECT_EQ(item_list_level_colour(nullptr, nullptr, scene_), 0xFF102030u);
  level_colour_add(level_attribute_add(column, 7, 'P', 100), 0x708090);
  EXPECT_EQ(item_list_level_colour(column, xsheet_, scene_), 0xFF708090u);
}

// A picture of a vector level shows its size as a plain tip; other levels show the preview.
TEST_F(LevelStripTest, VectorLevelsShowThePictureSizeWithoutAPreview) {
  picture_header_add(scene_, ids_["walk"], 64, 48);
  ColumnEntry* column = xsheet_->levels;
  ASSERT_NE(column, nullptr);
  level_->column = column;
  ListRowDrawer* drawer = level_->item_strip.row_drawer;
  for (uint8_t kind : {0, 9, 11, 15, 16, 17, 18, 19, 20}) {
    column->settings[6] = kind;
    // Taking the last tip down repaints the rows through the drawer.
    window_overlay_remove(&level_->window);
    for (NameNode* n = level_->strip_head; n; n = n->next)
      if (std::strcmp(n->name, "walk") == 0) drawer->entry = n;
    level_->strip_binding.tip_item = 0;
    drawer->mode = 32;
    drawer->x = strip_x();
    drawer->y = row_y(row_of("walk"));
    drawer->paint(drawer);
    const bool vector = kind == 9 || kind == 11 || kind == 15 || (kind >= 17 && kind <= 19);
    EXPECT_STREQ(level_->strip_binding.tip_text, "64x48") << int(kind);
    EXPECT_TRUE(level_->window.flags & WINDOW_OVERLAY) << int(kind);
    EXPECT_EQ(level_->window.overlay_painter == picture_tip_draw, !vector) << int(kind);
    EXPECT_EQ(level_->strip_binding.tip_item != 0, !vector) << int(kind);
  }
  level_->column = nullptr;
}

// The layer list of a player, bound through the installed hook when its rows are attached,
// explains each row: its item (with the layer's column as the tip's column), a blank cell, an
// effect at its place in the run, the overlay and scene rows; a list marked for it explains
// itself on every row.
TEST_F(LevelStripTest, LayerRowsExplainTheirItemsEffectsAndOverlays) {
  picture_header_add(scene_, ids_["walk"], 64, 48);
  ColumnEntry* level = xsheet_->levels;
  ASSERT_NE(level, nullptr);
  static ColumnLayer picture{}, blank{}, effect{}, other{};
  for (ColumnLayer* l : {&picture, &blank, &effect, &other}) l->level = level;
  picture.cell_code = ids_["walk"];
  blank.cell_code = 0;
  effect.cell_code = 0x40006400u;
  effect.run_offset = 5;
  effect.run_length = 10;
  other.cell_code = 5;
  ObjectSlot* mover = object_slot_find(scene_, ids_["walk1"]);
  const LayerRowItem rows[] = {
      {nullptr, &picture, 0, 0, 0},
      {nullptr, &blank, 0, 0, 0},
      {nullptr, &effect, 0, 0, 0},
      {nullptr, &other, 0, 0, 0},
      {nullptr, nullptr, kLayerRowSceneLabel, 0, 0},
      {nullptr, nullptr, kLayerRowMoverOverlay, 0, 0, nullptr, mover},
      {nullptr, nullptr, kLayerRowMoverOverlay, 0, 0},
      {nullptr, nullptr, 0, 0, 0},
  };
  const char* const expected[] = {"64x48", "Blank cell", "Fade (50/50)", "",
                                  "The scene", "Mover overlay:", "Independent mover overlay",
                                  "Picture overlay:"};
  layer_list_tips_install();
  static LayerRowAttachment attachment{};
  ListGadget* list = &level_->item_strip;
  layer_list_rows_attach(&attachment, list, rows, 8, 0);
  EXPECT_EQ(attachment.tip, layer_list_row_tip) << "attaching rows binds their tips";
  EXPECT_EQ(list->gadget.tip_text, 0xFFFFFFFFu) << "asked for after the tip delay";
  auto* binding = static_cast<ItemListBinding*>(attachment.tip_data);
  ASSERT_NE(binding, nullptr);
  auto ask = [&](uint32_t row) {
    window_overlay_remove(&level_->window);
    binding->tip_text[0] = 0;
    list->cached_index = row;
    ListRowDrawer* d = &attachment.drawer;
    d->mode = 32;
    d->entry = "row";
    d->x = 40;
    d->y = 40;
    return d->paint(d);
  };
  for (uint32_t row = 0; row < 8; ++row) {
    EXPECT_EQ(ask(row), -1);
    EXPECT_STREQ(binding->tip_text, expected[row]) << "row " << row;
    EXPECT_EQ((level_->window.flags & WINDOW_OVERLAY) != 0, expected[row][0] != 0) << "row " << row;
    if (row == 0) {
      EXPECT_EQ(level_->window.overlay_painter, picture_tip_draw);
      EXPECT_EQ(binding->tip_column, level);
      EXPECT_EQ(binding->flags & (kBindingTipColumn | kBindingPaneTip), kBindingTipColumn | kBindingPaneTip);
      EXPECT_EQ(binding->scene, scene_);
      XSync(g_display.main.display, False);
    }
  }
  attachment.list_flags |= kLayerListLevelsTip;
  EXPECT_EQ(ask(1), -1);
  EXPECT_STREQ(binding->tip_text, "The levels of the frame");
  window_overlay_remove(&level_->window);
  layer_list_rows_attach(&attachment, nullptr, nullptr, 0, 0);
  level_strip_rows_install(level_);
}

// The Thumbnails box, ticked with the real pointer, turns the strip's rows into thumbnail rows:
// taller rows and a picture's thumbnail drawn in its row, where plain rows show none.
TEST_F(LevelStripTest, TheThumbnailsBoxShowsPicturesInTheirRows) {
  ASSERT_TRUE(level_->thumbnails_exist);
  ASSERT_EQ(init_fb(), STATUS_OK);  // the pictures are shown through the pixel-map pool
  solid_picture(scene_, "walk0", 0xFFFF0000u);
  level_strip_reload(level_);
  const int32_t plain_height = level_->item_strip.row_height;
  auto red_in_row = [&](uint32_t row) { return row_pixel_counts(row)[0xFF0000]; };
  std::vector<Step> steps = activate_strip();
  steps.push_back({[&] {
    EXPECT_EQ(red_in_row(row_of("walk0")), 0) << "plain rows show no picture";
    thumbnails_click();
    return true;
  }});
  steps.push_back({[&] { return (level_->strip_binding.view_mode & 1) != 0; }, 5});
  steps.push_back({[&] { return red_in_row(row_of("walk0")) > 0; }, 5});
  steps.push_back({[&] {
    EXPECT_GT(level_->item_strip.row_height, plain_height);
    const ListGadget& s = level_->item_strip;
    const int32_t cfv = theme_frame_scaled(s.cursor_code);
    EXPECT_EQ(s.row_height, item_list_row_height(level_strip_view_mode(level_), s.gadget.box.rect.x2 - s.gadget.box.rect.x1,
                                                 s.text_height + (cfv ? 2 * cfv : 2)));
    EXPECT_EQ(red_in_row(row_of("walk")), 0) << "a picture without pixels shows none";
    EXPECT_GT(screenshot(xid(), "level_strip_thumbnails"), 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  exit_fb();
}

// With the Paint variant's values the strip's thumbnail rows are composed from the picture's
// sublayers: the hidden sublayer, which covers the whole picture, is left out, the palette
// references of another sublayer show the x-sheet's palette colour and a third shows its own blue.
// The one-picture path would show the grey sublayer over everything.
TEST_F(LevelStripTest, ThumbnailRowsShowThePictureComposedFromItsSublayers) {
  ASSERT_EQ(init_fb(), STATUS_OK);
  const uint32_t colours[] = {0xFF111111, 0xFF00FF00};
  MemHandle handle = 0;
  uint8_t* record = palette_chunk_build(colours, "pal", nullptr, nullptr, &handle, 3, 2);
  ASSERT_NE(record, nullptr);
  reinterpret_cast<AttributeRecord*>(record)->next = xsheet_->attributes;
  xsheet_->attributes = handle;  // the window is open on no level: the x-sheet's palettes serve
  std::vector<uint32_t> left(64 * 64, 0x0000FFFF), right(64 * 64, 0x0000FFFF);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 32; ++x) {
      left[size_t(y * 64 + x)] = 0x00FF0301;  // page 3, index 1
      right[size_t(y * 64 + x + 32)] = 0xFF0000FF;
    }
  sublayer_picture(scene_, "walk0", 64, 64,
                   {{0x40 | 0 << 3, left}, {1 << 3, right}, {2 << 3, std::vector<uint32_t>(64 * 64, 0xFF808080)}});
  ItemListBinding* b = &level_->strip_binding;
  b->fixed_colour = 0xFFFFFFFF;
  b->hidden_layers = 1u << 2;
  b->flags |= kBindingSublayers | kBindingFixedColour;
  level_strip_reload(level_);
  std::map<uint32_t, int> counts;
  std::vector<Step> steps = activate_strip();
  steps.push_back({[&] {
    thumbnails_click();
    return true;
  }});
  steps.push_back({[&] { return (level_->strip_binding.view_mode & 1) != 0; }, 5});
  steps.push_back({[&] {
    counts = row_pixel_counts(row_of("walk0"));
    return counts[0x00FF00] > 0 && counts[0x0000FF] > 0;
  }, 5});
  steps.push_back({[&] {
    EXPECT_GT(screenshot(xid(), "level_strip_composed_thumbnails"), 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_GT(counts[0x00FF00], 20) << "the palette colour of sublayer 0";
  EXPECT_GT(counts[0x0000FF], 20) << "sublayer 1's own colour";
  EXPECT_EQ(counts[0x808080], 0) << "the hidden sublayer is left out";
  exit_fb();
}

// Row heights of the view modes: one base height for plain rows and "s", two and three for "m"
// and "l"; mode 1 follows the list's width between two and eight base heights.
TEST(ItemListRowHeights, ModesAndWidths) {
  const struct {
    uint32_t mode;
    int32_t width, height;
  } cases[] = {{0, 200, 10}, {2, 200, 10}, {3, 200, 10}, {5, 200, 20}, {7, 200, 30},
               {1, 20, 20},  {1, 2000, 80}};
  for (const auto& c : cases)
    EXPECT_EQ(item_list_row_height(c.mode, c.width, 10), c.height) << c.mode << " " << c.width;
}

// A picture row's tip shows the picture itself below its size, in the colour of its pixels.
TEST_F(LevelStripTest, APictureTipShowsThePicture) {
  ASSERT_EQ(init_fb(), STATUS_OK);
  solid_picture(scene_, "walk0", 0xFFFF0000u);
  level_strip_reload(level_);
  int red = 0;
  std::vector<Step> steps = activate_strip();
  steps.push_back({[&] { return tip_painted("walk0"); }});
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    const Rect r = level_->window.overlay_rect;
    XImage* image = XGetImage(observer_, xid(), r.x1, r.y1, unsigned(r.x2 - r.x1), unsigned(r.y2 - r.y1),
                              AllPlanes, ZPixmap);
    red = 0;
    if (image) {
      for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) red += (XGetPixel(image, x, y) & 0xFFFFFF) == 0xFF0000;
      XDestroyImage(image);
    }
    return red > 0;
  }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_STREQ(level_->strip_binding.tip_text, "64x64");
  EXPECT_GT(red, 100) << "the preview holds the picture's pixels";
  exit_fb();
}

// A big picture's tip is painted at once with a white box where its preview goes; the picture
// is decoded in steps while the loop goes round, and the tip is then painted from that decode:
// the preview shows the pixels the preview painted in one go shows.
TEST_F(LevelStripTest, ABigPicturesTipIsDecodedInStepsToThePreviewPaintedAtOnce) {
  ASSERT_EQ(init_fb(), STATUS_OK);
  std::vector<uint32_t> noise(size_t(1600) * 1200);
  uint32_t seed = 12345;
  for (uint32_t& p : noise) {
    seed = seed * 1103515245u + 12345u;
    p = 0xFF000000u | (seed >> 8);
  }
  const ObjectId id = sized_picture(scene_, "walk0", std::move(noise), 1600, 1200, 37449);
  ASSERT_NE(id, 0u);
  level_strip_reload(level_);
  Rect tip{};
  auto grab = [&] {
    XSync(g_display.main.display, False);
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(observer_, xid(), tip.x1, tip.y1, unsigned(tip.x2 - tip.x1),
                              unsigned(tip.y2 - tip.y1), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
  };
  auto colours = [](const std::vector<uint32_t>& pixels) {
    return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
  };
  std::vector<uint32_t> first, stepped, once;
  int passes = 0;
  std::vector<Step> steps = activate_strip();
  steps.push_back({[&] {
    if (!tip_painted("walk0")) return false;
    tip = level_->window.overlay_rect;
    first = grab();
    return true;
  }});
  steps.push_back({[&] {
    ++passes;
    if (level_->window.overlay_painter != picture_tip_draw) return true;
    stepped = grab();
    return colours(stepped) > 1000;
  }});
  // The preview's box is where the stepped tip differs from its first paint; the preview is
  // painted there again in one go.
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  steps.push_back({[&] {
    const int width = tip.x2 - tip.x1;
    x1 = width, y1 = tip.y2 - tip.y1;
    for (size_t i = 0; i < first.size() && i < stepped.size(); ++i) {
      if (first[i] == stepped[i]) continue;
      const int x = int(i) % width, y = int(i) / width;
      x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x + 1), y2 = std::max(y2, y + 1);
    }
    if (x1 >= x2) return true;
    item_picture_show(&level_->strip_binding, &level_->window, object_head(object_slot_find(scene_, id)),
                      tip.x1 + x1, tip.y1 + y1, x2 - x1, y2 - y1, kPreviewHalveByColumn);
    once = grab();
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_FALSE(first.empty());
  EXPECT_LT(colours(first), 500u) << "the tip showed the big picture in the paint that showed it";
  ASSERT_GT(colours(stepped), 1000u) << "the tip never showed the picture";
  EXPECT_GT(passes, 1) << "the loop did not go round while the picture was decoded";
  ASSERT_LT(x1, x2);
  ASSERT_EQ(once.size(), stepped.size());
  const size_t width = size_t(tip.x2 - tip.x1);
  int different = 0;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) different += once[size_t(y) * width + size_t(x)] != stepped[size_t(y) * width + size_t(x)];
  EXPECT_EQ(different, 0) << "of " << (x2 - x1) * (y2 - y1) << " preview pixels";
  exit_fb();
}

// A tip's preview is rendered at twice its size and halved: light-correct for a column with flag
// 0x10 or without a column, plainly otherwise. Black and white stripes one pixel wide show the
// difference: a plain halving gives mid grey, a light-correct one a much lighter grey. The box is
// half the picture's size, so the picture is not resized before it is halved.
TEST_F(LevelStripTest, ATipsPreviewIsHalvedLightCorrectOnlyForColumnsThatAskForIt) {
  ASSERT_EQ(init_fb(), STATUS_OK);
  std::vector<uint32_t> raw(64 * 64);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = (i & 1) ? 0xFFFFFFFFu : 0xFF000000u;
  const ObjectId id = raw_picture(scene_, "stripes", raw);
  ASSERT_NE(id, 0u);
  AttributeRecord* head = object_head(object_slot_find(scene_, id));
  ColumnEntry* column = xsheet_->levels;
  ASSERT_NE(column, nullptr);
  const uint32_t old_flags = column->flags;
  ItemListBinding* b = &level_->strip_binding;
  auto grey_at = [&](bool light_flag) {
    b->column = column;
    b->xsheet = xsheet_;
    b->scene = scene_;
    b->flags = 0;
    column->flags = light_flag ? old_flags | kLevelColumnFlag10 : old_flags & ~kLevelColumnFlag10;
    item_picture_show(b, &level_->window, head, 10, 10, 32, 32, kPreviewHalveByColumn);
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(), 20, 20, 1, 1, AllPlanes, ZPixmap);
    const uint32_t pixel = image ? uint32_t(XGetPixel(image, 0, 0)) & 0xFF : 0;
    if (image) XDestroyImage(image);
    return pixel;
  };
  uint32_t plain = 0, light = 0;
  std::vector<Step> steps = activate_strip();
  steps.push_back({[&] {
    plain = grey_at(false);
    light = grey_at(true);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  column->flags = old_flags;
  EXPECT_NEAR(int(plain), 0x80, 2) << "plain halving averages the values";
  EXPECT_GT(int(light), 0xB0) << "light-correct halving averages the light";
  exit_fb();
}

// Plain rows lead with their item's kind symbol, whatever the kind and whether a picture has
// pixels or not; the key mark fills that square in the highlight colour.
TEST_F(LevelStripTest, PlainRowsLeadWithTheKindSymbol) {
  ASSERT_EQ(level_strip_view_mode(level_), 0u);
  AttributeRecord* keyed = object_head(object_slot_find(scene_, ids_["walk2"]));
  object_mark_set(keyed, 0x81);
  level_strip_reload(level_);
  // The pixels of the row's leading square that differ from the row's background at its right end.
  auto marks_in_row = [&](uint32_t row, uint32_t* fill) {
    const ListGadget& s = level_->item_strip;
    const int top = s.view.y1 + int(row - s.top_row) * s.row_height - s.top_offset;
    const int width = s.row_text_x + s.row_height;
    XImage* lead = XGetImage(observer_, xid(), s.view.x1, top, unsigned(width), unsigned(s.row_height),
                             AllPlanes, ZPixmap);
    XImage* end = XGetImage(observer_, xid(), s.view.x2 - 4, top + s.row_height / 2, 1, 1, AllPlanes, ZPixmap);
    int count = 0;
    if (lead && end) {
      const unsigned long background = XGetPixel(end, 0, 0);
      for (int y = 0; y < lead->height; ++y)
        for (int x = 0; x < lead->width; ++x) count += XGetPixel(lead, x, y) != background;
      *fill = uint32_t(XGetPixel(lead, s.row_text_x + s.row_height / 2 - 1, s.row_height / 2)) & 0xFFFFFF;
    }
    if (lead) XDestroyImage(lead);
    if (end) XDestroyImage(end);
    return count;
  };
  std::vector<Step> steps = activate_strip();
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    const ListGadget& s = level_->item_strip;
    uint32_t fill = 0;
    for (const char* name : {"walk1", "wind", "zz_dir"}) {
      const int count = marks_in_row(row_of(name), &fill);
      EXPECT_GT(count, 3) << name << ": the kind symbol is drawn";
      EXPECT_LT(count, s.row_height * s.row_height) << name << ": a line symbol, not a filled box";
    }
    EXPECT_GT(marks_in_row(row_of("walk2"), &fill), s.row_height * s.row_height / 4) << "the key mark fills the square";
    EXPECT_GT(screenshot(xid(), "level_strip_kind_symbols"), 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}
