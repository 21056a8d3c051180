// The file selector window in the program, driven with real pointer input through its loop: it opens on the request's folder with its title and place, a click on a file
// puts its name into the name field and Load answers 0 with that name, Return on a folder row
// enters it and Parent comes back with that folder as the cursor, Cancel answers 10, and
// a second selector takes the next placement slot; the New folder button makes the typed folder
// and refuses a path; a typed name of another format switches the file type before a second
// Return confirms; a click on a column title sorts the files; the option panel shows the quality
// control of the chosen format and its toggles write the request; Help opens the manual.
// The rows: the file list draws the size and date columns and the marks of known scenes, a click
// on a scene shown by name answers its file name; the folder list indents the path's folders one
// step per level in their own colour. A preset loaded through the option panel's Load button
// and a nested selector shows its values in the open panel. The lists' right-click menus carry
// out the entry the user lets go on. A folder of 20,000 files fills in while the window answers
// typed keys, with a gauge showing how far it has come, in the order of a sort of the whole
// folder, and a file chosen from it is answered as from any folder.
#include "tests/windows/program_windows_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "display/draw_target.h"
#include "display/theme_colours.h"
#include "files/file_handler.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/settings_records.h"
#include "foundation/name_collation.h"
#include "foundation/service_hooks.h"
#include "gui/theme.h"
#include "tests/files/movie_folder_fixture.h"
#include "tests/support/disk_files.h"
#include "windows/selector/file_selector_commands.h"
#include "windows/selector/file_selector_window.h"
#include "windows/message/message_window.h"
#include "windows/selector/selector_rows.h"

namespace {

struct SelectorAnswer {
  int32_t result = -1;
  int32_t count = -1;
  std::string folder, name;
  int calls = 0;
};
SelectorAnswer g_selector_answer;

void hear(FileRequest* request, int32_t result) {
  g_selector_answer.result = result;
  g_selector_answer.count = request->count;
  g_selector_answer.folder = request->folder;
  g_selector_answer.name = request->name;
  ++g_selector_answer.calls;
}

class FileSelectorWindowTest : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    g_selector_answer = SelectorAnswer{};
    ProgramWindowsFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(file_state(), nullptr);
    // Each case opens the first selector as the program's first: no placement remembered.
    kept_ = *file_state();
    file_state()->selector = {kNotSet, kNotSet, kNotSet, kNotSet};
    file_state()->selector_slots = 0;
    home_ = case_folder_;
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

  // The selectors a case left open go as a cancel does; what the program remembers of
  // selectors and settings files is the program's again.
  void TearDown() override {
    for (FileRequest* r : {&request_, &second_})
      if (r->selector) file_request_close(r, 0);
    ProgramWindowsFixture::TearDown();
    FileModuleState* state = file_state();
    state->selector = kept_.selector;
    state->selector_split = kept_.selector_split;
    state->selector_second = kept_.selector_second;
    state->name_filters = kept_.name_filters;
    std::memcpy(state->selector_columns, kept_.selector_columns, sizeof state->selector_columns);
    std::memcpy(state->settings_path, kept_.settings_path, sizeof state->settings_path);
    std::memcpy(state->settings_name, kept_.settings_name, sizeof state->settings_name);
  }

  SelectorWindowRecord* window() { return selector_window_of(&request_); }
  Window xid() { return window()->window.platform.x_window; }

  // Opens the selector on the pictures folder and answers the folder list's row of "sub".
  int32_t opened_at_sub_row() {
    EXPECT_EQ(file_select(&request_, 0), STATUS_OK);
    SelectorWindowRecord* w = window();
    return w ? row_of(w->lists.folders, folder_ + "/sub") : -1;
  }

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

  // A click on the box of a check box (its text takes no clicks).
  void click_box(const CheckBoxGadget& box) {
    const Rect& r = box.gadget.box.rect;
    click_at(r.x1 + (box.box_x0 + box.box_x1) / 2, r.y1 + (box.box_y0 + box.box_y1) / 2);
  }

  // Types a text of plain characters into the focused field.
  void type_text(const std::string& text) {
    for (char c : text) {
      std::string name(1, c);
      KeySym sym = c == '/' ? XK_slash : c == '.' ? XK_period : XStringToKeysym(name.c_str());
      key(sym);
    }
  }

