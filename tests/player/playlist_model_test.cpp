// The playlist model: entries and their tails, the timeline of play items, reconciliation with
// the movie's scenes, and both file forms, written and read back, damaged and unreadable.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "compositor/compositor_context.h"
#include "foundation/byte_order.h"
#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "player/playlist_entry.h"
#include "player/playlist_files.h"
#include "player/playlist_row_draw.h"
#include "player/playlist_rows.h"
#include "player/playlist_timeline.h"
#include "player/playlist_window.h"
#include "scene/exposure_column.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "tests/scene/movie_db_folder.h"
#include "tests/scene/scene_entry_fixture.h"
#include "tests/support/disk_files.h"
#include "tests/support/log_capture.h"

namespace playlist_test {

// Runs the playlist model without a visible window: SetUp makes a real movie in the test database
// folder, and a PlaylistWindow held by value carries the entry chain, the rows, the selection and
// the flags. Tests put scenes into the movie with scene_add, chain entries naming them with
// entry_append, call a rebuild, timing, load or save function on the window, and read the result
// back from the same chain. Entries refer to a scene by id and to an x-sheet by name, so the
// scenes must be added before anything that rebuilds the rows. Timing tests add play items of
// their own, each tied to its entry by row number.
class PlaylistModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The memory manager comes up before the movie and the entries, which live in its handles, and
    // TearDown shuts it down last.
    ASSERT_EQ(init_mem(), STATUS_OK);
    movie_db_folder();
    ASSERT_EQ(movie_create("showroom", nullptr, nullptr, 0), STATUS_OK);
    movie = movie_find_by_name("showroom");
    ASSERT_NE(movie, nullptr);
    movie_cache_read(movie);
    window.movie = movie;
    window.movie_id = movie->id;
  }
  // Runs even when an ASSERT in SetUp has failed, so the movie is looked up again by name rather
  // than taken from the member. Rows and entries are freed while the memory manager is still up;
  // the window itself is a member and needs no delete.
  void TearDown() override {
    playlist_rows_free(&window);
    mem4_chain_free(&window.entries);
    if (movie_find_by_name("showroom")) movie_delete(movie_find_by_name("showroom")->id);
    movie_lists_free();
    exit_mem();
  }

  // A scene entry whose catalogue is the scene name and its x-sheet names.
  SceneEntry* scene_add(const std::vector<std::string>& names, uint32_t scene_id) {
    std::string catalogue;
    // Each name keeps its own closing zero byte, so {"walk", "main"} becomes "walk\0main\0", with
    // the scene name first. The zeros are the only separators, and names may therefore contain
    // blanks.
    for (const std::string& name : names) catalogue += name + '\0';
    SceneEntry* entry = scene_entry_add_to(movie, catalogue, movie->id | 3, scene_id);
    movie->flags |= kMovieScenesInMemory;
    return entry;
  }

  // Appends an entry with its options.
  uint8_t* entry_append(SceneEntry* scene, const char* xsheet, PlaylistOptions options) {
    // The slot is the address of a handle, not an entry: first the list's head, then the link
    // inside each entry in turn, until one holds 0. An empty list needs no case of its own that
    // way.
    MemHandle* slot = &window.entries;
    while (*slot) slot = playlist_entry_next(playlist_entry(*slot));
    // The option byte passed here is a placeholder, as the call below writes all four options. The
    // result is null if no entry could be made, which callers that depend on it check.
    uint8_t* entry = playlist_entry_new(scene, xsheet, nullptr, slot, 0);
    if (entry) playlist_entry_options_set(entry, options);
    return entry;
  }

  // The x-sheet names in list order, without the scenes' names. A link of 0 gives a null entry,
  // which ends the walk, so an empty list returns an empty vector.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (uint8_t* e = playlist_entry(window.entries); e; e = playlist_entry(*playlist_entry_next(e))) {
      out.push_back(playlist_entry_name(e));
    }
    return out;
  }

  std::string path_in_folder(const char* name) { return movie_db_folder() + "/" + name; }

  MovieRecord* movie = nullptr;
  PlaylistWindow window{};
};

// No skip, no end rule, no transition and kind 0: the item runs for its x-sheet's full length and
// the next one starts right behind it.
constexpr PlaylistOptions kPlain{0, 0, 0, 0};

