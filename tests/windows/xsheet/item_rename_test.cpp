// Renaming the selected items after the "Item:" text: the names a table of texts and selections
// gives, the refusals, and the question asked when a new name is held by another item (Cancel
// leaves every item byte for byte; going on deletes that item and its cells show the renamed one).
#include "tests/windows/xsheet/xsheet_message_fixture.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "scene/object_paths.h"
#include "windows/xsheet/cell_operations.h"
#include "windows/xsheet/item_commands.h"
#include "windows/xsheet/item_rename.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class ItemRenameTest : public XsheetMessageFixture {
 protected:
  ObjectId make_item(const char* path, uint8_t kind = 'P') {
    PathContext context = path_context_root(scene_);
    AttributeRecord* head = object_create_at_path(path, &context, kind, 0);
    return head ? head->size & ~0xFFFu : 0;
  }
  XsheetWindow* open_window(XsheetRecord* x) {
    XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
    if (w) side_list_reload(w);
    return w;
  }
  std::string name_of_item(ObjectId id) {
    ObjectSlot* slot = object_slot_find(scene_, id);
    return slot ? std::string(slot->node.name) : std::string("<gone>");
  }
  // Every root item: its name, id, head fields and the bytes of its records.
  std::map<std::string, std::vector<uint8_t>> snapshot() {
    std::map<std::string, std::vector<uint8_t>> out;
    PathContext root = path_context_root(scene_);
    for (NameNode* n = *root.list_head; n; n = n->next) {
      ObjectSlot* slot = object_slot_of(n);
      AttributeRecord* head = object_head(slot);
      std::vector<uint8_t>& bytes = out[n->name];
      const uint8_t* h = reinterpret_cast<const uint8_t*>(head);
      bytes.assign(h, h + 12);
      for (MemHandle m = head->next; m;) {
        AttributeRecord* r = attribute_record(m);
        bytes.insert(bytes.end(), {r->tag, r->subtag, r->flags});
        bytes.insert(bytes.end(), attribute_data(r), attribute_data(r) + r->size);
        m = r->next;
      }
    }
    return out;
  }
  void give_data(ObjectId id, std::vector<uint8_t> data) {
    AttributeRecord* head = item_of(scene_, id);
    ASSERT_NE(head, nullptr);
    AttributeRecord* r = attribute_add(&head->next, uint32_t(data.size()));
    ASSERT_NE(r, nullptr);
    r->tag = 'H';
    std::memcpy(attribute_data(r), data.data(), data.size());
  }
  void set_advance(XsheetWindow* w, int32_t advance) {
    XsheetGadget* g = xsheet_gadget_entry(w, kXsAdvanceValue);
    g->number.magnitude = uint32_t(advance < 0 ? -advance : advance);
    g->number.negative = advance < 0;
  }
  static uint64_t input_errors(XsheetWindow* w) {
    return xsheet_gadget_entry(w, kXsItem)->input.input_flags & kItemInputErrors;
  }
};

