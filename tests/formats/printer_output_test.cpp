// The printer output: one job at a time, the conversion of texts into Latin-1 with the accent
// escapes, PostScript strings escaped so that any text stays text, and the row drawing codes.
#include "files/printer_output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "files/printer_state.h"
#include "formats/ps_page.h"
#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "tests/formats/postscript_support.h"
#include "tests/support/log_capture.h"

namespace {

class PrinterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
    path_ = testing::TempDir() + "printer_" + std::to_string(getpid()) + ".ps";
    request_.flags = kPrintToFile;
    std::snprintf(request_.command, sizeof request_.command, "%s", path_.c_str());
  }
  void TearDown() override {
    printer_close();
    exit_mem();
  }
  std::string output() {
    printer_close();
    return file_text(path_);
  }
  std::string path_;
  PrintRequest request_{};
};

TEST_F(PrinterTest, OneJobAtATime) {
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  PrintRequest other = request_;
  EXPECT_EQ(printer_open(&other, 0), STATUS_REFUSED);
  printer_close();
  EXPECT_EQ(printer_open(&other, 0), STATUS_OK);
  PrintRequest missing{};
  missing.flags = kPrintToFile;
  std::snprintf(missing.command, sizeof missing.command, "/nonexistent/folder/out.ps");
  printer_close();
  EXPECT_EQ(printer_open(&missing, 0), STATUS_DENIED);
}

TEST_F(PrinterTest, TextsConvertToLatin1InPostScript) {
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  const struct {
    const char* text;
    uint32_t capacity;
    const char* out;
    Status status;
  } cases[] = {
      {"caf\\'e", 16, "caf\xE9", STATUS_OK},
      {"\\:u\\,c\\_s\\/O", 16, "\xFC\xE7\xDF\xD8", STATUS_OK},
      {"\\;o\\_B", 16, "\xF5\xDF", STATUS_OK},
      {"a\\\\b\\tc", 16, "a\\b\tc", STATUS_OK},
      {"\\'q", 16, "q", STATUS_OK},
      {"abc", 1, "", STATUS_NONE},
      {"abcdef", 4, "abc", STATUS_NONE},
      {"e\\'", 16, "e", STATUS_NONE},
  };
  for (const auto& c : cases) {
    char out[16];
    EXPECT_EQ(printer_text_convert(c.text, out, c.capacity), c.status) << c.text;
    EXPECT_STREQ(out, c.out) << c.text;
  }
}

TEST_F(PrinterTest, RowTextIsEscapedAndSplitAtColumnStops) {
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  char row[] = "  (a) \\ \xE9\x04 |  tail  ";
  ps_page_emit(row, kPsColumnStop, 11, 1, nullptr);
  printer_text_line(row);
  printer_text_line("      ");
  printer_end_page();
  const std::string ps = output();
  EXPECT_NE(ps.find("2 -3.6 m (\\(a\\) \\\\ \\351\\004) h\n"), std::string::npos) << ps;
  EXPECT_NE(ps.find("14 -3.6 m (tail) h\n"), std::string::npos) << ps;
  EXPECT_EQ(ps.find("-5.6 m"), std::string::npos) << "a blank row writes nothing";
  EXPECT_NE(ps.find("%%Page: 1 1\n"), std::string::npos);
  EXPECT_EQ(ps.substr(ps.size() - 6), "%%EOF\n");
  EXPECT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + path_ + "'").c_str()), 0);
}

// Five pages of two rows each with decorations; pages 3 and 4 asked for.
TEST_F(PrinterTest, APageRangePrintsOnlyItsPages) {
  request_.flags |= kPrintPageRange;
  request_.first_page = 3;
  request_.last_page = 4;
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  ps_page_emit(nullptr, kPsPageTotal, 0, 5, nullptr);
  for (int page = 1; page <= 5; ++page) {
    char row[71];
    std::snprintf(row, sizeof row, "%-70s", ("page " + std::to_string(page)).c_str());
    ps_page_emit(row, kPsRuleBelow, 30, 40, nullptr);
    ps_page_emit(row, kPsSeparator, 20, 1, nullptr);
    printer_text_line(row);
    printer_text_line("second row");
    printer_end_page();
  }
  const std::string ps = output();
  EXPECT_NE(ps.find("%%Pages: 2\n"), std::string::npos);
  EXPECT_NE(ps.find("%%Page: 1 1\n"), std::string::npos);
  EXPECT_NE(ps.find("%%Page: 2 2\n"), std::string::npos);
  EXPECT_EQ(ps.find("%%Page: 3"), std::string::npos);
  EXPECT_EQ(ps.find("(page 1)"), std::string::npos);
  EXPECT_EQ(ps.find("(page 2)"), std::string::npos);
  EXPECT_EQ(ps.find("(page 5)"), std::string::npos);
  EXPECT_NE(ps.find("(page 3)"), std::string::npos);
  EXPECT_NE(ps.find("(page 4)"), std::string::npos);
  // The prolog comes first, before any page.
  EXPECT_LT(ps.find("/latin1enc ["), ps.find("%%Page: 1 1"));
  EXPECT_EQ(ghostscript_page_count(path_), 2);
}