TEST_F(PlaylistModel, NewEntriesLinkWhereTheSlotSaysAndKeepAnOlderTail) {
  SceneEntry* scene = scene_add({"walk", "main", "alt"}, 5);
  ASSERT_NE(playlist_entry_new(scene, "main", nullptr, &window.entries, kPlaylistNewOptions), nullptr);
  // The head's slot is used again, so this entry goes in front and "main" becomes the second one.
  ASSERT_NE(playlist_entry_new(scene, "alt", nullptr, &window.entries, 0), nullptr);  // first
  uint8_t* first = playlist_entry(window.entries);
  // Behind the first entry, copying its tail.
  uint8_t* first_tail_source = playlist_entry_at(window.entries, 1);
  EXPECT_EQ(playlist_entry_options(first_tail_source).options, kPlaylistNewOptions) << "a new entry's option byte";
  EXPECT_EQ(playlist_entry_options(first).options, 0);
  // Four different values, so that a mixed-up field shows in the copy. The 0x30 handed to the next
  // call must lose against the 0x93 copied from here.
  playlist_entry_options_set(first_tail_source, {7, 9, 3, 0x93});
  ASSERT_NE(playlist_entry_new(scene, "middle", first_tail_source, playlist_entry_next(first), 0x30), nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"alt", "middle", "main"}));
  uint8_t* middle = playlist_entry_at(window.entries, 1);
  const PlaylistOptions copied = playlist_entry_options(middle);
  EXPECT_EQ(copied.skip, 7u);
  EXPECT_EQ(copied.end_value, 9u);
  EXPECT_EQ(copied.transition, 3u);
  EXPECT_EQ(copied.options, 0x93) << "an older entry's option byte stays";
  // Six letters of the name, eight fixed bytes (two of length, four of scene id, one of type and
  // the name's closing zero) and a tail of thirteen: three numbers of four bytes and the option
  // byte.
  EXPECT_EQ(playlist_entry_length(middle), 6u + 8u + 13u);
  EXPECT_EQ(playlist_entry_scene_id(middle), 5u);
  EXPECT_EQ(middle[kPlaylistType], 3);
}

// --- timeline -------------------------------------------------------------------------------

struct TimedXsheet {
  // The least an x-sheet needs to be measured: one level whose column gives the length. The
  // members are wired to each other by address and the items are chained, so an object must not
  // move or be copied once it is set up.
  XsheetRecord xsheet{};
  ColumnEntry level{};
  ExposureColumn column{};
  CompositorEntry item{};
};

// The three vectors run in parallel, one element for each play item. An entry's transition shows
// up in the item after it, so the last two numbers in want belong to the options of the entry
// before.
struct TimelineCase {
  const char* what;
  std::vector<uint32_t> lengths;              // longest level of each x-sheet
  std::vector<PlaylistOptions> options;
  std::vector<std::array<uint32_t, 5>> want;  // start, in-point, length, incoming T, incoming bits
};

class PlaylistTimeline : public PlaylistModel, public ::testing::WithParamInterface<TimelineCase> {};

TEST_P(PlaylistTimeline, ItemsStartWhereTheTransitionsSay) {
  const TimelineCase& c = GetParam();
  SceneEntry* scene = scene_add({"s", "x"}, 1);
  // Sized once and never grown, since growing would move the elements and leave the pointers set
  // in the loop dangling.
  std::vector<TimedXsheet> sheets(c.lengths.size());
  CompositorEntry* previous = nullptr;
  for (size_t i = 0; i < sheets.size(); ++i) {
    TimedXsheet& t = sheets[i];
    t.column.total_length = c.lengths[i];
    t.level.column = &t.column;
    t.xsheet.levels = &t.level;
    compositor_entry_init(&t.item);
    t.item.xsheet = &t.xsheet;
    t.item.playlist_owner = &window;
    // The row number pairs this item with the entry appended at the end of the same pass, where
    // the timing finds its options.
    t.item.playlist_row = uint32_t(i);
    if (previous) previous->next = &t.item;
    previous = &t.item;
    ASSERT_NE(entry_append(scene, "x", c.options[i]), nullptr);
  }
  window.play_items = &sheets[0].item;
  // STATUS_NONE is no failure here: it reports that the timing changed something. A second call
  // with the same input answers STATUS_OK.
  EXPECT_EQ(playlist_items_time(window.play_items), STATUS_NONE) << c.what;
  for (size_t i = 0; i < sheets.size(); ++i) {
    const CompositorEntry& item = sheets[i].item;
    const std::array<uint32_t, 5> got{item.start, item.in_point, item.length, item.transition_length,
                                      item.transition_kind};
    EXPECT_EQ(got, c.want[i]) << c.what << ", item " << i;
  }
  EXPECT_EQ(playlist_items_time(window.play_items), STATUS_OK) << "timing again changes nothing";
}

