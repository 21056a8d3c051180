// The selector's commands on requests alone: a new folder is one name under the present folder
// (paths and ".." are refused and make nothing), typed names switch the file type or gain its
// extension before they confirm, the confirm button's format check, the name's extension
// following a new file type; and multiple selection in the entry lists: toggling, ranges,
// extending, and selected folders examined for the file named after them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "files/file_requests.h"
#include "files/file_selector_selection.h"
#include "tests/support/disk_files.h"
#include "tests/windows/program_windows_fixture.h"
#include "windows/selector/file_selector_commands.h"

namespace {

class NewFolder : public ProgramWindowsFixture {};

TEST_F(NewFolder, NamesThatAreNotOneFolderNameAreRefused) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"shots", true},  {"shot 12", true}, {".hidden", true}, {"", false},
               {"a/b", false},   {"/tmp/x", false}, {"..", false},     {"up/../x", false},
               {"a..b", false},  {"~x", false},     {"tab\there", false}};
  for (const Case& c : cases) EXPECT_EQ(folder_name_acceptable(c.name), c.ok) << c.name;
}

TEST_F(NewFolder, MakesOneFolderUnderThePresentOneAndEntersIt) {
  const std::string& root = case_folder_;
  FileRequest r{};
  file_request_init(&r);
  std::strcpy(r.folder, root.c_str());
  std::strcpy(r.name, "scenes");
  EXPECT_EQ(new_folder_make(&r), 0);
  EXPECT_TRUE(is_folder(root + "/scenes"));
  EXPECT_EQ(std::string(r.folder).rfind(root + "/scenes", 0), 0u) << r.folder;
  // Refused names leave the folder as it was and make nothing anywhere.
  std::strcpy(r.folder, root.c_str());
  for (const char* bad : {"../escaped", "a/b", "/tmp/tamlo_abs_escape"}) {
    std::strcpy(r.name, bad);
    EXPECT_EQ(new_folder_make(&r), 2) << bad;
    EXPECT_STREQ(r.folder, root.c_str());
  }
  EXPECT_FALSE(is_folder(root + "/../escaped"));
  EXPECT_FALSE(is_folder(root + "/a"));
  EXPECT_FALSE(is_folder("/tmp/tamlo_abs_escape"));
  // An empty name is mark 1; a folder that exists already cannot be made (mark 2).
  r.name[0] = 0;
  EXPECT_EQ(new_folder_make(&r), 1);
  std::strcpy(r.name, "scenes");
  EXPECT_EQ(new_folder_make(&r), 2);
  EXPECT_STREQ(r.folder, root.c_str());
}

class TypedNames : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    file_request_init(&r_);
    r_.format_names = names_;
    r_.extension_lists = lists_;
    r_.chosen_format = 1;
  }
  const char* names_[4] = {"All", "TIFF", "PNG", nullptr};
  const char* lists_[4] = {"", "tif/tiff", "png", nullptr};
  FileRequest r_{};
};

TEST_F(TypedNames, ANameOfAnotherFormatSwitchesTheTypeBeforeItConfirms) {
  std::strcpy(r_.name, "frame.png");
  bool format_changed, name_changed;
  EXPECT_EQ(typed_name_step(&r_, &format_changed, &name_changed), kTypedWait);
  EXPECT_TRUE(format_changed);
  EXPECT_EQ(r_.chosen_format, 2);
  EXPECT_EQ(typed_name_step(&r_, &format_changed, &name_changed), kTypedConfirm);
  EXPECT_FALSE(format_changed);
}

TEST_F(TypedNames, ANameWithoutExtensionGainsTheChosenFormatsFirst) {
  std::strcpy(r_.name, "frame");
  bool format_changed, name_changed;
  EXPECT_EQ(typed_name_step(&r_, &format_changed, &name_changed), kTypedWait);
  EXPECT_TRUE(name_changed);
  EXPECT_STREQ(r_.name, "frame.tif");
  EXPECT_EQ(typed_name_step(&r_, &format_changed, &name_changed), kTypedConfirm);
  // With the first format (empty list) chosen any name confirms at once.
  r_.chosen_format = 0;
  std::strcpy(r_.name, "notes");
  EXPECT_EQ(typed_name_step(&r_, &format_changed, &name_changed), kTypedConfirm);
  EXPECT_STREQ(r_.name, "notes");
  // Extension handling switched off confirms whatever was typed.
  r_.chosen_format = 1;
  r_.flags |= kRequestNoExtensions;
  EXPECT_EQ(typed_name_step(&r_, &format_changed, &name_changed), kTypedConfirm);
}

TEST_F(TypedNames, ConfirmButtonAndFileTypeChangesFollowTheName) {
  std::strcpy(r_.name, "frame.png");
  EXPECT_FALSE(confirm_format_check(&r_));
  EXPECT_EQ(r_.chosen_format, 2);
  EXPECT_TRUE(confirm_format_check(&r_));
  std::strcpy(r_.name, "frame.xyz");
  EXPECT_TRUE(confirm_format_check(&r_));
  // A new type replaces the extension of the old one.
  std::strcpy(r_.name, "frame.png");
  EXPECT_TRUE(file_type_name_follow(&r_, 1, false));
  EXPECT_STREQ(r_.name, "frame.tif");
  r_.chosen_format = 1;
  std::strcpy(r_.name, "frame.tiff");
  EXPECT_TRUE(file_type_name_follow(&r_, 2, false));
  EXPECT_STREQ(r_.name, "frame.png");
  // A clicked file of another format makes that format the chosen one.
  r_.chosen_format = 1;
  EXPECT_TRUE(clicked_name_format(&r_));
  EXPECT_EQ(r_.chosen_format, 2);
}

