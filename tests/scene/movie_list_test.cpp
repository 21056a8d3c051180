// The movie list file: reading (a table of damaged and edge-case lists), writing back what was
// read, the mirror, the pool that keeps records in use, and password digests.
#include "scene/movie_list.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "scene/movie_password.h"
#include "scene/movie_watchers.h"
#include "foundation/handle_memory.h"
#include "tests/scene/movie_db_folder.h"
#include "tests/support/disk_files.h"
#include "tests/support/log_capture.h"

namespace {

// Feeds literal list texts through real files and checks the records and texts that come out. Some
// tests parse and write scratch files directly, while others load and save the list and mirror
// under the database folder, so that falling back and failed writes are exercised too. The records
// are state shared by the whole process: a second read with the same serial is skipped, so a test
// that wants its text read again first calls movie_lists_free or changes the serial. The fixture
// sets up handle memory before each test and frees the records before shutting it down.
std::string list_path() { return movie_db_folder() + "var/admin/dfmv"; }
std::string mirror_path() { return movie_db_folder() + "var/admin/dfbk"; }

// The parser gets an open descriptor, not a path, and closing it stays the caller's job. The
// scratch file is neither the list nor the mirror, so a parse through here cannot fall back to
// another file.
Status parse_text(const std::string& text) {
  const std::string path = movie_db_folder() + "parse-input";
  text_file_write(path, text);
  int file = open(path.c_str(), O_RDONLY);
  Status status = movie_list_parse(file);
  close(file);
  return status;
}

// O_TRUNC matters when a test writes twice: a shorter second list would otherwise keep the end of
// the first. The check is an EXPECT because gtest's ASSERT macros return without a value and
// cannot be used in a function that returns a string.
std::string list_written() {
  const std::string path = movie_db_folder() + "written";
  int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
  EXPECT_EQ(movie_list_write(file), STATUS_OK);
  close(file);
  return text_file_read(path);
}

// Serial 5 is in every text built on this head, so two such texts in one test count as the same
// list unless the records are freed in between.
const char kHead[] = "0x5 /* Serial number */\n/* Computer generated - do not change */\n/* Movies : */\n";
// A list without this block parses to STATUS_CONTINUE instead of STATUS_OK, which is how a cut
// list is told from a whole one.
const char kTail[] = "/* Max. movie id : */\n0x300\n";

class MovieList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    movie_db_folder();
  }
  void TearDown() override {
    movie_lists_free();
    // Both files go, so that a later test does not start from the list or mirror this one left
    // behind.
    unlink(list_path().c_str());
    unlink(mirror_path().c_str());
    exit_mem();
  }
};

TEST_F(MovieList, ReadsEveryFieldAndWritesTheSameListBack) {
  // The final comparison is byte for byte, so the field lines stand in the writer's order and
  // number format, and the serial must come back as 5: writing alone does not raise it. Trailer
  // has no field lines and must get none.
  const std::string list = std::string(kHead) +
                           "0x100 0x1900 0x9249 Shots\n"
                           "X:0x2D0 0x240\n"
                           "T:0x80000000\n"
                           "V:0x3010101\n"
                           "G:210090FF0080FF0080FF00\n"
                           "O:anna bob\n"
                           "R:carl\n"
                           "W:dora\n"
                           "D:2/elsewhere\n"
                           "0x200 0x1800 0xA3D7 Trailer\n" +
                           kTail;
  ASSERT_EQ(parse_text(list), STATUS_OK);
  MovieRecord* shots = movie_find(0x1AB);  // the low byte is ignored
  ASSERT_NE(shots, nullptr);
  EXPECT_STREQ(shots->name, "Shots");
  EXPECT_EQ(shots->frame_rate, 0x1900u);
  EXPECT_EQ(shots->aspect, 0x9249u);
  // The X line holds width and height in hex: 0x2D0 is 720 and 0x240 is 576.
  EXPECT_EQ(shots->width, 720);
  EXPECT_EQ(shots->height, 576);
  EXPECT_EQ(shots->render[3], 0) << "added noise 0 is written as 0x80";
  // The highest byte of the V number is the last part: 0x3010101 gives 1, 1, 1 and 3.
  EXPECT_EQ(shots->version[3], 3);
  // The G line is a run of two-digit hex bytes. 21 00 90 FF starts with the flags 0x21, and the
  // curves follow, so the third byte, 0x90, is curves[0][1].
  EXPECT_EQ(shots->gamma.flags, 0x21u);
  EXPECT_EQ(shots->gamma.curves[0][1], 0x90);
  EXPECT_TRUE(shots->flags & kMovieGammaChanged);
  EXPECT_STREQ(shots->owners, "anna bob");
  EXPECT_STREQ(shots->directory, "2/elsewhere");
  EXPECT_EQ(movie_max_id(), 0x300u);
  EXPECT_STREQ(movie_of(movie_list_head())->name, "Shots") << "sorted by name";
  EXPECT_EQ(list_written(), list);
}

