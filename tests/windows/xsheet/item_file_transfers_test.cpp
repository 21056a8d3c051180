// Items saved to files and loaded back from the x-sheet window: two items chosen in the side
// list and saved through the naming question and the file selector (the files and their list),
// then loaded into another folder through the selector and the load question; a save whose
// writer fails leaves the old file whole and tells the user; a file of a kind its reader
// refuses is named in the failure message; the file names a multiple save makes; the item a
// loaded file goes into.
#include "tests/windows/xsheet/xsheet_message_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "files/file_handler.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/load_refusal.h"
#include "formats/bmp_handler.h"
#include "scene/tks_handler.h"
#include "foundation/class_registry.h"
#include "scene/attribute_chain.h"
#include "scene/cell_texts.h"
#include "scene/object_paths.h"
#include "scene/tkd_handler.h"
#include "windows/selector/file_selector_window.h"
#include "windows/level/multi_transfers.h"
#include "windows/xsheet/item_commands.h"
#include "windows/xsheet/item_file_transfers.h"
#include "windows/xsheet/shgui_module.h"
#include "windows/xsheet/side_list_items.h"

namespace {

std::string transfer_file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A writer that fails after writing part of its file.
namespace broken_writer {
Status create(FileTransfer*) { return STATUS_OK; }
Status destroy(FileTransfer* t) {
  t->state = nullptr;
  return STATUS_OK;
}
int32_t probe(FileTransfer*) { return 0; }
Status run(FileTransfer* t) {
  if (write(t->file, "half", 4) != 4) return STATUS_IO;
  return STATUS_IO;
}
const FileHandler kHandler = {create, destroy, probe, run, nullptr, make_tag("BRKI"),
                              kFilePicture | kFileWrites | kFileLevelItem | kFileNative, "brk",
                              nullptr, nullptr};
}  // namespace broken_writer

class ItemTransfersTest : public XsheetMessageFixture {
 protected:
  void SetUp() override {
    XsheetMessageFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    char name[] = "/tmp/item_transfers_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    XsheetMessageFixture::TearDown();
    // The program's format lists without the test's handlers.
    for (ClassRecord& r : records_) class_unregister(&r);
    format_menu_build();
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  // The handlers a case saves and loads through: the program's own as it has them, a handler of
  // the test's own (a broken writer, a plain picture format) registered for the case.
  void handlers(const std::vector<std::pair<const FileHandler*, const char*>>& list) {
    for (size_t i = 0; i < list.size(); ++i)
      if (!class_handler_find(list[i].first->tag, kHandlerBase, nullptr))
        ASSERT_EQ(file_handler_register(&records_[i], list[i].first, list[i].second), STATUS_OK);
    format_menu_build();
  }
  ObjectId make(const char* path, uint8_t kind) {
    PathContext context = path_context_root(scene_);
    AttributeRecord* head = object_create_at_path(path, &context, kind, 0);
    return head ? head->size & ~0xFFFu : 0;
  }
  void data_of(ObjectId id, const std::vector<uint8_t>& bytes) {
    AttributeRecord* head = item_of(scene_, id);
    ASSERT_NE(head, nullptr);
    AttributeRecord* r = attribute_add(&head->next, uint32_t(bytes.size()));
    ASSERT_NE(r, nullptr);
    r->tag = 'H';
    std::memcpy(attribute_data(r), bytes.data(), bytes.size());
  }
  // The item's kind and records as bytes.
  std::vector<uint8_t> bytes_of(ObjectId id) {
    std::vector<uint8_t> out;
    AttributeRecord* head = item_of(scene_, id);
    if (!head) return out;
    out.push_back(head->tag);
    for (MemHandle h = head->next; h;) {
      AttributeRecord* r = attribute_record(h);
      out.insert(out.end(), {r->tag, r->subtag});
      out.insert(out.end(), attribute_data(r), attribute_data(r) + r->size);
      h = r->next;
    }
    return out;
  }
  // The object of a name in a folder (0: the root), 0 when none.
  ObjectId named(ObjectId folder, const char* name) {
    PathContext context = path_context_at(scene_, folder);
    ObjectSlot* slot = path_context_find(&context, name);
    return slot ? object_id_of(slot) : 0;
  }
  std::vector<std::string> names_in(ObjectId folder) {
    std::vector<std::string> out;
    ObjectSlot* slot = folder ? object_slot_find(scene_, folder) : nullptr;
    NameNode* n = slot ? slot->children : scene_->root_objects;
    for (; n; n = n->next) out.push_back(n->name);
    return out;
  }
  static uint32_t row_of(XsheetWindow* w, const char* name) {
    uint32_t row = 0;
    for (NameNode* n = w->side_entries; n; n = n->next, ++row)
      if (std::strcmp(n->name, name) == 0) return row;
    return ~0u;
  }
  static SelectorWindowRecord* selector(XsheetWindow* w) {
    FileRequest* r = item_transfers_request(w);
    return r ? selector_window_of(r) : nullptr;
  }
  // Clicks an item button of the window.
  void press_item_button(XsheetWindow* w, uint32_t code) {
    GadgetRecord* g = xsheet_window_gadget(w, code);
    ASSERT_NE(g, nullptr);
    click_gadget(w->window.platform.x_window, *g);
  }
  // The steps that type a path into the open selector's name field and confirm it.
  void choose_path(std::vector<Step>& steps, XsheetWindow* w, const std::string& path) {
    steps.push_back({[w] { return selector(w) != nullptr; }, 20});
    steps.push_back({[this, w] {
      xtest_focus(observer_, selector(w)->window.platform.x_window);
      return true;
    }, 20});
    steps.push_back({[w] { return (selector(w)->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    steps.push_back({[this, w] {
      click_gadget(selector(w)->window.platform.x_window, selector(w)->name_input.gadget);
      return true;
    }, 10});
    steps.push_back({[this, path] {
      key(XK_End);
      for (int i = 0; i < 60; ++i) key(XK_BackSpace);
      type(path);
      key(XK_Return);
      return true;
    }, 10});
    steps.push_back({[this, w] {
      if (!selector(w)) return true;
      key(XK_Return);
      return false;
    }, 10});
  }
  // A click on a row of the side list with the real pointer, Shift held when asked.
  void click_side_row(XsheetWindow* w, const char* name, bool shifted) {
    auto* l = reinterpret_cast<ListGadget*>(xsheet_window_gadget(w, kXsSideList));
    const uint32_t row = row_of(w, name);
    const int32_t y = l->view.y1 + int32_t(row - l->top_row) * l->row_height - l->top_offset + l->row_height / 2;
    xtest_move_to(observer_, w->window.platform.x_window, l->view.x1 + 20, y);
    const KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L);
    if (shifted) XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
    button(true);
    button(false);
    if (shifted) XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
    XFlush(observer_);
  }
  // The steps that choose a range of the side list with the real pointer: a click on the first
  // row, a Shift click on the last.
  void choose_rows(std::vector<Step>& steps, XsheetWindow* w, const char* from, const char* to) {
    steps.push_back({[this, w, from] {
      click_side_row(w, from, false);
      return true;
    }, 10});
    steps.push_back({[this, w, to] {
      click_side_row(w, to, true);
      return true;
    }, 10});
    steps.push_back({[w, from, to] {
      return w->range_first == row_of(w, from) && w->range_end == row_of(w, to) + 1;
    }, 5});
  }
  // The steps that give the window the focus and show its Actions page, where the item
  // buttons are.
  void actions_page(std::vector<Step>& steps, XsheetWindow* w) {
    steps.push_back(focus_step(w));
    steps.push_back({[this, w] {
      press_item_button(w, kXsTabActions);
      return true;
    }, 10});
    steps.push_back({[w] { return (w->state & kXsheetWindowActionsTab) != 0; }, 5});
  }
  // The steps of a multiple save of the window's range with long names into the path.
  void save_range(std::vector<Step>& steps, XsheetWindow* w, const std::string& path) {
    steps.push_back({[this, w] {
      press_item_button(w, kXsSaveItem);
      return true;
    }, 5});
    steps.push_back({[this] { return answer(kTextAskSaveItems, 0); }, 10});
    choose_path(steps, w, path);
    steps.push_back({[w, tries = 0]() mutable { return !item_transfers_busy(w) || ++tries > 2000; }, 5});
  }

  // The steps of a multiple load of every file of the selector's folder (`files` of them), the
  // load question answered with the button `which`, "Leave out repetitions" ticked first.
  void load_all(std::vector<Step>& steps, XsheetWindow* w, size_t files, int which, bool leave_out) {
    steps.push_back({[this, w] {
      press_item_button(w, kXsLoadItem);
      return true;
    }, 5});
    steps.push_back({[w] { return selector(w) != nullptr; }, 20});
    steps.push_back({[this, w] {
      xtest_focus(observer_, selector(w)->window.platform.x_window);
      return true;
    }, 20});
    // Every file chosen together: "Select all" from the file list's menu.
    steps.push_back({[this, w, files] {
      SelectorWindowRecord* s = selector(w);
      if (!s || s->file_list.row_height <= 0 || size_t(list_row_count(&s->file_list)) < files) return false;
      const Rect& r = s->file_list.gadget.box.rect;
      xtest_move_to(observer_, s->window.platform.x_window, (r.x1 + r.x2) / 2, r.y1 + s->file_list.row_height / 2);
      button(true, 3);
      return true;
    }, 5});
    steps.push_back({[this, w] {
      SelectorWindowRecord* s = selector(w);
      if (!(s->popup.button_flags & BUTTON_POPUP_OPEN)) return false;
      int px, py;
      popup_entry_centre(s->popup, 3, &px, &py);
      xtest_move_to(observer_, s->window.platform.x_window, px, py);
      return true;
    }, 10});
    steps.push_back({[this] {
      button(false, 3);
      return true;
    }, 10});
    steps.push_back({[w, files] { return size_t(selector(w)->selector.file_count) == files; }, 5});
    steps.push_back({[this, w] {
      click_gadget(selector(w)->window.platform.x_window, selector(w)->confirm.gadget);
      return true;
    }, 10});
    if (leave_out) {
      steps.push_back({[this] {
        MessageWindow* q = open_message(kTextAskLoadItems);
        if (!q || !q->built) return false;
        click_gadget(q->window.platform.x_window, q->remember_box.gadget);
        return true;
      }, 10});
    }
    steps.push_back({[this, which] { return answer(kTextAskLoadItems, which); }, 10});
    steps.push_back({[w, tries = 0]() mutable { return !item_transfers_busy(w) || ++tries > 2000; }, 5});
  }

  std::string folder_;
  ClassRecord records_[2]{};
};

// Two items chosen in the side list are saved with long names: one file each, named after the
// item with the format's extension, and the list file pairing them; loaded back into another
// folder as new items they hold the same bytes.
TEST_F(ItemTransfersTest, TwoItemsSavedAndLoadedBackIntoAnotherFolder) {
  handlers({{tkd_file_handler(), "Item data"}});
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId walk1 = make("walk1", 'P');
  const ObjectId walk2 = make("walk2", 'P');
  const ObjectId other = make("other", 'D');
  data_of(walk1, {1, 2, 3, 4});
  data_of(walk2, {5, 6, 7});
  const std::vector<uint8_t> first = bytes_of(walk1), second = bytes_of(walk2);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  side_list_reload(w);
  std::vector<Step> steps;
  actions_page(steps, w);
  choose_rows(steps, w, "walk1", "walk2");
  save_range(steps, w, folder_ + "/list.tkd");
  std::string list_text;
  steps.push_back({[&] {
    list_text = transfer_file_text(folder_ + "/list.tkd");
    unlink((folder_ + "/list.tkd").c_str());
    // Into the folder "other": the side list steps into it.
    w->range_first = w->range_end = 0;
    w->side_row = row_of(w, "other");
    return side_list_enter_folder(w);
  }, 5});
  load_all(steps, w, 2, 1, false);  // Create new
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(list_text, "walk1.tkd                       = walk1\n"
                       "walk2.tkd                       = walk2\n");
  struct stat st{};
  EXPECT_EQ(stat((folder_ + "/walk1.tkd").c_str(), &st), 0);
  EXPECT_EQ(stat((folder_ + "/walk2.tkd").c_str(), &st), 0);
  // Loaded back they take the items' own names: the extension of the format that read them goes.
  EXPECT_EQ(names_in(other), (std::vector<std::string>{"walk1", "walk2"}));
  EXPECT_EQ(bytes_of(named(other, "walk1")), first);
  EXPECT_EQ(bytes_of(named(other, "walk2")), second);
  // The items saved are untouched.
  EXPECT_EQ(bytes_of(walk1), first);
  EXPECT_EQ(bytes_of(walk2), second);
}

// A file name clashes with an earlier one of the same save when the earlier matches it up to
// its own end (an earlier '.' matching anything): "abc" after "ab.tkd" and "walk2a" after
// "walk2.tkd" take "_1"; "walk2" after "abc_1.tkd" does not clash.
TEST_F(ItemTransfersTest, AMultipleSaveCountsANameAnEarlierFileNameBeginsWith) {
  handlers({{tkd_file_handler(), "Item data"}});
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  for (const char* name : {"ab", "abc", "walk2", "walk2a"}) data_of(make(name, 'P'), {1});
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  side_list_reload(w);
  std::vector<Step> steps;
  actions_page(steps, w);
  choose_rows(steps, w, "ab", "walk2a");
  save_range(steps, w, folder_ + "/list.tkd");
  std::string list_text;
  steps.push_back({[&] {
    list_text = transfer_file_text(folder_ + "/list.tkd");
    return true;
  }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(list_text, "ab.tkd                          = ab\n"
                       "abc_1.tkd                       = abc\n"
                       "walk2.tkd                       = walk2\n"
                       "walk2a_1.tkd                    = walk2a\n");
}

// With "Leave out repetitions" a file equal to the one loaded just before it adds nothing; the
// same content after another file is loaded again. Four items saved, two of them equal to the
// first, come back as three.
TEST_F(ItemTransfersTest, LeavingOutRepetitionsSkipsOnlyAFileEqualToTheOneBefore) {
  handlers({{tkd_file_handler(), "Item data"}});
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId other = make("other", 'D');
  const char* names[] = {"a", "b", "c", "d"};
  const std::vector<std::vector<uint8_t>> data = {{1, 2}, {1, 2}, {3}, {1, 2}};
  for (int i = 0; i < 4; ++i) data_of(make(names[i], 'P'), data[size_t(i)]);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  side_list_reload(w);
  std::vector<Step> steps;
  steps.push_back(focus_step(w));
  steps.push_back({[this, w] {
    press_item_button(w, kXsTabActions);
    return true;
  }, 10});
  choose_rows(steps, w, "a", "d");
  save_range(steps, w, folder_ + "/list.tkd");
  steps.push_back({[&] {
    unlink((folder_ + "/list.tkd").c_str());
    w->side_row = row_of(w, "other");
    return side_list_enter_folder(w);
  }, 5});
  load_all(steps, w, 4, 1, true);  // Create new, leaving out repetitions
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(names_in(other), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(bytes_of(named(other, "d")), bytes_of(named(0, "a")));
  EXPECT_EQ(bytes_of(named(other, "c")), bytes_of(named(0, "c")));
}

// A save whose writer fails leaves the file it would have replaced byte for byte, leaves no
// partial file beside it, and tells the user which file failed. The list file of DOS names pads
// each name to 13 characters.
TEST_F(ItemTransfersTest, AFailedSaveLeavesTheOldFileWholeAndTellsTheUser) {
  handlers({{&broken_writer::kHandler, "Broken"}});
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  data_of(make("walk1", 'P'), {1, 2, 3});
  data_of(make("walk2", 'P'), {4});
  {
    std::ofstream old(folder_ + "/WALK1.brk", std::ios::binary);
    old << "the old picture";
  }
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  side_list_reload(w);
  std::vector<Step> steps;
  steps.push_back(focus_step(w));
  steps.push_back({[this, w] {
    press_item_button(w, kXsTabActions);
    return true;
  }, 10});
  choose_rows(steps, w, "walk1", "walk2");
  steps.push_back({[this, w] {
    press_item_button(w, kXsSaveItem);
    return true;
  }, 5});
  steps.push_back({[this] { return answer(kTextAskSaveItems, 1); }, 10});  // DOS names
  choose_path(steps, w, folder_ + "/list.brk");
  steps.push_back({[w] { return !item_transfers_busy(w); }, 5});
  bool told = false;
  steps.push_back({[&] {
    told = open_message(kTextWriteFailed) != nullptr;
    return told;
  }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(told);
  EXPECT_EQ(transfer_file_text(folder_ + "/WALK1.brk"), "the old picture");
  EXPECT_EQ(transfer_file_text(folder_ + "/list.brk"), "WALK1.brk    = walk1\nWALK2.brk    = walk2\n");
  std::vector<std::string> left;
  if (DIR* dir = opendir(folder_.c_str())) {
    while (const dirent* e = readdir(dir))
      if (e->d_name[0] != '.') left.push_back(e->d_name);
    closedir(dir);
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"WALK1.brk", "list.brk"}));
}

// "Don't ask this again" ticked on the naming question keeps the answer: the next multiple save
// asks nothing and names its files the same way (DOS names, padded to 13 before "= ").
TEST_F(ItemTransfersTest, DontAskAgainKeepsTheNamingForTheNextSave) {
  handlers({{tkd_file_handler(), "Item data"}});
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  data_of(make("walk1", 'P'), {1, 2});
  data_of(make("walk2", 'P'), {3});
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  side_list_reload(w);
  std::vector<Step> steps;
  steps.push_back(focus_step(w));
  steps.push_back({[this, w] {
    press_item_button(w, kXsTabActions);
    return true;
  }, 10});
  for (const char* list : {"first.tkd", "second.tkd"}) {
    choose_rows(steps, w, "walk1", "walk2");
    steps.push_back({[this, w] {
      press_item_button(w, kXsSaveItem);
      return true;
    }, 5});
    if (list == std::string("first.tkd")) {
      steps.push_back({[this] {
        MessageWindow* q = open_message(kTextAskSaveItems);
        if (!q || !q->built) return false;
        click_gadget(q->window.platform.x_window, q->remember_box.gadget);
        return true;
      }, 10});
      steps.push_back({[this] { return answer(kTextAskSaveItems, 1); }, 10});  // DOS names
    } else {
      steps.push_back({[this, w] {
        EXPECT_EQ(open_message(kTextAskSaveItems), nullptr) << "the kept answer asks nothing";
        return selector(w) != nullptr;
      }, 20});
    }
    choose_path(steps, w, folder_ + "/" + list);
    steps.push_back({[w, tries = 0]() mutable { return !item_transfers_busy(w) || ++tries > 2000; }, 5});
  }
  EXPECT_TRUE(run_steps(steps));
  const std::string dos = "WALK1.tkd    = walk1\nWALK2.tkd    = walk2\n";
  EXPECT_EQ(transfer_file_text(folder_ + "/first.tkd"), dos);
  EXPECT_EQ(transfer_file_text(folder_ + "/second.tkd"), dos);
  file_state()->answers = 0;
}

// Load item on a scene that a file transfer is still reading or writing refuses, telling the
// user; nothing opens until the transfer is done.
TEST_F(ItemTransfersTest, LoadItemOnABusySceneRefuses) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  side_list_reload(w);
  x->scene->handler_use_count = 1;
  std::vector<Step> steps;
  steps.push_back(focus_step(w));
  steps.push_back({[this, w] {
    press_item_button(w, kXsTabActions);
    return true;
  }, 10});
  steps.push_back({[this, w] {
    press_item_button(w, kXsLoadItem);
    return true;
  }, 5});
  bool told = false, selector_opened = false;
  steps.push_back({[&] {
    told = open_message(kTksTextModifyFailed) != nullptr;
    selector_opened = selector(w) != nullptr;
    return told;
  }, 5});
  EXPECT_TRUE(run_steps(steps));
  x->scene->handler_use_count = 0;
  EXPECT_TRUE(told);
  EXPECT_FALSE(selector_opened);
}

// The item file request offers a picture at its own size: both sides with square pixels, else
// only the side its aspect keeps; the same picture again keeps the size word of its last save,
// another picture its own. A sound offers its rate with the rate group shown.
TEST_F(ItemTransfersTest, TheRequestOffersThePicturesSizeAndTheSoundsRate) {
  handlers({{tkd_file_handler(), "Item data"}});
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  struct Case {
    uint16_t w, h, a;
    int32_t size_word;
  };
  const Case cases[] = {
      {640, 480, 37449, int32_t(640u << 16 | 480)},  // square pixels
      {720, 576, 37449, 576},                        // wider than its pixels: the height stands
      {720, 576, 30000, int32_t(720u << 16)},        // narrower: the width stands
      {720, 576, 0, int32_t(720u << 16 | 576)},      // no aspect: the pixels' own
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "pic" + std::to_string(n++);
    const ObjectId id = make(name.c_str(), 'P');
    data_of(id, {uint8_t(c.w >> 8), uint8_t(c.w), uint8_t(c.h >> 8), uint8_t(c.h), uint8_t(c.a >> 8),
                 uint8_t(c.a), 0, 0});
    FileRequest r{};
    file_request_init(&r);
    EXPECT_EQ(item_file_request_setup(&r, item_of(scene_, id)), 0) << name;
    EXPECT_EQ(r.size_word, c.size_word) << name;
    EXPECT_EQ(r.frame_width, c.w) << name;
    EXPECT_EQ(r.frame_height, c.h) << name;
    EXPECT_EQ(r.option_word & 0x10, 0x10u) << name;
  }
  // The last picture again: the size word its save chose stands.
  shgui_state()->item_size_words[0] = int32_t(360u << 16 | 288);
  const ObjectId last = make("again", 'P');
  data_of(last, {2, 208, 2, 64, 0, 0, 0, 0});  // 720 x 576, aspect 0 as the last case
  FileRequest again{};
  file_request_init(&again);
  ASSERT_EQ(item_file_request_setup(&again, item_of(scene_, last)), 0);
  EXPECT_EQ(again.size_word, int32_t(360u << 16 | 288));
  const ObjectId sound = make("voice", 'S');
  data_of(sound, {0, 0, 0xAC, 0x44, 0, 0, 0xAC, 0x44, 0, 0, 0, 0, 16, 0, 0, 0});
  FileRequest s{};
  file_request_init(&s);
  ASSERT_EQ(item_file_request_setup(&s, item_of(scene_, sound)), 1);
  EXPECT_EQ(uint32_t(s.frame_width) << 16 | s.frame_height, 44100u);
  EXPECT_EQ(s.size_word, 44100) << "the selector's \"Original\" rate";
  EXPECT_TRUE(s.flags & 0x20);
}

// The item a loaded file goes into, by mode: a taken name counts on past "_9" and never empties
// an item that holds data, an empty item is filled, a write over takes the item of the file's
// name but never a folder, a target gives its own name; leading '_' become '.'.
TEST_F(ItemTransfersTest, TheItemALoadedFileGoesInto) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId full = make("full", 'P');
  data_of(full, {7});
  const ObjectId empty = make("empty", 0);
  make("dir", 'D');
  const ObjectId target = make("target", 'P');
  data_of(target, {8});
  const ObjectId crowd = make("crowd", 'P');
  for (int i = 0; i <= 9; ++i) {
    const std::string n = i ? "crowd_" + std::to_string(i) : "crowd";
    if (i) data_of(make(n.c_str(), 'P'), {uint8_t(i)});
  }
  data_of(crowd, {0});
  const std::vector<uint8_t> crowd9 = bytes_of(named(0, "crowd_9"));
  struct Case {
    const char* file;
    ObjectId id;
    int32_t mode;
    const char* made;  // null: refused
    ObjectId same;     // the object that must be reused, 0 for a new one
  } cases[] = {
      {"/in/full.tkd", 0, kLoadNameNew, nullptr, 0},
      {"/in/full", 0, kLoadNameNew, "full_1", 0},
      {"/in/empty", 0, kLoadNameNew, "empty", empty},
      {"/in/dir", 0, kLoadNameNew, "dir_1", 0},
      {"/in/empty", 0, kLoadNameFree, "empty_1", 0},
      {"/in/full", 0, kLoadNameOver, "full", full},
      {"/in/dir", 0, kLoadNameOver, "dir_1", 0},  // over the item made above, never the folder
      {"c:\\x\\crowd", 0, kLoadNameNew, "crowd_10", 0},
      {"/in/__hidden", 0, kLoadNameNew, "..hidden", 0},
      {"/in/whatever", target, kLoadNameTarget, "target", target},
  };
  for (const Case& c : cases) {
    if (!c.made) continue;
    PathContext context = path_context_root(scene_);
    AttributeRecord* head = item_name_for_load(nullptr, c.file, c.id, &context, 'P', c.mode);
    ASSERT_NE(head, nullptr) << c.file;
    const ObjectId id = head->size & ~0xFFFu;
    EXPECT_EQ(id, named(0, c.made)) << c.file;
    if (c.same) EXPECT_EQ(id, c.same) << c.file;
  }
  // Counting on past "_9" left every crowd item as it was.
  EXPECT_EQ(bytes_of(named(0, "crowd_9")), crowd9);
  // A name with no room left for a counter is refused rather than emptying the item.
  const std::string longest(499, 'z');
  const ObjectId z = make(longest.c_str(), 'P');
  ASSERT_NE(z, 0u);
  data_of(z, {5});
  PathContext context = path_context_root(scene_);
  EXPECT_EQ(item_name_for_load(nullptr, ("/in/" + longest).c_str(), 0, &context, 'P', kLoadNameNew), nullptr);
  EXPECT_EQ(bytes_of(z), (std::vector<uint8_t>{'P', 'H', 0, 5}));
}

// One item saved through "Item to file" and loaded back: loaded on an empty item the file fills
// it; loaded on an item that holds data it makes a new item by the file's name and leaves the
// selected one as it was.
TEST_F(ItemTransfersTest, OneItemSavedAndLoadedOnAnEmptyAndAFullItem) {
  handlers({{tkd_file_handler(), "Item data"}});
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId walk = make("walk", 'P');
  data_of(walk, {4, 5, 6});
  const ObjectId blank = make("blank", 0);
  const std::vector<uint8_t> saved = bytes_of(walk);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  side_list_reload(w);
  std::vector<Step> steps;
  steps.push_back(focus_step(w));
  steps.push_back({[this, w] {
    press_item_button(w, kXsTabActions);
    return true;
  }, 10});
  for (const char* row : {"walk", "blank", "walk"}) {
    const bool save = steps.size() == 2;
    steps.push_back({[this, w, row] {
      click_side_row(w, row, false);
      return true;
    }, 10});
    steps.push_back({[w, row] { return w->side_row == row_of(w, row); }, 5});
    steps.push_back({[this, w, save] {
      press_item_button(w, save ? kXsSaveItem : kXsLoadItem);
      return true;
    }, 5});
    choose_path(steps, w, folder_ + "/one.tkd");
    steps.push_back({[w] { return !item_transfers_busy(w); }, 5});
  }
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(bytes_of(blank), saved);
  EXPECT_EQ(bytes_of(walk), saved);
  // The new item is named after the file without the extension of the format that read it.
  EXPECT_EQ(bytes_of(named(0, "one")), saved);
  EXPECT_EQ(names_in(0), (std::vector<std::string>{"blank", "one", "walk"}));
}

// A 16-bit BMP, as ffmpeg writes it, loaded into an empty item through "Item from file": the
// BMP reader refuses it, and the message the user gets names the file and the kind; the item
// stays empty.
TEST_F(ItemTransfersTest, ARefusedFileIsNamedInTheFailureMessage) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg missing";
  const std::string bmp = folder_ + "/sixteen.bmp";
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=8x4 -frames:v 1 "
                         "-pix_fmt rgb555le '" + bmp + "'").c_str()),
            0);
  handlers({{&kBmpHandler, "BMP"}});
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId blank = make("blank", 0);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  side_list_reload(w);
  std::vector<Step> steps;
  steps.push_back(focus_step(w));
  steps.push_back({[this, w] {
    press_item_button(w, kXsTabActions);
    return true;
  }, 10});
  steps.push_back({[this, w] {
    click_side_row(w, "blank", false);
    return true;
  }, 10});
  steps.push_back({[w] { return w->side_row == row_of(w, "blank"); }, 5});
  steps.push_back({[this, w] {
    press_item_button(w, kXsLoadItem);
    return true;
  }, 5});
  choose_path(steps, w, bmp);
  std::string shown;
  steps.push_back({[&] {
    MessageWindow* m = open_message(kTextLoadRefused);
    if (!m || !m->built) return false;
    shown = m->text;
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(shown.rfind("Failed to load file ", 0), 0u) << shown;
  EXPECT_NE(shown.find(bmp), std::string::npos) << shown;
  EXPECT_NE(shown.find(". 16-bit BMP files are not read."), std::string::npos) << shown;
  EXPECT_EQ(bytes_of(blank), std::vector<uint8_t>{0}) << "the item stays empty";
}

// "Item from file" opens its selector on the row of the file list chosen the last time, and
// shows "Filter names" over the item loaders' extensions, ticked again as it was left.
TEST_F(ItemTransfersTest, TheLoadSelectorReopensWhereTheLastChoiceWas) {
  // The name filter starts off, whatever a selector closed before (this case run before) left.
  file_state()->name_filters = 0;
  handlers({{tkd_file_handler(), "Item data"}});
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  data_of(make("walk1", 'P'), {1});
  data_of(make("walk2", 'P'), {2});
  data_of(make("walk3", 'P'), {3});
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  side_list_reload(w);
  std::vector<Step> steps;
  steps.push_back(focus_step(w));
  steps.push_back({[this, w] {
    press_item_button(w, kXsTabActions);
    return true;
  }, 10});
  choose_rows(steps, w, "walk1", "walk3");
  save_range(steps, w, folder_ + "/list.tkd");
  steps.push_back({[&] {
    unlink((folder_ + "/list.tkd").c_str());
    w->range_first = w->range_end = 0;
    return true;
  }, 5});
  const auto open_load = [&] {
    steps.push_back({[this, w] {
      press_item_button(w, kXsLoadItem);
      return true;
    }, 5});
    steps.push_back({[w] { return selector(w) != nullptr; }, 20});
    steps.push_back({[this, w] {
      xtest_focus(observer_, selector(w)->window.platform.x_window);
      return true;
    }, 20});
    steps.push_back({[w] {
      SelectorWindowRecord* s = selector(w);
      return (s->window.flags & WINDOW_ACTIVE) && s->file_list.row_height > 0 &&
             list_row_count(&s->file_list) == 3;
    }, 5});
  };
  int32_t first_cursor = -1, second_cursor = -1;
  bool filter_shown = false, filter_kept = false;
  open_load();
  // The third file clicked, "Filter names" ticked, and the choice confirmed.
  steps.push_back({[&] {
    SelectorWindowRecord* s = selector(w);
    first_cursor = s->lists.files.cursor;
    filter_shown = (s->filter_box.gadget.flags & GADGET_ACTIVE) != 0;
    const ListGadget& l = s->file_list;
    const int32_t y = l.view.y1 + (2 - int32_t(l.top_row)) * l.row_height - l.top_offset + l.row_height / 2;
    xtest_move_to(observer_, s->window.platform.x_window, l.view.x1 + 20, y);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[w] { return selector(w)->lists.files.cursor == 2; }, 5});
  steps.push_back({[this, w] {
    click_gadget(selector(w)->window.platform.x_window, selector(w)->filter_box.gadget);
    return true;
  }, 10});
  steps.push_back(handled());
  steps.push_back({[this, w] {
    click_gadget(selector(w)->window.platform.x_window, selector(w)->confirm.gadget);
    return true;
  }, 10});
  steps.push_back({[w] { return selector(w) == nullptr && !item_transfers_busy(w); }, 5});
  open_load();
  steps.push_back({[&] {
    SelectorWindowRecord* s = selector(w);
    second_cursor = s->lists.files.cursor;
    filter_kept = (s->selector.flags & kSelectorFilterOn) != 0;
    click_gadget(s->window.platform.x_window, s->cancel.gadget);
    return true;
  }, 10});
  steps.push_back({[w] { return selector(w) == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(first_cursor, 0) << "a first selector starts at the top";
  EXPECT_EQ(second_cursor, 2) << "the next one on the row chosen";
  EXPECT_TRUE(filter_shown) << "the item loaders' extensions give the name filter";
  EXPECT_TRUE(filter_kept);
  EXPECT_NE(named(0, "walk3_1"), 0u) << "the third file was loaded";
}

// File names of a multiple save: long names of at most 26 characters, DOS names of 8 in upper
// case; a name that clashes with an earlier one (ignoring case, an earlier '.' matching the
// rest) takes "_1", or "1" when near the limit, or its last place becomes the counter.
TEST(ItemSaveNames, CountersByTheRoomLeft) {
  const std::string n24(24, 'n'), n25(25, 'n'), n26(26, 'n'), n30(30, 'n');
  const struct {
    int32_t mode;
    std::vector<std::string> items;
    std::vector<std::string> files;
  } cases[] = {
      {kNamingLong, {"Walk", "walk", "WALK"}, {"Walk", "walk_1", "WALK_2"}},
      {kNamingLong, {n24, n24}, {n24, n24 + "1"}},
      {kNamingLong, {n25, n25}, {n25, n25 + "1"}},
      {kNamingLong, {n30, n26}, {n26, n25 + "1"}},
      {kNamingDos, {"abcdefghi", "abcdefghx", "abcdefgh"}, {"ABCDEFGH", "ABCDEFG1", "ABCDEFG2"}},
      {kNamingDos, {"a.b", "a b"}, {"A_B", "A_B_1"}},
  };
  for (const auto& c : cases) {
    const MultiSaveNaming naming{c.mode, false, nullptr, c.mode == kNamingDos ? 8 : 26};
    std::vector<std::string> made;
    for (const std::string& item : c.items) {
      std::vector<const char*> earlier;
      for (const std::string& m : made) earlier.push_back(m.c_str());
      char out[kMultiNameSlot];
      ASSERT_EQ(multi_save_name(item.c_str(), naming, earlier.data(), uint32_t(earlier.size()), out), STATUS_OK)
          << item;
      made.push_back(out);
    }
    EXPECT_EQ(made, c.files) << c.items.front();
  }
  // No item file takes the list file's name: an earlier name with an extension clashes too.
  const MultiSaveNaming naming{kNamingLong, false, nullptr, 26};
  const char* list[] = {"list.tkd"};
  char out[kMultiNameSlot];
  ASSERT_EQ(multi_save_name("LIST", naming, list, 1, out), STATUS_OK);
  EXPECT_STREQ(out, "LIST_1");
}

}  // namespace