// The new names of the selected items (all root items, in list order) for each command and
// text; items keep their ids.
TEST_F(ItemRenameTest, RenameAndRenumberTable) {
  struct Case {
    const char* what;
    std::vector<const char*> names;
    uint32_t word;
    int32_t advance;
    const char* text;
    std::vector<const char*> renamed;  // by original item
  } cases[] = {
      {"renumber onto overlapping numbers", {"A1", "A2", "A3"}, 0x40B0, 1, "A2", {"A2", "A3", "A4"}},
      {"renumber to another prefix", {"A1", "A2", "A3"}, 0x40B0, 1, "B2", {"B2", "B3", "B4"}},
      {"keep numbering keeps the gaps", {"A1", "A3", "A7"}, 0x4030, 1, "B10", {"B10", "B12", "B16"}},
      {"keep numbering forwards", {"A5", "A6"}, 0x4030, 1, "B1", {"B1", "B2"}},
      {"a single item takes the text", {"A7"}, 0x4030, 1, "B", {"B"}},
      {"renumber downwards pads", {"1", "2", "3"}, 0x40B0, -1, "10", {"10", "09", "08"}},
      {"renumber by two", {"x1", "x2"}, 0x40B0, 2, "y5", {"y5", "y7"}},
      {"keep numbering, same numbers", {"walk1", "walk2"}, 0x4030, 1, "run1", {"run1", "run2"}},
      {"keep numbering with a suffix", {"a1b", "a4b"}, 0x4030, 1, "c1b", {"c1b", "c4b"}},
      {"offset numbering upwards", {"a1", "a2"}, 0x41B0, 1, "+2", {"a3", "a4"}},
      {"offset numbering downwards", {"a3", "a4"}, 0x41B0, 1, "-2", {"a1", "a2"}},
      {"dot prefix", {"a1", "b2"}, 0x4130, 1, "", {".a1", ".b2"}},
  };
  for (const Case& c : cases) {
    scene_drop();
    XsheetRecord* x = new_xsheet(1);
    ASSERT_NE(x, nullptr);
    std::vector<ObjectId> ids;
    for (const char* n : c.names) ids.push_back(make_item(n));
    XsheetWindow* w = open_window(x);
    ASSERT_NE(w, nullptr);
    set_advance(w, c.advance);
    w->range_first = 0;
    w->range_end = uint32_t(ids.size());
    if (ids.size() == 1) {
      w->range_end = 0;
      w->side_row = 0;
    }
    std::strcpy(w->item_text, c.text);
    item_command_run(w, c.word);
    EXPECT_EQ(open_message(kTextRenameOverExisting), nullptr) << c.what << ": nothing outside is replaced";
    for (size_t i = 0; i < ids.size(); ++i)
      EXPECT_EQ(name_of_item(ids[i]), c.renamed[i]) << c.what << ": item " << c.names[i];
    EXPECT_EQ(input_errors(w), 0u) << c.what;
    xsheet_window_close(w, 0);
  }
}

// An error already on "Item:" renames nothing (14); a folder path alone is refused with the empty
// name bit (1004); a folder part that names no folder is refused with the refused bit.
TEST_F(ItemRenameTest, RefusalsChangeNothing) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  make_item("chars", 'D');
  const ObjectId a = make_item("a1");
  XsheetWindow* w = open_window(x);
  ASSERT_NE(w, nullptr);
  const auto before = snapshot();
  std::strcpy(w->item_text, "b1");
  xsheet_gadget_entry(w, kXsItem)->input.input_flags |= kItemInputBadNumber;
  EXPECT_EQ(items_rename(w, a, 1, 0), kRenameInputError);
  EXPECT_EQ(snapshot(), before);
  item_input_errors_clear(w);
  std::strcpy(w->item_text, "chars/");
  EXPECT_EQ(items_rename(w, a, 1, 0), kRenameFolderAlone);
  EXPECT_EQ(input_errors(w), uint64_t(kItemInputEmpty));
  EXPECT_EQ(snapshot(), before);
  item_input_errors_clear(w);
  for (const char* text : {"props/b1", "a1/b1"}) {
    item_input_errors_clear(w);
    std::strcpy(w->item_text, text);
    EXPECT_EQ(items_rename(w, a, 1, 0), STATUS_OK) << text;
    EXPECT_EQ(input_errors(w), uint64_t(kItemInputRefused)) << text;
    EXPECT_EQ(snapshot(), before) << text;
  }
  EXPECT_EQ(items_rename(w, 0, 1, 0), STATUS_OK) << "no first entry";
  EXPECT_EQ(items_rename(w, a, 0, 0), STATUS_OK) << "no entries";
}