// In the first case item 0 ends at 10 and its transition of 3 pulls item 1 back to 7, which then
// ends at 17. Ending on frame 15 after a skip of 2 leaves 13 frames, while skip mode takes the end
// value off the length: 12 - 5 = 7. The zero-length item skips 6 and borrows 4, so it begins at 2
// and runs 4 frames, and the next starts at 4 - 4 = 0. The end mode does not travel with the
// transition: kPlaylistEndLength | 1 arrives as 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaylistTimeline,
    ::testing::Values(
        TimelineCase{"three of ten, a transition of 3 after the first",
                     {10, 10, 10},
                     {{0, 0, 3, 0x31}, kPlain, kPlain},
                     {{{0, 0, 10, 0, 0}}, {{7, 0, 10, 3, 0x31}}, {{17, 0, 10, 0, 0}}}},
        TimelineCase{"skip at start, end by length and on a frame",
                     {20, 20},
                     {{4, 6, 0, kPlaylistEndLength}, {2, 15, 0, kPlaylistEndOnFrame}},
                     {{{0, 4, 6, 0, 0}}, {{6, 2, 13, 0, 0}}}},
        TimelineCase{"skip mode cuts the end; an end value past the length gives nothing",
                     {12, 12},
                     {{0, 5, 0, kPlaylistEndSkip}, {0, 12, 0, kPlaylistEndSkip}},
                     {{{0, 0, 7, 0, 0}}, {{7, 0, 0, 0, 0}}}},
        TimelineCase{"mode 0xC0 behaves as skip; length 0 gives nothing",
                     {12, 12},
                     {{0, 2, 0, kPlaylistEndMask}, {0, 0, 0, kPlaylistEndLength}},
                     {{{0, 0, 10, 0, 0}}, {{10, 0, 0, 0, 0}}}},
        TimelineCase{"a zero-length item borrows up to its transition from its skipped start",
                     {10, 10},
                     {{6, 0, 4, kPlaylistEndLength | 1}, kPlain},
                     {{{0, 2, 4, 0, 0}}, {{0, 0, 10, 4, 1}}}},
        TimelineCase{"a transition longer than everything so far starts the next at 0",
                     {3, 5},
                     {{0, 0, 9, 0x24}, kPlain},
                     {{{0, 0, 3, 0, 0}}, {{0, 0, 5, 9, 0x24}}}}));

TEST_F(PlaylistModel, MarkersSetTheRangeAndAChangedRangeRetimesThePlayList) {
  SceneEntry* scene = scene_add({"s", "x"}, 1);
  TimedXsheet a, b;
  for (TimedXsheet* t : {&a, &b}) {
    t->column.total_length = 10;
    t->level.column = &t->column;
    t->xsheet.levels = &t->level;
    compositor_entry_init(&t->item);
    t->item.xsheet = &t->xsheet;
    t->item.playlist_owner = &window;
    // The compositor measures an item through this callback, which is how entry_list_length
    // further down picks up changed markers without a direct call to the timing.
    t->item.length_callback = playlist_item_length_check;
  }
  a.item.next = &b.item;
  b.item.playlist_row = 1;
  entry_append(scene, "x", kPlain);
  entry_append(scene, "x", kPlain);
  window.play_items = &a.item;
  FrameFormat format{};
  format.interval_first = 3;  // frames 3 to 8 counted from 1: 2..8 from 0, end exclusive
  format.interval_second = 8;
  ASSERT_EQ(xsheet_format_set(&a.xsheet, &format), STATUS_OK);
  playlist_items_time(window.play_items);
  EXPECT_EQ(a.item.in_point, 2u);
  EXPECT_EQ(a.item.length, 6u);
  EXPECT_EQ(b.item.start, 6u);

  // Nothing has changed since the timing above, so the check answers STATUS_OK and leaves the
  // items alone.
  EXPECT_EQ(playlist_item_length_check(&b.item), STATUS_OK);
  a.column.total_length = 4;  // does not matter: the markers hold a's range
  b.column.total_length = 14;
  // Only b has really changed, from 10 frames to 14, and STATUS_NONE reports the retiming.
  EXPECT_EQ(playlist_item_length_check(&b.item), STATUS_NONE);
  EXPECT_EQ(b.item.length, 14u);
  // The compositor measures through the callbacks: a's end follows the new timeline.
  a.column.total_length = 10;
  format.interval_second = 2;  // not above the first: raised to one frame
  ASSERT_EQ(xsheet_format_set(&a.xsheet, &format), STATUS_OK);
  // The first marker is still 3, so a begins at 2 and keeps one frame. With b's 14 frames behind
  // it the list is 15 long, and b moves from 6 to 1.
  EXPECT_EQ(entry_list_length(window.play_items), 1u + 14u);
  EXPECT_EQ(a.item.length, 1u);
  EXPECT_EQ(b.item.start, 1u);
  // Setting the format hung an attribute chain on this local x-sheet. The fixture does not know
  // about it, so it has to be freed here, before TearDown shuts the memory manager down.
  mem4_chain_free(&a.xsheet.attributes);
}

