// The folder scan of the file selector on real temporary folders: folders and files apart and
// in name order, names with odd bytes kept exactly, entries that cannot be described (broken
// links, link loops) left out, the path rows and places before the subfolders, a vanished
// folder falling back to its parent, the extension filter, sorting by size and date, the
// selection operations and the size column. A scan in steps lists a big folder in the order of
// a sort of the whole folder at every step, and a row the user put the cursor on keeps it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files/directory_scan.h"
#include "tests/files/movie_folder_fixture.h"
#include "foundation/dir_access.h"
#include "foundation/file_request.h"
#include "foundation/handle_memory.h"
#include "foundation/name_collation.h"

namespace {

std::string make_folder() {
  char folder[] = "/tmp/tamlo_scan_XXXXXX";
  return mkdtemp(folder) ? folder : "";
}

void write_bytes(const std::string& path, size_t size) {
  std::ofstream out(path, std::ios::binary);
  std::string block(size, 'x');
  out << block;
}

void set_time(const std::string& path, time_t when) {
  struct timeval times[2] = {{when, 0}, {when, 0}};
  utimes(path.c_str(), times);
}

std::vector<std::string> raw_names(const SelectorEntryList& list, uint32_t kind = 99) {
  std::vector<std::string> out;
  for (SelectorEntry* e = list.head; e; e = e->next) {
    if (kind != 99 && ((e->flags & kEntryKindMask) >> kEntryKindShift) != kind) continue;
    out.push_back(entry_raw_name(e));
  }
  return out;
}

class DirectoryScan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    root_ = make_folder();
    ASSERT_FALSE(root_.empty());
    lists_.request = &request_;
    std::strcpy(request_.folder, root_.c_str());
  }
  void TearDown() override {
    directory_lists_free(&lists_);
    std::system(("rm -rf '" + root_ + "'").c_str());
    exit_mem();
  }
  std::string root_;
  FileRequest request_{};
  DirectoryLists lists_{};
};

TEST_F(DirectoryScan, FoldersAndFilesInNameOrderWithOddNamesKeptExactly) {
  const std::vector<std::string> files = {"take10.png", "take9.png", "b.txt", "A.txt",
                                          "odd\x01name", "latin\xFF\xFE", "new\nline",
                                          "back\\slash", "-dash"};
  for (const std::string& f : files) write_bytes(root_ + "/" + f, 3);
  mkdir((root_ + "/sub2").c_str(), 0775);
  mkdir((root_ + "/Sub1").c_str(), 0775);
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  std::vector<std::string> names = raw_names(lists_.files);
  EXPECT_EQ(names.size(), files.size());
  // Every raw name is the file's own: joined to the folder as the request's users join it (the
  // internal text made a platform name), it names the file.
  for (const std::string& n : names) {
    char path[kPathSize];
    ASSERT_EQ(request_full_path(&request_, n.c_str(), path, sizeof path), STATUS_OK) << n;
    struct stat st;
    EXPECT_EQ(stat(path, &st), 0) << n;
  }
  // Numbers in names sort by value.
  auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("take9.png"), at("take10.png"));
  EXPECT_LT(at("A.txt"), at("b.txt"));
  // Subfolders are full paths, after the path rows.
  std::vector<std::string> subs = raw_names(lists_.folders, kFolderSub);
  ASSERT_GE(subs.size(), 2u);
  EXPECT_NE(std::find(subs.begin(), subs.end(), root_ + "/Sub1"), subs.end());
  EXPECT_NE(std::find(subs.begin(), subs.end(), root_ + "/sub2"), subs.end());
  EXPECT_EQ(lists_.files.count, int32_t(files.size()));
}

