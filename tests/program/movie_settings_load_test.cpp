// "Load values" of the program's Movies dialog, answered through its file selector: a settings
// file saved from one movie carries format, finish values, gamma, the user lists the dialog shows
// and attribute records (replacing the target's records of the same kind) into the dialog's
// current movie; a movie whose rights change while the selector is open so that the user may no
// longer change it, or whose password was not typed, is left as it was with the refusal shown;
// damaged files are refused or read up to the damage.
#include "tests/support/program_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "capture/data_file_requests.h"
#include "files/file_module.h"
#include "files/rights_file.h"
#include "foundation/byte_order.h"
#include "image/gamma_record.h"
#include "scene/attribute_chain.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "tests/program/lock_wait_steps.h"
#include "tests/program/other_station.h"
#include "tests/support/image_tools.h"
#include "tests/support/movie_settings_files.h"
#include "windows/level/movies_dialog.h"
#include "windows/message/message_window.h"
#include "windows/selector/file_selector_window.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSettingsRefusedText = 0x100046, kPasswordNeededText = 0x100044;
constexpr uint32_t kNewMovieRate = 6400;
// "Failed to modify the movie database. Maybe another operation is not finished yet. Try again."
constexpr uint32_t kLoadBusyText = 0x100000;

class MovieSettingsLoadProgram : public LockWaitSteps<ProgramFixture> {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    folder_ = data_root() + "/../movie_settings";
    mkdir(folder_.c_str(), 0775);
  }
  void TearDown() override {
    owners_set("");
    ProgramFixture::TearDown();
  }

  MoviesDialog* dialog() { return &main_window()->movies; }

  // The station's owner list.
  static void owners_set(const char* names) {
    std::snprintf(file_state()->owners, sizeof file_state()->owners, "%s", names);
  }
  // A new movie of a name no case used before, its contents loaded.
  static MovieRecord* made(const std::string& name, const char* password = nullptr) {
    EXPECT_EQ(movie_create(name.c_str(), password, nullptr, 0), STATUS_OK);
    MovieRecord* m = movie_find_by_name(name.c_str());
    if (m) movie_load(m, 0);
    return m;
  }
  // The movie's password and lists set as another station sets them; null keeps one.
  static void settings_set(MovieRecord* m, const char* password, const char* owners, const char* readers,
                           const char* disabled) {
    MovieSettings s{m->frame_rate, m->aspect, m->width, m->height, {m->render[0], m->render[1], m->render[2], m->render[3]},
                    m->version[3], 0};
    ASSERT_EQ(movie_rename(m, nullptr, password, owners, readers, disabled, s), STATUS_OK);
  }
  static std::vector<std::string> records_of(MovieRecord* m) {
    std::vector<std::string> out;
    for (AttributeRecord* r = attribute_record(m->attributes); r; r = attribute_record(r->next)) {
      out.push_back(std::string(1, char(r->tag)) + std::to_string(r->subtag) + ":" +
                    std::string(reinterpret_cast<char*>(attribute_data(r)), r->size));
    }
    return out;
  }
  std::string path_of(const std::string& name) const { return folder_ + "/" + name; }
  // The movie's settings file, written as the save request's completion writes the chosen file.
  void save(MovieRecord* m, const std::string& name) { movie_settings_write(m, folder_, name); }

  SelectorWindowRecord* selector() {
    MoviesDialog* d = dialog();
    SelectorWindowRecord* s = d->settings_request.selector ? selector_window_of(&d->settings_request) : nullptr;
    return s && s->built && (s->window.flags & WINDOW_OPEN) ? s : nullptr;
  }
  // The movie chosen in the Movies dialog opened from the main window, the dialog expanded, and
  // "Load values" clicked, until its file selector is open.
  std::vector<Step> load_started(const std::string& movie) {
    MoviesDialog* d = dialog();
    std::vector<Step> steps = activate(&main_window()->window);
    for (const Step& s : movie_choosing(movie.c_str())) steps.push_back(s);
    steps.push_back({[this, d] {
      if (d->link.collapsed) click_gadget_of(&d->window, d->more.gadget);
      return true;
    }});
    steps.push_back({[d] { return !d->link.collapsed && (d->load_button.gadget.flags & GADGET_ACTIVE); }, 10});
    steps.push_back({[this, d] {
      click_gadget_of(&d->window, d->load_button.gadget);
      return true;
    }, 5});
    steps.push_back({[this] { return selector() != nullptr; }, 10});
    return steps;
  }
  // The file named in the open selector, then the program idle, a message of the text answered
  // when one is expected, and the dialog closed with OK.
  void load_finished(std::vector<Step> steps, const std::string& file, uint32_t message = 0) {
    for (const Step& s : selector_confirming([this] { return selector(); }, folder_, file)) steps.push_back(s);
    steps.push_back({[this] { return wait_idle(); }});
    if (message) {
      for (const Step& s : message_answer(message, 0)) steps.push_back(s);
      steps.push_back({[message] { return message_of(message) == nullptr; }, 10});
    }
    MoviesDialog* d = dialog();
    steps.push_back({[this, d] {
      click_gadget_of(&d->window, d->ok_button.gadget);
      return true;
    }});
    steps.push_back({[d] { return !movies_dialog_is_open(d); }, 10});
    EXPECT_TRUE(run_steps(steps)) << "loading " << file;
  }
  void load(const std::string& movie, const std::string& file, uint32_t message = 0) {
    load_finished(load_started(movie), file, message);
  }

  std::string folder_;
};