// One list text and what must come of it. The body is placed between kHead and, if with_tail is
// set, kTail. An empty check compares the status alone, as for the damaged lists.
struct ParseCase {
  const char* what;
  std::string body;
  bool with_tail;
  Status status;
  const char* check;  // "name=...", "version=...", "readers=..." or ""
};

class MovieListParse : public MovieList, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(MovieListParse, Case) {
  const ParseCase& c = GetParam();
  const std::string text = std::string(kHead) + c.body + (c.with_tail ? kTail : "");
  EXPECT_EQ(parse_text(text), c.status) << c.what;
  const std::string check = c.check;
  MovieRecord* movie = movie_of(movie_list_head());
  // rfind with position 0 can match only at the start, so this is a prefix test. The substr calls
  // then skip the prefix: 5 characters for "name=", 8 for "version=" and "readers=".
  if (check.rfind("name=", 0) == 0) {
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(std::string(movie->name), check.substr(5)) << c.what;
  } else if (check.rfind("version=", 0) == 0) {
    ASSERT_NE(movie, nullptr);
    // Sixteen bytes are just enough for four byte values: "255,255,255,255" is 15 characters and
    // the terminator.
    char v[16];
    std::snprintf(v, sizeof v, "%d,%d,%d,%d", movie->version[0], movie->version[1], movie->version[2],
                  movie->version[3]);
    EXPECT_EQ(std::string(v), check.substr(8)) << c.what;
  } else if (check.rfind("readers=", 0) == 0) {
    ASSERT_NE(movie, nullptr);
    EXPECT_STREQ(movie->owners, "anna") << c.what;
    // A missing list is a null pointer, from which a std::string must not be built, so it is
    // compared as an empty text.
    EXPECT_EQ(std::string(movie->readers ? movie->readers : ""), check.substr(8)) << c.what;
  }
}

// In the byte 40 case 39 letters precede a two-byte character that would fill bytes 40 and 41; it
// is dropped whole, not split, and the z after it goes too. 0x20101 has the low bytes 1, 1, 2, 0,
// and the 2 is read as 1. A cut list still leaves its last movie in memory, even with half a name.
// "0y" is damage at the start of a line but harmless within an unknown field, whose whole line is
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Lists, MovieListParse,
    ::testing::Values(
        ParseCase{"a plain entry", "0x100 0x1900 0x9249 Take one\n", true, STATUS_OK, "name=Take one"},
        ParseCase{"blanks after the aspect belong to the name", "0x100 0x1900 0x9249  two\n", true,
                  STATUS_OK, "name= two"},
        ParseCase{"a two-byte character across byte 40",
                  "0x100 0x1900 0x9249 " + std::string(39, 'a') + "\xC3\xA9z\n", true, STATUS_OK,
                  "name=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        ParseCase{"version 0 reads as 1,0,0,0", "0x100 0x1900 0x9249 v\nV:0x0\n", true, STATUS_OK,
                  "version=1,0,0,0"},
        ParseCase{"version 0x20101 reads as 1,1,1,0", "0x100 0x1900 0x9249 v\nV:0x20101\n", true,
                  STATUS_OK, "version=1,1,1,0"},
        ParseCase{"a list ended by a tab: the rest is a new line",
                  "0x100 0x1900 0x9249 t\nO:anna\tR:bob\n", true, STATUS_OK, "readers=bob"},
        ParseCase{"without the max-id block", "0x100 0x1900 0x9249 cut\n", false, STATUS_CONTINUE,
                  "name=cut"},
        ParseCase{"cut inside a name", "0x100 0x1900 0x9249 cu", false, STATUS_CONTINUE, "name=cu"},
        ParseCase{"a field before the first movie", "P:secret\n0x100 0x1900 0x9249 m\n", true,
                  STATUS_DAMAGED, ""},
        ParseCase{"a second password line", "0x100 0x1900 0x9249 m\nP:a\nP:b\n", true,
                  STATUS_DAMAGED, ""},
        ParseCase{"a field letter without a colon", "0x100 0x1900 0x9249 m\nO anna\n", true,
                  STATUS_DAMAGED, ""},
        ParseCase{"a zero not followed by x", "0x100 0x1900 0x9249 m\n0y\n", true, STATUS_DAMAGED,
                  ""},
        ParseCase{"an unknown field is skipped", "0x100 0x1900 0x9249 m\nQ:whatever 0y\n", true,
                  STATUS_OK, "name=m"},
        ParseCase{"a line ending after the rate is a movie without a name",
                  "0x100 0x1900\n", true, STATUS_OK, "name="}));

