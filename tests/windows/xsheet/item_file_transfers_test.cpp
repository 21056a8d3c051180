// Items saved to files and loaded back from the x-sheet window: two items chosen in the side
// list and saved through the naming question and the file selector (the files and their list),
// then loaded into another folder through the selector and the load question; a save whose
// writer fails leaves the old file whole and tells the user; the file names a multiple save
// makes; the item a loaded file goes into.
#include "tests/windows/xsheet/xsheet_message_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "files/file_handler.h"
#include "files/file_module.h"
#include "foundation/class_registry.h"
#include "scene/attribute_chain.h"
#include "scene/cell_texts.h"
#include "scene/object_paths.h"
#include "scene/tkd_handler.h"
#include "tests/support/log_capture.h"
#include "windows/file_selector_window.h"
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
    ASSERT_EQ(init_file(), STATUS_OK);
    ASSERT_EQ(shgui_state_start(), STATUS_OK);
    char name[] = "/tmp/item_transfers_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    XsheetMessageFixture::TearDown();
    for (ClassRecord& r : records_) class_unregister(&r);
    shgui_state_end();
    exit_file();
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  void handlers(const std::vector<std::pair<const FileHandler*, const char*>>& list) {
    for (size_t i = 0; i < list.size(); ++i)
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
  void type_text(const std::string& text) {
    const KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L);
    for (char c : text) {
      KeySym sym = c == '/' ? XK_slash : c == '.' ? XK_period : c == '_' ? XK_underscore
                   : c == '-' ? XK_minus : XStringToKeysym(std::string(1, c).c_str());
      const KeyCode code = XKeysymToKeycode(observer_, sym);
      const bool shifted = std::isupper(static_cast<unsigned char>(c)) || c == '_';
      if (shifted) XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
      XTestFakeKeyEvent(observer_, code, True, CurrentTime);
      XTestFakeKeyEvent(observer_, code, False, CurrentTime);
      if (shifted) XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
    }
    XFlush(observer_);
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
      type_text(path);
      key(XK_Return);
      return true;
    }, 10});
    steps.push_back({[this, w] {
      if (!selector(w)) return true;
      key(XK_Return);
      return false;
    }, 10});
  }
  // The steps that choose a range of the side list with the real pointer: a click on the first
  // row, a Shift click on the last.
  void choose_rows(std::vector<Step>& steps, XsheetWindow* w, const char* from, const char* to) {
    auto click_row = [this, w](const char* name, bool shifted) {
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
    };
    steps.push_back({[click_row, from] {
      click_row(from, false);
      return true;
    }, 10});
    steps.push_back({[click_row, to] {
      click_row(to, true);
      return true;
    }, 10});
    steps.push_back({[w, from, to] {
      return w->range_first == row_of(w, from) && w->range_end == row_of(w, to) + 1;
    }, 5});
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

  LogCapture log_;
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
  steps.push_back(focus_step(w));
  // The item buttons are on the Actions page.
  steps.push_back({[this, w] {
    press_item_button(w, kXsTabActions);
    return true;
  }, 10});
  steps.push_back({[w] { return (w->state & kXsheetWindowActionsTab) != 0; }, 5});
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
  steps.push_back({[this, w] {
    press_item_button(w, kXsLoadItem);
    return true;
  }, 5});
  steps.push_back({[w] { return selector(w) != nullptr; }, 20});
  steps.push_back({[this, w] {
    xtest_focus(observer_, selector(w)->window.platform.x_window);
    return true;
  }, 20});
  // Both files chosen together: "Select all" from the file list's menu.
  steps.push_back({[this, w] {
    SelectorWindowRecord* s = selector(w);
    if (!s || s->file_list.row_height <= 0 || list_row_count(&s->file_list) < 2) return false;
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
  steps.push_back({[w] { return selector(w)->selector.file_count == 2; }, 5});
  steps.push_back({[this, w] {
    click_gadget(selector(w)->window.platform.x_window, selector(w)->confirm.gadget);
    return true;
  }, 10});
  steps.push_back({[this] { return answer(kTextAskLoadItems, 1); }, 10});  // Create new
  steps.push_back({[w, tries = 0]() mutable { return !item_transfers_busy(w) || ++tries > 2000; }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(list_text, "walk1.tkd                       = walk1\n"
                       "walk2.tkd                       = walk2\n");
  struct stat st{};
  EXPECT_EQ(stat((folder_ + "/walk1.tkd").c_str(), &st), 0);
  EXPECT_EQ(stat((folder_ + "/walk2.tkd").c_str(), &st), 0);
  EXPECT_EQ(names_in(other), (std::vector<std::string>{"walk1.tkd", "walk2.tkd"}));
  EXPECT_EQ(bytes_of(named(other, "walk1.tkd")), first);
  EXPECT_EQ(bytes_of(named(other, "walk2.tkd")), second);
  // The items saved are untouched.
  EXPECT_EQ(bytes_of(walk1), first);
  EXPECT_EQ(bytes_of(walk2), second);
}

}  // namespace
