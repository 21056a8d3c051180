// Editing a playlist as its window's commands do, without the window's gadgets: entries added
// and replaced from what the scene list dialog hands over, cleared by each choice of the Clear
// button, the selection set from its start and end and moved with the current row, and an
// option edit marking the transition rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/handle_memory.h"
#include "camera/column_layer.h"
#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "player/layer_rows.h"
#include "player/playlist_entry.h"
#include "player/playlist_play.h"
#include "player/playlist_rows.h"
#include "player/playlist_services.h"
#include "player/playlist_window.h"
#include "player/playlist_window_ops.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"
#include "tests/scene/movie_db_folder.h"
#include "tests/scene/scene_entry_fixture.h"

namespace playlist_edit_test {

// What the stand-in dialog hands over on the next Add.
std::vector<SceneEntry*> g_handed;
int g_refreshed = 0;

class PlaylistEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    movie_db_folder();
    ASSERT_EQ(movie_create("edits", nullptr, nullptr, 0), STATUS_OK);
    movie = movie_find_by_name("edits");
    ASSERT_NE(movie, nullptr);
    movie_cache_read(movie);
    movie->flags |= kMovieScenesInMemory;
    for (int i = 0; i < 5; ++i) {
      const std::string name = "s" + std::to_string(i);
      scenes.push_back(scene_entry_add_to(movie, name + '\0' + "main" + '\0', movie->id | 3, uint32_t(10 + i)));
    }
    window = new PlaylistWindow{};
    window->movie = movie;
    window->movie_id = movie->id;
    playlist_rows_rebuild(window);
    PlaylistServices* s = playlist_services();
    s->dialog_is_open = [](void*) { return true; };
    s->dialog_movie = [](void*) -> MovieRecord* { return movie_find_by_name("edits"); };
    s->dialog_take = [](void*, PlaylistTakeFn take, void* data) {
      for (SceneEntry* e : g_handed) take(data, e, "main");
      return int32_t(g_handed.size());
    };
    s->dialog_refresh = [](void*) { ++g_refreshed; };
    g_refreshed = 0;
  }
  void TearDown() override {
    *playlist_services() = PlaylistServices{};
    playlist_rows_free(window);
    mem4_chain_free(&window->entries);
    std::free(window->row_texts);  // the list's texts, freed by the window's closing
    delete window;
    if (MovieRecord* m = movie_find_by_name("edits")) movie_delete(m->id);
    movie_lists_free();
    exit_mem();
  }

  void add(std::vector<int> which, bool replace = false) {
    g_handed.clear();
    for (int i : which) g_handed.push_back(scenes[size_t(i)]);
    playlist_add(window, replace);
  }
  std::string names() {
    std::string out;
    for (PlaylistRow* r = window->rows; r; r = r->next)
      if (!(r->flags & kPlaylistRowEnd)) out += std::string(r->scene->catalogue) + " ";
    return out;
  }
  void select(uint32_t first, uint32_t end, uint32_t current) {
    window->select_first = first;
    window->select_end = end;
    window->current_row = current;
  }

  MovieRecord* movie = nullptr;
  std::vector<SceneEntry*> scenes;
  PlaylistWindow* window = nullptr;
};

TEST_F(PlaylistEdit, AddingInsertsBeforeTheCurrentRowAndTheEndMarkerAppends) {
  add({0, 1, 2});
  EXPECT_EQ(names(), "s0 s1 s2 ");
  EXPECT_EQ(window->select_first, 0u);
  EXPECT_EQ(window->select_end, 3u) << "the added entries become the selection";
  EXPECT_EQ(window->current_row, 3u) << "the current row moves behind the added entries";
  EXPECT_EQ(playlist_entry_options(playlist_entry_at(window->entries, 0)).options, kPlaylistNewOptions);
  EXPECT_EQ(g_refreshed, 1);
  select(0, 0, 1);
  add({3});
  EXPECT_EQ(names(), "s0 s3 s1 s2 ");
  EXPECT_EQ(window->current_row, 2u);
  select(0, 0, 4);  // the end marker
  add({4});
  EXPECT_EQ(names(), "s0 s3 s1 s2 s4 ");
  // Entries inserted in front of a selection move it; inside it they extend it.
  select(2, 4, 0);
  add({1});
  EXPECT_EQ(window->select_first, 3u);
  EXPECT_EQ(window->select_end, 5u);
  select(1, 3, 2);
  add({2});
  EXPECT_EQ(window->select_first, 1u);
  EXPECT_EQ(window->select_end, 4u);
  EXPECT_TRUE(window->flags & kPlaylistChanged);
}