// As administrator the dialog shows every list, so all three are carried.
TEST_F(MovieSettingsLoadProgram, LoadingIntoAnotherMovieCopiesEverythingAndReplacesRecordsOfTheSameKind) {
  owners_set(login_name());
  MovieRecord* source = made("Carrier");
  movie_fill(source);
  save(source, "full.movs");
  MovieRecord* target = made("Receiver");
  movie_record_append(target, 'P', 101, "old page");
  movie_record_append(target, 'P', 102, "kept");
  load("Receiver", "full.movs");
  EXPECT_EQ(message_of(kSettingsRefusedText), nullptr);
  EXPECT_EQ(message_of(kPasswordNeededText), nullptr);
  EXPECT_EQ(target->frame_rate, 6137u);
  EXPECT_EQ(target->aspect, 41943u);
  EXPECT_EQ(target->width, 1920);
  EXPECT_EQ(target->height, 1080);
  EXPECT_EQ(std::vector<uint8_t>(target->render, target->render + 4), (std::vector<uint8_t>{7, 3, 9, 11}));
  EXPECT_EQ(target->version[3], 13);
  EXPECT_EQ(gamma_settings_compare(&source->gamma, &target->gamma), 0);
  EXPECT_STREQ(target->owners, "ann bob");
  EXPECT_STREQ(target->readers, "carl");
  EXPECT_STREQ(target->disabled, "dora");
  EXPECT_EQ(records_of(target), (std::vector<std::string>{"P101:page", "+1:template", "P102:kept"}));
  // Loading the same file into its own movie changes nothing.
  save(source, "again.movs");
  load("Carrier", "full.movs");
  save(source, "after.movs");
  EXPECT_EQ(file_bytes(path_of("again.movs")), file_bytes(path_of("after.movs")));
}

// A user who owns the movie but is not on the station's owner list sees no owner list field:
// the file's owner list is not taken, its read-only and disabled lists are.
TEST_F(MovieSettingsLoadProgram, TheOwnerListTheDialogDoesNotShowStaysAsItWas) {
  MovieRecord* source = made("ListSource");
  movie_fill(source);
  save(source, "lists.movs");
  MovieRecord* target = made("ListTarget");
  settings_set(target, nullptr, login_name(), nullptr, nullptr);
  owners_set("someone_else");
  load("ListTarget", "lists.movs");
  EXPECT_STREQ(target->owners, login_name());
  EXPECT_STREQ(target->readers, "carl");
  EXPECT_STREQ(target->disabled, "dora");
  EXPECT_EQ(target->frame_rate, 6137u);
}

// Without an owner list on the station the dialog shows no list field at all.
TEST_F(MovieSettingsLoadProgram, WithoutAStationOwnerListNoListIsTaken) {
  MovieRecord* source = made("NoListSource");
  movie_fill(source);
  save(source, "nolists.movs");
  MovieRecord* target = made("NoListTarget");
  load("NoListTarget", "nolists.movs");
  EXPECT_EQ(target->owners, nullptr);
  EXPECT_EQ(target->readers, nullptr);
  EXPECT_EQ(target->disabled, nullptr);
  EXPECT_EQ(target->frame_rate, 6137u);
}

