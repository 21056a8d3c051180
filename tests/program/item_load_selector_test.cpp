// The file selector of the x-sheet window's "Load item", driven as a user drives it: a folder
// named in "File:" is gone into, a missing file is told as missing, the name of a file of the
// folder left goes with it, and a click below the last row of a list chooses nothing; a
// picture loaded is the current item, entered into the cursor cell by the side list's menu or a
// double click on it.
#include "tests/program/item_selector_driving.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/window_list.h"
#include "windows/row_text.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/selector/file_selector_window.h"

namespace {

// "File "%s" not found, operation canceled." and "Failed to load file "%s". Maybe the file is
// corrupt or its type is not supported for loading."
constexpr uint32_t kItemFileMissingText = 1048584, kItemLoadFailedText = 1048588;
constexpr uint32_t kItemFileUnreadableText = 0x101400;

class ItemLoadSelectorProgram : public ItemSelectorDriving {
 protected:
  void SetUp() override {
    ItemSelectorDriving::SetUp();
    root_ = testing::TempDir() + "item_selector_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name();
    for (const char* folder : {"", "/pictures", "/pictures/inner", "/other", "/same"})
      ASSERT_EQ(mkdir((root_ + folder).c_str(), 0775), 0) << root_ << folder;
    std::ofstream(root_ + "/pictures/one.png") << "not a picture\n";
    std::ofstream(root_ + "/same/one.png") << "not a picture either\n";
  }
  // The case's files go with it.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    ItemSelectorDriving::TearDown();
  }

  std::vector<Step> selector_in(const char* scene, const std::string& folder) {
    std::vector<Step> steps = xsheet_with_actions(scene);
    for (const Step& s : load_item_selector(folder)) steps.push_back(s);
    return steps;
  }

  std::vector<Step> name_typing(const std::string& name, bool with_return) {
    return field_typing([] { return &selector()->window; }, [] { return &selector()->name_input; }, name,
                        with_return);
  }

  // The steps that close the selector with its Cancel and then the x-sheet window.
  std::vector<Step> all_closing() {
    std::vector<Step> steps = {{[this] {
                                  if (selector()) click_gadget_of(&selector()->window, selector()->cancel.gadget);
                                  return true;
                                }, 5},
                               {[] { return selector() == nullptr; }, 10}};
    for (const Step& s : closing(&w_)) steps.push_back(s);
    return steps;
  }

  // A click (two for a double click) in a list's view below its last row.
  void below_rows_click(const ListGadget& list, bool twice) {
    const int x = (list.view.x1 + list.view.x2) / 2;
    const int y = list.view.y2 - 3;
    if (twice) {
      double_click_at(xid(&selector()->window), x, y);
      return;
    }
    xtest_move_to(observer_, xid(&selector()->window), x, y);
    button(true);
    button(false);
  }

  // The middle of a row of the side list in the window.
  void side_row_point(int32_t row, int* x, int* y) {
    const ListGadget& list = xsheet_gadget_entry(w_, kXsSideList)->list;
    *x = (list.view.x1 + list.view.x2) / 2;
    *y = list.view.y1 + (row - int32_t(list.top_row)) * list.row_height + list.row_height / 2 - list.top_offset;
  }

  std::string root_;
};