TEST_F(PlaylistEdit, ReplaceKeepsTheOptionsOfTheReplacedEntry) {
  add({0, 1});
  const PlaylistOptions kept{4, 6, 3, uint8_t(kPlaylistEndLength | kPlaylistEase | 2)};
  playlist_entry_options_set(playlist_entry_at(window->entries, 1), kept);
  select(0, 0, 1);
  add({3}, true);
  EXPECT_EQ(names(), "s0 s3 ");
  const PlaylistOptions now = playlist_entry_options(playlist_entry_at(window->entries, 1));
  EXPECT_EQ(now.skip, kept.skip);
  EXPECT_EQ(now.end_value, kept.end_value);
  EXPECT_EQ(now.transition, kept.transition);
  EXPECT_EQ(now.options, kept.options);
  // With the end marker current nothing is replaced: the entry is appended.
  select(0, 0, 2);
  add({4}, true);
  EXPECT_EQ(names(), "s0 s3 s4 ");
}

struct ClearCase {
  const char* name;
  uint32_t choice;  // 0 Clear, 1 Clear selected, 2 Clear all, 3 Deselect all
  uint32_t first, end, current;
  const char* left;
  uint32_t current_after;
};

class PlaylistClear : public PlaylistEdit, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(PlaylistClear, DeletesWhatItsChoiceSays) {
  const ClearCase& c = GetParam();
  add({0, 1, 2, 3, 4});
  select(c.first, c.end, c.current);
  playlist_clear_by(window, c.choice);
  EXPECT_EQ(names(), c.left);
  EXPECT_EQ(window->current_row, c.current_after);
  EXPECT_GE(window->select_first, window->select_end) << "the selection is empty afterwards";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaylistClear,
    ::testing::Values(ClearCase{"SelectionRange", 0, 1, 3, 4, "s0 s3 s4 ", 2},
                      ClearCase{"CurrentAlone", 0, 0, 0, 2, "s0 s1 s3 s4 ", 2},
                      ClearCase{"CurrentBeforeSelection", 1, 2, 4, 1, "s0 s1 s4 ", 1},
                      ClearCase{"CurrentInsideSelection", 1, 1, 4, 3, "s0 s4 ", 1},
                      ClearCase{"All", 2, 0, 0, 3, "", 0},
                      ClearCase{"DeselectOnly", 3, 1, 3, 2, "s0 s1 s2 s3 s4 ", 2},
                      ClearCase{"EndMarkerCurrent", 0, 0, 0, 5, "s0 s1 s2 s3 s4 ", 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaylistEdit, ClearAllOnAnEmptyListDoesNothing) {
  playlist_clear_by(window, 2);
  EXPECT_EQ(window->row_count, 1u);
  EXPECT_FALSE(window->flags & kPlaylistChanged);
}

TEST_F(PlaylistEdit, StartEndAndStepsMoveTheSelection) {
  add({0, 1, 2, 3, 4});
  select(0, 0, 3);
  playlist_set_start(window);
  EXPECT_EQ(window->select_first, 3u);
  EXPECT_EQ(window->select_end, 4u) << "an end not behind the start takes the current row alone";
  window->current_row = 1;
  playlist_set_end(window);
  EXPECT_EQ(window->select_first, 1u) << "a start behind the current row moves to it";
  EXPECT_EQ(window->select_end, 2u);
  // A selection of two or more rows ending at the current row moves its end along.
  select(1, 3, 2);
  playlist_step(window, 1);
  EXPECT_EQ(window->current_row, 3u);
  EXPECT_EQ(window->select_first, 1u);
  EXPECT_EQ(window->select_end, 4u);
  // One that starts there moves its start.
  select(1, 3, 1);
  playlist_step(window, -1);
  EXPECT_EQ(window->current_row, 0u);
  EXPECT_EQ(window->select_first, 0u);
  EXPECT_EQ(window->select_end, 3u);
  // Otherwise the selection becomes the old and the new row.
  select(0, 0, 2);
  playlist_step(window, 1);
  EXPECT_EQ(window->select_first, 2u);
  EXPECT_EQ(window->select_end, 4u);
  // Never past the end marker.
  select(0, 0, 5);
  playlist_step(window, 1);
  EXPECT_EQ(window->current_row, 5u);
}

TEST_F(PlaylistEdit, AChosenEndMarkerActsOnTheLastEntryAndARangeReachesTheAnchor) {
  add({0, 1, 2});
  playlist_row_chosen(window, 3, 0);
  EXPECT_EQ(window->current_row, 2u) << "a plain choice of the end marker takes the last entry";
  EXPECT_EQ(window->select_anchor, 2u);
  playlist_row_chosen(window, 0, kPlaylistChooseRange);
  EXPECT_EQ(window->select_first, 0u);
  EXPECT_EQ(window->select_end, 3u);
}

TEST_F(PlaylistEdit, ATransitionLengthMarksTheRowAndTheNextOne) {
  add({0, 1, 2});
  window->current_row = 1;
  window->transition_value.magnitude = 5;
  playlist_option_changed(window, kPlaylistTransition);
  EXPECT_EQ(playlist_entry_options(playlist_entry_at(window->entries, 1)).transition, 5u);
  const PlaylistRow* second = window->rows->next;
  EXPECT_TRUE(second->flags & kPlaylistRowIntoNext);
  EXPECT_TRUE(second->next->flags & kPlaylistRowFromPrevious);
  window->transition_value.magnitude = 0;
  playlist_option_changed(window, kPlaylistTransition);
  EXPECT_FALSE(second->flags & kPlaylistRowIntoNext);
  EXPECT_FALSE(second->next->flags & kPlaylistRowFromPrevious);
  // The menus and boxes write the option byte.
  window->kind_menu_value.choice = 4;
  window->end_menu_value.choice = 1;
  window->ease_value.choice = 1;
  window->linear_value.choice = 0;
  playlist_option_changed(window, kPlaylistKind);
  EXPECT_EQ(playlist_entry_options(playlist_entry_at(window->entries, 1)).options,
            uint8_t(4 | kPlaylistEase | kPlaylistEndOnFrame));
}

// What the x-sheet windows were told: x-sheet, level and frame for each call.
struct Followed {
  const XsheetRecord* xsheet;
  const ColumnEntry* level;
  uint32_t frame;
  bool operator==(const Followed& o) const { return xsheet == o.xsheet && level == o.level && frame == o.frame; }
};
std::vector<Followed> g_followed;

// The list and the x-sheet windows follow the player's frame: each x-sheet whose item covers the
// frame is told the frame inside it (frame + in-point - start) and, for the picked layer's own
// x-sheet, its level; a skipped item and the items the frame lies outside of are not, and the
// current row moves to the item being shown.
TEST_F(PlaylistEdit, TheListAndTheXsheetsFollowThePlayersFrame) {
  add({0, 1, 2});
  XsheetRecord sheets[3]{};
  CompositorEntry items[3]{};
  const uint32_t starts[3] = {0, 7, 17}, in_points[3] = {0, 2, 5};
  for (int i = 0; i < 3; ++i) {
    items[i].xsheet = &sheets[i];
    items[i].playlist_row = uint32_t(i);
    items[i].start = starts[i];
    items[i].in_point = in_points[i];
    items[i].length = 10;
    items[i].next = i < 2 ? &items[i + 1] : nullptr;
  }
  window->play_items = items;
  window->player.owner = &window->window;
  CompositorContext* c = &window->player.context;
  c->user_data = &window->player;
  // The player's picked layer is a level of item 1's x-sheet.
  ColumnEntry walk{};
  ColumnLayer layer{};
  layer.level = &walk;
  layer.entry = &items[1];
  LayerRowItem row{};
  row.layer = &layer;
  window->player.rows = &row;
  window->player.row_count = 1;
  window->player.composed_row = 0;
  playlist_services()->xsheets_follow = [](XsheetRecord* x, const ColumnEntry* level, uint32_t frame, int32_t) {
    g_followed.push_back({x, level, frame});
  };
  struct FrameCase {
    uint32_t frame;
    uint64_t skipped_flags;  // on item 0
    std::vector<Followed> told;
    uint32_t current;
  };
  const FrameCase cases[] = {
      // Inside the transition: both x-sheets; row 0 stays.
      {8, 0, {{&sheets[0], nullptr, 8}, {&sheets[1], &walk, 3}}, 0},
      {12, 0, {{&sheets[1], &walk, 7}}, 1},  // item 1 alone; the list moves to row 1
      {2, 0, {{&sheets[0], nullptr, 2}}, 0},  // item 2's start lies ahead: no wrapped frame
      {8, kEntryInactive, {{&sheets[1], &walk, 3}}, 0},  // a skipped item's x-sheet is left alone
  };
  window->current_row = 0;
  for (const FrameCase& k : cases) {
    g_followed.clear();
    items[0].flags = k.skipped_flags;
    c->frame = int32_t(k.frame);
    playlist_follow_player(c, 0);
    EXPECT_TRUE(g_followed == k.told) << "frame " << k.frame;
    EXPECT_EQ(window->current_row, k.current) << "frame " << k.frame;
  }
  window->play_items = nullptr;
  window->player.rows = nullptr;
  window->player.row_count = 0;
}

}  // namespace playlist_edit_test