  // Types a text of any printable characters into the focused field, with Shift held for the
  // characters that need it.
  void type_any(const std::string& text) {
    const KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L);
    for (char c : text) {
      KeySym sym = c == '/' ? XK_slash : c == '.' ? XK_period : c == '_' ? XK_underscore
                   : c == '-' ? XK_minus : XStringToKeysym(std::string(1, c).c_str());
      const KeyCode code = XKeysymToKeycode(observer_, sym);
      const bool shifted = std::isupper(static_cast<unsigned char>(c)) || c == '_' || c == '~';
      if (shifted) XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
      XTestFakeKeyEvent(observer_, code, True, CurrentTime);
      XTestFakeKeyEvent(observer_, code, False, CurrentTime);
      if (shifted) XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
    }
    XFlush(observer_);
  }

  // A double click at a point of the selector window.
  void double_click_at(int x, int y) {
    xtest_move_to(observer_, xid(), x, y);
    for (int i = 0; i < 2; ++i) {
      button(true);
      button(false);
    }
  }

  // Clicks into the name field and empties it.
  void name_clear(std::vector<Step>& steps) {
    steps.push_back({[this] {
      click_gadget(window()->name_input.gadget);
      return true;
    }, 10});
    steps.push_back({[this] {
      for (size_t i = 0; i < 12; ++i) key(XK_BackSpace);
      return true;
    }});
    steps.push_back({[this] { return window()->name_text[0] == 0; }, 5});
  }

  // A pixel of the selector window as the server shows it (24-bit RGB).
  uint32_t window_pixel(int x, int y) {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFF;
    uint32_t value = uint32_t(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return value;
  }

  // The pixels of a rect of the selector window, row by row.
  std::vector<uint32_t> pixels_in(const Rect& r) {
    XSync(g_display.main.display, False);
    std::vector<uint32_t> out;
    XImage* image = XGetImage(observer_, xid(), r.x1, r.y1, unsigned(r.x2 - r.x1),
                              unsigned(r.y2 - r.y1), AllPlanes, ZPixmap);
    if (!image) return out;
    for (int y = 0; y < r.y2 - r.y1; ++y)
      for (int x = 0; x < r.x2 - r.x1; ++x) out.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }

  // The top of a row of a list, in window coordinates.
  static int row_top(const ListGadget& list, int32_t row) {
    return list.view.y1 + (row - int32_t(list.top_row)) * list.row_height - list.top_offset;
  }

  // Whether any pixel of the band [x1, x2) x [y1, y2) differs from the colour.
  bool ink_in(int x1, int y1, int x2, int y2, uint32_t background) {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(), x1, y1, unsigned(x2 - x1), unsigned(y2 - y1),
                              AllPlanes, ZPixmap);
    if (!image) return false;
    bool ink = false;
    for (int y = 0; y < y2 - y1 && !ink; ++y)
      for (int x = 0; x < x2 - x1 && !ink; ++x)
        ink = (XGetPixel(image, x, y) & 0xFFFFFF) != background;
    XDestroyImage(image);
    return ink;
  }

  int32_t row_of(const SelectorEntryList& list, const std::string& raw) {
    int32_t row = 0;
    for (SelectorEntry* e = list.head; e; e = e->next, ++row)
      if (raw == entry_raw_name(e)) return row;
    return -1;
  }

  // Load is clicked and the answer awaited.
  void confirm_steps(std::vector<Step>& steps) {
    steps.push_back({[this] {
      click_gadget(window()->confirm.gadget);
      return true;
    }});
    steps.push_back({[] { return g_selector_answer.calls > 0; }});
  }

  // A right press on a row of a list opens the window's menu at the pointer; the pointer moves
  // onto an entry and lets go there.
  void menu_choose_steps(std::vector<Step>& steps, const ListGadget& list, int32_t row,
                         int entry) {
    std::vector<Step> more = context_menu_choose(
        xid(), [&list, row](int* x, int* y) { row_point(list, row, x, y); }, window()->popup,
        entry);
    steps.insert(steps.end(), more.begin(), more.end());
  }

  void activate_selector(std::vector<Step>& steps) {
    steps.push_back({[this] {
      xtest_focus(observer_, xid());
      return true;
    }});
    steps.push_back({[this] { return (window()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  }

  // The request saves an AVI or a MOV of 720 x 576 with the quality, frame size and movie
  // options and the extra option groups.
  void movie_save_request(const HandlerOptions** records, uint64_t groups) {
    static const char* names[] = {"AVI", "MOV", nullptr};
    static const char* lists[] = {"avi", "mov", nullptr};
    request_.format_names = names;
    request_.extension_lists = lists;
    request_.options = records;
    request_.chosen_format = 0;
    request_.flags |= kRequestSave | kGroupQuality | kGroupFrameSize | kGroupMovie | groups;
    request_.frame_width = 720;
    request_.frame_height = 576;
  }

  // Whether a window of the program other than the main window and the selector is open.
  bool help_window_open() {
    for (uint32_t kind = 1; kind <= 2; ++kind)
      for (WindowRecord* w = window_list_head(kind); w; w = w->next)
        if ((w->flags & WINDOW_OPEN) && w != owner() && w != &window()->window) return true;
    return false;
  }

  std::string home_, folder_;
  FileRequest request_{}, second_{};
  FileModuleState kept_{};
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
    EXPECT_GT(screenshot(xid(), "file_selector"), 0);
    // The picture stays with the build for review, whichever way the test was started.
    EXPECT_TRUE(std::ifstream(std::string(tamlo_build_root()) + "/screens/file_selector.ppm").good());
    int x, y;
    row_point(w->file_list, b_row, &x, &y);
    click_at(x, y);
    return true;
  }});
  steps.push_back({[&] { return std::string(w->name_text) == "b.txt"; }, 10});
  confirm_steps(steps);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(g_selector_answer.calls, 1);
  EXPECT_EQ(g_selector_answer.result, 0);
  EXPECT_EQ(g_selector_answer.name, "b.txt");
  EXPECT_EQ(g_selector_answer.folder, folder_);
  EXPECT_EQ(g_selector_answer.count, 0);
  EXPECT_EQ(request_.selector, nullptr);
  // The geometry is remembered for the next selector.
  EXPECT_EQ(file_state()->selector.width, 1280 * 70 / 150);
}

// The files of a folder in the order of a sort of the whole folder: as the folder lists them,
// sorted by name (numbers by value), equal names keeping that order.
std::vector<std::string> files_in_name_order(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  while (dirent* e = dir ? readdir(dir) : nullptr) {
    struct stat st;
    if (stat((folder + "/" + e->d_name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) names.push_back(e->d_name);
  }
  if (dir) closedir(dir);
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return name_compare(a.c_str(), b.c_str(), kNameNatural) == kNameBefore;
  });
  return names;
}

constexpr int kFiles = 20000;

