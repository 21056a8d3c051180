// The printer dialog takes the keys of the program's other dialogs: Escape cancels it as its
// Cancel does, and Return prints as its Print does, from the command-or-path field as well as
// from the dialog itself. Driven from the x-sheet window's Print.
#include "tests/program/xsheet_print_driving.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/disk_files.h"

namespace {

class PrinterDialogKeysProgram : public XsheetPrintDriving {
 protected:
  // The steps that click the x-sheet window's Print until its printer dialog is open and active.
  std::vector<Step> dialog_opening(XsheetWindow** w) {
    std::vector<Step> steps = {{[this, w] {
                                  click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsPrint));
                                  return true;
                                }, 10},
                               {[w] { return print_dialog(w) && (print_dialog(w)->window.flags & WINDOW_OPEN); }, 5},
                               {[this, w] {
                                  xtest_focus(observer_, xid(&print_dialog(w)->window));
                                  return true;
                                }},
                               {[w] { return (print_dialog(w)->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
    return steps;
  }

  // The steps that choose "To file" in the open dialog's output menu.
  std::vector<Step> to_file_chosen(XsheetWindow** w) {
    std::vector<Step> steps = {{[this, w] {
      inner_.clear();
      inner_at_ = 0;
      inner_wait_ = 0;
      for (const Step& s : menu_entry(&print_dialog(w)->window, print_dialog(w)->output_menu, 1)) inner_.push_back(s);
      return true;
    }}};
    steps.push_back({[this] { return script_pass(inner_, &inner_at_, &inner_wait_); }});
    steps.push_back(settled([w] { return (print_dialog(w)->request->flags & kPrintToFile) != 0; }));
    return steps;
  }

  // The steps that close the x-sheet window with its Close, until no x-sheet window is left.
  std::vector<Step> closing(XsheetWindow** w) {
    return {{[this, w] {
               click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsClose));
               return true;
             }, 5},
            {[] { return xsheet_windows_first() == nullptr; }, 10}};
  }

  Step key_pressed(KeySym keysym) {
    return {[this, keysym] {
      key(keysym);
      return true;
    }};
  }

  std::vector<Step> inner_;
  size_t inner_at_ = 0;
  int inner_wait_ = 0;
};

// Fault: the dialog took no keys at all; Escape and Return did nothing.
// Escape cancels: the dialog closes as with its Cancel, and the window goes on.
TEST_F(PrinterDialogKeysProgram, EscapeCancelsTheDialog) {
  ASSERT_NE(scene_made("print escaped", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("print escaped", 0, &w);
  for (const Step& s : dialog_opening(&w)) steps.push_back(s);
  for (const Step& s : to_file_chosen(&w)) steps.push_back(s);
  steps.push_back(key_pressed(XK_Escape));
  steps.push_back({[&w] { return print_dialog(&w) == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps)) << "Escape left the printer dialog open";
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("print escaped"));
}

// Return prints: once in the path field where it was typed, and once in the dialog itself, into
// the path the dialog remembers from the first print.
TEST_F(PrinterDialogKeysProgram, ReturnPrintsFromTheFieldAndFromTheDialog) {
  const std::string base = testing::TempDir() + "returned_print_" + std::to_string(getpid());
  const std::string path = base + ".ps";
  ASSERT_NE(scene_made("print returned", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("print returned", 0, &w);
  for (const Step& s : dialog_opening(&w)) steps.push_back(s);
  for (const Step& s : to_file_chosen(&w)) steps.push_back(s);
  for (const Step& s : field_typing([&w] { return &print_dialog(&w)->window; }, [&w] { return &print_dialog(&w)->input; },
                                    path, true))
    steps.push_back(s);
  steps.push_back({[&w] { return print_dialog(&w) == nullptr; }, 10});
  steps.push_back(settled([path] { return text_file_read(path).find("%%EOF") != std::string::npos; }));
  ASSERT_TRUE(run_steps(steps)) << "Return in the path field did not print into " << path;
  ASSERT_EQ(unlink(path.c_str()), 0);

  steps = dialog_opening(&w);
  for (const Step& s : to_file_chosen(&w)) steps.push_back(s);
  steps.push_back(settled([&w, path] { return std::string(print_dialog(&w)->request->command) == path; }));
  steps.push_back(key_pressed(XK_Return));
  steps.push_back({[&w] { return print_dialog(&w) == nullptr; }, 10});
  steps.push_back(settled([path] { return text_file_read(path).find("%%EOF") != std::string::npos; }));
  EXPECT_TRUE(run_steps(steps)) << "Return in the dialog did not print into " << path;
  unlink(path.c_str());
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("print returned"));
}

}  // namespace
