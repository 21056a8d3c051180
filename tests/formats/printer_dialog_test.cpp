// The printer settings dialog on a private X server, used with real pointer and key input
// through the engine's loop: "To file", a page range and 100 rows chosen and confirmed; the
// request then prints only its pages at 150 columns. Its remembered values and its endings.
#include "tests/gui/widget_test_support.h"

#include "formats/printer_dialog.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "files/printer_output.h"
#include "foundation/handle_memory.h"
#include "tests/formats/postscript_support.h"

namespace {

std::vector<int32_t>& results() {
  static std::vector<int32_t> heard;
  return heard;
}

void completion(PrintRequest*, int32_t result) { results().push_back(result); }

class PrinterDialogTest : public WidgetFixture {
 protected:
  void SetUp() override {
    results().clear();
    WidgetFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    parent_ = open_window("Parent", 10, 10, 200, 120);
    // The program's main window holds the clipboard; the dialog needs it.
    clipboard_window_use(&parent_->window);
    request_.completion = completion;
    request_.parent = &parent_->window;
    path_ = testing::TempDir() + "dialog_" + std::to_string(getpid());
  }
  void TearDown() override {
    printer_dialog_close(&request_);
    printer_close();
    unlink((path_ + ".ps").c_str());
    unlink(path_.c_str());
    clipboard_window_use(nullptr);
    WidgetFixture::TearDown();
  }

  void script_ending() override {
    if (request_.dialog) printer_dialog_close(&request_);
  }

  PrinterDialog* dialog() { return static_cast<PrinterDialog*>(request_.dialog); }
  Window dialog_xid() { return dialog() ? dialog()->window.platform.x_window : 0; }

  void press_at(const GadgetRecord& g, int dx = -1) {
    const int x = dx < 0 ? (g.box.rect.x1 + g.box.rect.x2) / 2 : g.box.rect.x2 - dx;
    xtest_move_to(observer_, dialog_xid(), x, (g.box.rect.y1 + g.box.rect.y2) / 2);
    button(true);
  }
  void click_at(const GadgetRecord& g, int dx = -1) {
    press_at(g, dx);
    button(false);
  }

  // A click on the box of a check box.
  void tick(const CheckBoxGadget& box) {
    xtest_move_to(observer_, dialog_xid(), box.gadget.box.rect.x1 + (box.box_x0 + box.box_x1) / 2,
                  box.gadget.box.rect.y1 + (box.box_y0 + box.box_y1) / 2);
    button(true);
    button(false);
  }

  // Shift+Left selects the character before the caret.
  void select_left() {
    KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L);
    KeyCode left = XKeysymToKeycode(observer_, XK_Left);
    XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
    XTestFakeKeyEvent(observer_, left, True, CurrentTime);
    XTestFakeKeyEvent(observer_, left, False, CurrentTime);
    XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
    XFlush(observer_);
  }

  // Steps that replace the one digit of a page number field by another.
  void number_steps(std::vector<Step>& steps, InputGadget PrinterDialog::*field, KeySym digit,
                    uint32_t PrintRequest::*page, uint32_t expected) {
    steps.push_back({[this, field] {
                       click_at((dialog()->*field).gadget, 3);
                       return true;
                     }, 40});
    steps.push_back({[this] {
                       select_left();
                       return true;
                     }, 30});
    steps.push_back({[this, digit] {
                       key(digit);
                       return true;
                     }, 30});
    steps.push_back({[this, page, expected] { return request_.*page == expected; }, 10});
  }

  TestWindow* parent_ = nullptr;
  PrintRequest request_{};
  std::string path_;
  int stage_ = -1;
};

