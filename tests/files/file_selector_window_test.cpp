// The file selector window on a private X server, driven with real pointer input through the
// engine's loop: it opens on the request's folder with its title and place, a click on a file
// puts its name into the name field and Load answers 0 with that name, Return on a folder row
// enters it and Parent comes back with that folder as the cursor, Cancel answers 10, and
// a second selector takes the next placement slot; the New folder button makes the typed folder
// and refuses a path; a typed name of another format switches the file type before a second
// Return confirms; a click on a column title sorts the files; the option panel shows the quality
// control of the chosen format and its toggles write the request; Help asks the manual viewer.
#include "tests/gui/widget_test_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/file_handler.h"
#include "files/file_selector_window.h"
#include "foundation/service_hooks.h"

namespace {

// What the callback last heard, copied because the request lives on and changes. The -1 values
// differ from the answers 0 and 10, so a callback that did not run shows up.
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

// Gives each test a small folder tree and two requests that start there. A test opens a selector,
// then queues steps: some send pointer or key input through the X server, and the ones after them
// check a condition that shows the engine has handled it. The lambdas capture locals by reference,
// so run_steps has to finish before the test body returns.
class FileSelectorWindowTest : public ConfiguredFixture {
 protected:
  void SetUp() override {
    g_answer = Answer{};
    ConfiguredFixture::SetUp();
    // A fatal assertion leaves only the function it stands in, so a failure in the base class has
    // to be caught here before file_state() is used.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(file_state(), nullptr);
    // A closed selector leaves its geometry in the module state; clearing it makes the first
    // selector of a test compute its default size and place.
    file_state()->selector = {kNotSet, kNotSet, kNotSet, kNotSet};
    file_state()->selector_slots = 0;
    folder_ = home_ + "/pictures";
    mkdir(folder_.c_str(), 0775);
    mkdir((folder_ + "/sub").c_str(), 0775);
    // The sub folder has to exist by now, as ofstream makes no folders. Each file holds its own
    // name, so a.txt and b.txt are 5 bytes long, which the sorting test builds on.
    for (const char* f : {"a.txt", "b.txt", "sub/c.txt"}) std::ofstream(folder_ + "/" + f) << f;
    for (FileRequest* r : {&request_, &second_}) {
      file_request_init(r);
      std::strcpy(r->folder, folder_.c_str());
      r->done = hear;
    }
  }

  void script_ending() override {
    // Cancels a selector that is still open, for instance after a failed step, so that no window
    // is left pointing at a request the fixture destroys. This calls hear once more.
    for (FileRequest* r : {&request_, &second_})
      if (r->selector) file_request_close(r, 0);
  }

  // Usable only while request_ has its selector. The same holds for the pointer w that tests keep:
  // nothing may read it once the answer has come.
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

  // A click on the box of a check box (its text takes no clicks).
  void click_box(const CheckBoxGadget& box) {
    // The box edges count from the gadget's corner, so the corner is added. With r.x1 at 100 and a
    // box from 4 to 16 the click goes to 100 + 10 = 110.
    const Rect& r = box.gadget.box.rect;
    click_at(r.x1 + (box.box_x0 + box.box_x1) / 2, r.y1 + (box.box_y0 + box.box_y1) / 2);
  }

  // Types a text of plain characters into the focused field.
  void type_text(const std::string& text) {
    for (char c : text) {
      std::string name(1, c);
      // XStringToKeysym wants the name of a key symbol. For letters that is the letter itself, but
      // the slash and the period are named by words and need their own cases, as would other
      // punctuation.
      KeySym sym = c == '/' ? XK_slash : c == '.' ? XK_period : XStringToKeysym(name.c_str());
      key(sym);
    }
  }

  // Clicks into the name field and empties it.
  void name_clear(std::vector<Step>& steps) {
    steps.push_back({[this] {
      click_gadget(window()->name_input.gadget);
      return true;
    }, 10});
    steps.push_back({[this] {
      // Twelve presses cover the longest text cleared here, the 4 characters of up/x. A longer one
      // would leave a rest, and the check for an empty field would not be met.
      for (size_t i = 0; i < 12; ++i) key(XK_BackSpace);
      return true;
    }});
    steps.push_back({[this] { return window()->name_text[0] == 0; }, 5});
  }

