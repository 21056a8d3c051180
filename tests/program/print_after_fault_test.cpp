// Printing from the x-sheet window after a fault cut a print job short: the program catches the
// fault, tells the user, and the next print, chosen with the x-sheet's Print and answered in the
// printer dialog "To file", is written whole.
#include "tests/program/xsheet_print_driving.h"

#include <signal.h>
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

constexpr uint32_t kFaultText = 1048698;
constexpr uint32_t kFileNotOpenedText = 1048586;

class PrintAfterFaultProgram : public XsheetPrintDriving {};

// A fault while a job is being written (here raised on the program's thread once the job's output
// is open, as a fault inside the page drawing would be) jumps back to the event loop past the
// job's close. The program then ends the job: the file it wrote beside the output is gone, and
// the next print is written to its file.
// Fault: the cut job kept the printer for the rest of the run, so every later print was refused
// ("printer is used") and told as a file that could not be opened.
// A run of its own: a caught fault leaves the program on one core and wary of its scene files.
TEST_F(PrintAfterFaultProgram, ThePrintAfterAJobCutShortByAFaultIsWritten) {
  run_in_fresh_process([this] {
    Problems p;
    const std::string folder = program_environment()->folder;
    const std::string cut_path = folder + "/cut.ps", printed = folder + "/printed.ps";
    if (!scene_made("printed after a fault", {"main"})) return std::string("no scene was made");
    XsheetWindow* w = nullptr;
    std::vector<Step> steps = xsheet_opening("printed after a fault", 0, &w);
    PrintRequest cut{};
    cut.flags = kPrintToFile;
    std::snprintf(cut.command, sizeof cut.command, "%s", cut_path.c_str());
    bool faulted = false;
    steps.push_back({[&] {
      if (faulted) return true;
      faulted = true;
      p.expect(printer_open(&cut, 0) == STATUS_OK, "the first job did not open");
      printer_text_line("the first job's row");
      raise(SIGSEGV);
      return true;
    }});
    for (const Step& s : message_answer(kFaultText, 0)) steps.push_back(s);
    steps.push_back({[&] { return message_of(kFaultText) == nullptr; }, 5});
    for (const Step& s : printed_to_file(&w, printed)) steps.push_back(s);
    steps.push_back(settled([&] {
      const std::string job = text_file_read(printed);
      return message_of(kFileNotOpenedText) != nullptr || job.find("%%EOF") != std::string::npos;
    }));
    p.expect(run_steps(steps, 8000), "the steps did not reach the second print");
    p.expect(faulted, "no fault was raised");
    p.expect(message_of(kFileNotOpenedText) == nullptr, "the second print was refused");
    p.expect(text_file_read(printed).find("%%EOF") != std::string::npos, "the second print wrote no whole job");
    p.expect(!path_exists(cut_path), "the cut job was put in place of its file");
    p.expect(!path_exists(cut_path + ".tmp" + std::to_string(getpid())), "the cut job's file is left beside its place");
    // The copy ends without its tear-down: its data root goes here.
    std::system(("rm -rf '" + folder + "'").c_str());
    return p.text;
  });
}

}  // namespace