// A folder of 20,000 files created in a shuffled order, some names differing only in case from
// others, of a few sizes, and one subfolder "shots".
bool big_folder_made(const std::string& big) {
  if (mkdir(big.c_str(), 0775) != 0 || mkdir((big + "/shots").c_str(), 0775) != 0) return false;
  for (int i = 0; i < kFiles; ++i) {
    const int n = int((int64_t(i) * 7919) % kFiles);
    const std::string name = (n % 97 == 0 ? "Take" : "take") + std::to_string(n) + ".png";
    const int fd = open((big + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    const bool written = n % 3 == 0 || write(fd, "frame", size_t(n % 5)) == n % 5;
    close(fd);
    if (!written) return false;
  }
  return true;
}

TEST_F(FileSelectorWindowTest, AFolderOfTwentyThousandFilesFillsWhileTheWindowAnswersKeys) {
  ASSERT_FALSE(HasFatalFailure());
  const std::string big = home_ + "/big";
  ASSERT_TRUE(big_folder_made(big));
  // The selector opens on a small folder; the big one's path is typed into the path field and
  // ended with Return; then the name field takes the keys (the path field's editing ends there,
  // which lists the folder again).
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  ASSERT_NE(w, nullptr);
  std::vector<Step> steps;
  activate_selector(steps);
  for (const Step& s : selector_field_typing([this] { return window(); }, &SelectorWindowRecord::path_input, big))
    steps.push_back(s);
  // Listing 20,000 files takes more than a step: the folder is seen filling.
  bool seen_filling = false;
  steps.push_back({[&] {
    seen_filling |= w->lists.scan != nullptr;
    return std::string(request_.folder) == big;
  }});
  steps.push_back({[&] {
    seen_filling |= w->lists.scan != nullptr;
    click_gadget(w->name_input.gadget);
    return true;
  }});
  steps.push_back({[&] {
    seen_filling |= w->lists.scan != nullptr;
    return w->window.focus_gadget == &w->name_input.gadget;
  }});
  ASSERT_TRUE(run_steps(steps));
  const Clock::time_point opened = Clock::now();
  std::printf("%d files: %d rows listed when the name field took the keys, %s\n", kFiles,
              w->lists.files.count, w->lists.scan ? "filling" : "whole");
  // While the folder fills, one key at a time: each is shown in the name field before the scan has
  // gone more than a step further (a step changes the gauge's value).
  std::string sent;
  bool waiting = false, gauge_seen = false;
  int32_t progress = -1;
  int steps_waited = 0, most_steps_waited = 0, answered_while_filling = 0;
  double worst_wait = 0;
  Clock::time_point sent_at;
  const bool filled = run_until([&] {
    const int32_t now = scan_directory_progress(&w->lists);
    seen_filling |= now >= 0;
    if (now >= 0 && (w->scan_gauge.gadget.flags & GADGET_ACTIVE) && w->scan_gauge_value.position == uint32_t(now))
      gauge_seen = true;
    if (waiting) {
      if (now != progress) ++steps_waited;
      progress = now;
      if (std::string(w->name_text) != sent) return false;
      waiting = false;
      worst_wait = std::max(worst_wait, ms(Clock::now() - sent_at));
      most_steps_waited = std::max(most_steps_waited, steps_waited);
      if (w->lists.scan) ++answered_while_filling;
      return false;
    }
    if (!w->lists.scan) return true;
    if (sent.size() >= 200) return false;
    sent += char('a' + sent.size() % 26);
    key(XStringToKeysym(sent.substr(sent.size() - 1).c_str()));
    sent_at = Clock::now();
    progress = now;
    steps_waited = 0;
    waiting = true;
    return false;
  }, 200000);
  ASSERT_TRUE(filled);
  std::printf("folder filled %.1f ms after opening; %d keys answered while it filled, worst wait %.1f ms, "
              "at most %d steps\n", ms(Clock::now() - opened), answered_while_filling, worst_wait,
              most_steps_waited);
  EXPECT_TRUE(seen_filling);
  EXPECT_LE(most_steps_waited, 2);
  if (answered_while_filling > 0) EXPECT_TRUE(gauge_seen);
  EXPECT_FALSE(w->scan_gauge.gadget.flags & GADGET_ACTIVE);
  // The keys typed meanwhile all reached the field; a key still on its way is shown next.
  ASSERT_TRUE(run_until([&] { return std::string(w->name_text) == sent; }));
  // The whole folder, in the order a sort of the whole folder gives, and the subfolder.
  std::vector<std::string> listed;
  for (SelectorEntry* e = w->lists.files.head; e; e = e->next) listed.push_back(entry_raw_name(e));
  EXPECT_EQ(listed.size(), size_t(kFiles));
  EXPECT_TRUE(listed == files_in_name_order(big));
  EXPECT_GE(row_of(w->lists.folders, big + "/shots"), 0);
  EXPECT_EQ(w->file_list.gadget.flags & GADGET_ACTIVE, GADGET_ACTIVE);
  // Choosing a file works as in any folder: a click on its row, then Load.
  const int32_t row = 3;
  const std::string chosen = listed[size_t(row)];
  steps.clear();
  int passes = 0;
  steps.push_back({[&] {
    EXPECT_GT(screenshot(xid(), "file_selector_big_folder"), 0);
    return true;
  }});
  steps.push_back({[&] { return list_row_click(&w->window, w->file_list, row, &passes); }});
  steps.push_back({[&] { return std::string(w->name_text) == chosen; }, 10});
  confirm_steps(steps);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(g_selector_answer.result, 0);
  EXPECT_EQ(g_selector_answer.name, chosen);
  EXPECT_EQ(g_selector_answer.folder, big);
}

TEST_F(FileSelectorWindowTest, CancelWhileTheFolderFillsAnswersTenAndEndsTheScan) {
  ASSERT_FALSE(HasFatalFailure());
  const std::string big = home_ + "/big";
  ASSERT_TRUE(big_folder_made(big));
  std::strcpy(request_.folder, big.c_str());
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  ASSERT_NE(w, nullptr);
  // The window is asked for idle polls only while its scan goes on.
  auto polled = [](const WindowRecord* window) {
    for (WindowRecord* p = window_list_head(2); p; p = p->next)
      if (p == window) return true;
    return false;
  };
  const bool filling = w->lists.scan != nullptr;
  EXPECT_EQ(polled(&w->window), filling);
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  std::printf("cancelled %s\n", filling ? "while the folder filled" : "after the folder was listed");
  EXPECT_EQ(g_selector_answer.calls, 1);
  EXPECT_EQ(g_selector_answer.result, 10);
  EXPECT_EQ(request_.selector, nullptr);
  EXPECT_TRUE(wait_idle());
}

TEST_F(FileSelectorWindowTest, ReturnOnAFolderEntersItAndParentComesBackToIt) {
  ASSERT_FALSE(HasFatalFailure());
  const int32_t sub_row = opened_at_sub_row();
  ASSERT_GE(sub_row, 0);
  SelectorWindowRecord* w = window();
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
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(g_selector_answer.result, 10);
  EXPECT_EQ(g_selector_answer.count, 0);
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
  EXPECT_EQ(g_selector_answer.result, 10);
  EXPECT_EQ(file_state()->selector_slots, 1u);
  file_request_close(&request_, 0);
  EXPECT_EQ(file_state()->selector_slots, 0u);
}


TEST_F(FileSelectorWindowTest, NewFolderMakesTheTypedFolderAndRefusesAPath) {
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  std::vector<Step> steps;
  activate_selector(steps);
  // An empty name: the field is marked and nothing is made.
  steps.push_back({[&] {
    click_gadget(w->new_folder.gadget);
    return true;
  }});
  steps.push_back({[&] { return w->name_error == 1; }, 5});
  name_clear(steps);
  steps.push_back({[&] {
    type_text("up/x");
    return true;
  }});
  steps.push_back({[&] { return std::string(w->name_text) == "up/x"; }, 5});
  steps.push_back({[&] {
    click_gadget(w->new_folder.gadget);
    return true;
  }});
  steps.push_back({[&] { return w->name_error == 2; }, 5});
  name_clear(steps);
  steps.push_back({[&] {
    EXPECT_FALSE(is_folder(folder_ + "/up"));
    EXPECT_EQ(std::string(request_.folder), folder_);
    type_text("made");
    return true;
  }});
  steps.push_back({[&] { return std::string(w->name_text) == "made"; }, 5});
  steps.push_back({[&] {
    click_gadget(w->new_folder.gadget);
    return true;
  }});
  steps.push_back({[&] { return std::string(request_.folder) == folder_ + "/made"; }, 10});
  steps.push_back({[&] {
    EXPECT_TRUE(is_folder(folder_ + "/made"));
    EXPECT_EQ(w->lists.files.count, 0);
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "file_selector_new_folder"), 0);
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(g_selector_answer.result, 10);
}

TEST_F(FileSelectorWindowTest, TypedNameOfAnotherFormatSwitchesTheTypeThenConfirms) {
  ASSERT_FALSE(HasFatalFailure());
  const char* names[] = {"TIFF", "PNG", nullptr};
  const char* lists[] = {"tif/tiff", "png", nullptr};
  request_.format_names = names;
  request_.extension_lists = lists;
  request_.chosen_format = 0;
  request_.flags |= kRequestSave;
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  EXPECT_STREQ(w->window.title, "Save to file");
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    click_gadget(w->name_input.gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    type_text("frame.png");
    key(XK_Return);
    return true;
  }});
  steps.push_back({[&] { return request_.chosen_format == 1; }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(g_selector_answer.calls, 0);
    EXPECT_EQ(w->type_value.choice, 1u);
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "file_selector_typed_name"), 0);
    key(XK_Return);
    return true;
  }});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(g_selector_answer.result, 0);
  EXPECT_EQ(g_selector_answer.name, "frame.png");
}

