// Lists: rows from arrays and chains (also 10,000 of them), keys, the wheel, view mode, marks,
// the scrollbars' units, a list too small for its margins, and what the row drawer is told about
// the hover row, the item under the pointer and tips.
#include "tests/gui/kind_logic_support.h"

#include <string>
#include <vector>

#include "gui/input_task.h"
#include "gui/list_view.h"

namespace {

// A row drawer that keeps every question it is asked; hit tests answer the point's x / 10.
struct Asked {
  uint32_t mode;
  int32_t x, y;
  std::string text;
  bool has_entry;
};

struct RecordingDrawer {
  ListRowDrawer drawer{};
  std::vector<Asked> asked;

  RecordingDrawer() {
    drawer.owner = this;
    drawer.paint = [](ListRowDrawer* d) -> int32_t {
      auto* self = static_cast<RecordingDrawer*>(d->owner);
      self->asked.push_back({d->mode, d->x, d->y, d->text ? std::string(d->text, d->length) : "",
                             d->entry != nullptr});
      return (d->mode & 16) ? d->x / 10 : 0;
    };
  }
  // The questions whose mode has all the given bits.
  std::vector<Asked> with(uint32_t bits) const {
    std::vector<Asked> out;
    for (const Asked& a : asked)
      if ((a.mode & bits) == bits) out.push_back(a);
    return out;
  }
};

class ListTest : public KindLogicTest {
 protected:
  void TearDown() override {
    list_release(&l_);
    KindLogicTest::TearDown();
  }
  void make(uint32_t rows, Rect rect = {0, 0, 200, 300}) {
    texts_.clear();
    storage_.clear();
    for (uint32_t i = 0; i < rows; ++i) storage_.push_back("row " + std::to_string(i));
    for (const std::string& s : storage_) texts_.push_back(s.c_str());
    texts_.push_back(nullptr);
    value_ = {3, 0, VALUE_ARRAY_RAW, texts_.data()};
    list_init(&l_, &value_, nullptr);
    l_.gadget.box.rect = rect;
    l_.gadget.flags |= GADGET_ACTIVE;
    list_update(&l_);
  }
  MessageRecord act(const char* name, int16_t count = 1) {
    uint32_t want = action_by_name(name);
    for (int code = 0; code < 255; ++code) {
      for (int16_t c : {count, int16_t(-count)}) {
        KeyInput input{uint8_t(code), 0, c, code == kKeyWheel ? MESSAGE_WHEEL : 0};
        if (keymap_lookup(input, 0) != want) continue;
        MessageRecord m = message(MSG_KEY, 0, 0, input.flags);
        key_payload(&m)->key_code = uint8_t(code);
        key_payload(&m)->count = c;
        list_handler(&m, &l_.gadget);
        return m;
      }
    }
    ADD_FAILURE() << "no key for " << name;
    return {};
  }
  // The window y of the middle of a row (the view starts at top_row 0).
  int32_t row_middle(uint32_t row) const {
    return l_.view.y1 + int32_t(row) * l_.row_height + l_.row_height / 2;
  }
  MessageRecord pointer(uint32_t code, int32_t x, int32_t y, uint32_t flags = 0) {
    MessageRecord m = message(code, x, y, flags);
    list_handler(&m, &l_.gadget);
    return m;
  }
  // A list of rows with the pointer over it and a recording row drawer.
  void make_hovered(uint32_t rows, uint64_t list_flags = 0) {
    make(rows);
    l_.row_drawer = &rec.drawer;
    l_.list_flags |= list_flags;
    l_.gadget.flags |= GADGET_HOVER;
  }
  RecordingDrawer rec;
  ListGadget l_{};
  GadgetValue value_{};
  std::vector<std::string> storage_;
  std::vector<const char*> texts_;
};

TEST_F(ListTest, TenThousandRowsScrollAndSelect) {
  make(10000);
  EXPECT_EQ(list_row_count(&l_), 10000u);
  act("last");
  EXPECT_EQ(l_.current_row, 9999u);
  // The last row is shown whole at the bottom of the view.
  int64_t bottom = int64_t(l_.view.y1) + (int64_t(9999) - l_.top_row + 1) * l_.row_height -
                   l_.top_offset;
  EXPECT_EQ(bottom, l_.view.y2);
  act("page_up");
  EXPECT_LT(l_.current_row, 9999u);
  act("first");
  EXPECT_EQ(l_.current_row, 0u);
  EXPECT_EQ(l_.top_row, 0u);
  list_entry_fetch(&l_, 4321);
  EXPECT_EQ(std::string(l_.cached_text, l_.cached_length), "row 4321");
  // The vertical scrollbar counts pixels below 10,000,000.
  EXPECT_TRUE(l_.list_flags & LIST_PIXEL_SCROLL);
  EXPECT_EQ(l_.vvalue.total, 10000u * uint32_t(l_.row_height));
}

TEST_F(ListTest, FirstAndLastAtTheEndsSendNothing) {
  make(5);
  l_.list_flags |= LIST_NOTIFY_MOVES;
  MessageRecord m = act("first");
  EXPECT_NE(m.code, MSG_CHANGED);
  m = act("down");
  EXPECT_EQ(m.code, MSG_CHANGED);
  EXPECT_EQ(payload_u32_at(m, 4), 1u);
  act("last");
  m = act("last");
  EXPECT_NE(m.code, MSG_CHANGED);
  EXPECT_EQ(l_.current_row, 4u);
}

TEST_F(ListTest, WheelTurnOfThreeMovesThreeRows) {
  make(50);
  MessageRecord m = message(MSG_KEY, 0, 0, MESSAGE_WHEEL);
  key_payload(&m)->key_code = kKeyWheel;
  key_payload(&m)->count = 3;
  KeyInput input{kKeyWheel, 0, 3, MESSAGE_WHEEL};
  uint32_t action = keymap_lookup(input, 0);
  list_handler(&m, &l_.gadget);
  if (action == 4) EXPECT_EQ(l_.current_row, 3u);
  else EXPECT_EQ(l_.current_row, 0u);  // "increment" from row 0 stays at 0
  // Key code 175 is a turn: negative counts as increment.
  MessageRecord turn = message(MSG_KEY);
  key_payload(&turn)->key_code = 175;
  key_payload(&turn)->count = 2;
  uint32_t before = l_.current_row;
  list_handler(&turn, &l_.gadget);
  EXPECT_EQ(l_.current_row, before + 2);
}

TEST_F(ListTest, AWheelClickMovesOnceThoughItsReleaseCameWithIt) {
  make(50);
  list_select_row(&l_, 10);
  int32_t step = wheel_action(1) == action_by_name("decrement") ? 1 : -1;
  // The translation merges a click's press and release into one message with the release flag.
  MessageRecord click = wheel(1);
  click.flags |= MESSAGE_RELEASE;
  list_handler(&click, &l_.gadget);
  EXPECT_EQ(int32_t(l_.current_row), 10 + step);
  // A release that came on its own carries no steps.
  MessageRecord late = wheel(0);
  late.flags |= MESSAGE_RELEASE;
  list_handler(&late, &l_.gadget);
  EXPECT_EQ(int32_t(l_.current_row), 10 + step);
}

TEST_F(ListTest, ViewModeReportsThePositionsOutsideTheRowsOnce) {
  make(100);
  l_.list_flags |= LIST_VIEW_MODE;
  MessageRecord m = act("increment");
  EXPECT_EQ(m.code, MSG_CHANGED);
  EXPECT_EQ(payload_u32_at(m, 4), 0xFFFFFFFEu);
  m = act("increment");
  EXPECT_NE(m.code, MSG_CHANGED) << "the top was reported already";
  act("last");
  l_.top_row = 100;  // clamped to the last page
  list_update(&l_);
  m = act("decrement");
  EXPECT_EQ(m.code, MSG_CHANGED);
  EXPECT_EQ(payload_u32_at(m, 4), 0xFFFFFFFFu);
  m = act("decrement");
  EXPECT_NE(m.code, MSG_CHANGED) << "the end was reported already";
  // Away from the end and back, the end is reported again.
  act("increment");
  m = act("decrement");
  EXPECT_NE(m.code, MSG_CHANGED);
  m = act("decrement");
  EXPECT_EQ(payload_u32_at(m, 4), 0xFFFFFFFFu);
}

TEST_F(ListTest, EmptyListIgnoresKeys) {
  make(0);
  MessageRecord m = act("down");
  EXPECT_EQ(l_.current_row, 0u);
  EXPECT_NE(m.code, MSG_CHANGED);
}

TEST_F(ListTest, MaskMarkingTogglesOnlyTheFirst32Rows) {
  make(40);
  l_.marking = 0x100;
  EXPECT_EQ(list_toggle_mark(&l_, 3), 1);
  EXPECT_EQ(value_.choice, 8u);
  EXPECT_EQ(list_toggle_mark(&l_, 35), 0);
  list_entry_fetch(&l_, 3);
  EXPECT_TRUE(l_.list_flags & LIST_ROW_MARKED);
}

TEST_F(ListTest, ChainsAreWalkedFromTheCacheBothWays) {
  std::vector<ChoiceEntry> entries(1000);
  std::vector<std::string> names(1000);
  for (size_t i = 0; i < entries.size(); ++i) {
    names[i] = "e" + std::to_string(i);
    entries[i] = {i + 1 < entries.size() ? &entries[i + 1] : nullptr, {0, 0, 0}, names[i].c_str()};
  }
  value_ = {3, 0, VALUE_ENTRIES_RAW, entries.data()};
  list_init(&l_, &value_, nullptr);
  l_.marking = 0x200;
  EXPECT_EQ(list_row_count(&l_), 1000u);
  for (uint32_t row : {500u, 999u, 998u, 600u, 10u, 0u, 777u}) {
    list_entry_fetch(&l_, row);
    ASSERT_NE(l_.cached_text, nullptr);
    EXPECT_EQ(std::string(l_.cached_text), names[row]);
  }
  EXPECT_EQ(list_toggle_mark(&l_, 12), 1);
  EXPECT_EQ(entries[12].list_words[1] & 1, 1u);
}

TEST_F(ListTest, TooSmallForItsMarginsSelectsNothing) {
  make(10, {0, 0, 4, 4});
  EXPECT_TRUE(l_.gadget.flags & GADGET_TOO_SMALL);
  EXPECT_FALSE(l_.vscroll.gadget.flags & GADGET_ACTIVE);
  MessageRecord m = act("down");
  EXPECT_EQ(m.code, MSG_KEY) << "the window sees the key";
  MessageRecord turn = wheel(3);
  list_handler(&turn, &l_.gadget);
  act("last");
  EXPECT_EQ(l_.current_row, 0u);
}

TEST_F(ListTest, ValueSetReloadsTheRows) {
  make(3);
  storage_.push_back("row 3");
  texts_.back() = storage_.back().c_str();
  texts_.push_back(nullptr);
  value_.source = texts_.data();
  value_.choice = 3;
  MessageRecord m = message(MSG_VALUE);
  list_handler(&m, &l_.gadget);
  EXPECT_EQ(list_row_count(&l_), 4u);
  EXPECT_EQ(l_.current_row, 3u);
  EXPECT_EQ(m.code, MSG_CHANGED);
}

TEST_F(ListTest, HoverCallbackTellsTheDrawerTheHoverRowAndThePointerLeaving) {
  make_hovered(10, LIST_HOVER_CALLBACK);
  pointer(MSG_MOTION, 20, l_.view.y1 + 2 * l_.row_height + 1);
  EXPECT_EQ(l_.hover_row, 2);
  EXPECT_TRUE(l_.list_flags & LIST_HOVER_MARKED);
  std::vector<Asked> told = rec.with(32 | 2);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].text, "row 2");
  EXPECT_EQ(told[0].y, row_middle(2));
  // Moving within the same row tells nothing new.
  pointer(MSG_MOTION, 30, row_middle(2) + 1);
  EXPECT_EQ(rec.with(32 | 2).size(), 1u);
  pointer(MSG_MOTION, 30, row_middle(5));
  ASSERT_EQ(rec.with(32 | 2).size(), 2u);
  EXPECT_EQ(rec.with(32 | 2)[1].text, "row 5");
  // The pointer leaves: the drawer hears it once, without an entry.
  l_.gadget.flags &= ~GADGET_HOVER;
  pointer(MSG_HOVER, 30, row_middle(5), MF_OFF);
  std::vector<Asked> left = rec.with(0x2020);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FALSE(left[0].has_entry);
  EXPECT_EQ(l_.hover_row, -1);
  EXPECT_FALSE(l_.list_flags & LIST_HOVER_MARKED);
}

