// Renaming an item with the x-sheet window's Rename button in the program as it is assembled:
// the item's row clicked in the Actions page's side list, its new name typed into "Item:",
// Rename clicked; the cells that show the item follow its name.
#include "tests/program/xsheet_table_driving.h"

#include <string>
#include <vector>

#include "gui/list_view.h"
#include "scene/scene_notify.h"
#include "windows/xsheet/cell_operations.h"
#include "windows/xsheet/item_rename.h"
#include "windows/xsheet/side_list_items.h"

namespace {

class XsheetItemRenameProgram : public XsheetTableDriving {
 protected:
  // The steps that click the item's row of the side list, type the text into "Item:" and click
  // Rename.
  std::vector<Step> renaming(XsheetWindow** w, const std::string& item, const std::string& text) {
    std::vector<Step> steps = {{[this, w, item, passes = 0]() mutable {
      const ListGadget& list = xsheet_gadget_entry(*w, kXsSideList)->list;
      for (uint32_t i = 0; i < list_row_count(const_cast<ListGadget*>(&list)); ++i) {
        const NameNode* e = side_list_entry(*w, i);
        if (e && e->name && item == e->name) return list_row_click(&(*w)->window, list, int32_t(i), &passes);
      }
      return false;
    }, 10}};
    for (const Step& s : field_typing([w] { return &(*w)->window; },
                                      [w] { return &xsheet_gadget_entry(*w, kXsItem)->input; }, text, false))
      steps.push_back(s);
    steps.push_back(acted([this, w] { click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsRename)); }));
    return steps;
  }

  static bool named(XsheetWindow* w, const char* name) {
    PathContext context = path_context_root(w->xsheet->scene);
    return object_path_parse(&context, name, nullptr, nullptr, nullptr) != nullptr;
  }
};

struct RefusedCase {
  const char* what;
  const char* text;
  uint64_t mark;  // the error bit "Item:" shows after the refusal
};

// A text that leaves the item no name renames nothing: the item keeps its name, its cells show
// it, and the field is marked; a name typed then renames it and clears the mark.
// Fault: the item took the empty name, so its cells showed nothing and read as a hold of the
// drawing before them, while the player still showed the item there.
TEST_F(XsheetItemRenameProgram, ATextThatLeavesNoNameIsRefused) {
  const RefusedCase cases[] = {
      {"an empty text", "", kItemInputEmpty},
      {"a pattern that keeps only the number of a name without one", "//", kItemInputRefused},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    ASSERT_TRUE(run_steps(editor_opening(&w)));
    std::vector<Step> steps = activate(&w->window);
    for (const std::vector<Step>& part : {items_new(&w, {"a001", "bg"}), cursor_to(&w, 0, 0),
                                          typed_entry(&w, "a001", 1), typed_entry(&w, "bg", 2),
                                          renaming(&w, "bg", c.text)})
      steps.insert(steps.end(), part.begin(), part.end());
    ASSERT_TRUE(run_steps(steps, 4000));
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(named(w, "bg")) << "the item keeps its name";
    EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "bg"}));
    EXPECT_EQ(xsheet_gadget_entry(w, kXsItem)->input.input_flags & kItemInputErrors, c.mark) << "the field's mark";
    EXPECT_EQ(message_of(kTextRenameOverExisting), nullptr) << "no question about another item";

    ASSERT_TRUE(run_steps(renaming(&w, "bg", "sky"), 4000));
    ASSERT_TRUE(run_until([&] { return named(w, "sky"); }));
    EXPECT_FALSE(named(w, "bg"));
    EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "sky"}));
    EXPECT_EQ(xsheet_gadget_entry(w, kXsItem)->input.input_flags & kItemInputErrors, 0u) << "the mark is cleared";
    EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  }
}

struct SameNamesCase {
  const char* what;
  std::vector<const char*> items;  // the items exposed in A1, A2, ... and selected together
  const char* text;
};

// "Renumber" of several items with the Advance value 0 (as a new window has it) would give them
// all the one name typed: it renames nothing, every item keeps its name and its cells, and the
// "Item:" field is marked.
// Fault: each item took the one new name in turn and replaced the item renamed before it, so one
// drawing was left and every cell showed it.
TEST_F(XsheetItemRenameProgram, RenumberingWithAdvance0KeepsTheNames) {
  const SameNamesCase cases[] = {
      {"another prefix (renamed backwards)", {"a1", "a2", "a3"}, "b2"},
      {"the same prefix (renamed in two passes)", {"a1", "a2", "a3"}, "a2"},
  };
  int n = 0;
  for (const SameNamesCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    const std::string scene = "same names " + std::to_string(n++);
    std::vector<Step> steps = opened_at_a1(scene.c_str(), &w, c.items);
    for (uint32_t i = 0; i < c.items.size(); ++i)
      for (const Step& s : typed_entry(&w, c.items[i], i + 1)) steps.push_back(s);
    steps.push_back(acted([this] { key(XK_Escape); }));
    steps.push_back(acted([&] {
      // The side list shows the items made for the case.
      scene_notify_contents(w->xsheet->scene, 0);
      click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsTabActions));
    }));
    steps.push_back({[&] { return list_row_count(&xsheet_gadget_entry(w, kXsSideList)->list) == c.items.size(); }, 10});
    steps.push_back(acted([&] { list_row_press(&w->window, xsheet_gadget_entry(w, kXsSideList)->list, 0); }));
    steps.push_back(acted([&] {
      list_row_press(&w->window, xsheet_gadget_entry(w, kXsSideList)->list, uint32_t(c.items.size() - 1),
                     XK_Control_L);
    }));
    steps.push_back({[&] { return w->range_end - w->range_first == c.items.size(); }, 5});
    for (const Step& s : field_typing([&] { return &w->window; },
                                      [&] { return &xsheet_gadget_entry(w, kXsItem)->input; }, c.text, false))
      steps.push_back(s);
    for (const Step& s : choice_pick(&w, kXsRename, 1)) steps.push_back(s);  // "Renumber"
    steps.push_back(handled());
    ASSERT_TRUE(run_steps(steps, 4000));
    ASSERT_TRUE(wait_idle());
    for (const char* name : c.items) EXPECT_TRUE(named(w, name)) << name;
    EXPECT_EQ(column_texts(w, 0), std::vector<std::string>(c.items.begin(), c.items.end()));
    EXPECT_EQ(xsheet_gadget_entry(w, kXsItem)->input.input_flags & kItemInputErrors, kItemInputRefused)
        << "the field's mark";
    EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  }
}

}  // namespace