// Lists over a real folder: files a0 ... a4 and the folders shot1 (holding shot1.png) and
// empty.
class Selection : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    root_ = case_folder_;
    for (int i = 0; i < 5; ++i) std::ofstream(root_ + "/a" + std::to_string(i)) << i;
    mkdir((root_ + "/shot1").c_str(), 0775);
    mkdir((root_ + "/empty").c_str(), 0775);
    std::ofstream(root_ + "/shot1/shot1.png") << "png";
    file_request_init(&r_);
    std::strcpy(r_.folder, root_.c_str());
    lists_.request = &r_;
    ASSERT_EQ(scan_directory(&lists_, 0), STATUS_OK);
    ASSERT_EQ(lists_.files.count, 5);
  }
  void TearDown() override {
    directory_lists_free(&lists_);
    ProgramWindowsFixture::TearDown();
  }
  std::string selected() {
    std::string out;
    for (SelectorEntry* e = lists_.files.head; e; e = e->next)
      out += (e->flags & kEntryFileSelected) ? '1' : '0';
    return out;
  }
  int32_t folder_row(const std::string& name) {
    int32_t row = 0;
    for (SelectorEntry* e = lists_.folders.head; e; e = e->next, ++row)
      if (root_ + "/" + name == entry_raw_name(e)) return row;
    return -1;
  }
  std::string root_;
  FileRequest r_{};
  DirectoryLists lists_{};
};

TEST_F(Selection, ClicksToggleSelectRangesAndNumberTheRows) {
  lists_.files.cursor = -1;
  selection_click(&lists_.files, false, 1, kClickPlain);
  EXPECT_EQ(selected(), "01000");
  selection_click(&lists_.files, false, 3, kClickToggle);
  EXPECT_EQ(selected(), "01010");
  // A range from the anchor (row 3) to row 4, then to row 0: rows of the old range outside the
  // new one are deselected, others stay.
  selection_click(&lists_.files, false, 4, kClickRange);
  EXPECT_EQ(selected(), "01011");
  selection_click(&lists_.files, false, 2, kClickRange);
  EXPECT_EQ(selected(), "01110");
  EXPECT_EQ(lists_.files.selected, 3);
  EXPECT_EQ(entry_at(&lists_.files, 3)->flags >> kEntryFileOrderShift, 3u);
  // Toggling with nothing selected takes the previous cursor row along.
  selector_select(&lists_, kSelectNone, false);
  lists_.files.cursor = 0;
  selection_click(&lists_.files, false, 2, kClickToggle);
  EXPECT_EQ(selected(), "10100");
}

TEST_F(Selection, ExtendingGrowsAndShrinksTheSelection) {
  lists_.files.cursor = 1;
  EXPECT_TRUE(selection_extend(&lists_.files, false, 1));
  EXPECT_EQ(selected(), "01100");
  EXPECT_TRUE(selection_extend(&lists_.files, false, 1));
  EXPECT_EQ(selected(), "01110");
  EXPECT_TRUE(selection_extend(&lists_.files, false, -1));
  EXPECT_EQ(selected(), "01100");
  lists_.files.cursor = 4;
  EXPECT_FALSE(selection_extend(&lists_.files, false, 1));
  EXPECT_EQ(lists_.files.cursor, 4);
}

TEST_F(Selection, SelectedFoldersHoldTheFileNamedAfterThem) {
  const char* formats[] = {"tif/tiff", "png", nullptr};
  int32_t shot = folder_row("shot1"), empty = folder_row("empty");
  ASSERT_GE(shot, 0);
  ASSERT_GE(empty, 0);
  selection_click(&lists_.folders, true, shot, kClickToggle);
  selection_click(&lists_.folders, true, empty, kClickToggle);
  folders_examine(&lists_.folders, formats);
  SelectorEntry* s = entry_at(&lists_.folders, shot);
  SelectorEntry* e = entry_at(&lists_.folders, empty);
  EXPECT_TRUE(s->flags & kEntryFolderSelected);
  EXPECT_FALSE(e->flags & kEntryFolderSelected);
  ASSERT_NE(entry_found_path(s), nullptr);
  EXPECT_EQ(std::string(entry_found_path(s)), root_ + "/shot1/shot1.png");
  EXPECT_EQ(s->flags >> kEntryFolderOrderShift, 1u);
  // The answer lists the folder's file, then the selected files.
  selection_click(&lists_.files, false, 2, kClickToggle);
  int32_t nf = 0, nl = 0;
  const char** texts = selection_texts(&lists_, &nf, &nl);
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(nf, 1);
  EXPECT_EQ(nl, 1);
  EXPECT_EQ(std::string(texts[0]), root_ + "/shot1/shot1.png");
  EXPECT_EQ(texts[1], nullptr);
  EXPECT_STREQ(texts[2], "a2");
  std::free(texts);
}

}  // namespace