TEST_F(FileSelectorWindowTest, ClickOnAColumnTitleSortsTheFiles) {
  ASSERT_FALSE(HasFatalFailure());
  std::ofstream(folder_ + "/big.txt") << std::string(5000, 'x');
  std::ofstream(folder_ + "/small.txt") << "s";
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  auto title_point = [&](int column, int* x, int* y) {
    int32_t left = w->header.gadget.box.rect.x1;
    int32_t from = column == 0 ? 0 : w->header_edges[column - 1];
    *x = left + (from + w->header_edges[column]) / 2;
    *y = (w->header.gadget.box.rect.y1 + w->header.gadget.box.rect.y2) / 2;
  };
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    EXPECT_STREQ(entry_raw_name(w->lists.files.head), "a.txt");
    int x, y;
    title_point(1, &x, &y);
    click_at(x, y);
    return true;
  }});
  steps.push_back({[&] { return w->lists.sort_column == 1; }, 10});
  steps.push_back({[&] {
    EXPECT_STREQ(entry_raw_name(w->lists.files.head), "small.txt");
    EXPECT_STREQ(entry_raw_name(w->lists.files.tail), "big.txt");
    int x, y;
    title_point(1, &x, &y);
    click_at(x, y);
    return true;
  }});
  steps.push_back({[&] { return w->lists.descending; }, 10});
  steps.push_back({[&] {
    EXPECT_STREQ(entry_raw_name(w->lists.files.head), "big.txt");
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "file_selector_sorted"), 0);
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  // The sort state is kept for the next selector: size, descending.
  EXPECT_EQ(file_state()->selector_columns[3], 64 + 1);
}

// The program's help service, watched: the help number it was asked for.
Status (*g_program_help)(uint32_t) = nullptr;
uint32_t g_help_topic_asked = 0;
Status help_watched(uint32_t topic) {
  g_help_topic_asked = topic;
  return g_program_help(topic);
}