TEST_F(DirectoryScan, EntriesThatCannotBeDescribedAreLeftOut) {
  write_bytes(root_ + "/real.txt", 5);
  ASSERT_EQ(symlink("loop_b", (root_ + "/loop_a").c_str()), 0);
  ASSERT_EQ(symlink("loop_a", (root_ + "/loop_b").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (root_ + "/broken").c_str()), 0);
  // A link back to the folder itself is a folder like any other, listed once, not followed.
  ASSERT_EQ(symlink(".", (root_ + "/self").c_str()), 0);
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(raw_names(lists_.files), std::vector<std::string>{"real.txt"});
  std::vector<std::string> subs = raw_names(lists_.folders, kFolderSub);
  EXPECT_NE(std::find(subs.begin(), subs.end(), root_ + "/self"), subs.end());
}

TEST_F(DirectoryScan, PathRowsRunFromTheRootDownAndPlacesStandFirst) {
  mkdir((root_ + "/a").c_str(), 0775);
  mkdir((root_ + "/a/b").c_str(), 0775);
  mkdir((root_ + "/a/b/c").c_str(), 0775);
  std::strcpy(request_.folder, (root_ + "/a/b").c_str());
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  std::vector<std::string> path = raw_names(lists_.folders, kFolderOnPath);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), "/");
  EXPECT_EQ(path.back(), root_ + "/a/b");
  // Levels count up from the present folder (1) to the root; places stand one above the root.
  SelectorEntry* first = lists_.folders.head;
  ASSERT_NE(first, nullptr);
  uint32_t first_kind = (first->flags & kEntryKindMask) >> kEntryKindShift;
  EXPECT_NE(first_kind, kFolderSub);
  uint32_t previous_level = 256;
  bool in_path = false;
  for (SelectorEntry* e = lists_.folders.head; e; e = e->next) {
    uint32_t kind = (e->flags & kEntryKindMask) >> kEntryKindShift;
    uint32_t level = e->flags & kEntryLevelMask;
    if (kind == kFolderOnPath) {
      if (in_path) {
        EXPECT_EQ(level + 1, previous_level);
      }
      in_path = true;
      previous_level = level;
    }
    if (kind == kFolderSub) {
      EXPECT_EQ(level, 0u);
    }
  }
  EXPECT_EQ(previous_level, 1u);
  // The home place is there.
  EXPECT_FALSE(raw_names(lists_.folders, kFolderHome).empty());
}

TEST_F(DirectoryScan, AfterParentTheFolderLeftIsTheCursor) {
  mkdir((root_ + "/a").c_str(), 0775);
  mkdir((root_ + "/a/b").c_str(), 0775);
  mkdir((root_ + "/a/b/c").c_str(), 0775);
  mkdir((root_ + "/a/b/cc").c_str(), 0775);
  std::strcpy(request_.folder, (root_ + "/a/b").c_str());
  std::strcpy(lists_.previous_path, (root_ + "/a/b/c").c_str());
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  SelectorEntry* cursor = entry_at(&lists_.folders, lists_.folders.cursor);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(std::string(entry_raw_name(cursor)), root_ + "/a/b/c");
  EXPECT_EQ(lists_.previous_path[0], 0);
}

TEST_F(DirectoryScan, AVanishedFolderOpensAtItsNearestParent) {
  mkdir((root_ + "/kept").c_str(), 0775);
  write_bytes(root_ + "/kept/file.txt", 1);
  std::strcpy(request_.folder, (root_ + "/kept/gone/deeper").c_str());
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(std::string(lists_.path_field), root_ + "/kept");
  EXPECT_EQ(raw_names(lists_.files), std::vector<std::string>{"file.txt"});
  // The request's path follows the folder shown: Parent, New folder and the answer start there.
  EXPECT_EQ(std::string(request_.folder), root_ + "/kept");
}

TEST_F(DirectoryScan, TheFilterKeepsOnlyFilesOfTheRequestsFormats) {
  for (const char* f : {"a.png", "b.PNG", "c.wav", "d.txt"}) write_bytes(root_ + "/" + f, 1);
  static const char* const kLists[] = {"png", "wav", nullptr};
  request_.extension_lists = kLists;
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(lists_.files.count, 4);
  lists_.filter_on = true;
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  std::vector<std::string> names = raw_names(lists_.files);
  EXPECT_EQ(std::find(names.begin(), names.end(), "d.txt"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "c.wav"), names.end());
}