// A folder part in the text moves the items into that folder under the walked names, keeping
// their ids (cells that show them show them there); "/" in front names the top folder again, and
// a folder is never moved into itself.
TEST_F(ItemRenameTest, AFolderPartMovesTheItemsIntoThatFolder) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId chars = make_item("chars", 'D');
  const ObjectId a1 = make_item("a1"), a2 = make_item("a2");
  XsheetWindow* w = open_window(x);
  ASSERT_NE(w, nullptr);
  auto path_of = [&](ObjectId id) {
    ObjectSlot* slot = object_slot_find(scene_, id);
    if (!slot) return std::string("<gone>");
    PathContext root = path_context_root(scene_);
    char path[kPathTextSize] = {};
    if (object_path_build(&root, slot, path) != STATUS_OK) return std::string("<no path>");
    return std::string(path);
  };
  auto first_selected = [&]() -> ObjectId {
    for (NameNode* e = w->side_entries; e; e = e->next) {
      if (object_id_of(object_slot_of(e)) == a1) return a1;
    }
    return 0;
  };
  ASSERT_EQ(first_selected(), a1);
  std::strcpy(w->item_text, "chars/b1");
  EXPECT_EQ(items_rename(w, a1, 2, 0), STATUS_OK);
  EXPECT_EQ(input_errors(w), 0u);
  EXPECT_EQ(path_of(a1), path_of(chars) + "/b1");
  EXPECT_EQ(path_of(a2), path_of(chars) + "/b2");
  EXPECT_EQ(std::string(w->item_text), "chars/b1") << "the walk ran backwards and ends on the first item";
  EXPECT_EQ(object_container(object_slot_find(scene_, a1), scene_), object_slot_find(scene_, chars));
  PathContext inside = path_context_root(scene_);
  path_context_enter(object_slot_find(scene_, chars), &inside);
  EXPECT_EQ(path_context_find(&inside, "b2"), object_slot_find(scene_, a2));
  PathContext root = path_context_root(scene_);
  EXPECT_EQ(path_context_find(&root, "a1"), nullptr) << "the top folder no longer lists it";
  // Back to the top folder from inside "chars".
  std::strcpy(w->path_text, "chars/");
  side_list_reload(w);
  std::strcpy(w->item_text, "/c1");
  EXPECT_EQ(items_rename(w, a1, 1, 0), STATUS_OK);
  EXPECT_EQ(path_of(a1), "c1");
  root = path_context_root(scene_);
  EXPECT_EQ(path_context_find(&root, "c1"), object_slot_find(scene_, a1));
  // A folder into itself is refused.
  w->path_text[0] = 0;
  side_list_reload(w);
  const auto before = snapshot();
  std::strcpy(w->item_text, "chars/inner");
  EXPECT_EQ(items_rename(w, chars, 1, 0), STATUS_OK);
  EXPECT_EQ(input_errors(w), uint64_t(kItemInputRefused));
  EXPECT_EQ(snapshot(), before);
  xsheet_window_close(w, 0);
}

// Renaming onto another item's name through the Rename command asks once, naming that item,
// before anything changes. Cancel (the real button) leaves every item byte for byte; going on
// deletes the other item and its cells show the renamed item.
TEST_F(ItemRenameTest, NameOfAnotherItemAsksFirst) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId a1 = make_item("a1"), a2 = make_item("a2"), b2 = make_item("b2"), b3 = make_item("b3");
  give_data(a1, {1, 2, 3});
  give_data(b2, {9, 9});
  ColumnEntry* level = level_at(x, 0);
  expose(level, {{2, item_cell(b2)}, {1, item_cell(a2)}});
  XsheetWindow* w = open_window(x);
  ASSERT_NE(w, nullptr);
  set_advance(w, 1);
  const auto before = snapshot();
  std::map<std::string, std::vector<uint8_t>> after_cancel, while_asked;
  bool asked_twice = false;
  std::vector<Step> steps;
  for (int button : {0, 1}) {
    steps.push_back({[&] {
      w->range_first = 0;
      w->range_end = 2;  // a1 and a2
      std::strcpy(w->item_text, "b2");
      item_command_run(w, 0x4030);
      while_asked = snapshot();
      return true;
    }});
    steps.push_back({[&, button] { return answer(kTextRenameOverExisting, button); }, 10});
    steps.push_back({[&, tries = 0]() mutable {
      return !open_message(kTextRenameOverExisting) || ++tries > 300;
    }, 10});
    steps.push_back({[&, button] {
      asked_twice = asked_twice || open_message(kTextRenameOverExisting) != nullptr;
      if (button == 0) after_cancel = snapshot();
      side_list_reload(w);
      return true;
    }});
  }
  EXPECT_TRUE(run_steps(steps));
  EXPECT_FALSE(asked_twice);
  EXPECT_EQ(after_cancel, before) << "Cancel renames nothing";
  EXPECT_EQ(name_of_item(a1), "b2");
  EXPECT_EQ(name_of_item(a2), "b3");
  EXPECT_EQ(item_of(scene_, b2), nullptr) << "the other item is freed";
  EXPECT_EQ(item_of(scene_, b3), nullptr);
  EXPECT_EQ(cell_code_at(level, 0) & ~0xFFFu, a1) << "its cells show the renamed item";
  EXPECT_EQ(cell_code_at(level, 2) & ~0xFFFu, a2);
  const std::vector<uint8_t> data = snapshot()["b2"];
  ASSERT_GE(data.size(), 3u);
  EXPECT_EQ(std::vector<uint8_t>(data.end() - 3, data.end()), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