// --- reconciliation -------------------------------------------------------------------------

TEST_F(PlaylistModel, ReconcilingDropsLostScenesMovesLostXsheetsAndMarksTransitions) {
  // Each scene stands for one outcome: "kept" stays and has x-sheets to fall back on, "doomed" is
  // removed from the movie, and "bare" exists but has no x-sheet at all, so its entry has nowhere
  // to move.
  SceneEntry* kept = scene_add({"kept", "one", "two"}, 1);
  SceneEntry* doomed = scene_add({"doomed", "x"}, 2);
  SceneEntry* bare = scene_add({"bare"}, 3);
  entry_append(kept, "two", {0, 0, 4, 0});
  entry_append(doomed, "x", kPlain);
  entry_append(kept, "gone", {5, 6, 0, 0x52});
  entry_append(bare, "x", kPlain);
  entry_append(kept, "one", kPlain);
  // The selection runs from first up to but not including end, so it covers the entries of "bare"
  // and the last "one".
  window.select_first = 3;
  window.select_end = 5;
  // The doomed scene leaves the movie.
  SceneEntry* removed = movie_scene_entry_find(movie, movie->id | 3, 2);
  ASSERT_EQ(removed, doomed);
  scene_entry_free(doomed);
  playlist_rows_rebuild(&window);

  // The entries of "doomed" and "bare" are dropped, and "gone" moves to the first x-sheet of its
  // scene, "one". The last entry was "one" from the start.
  EXPECT_EQ(names(), (std::vector<std::string>{"two", "one", "one"}));
  const PlaylistOptions moved = playlist_entry_options(playlist_entry_at(window.entries, 1));
  EXPECT_EQ(moved.skip, 5u);
  EXPECT_EQ(moved.end_value, 6u);
  EXPECT_EQ(moved.options, 0x52) << "the moved entry keeps its options";
  EXPECT_TRUE(window.flags & kPlaylistChanged);
  // Dropping entry 1 moves the selection from 3..5 to 2..4, and dropping its own first entry
  // shortens it to 2..3, which leaves the last "one" selected.
  EXPECT_EQ(window.select_first, 2u) << "one dropped entry lay before it, the other was the first selected";
  EXPECT_EQ(window.select_end, 3u);
  ASSERT_EQ(window.row_count, 4u);
  std::vector<uint32_t> flags;
  for (PlaylistRow* row = window.rows; row; row = row->next) flags.push_back(row->flags);
  // The transition of 4 was set towards the doomed entry. The marks are worked out after the
  // dropping, so its second half lands on the entry that now follows.
  EXPECT_EQ(flags, (std::vector<uint32_t>{kPlaylistRowIntoNext, kPlaylistRowFromPrevious, 0, kPlaylistRowEnd}));
  PlaylistRow* end = window.rows->next->next->next;
  EXPECT_STREQ(end->xsheet_name, "END");
  // The end marker is a row but not an entry: its index equals the number of entries, and
  // row_count is one more.
  EXPECT_EQ(end->index, 3u);
  EXPECT_EQ(window.rows->scene, kept);
}