TEST_F(FileSelectorWindowTest, OptionPanelFollowsTheFormatAndWritesTheRequest) {
  ASSERT_FALSE(HasFatalFailure());
  HandlerOptions plain, levels;
  handler_options_init(&plain);
  handler_options_init(&levels);
  levels.first_labels[10] = "Lossless";
  const HandlerOptions* records[] = {&plain, &levels};
  movie_save_request(records, 0);
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  OptionItem* items = w->options.items;
  EXPECT_TRUE(items[kOptQualitySlider].laid_out);
  EXPECT_FALSE(items[kOptQualityBox].laid_out);
  EXPECT_EQ(items[kOptWidth].number.magnitude, 720u);
  OptionItem& letterbox = items[kOptToggle0 + 3];
  ASSERT_TRUE(letterbox.laid_out);
  g_program_help = service_hooks()->help_show;
  ASSERT_NE(g_program_help, nullptr) << "the program installs its help";
  service_hooks()->help_show = help_watched;
  g_help_topic_asked = 0;
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    click_box(letterbox.box);
    return true;
  }});
  steps.push_back({[&] { return (request_.flags & 0x8000000) != 0; }, 10});
  // Chosen from the file-type menu, the other format's record labels the level slot alone: the
  // quality becomes one check box.
  for (Step& s : popup_choose(xid(), w->type_menu, 1)) steps.push_back(s);
  steps.push_back({[&] { return request_.chosen_format == 1; }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(w->type_value.choice, 1u);
    EXPECT_TRUE(items[kOptQualityBox].laid_out);
    EXPECT_FALSE(items[kOptQualitySlider].laid_out);
    EXPECT_EQ((w->selector.flags >> 14) & 3, 2u);
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "file_selector_options"), 0);
    click_box(items[kOptQualityBox].box);
    return true;
  }});
  steps.push_back({[&] { return (request_.mode_word & 0xFF) == 255; }, 10});
  steps.push_back({[&] {
    click_gadget(w->help.gadget);
    return true;
  }});
  // The program's help answers with a window of its own (the manual) at the panel's topic;
  // it goes with the other windows when the case ends.
  steps.push_back({[&] { return g_help_topic_asked != 0 && help_window_open(); }, 5});
  // Back to the selector, on top again as a window manager puts the window clicked.
  steps.push_back({[&] {
    XRaiseWindow(observer_, xid());
    XSync(observer_, False);
    return true;
  }});
  for (const Step& s : activate(&w->window)) steps.push_back(s);
  steps.push_back({[&] {
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  service_hooks()->help_show = g_program_help;
  EXPECT_EQ(g_help_topic_asked, 0x1008001Eu);
}

// Values loaded from a preset file through the option panel's Load button and the nested
// selector's Load button reach the request, and the open panel and file-type menu show them.
TEST_F(FileSelectorWindowTest, PresetLoadedIntoTheOpenSelectorShowsItsValues) {
  ASSERT_FALSE(HasFatalFailure());
  HandlerOptions plain;
  handler_options_init(&plain);
  const HandlerOptions* records[] = {&plain, &plain};
  movie_save_request(records, kGroupPresets);
  // The preset: the same request as a MOV of 1280 x 720.
  FormatPresets preset;
  format_presets_from_request(&request_, &preset);
  preset.width = 1280;
  preset.height = 720;
  // "Final" rendering and a stereoscopic mode sharing bit 6 of the packed modes byte.
  preset.render_mode = 3;
  preset.stereo_mode = 9;
  std::strcpy(preset.extension, "mov");
  uint8_t record[kSettingsHeadSize + kPresetsBodyMax];
  uint32_t length = format_presets_encode(preset, record + kSettingsHeadSize);
  settings_head_put(record, make_tag("FDEF"), length);
  std::ofstream(folder_ + "/look.fdef", std::ios::binary)
      .write(reinterpret_cast<char*>(record), std::streamsize(kSettingsHeadSize + length));
  std::strcpy(file_state()->settings_path, folder_.c_str());
  std::strcpy(file_state()->settings_name, "look.fdef");

  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  OptionItem* items = w->options.items;
  ASSERT_TRUE(items[kOptLoadValues].laid_out);
  EXPECT_EQ(items[kOptWidth].number.magnitude, 720u);
  auto nested = [&] { return selector_window_of(&w->preset_request); };
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    click_gadget(items[kOptLoadValues].button.gadget);
    return true;
  }});
  steps.push_back({[&] { return nested() && nested()->built && (nested()->window.flags & WINDOW_OPEN); }, 20});
  steps.push_back({[&] {
    const Rect& r = nested()->confirm.gadget.box.rect;
    xtest_move_to(observer_, nested()->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return request_.frame_width == 1280 && !w->preset_request.selector; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(request_.chosen_format, 1);
    EXPECT_EQ(request_.frame_height, 720);
    EXPECT_EQ(w->type_value.choice, 1u);
    EXPECT_EQ(items[kOptWidth].number.magnitude, 1280u);
    EXPECT_EQ(items[kOptHeight].number.magnitude, 720u);
    // The selector offers "Final", so the loaded render mode stays 3.
    EXPECT_EQ((uint32_t(request_.mode_word) >> 14) & 3, 3u);
    EXPECT_EQ((uint32_t(request_.mode_word) >> 10) & 15, 9u);
    EXPECT_EQ(items[kOptRenderMenu].value.choice, 3u);
    EXPECT_EQ(items[kOptStereoMenu].value.choice, 9u);
    EXPECT_EQ(g_selector_answer.calls, 0);
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "file_selector_preset_loaded"), 0);
    click_gadget(w->cancel.gadget);
    return true;
  }, 5});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(g_selector_answer.result, kRequestCancelled);
}

uint32_t colour(uint32_t code) { return uint32_t(theme_colour_pixel(code) & 0xFFFFFF); }