// The selector is opened for a movie the user may change; before the file is chosen the movie's
// rights change on the shared database (its password set, or the station's owner list made to
// leave the user out), which the load then finds.
TEST_F(MovieSettingsLoadProgram, AMovieTheUserMayNoLongerChangeIsLeftAsItWasWithTheRefusalShown) {
  MovieRecord* source = made("Guarded");
  movie_fill(source);
  save(source, "guarded.movs");
  struct Case {
    const char* what;
    std::function<void(MovieRecord*)> revoke;
    uint32_t refusal;
  };
  const Case cases[] = {
      {"no right to its settings", [](MovieRecord*) { owners_set("someone_else"); }, kSettingsRefusedText},
      {"its password not typed", [](MovieRecord* m) { settings_set(m, "secret", nullptr, nullptr, nullptr); },
       kPasswordNeededText},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Revoked" + std::to_string(n++);
    MovieRecord* target = made(name);
    std::vector<Step> steps = load_started(name);
    steps.push_back({[&c, target] {
      c.revoke(target);
      return true;
    }});
    load_finished(steps, "guarded.movs", c.refusal);
    EXPECT_EQ(target->frame_rate, kNewMovieRate);
    EXPECT_TRUE(records_of(target).empty());
    EXPECT_EQ(target->readers, nullptr);
    owners_set("");
  }
}

TEST_F(MovieSettingsLoadProgram, DamagedFilesAreRefusedOrReadUpToTheDamage) {
  MovieRecord* source = made("Damaged");
  movie_fill(source);
  save(source, "full.movs");
  const Bytes good = file_bytes(path_of("full.movs"));
  const size_t records = 32 + 21 + 8 + 5 + 5;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool refused;  // read_error, nothing applied
    uint32_t rate;  // the rate afterwards
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"short", [](Bytes& b) { b.resize(31); }, true, kNewMovieRate, {}},
      {"magic", [](Bytes& b) { b[0] = 'X'; }, true, kNewMovieRate, {}},
      {"kind", [](Bytes& b) { b[7] = 'X'; }, true, kNewMovieRate, {}},
      {"gamma count 6", [](Bytes& b) { b[31] = 6; }, true, kNewMovieRate, {}},
      {"gamma flag with count 0", [](Bytes& b) { b[31] = 0; }, true, kNewMovieRate, {}},
      {"second record's CRC", [&](Bytes& b) { b[records + 14 + 10] ^= 1; }, false, 6137, {"P101:page"}},
      {"first record's CRC", [&](Bytes& b) { b[records + 9] ^= 1; }, false, 6137, {}},
      {"record longer than the file", [&](Bytes& b) { be32_write(&b[records + 4], 0x7FFFFFF0u); },
       false, 6137, {}},
      {"record cut short", [&](Bytes& b) { b.resize(records + 14 + 12); }, false, 6137, {"P101:page"}},
      {"list without its end", [&](Bytes& b) { b.resize(32 + 21 + 3); }, false, 6137, {}},
      {"gamma block past the end", [](Bytes& b) { b.resize(40); }, false, 6137, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    c.damage(b);
    const std::string name = "bad" + std::to_string(n) + ".movs", movie = "DamageTarget" + std::to_string(n++);
    std::ofstream(path_of(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    MovieRecord* target = made(movie);
    load(movie, name, c.refused ? kCannotLoadText : 0);
    EXPECT_EQ(target->frame_rate, c.rate);
    EXPECT_EQ(records_of(target), c.records);
  }
  // A missing file is named, not read.
  load("Damaged", "missing.movs", kNotFoundText);
  EXPECT_NE(log_since_start().find("load movie settings: no file"), std::string::npos);
}

TEST_F(MovieSettingsLoadProgram, RecordsPastTheFirst8187BytesAreReadOnFromTheFile) {
  MovieRecord* source = made("LongRecords");
  movie_record_append(source, 'Q', 1, std::string(9000, 'q'));
  movie_record_append(source, 'Q', 2, "tail");
  save(source, "long.movs");
  ASSERT_GT(file_bytes(path_of("long.movs")).size(), 9000u);
  MovieRecord* target = made("LongTarget");
  load("LongTarget", "long.movs");
  const std::vector<std::string> got = records_of(target);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "Q1:" + std::string(9000, 'q'));
  EXPECT_EQ(got[1], "Q2:tail");
}