// The selection 0..1 loses its only entry and shrinks to 0..0 instead of pointing past the list.
// The one row left is the end marker.
TEST_F(PlaylistModel, AnEmptiedListClampsTheSelectionToNothing) {
  SceneEntry* doomed = scene_add({"doomed", "x"}, 2);
  entry_append(doomed, "x", kPlain);
  window.select_first = 0;
  window.select_end = 1;
  scene_entry_free(doomed);
  playlist_rows_rebuild(&window);
  EXPECT_EQ(window.entries, 0u);
  EXPECT_EQ(window.select_first, 0u);
  EXPECT_EQ(window.select_end, 0u);
  EXPECT_EQ(window.row_count, 1u);
}

// --- database form --------------------------------------------------------------------------

TEST_F(PlaylistModel, TheDatabaseFormRoundTripsAndShortTailsGrow) {
  SceneEntry* scene = scene_add({"walk", "main"}, 9);
  entry_append(scene, "main", {1, 2, 3, 0x45});
  entry_append(scene, "main", kPlain);
  window.flags |= kPlaylistChanged;
  ASSERT_EQ(playlist_database_write(&window), STATUS_OK);
  char path[kMoviePathSize];
  ASSERT_EQ(playlist_database_path(&window, path), STATUS_OK);
  std::string bytes = text_file_read(path);
  // Two records of 25 bytes with nothing around them: "main" has four letters, then come eight
  // fixed bytes and the tail of thirteen. The file has no head, and each record starts with its
  // own length, high byte first, here 0x19.
  ASSERT_EQ(bytes.size(), 2u * (4 + 8 + 13));
  EXPECT_EQ(bytes.substr(0, 2), std::string("\0\x19", 2));
  // A stored entry with a 9-byte tail (written by hand) reads as a 13-byte tail, option 0.
  std::string short_entry("\0\x15\0\0\0\x09\x03main\0\0\0\0\x01\0\0\0\x02\x07", 21);
  // The added record's length of 0x15 is 21 bytes: seven before the name, five for "main" and its
  // zero, and nine of tail. The string is built with an explicit size because it contains zero
  // bytes.
  text_file_write(path, bytes + short_entry);

  // Loading replaces the list rather than adding to it, so three names come back and not five.
  playlist_load_database(&window);
  EXPECT_FALSE(window.flags & kPlaylistChanged);
  EXPECT_EQ(names(), (std::vector<std::string>{"main", "main", "main"}));
  const PlaylistOptions first = playlist_entry_options(playlist_entry_at(window.entries, 0));
  EXPECT_EQ(first.skip, 1u);
  EXPECT_EQ(first.options, 0x45);
  uint8_t* grown = playlist_entry_at(window.entries, 2);
  EXPECT_EQ(playlist_entry_length(grown), 4u + 8u + 13u);
  // The nine stored bytes hold two whole numbers, 1 and 2, and the first byte of the third.
  // Numbers are stored high byte first, so that 7 becomes 0x07000000 once zeros fill the rest.
  const PlaylistOptions tail = playlist_entry_options(grown);
  EXPECT_EQ(tail.skip, 1u);
  EXPECT_EQ(tail.end_value, 2u);
  EXPECT_EQ(tail.transition, 0x07000000u) << "the missing tail bytes are zeros";
  EXPECT_EQ(tail.options, 0);
  EXPECT_EQ(window.row_count, 4u);
}

TEST_F(PlaylistModel, ALargeDatabaseLoadsWholeAndADamagedEntryStopsTheReading) {
  // The id must match the 9 stored in the records, or the rebuild after loading would drop every
  // entry as belonging to a lost scene.
  SceneEntry* scene = scene_add({"walk", "main"}, 9);
  std::string name(200, 'n');
  std::string entry = std::string("\0\0\0\0\0\x09\x03", 7) + name + std::string(14, '\0');
  // The length is written over the first two bytes once the size is known: 7 bytes before the
  // name, 200 letters, the closing zero and 13 bytes of tail make 221.
  be16_write(reinterpret_cast<uint8_t*>(entry.data()), uint16_t(entry.size()));
  std::string file;
  for (int i = 0; i < 60; ++i) file += entry;  // about 13 KB: past the read buffer
  char path[kMoviePathSize];
  ASSERT_EQ(playlist_database_path(&window, path), STATUS_OK);
  // This record claims 10 bytes, which cover the seven before the name and "noz". No zero closes
  // the name within that length, and that makes the record damaged.
  text_file_write(path, file + std::string("\0\x0A\0\0\0\x09\x03nozero", 13));
  LogCapture log(2);
  playlist_load_database(&window);
  // Only the count is compared: the scene has no x-sheet with the long name, so the entries need
  // not keep it.
  EXPECT_EQ(names().size(), 60u);
  EXPECT_NE(log.text().find("showroom: damaged entry"), std::string::npos);
  EXPECT_FALSE(window.flags & kPlaylistUnwritable) << "a damaged entry is left out, the rest may be saved";
  (void)scene;
}