TEST_F(MovieList, AnUnchangedSerialIsNotReadAgainAndTellsNoWatcher) {
  // Static, because the callback captures nothing and can reach only static variables. It is set
  // to 0 again below since it keeps its value if the test is repeated in one process.
  static int calls = 0;
  calls = 0;
  MovieWatcher watcher;
  movie_watcher_init(&watcher);
  watcher.callback = [](MovieWatcher*, MovieRecord* movie, int32_t code) {
    // The notice is about the list as a whole, so it carries no movie.
    EXPECT_EQ(movie, nullptr);
    EXPECT_EQ(code, kMovieListRead);
    ++calls;
  };
  movie_watcher_add(&watcher);
  const std::string list = std::string(kHead) + "0x100 0x1900 0x9249 m\n" + kTail;
  ASSERT_EQ(parse_text(list), STATUS_OK);
  EXPECT_EQ(calls, 1);
  MovieRecord* first = movie_find(0x100);
  // The same serial with other contents: nothing is read.
  ASSERT_EQ(parse_text(std::string(kHead) + "0x200 0x1900 0x9249 n\n" + kTail), STATUS_OK);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(movie_find(0x100), first);
  EXPECT_EQ(movie_find(0x200), nullptr);
  // The watcher is a local variable, so it must be unlinked before the function returns.
  movie_watcher_remove(&watcher);
}

TEST_F(MovieList, RecordsInUseSurviveAReadAndTakeTheirEntryAgain) {
  ASSERT_EQ(parse_text(std::string(kHead) + "0x100 0x1900 0x9249 m\nP:old\nO:anna\n0x200 0x1900 0x9249 n\n" + kTail),
            STATUS_OK);
  MovieRecord* kept = movie_find(0x100);
  // Two ways for a record to be in use: movie 0x100 has its scenes in memory, movie 0x200 is the
  // current movie. The next list names only the first.
  kept->flags |= kMovieScenesInMemory;
  current_movie_set(movie_find(0x200));
  // Serial 6 makes this a new list, so it is read. It has no O line, and its password and readers
  // differ from before, so anything left over from the old entry would show.
  std::string again = "0x6 /* Serial number */\n0x100 0x1900 0x9249 m\nR:bob\nD:/x\nP:new\n" + std::string(kTail);
  ASSERT_EQ(parse_text(again), STATUS_OK);
  EXPECT_EQ(movie_find(0x100), kept) << "the same record";
  EXPECT_FALSE(kept->flags & kMovieVanished);
  EXPECT_EQ(kept->owners, nullptr) << "the entry's own lines only";
  EXPECT_STREQ(kept->readers, "bob");
  EXPECT_STREQ(kept->password, "new");
  EXPECT_EQ(movie_find(0x200), nullptr) << "gone from the list";
  ASSERT_NE(current_movie_get(), nullptr) << "the current movie waits in the pool";
  EXPECT_TRUE(current_movie_get()->flags & kMovieVanished);
}

TEST_F(MovieList, ATruncatedListFallsBackToTheMirror) {
  const std::string good = std::string(kHead) + "0x100 0x1900 0x9249 mirrored\n" + kTail;
  text_file_write(list_path(), good);
  ASSERT_EQ(movie_list_load(), STATUS_OK);
  EXPECT_EQ(text_file_read(mirror_path()), good) << "a changed serial writes the mirror";
  // Without this, movie 0x100 would still be in memory from the first load and finding it would
  // prove nothing about the mirror.
  movie_lists_free();
  {
    LogCapture log;
    // Serial 7 differs from the mirror's 5 and the max-id block is missing. Movie 0x200 stands
    // complete in the cut list, yet must not be there after the load: the mirror replaces the cut
    // list and is not merged with it.
    text_file_write(list_path(), "0x7 /* Serial number */\n0x200 0x1900 0x9249 cut\n");
    EXPECT_EQ(movie_list_load(), STATUS_OK);
    EXPECT_NE(log.text().find("Movie list seems truncated"), std::string::npos);
  }
  ASSERT_NE(movie_find(0x100), nullptr) << "read from the mirror";
  EXPECT_EQ(movie_find(0x200), nullptr);
  movie_lists_free();
  text_file_write(list_path(), "");
  EXPECT_EQ(movie_list_load(), STATUS_OK);
  EXPECT_NE(movie_find(0x100), nullptr) << "an empty list reads the mirror";
}

