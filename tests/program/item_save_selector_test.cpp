// The file selector of the x-sheet window's "Save item", driven as a user drives it after loading
// pictures with "Load item": the name it offers for the current item, what a save writes, and the
// question before a file that is not the item's own is written over.
#include "tests/program/item_selector_driving.h"

#include <X11/keysym.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/charmap.h"
#include "windows/xsheet/item_file_transfers.h"
#include "windows/xsheet/side_list_items.h"

namespace {

// A picture file of 4 x 3 pixels of one colour (uncompressed 24-bit TGA, rows from the top).
std::string tga_bytes(uint8_t red, uint8_t green, uint8_t blue) {
  std::string b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 24, 0x20};
  for (int i = 0; i < 4 * 3; ++i) b += {char(blue), char(green), char(red)};
  return b;
}

// A text of the program as the user reads it (its escapes made UTF-8).
std::string shown(const char* text) {
  char out[512];
  return text && text_encode(text, out, sizeof out) == STATUS_OK ? out : "";
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's inode: a save writes a new file and renames it over the old one.
ino_t inode_of(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The buttons of the write-over question.
constexpr int kWriteOver = 0, kCancel = 1;

class ItemSaveSelectorProgram : public ItemSelectorDriving {
 protected:
  void SetUp() override {
    ItemSelectorDriving::SetUp();
    root_ = testing::TempDir() + "item_save_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(mkdir(root_.c_str(), 0775), 0) << root_;
    for (const auto& [name, bytes] : sources()) std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
  }
  // The case's files go with it.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    ItemSelectorDriving::TearDown();
  }


  // The three source drawings, each its own colour.
  static std::vector<std::pair<std::string, std::string>> sources() {
    return {{"barC.tga", tga_bytes(200, 0, 0)}, {"discA.tga", tga_bytes(0, 200, 0)},
            {"squäre B.tga", tga_bytes(0, 0, 200)}};
  }

  // The side list's row of the item of that name (as the user reads it), -1 when it lists none.
  int32_t row_of(const std::string& name) {
    int32_t row = 0;
    for (const NameNode* n = w_->side_entries; n; n = n->next, ++row)
      if (shown(n->name) == name) return row;
    return -1;
  }

  // The steps that click an item button of the window (with Control held for the alternative
  // press) until a file selector is scanned and active.
  std::vector<Step> selector_by(uint32_t code, bool control) {
    return {{[this] {
              focus_anew(xid(&w_->window));
              return true;
            }},
            {[this] { return (w_->window.flags & WINDOW_ACTIVE) != 0; }, 10},
            {[this, code, control] {
              const KeyCode ctrl = XKeysymToKeycode(observer_, XK_Control_L);
              if (control) XTestFakeKeyEvent(observer_, ctrl, True, CurrentTime);
              click_gadget_of(&w_->window, *xsheet_window_gadget(w_, code));
              if (control) XTestFakeKeyEvent(observer_, ctrl, False, CurrentTime);
              XFlush(observer_);
              return true;
            }, 10},
            {[] { return scanned(); }, 10},
            {[this] {
              focus_anew(xid(&selector()->window));
              return true;
            }},
            {[] { return (selector()->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
  }

  // The steps that type a folder into the open selector's path and a name into its "File:"
  // with Return, until the selector has closed.
  std::vector<Step> selector_answer(const std::string& folder, const std::string& name) {
    std::vector<Step> steps = selector_field_typing(selector, &SelectorWindowRecord::path_input, folder);
    steps.push_back({[] { return scanned(); }, 10});
    for (const Step& s : field_typing([] { return &selector()->window; }, [] { return &selector()->name_input; },
                                      name, true))
      steps.push_back(s);
    steps.push_back({[] { return selector() == nullptr; }, 10});
    return steps;
  }

  // The steps that load the three source drawings one by one with "Load item", until the side
  // list shows an item for each.
  std::vector<Step> sources_loading() {
    std::vector<Step> steps;
    for (const auto& [name, bytes] : sources()) {
      for (const Step& s : selector_by(kXsLoadItem, false)) steps.push_back(s);
      for (const Step& s : selector_answer(root_, name)) steps.push_back(s);
      const std::string item = name.substr(0, name.size() - 4);
      steps.push_back({[this, item] { return row_of(item) >= 0; }, 10});
    }
    return steps;
  }

  // The step that clicks the item's row of the side list until it is the current item.
  Step current_made(const std::string& item) {
    return {[this, item, passes = 0]() mutable {
              if (row_of(item) >= 0 && w_->side_row == uint32_t(row_of(item))) return true;
              list_row_click(&w_->window, xsheet_gadget_entry(w_, kXsSideList)->list, row_of(item), &passes);
              return false;
            }, 10};
  }

  // The steps of a plain Save item on the item with that name typed into "File:" in the folder,
  // until the selector has closed.
  std::vector<Step> saving_as(const std::string& item, const std::string& name) {
    std::vector<Step> steps = {current_made(item)};
    for (const Step& s : selector_by(kXsSaveItem, false)) steps.push_back(s);
    for (const Step& s : selector_answer(root_, name)) steps.push_back(s);
    return steps;
  }

  // The steps that answer the write-over question with the button, until the save is over.
  std::vector<Step> write_over_answered(int button) {
    std::vector<Step> steps = message_answer(kTextAskWriteOverFile, button);
    steps.push_back({[this] { return !message_of(kTextAskWriteOverFile) && !item_transfers_busy(w_); }, 10});
    return steps;
  }

  std::vector<Step> selector_cancelling() {
    return {{[this] {
              if (selector()) click_gadget_of(&selector()->window, selector()->cancel.gadget);
              return true;
            }, 5},
            {[] { return selector() == nullptr; }, 10}};
  }

  std::string root_;
};

// Fault: after three drawings were loaded, "Save item" on the second offered the name of a file
// loaded (another item's source drawing), and one press of Save wrote the current item over it.
// The selector offers the current item's own name, on a plain press as on the alternative one.
TEST_F(ItemSaveSelectorProgram, SaveItemOffersNoLoadedFileButTheItemsOwnName) {
  std::vector<Step> steps = xsheet_with_actions("save offers");
  for (const Step& s : sources_loading()) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps, 40000)) << "the drawings were not loaded";
  struct Case {
    const char* item;
    bool alternative;
  };
  for (const Case& c : std::vector<Case>{{"discA", false}, {"discA", true}, {"barC", false}}) {
    SCOPED_TRACE(std::string(c.item) + (c.alternative ? ", Control held" : ", plain press"));
    steps = {current_made(c.item)};
    for (const Step& s : selector_by(kXsSaveItem, c.alternative)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(shown(selector()->name_text), c.item);
    EXPECT_TRUE(run_steps(selector_cancelling()));
  }
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
  EXPECT_TRUE(scene_removed("save offers"));
}

// Once saved, an item's plain press offers its file again, in its folder; the alternative press
// offers its name with the chosen format's extension, and another item offers its own name, never
// the file saved last. A save writes the current item: no other file of the folder changes.
TEST_F(ItemSaveSelectorProgram, AnItemOffersItsOwnFileAndOthersTheirNames) {
  ASSERT_EQ(mkdir((root_ + "/saved").c_str(), 0775), 0);
  std::vector<Step> steps = xsheet_with_actions("own name");
  for (const Step& s : sources_loading()) steps.push_back(s);
  // The first save chooses the format by the typed extension, and the format is kept.
  steps.push_back(current_made("discA"));
  for (const Step& s : selector_by(kXsSaveItem, false)) steps.push_back(s);
  for (const Step& s : selector_answer(root_ + "/saved", "first.tga")) steps.push_back(s);
  steps.push_back({[this] { return file_text(root_ + "/saved/first.tga").size() > 18; }, 10});
  ASSERT_TRUE(run_steps(steps, 40000));
  struct Case {
    const char* item;
    bool alternative;
    const char* folder;
    const char* offered;
  };
  const std::string saved = root_ + "/saved";
  for (const Case& c : std::vector<Case>{{"discA", false, "/saved", "first.tga"},
                                         {"squäre B", false, "/saved", "squäre_B.tga"},
                                         {"discA", true, "/saved", "discA.tga"}}) {
    SCOPED_TRACE(std::string(c.item) + (c.alternative ? ", Control held" : ", plain press"));
    steps = {current_made(c.item)};
    for (const Step& s : selector_by(kXsSaveItem, c.alternative)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps));
    ASSERT_TRUE(wait_idle());
    // A blank becomes '_' in a file name, as in the names of a multiple save.
    EXPECT_EQ(shown(selector()->name_text), c.offered);
    EXPECT_EQ(folder_shown(), root_ + c.folder);
    EXPECT_TRUE(run_steps(selector_cancelling()));
  }
  steps = {current_made("squäre B")};
  for (const Step& s : selector_by(kXsSaveItem, false)) steps.push_back(s);
  steps.push_back(acted([this] { click_gadget_of(&selector()->window, selector()->confirm.gadget); }));
  steps.push_back({[] { return selector() == nullptr; }, 10});
  steps.push_back({[&saved] { return file_text(saved + "/squäre_B.tga").size() > 18; }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  for (const auto& [name, bytes] : sources()) EXPECT_EQ(file_text(root_ + "/" + name), bytes) << name << " changed";
  EXPECT_NE(file_text(saved + "/squäre_B.tga"), file_text(saved + "/first.tga")) << "squäre B was saved as discA";
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
  EXPECT_TRUE(scene_removed("own name"));
}

// Fault: a save under the name of an existing file (another item's source drawing) wrote over it
// without a word. The user is asked first: Cancel writes nothing, Write over writes the item.
TEST_F(ItemSaveSelectorProgram, AnotherFileIsWrittenOverOnlyWhenTheUserSaysSo) {
  std::vector<Step> steps = xsheet_with_actions("write over");
  for (const Step& s : sources_loading()) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps, 40000)) << "the drawings were not loaded";
  const std::string bar = root_ + "/barC.tga", bar_bytes = sources()[0].second;
  steps = saving_as("discA", "barC.tga");
  for (const Step& s : write_over_answered(kCancel)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps)) << "no question before another item's file was written over";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(file_text(bar), bar_bytes) << "a cancelled question wrote the file";
  steps = saving_as("discA", "barC.tga");
  for (const Step& s : write_over_answered(kWriteOver)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_GT(file_text(bar).size(), 18u);
  EXPECT_NE(file_text(bar), bar_bytes) << "Write over left the file as it was";
  const auto drawings = sources();
  for (auto d = drawings.begin() + 1; d != drawings.end(); ++d)
    EXPECT_EQ(file_text(root_ + "/" + d->first), d->second) << d->first << " changed";
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
  EXPECT_TRUE(scene_removed("write over"));
}

// A new file and the item's own file are written without a question; the item's file replaced
// by another program since is not the item's any more and asks.
TEST_F(ItemSaveSelectorProgram, TheItemsOwnFileIsWrittenOverWithoutAQuestion) {
  std::vector<Step> steps = xsheet_with_actions("own file");
  for (const Step& s : sources_loading()) steps.push_back(s);
  const std::string mine = root_ + "/mine.tga";
  for (const Step& s : saving_as("discA", "mine.tga")) steps.push_back(s);
  steps.push_back({[&mine] { return file_text(mine).size() > 18; }, 10});
  ASSERT_TRUE(run_steps(steps, 40000));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(message_of(kTextAskWriteOverFile), nullptr) << "a new file asked";
  const ino_t first = inode_of(mine);
  steps = saving_as("discA", "mine.tga");
  steps.push_back({[&mine, first] { return inode_of(mine) != first; }, 10});
  ASSERT_TRUE(run_steps(steps)) << "the item's own file was not written again";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(message_of(kTextAskWriteOverFile), nullptr) << "the item's own file asked";
  // Another program puts its own file in the place of the item's.
  const std::string theirs = tga_bytes(9, 9, 9);
  std::ofstream(mine + ".new", std::ios::binary) << theirs;
  ASSERT_EQ(rename((mine + ".new").c_str(), mine.c_str()), 0);
  steps = saving_as("discA", "mine.tga");
  for (const Step& s : write_over_answered(kCancel)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps)) << "a file put in the item's place did not ask";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(file_text(mine), theirs);
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
  EXPECT_TRUE(scene_removed("own file"));
}

// Fault: a name typed with a folder in it ("../up.tga", "deeper/down.tga") was saved from the
// program's working folder, not from the folder the selector showed: the typed path was split
// into folder and name, and its folder replaced the one shown. The path leads from the folder
// shown, and the file is written there.
TEST_F(ItemSaveSelectorProgram, ATypedPathLeadsFromTheFolderShown) {
  ASSERT_EQ(mkdir((root_ + "/inner").c_str(), 0775), 0);
  ASSERT_EQ(mkdir((root_ + "/inner/deeper").c_str(), 0775), 0);
  std::vector<Step> steps = xsheet_with_actions("typed path");
  for (const Step& s : sources_loading()) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps, 40000)) << "the drawings were not loaded";
  struct Case {
    const char* typed;
    std::string written;
  };
  for (const Case& c : std::vector<Case>{{"../up.tga", root_ + "/up.tga"},
                                         {"deeper/down.tga", root_ + "/inner/deeper/down.tga"}}) {
    SCOPED_TRACE(c.typed);
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string astray = std::string(cwd) + "/" + c.typed;
    steps = {current_made("discA")};
    for (const Step& s : selector_by(kXsSaveItem, false)) steps.push_back(s);
    for (const Step& s : selector_answer(root_ + "/inner", c.typed)) steps.push_back(s);
    steps.push_back(settled([this, &c] { return !item_transfers_busy(w_) && file_text(c.written).size() > 18; }));
    EXPECT_TRUE(run_steps(steps));
    EXPECT_GT(file_text(c.written).size(), 18u) << "nothing was written to " << c.written;
    EXPECT_NE(access(astray.c_str(), F_OK), 0) << "the file went to " << astray;
    std::remove(astray.c_str());
  }
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
  EXPECT_TRUE(scene_removed("typed path"));
}