TEST_F(FileSelectorWindowTest, FileRowsShowSizeDateAndTheMarksOfKnownScenes) {
  ASSERT_FALSE(HasFatalFailure());
  using namespace movie_fixture;
  const std::string movie = movie_database_make(home_);
  contents_cache_write(movie, contents_cache_bytes());
  const std::string walk = scene_file(5, 1), run = scene_file(6, 1, "b"), jump = scene_file(7, 1, "x");
  for (const std::string& name : {walk, run, jump}) std::ofstream(movie + "/" + name) << "scene";
  std::ofstream(movie + "/notes.txt") << std::string(8192, 'n');
  std::ofstream(movie + "/odd.txt") << std::string(8191, 'n');
  struct tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 12;
  when.tm_min = 34;
  when.tm_sec = 56;
  when.tm_isdst = -1;
  struct timeval times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
  ASSERT_EQ(utimes((movie + "/notes.txt").c_str(), times), 0);
  // Scene names show only with the name filter on.
  const char* lists[] = {"aa", nullptr};
  request_.extension_lists = lists;
  file_state()->name_filters = 1;
  std::strcpy(request_.folder, movie.c_str());
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  const ListGadget& l = w->file_list;
  ASSERT_EQ(l.row_drawer, &w->rows.files);
  ASSERT_EQ(w->folder_list.row_drawer, &w->rows.folders);

  auto texts = [&](const std::string& raw) {
    FileRowTexts t{};
    int32_t row = row_of(w->lists.files, raw);
    EXPECT_GE(row, 0) << raw;
    if (row >= 0) file_row_texts(&w->rows, w->rows.file_entries[row], &t);
    return t;
  };
  // The columns' texts: sizes with their units, the date with its time, the mark texts.
  EXPECT_STREQ(texts("notes.txt").size, "8 kB");
  EXPECT_STREQ(texts("odd.txt").size, "8191 bytes");
  EXPECT_STREQ(texts(walk).size, "5 bytes");
  EXPECT_NE(std::string(texts("notes.txt").date).find("2024"), std::string::npos)
      << texts("notes.txt").date;
  EXPECT_STREQ(texts("notes.txt").time, "12:34:56");
  EXPECT_STREQ(texts(walk).name, " Walk cycle ");
  EXPECT_STREQ(texts(run).name, " Run (PREVIOUS)");
  EXPECT_STREQ(texts(jump).name, " Jump (TEMPORARY)");
  EXPECT_STREQ(texts("notes.txt").name, "notes.txt");

  const int32_t jump_row = row_of(w->lists.files, jump);
  const int32_t run_row = row_of(w->lists.files, run);
  const int32_t notes_row = row_of(w->lists.files, "notes.txt");
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "file_selector_rows"), 0);
    const uint32_t dialog = l.list_code & THEME_LOOK_DIALOG;
    const int y = row_top(l, run_row);
    // The marked scene's stripe at the row's left edge, in the error colour.
    EXPECT_EQ(window_pixel(l.view.x1, y + l.row_height / 2), colour(kSceneStripeElement | dialog));
    // The size column right of the name and the date column hold drawn text.
    const int size_x = w->header.gadget.box.rect.x1 + w->header_edges[0];
    const int date_x = w->header.gadget.box.rect.x1 + w->header_edges[1];
    const int notes_y = row_top(l, notes_row);
    const uint32_t paper = window_pixel(size_x + 1, notes_y + 1);
    EXPECT_TRUE(ink_in(size_x, notes_y, date_x, notes_y + l.row_height, paper));
    EXPECT_TRUE(ink_in(date_x, notes_y, l.view.x2, notes_y + l.row_height, paper));
    // A row of row kind 3 shows its kind's band behind the size and date columns when the
    // theme draws bands.
    if (theme_complexity(l.list_code) > 2 && run_row != int32_t(l.current_row))
      EXPECT_EQ(window_pixel(l.view.x2 - 2, y + 1), colour(0x6A0 | dialog));
    int x, yy;
    row_point(l, jump_row, &x, &yy);
    click_at(x, yy);
    return true;
  }});
  // The scene shown by name answers with its file name.
  steps.push_back({[&] { return std::string(w->name_text) == jump; }, 10});
  confirm_steps(steps);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(g_selector_answer.result, 0);
  EXPECT_EQ(g_selector_answer.name, jump);
}

TEST_F(FileSelectorWindowTest, FolderRowsIndentEachFolderOfThePathOneStep) {
  ASSERT_FALSE(HasFatalFailure());
  // A short path, whatever folder the build lies in, so that every row is in view, ending in two
  // folders whose names begin with one letter: where their names begin on the screen shows
  // their indent and not the shapes of their first letters.
  char top[] = "/tmp/pa_XXXXXX";
  ASSERT_NE(mkdtemp(top), nullptr);
  const std::string deeper = std::string(top) + "/pb";
  ASSERT_EQ(mkdir(deeper.c_str(), 0775), 0);
  struct Removed {
    std::string folder;
    ~Removed() { std::system(("rm -rf '" + folder + "'").c_str()); }
  } removed{top};
  std::strcpy(request_.folder, deeper.c_str());
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  const ListGadget& l = w->folder_list;
  // The last two folders of the path, one level apart, neither of them the cursor row.
  std::vector<int32_t> path_rows;
  int32_t row = 0, place_row = -1;
  for (SelectorEntry* e = w->lists.folders.head; e; e = e->next, ++row) {
    uint32_t kind = (e->flags & kEntryKindMask) >> kEntryKindShift;
    if (kind == kFolderOnPath && row != int32_t(l.current_row)) path_rows.push_back(row);
    if (kind >= kFolderVolume && row != int32_t(l.current_row) && place_row < 0) place_row = row;
  }
  ASSERT_GE(path_rows.size(), 2u);
  path_rows.erase(path_rows.begin(), path_rows.end() - 2);
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "file_selector_folders"), 0);
    const uint32_t dialog = l.list_code & THEME_LOOK_DIALOG;
    // Where a row's drawing begins: the first column that differs from the row's left edge
    // (its element's colour, or the name where that colour is the list's own).
    auto drawn_from = [&](int32_t r) {
      const int top = row_top(l, r) + 1;
      const uint32_t paper = window_pixel(l.view.x1 + 1, top);
      for (int x = l.view.x1 + 1; x < l.view.x2; ++x)
        if (ink_in(x, top, x + 1, top + l.row_height - 2, paper)) return x - l.view.x1;
      return -1;
    };
    const int first = drawn_from(path_rows[0]);
    const int second = drawn_from(path_rows[1]);
    EXPECT_GT(first, 0);
    EXPECT_EQ(second - first, std::max(4, l.row_height / 2)) << "one indent step per level";
    if (place_row >= 0) {
      const int place = drawn_from(place_row);
      EXPECT_GT(place, 0);
      EXPECT_LT(place, first) << "places stand left of the path";
    }
    // The folders of the path and the places are drawn on their elements' colours: the row's
    // top line, which no letter reaches, where the row's drawing begins.
    const int edge = row_top(l, path_rows[1]) + 1;
    EXPECT_EQ(window_pixel(l.view.x1 + second, edge), colour(kFolderPathElement | dialog));
    // A place's element colour the theme makes the list's own leaves the name on the paper.
    const uint32_t place_colour = colour(kFolderPlaceElement | dialog);
    if (place_row >= 0 && place_colour != window_pixel(l.view.x1 + 1, row_top(l, place_row) + 1)) {
      const int place_mid = row_top(l, place_row) + l.row_height / 2;
      EXPECT_EQ(window_pixel(l.view.x1 + drawn_from(place_row), place_mid), place_colour);
    }
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(FileSelectorWindowTest, ASelectedFolderHoldingItsFileKeepsItsRowTextAndShowsItsNumber) {
  ASSERT_FALSE(HasFatalFailure());
  mkdir((folder_ + "/shot").c_str(), 0775);
  std::ofstream(folder_ + "/shot/shot.seq") << "frames";
  const char* lists[] = {"seq", nullptr};
  request_.extension_lists = lists;
  request_.flags |= kRequestMultiple;
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  const int32_t shot = row_of(w->lists.folders, folder_ + "/shot");
  ASSERT_GE(shot, 0);
  SelectorEntry* e = w->rows.folder_entries[shot];
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    // Selecting the folder examines it: its name block is rebuilt with the file found in it.
    e->flags |= kEntryFolderSelected;
    selector_selection_changed(w, true);
    EXPECT_EQ(w->selector.folder_count, 1);
    EXPECT_EQ(e->flags >> kEntryFolderOrderShift, 1u);
    // The list shows the rebuilt block's text, not the freed one.
    EXPECT_EQ(w->folder_rows[shot], e->display);
    EXPECT_STREQ(w->folder_rows[shot], "shot");
    return true;
  }, 5});
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "file_selector_selected_folder"), 0);
    // The order number stands at the row's right end, past the name.
    const ListGadget& l = w->folder_list;
    const int top = row_top(l, shot);
    const uint32_t paper = window_pixel(l.view.x2 - 1, top + 1);
    EXPECT_TRUE(ink_in((l.view.x1 + l.view.x2) / 2 + 10, top, l.view.x2 - 1, top + l.row_height, paper));
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
}