TEST_F(PrinterTest, TextWithParenthesesBackslashAndLatin1SurvivesGhostscript) {
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  char converted[64];
  ASSERT_EQ(printer_text_convert("f(a) \\\\ caf\\'e \\:u\\,c", converted, sizeof converted), STATUS_OK);
  EXPECT_STREQ(converted, "f(a) \\ caf\xE9 \xFC\xE7");
  printer_text_line(converted);
  printer_end_page();
  output();
  ASSERT_EQ(ghostscript_status(path_), 0);
  // ps2ascii writes what the page shows in the program's Latin-1 re-encoding, as UTF-8.
  const std::string text = run_command("ps2ascii '" + path_ + "' 2>/dev/null");
  EXPECT_NE(text.find("f(a) \\ caf\xC3\xA9 \xC3\xBC\xC3\xA7"), std::string::npos) << text;
}

TEST_F(PrinterTest, DecorationsDrawOnlyOnPagesInRangeButAlwaysReserveTheirCells) {
  request_.flags |= kPrintPageRange;
  request_.first_page = 2;
  request_.last_page = 2;
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  const int64_t fade[2] = {65536, 0};
  auto decorated_row = [&fade](char* row) {
    std::memset(row, 'x', 70);
    row[70] = 0;
    ps_page_emit(row, kPsSeparatorTick, 1, 1, nullptr);
    ps_page_emit(row, kPsSeparatorThin, 3, 1, nullptr);
    ps_page_emit(row, kPsFadeOpen, 5, 0, fade);
    ps_page_emit(row, kPsRamp, 9, 0, fade);
    ps_page_emit(row, kPsKeyRamp, 13, 0x300, fade);
    ps_page_emit(row, kPsFadeSides, 17, 0, fade);
    ps_page_emit(row, kPsSymbol, 21, 0x8000 | 'P', nullptr);
    ps_page_emit(row, kPsArrow, 23, 3, nullptr);
    ps_page_emit(row, kPsRuleBelowGrey, 25, 10, nullptr);
    ps_page_emit(row, kPsRuleAboveInner, 40, 1, nullptr);
  };
  char row[71];
  decorated_row(row);
  // Outside the range the cells are blanked all the same.
  EXPECT_EQ(std::string(row, 21), "x x x   x   x   x   x");
  printer_text_line(row);
  printer_end_page();
  // The job as written so far, in its file beside the output.
  std::fflush(printer_state()->out);
  const std::string before = file_text(path_ + ".tmp" + std::to_string(getpid()));
  EXPECT_NE(before.find("%!PS-Adobe-3.0"), std::string::npos);
  decorated_row(row);
  printer_text_line(row);
  printer_end_page();
  const std::string ps = output();
  EXPECT_EQ(before.find("setgray"), std::string::npos) << "page 1 draws nothing";
  EXPECT_EQ(before.find(" s\n"), std::string::npos);
  // Tick (thin), then the separator (wide) and the thin separator; widths change only as needed.
  EXPECT_NE(ps.find("0.01 w n 1.1 -2.5 m 0.8 -1 s\n0.06 w n 1.5 -2 m 0 -2 s\n0.01 w n 3.5 -2 m 0 -2 s\n"),
            std::string::npos) << ps;
  // Full top, nothing at the bottom: a trapezoid that narrows to its centre.
  EXPECT_NE(ps.find("n 5.00 -2 m 1.50 -2 l 0.00 0 l 1.50 2 s\n"), std::string::npos);
  EXPECT_NE(ps.find("n 9.00 -2 m 2.52 -2 s\n"), std::string::npos);
  EXPECT_NE(ps.find("n 17.00 -2 m 1.50 -2 s\nn 20.00 -2 m -1.50 -2 s\n"), std::string::npos);
  EXPECT_NE(ps.find("n 21.88 -2.00 m 21.88 -4.00 a c\n"), std::string::npos);
  EXPECT_NE(ps.find("0.5 setgray n 25 -4 m 10 0 s\n0 setgray\n"), std::string::npos);
  EXPECT_EQ(ps.find("n 40.5"), std::string::npos) << "a one-cell inner rule draws nothing";
  EXPECT_EQ(ghostscript_status(path_), 0);
}

