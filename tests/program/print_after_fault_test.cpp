// Printing after a fault cut a print job short: the program catches the fault, tells the user,
// closes the print's "Printing..." note and puts back what the printing window held while it
// printed, and the next print, chosen with the x-sheet's or the camera view's Print and answered
// in the printer dialog "To file", is written whole.
#include "tests/program/xsheet_print_driving.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/printer_output.h"
#include "tests/support/disk_files.h"
#include "tests/support/fresh_process.h"
#include "tests/support/program_environment.h"
#include "player/player_window.h"
#include "windows/camera/field_view_print.h"
#include "windows/camera/mover_panel.h"
#include "windows/level/level_window.h"

namespace {

constexpr uint32_t kFaultText = 1048698;
constexpr uint32_t kFileNotOpenedText = 1048586;
constexpr uint32_t kPrintingText = 2097208;  // "Printing..."

// A fault raised while a job's bytes are written: once the program's files may grow no further,
// the first write past the limit while the print is under way (the condition holds) raises the
// fault on the program's thread, as a fault inside the page drawing would be. Other writes past
// the limit only fail.
bool (*g_fault_when)() = nullptr;
volatile sig_atomic_t g_fault_armed = 0;

void fault_on_file_limit(int) {
  if (!g_fault_armed || !g_fault_when || !g_fault_when()) return;
  g_fault_armed = 0;
  raise(SIGSEGV);
}

class PrintAfterFaultProgram : public XsheetPrintDriving {
 protected:
  // Whether "Printing..." shows.
  static bool printing_noted() { return message_of(kPrintingText) != nullptr; }
  // The fault armed for the first write past a limit of `bytes` on the program's files while
  // `when` holds.
  void fault_armed(rlim_t bytes, bool (*when)()) {
    getrlimit(RLIMIT_FSIZE, &unlimited_);
    g_fault_when = when;
    g_fault_armed = 1;
    struct sigaction action{};
    action.sa_handler = fault_on_file_limit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
    const rlimit small{bytes, unlimited_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
  }
  // The program's files may grow again; answers whether the fault was raised.
  bool fault_disarmed() {
    setrlimit(RLIMIT_FSIZE, &unlimited_);
    signal(SIGXFSZ, SIG_IGN);
    const bool raised = !g_fault_armed;
    g_fault_armed = 0;
    return raised;
  }
  // The faults the program has told in its log since the case began.
  size_t faults_logged() const {
    const std::string log = log_since_start();
    size_t n = 0;
    for (size_t at = log.find("exception fault"); at != std::string::npos; at = log.find("exception fault", at + 1))
      ++n;
    return n;
  }
  // The steps after the fault: its message answered, until it has closed; then the limit lifted.
  std::vector<Step> fault_answered(bool* raised) {
    std::vector<Step> steps = {{[] { return message_of(kFaultText) != nullptr; }, 10}};
    for (const Step& s : message_answer(kFaultText, 0)) steps.push_back(s);
    steps.push_back({[this, raised] {
      if (message_of(kFaultText)) return false;
      *raised = fault_disarmed();
      return true;
    }, 5});
    return steps;
  }

 private:
  rlimit unlimited_{};
};

CameraWindowState* g_camera = nullptr;
bool camera_printing() { return g_camera && (g_camera->flags & kCamPrinting); }
PlayerWindow* g_player = nullptr;
bool player_printing() { return g_player && g_player->context.output != &g_player->context.output_device; }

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

// A fault while the x-sheet printed through the printer dialog wrote its job (the program's
// files limited to 1 KiB, the first write past it while "Printing..." shows faulting): the
// program tells the fault, and
// the "Printing..." note of the cut print is gone; the next print is written whole, and its note
// closes too.
// Fault: the cut print never reached the close of its note, which stayed open for the rest of
// the run.
// A run of its own: a caught fault leaves the program on one core and wary of its scene files.
TEST_F(PrintAfterFaultProgram, TheNoteOfAnXsheetPrintCutShortByAFaultCloses) {
  run_in_fresh_process([this] {
    Problems p;
    const std::string folder = program_environment()->folder;
    const std::string cut_path = folder + "/cut.ps", printed = folder + "/printed.ps";
    if (!scene_made("note after a fault", {"main"})) return std::string("no scene was made");
    XsheetWindow* w = nullptr;
    std::vector<Step> steps = xsheet_opening("note after a fault", 0, &w);
    for (const Step& s : printed_to_file(&w, cut_path, [this] { fault_armed(1024, printing_noted); })) steps.push_back(s);
    bool raised = false, note_after_fault = true;
    for (const Step& s : fault_answered(&raised)) steps.push_back(s);
    steps.push_back(settled([&] { return message_of(kPrintingText) == nullptr; }));
    steps.push_back({[&] {
      note_after_fault = message_of(kPrintingText) != nullptr;
      return true;
    }});
    for (const Step& s : printed_to_file(&w, printed)) steps.push_back(s);
    steps.push_back(settled([&] { return text_file_read(printed).find("%%EOF") != std::string::npos; }));
    p.expect(run_steps(steps, 8000), "the steps did not reach the second print");
    fault_disarmed();
    p.expect(raised, "no fault was raised while the first job was written");
    p.expect(faults_logged() == 1, "another fault followed the one raised");
    p.expect(!note_after_fault, "the note of the cut print stayed open");
    p.expect(message_of(kPrintingText) == nullptr, "a note is open after the second print");
    p.expect(text_file_read(printed).find("%%EOF") != std::string::npos, "the second print wrote no whole job");
    p.expect(!path_exists(cut_path) && !path_exists(cut_path + ".tmp" + std::to_string(getpid())),
             "the cut job was left at or beside its file");
    std::system(("rm -rf '" + folder + "'").c_str());
    return p.text;
  });
}

// A fault while the camera view's field print composed its page (the program's files limited to
// 256 KiB, past the heading, the first write past it while the page is composed faulting): the
// program tells the fault, the note is gone and the window no longer prints, its view composed
// onto its own device and drawn again, with no fault after; the next field print is written whole.
// Fault: the window kept its printing flag (its view was no longer drawn) and the note stayed;
// then, with the flag cleared, the view went on composing onto the page's device, which lived in
// the cut print's stack frame.
// A run of its own: a caught fault leaves the program on one core and wary of its scene files.
TEST_F(PrintAfterFaultProgram, TheCameraViewAfterAFieldPrintCutShortByAFault) {
  run_in_fresh_process([this] {
    Problems p;
    const std::string folder = program_environment()->folder;
    const std::string cut_path = folder + "/cut-field.ps", printed = folder + "/field.ps";
    if (!scene_made("field after a fault", {"main"})) return std::string("no scene was made");
    XsheetWindow* w = nullptr;
    LevelWindow* l = nullptr;
    std::vector<Step> steps = xsheet_opening("field after a fault", 0, &w);
    for (const Step& s : choice_menu_choose([&] { return xid(&w->window); },
                                            [&] { return &xsheet_gadget_entry(w, kXsRecord)->button; }, 3))
      steps.push_back(s);  // Movers
    steps.push_back({[&] {
      l = w->level_window;
      g_camera = l && (l->window.flags & WINDOW_OPEN) ? camera_state_of(l) : nullptr;
      return g_camera && (g_camera->flags & kCamViewCurrent) && camera_gadget(g_camera, kCamPrint) &&
             camera_gadget(g_camera, kCamPrint)->made;
    }, 20});
    auto field_print = [&](const std::string& path, std::function<void()> before_print) {
      std::vector<Step> print = {
          {[&] {
             click_gadget_of(&l->window, *camera_gadget(g_camera, kCamPrint)->made);
             return true;
           }, 5},
          {[&] { return g_camera->print_dialog && (g_camera->print_dialog->window.flags & WINDOW_OPEN); }, 5},
          {[&] {
             xtest_focus(observer_, xid(&g_camera->print_dialog->window));
             return true;
           }},
          {[&] { return (g_camera->print_dialog->window.flags & WINDOW_ACTIVE) != 0; }, 10},
          {[&] {
             click_gadget_of(&g_camera->print_dialog->window, g_camera->print_dialog->print.gadget);
             return true;
           }, 5},
      };
      auto dialog = [] {
        return g_camera && g_camera->print_job ? static_cast<PrinterDialog*>(g_camera->print_job->request.dialog)
                                               : nullptr;
      };
      for (const Step& s : dialog_to_file(dialog, path, before_print)) print.push_back(s);
      return print;
    };
    for (const Step& s : field_print(cut_path, [this] { fault_armed(256 * 1024, camera_printing); }))
      steps.push_back(s);
    bool raised = false, printing_after_fault = true, note_after_fault = true, drawn_after_fault = false,
         own_device_after_fault = false;
    for (const Step& s : fault_answered(&raised)) steps.push_back(s);
    steps.push_back(settled([&] {
      return !camera_printing() && message_of(kPrintingText) == nullptr && (g_camera->flags & kCamViewCurrent);
    }));
    steps.push_back({[&] {
      printing_after_fault = camera_printing();
      note_after_fault = message_of(kPrintingText) != nullptr;
      drawn_after_fault = (g_camera->flags & kCamViewCurrent) != 0;
      own_device_after_fault = g_camera->compositor.output == &g_camera->compositor.output_device;
      return true;
    }});
    for (const Step& s : field_print(printed, nullptr)) steps.push_back(s);
    steps.push_back(settled([&] { return text_file_read(printed).find("%%EOF") != std::string::npos; }));
    p.expect(run_steps(steps, 12000), "the steps did not reach the second print");
    fault_disarmed();
    p.expect(raised, "no fault was raised while the page was composed");
    p.expect(faults_logged() == 1, "another fault followed the one raised");
    p.expect(!printing_after_fault, "the camera window still prints after the fault");
    p.expect(!note_after_fault, "the note of the cut print stayed open");
    p.expect(drawn_after_fault, "the camera view was not drawn again after the fault");
    p.expect(own_device_after_fault, "the camera view composed onto the cut page's device, which is gone");
    p.expect(text_file_read(printed).find("%%EOF") != std::string::npos, "the second field print wrote no whole job");
    p.expect(!path_exists(cut_path) && !path_exists(cut_path + ".tmp" + std::to_string(getpid())),
             "the cut job was left at or beside its file");
    std::system(("rm -rf '" + folder + "'").c_str());
    return p.text;
  });
}

// A fault while the player printed its frame through the printer dialog (the program's files
// limited to 256 KiB, the first write past it while the frame is rendered onto the page
// faulting): the program tells the fault, the note is gone, and the player composes onto its
// own view again, with no fault after; the next print of the frame is written whole.
// Fault: the player's context kept the page's device, which lived in the cut print's stack
// frame, as its output: the view was no longer laid out and frames went onto the gone device.
// A run of its own: a caught fault leaves the program on one core and wary of its scene files.
TEST_F(PrintAfterFaultProgram, ThePlayerAfterAFramePrintCutShortByAFault) {
  run_in_fresh_process([this] {
    Problems p;
    const std::string folder = program_environment()->folder;
    const std::string cut_path = folder + "/cut-frame.ps", printed = folder + "/frame.ps";
    if (!scene_made("frame after a fault", {"main"})) return std::string("no scene was made");
    XsheetWindow* w = nullptr;
    std::vector<Step> steps = xsheet_opening("frame after a fault", 0, &w);
    for (const Step& s : player_opening(&w, &g_player)) steps.push_back(s);
    auto frame_print = [&](const std::string& path, std::function<void()> before_print) {
      std::vector<Step> print = {{[&] {
                                    xtest_focus(observer_, xid(&g_player->window));
                                    return true;
                                  }},
                                 {[&] { return (g_player->window.flags & WINDOW_ACTIVE) != 0; }, 10},
                                 {[&] {
                                    click_gadget_of(&g_player->window, g_player->print_choice.gadget);
                                    return true;
                                  }, 10}};
      auto dialog = [] { return g_player ? static_cast<PrinterDialog*>(g_player->print_request.dialog) : nullptr; };
      for (const Step& s : dialog_to_file(dialog, path, before_print)) print.push_back(s);
      return print;
    };
    for (const Step& s : frame_print(cut_path, [this] { fault_armed(256 * 1024, player_printing); }))
      steps.push_back(s);
    bool raised = false, own_device_after_fault = false, note_after_fault = true;
    for (const Step& s : fault_answered(&raised)) steps.push_back(s);
    steps.push_back(settled([&] { return !player_printing() && message_of(kPrintingText) == nullptr; }));
    steps.push_back({[&] {
      own_device_after_fault = !player_printing();
      note_after_fault = message_of(kPrintingText) != nullptr;
      return true;
    }});
    for (const Step& s : frame_print(printed, nullptr)) steps.push_back(s);
    steps.push_back(settled([&] { return text_file_read(printed).find("%%EOF") != std::string::npos; }));
    p.expect(run_steps(steps, 12000), "the steps did not reach the second print");
    fault_disarmed();
    p.expect(raised, "no fault was raised while the frame was rendered onto the page");
    p.expect(faults_logged() == 1, "another fault followed the one raised");
    p.expect(own_device_after_fault, "the player composed onto the cut page's device, which is gone");
    p.expect(!note_after_fault, "the note of the cut print stayed open");
    p.expect(text_file_read(printed).find("%%EOF") != std::string::npos, "the second frame print wrote no whole job");
    p.expect(!path_exists(cut_path) && !path_exists(cut_path + ".tmp" + std::to_string(getpid())),
             "the cut job was left at or beside its file");
    std::system(("rm -rf '" + folder + "'").c_str());
    return p.text;
  });
}

}  // namespace
