// The real program, started as a process in a program folder of the test's own on a private X
// server: every action option from the command line ends the run with its output and opens no
// window; a plain start opens the main window, which quits through its Quit button clicked with
// real input, logs the begin and end lines and saves the window layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/app/program_folder.h"

namespace {

// "-s" writes the present language's texts and ends well; a file it cannot write, or no file
// named, is told and ends the run with status 1.
// Fault: a file that could not be written was passed over in silence and the run ended with 0.
TEST_F(Program, SavedTextsEndWithAFailureWhenTheFileCannotBeWritten) {
  const std::string written = folder_.folder() + "/englbase.lng";
  struct Case {
    std::string arguments;
    int status;
    const char* expected;  // a part of standard output
  } cases[] = {
      {"-s '" + written + "'", 0, ""},
      {"-s '" + folder_.folder() + "/no such folder/englbase.lng'", 1, "-s: cannot write "},
      {"-S '" + folder_.folder() + "'", 1, "-s: cannot write "},
      {"-s", 1, "-s: filename required\n"},
  };
  for (const Case& c : cases) {
    const ProgramFolder::Outcome o = folder_.run_with_display(server_.name().c_str(), c.arguments);
    EXPECT_EQ(o.status, c.status) << c.arguments << " printed:\n" << o.out;
    EXPECT_NE(o.out.find(c.expected), std::string::npos) << c.arguments << " printed:\n" << o.out;
  }
  std::ifstream file(written);
  std::string first;
  EXPECT_TRUE(std::getline(file, first)) << "nothing was written to " << written;
  EXPECT_EQ(first.rfind("/*", 0), 0u) << first;
}

// Every action that ends the run tells a failure on standard output, where it prints its answer,
// and ends with status 1; done, it ends with 0 and prints what it always printed.
// Fault: -j, -u, -r and -m ended with 0 whatever happened, -u and -m telling nothing.
TEST_F(Program, ActionsThatFailSayWhyAndEndWithStatusOne) {
  const std::string& folder = folder_.folder();
  ASSERT_EQ(std::system(("convert -size 12x9 xc:red '" + folder + "/red.png'").c_str()), 0);
  text_file_write(folder + "/not_a_picture.txt", "plain text, no picture format\n");
  const std::string unread = folder_.home() + "/never started";
  mkdir(unread.c_str(), 0775);
  struct Case {
    std::string arguments;
    int status;
    std::string error;  // a part of standard output telling the failure; none when empty
    const char* out;    // a part of standard output
  } cases[] = {
      {"-j red.png red.tkd", 0, "", ""},
      {"-j red.png", 1, "You must specify exactly two filenames\n", ""},
      {"-j missing.png out.tkd", 1, "Cannot open source file missing.png\n", ""},
      {"-j not_a_picture.txt out.tkd", 1, "File load error not_a_picture.txt\n", ""},
      {"-j red.png 'no such folder/out.tkd'", 1, "Cannot open destination file no such folder/out.tkd\n", ""},
      {"-u", 0, "", ""},
      {"-uw", 1, "-u: cannot write " + folder + "/wupdate", ""},
      {"-p '" + unread + "' -u", 1, "-u: cannot read ", ""},
      {"-u/", 1, "-u: not a platform letter: /\n", ""},
      {"-s englbase.lng", 0, "", ""},
      {"-r englbase.lng", 0, "", "M close:"},
      {"-r missing.lng", 1, "missing.lng not found\n", ""},
      {"-m 0x1200", 0, "", "movie name from id 0x00001200: "},
      {"-m", 1, "-m: number required\n", ""},
      {"-m twelve", 1, "-m: not a number: twelve\n", ""},
  };
  // The package of the platform letter w has a folder in its place, which no file can replace.
  mkdir((folder + "/wupdate").c_str(), 0775);
  for (const Case& c : cases) {
    const ProgramFolder::Outcome o = folder_.run_with_display(server_.name().c_str(), c.arguments);
    EXPECT_EQ(o.status, c.status) << c.arguments << " printed:\n" << o.out;
    if (!c.error.empty()) EXPECT_NE(o.out.find(c.error), std::string::npos) << c.arguments << " printed:\n" << o.out;
    EXPECT_NE(o.out.find(c.out), std::string::npos) << c.arguments << " printed:\n" << o.out;
  }
  // An answer that cannot be written to standard output fails as well.
  for (const char* arguments : {"-v", "-h", "-m 0x1200", "-r englbase.lng"}) {
    const std::string told = folder_.run(server_, std::string(arguments) + " 2>&1 >/dev/full; echo status=$?");
    EXPECT_NE(told.find("tamlo: cannot write to standard output\nstatus=1"), std::string::npos)
        << arguments << " told:\n" << told;
  }
  EXPECT_EQ(text_file_read(folder + "/red.tkd").empty(), false) << "-j wrote nothing";
  EXPECT_EQ(text_file_read(folder + "/mupdate").rfind("Update TAMLO 26C", 0), 0u) << "-u wrote no package";
  EXPECT_FALSE(path_exists(folder + "/no such folder")) << "-j made the missing folder";
}

// The numbers of -k, -x and -t are whole numbers or they are refused as the actions refuse their
// bad input: told on standard output, the run ended with status 1, no scene made and no test run.
// Fault: strtol's 0 for a text that is no number ("-k three" dropped the new scene, "-t wide" ran
// the test at its smallest size), the digits before trailing letters and the cut value of an
// overflow were all taken and the run went on.
TEST_F(Program, NumbersOfTheOptionsThatAreNoNumbersAreRefused) {
  struct Case {
    const char* arguments;
    const char* told;  // a part of standard output
  } cases[] = {
      {"-k three new.tks", "-k: not a number of levels: three\n"},
      {"-k 3x new.tks", "-k: not a number of levels: 3x\n"},
      {"-k 99999999999 new.tks", "-k: not a number of levels: 99999999999\n"},
      {"-k '' new.tks", "-k: not a number of levels: \n"},
      {"-K 0x1g new.tks", "-k: not a number of levels: 0x1g\n"},
      {"-k 2 -x two new.tks", "-x: not a number of levels: two\n"},
      {"unnamed -x 5.5", "-x: not a number of levels: 5.5\n"},
      {"-t wide", "-t: not a size: wide\n"},
      {"-t 64 tall", "-t: not a size: tall\n"},
      {"-t 64px 64", "-t: not a size: 64px\n"},
      {"-t 0x100000000 64", "-t: not a size: 0x100000000\n"},
  };
  for (const Case& c : cases) {
    const ProgramFolder::Outcome o = folder_.run_with_display(server_.name().c_str(), c.arguments);
    EXPECT_EQ(o.status, 1) << c.arguments << " printed:\n" << o.out;
    EXPECT_NE(o.out.find(c.told), std::string::npos) << c.arguments << " printed:\n" << o.out;
    EXPECT_EQ(o.out.find("Performance test"), std::string::npos) << c.arguments << " ran the test";
    EXPECT_FALSE(path_exists(folder_.folder() + "/new.tks")) << c.arguments << " made the scene";
  }
  EXPECT_EQ(folder_.log().find("external scene editing"), std::string::npos) << folder_.log();
}

TEST_F(Program, ActionOptionsPrintTheirAnswerAndEndWithoutAWindow) {
  std::ofstream(folder_.folder() + "/not_a_picture.txt") << "plain text, no picture format\n";
  struct Case {
    const char* arguments;
    const char* expected;  // a part of standard output
  } cases[] = {
      {"-v", "Tamlo Animation 26MAR (build 260324) linux-x86-64\n"},
      {"-h", "-j srcfile dstfile  convert image file to internal .tkd\n"},
      {"-?", "usage: "},
      {"-m 0x1200", "movie name from id 0x00001200: "},
      {"-m 256", "movie name from id 0x00000100: "},
      {"-j a.png", "You must specify exactly two filenames\n"},
      {"-d 3 -j a b", "You must specify exactly two filenames\n"},
      {"-j missing.png out.tkd", "Cannot open source file missing.png\n"},
      {"-j not_a_picture.txt out.tkd", "File load error not_a_picture.txt\n"},
      {"-g out.html", "-b: two args required\n"},
      {"-s", "-s: filename required\n"},
      {"-r missing.lng", "missing.lng not found\n"},
  };
  for (const Case& c : cases) {
    std::string out = folder_.run(server_, c.arguments);
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.arguments << " printed:\n" << out;
  }
  // None of them opened the main window: the log has begin and end lines and no window record
  // was taken from a main window.
  std::string log = folder_.log();
  EXPECT_NE(log.find("<-- Begin"), std::string::npos) << log;
  EXPECT_NE(log.find("--> End"), std::string::npos);
  EXPECT_EQ(log.find("Initialization error"), std::string::npos) << log;
  // -h after a scene argument still only prints.
  EXPECT_NE(folder_.run(server_, "unnamed -h").find("usage: "), std::string::npos);
}

// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Without a display (none named, or one that cannot be opened) the usage and the version are
// still answered; a plain start says why it failed on standard error, exits non-zero and leaves
// no lock file.
TEST_F(Program, WithoutADisplayAnswersWhatNeedsNoneAndFailsLoudly) {
  const std::string locks = folder_.folder() + "/var/lock";
  const auto before = folder_names(locks);
  for (const char* display : {static_cast<const char*>(nullptr), ":97"}) {
    const char* shown = display ? display : "(unset)";
    auto version = folder_.run_with_display(display, "-v");
    EXPECT_EQ(version.status, 0) << shown;
    EXPECT_NE(version.out.find("Tamlo Animation 26MAR (build 260324)"), std::string::npos) << shown;
    auto usage = folder_.run_with_display(display, "-h");
    EXPECT_EQ(usage.status, 0) << shown;
    EXPECT_NE(usage.out.find("usage: "), std::string::npos) << shown;
    auto start = folder_.run_with_display(display, "");
    EXPECT_NE(start.status, 0) << shown;
    EXPECT_NE(start.err.find("cannot start"), std::string::npos) << shown << ": " << start.err;
    EXPECT_NE(start.err.find("display"), std::string::npos) << shown << ": " << start.err;
    EXPECT_EQ(folder_names(locks), before) << shown;
  }
}

TEST_F(Program, TheSpeedTestReportsEachPhase) {
  std::string out = folder_.run(server_, "-t 16 16");
  for (const char* line : {": Performance test for (16x16) size\n",
                           ": Framebuffer: ATTRPIX->hwdepend->display\n", ": Compressed blank: ",
                           ": Uncompressed: ", ": Compressed, (1:10) : ", ": Display only: "})
    EXPECT_NE(out.find(line), std::string::npos) << line << " in:\n" << out;
}

TEST_F(Program, AFailedConversionLeavesAnExistingDestinationWhole) {
  std::ofstream(folder_.folder() + "/source.txt") << "not a picture\n";
  std::ofstream(folder_.folder() + "/keep.tkd") << "the earlier good file";
  folder_.run(server_, "-j source.txt keep.tkd");
  EXPECT_EQ(text_file_read(folder_.folder() + "/keep.tkd"), "the earlier good file");
}

// The data-root and language options act together with a conversion: their arguments are not
// taken for the conversion's file names, and the file is the one a plain conversion writes.
TEST_F(Program, AConversionWorksAfterTheDataRootAndLanguageOptions) {
  const std::string picture = folder_.folder() + "/red.png";
  ASSERT_EQ(std::system(("convert -size 12x9 xc:red '" + picture + "'").c_str()), 0);
  const std::string plain = folder_.folder() + "/plain.tkd";
  folder_.run(server_, "-j '" + picture + "' '" + plain + "'");
  const std::string expected = text_file_read(plain);
  ASSERT_FALSE(expected.empty()) << "the plain conversion wrote nothing";
  const std::string root = folder_.home() + "/data";
  struct Case {
    const char* options;
    const char* name;
  } cases[] = {
      {"-p '%s'", "rooted.tkd"},
      {"-l ENGL", "english.tkd"},
      {"-l ENGL -p '%s'", "both.tkd"},
  };
  for (const Case& c : cases) {
    char options[512];
    std::snprintf(options, sizeof options, c.options, root.c_str());
    const std::string out_path = folder_.folder() + "/" + c.name;
    std::string out = folder_.run(server_, std::string(options) + " -j '" + picture + "' '" +
                                               out_path + "'");
    EXPECT_EQ(out.find("You must specify"), std::string::npos) << options << ":\n" << out;
    EXPECT_EQ(text_file_read(out_path), expected) << options;
  }
}

TEST_F(Program, StartsWithTheMainWindowAndQuitsThroughItsQuitButton) {
  Display* observer = XOpenDisplay(server_.name().c_str());
  ASSERT_NE(observer, nullptr);
  pid_t pid = 0;
  XWindowAttributes a{};
  Window main = start_shown(observer, &pid, &a);
  ASSERT_NE(main, 0u) << "no main window";
  // The start-up's progress window goes once the main window is up.
  EXPECT_TRUE(wait_until([&] { return find_window(observer, "Starting Tamlo") == 0; }, 30))
      << "the progress window stayed";
  EXPECT_GT(server_.screenshot(main, "main_window"), 0);
  // Quit is the last of the five buttons of the row along the bottom.
  int x = a.width - 4 - (a.width - 24) / 10, y = a.height - 12;
  int sx, sy;
  Window child;
  XTranslateCoordinates(observer, main, DefaultRootWindow(observer), x, y, &sx, &sy, &child);
  XTestFakeMotionEvent(observer, -1, sx, sy, CurrentTime);
  XTestFakeButtonEvent(observer, 1, True, CurrentTime);
  XTestFakeButtonEvent(observer, 1, False, CurrentTime);
  XFlush(observer);
  int status = 0;
  bool ended = wait_exit(pid, 30, &status);
  XCloseDisplay(observer);
  ASSERT_TRUE(ended) << "the program did not quit";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string log = folder_.log();
  size_t begin = log.find("<-- Begin"), end = log.find("--> End");
  ASSERT_NE(begin, std::string::npos) << log;
  ASSERT_NE(end, std::string::npos) << log;
  EXPECT_LT(begin, end);
  EXPECT_NE(log.find(" 26MAR (build 260324) by user ", begin), std::string::npos) << log;
  // The window layout was saved with the main window's size.
  SavedPlace saved{};
  ASSERT_TRUE(saved_main_place(folder_, &saved)) << "no window-layout file";
  EXPECT_EQ(saved.width, a.width);
  EXPECT_EQ(saved.height, a.height);
}

TEST_F(Program, SigtermQuitsThroughTheQuitSequence) {
  Display* observer = XOpenDisplay(server_.name().c_str());
  ASSERT_NE(observer, nullptr);
  pid_t pid = 0;
  XWindowAttributes a{};
  Window main = start_shown(observer, &pid, &a, "-d", "3");
  XCloseDisplay(observer);
  ASSERT_NE(main, 0u) << "no main window";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_TRUE(wait_exit(pid, 30, &status)) << "the program did not quit";
  // An ordinary end: exit status 0, the end line, the layout saved and every module ended.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string log = folder_.log();
  EXPECT_NE(log.find("quit requested by signal"), std::string::npos) << log;
  EXPECT_NE(log.find("--> End"), std::string::npos) << log;
  EXPECT_NE(log.find("exit_sxbm"), std::string::npos) << log;
  SavedPlace saved{};
  ASSERT_TRUE(saved_main_place(folder_, &saved)) << "no window-layout file";
  EXPECT_EQ(saved.width, a.width);
  EXPECT_EQ(saved.height, a.height);
}

// The process holding the lock of a user number's lock file, or 0.
pid_t user_lock_holder(const ProgramFolder& folder, const char* name) {
  int fd = open((folder.folder() + "/var/lock/" + name).c_str(), O_RDWR);
  if (fd < 0) return 0;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  pid_t holder = 0;
  if (fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) holder = lock.l_pid;
  close(fd);
  return holder;
}

TEST_F(Program, TwoProgramsOnOneDataTreeTakeDifferentUserNumbers) {
  Display* observer = XOpenDisplay(server_.name().c_str());
  ASSERT_NE(observer, nullptr);
  pid_t first = 0;
  XWindowAttributes a{};
  Window main = start_shown(observer, &first, &a);
  XCloseDisplay(observer);
  ASSERT_NE(main, 0u) << "no main window";
  pid_t second = folder_.start(server_);
  ASSERT_GT(second, 0);
  EXPECT_TRUE(wait_until([&] { return user_lock_holder(folder_, "ulab") == second; }, 60))
      << "the second program holds no user number of its own";
  EXPECT_EQ(user_lock_holder(folder_, "ulaa"), first);
  kill(first, SIGTERM);
  kill(second, SIGTERM);
  int status = 0;
  EXPECT_TRUE(wait_exit(first, 30, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(wait_exit(second, 30, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(user_lock_holder(folder_, "ulaa"), 0);
  EXPECT_EQ(user_lock_holder(folder_, "ulab"), 0);
}

// The viewable top-level window named exactly `title` other than `other`, or 0.
Window viewable_window(Display* observer, const char* title, Window other) {
  Window root = DefaultRootWindow(observer), parent, *children = nullptr;
  unsigned count = 0;
  XSync(observer, False);
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  Window found = 0;
  if (XQueryTree(observer, root, &root, &parent, &children, &count)) {
    for (unsigned k = 0; k < count && !found; ++k) {
      char* name = nullptr;
      XWindowAttributes a{};
      if (children[k] != other && XFetchName(observer, children[k], &name) && name) {
        if (std::strcmp(name, title) == 0 && XGetWindowAttributes(observer, children[k], &a) &&
            a.map_state == IsViewable)
          found = children[k];
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  XSync(observer, False);
  XSetErrorHandler(previous);
  return found;
}

// That window once it shows, within the seconds; 0 when none shows.
Window wait_window(Display* observer, const char* title, Window other, int seconds) {
  Window found = 0;
  wait_until([&] { return (found = viewable_window(observer, title, other)) != 0; }, seconds);
  return found;
}

// Answers a question window with its default button, as Return does for a user.
void press_return(Display* observer, Window window) {
  XSetInputFocus(observer, window, RevertToParent, CurrentTime);
  const KeyCode key = XKeysymToKeycode(observer, XK_Return);
  XTestFakeKeyEvent(observer, key, True, CurrentTime);
  XTestFakeKeyEvent(observer, key, False, CurrentTime);
  XFlush(observer);
}

bool path_present(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The first run (no data tree) asks its question before it makes anything: while the question
// is shown neither the data tree nor the movie folder exists.
TEST_F(Program, TheFirstRunAsksBeforeMakingAnything) {
  ASSERT_EQ(std::system(("rm -rf '" + folder_.folder() + "/var'").c_str()), 0);
  Display* observer = XOpenDisplay(server_.name().c_str());
  ASSERT_NE(observer, nullptr);
  pid_t pid = 0;
  XWindowAttributes a{};
  Window main = start_shown(observer, &pid, &a);
  EXPECT_NE(main, 0u) << "no main window";
  // The question waits for its answer: the program has made nothing up to here.
  EXPECT_NE(wait_window(observer, "Attention!", 0, 60), 0u) << "no first-run question";
  XCloseDisplay(observer);
  EXPECT_FALSE(path_present(folder_.folder() + "/var")) << "the data tree was made";
  EXPECT_FALSE(path_present(folder_.folder() + "/movies")) << "the movie folder was made";
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// A data root on the command line holds the user's work: the first start there asks the
// first-run question, then makes the tree with the shipped charmaps, the movie "Unnamed" and the
// log in the data root and nothing beside the program. A new program folder (a build made
// again after the old one was deleted) started on the same data root finds the tree and the
// movie and asks nothing.
TEST_F(Program, ADataRootKeepsTheMoviesAcrossBuilds) {
  const std::string root = folder_.home() + "/data";
  const auto program_before = folder_names(folder_.folder());
  Display* observer = XOpenDisplay(server_.name().c_str());
  ASSERT_NE(observer, nullptr);
  pid_t pid = folder_.start(server_, "-p", root.c_str());
  ASSERT_GT(pid, 0);
  Window question = wait_window(observer, "Attention!", 0, 60);
  ASSERT_NE(question, 0u) << "no first-run question";
  EXPECT_FALSE(path_present(root + "/var")) << "the tree was made before the answer";
  press_return(observer, question);
  // Without an update package the program says so and restarts on Continue.
  Window notice = wait_window(observer, "Attention!", question, 60);
  ASSERT_NE(notice, 0u) << "no update notice";
  press_return(observer, notice);
  EXPECT_TRUE(wait_until([&] { return find_window(observer, "Tamlo - Animation software") != 0; }, 60))
      << "no preferences after the first run's restart";
  kill(pid, SIGTERM);
  int status = 0;
  EXPECT_TRUE(wait_exit(pid, 30, &status));
  const auto movies = folder_names(root + "/movies");
  ASSERT_EQ(movies.size(), 1u) << "one movie folder, Unnamed's";
  EXPECT_TRUE(path_present(root + "/var/gcnf"));
  EXPECT_TRUE(path_present(root + "/var/charmaps/utf-8.cst")) << "the shipped charmaps";
  EXPECT_NE(text_file_read(root + "/tamlodbg").find("first starting"), std::string::npos);
  EXPECT_EQ(folder_names(folder_.folder()), program_before) << "written beside the program";

  // The build folder deleted and made again: another program folder, the same data root.
  std::system(("rm -rf '" + folder_.folder() + "'").c_str());
  ProgramFolder rebuilt;
  ASSERT_TRUE(rebuilt.ok());
  pid = rebuilt.start(server_, "-p", root.c_str());
  XWindowAttributes a{};
  EXPECT_NE(wait_main_window(observer, &a), 0u) << "no main window on the same data root";
  EXPECT_EQ(find_window(observer, "Attention!"), 0u) << "asked the first-run question again";
  kill(pid, SIGTERM);
  EXPECT_TRUE(wait_exit(pid, 30, &status));
  XCloseDisplay(observer);
  EXPECT_EQ(folder_names(root + "/movies"), movies);
  const std::string log = text_file_read(root + "/tamlodbg");
  EXPECT_EQ(log.find("first starting"), log.rfind("first starting")) << log;
  EXPECT_NE(log.rfind("<-- Begin"), log.find("<-- Begin")) << log;
}

}  // namespace