// A job printed to a file goes in beside it: the good file there stays whole until the job is
// complete and then is replaced; appending keeps it in front of the new pages.
TEST_F(PrinterTest, AnOutputFileStaysWholeUntilTheJobReplacesIt) {
  const std::string old_text = "%!PS-Adobe-3.0\n% the sheet printed before\n%%EOF\n";
  for (const uint32_t mode : {0u, kPrintAppend}) {
    std::ofstream(path_.c_str(), std::ios::binary) << old_text;
    ASSERT_EQ(printer_open(&request_, mode), STATUS_OK);
    printer_text_line("the new sheet");
    printer_end_page();
    EXPECT_EQ(file_text(path_), old_text) << "mode " << mode << ": the file was cut while the job ran";
    EXPECT_EQ(printer_close(), STATUS_OK);
    const std::string now = file_text(path_);
    EXPECT_NE(now.find("(the new sheet) h"), std::string::npos) << now;
    EXPECT_EQ(now.rfind(old_text, 0) == 0, mode == kPrintAppend) << now;
    struct stat st;
    EXPECT_NE(stat((path_ + ".tmp" + std::to_string(getpid())).c_str(), &st), 0) << "the file beside is left";
    EXPECT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u) << "the output is executable";
  }
  unlink(path_.c_str());
}