TEST_F(PrinterDialogTest, ToFileWithAPageRangeAndHundredRowsIsConfirmedWithPrint) {
  // A job to a file before: the dialog offers its path when "To file" is chosen.
  PrintRequest before{};
  before.flags = kPrintToFile;
  std::snprintf(before.command, sizeof before.command, "%s", path_.c_str());
  ASSERT_EQ(printer_open(&before, 0), STATUS_OK);
  printer_close();

  ASSERT_EQ(printer_dialog(&request_, kPrinterDialogRange), STATUS_OK);
  ASSERT_NE(dialog(), nullptr);
  EXPECT_STREQ(request_.command, "lpr");
  EXPECT_STREQ(dialog()->window.title, "Printing...");
  std::vector<Step> steps;
  steps.push_back({[this] {
    xtest_focus(observer_, dialog_xid());
    return true;
  }});
  steps.push_back({[this] { return (dialog()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  // The output menu: press, go to "To file", release.
  steps.push_back({[this] {
                     press_at(dialog()->output_menu.gadget);
                     return true;
                   }, 20});
  steps.push_back({[this] {
                     ButtonGadget* menu = &dialog()->output_menu;
                     if (!(menu->button_flags & BUTTON_POPUP_OPEN)) return false;
                     const Rect r = popup_rect(menu);
                     for (int y = r.y1; y < r.y2; ++y) {
                       if (popup_entry_at(menu, (r.x1 + r.x2) / 2, y) != 1) continue;
                       xtest_move_to(observer_, dialog_xid(), (r.x1 + r.x2) / 2, y + 2);
                       return true;
                     }
                     return false;
                   }, 20});
  steps.push_back({[this] {
                     button(false);
                     return true;
                   }, 20});
  steps.push_back({[this] { return (request_.flags & kPrintToFile) != 0; }, 10});
  // The remembered path is shown; ".ps" typed at its end.
  steps.push_back({[this] {
                     EXPECT_STREQ(request_.command, path_.c_str());
                     click_at(dialog()->input.gadget, 3);
                     return true;
                   }, 40});
  steps.push_back({[this] {
                     key(XK_End);
                     key(XK_period);
                     key(XK_p);
                     key(XK_s);
                     return true;
                   }, 40});
  steps.push_back({[this] { return std::string(request_.command) == path_ + ".ps"; }, 10});
  // The range: ticked, from 2 to 3; "100 rows/page" ticked.
  steps.push_back({[this] {
                     tick(dialog()->range_box);
                     return true;
                   }, 20});
  steps.push_back({[this] { return (request_.flags & kPrintPageRange) != 0; }, 10});
  number_steps(steps, &PrinterDialog::last_input, XK_3, &PrintRequest::last_page, 3);
  number_steps(steps, &PrinterDialog::first_input, XK_2, &PrintRequest::first_page, 2);
  steps.push_back({[this] {
                     tick(dialog()->rows_box);
                     return true;
                   }, 20});
  steps.push_back({[this] { return (request_.flags & kPrintLargePages) != 0; }, 20});
  steps.push_back({[this] {
                     EXPECT_GT(server_.screenshot(dialog_xid(), "printer_dialog"), 0);
                     click_at(dialog()->print_button.gadget);
                     return true;
                   }});
  steps.push_back({[] { return !results().empty(); }});
  std::vector<Step> traced;
  for (size_t i = 0; i < steps.size(); ++i)
    traced.push_back({[&, i] { stage_ = int(i); return steps[i].act(); }, steps[i].wait});
  ASSERT_TRUE(run_steps(traced)) << "stage " << stage_ << " flags " << request_.flags << " cmd " << request_.command << " first " << request_.first_page << " last " << request_.last_page;
  EXPECT_EQ(results(), std::vector<int32_t>({kPrinterDialogPrint}));
  EXPECT_EQ(request_.dialog, nullptr);
  EXPECT_EQ(request_.flags, kPrintToFile | kPrintPageRange | kPrintLargePages);
  EXPECT_EQ(request_.first_page, 2u);
  EXPECT_EQ(request_.last_page, 3u);
  EXPECT_EQ(request_.rows, 100);
  EXPECT_EQ(std::string(request_.command), path_ + ".ps");

  // The job the request asks for: four pages, the second and third printed, 150 columns.
  ASSERT_EQ(printer_open(&request_, 0), STATUS_OK);
  EXPECT_EQ(request_.columns, 150);
  for (int page = 1; page <= 4; ++page) {
    printer_text_line(("page " + std::to_string(page)).c_str());
    printer_end_page();
  }
  printer_close();
  const std::string ps = file_text(path_ + ".ps");
  EXPECT_EQ(ghostscript_status(path_ + ".ps"), 0);
  EXPECT_EQ(ghostscript_page_count(path_ + ".ps"), 2);
  EXPECT_NE(ps.find("(page 2)"), std::string::npos);
  EXPECT_EQ(ps.find("(page 4)"), std::string::npos);
}

TEST_F(PrinterDialogTest, OffersWhatThePrinterRemembersAndEndsOnce) {
  // Without the display's clipboard window the dialog cannot open: 14 through the callback.
  clipboard_window_use(nullptr);
  ASSERT_EQ(printer_dialog(&request_, kPrinterDialogRange), STATUS_OK);
  EXPECT_EQ(request_.dialog, nullptr);
  EXPECT_EQ(results(), std::vector<int32_t>({kPrinterDialogFailed}));
  results().clear();
  clipboard_window_use(&parent_->window);
  // A command the shell cannot run is forgotten: the next dialog offers "lpr".
  PrintRequest job{};
  std::snprintf(job.command, sizeof job.command, "tamlo-no-such-print-command");
  job.paper = 2;
  ASSERT_EQ(printer_open(&job, 0), STATUS_OK);
  printer_text_line("x");
  printer_close();
  ASSERT_TRUE(print_commands_until([] { return printer_remembered_command()[0] == 0; }));
  ASSERT_EQ(printer_dialog(&request_, kPrinterDialogPicture | kPrinterDialogLarge), STATUS_OK);
  PrinterDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->input_text, "lpr");
  EXPECT_EQ(d->paper_value.choice, 2u);
  EXPECT_EQ(request_.paper, 2u);
  // Picture printing: "100 rows/page" ticked, no plain-text choice, no range.
  EXPECT_EQ(request_.flags, kPrintLargePages);
  EXPECT_EQ(d->postscript_box.gadget.window, nullptr);
  EXPECT_EQ(d->first_input.gadget.window, nullptr);
  EXPECT_TRUE(d->print_button.gadget.flags & GADGET_ACTIVE);
  // Closed by its window: cancelled, once.
  printer_dialog_close(&request_);
  EXPECT_EQ(request_.dialog, nullptr);
  EXPECT_EQ(results(), std::vector<int32_t>({kPrinterDialogCancelled}));
  // Without a dialog the callback still hears 10.
  printer_dialog_close(&request_);
  EXPECT_EQ(results(), std::vector<int32_t>({kPrinterDialogCancelled, kPrinterDialogCancelled}));
}

}  // namespace
