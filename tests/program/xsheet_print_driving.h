// Printing "To file" through the program: the printer dialog of a print job made active, "To
// file" chosen in its output menu unless the dialog remembers it, the path typed and the
// dialog's Print clicked, until the dialog has closed; for the x-sheet, after the x-sheet
// window's Print.
#pragma once

#include "tests/program/xsheet_opening.h"

#include <functional>
#include <string>
#include <vector>

#include "formats/printer_dialog.h"
#include "windows/xsheet/xsheet_print.h"

class XsheetPrintDriving : public XsheetOpeningProgram {
 protected:
  // The printer dialog of the window's print job, or none.
  static PrinterDialog* print_dialog(XsheetWindow* const* w) {
    return *w && (*w)->print_job ? static_cast<PrinterDialog*>((*w)->print_job->request.dialog) : nullptr;
  }

  // The steps that print the x-sheet of the window into the file at path; before_print runs
  // right before the dialog's Print is clicked.
  std::vector<Step> printed_to_file(XsheetWindow** w, const std::string& path,
                                    std::function<void()> before_print = nullptr) {
    std::vector<Step> steps;
    steps.push_back({[this, w] {
      click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsPrint));
      return true;
    }, 10});
    for (const Step& s : dialog_to_file([w] { return print_dialog(w); }, path, before_print)) steps.push_back(s);
    return steps;
  }

  // The steps that answer a printer dialog about to open (dialog() finds it, none before it is
  // open and after it has closed): To file at path; before_print runs right before its Print is
  // clicked.
  std::vector<Step> dialog_to_file(std::function<PrinterDialog*()> dialog, const std::string& path,
                                   std::function<void()> before_print = nullptr) {
    auto window = [dialog] { return &dialog()->window; };
    std::vector<Step> steps;
    steps.push_back({[dialog] { return dialog() && (dialog()->window.flags & WINDOW_OPEN); }, 5});
    steps.push_back({[this, window] {
      xtest_focus(observer_, xid(window()));
      return true;
    }});
    steps.push_back({[window] { return (window()->flags & WINDOW_ACTIVE) != 0; }, 10});
    steps.push_back({[this, dialog, window] {
      inner_.clear();
      inner_at_ = 0;
      inner_wait_ = 0;
      if (!(dialog()->request->flags & kPrintToFile))
        for (const Step& s : menu_entry(window(), dialog()->output_menu, 1)) inner_.push_back(s);
      return true;
    }});
    steps.push_back({[this] { return script_pass(inner_, &inner_at_, &inner_wait_); }});
    steps.push_back(settled([dialog] { return (dialog()->request->flags & kPrintToFile) != 0; }));
    for (const Step& s : field_typing(window, [dialog] { return &dialog()->input; }, path, false)) steps.push_back(s);
    steps.push_back(settled([dialog, path] { return std::string(dialog()->request->command) == path; }));
    steps.push_back({[this, dialog, window, before_print] {
      if (before_print) before_print();
      click_gadget_of(window(), dialog()->print_button.gadget);
      return true;
    }});
    steps.push_back({[dialog] { return dialog() == nullptr; }, 5});
    return steps;
  }

 private:
  // The steps of the printer dialog's output menu, made once the dialog is open.
  std::vector<Step> inner_;
  size_t inner_at_ = 0;
  int inner_wait_ = 0;
};