// Fault: a save into a folder that is not there ("nodir/x.tga" typed) was told as a write error
// whose result is damaged, where nothing had been written. It is told as a file that cannot be
// opened for writing, and nothing is made.
TEST_F(ItemSaveSelectorProgram, AFileInAMissingFolderIsToldAsNotOpened) {
  std::vector<Step> steps = xsheet_with_actions("missing folder");
  for (const Step& s : sources_loading()) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps, 40000)) << "the drawings were not loaded";
  steps = saving_as("discA", "nodir/x.tga");
  steps.push_back(settled([] { return message_of(kTextNoWrite) || message_of(kTextWriteFailed); }));
  EXPECT_TRUE(run_steps(steps));
  EXPECT_NE(message_of(kTextNoWrite), nullptr) << "the save was not told as not opened";
  EXPECT_EQ(message_of(kTextWriteFailed), nullptr) << "the save was told as a damaged result";
  for (uint32_t text : {kTextNoWrite, kTextWriteFailed}) {
    if (!message_of(text)) continue;
    steps = message_answer(text, 0);
    steps.push_back({[text] { return message_of(text) == nullptr; }, 5});
    EXPECT_TRUE(run_steps(steps));
  }
  EXPECT_NE(access((root_ + "/nodir").c_str(), F_OK), 0) << "the folder was made";
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
  EXPECT_TRUE(scene_removed("missing folder"));
}

}  // namespace
