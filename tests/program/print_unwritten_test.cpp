// Printing the x-sheet "To file" where the file cannot be written: chosen with the x-sheet's
// Print and answered in the printer dialog, the job is told in the message that the file cannot
// be opened for writing, or, cut short part-way, in the message of a write error; nothing takes
// the place of what is at the path.
#include "tests/program/xsheet_print_driving.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/printer_output.h"
#include "tests/support/disk_files.h"
#include "tests/support/fresh_process.h"
#include "tests/support/program_environment.h"

namespace {

// "Failed to open file "%s" for writing, operation canceled."
constexpr uint32_t kPrintFileUnopenedText = 1048586;
// "Write error to file "%s". The result is damaged."
constexpr uint32_t kPrintFileWriteErrorText = 1048590;

class PrintUnwrittenProgram : public XsheetPrintDriving {};

// Two prints To file from one x-sheet window: onto a folder at the path, and onto a new file while
// the program's files may grow to 1 KiB only (as on a full disk: the program ignores the limit's
// signal, so that the writes fail). The first is answered with the message that the file cannot be
// opened for writing, the second with the message of a write error; the folder stays a folder,
// no file is made at the new path, and nothing is left beside either.
// Faults: the folder was replaced through the rename at the end of the job, or the rename failed
// and was only logged; the job cut short by the full disk was only logged. Either way the user
// was not told, and the x-sheet window reported the print as done. Then the job cut short was
// told as a file that could not be opened, though it had been, and written to the limit.
// Faults: the system's signal for a write past the limit ended the program there, unsaved work
// and all, as the program left it at its default.
// A run of its own: the file size limit stays in the copy.
TEST_F(PrintUnwrittenProgram, AFileThatCannotBeWrittenIsTold) {
  run_in_fresh_process([this] {
    Problems p;
    const std::string folder = program_environment()->folder;
    const std::string taken = folder + "/taken.ps", limited = folder + "/limited.ps";
    const std::string beside = ".tmp" + std::to_string(getpid());
    if (mkdir(taken.c_str(), 0775) != 0) return std::string("no folder was made at the path");
    if (!scene_made("printed unwritten", {"main"})) return std::string("no scene was made");
    XsheetWindow* w = nullptr;
    std::vector<Step> steps = xsheet_opening("printed unwritten", 0, &w);
    rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    bool told[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
      const std::string& path = i == 0 ? taken : limited;
      // The second print runs while the program's files may grow to 1 KiB only.
      auto limit = [&, i] {
        if (i != 1) return;
        const rlimit small{1024, unlimited.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
      };
      const uint32_t text = i == 0 ? kPrintFileUnopenedText : kPrintFileWriteErrorText;
      for (const Step& s : printed_to_file(&w, path, limit)) steps.push_back(s);
      steps.push_back({[&, i, text] {
        if (!message_of(kPrintFileUnopenedText) && !message_of(kPrintFileWriteErrorText)) return false;
        setrlimit(RLIMIT_FSIZE, &unlimited);
        told[i] = message_of(text) != nullptr;
        return true;
      }, 10});
      for (const Step& s : message_answer(text, 0)) steps.push_back(s);
      steps.push_back({[text] { return message_of(text) == nullptr; }, 5});
    }
    p.expect(run_steps(steps, 8000), "the steps did not reach the end of the second print");
    setrlimit(RLIMIT_FSIZE, &unlimited);
    p.expect(told[0], "the print onto the folder was not told as a file that cannot be opened");
    p.expect(told[1], "the print cut short by the file size limit was not told as a write error");
    struct stat st{};
    p.expect(stat(taken.c_str(), &st) == 0 && S_ISDIR(st.st_mode), "the folder at the path was replaced");
    p.expect(!path_exists(limited), "a cut job was put at the path");
    p.expect(!path_exists(taken + beside) && !path_exists(limited + beside), "a job is left beside its path");
    // The copy ends without its tear-down: its data root goes here.
    std::system(("rm -rf '" + folder + "'").c_str());
    return p.text;
  });
}

}  // namespace