// Fault: a folder's name confirmed in "File:" closed the selector, and nothing was loaded and
// nothing said. The selector goes into the folder named, typed with Return or with "Load", by a
// name of the folder shown, by "..", or by a whole path, and stays open with the name emptied.
TEST_F(ItemLoadSelectorProgram, ANamedFolderIsGoneInto) {
  struct Case {
    std::string name;
    bool by_button;
    std::string reached;
  };
  const std::vector<Case> cases = {
      {"inner", false, root_ + "/pictures/inner"},
      {"inner", true, root_ + "/pictures/inner"},
      {"..", false, root_},
      {root_ + "/other", true, root_ + "/other"},
  };
  std::vector<Step> steps = selector_in("folder named", root_ + "/pictures");
  ASSERT_TRUE(run_steps(steps)) << "the selector did not open on " << root_ << "/pictures";
  for (const Case& c : cases) {
    steps = path_typing(root_ + "/pictures");
    for (const Step& s : name_typing(c.name, !c.by_button)) steps.push_back(s);
    if (c.by_button) {
      steps.push_back({[this] {
        click_gadget_of(&selector()->window, selector()->confirm.gadget);
        return true;
      }, 5});
    }
    steps.push_back(settled([&c] { return !selector() || (scanned() && folder_shown() == c.reached); }));
    EXPECT_TRUE(run_steps(steps)) << c.name << (c.by_button ? " with Load" : " with Return");
    ASSERT_NE(selector(), nullptr) << c.name << " closed the selector";
    EXPECT_EQ(folder_shown(), c.reached) << c.name;
    EXPECT_STREQ(selector()->name_text, "") << c.name;
  }
  EXPECT_TRUE(run_steps(all_closing()));
  EXPECT_TRUE(scene_removed("folder named"));
}