// The folder list's menu: "Open the folder" enters the folder of the row right-clicked.
TEST_F(FileSelectorWindowTest, TheFolderMenuOpensTheRowsFolder) {
  ASSERT_FALSE(HasFatalFailure());
  const int32_t sub_row = opened_at_sub_row();
  ASSERT_GE(sub_row, 0);
  SelectorWindowRecord* w = window();
  std::vector<Step> steps;
  activate_selector(steps);
  menu_choose_steps(steps, w->folder_list, sub_row, 0);
  steps.push_back({[&] { return std::string(request_.folder) == folder_ + "/sub"; }, 5});
  EXPECT_TRUE(run_steps(steps));
}

// The file list's menu with several files allowed: "Select all", then "Invert selection" and
// "Select all" again, each chosen from a right click on a file row.
TEST_F(FileSelectorWindowTest, TheFileMenuSelectsAllAndInverts) {
  ASSERT_FALSE(HasFatalFailure());
  for (const char* f : {"c.txt", "d.txt"}) std::ofstream(folder_ + "/" + f) << f;
  request_.flags |= kRequestMultiple;
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  ASSERT_EQ(w->lists.files.count, 4);
  struct Case {
    int entry;
    int32_t selected;
  };
  const Case cases[] = {{3, 4}, {1, 0}, {3, 4}};
  std::vector<int32_t> seen;
  std::vector<Step> steps;
  activate_selector(steps);
  for (const Case& c : cases) {
    menu_choose_steps(steps, w->file_list, 1, c.entry);
    steps.push_back({[&, c] { return w->lists.files.selected == c.selected; }, 5});
    steps.push_back({[&] {
      seen.push_back(w->lists.files.selected);
      return true;
    }});
  }
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(seen, (std::vector<int32_t>{4, 0, 4}));
}

// The absolute form of a folder, as the selector shows it.
std::string absolute_of(const std::string& folder) {
  char resolved[PATH_MAX];
  return realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
}

