// Printing the x-sheet "To file" onto a symbolic link: chosen with the x-sheet's Print and
// answered in the printer dialog, the job is written through the link into the file it leads
// to, and the link stays; a link to a folder is refused as the folder itself is.
#include "tests/program/xsheet_print_driving.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/disk_files.h"

namespace {

// "Failed to open file "%s" for writing, operation canceled."
constexpr uint32_t kLinkRefusedText = 1048586;

class PrintLinkProgram : public XsheetPrintDriving {};

std::string link_target(const std::string& link) {
  char target[4096];
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// Three prints through links from one x-sheet window, the links leading into a shared folder: to
// a file printed before (by an absolute target), to a file not made yet (a relative target), and
// to a folder. The first two replace the file at the link's end with the whole job, each link
// still a link to it and nothing left beside either; the third is told as a file that cannot be
// opened, the folder and its link as they were.
// Fault: the job's file was renamed over the link, which became a file of its own, and the file
// in the shared folder stayed as it was.
TEST_F(PrintLinkProgram, AJobGoesThroughALinkIntoTheFileItLeadsTo) {
  const std::string folder = testing::TempDir() + "print_links_" + std::to_string(getpid());
  const std::string shared = folder + "/shared";
  ASSERT_EQ(mkdir(folder.c_str(), 0775), 0);
  ASSERT_EQ(mkdir(shared.c_str(), 0775), 0);
  ASSERT_EQ(mkdir((shared + "/sheets").c_str(), 0775), 0);
  std::ofstream(shared + "/old.ps") << "the sheet printed before\n";
  struct Case {
    const char* link;
    std::string target;   // as the link holds it
    std::string reached;  // the file or folder the link leads to
    bool printed;
  };
  const std::vector<Case> cases = {
      {"/old-link.ps", shared + "/old.ps", shared + "/old.ps", true},
      {"/new-link.ps", "shared/new.ps", shared + "/new.ps", true},
      {"/folder-link.ps", shared + "/sheets", shared + "/sheets", false},
  };
  for (const Case& c : cases) ASSERT_EQ(symlink(c.target.c_str(), (folder + c.link).c_str()), 0) << c.link;
  ASSERT_NE(scene_made("printed through links", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("printed through links", 0, &w);
  std::vector<bool> refused(cases.size(), false);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    for (const Step& s : printed_to_file(&w, folder + c.link)) steps.push_back(s);
    if (c.printed) {
      steps.push_back(settled([&c] { return text_file_read(c.reached).find("%%EOF") != std::string::npos; }));
      continue;
    }
    steps.push_back({[&refused, i] {
      refused[i] = message_of(kLinkRefusedText) != nullptr;
      return refused[i];
    }, 10});
    for (const Step& s : message_answer(kLinkRefusedText, 0)) steps.push_back(s);
    steps.push_back({[] { return message_of(kLinkRefusedText) == nullptr; }, 5});
  }
  EXPECT_TRUE(run_steps(steps, 8000)) << "the steps did not reach the end of the last print";
  const std::string beside = ".tmp" + std::to_string(getpid());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string link = folder + c.link;
    struct stat st{};
    EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << c.link << " is no longer a link";
    EXPECT_EQ(link_target(link), c.target) << c.link;
    EXPECT_FALSE(path_exists(link + beside) || path_exists(c.reached + beside)) << c.link << ": a job is left beside";
    if (c.printed) {
      EXPECT_NE(text_file_read(c.reached).find("%%EOF"), std::string::npos) << c.link << ": no whole job at its end";
    } else {
      EXPECT_TRUE(refused[i]) << c.link << ": the print was not told as a file that cannot be opened";
      EXPECT_TRUE(stat(c.reached.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << c.reached << " was replaced";
    }
  }
  std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