  // Rows count from 0, and -1 means not found, so callers check before they click. Files are
  // listed by bare name, folders by their full path.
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
      // Key input goes to the window with the focus, so the tests wait for WINDOW_ACTIVE before
      // they type.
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
  // In whole numbers 89600 / 130 gives 689, below the limit of 1024, and the width above is 89600
  // / 150 = 597.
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
  // Load answers with the text of the name field, so the click on the row has to have arrived
  // there first.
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
  // A single file is answered through name alone; count covers just the result list, which stays
  // empty here.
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
  // Return acts on the cursor row, so the click has to have moved the cursor before the key is
  // sent.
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
    // ASSERT macros return void and do not compile in a lambda that returns bool. EXPECT carries
    // on after a failure, so the null case needs the test below.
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
  // Each further slot shifts the window left by a quarter of the width: 597 / 4 = 149 pixels here.
  EXPECT_EQ(b->window.x, a->window.x - a->window.width / 4);
  // One bit for each slot in use: slots 0 and 1 give 1 + 2 = 3. Closing the second clears bit 1
  // and leaves 1. The close answers before it returns, so no steps are needed.
  EXPECT_EQ(file_state()->selector_slots, 3u);
  file_request_close(&second_, 0);
  EXPECT_EQ(g_answer.result, 10);
  EXPECT_EQ(file_state()->selector_slots, 1u);
  file_request_close(&request_, 0);
  EXPECT_EQ(file_state()->selector_slots, 0u);
}


bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    // The refusal comes before anything is made: not even the first part of up/x exists, and the
    // selector is still in its old folder.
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
    // Sends the drawing requests still queued on the engine's connection and waits until the
    // server has handled them, so that the screenshot shows the finished window.
    XSync(g_display.main.display, False);
    EXPECT_GT(server_.screenshot(xid(), "file_selector_new_folder"), 0);
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(g_answer.result, 10);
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
  // The typed extension belongs to list 1, so the first Return only changes the format and sends
  // no answer. The second finds name and format in agreement and confirms.
  steps.push_back({[&] { return request_.chosen_format == 1; }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(g_answer.calls, 0);
    EXPECT_EQ(w->type_value.choice, 1u);
    XSync(g_display.main.display, False);
    EXPECT_GT(server_.screenshot(xid(), "file_selector_typed_name"), 0);
    key(XK_Return);
    return true;
  }});
  steps.push_back({[] { return g_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(g_answer.result, 0);
  EXPECT_EQ(g_answer.name, "frame.png");
}

TEST_F(FileSelectorWindowTest, ClickOnAColumnTitleSortsTheFiles) {
  ASSERT_FALSE(HasFatalFailure());
  // Sizes of 5000 and 1 byte lie on either side of the 5 bytes of a.txt and b.txt, which fixes
  // both ends of the list when it is sorted by size.
  std::ofstream(folder_ + "/big.txt") << std::string(5000, 'x');
  std::ofstream(folder_ + "/small.txt") << "s";
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  auto title_point = [&](int column, int* x, int* y) {
    // header_edges holds the right edge of each column, counted from the header's left side. With
    // edges at 200 and 280, column 1 has its middle at (200 + 280) / 2 = 240.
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
  // A second click on the same title keeps the column and turns the order round.
  steps.push_back({[&] { return w->lists.descending; }, 10});
  steps.push_back({[&] {
    EXPECT_STREQ(entry_raw_name(w->lists.files.head), "big.txt");
    XSync(g_display.main.display, False);
    EXPECT_GT(server_.screenshot(xid(), "file_selector_sorted"), 0);
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  // The sort state is kept for the next selector: size, descending.
  EXPECT_EQ(file_state()->selector_columns[3], 64 + 1);
}

Status g_help_topic_asked = 0;
Status help_heard(uint32_t topic) {
  g_help_topic_asked = Status(topic);
  return STATUS_OK;
}

TEST_F(FileSelectorWindowTest, OptionPanelFollowsTheFormatAndWritesTheRequest) {
  ASSERT_FALSE(HasFatalFailure());
  HandlerOptions plain, levels;
  handler_options_init(&plain);
  handler_options_init(&levels);
  // A label in slot 10 alone asks for a single quality check box, while the record without labels
  // gets the slider. Changing the format therefore has to swap the two controls.
  levels.first_labels[10] = "Lossless";
  const HandlerOptions* records[] = {&plain, &levels};
  const char* names[] = {"AVI", "MOV", nullptr};
  const char* lists[] = {"avi", "mov", nullptr};
  request_.format_names = names;
  request_.extension_lists = lists;
  request_.options = records;
  request_.chosen_format = 0;
  request_.flags |= kRequestSave | kGroupQuality | kGroupFrameSize | kGroupMovie;
  request_.frame_width = 720;
  request_.frame_height = 576;
  ASSERT_EQ(file_select(&request_, 0), STATUS_OK);
  SelectorWindowRecord* w = window();
  // Points into the window's own record, so the same pointer shows the new layout after the format
  // has changed.
  OptionItem* items = w->options.items;
  EXPECT_TRUE(items[kOptQualitySlider].laid_out);
  EXPECT_FALSE(items[kOptQualityBox].laid_out);
  EXPECT_EQ(items[kOptWidth].number.magnitude, 720u);
  OptionItem& letterbox = items[kOptToggle0 + 3];
  ASSERT_TRUE(letterbox.laid_out);
  service_hooks()->help_show = help_heard;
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
    EXPECT_GT(server_.screenshot(xid(), "file_selector_options"), 0);
    click_box(items[kOptQualityBox].box);
    return true;
  }});
  // This record names no option bit for the quality, so ticking the box writes 255 into the low
  // byte of mode_word at once, without waiting for a confirm.
  steps.push_back({[&] { return (request_.mode_word & 0xFF) == 255; }, 10});
  steps.push_back({[&] {
    click_gadget(w->help.gadget);
    return true;
  }});
  steps.push_back({[&] { return g_help_topic_asked != 0; }, 5});
  steps.push_back({[&] {
    click_gadget(w->cancel.gadget);
    return true;
  }});
  steps.push_back({[] { return g_answer.calls > 0; }});
  EXPECT_TRUE(run_steps(steps));
  // The hook table outlives this test, so the function is taken out again.
  service_hooks()->help_show = nullptr;
  EXPECT_EQ(g_help_topic_asked, 0x1008001E);
}

}  // namespace