TEST_F(ListTest, WithoutTheHoverCallbackTheDrawerIsNotAsked) {
  make_hovered(10);
  pointer(MSG_MOTION, 20, row_middle(3));
  EXPECT_EQ(l_.hover_row, 3);
  EXPECT_TRUE(rec.with(32).empty());
}

TEST_F(ListTest, ViewModeAsksTheDrawerForTheItemUnderThePointer) {
  make_hovered(10, LIST_VIEW_MODE);
  pointer(MSG_MOTION, 47, row_middle(1));
  std::vector<Asked> hits = rec.with(16);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].text, "row 1");
  EXPECT_EQ(l_.hover_item, 4);
  pointer(MSG_MOTION, 81, row_middle(1));
  EXPECT_EQ(l_.hover_item, 8);
}

TEST_F(ListTest, TipIdMinusTwoAsksTheDrawerAtOnceOnANewHoverRow) {
  make_hovered(10);
  l_.gadget.tip_text = 0xFFFFFFFEu;
  pointer(MSG_CURSOR, 25, row_middle(3) + 2);
  std::vector<Asked> tips = rec.with(32);
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].text, "row 3");
  EXPECT_EQ(tips[0].x, 25);
  EXPECT_EQ(tips[0].y, row_middle(3));
  // The same row again asks nothing more.
  pointer(MSG_CURSOR, 26, row_middle(3));
  EXPECT_EQ(rec.with(32).size(), 1u);
}