// A database without a list and without a mirror has no movie yet: that is no error. A list
// that is gone while its mirror is there is one.
TEST_F(MovieList, NoListAndNoMirrorIsAnEmptyDatabase) {
  unlink(list_path().c_str());
  unlink(mirror_path().c_str());
  {
    LogCapture log;
    EXPECT_EQ(movie_list_load(), STATUS_OK);
    EXPECT_EQ(log.text().find("Movie list is not exists or broken"), std::string::npos)
        << log.text();
  }
  // Now only the list is missing. The load still succeeds with the mirror's movie, so the log
  // message is the only sign of the loss.
  text_file_write(mirror_path(), std::string(kHead) + "0x100 0x1900 0x9249 mirrored\n" + kTail);
  LogCapture log;
  EXPECT_EQ(movie_list_load(), STATUS_OK);
  EXPECT_NE(log.text().find("Movie list is not exists or broken"), std::string::npos);
  EXPECT_NE(movie_find(0x100), nullptr);
}

TEST_F(MovieList, AFailedWriteLeavesThePreviousListReadable) {
  const std::string good = std::string(kHead) + "0x100 0x1900 0x9249 keep\n" + kTail;
  text_file_write(list_path(), good);
  ASSERT_EQ(movie_list_load(), STATUS_OK);
  // The file the new list would be written into cannot be made.
  const std::string blocker = list_path() + ".tmp" + std::to_string(getpid());
  // A directory of that name stops the open for writing even for a user whom file permissions
  // would not stop.
  ASSERT_EQ(mkdir(blocker.c_str(), 0775), 0);
  {
    LogCapture log;
    EXPECT_EQ(movie_list_save(), STATUS_IO);
    EXPECT_NE(log.text().find("cannot write the movie list"), std::string::npos);
  }
  rmdir(blocker.c_str());
  EXPECT_EQ(text_file_read(list_path()), good);
  // Drops the records in memory, so that the movie found below can only come from the file.
  movie_lists_free();
  ASSERT_EQ(movie_list_load(), STATUS_OK);
  EXPECT_NE(movie_find(0x100), nullptr);
}

TEST_F(MovieList, TextsThatWouldBreakTheListAreWrittenOnOneLine) {
  MovieRecord* movie = movie_record_new("evil", 4, nullptr, 0x100, 6400, 37449, 0, 0, 0, 0x10101, nullptr);
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie_name_set(movie, "evil\nO:mallory"));
  // The length 7 covers the whole text, tab and newline included. Written as they are, these would
  // end the line early, and "W:x" would read back as a disabled list, just as the name's
  // "O:mallory" would become an owner list. Each is written as a blank instead.
  ASSERT_TRUE(movie_text_set(&movie->readers, "a\tb\nW:x", 7));
  movie_max_id_set(0x100);
  const std::string written = list_written();
  movie_lists_free();
  ASSERT_EQ(parse_text(written), STATUS_OK);
  MovieRecord* back = movie_find(0x100);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->name, "evil O:mallory");
  EXPECT_EQ(back->owners, nullptr);
  EXPECT_STREQ(back->readers, "a b W:x");
  EXPECT_EQ(back->disabled, nullptr);
}

TEST_F(MovieList, PasswordsAreStoredAsSaltedDigests) {
  char first[kPasswordDigestBytes + 1], second[kPasswordDigestBytes + 1];
  ASSERT_EQ(password_digest("open sesame", first), STATUS_OK);
  ASSERT_EQ(password_digest("open sesame", second), STATUS_OK);
  EXPECT_EQ(std::strlen(first), kPasswordDigestBytes);
  EXPECT_TRUE(password_is_digest(first));
  EXPECT_STRNE(first, second) << "salted";
  EXPECT_EQ(std::string(first).find("open"), std::string::npos);
  EXPECT_TRUE(password_matches(first, "open sesame"));
  EXPECT_FALSE(password_matches(first, "open sesamE"));
  EXPECT_FALSE(password_matches(first, ""));
  // A stored text that is not a digest is compared as clear text, with upper and lower case kept
  // apart.
  EXPECT_TRUE(password_matches("legacy", "legacy"));
  EXPECT_FALSE(password_matches("legacy", "Legacy"));
}

TEST_F(MovieList, ALegacyClearPasswordIsReadAndReplacedOnTheNextWrite) {
  ASSERT_EQ(parse_text(std::string(kHead) + "0x100 0x1900 0x9249 m\nP:hunter2\n" + kTail), STATUS_OK);
  MovieRecord* movie = movie_find(0x100);
  EXPECT_TRUE(password_matches(movie->password, "hunter2"));
  // Writing changes the record too: its clear password is replaced by a digest in memory, not just
  // in the file, which the checks below rely on.
  const std::string written = list_written();
  EXPECT_EQ(written.find("hunter2"), std::string::npos);
  EXPECT_TRUE(password_is_digest(movie->password));
  EXPECT_TRUE(password_matches(movie->password, "hunter2"));
  movie_lists_free();
  ASSERT_EQ(parse_text(written), STATUS_OK);
  EXPECT_TRUE(password_matches(movie_find(0x100)->password, "hunter2")) << "the digest reads back whole";
}

}  // namespace