// A failed read marks the playlist unwritable, and the mark outlasts later edits, so an empty list
// cannot replace data that could not be read.
TEST_F(PlaylistModel, AnUnreadableDatabaseIsNeverOverwritten) {
  SceneEntry* scene = scene_add({"walk", "main"}, 9);
  char path[kMoviePathSize];
  ASSERT_EQ(playlist_database_path(&window, path), STATUS_OK);
  ASSERT_EQ(mkdir(path, 0755), 0);  // opens, but every read fails
  LogCapture log(2);
  playlist_load_database(&window);
  EXPECT_TRUE(window.flags & kPlaylistUnwritable);
  EXPECT_NE(log.text().find("showroom: load error"), std::string::npos);
  EXPECT_NE(log.text().find(path), std::string::npos) << "the user is told";
  entry_append(scene, "main", kPlain);
  // A change is pending, as after a real edit, and the write must still be refused.
  window.flags |= kPlaylistChanged;
  EXPECT_NE(playlist_database_write(&window), STATUS_OK);
  EXPECT_TRUE(is_folder(path));
  rmdir(path);
}

// Unlike a failed read, a file that is not there leaves the playlist writable, so a new movie's
// first list can be saved.
TEST_F(PlaylistModel, AMissingDatabaseIsAnEmptyPlaylist) {
  scene_add({"walk", "main"}, 9);
  playlist_load_database(&window);
  EXPECT_EQ(window.entries, 0u);
  EXPECT_FALSE(window.flags & kPlaylistUnwritable);
  EXPECT_TRUE(window.flags & kPlaylistChanged) << "emptied, and reading ended before clearing it";
}

// --- text form ------------------------------------------------------------------------------

TEST_F(PlaylistModel, TheTextFormIsExactAndReadsBack) {
  SceneEntry* walk = scene_add({"walk", "main", "alt"}, 1);
  SceneEntry* run = scene_add({"run", "x"}, 2);
  entry_append(walk, "main", kPlain);
  // The second entry has every number and both ease marks set and the third uses the other end
  // mark, so each part of the line is written at least once.
  entry_append(run, "x", {3, 40, 6, kPlaylistEndLength | kPlaylistEase | kPlaylistLinear | 2});
  entry_append(walk, "alt", {0, 7, 0, kPlaylistEndOnFrame | 4});
  const std::string path = path_in_folder("list.txt");
  ASSERT_EQ(playlist_write(&window, path.c_str()), STATUS_OK);
  // '#' marks an end by length, '@' an end on a frame, '~' ease and '^' linear, all directly
  // behind the end value. Kind 0 writes no name; kinds 2 and 4 are named on a line of their own
  // without a line end, as the next entry begins with one.
  EXPECT_EQ(text_file_read(path),
            "TAMLO SHOWLIST\n"
            "\n$walk\nmain\n0 0 0\n"
            "\n$run\nx\n3 40#~^ 6\nKEYMASK"
            "\n$walk\nalt\n0 7@ 0\nUNDERLAP");
  // Names and options are copied out first, because loading frees the entries they come from.
  const std::vector<std::string> before = names();
  std::vector<PlaylistOptions> options;
  for (uint32_t i = 0; i < 3; ++i) options.push_back(playlist_entry_options(playlist_entry_at(window.entries, i)));

  playlist_load(&window, path.c_str());
  EXPECT_TRUE(window.flags & kPlaylistChanged);
  EXPECT_EQ(names(), before);
  for (uint32_t i = 0; i < 3; ++i) {
    const PlaylistOptions back = playlist_entry_options(playlist_entry_at(window.entries, i));
    EXPECT_EQ(back.skip, options[i].skip) << i;
    EXPECT_EQ(back.end_value, options[i].end_value) << i;
    EXPECT_EQ(back.transition, options[i].transition) << i;
    EXPECT_EQ(back.options, options[i].options) << i;
  }
  EXPECT_EQ(window.row_count, 4u);
}

