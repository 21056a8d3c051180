// The scene rows: sorted by each column with equal keys in the movie's order, the descending
// order the exact reverse, "Marked scenes only" leaving out the scenes without the dot mark,
// the blocks of 20 nodes reused at every rebuild, the x-sheet rows from the catalogue, and the
// date texts with "unknown" for an unset stamp.
#include "tests/windows/level/scene_dialog_fixture.h"
#include "gui/calendar.h"
#include "windows/level/scene_list_rows.h"

namespace {

// Sets up a zeroed dialog on the fixture's movie, so a test only has to add entries and ask for
// rows. The helper puts the column and direction into the dialog's header, rebuilds the list,
// checks its links and returns the names in display order. The dialog lives through a whole test,
// so a later rebuild starts from the rows and blocks the earlier one left.
class SceneRows : public SceneDialogFixture {
 protected:
  void SetUp() override {
    SceneDialogFixture::SetUp();
    dialog_ = static_cast<SceneListDialog*>(std::calloc(1, sizeof(SceneListDialog)));
    dialog_->movie = movie;
  }
  void TearDown() override {
    // This setting lives outside the dialog, so a test that ends with it on would filter the rows
    // of the next one.
    scene_list_marked_only() = false;
    // The block chain hangs on the dialog, so it must go before the dialog's own memory.
    scene_row_blocks_free(dialog_);
    std::free(dialog_);
    movie_entries_free(movie);
    SceneDialogFixture::TearDown();
  }
  std::vector<std::string> rows(uint32_t column, bool descending) {
    dialog_->header_value.choice = column;
    if (descending) dialog_->header.header_flags |= HEADER_REVERSED;
    else dialog_->header.header_flags &= ~HEADER_REVERSED;
    scene_rows_build(dialog_);
    std::vector<std::string> names;
    const SceneRow* previous = nullptr;
    for (const SceneRow* r = dialog_->scene_rows; r; previous = r, r = r->next) {
      // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
      // returns a value.
      EXPECT_EQ(r->previous, previous);
      // The back link is the address of the pointer that leads to this row.
      EXPECT_EQ(*r->back_link, r);
      names.push_back(r->text);
    }
    return names;
  }
  SceneListDialog* dialog_ = nullptr;
};

TEST_F(SceneRows, SortIsStableAndDescendingIsItsReverse) {
  struct Scene {
    const char* name;
    DateStamp modified, created;
    uint32_t tag;
  } scenes[] = {
      {"a", {10, 5}, {3, 0}, 2}, {"b", {10, 5}, {1, 0}, 0}, {"c", {9, 0}, {3, 0}, 2},
      {"d", {11, 0}, {2, 0}, 1}, {"e", {10, 4}, {3, 0}, 0},
  };
  uint32_t id = 0;
  for (const Scene& s : scenes) {
    SceneEntry* e = listed_entry(movie, s.name, ++id);
    e->change_date = s.modified;
    e->scene_date = s.created;
    // The tag occupies bits 2 to 4; they are cleared first so the other flags survive. Tag 2
    // becomes 8.
    e->flags = (e->flags & ~0x1Cu) | (s.tag << 2);
  }
  struct Case {
    uint32_t column;
    std::vector<std::string> ascending;
  } cases[] = {
      {0, {"a", "b", "c", "d", "e"}},
      {1, {"c", "e", "a", "b", "d"}},
      {2, {"b", "d", "a", "c", "e"}},
      {3, {"b", "e", "d", "a", "c"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rows(c.column, false), c.ascending) << c.column;
    // Ties turn round too: in column 1, a and b share {10, 5}, so c e a b d must become d b a e c,
    // which a stable sort with a swapped comparison would not give.
    std::vector<std::string> reversed(c.ascending.rbegin(), c.ascending.rend());
    EXPECT_EQ(rows(c.column, true), reversed) << c.column;
  }
}

TEST_F(SceneRows, MarkedOnlyLeavesOutUnmarkedScenesAndBlocksAreReused) {
  std::vector<std::string> all, marked;
  for (uint32_t i = 0; i < 45; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "s%02u", i);
    SceneEntry* e = listed_entry(movie, name, i + 1);
    // Multiples of three keep the mark, 15 of the 45 scenes.
    if (i % 3) e->flags |= kEntryNoMark;
    else marked.push_back(name);
    all.push_back(name);
  }
  EXPECT_EQ(rows(0, false), all);
  SceneRowBlock* first = dialog_->scene_row_blocks;
  int blocks = 0;
  for (SceneRowBlock* b = first; b; b = b->next) ++blocks;
  // 45 rows fill two blocks of 20 and a quarter of a third.
  EXPECT_EQ(blocks, 3);
  scene_list_marked_only() = true;
  EXPECT_EQ(rows(0, false), marked);
  EXPECT_EQ(dialog_->scene_row_blocks, first);
  scene_list_marked_only() = false;
  EXPECT_EQ(rows(0, false), all);
  blocks = 0;
  for (SceneRowBlock* b = first; b; b = b->next) ++blocks;
  EXPECT_EQ(blocks, 3);
}

TEST_F(SceneRows, XsheetRowsFollowTheCatalogue) {
  SceneEntry* e = scene_register("cat", {"x1", "x2", "x3"});
  ASSERT_NE(e, nullptr);
  uint32_t key = 0, id = 0;
  xsheet_rows_build(&dialog_->xsheet_rows, e, &key, &id, &dialog_->xsheet_row_blocks);
  std::vector<std::string> names;
  for (const XsheetRow* r = dialog_->xsheet_rows; r; r = r->next) names.push_back(r->text);
  EXPECT_EQ(names, (std::vector<std::string>{"x1", "x2", "x3"}));
  EXPECT_EQ(key, e->key);
  EXPECT_EQ(id, e->scene_id);
  // A null entry empties the list built just before.
  xsheet_rows_build(&dialog_->xsheet_rows, nullptr, &key, &id, &dialog_->xsheet_row_blocks);
  EXPECT_EQ(dialog_->xsheet_rows, nullptr);
}

TEST(SceneRowDates, UnsetStampShowsUnknownAndNoTime) {
  // The patterns are fetched afresh: a window test before may have ended the texts they were in.
  date_patterns_forget();
  char date[32], time[32];
  // The day is the same in both calls, so the all-ones second field alone makes the stamp unset.
  scene_row_date_texts(DateStamp{700000, 0xFFFFFFFFu}, "unknown", date, time);
  EXPECT_STREQ(date, "unknown");
  EXPECT_STREQ(time, "");
  scene_row_date_texts(DateStamp{700000, 3661}, "unknown", date, time);
  EXPECT_STRNE(date, "unknown");
  EXPECT_NE(std::string(time).find("01"), std::string::npos);
}

}  // namespace