TEST_F(DirectoryScan, SortingBySizeAndDateKeepsNameOrderForEqualRows) {
  write_bytes(root_ + "/c", 300);
  write_bytes(root_ + "/a", 100);
  write_bytes(root_ + "/b", 100);
  write_bytes(root_ + "/d", 50);
  set_time(root_ + "/a", 1000000000);
  set_time(root_ + "/b", 1500000000);
  set_time(root_ + "/c", 1200000000);
  set_time(root_ + "/d", 1500000000);
  lists_.sort_column = kSortSize;
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(raw_names(lists_.files), (std::vector<std::string>{"d", "a", "b", "c"}));
  lists_.descending = true;
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(raw_names(lists_.files), (std::vector<std::string>{"c", "b", "a", "d"}));
  lists_.descending = false;
  lists_.sort_column = kSortDate;
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(raw_names(lists_.files), (std::vector<std::string>{"a", "c", "b", "d"}));
}

// The file list's order as sorting the whole folder gives it: the files in the order the folder
// lists them, sorted by name (numbers by value) keeping that order for equal names, then by
// size or date keeping the name order, reversed as a whole when descending.
std::vector<std::string> whole_folder_order(const std::string& folder, int32_t column, bool descending) {
  struct Row {
    std::string name;
    struct stat st;
  };
  std::vector<Row> rows;
  DIR* dir = opendir(folder.c_str());
  while (dirent* e = dir ? readdir(dir) : nullptr) {
    Row row{e->d_name, {}};
    if (stat((folder + "/" + row.name).c_str(), &row.st) == 0 && !S_ISDIR(row.st.st_mode)) rows.push_back(row);
  }
  if (dir) closedir(dir);
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return name_compare(a.name.c_str(), b.name.c_str(), kNameNatural) == kNameBefore;
  });
  if (column == kSortSize)
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.st.st_size < b.st.st_size; });
  if (column == kSortDate)
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.st.st_mtime < b.st.st_mtime; });
  if (descending) std::reverse(rows.begin(), rows.end());
  std::vector<std::string> out;
  for (const Row& row : rows) out.push_back(row.name);
  return out;
}

