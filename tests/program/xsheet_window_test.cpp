// The x-sheet window in the program as it is assembled, opened the way a user opens it: the
// main window's "Scenes...", a scene's row, a double click on one of its x-sheets. The window
// has the gadgets the user's rights allow, a side panel as wide as its widest row and a title
// naming the scene, the x-sheet and the movie; its Close button takes it away again; its Print button opens the printer dialog.
#include "tests/program/xsheet_opening.h"

#include <cstring>
#include <string>

#include "app/main_window.h"
#include "app/manual_viewer.h"
#include "files/rights_file.h"
#include "files/printer_output.h"
#include "formats/printer_dialog.h"
#include "scene/movie_record.h"
#include "windows/xsheet/xsheet_print.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class XsheetWindowProgram : public XsheetOpeningProgram {};

TEST_F(XsheetWindowProgram, OpensFromTheSceneListWithTheGadgetsTheRightsAllow) {
  ASSERT_NE(movie(), nullptr) << "the first run made a movie";
  ASSERT_NE(scene_made("walk", {"main", "retake"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening("walk", 1, &w)));
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->xsheet, nullptr);
  EXPECT_STREQ(w->xsheet->name, "retake");
  const uint32_t rights = read_rights_file();
  for (uint32_t code = kXsPlay; code <= kXsSideSizer; ++code) {
    if (code == 113 || code == kXsStepLabel) continue;
    EXPECT_EQ(xsheet_window_gadget(w, code) != nullptr, xsheet_window_gadget_present(code, rights, true))
        << "gadget " << code;
  }
  ASSERT_NE(w->panes, nullptr);
  EXPECT_EQ(w->active_table, &w->panes->tables[0]);
  const std::string title = w->title ? w->title : "";
  EXPECT_NE(title.find("\"walk\" (retake)"), std::string::npos) << title;
  EXPECT_NE(title.find(movie()->name), std::string::npos) << title;
  GadgetRecord* thumbs = xsheet_window_gadget(w, kXsThumbnails);
  ASSERT_NE(thumbs, nullptr);
  // The side panel opens wide enough for its widest row: the Thumbnails control's label is whole.
  EXPECT_GE(thumbs->box.rect.x2 - thumbs->box.rect.x1, thumbs->box.min_width);
}

TEST_F(XsheetWindowProgram, TheCloseButtonClosesTheWindow) {
  ASSERT_NE(scene_made("close", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("close", 0, &w);
  steps.push_back({[&] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsClose));
    return true;
  }});
  steps.push_back({[] { return xsheet_windows_first() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps));
}

// The Print button opens the printer dialog beside the main window.
TEST_F(XsheetWindowProgram, ThePrintButtonOpensThePrinterDialog) {
  ASSERT_NE(scene_made("print", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  auto dialog = [&] { return w && w->print_job ? static_cast<PrinterDialog*>(w->print_job->request.dialog) : nullptr; };
  std::vector<Step> steps = xsheet_opening("print", 0, &w);
  steps.push_back({[&] {
    GadgetRecord* print = xsheet_window_gadget(w, kXsPrint);
    EXPECT_NE(print, nullptr);
    if (print) click_gadget_of(&w->window, *print);
    return true;
  }, 10});
  steps.push_back({[&] { return dialog() && (dialog()->window.flags & WINDOW_OPEN); }, 5});
  steps.push_back({[&] {
    click_gadget_of(&dialog()->window, dialog()->cancel_button.gadget);
    return true;
  }});
  steps.push_back({[&] { return dialog() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps, 4000)) << "no printer dialog opened";
}

// The x-sheet window's Help opens the manual at its chapter on the exposure sheet, a topic below
// the rows the contents list first shows: the list brings that topic's row into view.
// Fault: the list stayed at its first rows, so the topic shown had no row in sight.
TEST_F(XsheetWindowProgram, HelpShowsTheTopicsRowInTheManualsContents) {
  ASSERT_NE(scene_made("help", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("help", 0, &w);
  steps.push_back({[&] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsHelp));
    return true;
  }, 10});
  steps.push_back({[] {
    const ManualWindow* m = manual_window();
    return m && (m->window.flags & WINDOW_OPEN) && m->built && m->shown >= 0;
  }, 20});
  ASSERT_TRUE(run_steps(steps, 4000)) << "no manual opened";
  ASSERT_TRUE(wait_idle());
  ManualWindow* m = manual_window();
  ASSERT_STREQ(m->titles[m->shown], "The exposure sheet");
  const ListGadget& list = m->contents;
  const int32_t view = list.view.y2 - list.view.y1;
  ASSERT_GT(int32_t(m->shown + 1) * list.row_height, view) << "the topic's row shows without scrolling";
  const int32_t top = int32_t(m->shown - int32_t(list.top_row)) * list.row_height - list.top_offset;
  EXPECT_EQ(list.current_row, uint32_t(m->shown));
  EXPECT_GE(top, 0) << "the topic's row lies above the list's view";
  EXPECT_LE(top + list.row_height, view) << "the topic's row lies below the list's view";
  EXPECT_TRUE(run_steps({{[this, m] {
                           click_gadget_of(&m->window, m->close_button.gadget);
                           return true;
                         }},
                         {[] { return manual_window() == nullptr || !(manual_window()->window.flags & WINDOW_OPEN); }, 10}}));
}

// Fault: a page number emptied to type a new one was put back to 1 under the caret at once, so
// the new digit landed beside it ("2" gave 12 or 21) and the other end of the range followed the
// wrong number. The numbers typed are the pages; once a number's typing ends, the other end
// follows so that the first page is not after the last.
TEST_F(XsheetWindowProgram, PageNumbersTypedInThePrinterDialogAreThePagesPrinted) {
  ASSERT_NE(scene_made("print pages", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  auto dialog = [&] { return printer_dialog_of(w); };
  auto window = [&] { return &dialog()->window; };
  std::vector<Step> steps = xsheet_opening("print pages", 0, &w);
  for (const Step& s : print_range_opening(&w)) steps.push_back(s);
  struct Typing {
    bool first;
    const char* text;
    bool with_return;
    uint32_t first_page, last_page;
  };
  // The last page typed alone; a first page after it raises it; a first page typed and left for
  // the last page's field, which is typed anew.
  const Typing typings[] = {{false, "3", true, 1, 3}, {true, "5", true, 5, 5}, {true, "2", false, 2, 5},
                            {false, "4", true, 2, 4}};
  for (const Typing& t : typings) {
    auto field = [&, first = t.first] { return first ? &dialog()->first_input : &dialog()->last_input; };
    for (const Step& s : field_typing(window, field, t.text, t.with_return)) steps.push_back(s);
    steps.push_back(handled());
    steps.push_back({[&, t] {
      PrinterDialog* d = dialog();
      EXPECT_EQ(d->first_value.magnitude, t.first_page) << "after typing " << t.text;
      EXPECT_EQ(d->last_value.magnitude, t.last_page) << "after typing " << t.text;
      if (t.with_return) {
        EXPECT_EQ(d->request->first_page, t.first_page) << "after typing " << t.text;
        EXPECT_EQ(d->request->last_page, t.last_page) << "after typing " << t.text;
      }
      return true;
    }});
  }
  steps.push_back({[&] {
    click_gadget_of(window(), dialog()->cancel_button.gadget);
    return true;
  }});
  steps.push_back({[&] { return dialog() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps, 8000));
}

}  // namespace