TEST_F(PrinterTest, PlainTextWithoutARequestGoesToTheFirstDeviceThatOpens) {
  const std::string dir = testing::TempDir() + "printer_devices_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string fifo = dir + "/lp", missing = dir + "/missing";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A pipe without a reader does not open (and does not block), a missing device is not made.
  printer_devices_set((missing + ":" + fifo).c_str());
  {
    LogCapture log;
    EXPECT_EQ(printer_open(nullptr, 0), STATUS_DENIED);
    EXPECT_NE(log.text().find("printer: cannot open printer device"), std::string::npos);
  }
  struct stat info;
  EXPECT_NE(stat(missing.c_str(), &info), 0);
  std::string received;
  std::thread reader([&] { received = file_text(fifo); });
  // The reader opens the pipe when it gets to it; until then the printer does not open.
  Status status = STATUS_DENIED;
  for (int i = 0; i < 500 && status != STATUS_OK; ++i) {
    status = printer_open(nullptr, 0);
    if (status != STATUS_OK) usleep(10000);
  }
  ASSERT_EQ(status, STATUS_OK);
  printer_text_line("first");
  printer_text_line("second");
  printer_end_page();
  printer_close();
  reader.join();
  EXPECT_EQ(received, "first\r\nsecond\r\n\f");
  printer_devices_set(nullptr);
  unlink(fifo.c_str());
  rmdir(dir.c_str());
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The print command gets the job's file as "$1": the name is never parsed by the shell. It runs
// beside the program: the close does not wait for it, and the file goes once it has ended.
TEST_F(PrinterTest, ThePrintCommandGetsTheFileAsItsOneArgument) {
  const std::string base = testing::TempDir() + "printed_" + std::to_string(getpid());
  const std::string copy = base + ".ps", name = base + ".name", release = base + ".release";
  request_.flags = 0;
  // The command as the user typed it: its own "$1" is the file, whatever follows is ignored. It
  // waits (at most a few seconds) for the test to let it go on.
  std::snprintf(request_.command, sizeof request_.command,
                "echo \"$1\" > '%s'; i=0; while [ ! -e '%s' ] && [ $i -lt 500 ]; do sleep 0.01; "
                "i=$((i+1)); done; cp -- \"$1\" '%s' #",
                name.c_str(), release.c_str(), copy.c_str());
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  printer_text_line("printed through the command");
  printer_end_page();
  printer_close();
  EXPECT_FALSE(file_exists(copy)) << "the close waited for the print command";
  std::ofstream(release.c_str()).put('\n');
  ASSERT_TRUE(print_commands_until([&] { return file_text(copy).find("%%EOF") != std::string::npos; }));
  const std::string ps = file_text(copy);
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_NE(ps.find("(printed through the command) h"), std::string::npos);
  EXPECT_STREQ(printer_remembered_command(), request_.command);
  std::string job = file_text(name);
  while (!job.empty() && job.back() == '\n') job.pop_back();
  EXPECT_EQ(job.rfind("/var/tmp/tamlo_print_", 0), 0u) << job;
  EXPECT_TRUE(print_commands_until([&] { return !file_exists(job); })) << job << " is left behind";
  for (const std::string& f : {copy, name, release}) unlink(f.c_str());

  // A failing command is logged with its status once it has ended; one the shell cannot run is
  // forgotten. A command that leaves its shell (exit, exec) has its file deleted too.
  const struct {
    const char* command;
    const char* logged;
    bool kept;
  } cases[] = {
      {"exit 3;", "status 3", true},
      {"exec false", "status 1", true},
      {"tamlo-no-such-print-command", "status 127", false},
  };
  for (const auto& c : cases) {
    std::snprintf(request_.command, sizeof request_.command, "echo \"$1\" > '%s'; %s", name.c_str(), c.command);
    LogCapture log;
    ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
    printer_text_line("x");
    printer_close();
    EXPECT_TRUE(print_commands_until([&] { return log.text().find(c.logged) != std::string::npos; })) << log.text();
    EXPECT_EQ(printer_remembered_command()[0] != 0, c.kept) << c.command;
    job = file_text(name);
    while (!job.empty() && job.back() == '\n') job.pop_back();
    EXPECT_FALSE(job.empty() || file_exists(job)) << c.command << ": " << job << " is left behind";
    unlink(name.c_str());
  }
}

// A job that cannot be written whole (the disk fills up: here, files may grow to 4 KiB only) is
// never printed: the print command does not get the cut job, which is deleted; an output file
// keeps its earlier contents. Either is logged and answered, so that the user is told.
// Faults: the cut job was handed to the print command as if it were whole; the close answered
// nothing, so every window that printed reported the job as done.
TEST_F(PrinterTest, AJobThatCannotBeWrittenWholeIsNeverPrinted) {
  const std::string copy = testing::TempDir() + "cut_" + std::to_string(getpid()) + ".ps";
  const std::string old_text = "%!PS-Adobe-3.0\n% the sheet printed before\n%%EOF\n";
  for (const bool to_file : {false, true}) {
    if (to_file) {
      std::ofstream(path_.c_str(), std::ios::binary) << old_text;
    } else {
      request_.flags = 0;
      std::snprintf(request_.command, sizeof request_.command, "cp -- \"$1\" '%s' #", copy.c_str());
    }
    ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
    const std::string job = to_file ? path_ + ".tmp" + std::to_string(getpid()) : printer_state()->temp_path;
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{4096, limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    for (int row = 0; row < 400; ++row) printer_text_line("a row of the sheet that does not fit");
    printer_end_page();
    LogCapture log;
    const Status closed = printer_close();
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(closed, STATUS_IO) << to_file;
    EXPECT_NE(log.text().find("could not be written"), std::string::npos) << to_file << ": " << log.text();
    EXPECT_FALSE(file_exists(job)) << job << " is left behind";
    if (to_file) EXPECT_EQ(file_text(path_), old_text) << "the output file was replaced by the cut job";
  }
  EXPECT_FALSE(file_exists(copy)) << "the print command got the cut job";
  unlink(copy.c_str());
  unlink(path_.c_str());
}

// A job written whole whose file cannot take its place at the end (a folder was made at the path
// while it printed) is answered as not written: the folder stays, the file beside it goes.
// Fault: the failed rename was only logged and the job reported as printed.
TEST_F(PrinterTest, AJobThatCannotTakeItsPlaceIsAnswered) {
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  printer_text_line("the sheet");
  ASSERT_EQ(mkdir(path_.c_str(), 0775), 0);
  EXPECT_EQ(printer_close(), STATUS_IO);
  struct stat st{};
  EXPECT_TRUE(stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << "the folder was replaced";
  EXPECT_FALSE(file_exists(path_ + ".tmp" + std::to_string(getpid()))) << "the job is left beside the folder";
  rmdir(path_.c_str());
}

// Something other than a regular file at the path (a folder, a pipe, a device), there or at the
// end of a symbolic link, is refused as a file that cannot be opened, in either mode: it stays
// what it was, a link stays a link to it, nothing is written beside either, nothing waits for a
// pipe's writer, and the printer takes the next job.
// Fault: the job was written beside it and renamed over it, putting a plain file in place of the
// pipe or the device; appending to a pipe waited forever for a writer.
TEST_F(PrinterTest, SomethingOtherThanAFileAtThePathIsNeverReplaced) {
  const std::string folder = testing::TempDir() + "printer_targets_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(folder.c_str(), 0775), 0);
  struct Target {
    const char* name;
    mode_t type;
  };
  const Target targets[] = {{"folder", S_IFDIR}, {"pipe", S_IFIFO}, {"device", S_IFCHR}};
  for (const Target& t : targets) {
    const std::string path = folder + "/" + t.name;
    const int made = t.type == S_IFDIR ? mkdir(path.c_str(), 0775)
                     : t.type == S_IFIFO ? mkfifo(path.c_str(), 0664)
                                         : mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3));
    if (made != 0) {
      // Making a device node needs the privilege to; the other targets still run.
      EXPECT_EQ(t.type, mode_t(S_IFCHR)) << t.name << " could not be made";
      continue;
    }
    struct stat before{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const std::string link = path + "-link";
    ASSERT_EQ(symlink(t.name, link.c_str()), 0);
    for (const std::string& typed : {path, link}) {
      for (const uint32_t mode : {0u, kPrintAppend}) {
        PrintRequest request = request_;
        std::snprintf(request.command, sizeof request.command, "%s", typed.c_str());
        EXPECT_EQ(printer_open(&request, mode), STATUS_DENIED) << typed << " mode " << mode;
        printer_text_line("the sheet");
        printer_close();
        struct stat after{};
        EXPECT_EQ(stat(path.c_str(), &after), 0) << t.name;
        EXPECT_EQ(after.st_mode & S_IFMT, t.type) << typed << " mode " << mode << " was replaced";
        EXPECT_EQ(after.st_rdev, before.st_rdev) << t.name;
        EXPECT_TRUE(lstat(link.c_str(), &after) == 0 && S_ISLNK(after.st_mode)) << typed << ": the link was replaced";
        for (const std::string& place : {path, link})
          EXPECT_FALSE(file_exists(place + ".tmp" + std::to_string(getpid()))) << typed << ": a job is left beside it";
      }
    }
    unlink(link.c_str());
    if (t.type == S_IFDIR) rmdir(path.c_str());
    else unlink(path.c_str());
  }
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK) << "the printer did not take the next job";
  printer_text_line("the next sheet");
  EXPECT_EQ(printer_close(), STATUS_OK);
  EXPECT_NE(file_text(path_).find("(the next sheet) h"), std::string::npos);
  unlink(path_.c_str());
  rmdir(folder.c_str());
}

// A symbolic link at the path is written through, in either mode: the file at the end of its
// links (a chain of relative and absolute targets, or a file not made yet) takes the job, made
// beside that file and renamed over it; every link stays as it was. A loop of links is refused.
// Fault: the job was renamed over the link typed, which became a plain file, and the file it led
// to stayed as it was.
TEST_F(PrinterTest, AJobGoesThroughLinksIntoTheFileTheyLeadTo) {
  const std::string folder = testing::TempDir() + "printer_links_" + std::to_string(getpid());
  const std::string shared = folder + "/shared";
  ASSERT_EQ(mkdir(folder.c_str(), 0775), 0);
  ASSERT_EQ(mkdir(shared.c_str(), 0775), 0);
  std::ofstream(shared + "/sheet.ps") << "the sheet before\n";
  // near -> shared/far (relative) -> the absolute path of shared/sheet.ps; new -> shared/none.ps.
  ASSERT_EQ(symlink((shared + "/sheet.ps").c_str(), (shared + "/far").c_str()), 0);
  ASSERT_EQ(symlink("shared/far", (folder + "/near").c_str()), 0);
  ASSERT_EQ(symlink("shared/none.ps", (folder + "/new").c_str()), 0);
  ASSERT_EQ(symlink("loop-b", (folder + "/loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", (folder + "/loop-b").c_str()), 0);
  struct Case {
    const char* typed;
    uint32_t mode;
    const char* reached;
    size_t jobs;  // the jobs the file holds then
  };
  const Case cases[] = {
      {"/near", 0, "/shared/sheet.ps", 1},
      {"/near", kPrintAppend, "/shared/sheet.ps", 2},
      {"/new", 0, "/shared/none.ps", 1},
  };
  const std::string beside = ".tmp" + std::to_string(getpid());
  for (const Case& c : cases) {
    PrintRequest request = request_;
    std::snprintf(request.command, sizeof request.command, "%s%s", folder.c_str(), c.typed);
    ASSERT_EQ(printer_open(&request, c.mode), STATUS_OK) << c.typed << " mode " << c.mode;
    printer_text_line("through the link");
    EXPECT_EQ(printer_close(), STATUS_OK) << c.typed;
    const std::string job = file_text(folder + c.reached);
    size_t jobs = 0;
    for (size_t at = job.find("(through the link) h"); at != std::string::npos; at = job.find("(through the link) h", at + 1))
      ++jobs;
    EXPECT_EQ(jobs, c.jobs) << c.typed << " mode " << c.mode << ": the jobs at the link's end";
    EXPECT_EQ(job.find("the sheet before"), std::string::npos) << c.typed << ": the file was not replaced";
    EXPECT_FALSE(file_exists(folder + c.reached + beside)) << c.typed << ": the job is left beside its file";
  }
  for (const char* link : {"/near", "/new", "/shared/far"}) {
    struct stat st{};
    EXPECT_TRUE(lstat((folder + link).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << link << " is no longer a link";
    EXPECT_FALSE(file_exists(folder + link + beside)) << link << ": a job is left beside the link";
  }
  PrintRequest looped = request_;
  std::snprintf(looped.command, sizeof looped.command, "%s/loop-a", folder.c_str());
  EXPECT_EQ(printer_open(&looped, 0), STATUS_DENIED) << "a loop of links was written";
  printer_close();
  std::system(("rm -rf '" + folder + "'").c_str());
}

// A job abandoned (its caller cut short by a fault) is never printed: an output file keeps its
// earlier contents and the file beside it goes; the print command never gets the temporary job,
// which goes too; the next job opens.
TEST_F(PrinterTest, AnAbandonedJobIsNeverPrintedAndFreesThePrinter) {
  const std::string copy = testing::TempDir() + "abandoned_" + std::to_string(getpid()) + ".ps";
  const std::string old_text = "%!PS-Adobe-3.0\n% the sheet printed before\n%%EOF\n";
  std::ofstream(path_.c_str(), std::ios::binary) << old_text;
  for (const bool to_file : {true, false}) {
    if (!to_file) {
      request_.flags = 0;
      std::snprintf(request_.command, sizeof request_.command, "cp -- \"$1\" '%s' #", copy.c_str());
    }
    ASSERT_EQ(printer_open(&request_, 0), STATUS_OK) << to_file;
    const std::string job = to_file ? path_ + ".tmp" + std::to_string(getpid()) : printer_state()->temp_path;
    printer_text_line("a row of the sheet");
    LogCapture log;
    printer_abandon();
    EXPECT_NE(log.text().find("cut short"), std::string::npos) << to_file << ": " << log.text();
    EXPECT_FALSE(file_exists(job)) << job << " is left behind";
    // Closing once more prints nothing: the job is gone.
    printer_close();
    EXPECT_FALSE(file_exists(job)) << job << " was printed after all";
  }
  EXPECT_EQ(file_text(path_), old_text) << "the output file was replaced by the abandoned job";
  EXPECT_FALSE(file_exists(copy)) << "the print command got the abandoned job";
  request_.flags = kPrintToFile;
  std::snprintf(request_.command, sizeof request_.command, "%s", path_.c_str());
  EXPECT_EQ(printer_open(&request_, 0), STATUS_OK) << "the printer is still held";
  printer_abandon();
  printer_abandon();
  unlink(copy.c_str());
  unlink(path_.c_str());
}

TEST_F(PrinterTest, PlainTextRowsAndMarks) {
  request_.flags |= kPrintPlainText;
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  char row[21];
  std::memset(row, ' ', 20);
  row[20] = 0;
  ps_page_emit(row, kPsSeparator, 0, 1, nullptr);
  ps_page_emit(row, kPsRuleBelow, 2, 3, nullptr);
  const int64_t loud[1] = {20000}, middle[1] = {5000}, stereo[2] = {4000, 5000};
  EXPECT_EQ(ps_page_emit(row, kPsSamplesPerRow, 0, 0, nullptr), 1);
  ps_page_emit(row, kPsWaveformMono, 5, 6, loud);
  ps_page_emit(row, kPsWaveformMono, 11, 4, middle);
  ps_page_emit(row, kPsWaveformStereo, 15, 5, stereo);
  printer_text_line(row);
  printer_end_page();
  // Levels: 10 (five '='), (5000 + 768) / 1600 = 3 ('-=' right-aligned), (9000 + 1536) / 3200 = 3.
  EXPECT_EQ(output(), "| --- =====  -=   -=\r\n\f");
}

}  // namespace