// A request for the working folder ("." or an empty folder, as the preferences' requests give
// it) opens on that folder's absolute path, and Parent climbs above it.
class WorkingFolderSelectorTest : public FileSelectorWindowTest,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(WorkingFolderSelectorTest, OpensAsAnAbsolutePathAndParentClimbsAboveIt) {
  ASSERT_FALSE(HasFatalFailure());
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  const std::string here = absolute_of(folder_), up = absolute_of(home_);
  std::strcpy(request_.folder, GetParam());
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  EXPECT_EQ(std::string(request_.folder), here);
  EXPECT_EQ(std::string(w->path_text), here);
  EXPECT_EQ(w->lists.files.count, 2);
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    click_gadget(w->parent.gadget);
    return true;
  }});
  steps.push_back({[&] { return std::string(request_.folder) == up; }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(std::string(w->path_text), up);
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(chdir(before), 0);
}

INSTANTIATE_TEST_SUITE_P(DotAndEmpty, WorkingFolderSelectorTest, ::testing::Values(".", ""));

// A path typed into the path field and ended with Return is entered and stays in the field.
TEST_F(FileSelectorWindowTest, ATypedPathEndedWithReturnStaysInThePathField) {
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  const std::string typed = absolute_of(folder_) + "/sub";
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    click_gadget(w->path_input.gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    key(XK_End);
    for (size_t i = 0; i < std::strlen(w->path_text) + 2; ++i) key(XK_BackSpace);
    return true;
  }});
  steps.push_back({[&] { return w->path_text[0] == 0; }, 5});
  steps.push_back({[&] {
    type_any(typed);
    return true;
  }});
  steps.push_back({[&] { return std::string(w->path_text) == typed; }, 5});
  steps.push_back({[&] {
    key(XK_Return);
    return true;
  }});
  steps.push_back({[&] { return std::string(request_.folder) == typed; }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(w->lists.files.count, 1);
    EXPECT_EQ(std::string(w->path_text), typed);
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
}

// A folder made with "New folder" takes the typed name alone; the name field is empty after it,
// so a second folder made inside it takes only its own typed name.
TEST_F(FileSelectorWindowTest, NewFolderEmptiesTheNameSoTheNextFolderTakesOnlyItsOwnName) {
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  std::vector<Step> steps;
  activate_selector(steps);
  for (const char* name : {"one", "two"}) {
    steps.push_back({[&] {
      click_gadget(w->name_input.gadget);
      return true;
    }, 10});
    steps.push_back({[&, name] {
      EXPECT_EQ(w->name_text[0], 0) << w->name_text;
      type_text(name);
      return true;
    }});
    steps.push_back({[&, name] { return std::string(w->name_text) == name; }, 5});
    steps.push_back({[&] {
      click_gadget(w->new_folder.gadget);
      return true;
    }});
    steps.push_back({[&, name] {
      return std::string(request_.folder).size() > folder_.size() &&
             std::string(request_.folder).rfind(name) == std::string(request_.folder).size() - 3;
    }, 10});
    steps.push_back({[&] {
      EXPECT_EQ(w->name_text[0], 0) << w->name_text;
      EXPECT_EQ(request_.name[0], 0) << request_.name;
      return true;
    }});
  }
  steps.push_back({[&] {
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(is_folder(folder_ + "/one/two"));
  EXPECT_FALSE(is_folder(folder_ + "/one/onetwo"));
}

// A right press on a row of either list opens the menu at the pointer, whole and on screen; let
// go away from its entries it closes and leaves nothing of itself behind, not even on the
// folder list's scroll bar and the sizer in the gap between the panes.
TEST_F(FileSelectorWindowTest, TheRightClickMenuOpensWholeAtThePointerAndGoesWhole) {
  ASSERT_FALSE(HasFatalFailure());
  request_.flags |= kRequestMultiple;
  const int32_t sub_row = opened_at_sub_row();
  ASSERT_GE(sub_row, 0);
  SelectorWindowRecord* w = window();
  struct Case {
    const ListGadget* list;
    int32_t row;
    const char* screen;
  };
  const Case cases[] = {{&w->folder_list, sub_row, "file_selector_folder_menu"},
                        {&w->file_list, 0, "file_selector_file_menu"}};
  int x = 0, y = 0;
  Rect gap{};
  std::vector<uint32_t> gap_before;
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    gap = {w->folder_list.vscroll.gadget.box.rect.x1, w->folder_list.gadget.box.rect.y1,
           w->file_list.gadget.box.rect.x1, w->folder_list.gadget.box.rect.y2};
    gap_before = pixels_in(gap);
    return !gap_before.empty();
  }});
  for (const Case& c : cases) {
    steps.push_back({[&, c] {
      row_point(*c.list, c.row, &x, &y);
      xtest_move_to(observer_, xid(), x, y);
      button(true, 3);
      return true;
    }});
    steps.push_back({[&] { return (w->popup.button_flags & BUTTON_POPUP_OPEN) != 0; }, 5});
    steps.push_back({[&, c] {
      const Rect menu = w->window.overlay_rect;
      // At the pointer: the menu's corner a few pixels from it.
      EXPECT_LE(std::abs(menu.x1 - x), 12) << menu.x1 << " for the pointer at " << x;
      EXPECT_LE(std::abs(menu.y1 - y), 12) << menu.y1 << " for the pointer at " << y;
      // Whole: every entry as wide as its text, every row there.
      EXPECT_GE(menu.x2 - menu.x1, w->popup.popup_col_width);
      EXPECT_GE(menu.y2 - menu.y1, w->popup.popup_entries * w->popup.popup_row_height);
      // On screen: inside the window.
      EXPECT_GE(menu.x1, 0);
      EXPECT_GE(menu.y1, 0);
      EXPECT_LE(menu.x2, w->window.width);
      EXPECT_LE(menu.y2, w->window.height);
      XSync(g_display.main.display, False);
      EXPECT_GT(screenshot(xid(), c.screen), 0);
      button(false, 3);
      return true;
    }});
    steps.push_back({[&] { return !(w->popup.button_flags & BUTTON_POPUP_OPEN); }, 10});
    steps.push_back({[&] {
      EXPECT_TRUE(pixels_in(gap) == gap_before) << "the menu is left in the gap between the panes";
      return true;
    }});
  }
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "file_selector_menu_gone"), 0);
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
}

// A double click on a folder row opens the folder; one on a file row confirms the file.
TEST_F(FileSelectorWindowTest, ADoubleClickOpensAFolderAndConfirmsAFile) {
  ASSERT_FALSE(HasFatalFailure());
  const int32_t sub_row = opened_at_sub_row();
  ASSERT_GE(sub_row, 0);
  SelectorWindowRecord* w = window();
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    int x, y;
    row_point(w->folder_list, sub_row, &x, &y);
    double_click_at(x, y);
    return true;
  }});
  steps.push_back({[&] { return std::string(request_.folder) == folder_ + "/sub"; }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(g_selector_answer.calls, 0);
    EXPECT_EQ(w->lists.files.count, 1);
    int x, y;
    row_point(w->file_list, 0, &x, &y);
    double_click_at(x, y);
    return true;
  }});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(g_selector_answer.result, 0);
  EXPECT_EQ(g_selector_answer.name, "c.txt");
  EXPECT_EQ(g_selector_answer.folder, folder_ + "/sub");
}

// At its default size the folder pane shows every folder name of a path of four folders whole
// (a folder's row is indented by its depth, so the path is made at a depth of its own rather than
// under the test's output folder, whose depth differs from machine to machine).
TEST_F(FileSelectorWindowTest, TheFolderPaneFitsItsNamesAtTheDefaultSize) {
  ASSERT_FALSE(HasFatalFailure());
  char top[] = "/tmp/tamlo_deep_XXXXXX";
  ASSERT_NE(mkdtemp(top), nullptr);
  const std::string deep = std::string(top) + "/sub/storyboard_sequence_twelve";
  mkdir((std::string(top) + "/sub").c_str(), 0775);
  mkdir(deep.c_str(), 0775);
  std::strcpy(request_.folder, deep.c_str());
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  ListGadget& l = w->folder_list;
  std::vector<Step> steps;
  activate_selector(steps);
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "file_selector_deep"), 0);
    const int32_t view = l.view.x2 - l.view.x1;
    DrawStackEntry entry;
    draw_push(&entry, &w->window.target);
    int32_t row = 0;
    for (SelectorEntry* e = w->lists.folders.head; e; e = e->next, ++row) {
      list_entry_fetch(&l, uint32_t(row));
      EXPECT_LE(folder_row_measure(&w->rows.folders), view) << e->display;
    }
    draw_pop();
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_selector_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  std::system(("rm -rf '" + std::string(top) + "'").c_str());
}

}  // namespace