bool in_order_within(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t at = 0;
  for (const std::string& name : part) {
    while (at < whole.size() && whole[at] != name) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

TEST_F(DirectoryScan, AScanInStepsShowsTheWholeFoldersOrderAtEveryStep) {
  // Names that tie in the collation (case, leading zeros), sizes and dates with many equal
  // values, and subfolders among the files, created in a shuffled order.
  std::vector<std::string> names;
  for (int i = 0; i < 1400; ++i) names.push_back("take" + std::to_string(i) + ".png");
  for (int i = 0; i < 60; ++i) names.push_back("Take" + std::to_string(i * 7) + ".png");
  for (int i = 0; i < 40; ++i) names.push_back("take00" + std::to_string(i) + ".png");
  for (size_t i = 0; i < names.size(); ++i) std::swap(names[i], names[(i * 7919) % names.size()]);
  for (size_t i = 0; i < names.size(); ++i) {
    write_bytes(root_ + "/" + names[i], i % 7);
    set_time(root_ + "/" + names[i], time_t(1000000000 + (i % 5) * 86400));
  }
  for (int i = 0; i < 700; ++i) mkdir((root_ + "/dir" + std::to_string(i)).c_str(), 0775);
  struct Case {
    int32_t column;
    bool descending;
  } cases[] = {{kSortName, false}, {kSortName, true}, {kSortSize, false}, {kSortSize, true}, {kSortDate, false}};
  for (const Case& c : cases) {
    lists_.sort_column = c.column;
    lists_.descending = c.descending;
    const std::vector<std::string> whole = whole_folder_order(root_, c.column, c.descending);
    ASSERT_EQ(whole.size(), names.size());
    ASSERT_EQ(scan_directory_begin(&lists_, 0), STATUS_OK);
    int steps = 0;
    Status status;
    do {
      status = scan_directory_step(&lists_, 0);
      ++steps;
      EXPECT_TRUE(in_order_within(raw_names(lists_.files), whole)) << "step " << steps;
      EXPECT_EQ(lists_.files.count, int32_t(raw_names(lists_.files).size()));
    } while (status == STATUS_CONTINUE && steps < 1000);
    EXPECT_EQ(status, STATUS_OK);
    EXPECT_GT(steps, 2) << "column " << c.column;
    EXPECT_EQ(raw_names(lists_.files), whole) << "column " << c.column << " descending " << c.descending;
    EXPECT_EQ(raw_names(lists_.folders, kFolderSub).size(), 702u);  // with "." and ".."
    EXPECT_EQ(scan_directory_progress(&lists_), -1);
  }
  // The whole scan at once lists the same.
  lists_.sort_column = kSortName;
  lists_.descending = false;
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(raw_names(lists_.files), whole_folder_order(root_, kSortName, false));
}

TEST_F(DirectoryScan, ARowGivenTheCursorDuringTheStepsKeepsIt) {
  for (int i = 0; i < 3000; ++i) write_bytes(root_ + "/f" + std::to_string((i * 7919) % 3000), 1);
  ASSERT_EQ(scan_directory_begin(&lists_, 0), STATUS_OK);
  Status status = STATUS_CONTINUE;
  while (lists_.files.count < 10 && status == STATUS_CONTINUE) status = scan_directory_step(&lists_, 0);
  ASSERT_EQ(status, STATUS_CONTINUE);
  EXPECT_GE(scan_directory_progress(&lists_), 0);
  lists_.files.cursor = 5;
  lists_.files.anchor = 2;
  const std::string cursor = raw_names(lists_.files)[5], anchor = raw_names(lists_.files)[2];
  while (status == STATUS_CONTINUE) status = scan_directory_step(&lists_, 0);
  ASSERT_EQ(lists_.files.count, 3000);
  EXPECT_EQ(raw_names(lists_.files)[size_t(lists_.files.cursor)], cursor);
  EXPECT_EQ(raw_names(lists_.files)[size_t(lists_.files.anchor)], anchor);
  // A new scan drops the one under way.
  ASSERT_EQ(scan_directory_begin(&lists_, 0), STATUS_OK);
  ASSERT_EQ(scan_directory_begin(&lists_, 0), STATUS_OK);
  scan_directory_stop(&lists_);
  EXPECT_EQ(scan_directory_progress(&lists_), -1);
}

TEST_F(DirectoryScan, RescansReuseTheEntryBlocks) {
  for (int i = 0; i < 45; ++i) write_bytes(root_ + "/f" + std::to_string(i), 1);
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  int blocks = 0;
  for (EntryBlock* b = lists_.blocks; b; b = b->next) ++blocks;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  int after = 0;
  for (EntryBlock* b = lists_.blocks; b; b = b->next) ++after;
  EXPECT_EQ(after, blocks);
  EXPECT_EQ(lists_.files.count, 45);
}

TEST_F(DirectoryScan, SelectionOperationsNumberTheSelectedFiles) {
  for (const char* f : {"shot-1.png", "shot-2.png", "shot10.png", "shotX.png", "other.png"})
    write_bytes(root_ + "/" + f, 1);
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(selector_select(&lists_, kSelectAll, false), STATUS_NONE);
  EXPECT_EQ(lists_.files.selected, 5);
  int32_t n = 1;
  for (SelectorEntry* e = lists_.files.head; e; e = e->next, ++n)
    EXPECT_EQ(e->flags >> kEntryFileOrderShift, uint32_t(n));
  EXPECT_EQ(selector_select(&lists_, kSelectAll, false), STATUS_OK);  // nothing changed
  EXPECT_EQ(selector_select(&lists_, kSelectNone, false), STATUS_NONE);
  EXPECT_EQ(lists_.files.selected, 0);
  // The prefix of "shot-1.png" is "shot-": rows continuing with a digit, '-' or their end.
  std::vector<std::string> names = raw_names(lists_.files);
  lists_.files.cursor = int32_t(std::find(names.begin(), names.end(), "shot-1.png") - names.begin());
  EXPECT_EQ(selector_select(&lists_, kSelectPrefix, false), STATUS_NONE);
  std::vector<std::string> chosen;
  for (SelectorEntry* e = lists_.files.head; e; e = e->next)
    if (e->flags & kEntryFileSelected) chosen.push_back(entry_raw_name(e));
  EXPECT_EQ(chosen, (std::vector<std::string>{"shot-1.png", "shot-2.png"}));
  EXPECT_EQ(selector_select(&lists_, kScanSelectInvert, false), STATUS_NONE);
  EXPECT_EQ(lists_.files.selected, 3);
}

TEST(SizeColumn, NumbersAndUnits) {
  struct Case {
    uint64_t bytes;
    uint32_t number, unit;
  } cases[] = {
      {0, 0, 80},          {8191, 8191, 80},       {8192, 8, 82},
      {0x7FFFFF, 8192, 82}, {0x800000, 8, 84},     {uint64_t(5) << 30, 5, 86},
      {uint64_t(3) << 40, 3072, 86},
      {uint64_t(5) << 45, 160, 88}, {uint64_t(7) << 50, 7, 90},
  };
  for (const Case& c : cases) {
    uint32_t number = 0, unit = 0;
    size_column(dir_size_word(c.bytes), &number, &unit);
    EXPECT_EQ(number, c.number) << c.bytes;
    EXPECT_EQ(unit, c.unit) << c.bytes;
  }
}

}  // namespace

// The movie database seen through the scan: a "movies" folder with a movie list beside it in
// var/admin, and a movie folder with its contents cache.
class MovieDatabaseScan : public DirectoryScan {
 protected:
  void SetUp() override {
    DirectoryScan::SetUp();
    movies_ = root_ + "/movies";
    movie_ = movie_fixture::movie_database_make(root_);
    std::strcpy(request_.folder, movie_.c_str());
    lists_.filter_on = true;
  }
  static std::string movie_folder(uint32_t id) { return movie_fixture::movie_folder(id); }
  static std::string scene_file(uint32_t scene, uint8_t kind, const char* mark = "") {
    return movie_fixture::scene_file(scene, kind, mark);
  }
  void write_cache(const std::string& bytes) { movie_fixture::contents_cache_write(movie_, bytes); }
  std::string cache_bytes() { return movie_fixture::contents_cache_bytes(); }
  std::string display_of(const std::string& raw) {
    for (SelectorEntry* e = lists_.files.head; e; e = e->next)
      if (raw == entry_raw_name(e)) return e->display;
    for (SelectorEntry* e = lists_.folders.head; e; e = e->next)
      if (raw == entry_raw_name(e)) return e->display;
    return "<missing>";
  }
  uint32_t flags_of(const std::string& raw) {
    for (SelectorEntry* e = lists_.files.head; e; e = e->next)
      if (raw == entry_raw_name(e)) return e->flags;
    for (SelectorEntry* e = lists_.folders.head; e; e = e->next)
      if (raw == entry_raw_name(e)) return e->flags;
    return 0xFFFFFFFF;
  }
  std::string movies_, movie_;
};

TEST_F(MovieDatabaseScan, MovieFoldersShowTheirMoviesNamesOnlyWithTheFilterOn) {
  const std::string second = movies_ + "/" + movie_folder(0x45600);
  const std::string unknown = movies_ + "/" + movie_folder(0x99900);
  mkdir(second.c_str(), 0775);
  mkdir(unknown.c_str(), 0775);
  mkdir((movies_ + "/other").c_str(), 0775);
  std::strcpy(request_.folder, movies_.c_str());
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(display_of(movie_), " Cartoon One");
  EXPECT_EQ(display_of(second), " Second film");
  EXPECT_EQ(display_of(unknown), movie_folder(0x99900));
  EXPECT_EQ(display_of(movies_ + "/other"), "other");
  // Shown by name, the movies sort by their names: " Cartoon One" before " Second...", both
  // before the plain folder names.
  std::vector<std::string> subs;
  for (const std::string& raw : raw_names(lists_.folders, kFolderSub))
    if (raw.back() != '.') subs.push_back(raw);  // "." and ".." are listed too
  ASSERT_EQ(subs.size(), 4u);
  EXPECT_EQ(subs[0], movie_);
  EXPECT_EQ(subs[1], second);

  lists_.filter_on = false;
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(display_of(movie_), movie_folder(0x12300));
}

TEST_F(MovieDatabaseScan, SceneFilesShowTheirScenesWithVersionMarks) {
  write_cache(cache_bytes());
  const struct {
    std::string file;
    const char* shown;  // null: left out
    uint32_t flags;
  } kCases[] = {
      {scene_file(5, 1), " Walk cycle ", 0x20},
      {scene_file(5, 1, "v"), " Walk cyclev", 0x20 | kEntryMarked},
      {scene_file(6, 1, "b"), " Runv", 0x20 | 0x03 | 0x08 | 0x80 | kEntryMarked},
      {scene_file(6, 1, "c"), " Runw", 0x20 | 0x03 | 0x08 | 0x80 | kEntryMarked},
      {scene_file(7, 1, "x"), " Jumpx", 0x20 | kEntryMarked},
      {scene_file(7, 2), nullptr, 0},     // another type byte: not this scene
      {scene_file(9, 1), nullptr, 0},     // not in the cache
      {"notes.txt", nullptr, 0},
      {"aaaaaaaa.aa", "", 0},             // the cache itself and its versions are left out
      {"aaaaaaaa.aav", "", 0},
  };
  for (const auto& c : kCases)
    if (c.file != "aaaaaaaa.aa") write_bytes(movie_ + "/" + c.file, 4);
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    if (!c.shown) {
      EXPECT_EQ(display_of(c.file), c.file);
      EXPECT_EQ(flags_of(c.file), 0u);
    } else if (!c.shown[0]) {
      EXPECT_EQ(display_of(c.file), "<missing>");
    } else {
      EXPECT_EQ(display_of(c.file), c.shown);
      EXPECT_EQ(flags_of(c.file), c.flags);
    }
  }
  // Without the filter the scene files keep their own names.
  lists_.filter_on = false;
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(display_of(scene_file(5, 1)), scene_file(5, 1));
  EXPECT_EQ(display_of("aaaaaaaa.aa"), "aaaaaaaa.aa");
}

TEST_F(MovieDatabaseScan, ADamagedCacheKeepsTheScenesReadBeforeTheDamage) {
  std::string bytes = cache_bytes();
  // Cut inside the third record's body: scenes 5 and 6 were read, 7 was not.
  write_cache(bytes.substr(0, bytes.size() - 9));
  write_bytes(movie_ + "/" + scene_file(6, 1), 1);
  write_bytes(movie_ + "/" + scene_file(7, 1), 1);
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(display_of(scene_file(6, 1)), " Run ");
  EXPECT_EQ(display_of(scene_file(7, 1)), scene_file(7, 1));
}

TEST_F(MovieDatabaseScan, WithoutAMovieListOrCacheTheNamesStayPlain) {
  std::remove((root_ + "/var/admin/dfmv").c_str());
  write_bytes(movie_ + "/" + scene_file(5, 1), 1);
  std::strcpy(request_.folder, movies_.c_str());
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(display_of(movie_), movie_folder(0x12300));
  std::strcpy(request_.folder, movie_.c_str());
  ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
  EXPECT_EQ(display_of(scene_file(5, 1)), scene_file(5, 1));
}
