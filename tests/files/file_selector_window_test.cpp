// The file selector window on a private X server, driven with real pointer input through the
// engine's loop: it opens on the request's folder with its title and place, a click on a file
// puts its name into the name field and Load answers 0 with that name, Return on a folder row
// enters it and Parent comes back with that folder as the cursor, Cancel answers 10, and
// a second selector takes the next placement slot.
#include "tests/gui/widget_test_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/file_selector_window.h"

namespace {

struct Answer {
  int32_t result = -1;
  int32_t count = -1;
  std::string folder, name;
  int calls = 0;
};
Answer g_answer;

void hear(FileRequest* request, int32_t result) {
  g_answer.result = result;
  g_answer.count = request->count;
  g_answer.folder = request->folder;
  g_answer.name = request->name;
  ++g_answer.calls;
}

class FileSelectorWindowTest : public ConfiguredFixture {
 protected:
  void SetUp() override {
    g_answer = Answer{};
    ConfiguredFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(file_state(), nullptr);
    file_state()->selector = {kNotSet, kNotSet, kNotSet, kNotSet};
    file_state()->selector_slots = 0;
    folder_ = home_ + "/pictures";
    mkdir(folder_.c_str(), 0775);
    mkdir((folder_ + "/sub").c_str(), 0775);
    for (const char* f : {"a.txt", "b.txt", "sub/c.txt"}) std::ofstream(folder_ + "/" + f) << f;
    for (FileRequest* r : {&request_, &second_}) {
      file_request_init(r);
      std::strcpy(r->folder, folder_.c_str());
      r->done = hear;
    }
  }

  void script_ending() override {
    for (FileRequest* r : {&request_, &second_})
      if (r->selector) file_request_close(r, 0);
  }

  SelectorWindowRecord* window() { return selector_window_of(&request_); }
  Window xid() { return window()->window.platform.x_window; }

  // The middle of a row of a list, in window coordinates.
  static void row_point(const ListGadget& list, int32_t row, int* x, int* y) {
    *x = (list.view.x1 + list.view.x2) / 2;
    *y = list.view.y1 + row * list.row_height - list.top_offset + list.row_height / 2 -
         int32_t(list.top_row) * list.row_height;
  }

  void click_at(int x, int y) {
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
  }

  void click_gadget(const GadgetRecord& g) {
    click_at((g.box.rect.x1 + g.box.rect.x2) / 2, (g.box.rect.y1 + g.box.rect.y2) / 2);
  }

  int32_t row_of(const SelectorEntryList& list, const std::string& raw) {
    int32_t row = 0;
    for (SelectorEntry* e = list.head; e; e = e->next, ++row)
      if (raw == entry_raw_name(e)) return row;
    return -1;
  }

  // A window of the test's own keeps the loop running after the selector closed.
  void activate_selector(std::vector<Step>& steps) {
    if (!keep_) keep_ = open_window("Keep", 0, 0, 60, 40);
    steps.push_back({[this] {
      xtest_focus(observer_, xid());
      return true;
    }});
    steps.push_back({[this] { return (window()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  }

  std::string folder_;
  FileRequest request_{}, second_{};
  TestWindow* keep_ = nullptr;
};

TEST_F(FileSelectorWindowTest, OpensOnTheFolderAndLoadAnswersWithTheClickedFile) {
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->window.title, "Load from file");
  EXPECT_EQ(w->slot, 0);
  // The first selector without a parent: 70/150 of the screen width wide, centred.
  EXPECT_EQ(w->window.width, 1280 * 70 / 150);
  EXPECT_EQ(w->window.height, std::min(1280 * 70 / 130, 1024));
  EXPECT_EQ(w->lists.files.count, 2);
  int32_t b_row = row_of(w->lists.files, "b.txt");
  ASSERT_GE(b_row, 0);
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    EXPECT_GT(server_.screenshot(xid(), "file_selector"), 0);
    int x, y;
    row_point(w->file_list, b_row, &x, &y);
    click_at(x, y);
    return true;
  }});
  steps.push_back({[&] { return std::string(w->name_text) == "b.txt"; }, 10});
  steps.push_back({[&] {
    click_gadget(w->confirm.gadget);
    return true;
  }});
  steps.push_back({[] { return g_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(g_answer.calls, 1);
  EXPECT_EQ(g_answer.result, 0);
  EXPECT_EQ(g_answer.name, "b.txt");
  EXPECT_EQ(g_answer.folder, folder_);
  EXPECT_EQ(g_answer.count, 0);
  EXPECT_EQ(request_.selector, nullptr);
  // The geometry is remembered for the next selector.
  EXPECT_EQ(file_state()->selector.width, 1280 * 70 / 150);
}

TEST_F(FileSelectorWindowTest, ReturnOnAFolderEntersItAndParentComesBackToIt) {
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  int32_t sub_row = row_of(w->lists.folders, folder_ + "/sub");
  ASSERT_GE(sub_row, 0);
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    int x, y;
    row_point(w->folder_list, sub_row, &x, &y);
    click_at(x, y);
    return true;
  }});
  steps.push_back({[&] { return w->lists.folders.cursor == sub_row; }, 10});
  steps.push_back({[&] {
    key(XK_Return);
    return true;
  }});
  steps.push_back({[&] { return std::string(request_.folder) == folder_ + "/sub"; }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(w->lists.files.count, 1);
    EXPECT_STREQ(entry_raw_name(w->lists.files.head), "c.txt");
    click_gadget(w->parent.gadget);
    return true;
  }});
  steps.push_back({[&] { return std::string(request_.folder) == folder_; }, 10});
  steps.push_back({[&] {
    SelectorEntry* cursor = entry_at(&w->lists.folders, w->lists.folders.cursor);
    EXPECT_NE(cursor, nullptr);
    if (cursor) {
      EXPECT_EQ(std::string(entry_raw_name(cursor)), folder_ + "/sub");
    }
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(g_answer.result, 10);
  EXPECT_EQ(g_answer.count, 0);
}

TEST_F(FileSelectorWindowTest, ASecondSelectorTakesTheNextSlotAndMoves) {
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  ASSERT_EQ(file_select(&second_, 0), STATUS_OK);
  SelectorWindowRecord* a = selector_window_of(&request_);
  SelectorWindowRecord* b = selector_window_of(&second_);
  EXPECT_EQ(a->slot, 0);
  EXPECT_EQ(b->slot, 1);
  EXPECT_EQ(b->window.x, a->window.x - a->window.width / 4);
  EXPECT_EQ(file_state()->selector_slots, 3u);
  file_request_close(&second_, 0);
  EXPECT_EQ(g_answer.result, 10);
  EXPECT_EQ(file_state()->selector_slots, 1u);
  file_request_close(&request_, 0);
  EXPECT_EQ(file_state()->selector_slots, 0u);
}

}  // namespace
