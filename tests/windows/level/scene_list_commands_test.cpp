// The file names of a multiple save (long and DOS names, clashes with earlier files and the log,
// extensions, names refused as file names, the slot's size), its log lines, and the scene list's
// commands on a movie: new scenes, marks, tags and comments of several scenes, deletes that leave
// a shown scene alive, and the selection rules of the scene rows.
#include "tests/windows/level/scene_dialog_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/data_tree.h"
#include "gui/message_routing.h"
#include "scene/movie_contents.h"
#include "scene/movie_record.h"
#include "windows/level/multi_transfers.h"
#include "windows/level/scene_list_commands.h"
#include "windows/level/scene_list_rows.h"

namespace {

// One row of the naming table. mode, numbered and extensions make up the MultiSaveNaming, and
// scene is the name to turn into a file name. expected is compared only where status is STATUS_OK.
struct NameCase {
  const char* what;
  int32_t mode;
  bool numbered;
  // Null asks for no extension. Leading marks and the alternative after a slash stay out of the
  // result: "#%tga/targa" with numbered set turns "take" into "take_01.tga".
  const char* extensions;
  // The names already given out, which the new one must not clash with; they may carry extensions.
  std::vector<std::string> earlier;
  const char* scene;
  Status status;
  const char* expected;
};

TEST(MultiSaveNames, GeneratedNamesFollowTheNamingAndAvoidEarlierFiles) {
  // The table below stores c_str() pointers into long_name and cut_long, so these strings must
  // outlive it and stay unchanged.
  const std::string long_name(200, 'a');
  const std::string at_limit(123, 'b');
  const std::string cut_long(123, 'a');
  const std::string long_ext = "#" + std::string(150, 'e');
  const NameCase cases[] = {
      {"plain long name", kNamingLong, false, nullptr, {}, "Scene one", STATUS_OK, "Scene_one"},
      {"DOS name upper-cased and cut to 8", kNamingDos, false, nullptr, {}, "opening shot",
       STATUS_OK, "OPENING_"},
      {"the same name as the log", kNamingLong, false, nullptr, {"list.txt"}, "list", STATUS_OK,
       "list_1"},
      {"a longer name than the log's stem", kNamingLong, false, nullptr, {"list.txt"}, "listx",
       STATUS_OK, "listx"},
      {"a name whose stem differs", kNamingLong, false, nullptr, {"scene_1.tga"}, "scene",
       STATUS_OK, "scene"},
      {"clash without regard to case", kNamingDos, false, ".tks", {"", "SCENE.tks"}, "scene",
       STATUS_OK, "SCENE_1.tks"},
      {"second clash counts on", kNamingLong, false, nullptr, {"a", "a_1"}, "a", STATUS_OK, "a_2"},
      {"DOS name at its limit ends in a digit", kNamingDos, false, nullptr, {"ABCDEFGH"},
       "abcdefgh", STATUS_OK, "ABCDEFG1"},
      {"DOS name two short of its limit", kNamingDos, false, nullptr, {"ABCDEFG"}, "abcdefg",
       STATUS_OK, "ABCDEFG1"},
      {"long name cut to 123", kNamingLong, false, nullptr, {}, long_name.c_str(), STATUS_OK,
       cut_long.c_str()},
      {"extension of a numbered saver", kNamingLong, true, "#%tga/targa", {}, "take", STATUS_OK,
       "take_01.tga"},
      {"numbered saver: no _01 without the option", kNamingLong, false, "%tga", {}, "take",
       STATUS_OK, "take.tga"},
      {"a dot in the entry restarts the extension", kNamingLong, false, "<sub.srt", {}, "t",
       STATUS_OK, "t.srt"},
      {"DOS extension at most 3", kNamingDos, false, "jpeg", {}, "x", STATUS_OK, "X.jpe"},
      {"dots inside", kNamingLong, false, nullptr, {}, "v1.2 take", STATUS_OK, "v1_2_take"},
      {"only dots", kNamingLong, false, nullptr, {}, "..", STATUS_DENIED, ""},
      {"a parent step", kNamingLong, false, nullptr, {}, "a..b", STATUS_DENIED, ""},
      {"a slash", kNamingLong, false, nullptr, {}, "shots/one", STATUS_DENIED, ""},
      {"a control byte", kNamingDos, false, nullptr, {}, "tab\there", STATUS_DENIED, ""},
      {"nothing left", kNamingLong, false, nullptr, {}, "", STATUS_DENIED, ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    // These pointers borrow from the row's own strings, which stay in place for the whole pass.
    std::vector<const char*> earlier;
    for (const std::string& e : c.earlier) earlier.push_back(e.c_str());
    char out[kMultiNameSlot];
    MultiSaveNaming naming{c.mode, c.numbered, c.extensions};
    EXPECT_EQ(multi_save_name(c.scene, naming, earlier.data(), uint32_t(earlier.size()), out),
              c.status);
    // out starts uninitialised, so it is read only after a call that reported success.
    if (c.status == STATUS_OK) {
      EXPECT_STREQ(out, c.expected);
    }
  }
  // A name at the limit with the longest extension still fits its 128-byte slot.
  char out[kMultiNameSlot];
  // The full result would take 123 letters, a dot and 150 letters of extension, 274 in all. With
  // the terminator, the slot leaves 127 characters, so at most 3 letters of the extension can
  // follow the dot.
  MultiSaveNaming naming{kNamingLong, false, long_ext.c_str()};
  ASSERT_EQ(multi_save_name(at_limit.c_str(), naming, nullptr, 0, out), STATUS_OK);
  EXPECT_LT(std::strlen(out), kMultiNameSlot);
  EXPECT_EQ(std::string(out).substr(0, 124), at_limit + ".");
}

// A clash needs two things: the earlier name matches the new one over the new name's length,
// ignoring case, and then it ends or goes on with a dot. "scene" against "scene_1.tga" matches
// five letters but meets an underscore, and "scen" against "scene" meets a letter, so neither
// clashes.
TEST(MultiSaveNames, ClashRuleComparesUpToTheNewNamesEnd) {
  EXPECT_TRUE(multi_name_clashes("scene", "scene.tga"));
  EXPECT_TRUE(multi_name_clashes("scene", "SCENE"));
  EXPECT_FALSE(multi_name_clashes("scenex", "scene.tga"));
  EXPECT_FALSE(multi_name_clashes("scene", "scene_1.tga"));
  EXPECT_FALSE(multi_name_clashes("scen", "scene"));
}

// Each pass hands over all names made so far, so the search for a free suffix gets one step longer
// each time. The plain name and the suffixes _1 to _98 make 99 names, and the hundredth request is
// refused.
TEST(MultiSaveNames, OneHundredEqualNamesRunOutOfSuffixes) {
  std::vector<std::string> made;
  MultiSaveNaming naming{kNamingDos, false, nullptr};
  Status last = STATUS_OK;
  // The loop allows exactly one request more than can succeed. Had the limit been higher, last
  // would still be STATUS_OK after it.
  for (int i = 0; i < 100 && last == STATUS_OK; ++i) {
    std::vector<const char*> earlier;
    for (const std::string& m : made) earlier.push_back(m.c_str());
    char out[kMultiNameSlot];
    last = multi_save_name("Take", naming, earlier.data(), uint32_t(earlier.size()), out);
    if (last == STATUS_OK) made.push_back(out);
  }
  EXPECT_EQ(last, STATUS_EXISTS);
  // Must stop the case on a mismatch, because the checks below index up to 98.
  ASSERT_EQ(made.size(), 99u);
  EXPECT_EQ(made[0], "TAKE");
  EXPECT_EQ(made[1], "TAKE_1");
  EXPECT_EQ(made[9], "TAKE_9");
  EXPECT_EQ(made[10], "TAKE_10");
  // "TAKE_98" has seven characters, so the stem is not shortened for the DOS limit of eight in
  // this case.
  EXPECT_EQ(made[98], "TAKE_98");
}

// The file name is padded with spaces to the column, then "= " and the scene name follow. The DOS
// column is 13, so "ALPHA" gets 8 spaces; the long one is 128. A name already past the column,
// like the 130 letters here, is neither cut nor padded, and the equals sign follows it directly.
TEST(MultiSaveNames, LogLinesPadToTheirColumn) {
  char line[400];
  multi_log_line("ALPHA", "alpha", multi_log_column(kNamingDos), line, sizeof line);
  EXPECT_STREQ(line, "ALPHA        = alpha\n");
  multi_log_line("alpha.tks", "alpha", multi_log_column(kNamingLong), line, sizeof line);
  EXPECT_EQ(std::string(line), "alpha.tks" + std::string(128 - 9, ' ') + "= alpha\n");
  const std::string wide(130, 'w');
  multi_log_line(wide.c_str(), "s", multi_log_column(kNamingLong), line, sizeof line);
  EXPECT_EQ(std::string(line), wide + "= s\n");
  // The stored name's escapes reach the file as the UTF-8 letters they stand for.
  multi_log_line("SZENE_A", "Szene \\:a", multi_log_column(kNamingDos), line, sizeof line);
  EXPECT_STREQ(line, "SZENE_A      = Szene \u00e4\n");
}

// Positions count from 0, so the second handler answers 1. A tag that is not in the list also
// answers 0, which makes it indistinguishable from the first entry by the result alone.
TEST(SceneRequestValues, FormatPositionsAndKeptFlags) {
  FileHandler a{}, b{};
  a.tag = 0x41414141;
  b.tag = 0x42424242;
  const FileHandler* list[] = {&a, &b, nullptr};
  int32_t count = 0;
  EXPECT_EQ(format_list_position(0x42424242, list, &count), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(format_list_position(0x43434343, list, &count), 0);
  // A null in first place is an entry of its own and does not end the list: the handler after it
  // is found at position 1.
  const FileHandler* with_empty[] = {nullptr, &a, &b, nullptr};
  EXPECT_EQ(format_list_position(0x41414141, with_empty, &count), 1);
  EXPECT_EQ(format_list_position(0, with_empty, &count), 0);

  // The low bit is dropped in all three modes. Mode 1 replaces 0x8000 by 0x400, mode 2 keeps
  // 0x8000 and adds 0x400, and mode 0 keeps 0x8000 alone.
  FileRequest r{};
  r.flags = 0x8000 | 0x1;
  r.mode_word = 1;
  EXPECT_EQ(request_flags_kept(&r), 0x400u);
  r.mode_word = 2;
  EXPECT_EQ(request_flags_kept(&r), 0x8400u);
  r.mode_word = 0;
  EXPECT_EQ(request_flags_kept(&r), 0x8000u);
}

// Runs the scene list's commands on a bare dialog record that is filled with rows but not opened
// as a window, so the cases set its rows, choice and name buffer directly.
class SceneCommands : public SceneDialogFixture {
 protected:
  // The rows point at entries of the movie, so they and the dialog go before the base class
  // deletes the movie.
  void TearDown() override {
    if (dialog_) {
      scene_row_blocks_free(dialog_);
      std::free(dialog_);
    }
    SceneDialogFixture::TearDown();
  }
  // Allocates the zeroed record on the first call and rebuilds the rows on each call. Register the
  // scenes first: a scene added afterwards has no row until this is called again.
  SceneListDialog* dialog() {
    if (!dialog_) dialog_ = static_cast<SceneListDialog*>(std::calloc(1, sizeof(SceneListDialog)));
    dialog_->movie = movie;
    dialog_->movie_id = movie->id;
    scene_rows_build(dialog_);
    return dialog_;
  }
  // Takes the ids and not the entry's address, so the pair can still be passed to a command after
  // its entry was deleted. A missing scene fails the case and gives a zero pair.
  ScenePair pair_of(const char* name) {
    SceneEntry* e = scene_entry_find_by_name(movie, name);
    EXPECT_NE(e, nullptr);
    return e ? ScenePair{e->key, e->scene_id} : ScenePair{};
  }
  // Row numbers from 0 in list order, read from the entries' flags and not from selected_count, so
  // the two can be checked against each other. dialog() must have been called before, as dialog_
  // is used without a null check.
  std::vector<int> selection() {
    std::vector<int> rows;
    int i = 0;
    for (const SceneRow* r = dialog_->scene_rows; r; r = r->next, ++i) {
      if (r->entry->flags & kEntrySelected) rows.push_back(i);
    }
    return rows;
  }
  // Owned by the fixture; null until dialog() is first called.
  SceneListDialog* dialog_ = nullptr;
};

// The steps build on each other: each edit starts from the marks, tags and comments the one before
// left. Scene "two" is not among the pairs and must stay as it was registered.
TEST_F(SceneCommands, MarkersTagsAndCommentsChangeEveryConcernedScene) {
  scene_register("one");
  scene_register("two");
  scene_register("three");
  const ScenePair pairs[] = {pair_of("one"), pair_of("three")};
  // Hides, within this case, the Step type that window scripts use.
  struct Step {
    int32_t op;
    const char* text;
    Status status;
    bool one_marked;
    uint32_t tag;
    const char* comment;
  };
  // The stored comment holds 30 bytes of text, so the cut falls after "thirt". The two-byte letter
  // at the end lies wholly behind the cut.
  const char* long_comment = "a comment that runs past thirty bytes \xc3\xa9";
  const Step steps[] = {
      {kMarkClear, nullptr, STATUS_OK, false, 0, ""},
      {kMarkClear, nullptr, STATUS_DENIED, false, 0, ""},  // nothing changes
      {kMarkInvert, nullptr, STATUS_OK, true, 0, ""},
      {kMarkTagFirst + 2, nullptr, STATUS_OK, true, 3, ""},
      {kMarkComment, long_comment, STATUS_OK, true, 3, "a comment that runs past thirt"},
      {kMarkComment, "", STATUS_OK, true, 3, ""},  // an empty text deletes the comments
      {kMarkTagNone, nullptr, STATUS_OK, true, 0, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.op);
    EXPECT_EQ(scene_entries_edit(movie, pairs, 2, s.op, s.text), s.status);
    for (const char* name : {"one", "three"}) {
      SceneEntry* e = scene_entry_find_by_name(movie, name);
      ASSERT_NE(e, nullptr);
      // The flag is inverted: a set kEntryNoMark means no mark, so a newly registered scene counts
      // as marked.
      EXPECT_EQ((e->flags & kEntryNoMark) == 0, s.one_marked);
      // The tag sits in bits 2 to 4, with 0 for none. kMarkTagFirst + 2 stores tag 3, which is
      // 0x0C in the flags.
      EXPECT_EQ((e->flags >> 2) & 7, s.tag);
      EXPECT_STREQ(e->data_text, s.comment);
    }
    EXPECT_EQ(scene_entry_find_by_name(movie, "two")->flags & (kEntryNoMark | 0x1C), 0u);
  }
  // The cache holds the edit: read again, the tag and mark are there.
  scene_entries_edit(movie, pairs, 1, kMarkTagLast, nullptr);
  // No x-sheet window may still refer to a scene whose entry is freed next.
  shown_xsheets_release();
  movie_entries_free(movie);
  // The entries were freed directly, so the flag has to go too; left set, it would claim scenes in
  // memory that are gone.
  movie->flags &= ~kMovieScenesInMemory;
  movie_load(movie, 0);
  // The entry is looked up anew because the reload replaced the old ones. Only "one" got the last
  // tag, since the count passed was 1.
  EXPECT_EQ((scene_entry_find_by_name(movie, "one")->flags >> 2) & 7, 7u);
}

TEST_F(SceneCommands, AProtectedMovieAsksForItsPasswordBeforeMarkersChange) {
  scene_register("one");
  movie->password = strdup("$y$j9T$salt$digest");
  const ScenePair pair = pair_of("one");
  // The question stays unanswered here, so the edit must report failure and leave the mark alone.
  EXPECT_NE(scene_entries_edit(movie, &pair, 1, kMarkClear, nullptr), STATUS_OK);
  EXPECT_EQ(scene_entry_find_by_name(movie, "one")->flags & kEntryNoMark, 0u);
  EXPECT_EQ(seen_ids(), (std::vector<uint32_t>{kTextMoviePassword}));
  // Allocated by strdup, so released with free; the null keeps TearDown's movie_delete from
  // meeting a dangling pointer.
  std::free(movie->password);
  movie->password = nullptr;
}

TEST_F(SceneCommands, DeletingAShownSceneLeavesItToItsWindow) {
  SceneEntry* one = scene_register("one");
  scene_register("two");
  // The scene shown in a window: the window holds the only reference.
  scene_open_xsheet_window(movie, one, 0, nullptr, dialog(), nullptr);
  // Must hold before the first element is read below.
  ASSERT_EQ(shown_xsheets().size(), 1u);
  SceneRecord* shown = shown_xsheets()[0].scene;
  ASSERT_EQ(scene_entry_find_by_name(movie, "one")->scene, shown);
  const ScenePair pair = pair_of("one");
  char path[kMoviePathSize];
  // The path is built while the entry still exists, and the first stat proves that the file is
  // there. Without that, the failing stat after the delete would prove nothing.
  ASSERT_EQ(object_file_path(path, movie->directory, pair.movie_key, pair.scene_id, 0), STATUS_OK);
  struct stat st{};
  ASSERT_EQ(stat(path, &st), 0);
  EXPECT_EQ(scene_entries_delete(movie, &pair, 1), STATUS_OK);
  EXPECT_EQ(scene_entry_find_by_name(movie, "one"), nullptr);
  EXPECT_NE(stat(path, &st), 0);
  // The record lives on with the window, no longer registered.
  EXPECT_STREQ(shown->name, "one");
  EXPECT_EQ(shown->entry, nullptr);
  EXPECT_EQ(shown->scene_number, 0u);
  // The pair now names no entry of the movie, so a repeated delete changes nothing and is denied.
  EXPECT_EQ(scene_entries_delete(movie, &pair, 1), STATUS_DENIED);
}

// With a null name, scene_create takes the name from the dialog's name_buffer; otherwise it uses
// the one passed. "FRESH" is refused after "fresh", so names are compared without regard to case.
TEST_F(SceneCommands, ANewSceneIsRegisteredWithOneXsheetAndRefusesTakenNames) {
  SceneListDialog* d = dialog();
  std::strcpy(d->name_buffer, "fresh");
  SceneEntry* made = scene_create(nullptr, movie, d);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->catalogue, "fresh");
  EXPECT_NE(made->scene_id, 0u);
  SceneRecord* scene = scene_load_registered(made, movie, kLoadNormal);
  ASSERT_NE(scene, nullptr);
  EXPECT_NE(scene->xsheets, nullptr);
  // The load handed this case a scene of its own, which it must destroy itself.
  scene_destroy(scene);
  EXPECT_EQ(scene_create("FRESH", movie, d), nullptr);
  std::strcpy(d->name_buffer, "");
  EXPECT_EQ(scene_create(nullptr, movie, d), nullptr);
  // Each refusal shows its own message, in the order of the calls.
  EXPECT_EQ(seen_ids(), (std::vector<uint32_t>{kTextSceneNameExist, kTextSceneNoName}));
}

TEST_F(SceneCommands, RowSelectionRules) {
  for (const char* n : {"a", "b", "c", "d", "e"}) scene_register(n);
  SceneListDialog* d = dialog();
  // A range from the anchor, then narrowed: rows outside the new range let go.
  d->anchor_row = 1;
  d->current_row = 1;
  scene_rows_select_range(d, 3);
  EXPECT_EQ(selection(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(d->selected_count, 3u);
  // The anchor stays at row 1 while the other end moves from 3 to 0, so row 1 remains selected and
  // rows 2 and 3 are released.
  scene_rows_select_range(d, 0);
  EXPECT_EQ(selection(), (std::vector<int>{0, 1}));
  // Operation -1 inverts the selection, turning rows 0 and 1 into 2, 3 and 4; operation 0 clears
  // it.
  scene_rows_select_op(d, -1);
  EXPECT_EQ(selection(), (std::vector<int>{2, 3, 4}));
  scene_rows_select_op(d, 0);
  EXPECT_EQ(d->selected_count, 0u);
  // Stepping down from an unselected row selects both; back up lets the lower one go.
  d->scene_list_value.choice = 2;
  // The list's choice and the dialog's current row are both set by hand, as no list event is there
  // to bring them into step.
  d->current_row = 2;
  scene_rows_step(d, 1);
  EXPECT_EQ(selection(), (std::vector<int>{2, 3}));
  EXPECT_EQ(d->current_row, 3);
  scene_rows_step(d, -1);
  EXPECT_EQ(selection(), (std::vector<int>{2}));
  uint32_t n = 0;
  // Answers an allocated array with its length in n; the caller frees it.
  ScenePair* pairs = scene_rows_concerned(d, &n);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(pairs[0].scene_id, scene_entry_find_by_name(movie, "c")->scene_id);
  std::free(pairs);
}

// The prefix comes from the current row's name without its trailing digits: "shot010" gives
// "shot". "shots" and "shotx1" go on with another letter and are left out.
TEST_F(SceneCommands, SelectSamePrefixesTakesDigitsDashOrNothingAfterThePrefix) {
  for (const char* n : {"shot010", "shot", "shot2", "shot-b", "shots", "shotx1"}) scene_register(n);
  SceneListDialog* d = dialog();
  int i = 0;
  for (const SceneRow* r = d->scene_rows; r; r = r->next, ++i) {
    // The row is found by its text, so the case does not depend on the order of the rows.
    if (std::strcmp(r->text, "shot010") == 0) d->current_row = i;
  }
  scene_rows_select_prefix(d);
  std::vector<std::string> chosen;
  for (const SceneRow* r = d->scene_rows; r; r = r->next) {
    if (r->entry->flags & kEntrySelected) chosen.push_back(r->text);
  }
  // Sorted so that row order does not matter; the dash sorts before the digits, which puts
  // "shot-b" ahead of "shot010".
  std::sort(chosen.begin(), chosen.end());
  EXPECT_EQ(chosen, (std::vector<std::string>{"shot", "shot-b", "shot010", "shot2"}));
}

// "Select all" from the row menu and from its command: every row selected, the first row the
// anchor and the current row; the menu's marker entries act on the concerned scenes.
TEST_F(SceneCommands, RowMenuAnswersSelectAllAndMarkTheConcernedScenes) {
  for (const char* n : {"a", "b", "c"}) scene_register(n);
  SceneListDialog* d = dialog();
  // Both start away from row 0, so the checks at the end show that "Select all" moved them.
  d->current_row = 2;
  d->anchor_row = 2;
  const struct {
    uint32_t entry;
    std::vector<int> selected;
    uint32_t no_mark_flags;  // of scene "a" after the answer
  } cases[] = {
      {9, {0, 1, 2}, 0},       // Select all
      {3, {0, 1, 2}, kEntryNoMark},  // Clear dot mark on all three
      {2, {0, 1, 2}, 0},       // Set dot mark again
      {99, {0, 1, 2}, 0},      // no choice: nothing
  };
  // The answers build on each other: the mark entries act on all three scenes because the first
  // answer selected them.
  for (const auto& c : cases) {
    MessageRecord m{};
    m.target = &d->window;
    m.code = MSG_CHANGED;
    // Set before each answer so that the handler has to clear it, even for 99, which chooses
    // nothing.
    d->scene_list.list_flags |= LIST_MENU_SERVED;
    d->popup_value.choice = c.entry;
    // The message carries the chosen entry at offset 0 and the address of the popup's value at
    // offset 8.
    payload_put_u32(&m, c.entry, 0);
    payload_put_pointer(&m, &d->popup_value, 8);
    scene_list_handler(&m);
    EXPECT_EQ(selection(), c.selected) << c.entry;
    EXPECT_FALSE(d->scene_list.list_flags & LIST_MENU_SERVED) << c.entry;
    EXPECT_EQ(scene_entry_find_by_name(movie, "a")->flags & kEntryNoMark, c.no_mark_flags) << c.entry;
  }
  EXPECT_EQ(d->current_row, 0);
  EXPECT_EQ(d->anchor_row, 0);
}

}  // namespace