TEST_F(ListTest, TipIdMinusOneRestartsTheTipTimerForTheNewRow) {
  make_hovered(10);
  l_.gadget.tip_text = 0xFFFFFFFFu;
  pointer(MSG_CURSOR, 33, row_middle(4));
  EXPECT_EQ(drag_record()->tip_text, 0xFFFFFFFFu);
  EXPECT_EQ(drag_record()->tip_x, 33);
  EXPECT_EQ(drag_record()->tip_y, row_middle(4));
  EXPECT_NE(g_input.tip_timer.link, nullptr);
  input_tip_timer_stop();
  EXPECT_TRUE(rec.with(32).empty());
  // The tip request the timer leads to asks the drawer about the hover row.
  pointer(MSG_TIP_REQUEST, 33, row_middle(4) + 3);
  std::vector<Asked> tips = rec.with(32);
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].text, "row 4");
  EXPECT_EQ(tips[0].y, row_middle(4));
}

TEST_F(ListTest, TipRequestPastTheLastRowIsAskedAtThePointer) {
  make_hovered(3);
  int32_t below = row_middle(5);
  pointer(MSG_MOTION, 12, below);
  pointer(MSG_TIP_REQUEST, 12, below);
  std::vector<Asked> tips = rec.with(32);
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_FALSE(tips[0].has_entry);
  EXPECT_EQ(tips[0].y, below);
}

TEST_F(ListTest, AKeyTakesTheHoverRowAway) {
  make_hovered(10);
  pointer(MSG_MOTION, 20, row_middle(3));
  ASSERT_EQ(l_.hover_row, 3);
  act("down");
  EXPECT_EQ(l_.hover_row, -1);
  EXPECT_FALSE(l_.list_flags & (LIST_HOVER_MARKED | LIST_HOVER_DRAWN));
  // The next motion over the same row makes it the hover row again.
  pointer(MSG_MOTION, 21, row_middle(3));
  EXPECT_EQ(l_.hover_row, 3);
}

}  // namespace