// The expected x-sheets and options run in parallel, one of each for every entry that should
// survive the reading.
struct TextCase {
  const char* what;
  const char* body;  // after the head
  std::vector<std::string> xsheets;
  std::vector<PlaylistOptions> options;
};

class PlaylistText : public PlaylistModel, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PlaylistText, ReadsAsTheFormSays) {
  const TextCase& c = GetParam();
  scene_add({"walk", "main", "two words"}, 1);
  const std::string path = path_in_folder("case.txt");
  text_file_write(path, std::string("TAMLO SHOWLIST\n") + c.body);
  playlist_load(&window, path.c_str());
  std::vector<std::string> got;
  for (uint8_t* e = playlist_entry(window.entries); e; e = playlist_entry(*playlist_entry_next(e))) {
    got.push_back(playlist_entry_name(e));
  }
  // Stops the test on a wrong count, since the loop below uses the same index for the expected
  // values.
  ASSERT_EQ(got.size(), c.xsheets.size()) << c.what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], c.xsheets[i]) << c.what;
    const PlaylistOptions o = playlist_entry_options(playlist_entry_at(window.entries, uint32_t(i)));
    EXPECT_EQ(o.skip, c.options[i].skip) << c.what;
    EXPECT_EQ(o.end_value, c.options[i].end_value) << c.what;
    EXPECT_EQ(o.transition, c.options[i].transition) << c.what;
    EXPECT_EQ(o.options, c.options[i].options) << c.what;
  }
}

// The marks are read in a fixed order, '#' before '~'. In "5 3~# 2" the '~' is taken, the '#' then
// stands where the transition should begin, and the transition stays 0. Kind names are compared in
// capitals only: FADE is 0, FOCUS 1, KEYMASK 2, OVERLAP 3 and UNDERLAP 4. The end of the file
// completes numbers or a kind's name, but not a name line, so "mai" gives no entry while "UNDER"
// gives kind 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaylistText,
    ::testing::Values(
        TextCase{"FADE is kind 0, lower-case focus matches nothing",
                 "\n$walk\nmain\n1 2 3\nFADE\n$walk\nmain\n4 5 6\nfocus\n",
                 {"main", "main"},
                 {{1, 2, 3, 0}, {4, 5, 6, 0}}},
        TextCase{"'~' before '#' keeps the ease bit only",
                 "\n$walk\nmain\n5 3~# 2\n",
                 {"main"},
                 {{5, 3, 0, kPlaylistEase}}},
        TextCase{"a longer word beginning with a kind's name takes that kind; missing numbers are 0",
                 "\n$walk\nmain\n9\nOVERLAPPING\n",
                 {"main"},
                 {{9, 0, 0, 3}}},
        TextCase{"an unknown scene is left out with its numbers; blanks stay in x-sheet names",
                 "\n$nowhere\nmain\n1 1 1\n$walk\ntwo words\n\t7  8@  9",
                 {"two words"},
                 {{7, 8, 9, kPlaylistEndOnFrame}}},
        TextCase{"a name line cut by the end of the file ends the reading",
                 "\n$walk\nmain\n1 2 3\n$walk\nmai",
                 {"main"},
                 {{1, 2, 3, 0}}},
        TextCase{"the file ends inside a kind's name: that name is taken",
                 "\n$walk\nmain\n1 2 3\nUNDER",
                 {"main"},
                 {{1, 2, 3, 4}}},
        // Fault: only control bytes were skipped, so a file edited by hand loaded with the
        // wrong timing and kind and no message.
        TextCase{"blanks before the first number are skipped: the marks stay with the end value",
                 "\n$walk\nmain\n 3 10#~ 2\n",
                 {"main"},
                 {{3, 10, 2, kPlaylistEndLength | kPlaylistEase}}},
        TextCase{"blanks after the numbers are skipped before the kind's line",
                 "\n$walk\nmain\n3 10#~ 2 \nFOCUS\n$walk\nmain\n1 2 3\t\n\tKEYMASK",
                 {"main", "main"},
                 {{3, 10, 2, kPlaylistEndLength | kPlaylistEase | 1}, {1, 2, 3, 2}}},
        TextCase{"a kind on the numbers line is read",
                 "\n$walk\nmain\n4 5 6 OVERLAP\n",
                 {"main"},
                 {{4, 5, 6, 3}}}));