TEST_F(MovieSettingsLoadProgram, AListOf160BytesEndsTheListReadingThere) {
  owners_set(login_name());
  MovieRecord* source = made("LongList");
  settings_set(source, nullptr, std::string(160, 'o').c_str(), "carl", nullptr);
  movie_record_append(source, 'P', 7, "x");
  save(source, "list.movs");
  MovieRecord* target = made("LongListTarget");
  const std::string owners = target->owners ? target->owners : "";
  load("LongListTarget", "list.movs");
  EXPECT_EQ(target->owners ? target->owners : "", owners);
  EXPECT_EQ(target->readers, nullptr) << "the lists after it are not read";
  EXPECT_TRUE(records_of(target).empty()) << "records tried from the list's place find no mark";
}

// Fault: the load met the database lock held by another station and the program slept on its
// main thread between its tries, about ten seconds in all, with every window's input waiting. It
// now waits in steps under the wait's progress window, nothing of the file taken meanwhile; the
// file's values and records go into the movie once the lock is let go, and a Cancel of the wait
// leaves the movie, its list file and its contents as they were.
TEST_F(MovieSettingsLoadProgram, ALoadWaitsForTheLockInSteps) {
  MovieRecord* source = made("WaitSource");
  movie_fill(source);
  save(source, "wait.movs");
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "the wait cancelled" : "the lock let go");
    const std::string name = cancel ? "WaitCancelled" : "WaitLetGo";
    MovieRecord* target = made(name);
    ASSERT_NE(target, nullptr);
    movie_record_append(target, 'P', 102, "kept");
    const std::vector<std::string> records_before = records_of(target);
    char contents[kMoviePathSize];
    ASSERT_EQ(object_file_path(contents, target->directory, target->id, 0, 0), STATUS_OK);
    const std::vector<uint8_t> contents_before = file_bytes(contents);
    ASSERT_FALSE(contents_before.empty());
    auto untouched = [name, contents, contents_before] {
      EXPECT_EQ(movie_list_load(), STATUS_OK);
      const MovieRecord* m = movie_find_by_name(name.c_str());
      return m && m->frame_rate == kNewMovieRate && file_bytes(contents) == contents_before;
    };
    std::vector<Step> steps = load_started(name);
    ASSERT_TRUE(run_steps(steps));
    LockHoldingStation other;
    ASSERT_TRUE(other.start(target));
    steps = selector_confirming([this] { return selector(); }, folder_, "wait.movs");
    steps.push_back(lock_wait_shown());
    steps.push_back({[&untouched] {
      EXPECT_TRUE(untouched()) << "the file was taken under another's lock";
      return true;
    }});
    lock_wait_ended(&steps, &other, cancel);
    steps.push_back({[target, cancel] { return cancel || records_of(target).size() == 3; }, 10});
    EXPECT_TRUE(run_steps(steps)) << "no wait was shown, or the file was not taken once the lock was free";
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(message_of(kLoadBusyText), nullptr);
    if (cancel) {
      EXPECT_TRUE(untouched());
      EXPECT_EQ(records_of(target), records_before);
    } else {
      EXPECT_EQ(target->frame_rate, 6137u);
      EXPECT_EQ(gamma_settings_compare(&source->gamma, &target->gamma), 0);
      EXPECT_EQ(records_of(target), (std::vector<std::string>{"P101:page", "+1:template", "P102:kept"}));
      EXPECT_NE(file_bytes(contents), contents_before) << "the records are not in the movie's contents";
    }
    MoviesDialog* d = dialog();
    EXPECT_TRUE(run_steps({{[this, d] {
                             click_gadget_of(&d->window, d->ok_button.gadget);
                             return true;
                           }},
                           {[d] { return !movies_dialog_is_open(d); }, 10}}));
  }
}

}  // namespace