// Fault: a file typed that is not there was told as a file that may be damaged or of a type not
// read. It is told as not found, and one that cannot be read as one that cannot be opened.
TEST_F(ItemLoadSelectorProgram, AMissingFileIsToldAsMissing) {
  struct Case {
    const char* name;
    uint32_t text;
  };
  std::vector<Case> cases = {{"no such picture.png", kItemFileMissingText}};
  // Permissions do not keep the superuser from reading a file.
  if (geteuid() != 0) {
    std::ofstream(root_ + "/pictures/locked.png") << "not readable\n";
    ASSERT_EQ(chmod((root_ + "/pictures/locked.png").c_str(), 0), 0);
    cases.push_back({"locked.png", kItemFileUnreadableText});
  }
  std::vector<Step> steps = xsheet_with_actions("file missing");
  ASSERT_TRUE(run_steps(steps));
  for (const Case& c : cases) {
    steps = {{[this] {
               xtest_focus(observer_, xid(&w_->window));
               return true;
             }},
             {[this] { return (w_->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
    for (const Step& s : load_item_selector(root_ + "/pictures")) steps.push_back(s);
    for (const Step& s : name_typing(c.name, true)) steps.push_back(s);
    steps.push_back({[] { return selector() == nullptr; }, 10});
    steps.push_back({[] { return message_of(kItemFileMissingText) || message_of(kItemFileUnreadableText) ||
                                 message_of(kItemLoadFailedText); }, 10});
    EXPECT_TRUE(run_steps(steps)) << c.name << " was not told";
    EXPECT_NE(message_of(c.text), nullptr) << c.name;
    EXPECT_EQ(message_of(kItemLoadFailedText), nullptr) << c.name << " was told as damaged";
    for (uint32_t text : {kItemFileMissingText, kItemFileUnreadableText, kItemLoadFailedText}) {
      if (!message_of(text)) continue;
      steps = message_answer(text, 0);
      steps.push_back({[text] { return message_of(text) == nullptr; }, 5});
      EXPECT_TRUE(run_steps(steps));
    }
  }
  EXPECT_TRUE(run_steps(closing(&w_)));
  EXPECT_TRUE(scene_removed("file missing"));
}

// Fault: the name of a file clicked stayed in "File:" when the path changed, naming a file that
// the folder shown does not hold. It goes; a name the new folder holds too stays.
TEST_F(ItemLoadSelectorProgram, TheNameOfTheFolderLeftGoes) {
  struct Case {
    const char* folder;
    const char* name_after;
  };
  const std::vector<Case> cases = {{"/other", ""}, {"/same", "one.png"}};
  std::vector<Step> steps = selector_in("name left", root_ + "/pictures");
  ASSERT_TRUE(run_steps(steps));
  for (const Case& c : cases) {
    steps = path_typing(root_ + "/pictures");
    steps.push_back({[this, passes = 0]() mutable {
      return list_row_click(&selector()->window, selector()->file_list, 0, &passes);
    }, 10});
    steps.push_back({[] { return std::string(selector()->name_text) == "one.png"; }, 10});
    for (const Step& s : path_typing(root_ + c.folder)) steps.push_back(s);
    EXPECT_TRUE(run_steps(steps)) << c.folder;
    ASSERT_TRUE(wait_idle());
    EXPECT_STREQ(selector()->name_text, c.name_after) << c.folder;
    EXPECT_STREQ(selector()->selector.request->name, c.name_after) << c.folder;
  }
  EXPECT_TRUE(run_steps(all_closing()));
  EXPECT_TRUE(scene_removed("name left"));
}

// Fault: a click on the empty part of the file list took its last file, and a double click
// below the folders went into the last one. Both choose nothing.
TEST_F(ItemLoadSelectorProgram, AClickBelowTheRowsChoosesNothing) {
  std::vector<Step> steps = selector_in("below rows", root_ + "/pictures");
  steps.push_back(acted([this] { below_rows_click(selector()->file_list, false); }));
  steps.push_back(acted([this] { below_rows_click(selector()->folder_list, true); }));
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  for (const ListGadget* list : {&selector()->file_list, &selector()->folder_list}) {
    const SelectorEntryList& entries = list == &selector()->file_list ? selector()->lists.files : selector()->lists.folders;
    ASSERT_LT(int64_t(entries.count) * list->row_height, list->view.y2 - list->view.y1 - 3)
        << "a list has no empty part";
  }
  EXPECT_STREQ(selector()->name_text, "");
  EXPECT_EQ(selector()->lists.files.cursor, -1);
  EXPECT_EQ(folder_shown(), root_ + "/pictures") << "the double click went into a folder";
  EXPECT_TRUE(run_steps(all_closing()));
  EXPECT_TRUE(scene_removed("below rows"));
}

// Fault: a file whose name holds a backslash was listed without it ("back\slash.bmp" showed as
// "backslash.bmp") and its load was told as a missing file: the name read from the folder went
// into the request as if it were an internal text, whose backslashes start escapes. Such names,
// one that reads like an escape ("gr\:un.bmp") too, are listed as on disk and load.
TEST_F(ItemLoadSelectorProgram, ANameWithABackslashIsListedAndLoadsAsOnDisk) {
  ASSERT_EQ(mkdir((root_ + "/names").c_str(), 0775), 0);
  for (const std::string name : {"back\\slash.bmp", "gr\\:un.bmp"}) {
    SCOPED_TRACE(name);
    picture_write(root_ + "/names/" + name);
    const std::string scene = "backslash " + std::to_string(name.size());
    std::vector<Step> steps = selector_in(scene.c_str(), root_ + "/names");
    ASSERT_TRUE(run_steps(steps));
    ASSERT_NE(selector()->lists.files.head, nullptr) << "the file is not listed";
    // The row and "File:" hold the name as the program keeps texts, the backslash escaped; the
    // row draws it as it is on disk.
    std::string kept;
    for (char c : name) kept += c == '\\' ? std::string(2, c) : std::string(1, c);
    const char* display = selector()->lists.files.head->display;
    EXPECT_EQ(display, kept);
    char drawn[256] = {};
    EXPECT_EQ(std::string(drawn, row_text_encode(display, uint32_t(std::strlen(display)), drawn, sizeof drawn)),
              name);
    steps = {{[this, passes = 0]() mutable {
               return list_row_click(&selector()->window, selector()->file_list, 0, &passes);
             }, 10},
             settled([&kept] { return selector()->name_text == kept; })};
    ASSERT_TRUE(run_steps(steps));
    EXPECT_EQ(selector()->name_text, kept) << "\"File:\" does not hold the name clicked";
    steps = {{[this] {
               click_gadget_of(&selector()->window, selector()->confirm.gadget);
               return true;
             }, 5},
             {[] { return selector() == nullptr; }, 10},
             settled([this] { return side_list_entry(w_, 0) != nullptr || message_of(kItemFileMissingText) ||
                                     message_of(kItemLoadFailedText); })};
    EXPECT_TRUE(run_steps(steps));
    EXPECT_EQ(message_of(kItemFileMissingText), nullptr) << "the file was told as missing";
    EXPECT_EQ(message_of(kItemLoadFailedText), nullptr) << "the file was told as damaged";
    EXPECT_NE(side_list_entry(w_, 0), nullptr) << "no item was loaded";
    for (uint32_t text : {kItemFileMissingText, kItemLoadFailedText}) {
      if (!message_of(text)) continue;
      steps = message_answer(text, 0);
      steps.push_back({[text] { return message_of(text) == nullptr; }, 5});
      EXPECT_TRUE(run_steps(steps));
    }
    if (selector()) EXPECT_TRUE(run_steps(all_closing()));
    else EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
    EXPECT_TRUE(scene_removed(scene.c_str()));
    std::remove((root_ + "/names/" + name).c_str());
  }
}

// Fault: after Load item the loaded picture showed selected in the side list while "Item:" stayed
// empty: the menu's "Paste to the X-sheet" entered nothing (the cursor only went down a row) and
// a double click on the item did nothing. Both enter the loaded item into the cursor cell.
TEST_F(ItemLoadSelectorProgram, ALoadedPictureGoesIntoTheCursorCell) {
  picture_write(root_ + "/pictures/dot.bmp");
  struct Case {
    const char* scene;
    bool by_menu;
  };
  for (const Case& c : {Case{"loaded by menu", true}, Case{"loaded by double click", false}}) {
    SCOPED_TRACE(c.scene);
    std::vector<Step> steps = xsheet_with_actions(c.scene);
    for (const Step& s : cursor_to(&w_, 0, 0)) steps.push_back(s);
    for (const Step& s : load_item_selector(root_ + "/pictures")) steps.push_back(s);
    for (const Step& s : name_typing("dot.bmp", true)) steps.push_back(s);
    steps.push_back({[] { return selector() == nullptr; }, 10});
    steps.push_back({[this] { return side_list_entry(w_, 0) != nullptr; }, 10});
    steps.push_back(handled());
    ASSERT_TRUE(run_steps(steps)) << "the picture was not loaded";
    const NameNode* loaded = side_list_entry(w_, w_->side_row);
    ASSERT_NE(loaded, nullptr);
    const std::string name = loaded->name;
    EXPECT_EQ(w_->item_text, name) << "\"Item:\" does not show the loaded item";
    if (c.by_menu) {
      steps = context_menu_choose(xid(&w_->window), [this](int* x, int* y) { side_row_point(int32_t(w_->side_row), x, y); },
                                  w_->popup, 0);
    } else {
      steps = {acted([this] {
        int x = 0, y = 0;
        side_row_point(int32_t(w_->side_row), &x, &y);
        double_click_at(xid(&w_->window), x, y);
      })};
    }
    steps.push_back(settled([this, &name] {
      const std::vector<std::string> cells = column_texts(w_, 0);
      return !cells.empty() && cells[0] == name;
    }));
    EXPECT_TRUE(run_steps(steps));
    const std::vector<std::string> cells = column_texts(w_, 0);
    ASSERT_FALSE(cells.empty()) << "nothing was entered";
    EXPECT_EQ(cells[0], name);
    EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
    EXPECT_TRUE(scene_removed(c.scene));
  }
}

// A list scrolled with the wheel stays where the wheel left it when the selection changes: the
// file list when a file is clicked, a second one added to the selection or a folder clicked, the
// folder list when a file is clicked. The wheel over the rows moves the list's cursor row along;
// over the scroll bar it moves only the view, and the cursor row stays out of it.
TEST_F(ItemLoadSelectorProgram, ListsStayWhereTheWheelScrolledThem) {
  constexpr uint32_t kFiles = 200, kFolders = 60;
  ASSERT_EQ(mkdir((root_ + "/many").c_str(), 0775), 0);
  auto numbered = [](const char* prefix, uint32_t i, const char* suffix) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%03u%s", prefix, i, suffix);
    return std::string(text);
  };
  for (uint32_t i = 0; i < kFiles; ++i) std::ofstream(root_ + "/many/" + numbered("f", i, ".png")) << "file\n";
  for (uint32_t i = 0; i < kFolders; ++i)
    ASSERT_EQ(mkdir((root_ + "/many/" + numbered("d", i, "")).c_str(), 0775), 0);
  std::vector<Step> steps = selector_in("wheel scrolled", root_ + "/many");
  steps.push_back({[] { return selector()->lists.files.count == int32_t(kFiles); }, 10});
  ASSERT_TRUE(run_steps(steps));
  using List = ListGadget SelectorWindowRecord::*;
  // The step that turns the wheel towards the end, over a list's rows or its scroll bar, until
  // the list shows rows a dozen further on.
  auto wheeled = [this](List list, bool over_bar) {
    return Step{[this, list, over_bar, passes = 0, from = int64_t(-1)]() mutable {
                  const ListGadget& l = selector()->*list;
                  if (from < 0) from = l.top_row;
                  if (l.top_row >= from + 12) return true;
                  if (passes++ % 10 == 0) {
                    const Rect& r = over_bar ? l.vscroll.gadget.box.rect : l.view;
                    xtest_move_to(observer_, xid(&selector()->window), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
                    button(true, 5);
                    button(false, 5);
                  }
                  return false;
                }, 30};
  };
  struct Case {
    const char* what;
    List scrolled;
    bool over_bar;
    List clicked;
    uint32_t row_below_top;  // of the clicked list's view
    KeySym modifier;
  };
  const List files = &SelectorWindowRecord::file_list, folders = &SelectorWindowRecord::folder_list;
  const Case cases[] = {
      {"a file clicked", files, false, files, 1, 0},
      {"a second file added", files, false, files, 3, XK_Control_L},
      {"a folder clicked", files, false, folders, 1, 0},
      {"a file added after the bar scrolled", files, true, files, 2, XK_Control_L},
      {"a folder clicked after the bar scrolled", files, true, folders, 2, 0},
      {"a file clicked under scrolled folders", folders, false, files, 5, 0},
      {"a file clicked under folders the bar scrolled", folders, true, files, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(run_steps({wheeled(c.scrolled, c.over_bar), handled()})) << "the wheel did not scroll the list";
    const ListGadget& scrolled = selector()->*c.scrolled;
    const uint32_t top = scrolled.top_row;
    const int32_t offset = scrolled.top_offset;
    const ListGadget& clicked = selector()->*c.clicked;
    const uint32_t row = clicked.top_row + c.row_below_top;
    const int32_t* cursor = c.clicked == files ? &selector()->lists.files.cursor : &selector()->lists.folders.cursor;
    steps = {acted([this, &c, &clicked, row] { list_row_press(&selector()->window, clicked, row, c.modifier); }),
             settled([cursor, row] { return *cursor == int32_t(row); })};
    EXPECT_TRUE(run_steps(steps));
    EXPECT_EQ(*cursor, int32_t(row)) << "the click did not reach the row";
    EXPECT_EQ(scrolled.top_row, top) << "the list jumped";
    EXPECT_EQ(scrolled.top_offset, offset);
  }
  EXPECT_EQ(selector()->selector.file_count, 1) << "the plain click last did not leave one file selected";
  EXPECT_TRUE(run_steps(all_closing()));
  EXPECT_TRUE(scene_removed("wheel scrolled"));
}

}  // namespace