TEST_F(PlaylistModel, ALargeTextFileLoadsWhole) {
  scene_add({"walk", "main"}, 1);
  std::string body = "TAMLO SHOWLIST\n";
  // Each entry is 18 bytes and the whole about 12,600, so a reader working in blocks has to carry
  // entries across a block's edge.
  for (int i = 0; i < 700; ++i) body += "\n$walk\nmain\n1 2 3\n";  // about 12 KB
  const std::string path = path_in_folder("large.txt");
  text_file_write(path, body);
  playlist_load(&window, path.c_str());
  EXPECT_EQ(names().size(), 700u);
}

TEST_F(PlaylistModel, ABadHeadOrMissingFileLeavesTheListAndTellsTheUser) {
  SceneEntry* scene = scene_add({"walk", "main"}, 1);
  // An entry is put in beforehand because the point is that a failed load keeps it: the head is
  // checked before the old list is given up.
  entry_append(scene, "main", kPlain);
  struct Case {
    const char* what;
    const char* contents;  // null: no file
    const char* log;
  } cases[] = {
      {"no file", nullptr, ""},
      {"short head", "TAMLO", "showroom: cannot load head"},
      {"other head", "TAMLO SHOWLIZT\n\n$walk\nmain\n", "showroom: bad file head"},
  };
  for (const Case& c : cases) {
    const std::string path = path_in_folder("head.txt");
    // The cases share one file name, so what the case before wrote must go, or the case without a
    // file would find one.
    unlink(path.c_str());
    if (c.contents) text_file_write(path, c.contents);
    // Made anew in each pass, so that a message from an earlier case cannot satisfy a later one.
    LogCapture log(2);
    playlist_load(&window, path.c_str());
    EXPECT_EQ(names().size(), 1u) << c.what;
    EXPECT_NE(log.text().find(c.log), std::string::npos) << c.what;
    EXPECT_NE(log.text().find("head.txt"), std::string::npos) << c.what << ": the user is told";
  }
}

TEST_F(PlaylistModel, AFileThatCannotBeMadeIsReportedAndNothingIsWritten) {
  SceneEntry* scene = scene_add({"walk", "main"}, 1);
  entry_append(scene, "main", kPlain);
  // The parent folder does not exist, so the file cannot be created whatever the user's rights
  // are.
  const std::string path = path_in_folder("no-such-folder/list.txt");
  LogCapture log(2);
  EXPECT_NE(playlist_write(&window, path.c_str()), STATUS_OK);
  EXPECT_NE(log.text().find("showroom: cannot write database"), std::string::npos);
  EXPECT_NE(log.text().find("list.txt"), std::string::npos);
}

// The thumbnail modes' row heights for a text row of 10: 1 follows the list's width (10/32 of
// it: 2 rows below 4 rows, else that less 2 rows, at most 10 rows), 3, 5, 7 are one to three
// rows, an even mode one row.
struct ThumbRowCase {
  uint32_t mode;
  int32_t width;
  int32_t height;
};

// The height depends on the three arguments alone, so this test needs neither the fixture nor a
// movie.
TEST(PlaylistThumbnailRows, HeightsFollowTheModeAndTheListWidth) {
  // The division drops the remainder: a width of 127 gives 1270 / 32 = 39, under four rows, and so
  // the fixed 20. At 128 it gives 40 less 20, again 20, so the height does not jump at the limit.
  // The cap applies after the two rows are taken off: 416 gives 130 - 20 = 110, held to 100.
  const ThumbRowCase cases[] = {
      {0, 1000, 10}, {2, 1000, 10}, {6, 1000, 10}, {3, 1000, 10}, {5, 1000, 20}, {7, 1000, 30},
      {1, 100, 20},   // 31: under 4 rows
      {1, 127, 20},   // 39: still under 4 rows
      {1, 128, 20},   // 40: 4 rows less 2
      {1, 160, 30},   // 50
      {1, 384, 100},  // 120: exactly 10 rows after the 2 are taken
      {1, 416, 100},  // 130: held to 10 rows
      {1, 0, 20},
  };
  for (const ThumbRowCase& c : cases)
    EXPECT_EQ(playlist_thumbnail_row_height(c.mode, c.width, 10), c.height) << c.mode << " " << c.width;
}

}  // namespace playlist_test
