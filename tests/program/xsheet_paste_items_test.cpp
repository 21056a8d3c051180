// A block of cells copied in one scene's x-sheet window and pasted with Ctrl+V into another
// scene's, the question about the missing items answered "Also copy items": the paste brings
// the items along, and one Ctrl+Z takes back the whole paste, the cells and the items it copied,
// in the scene and in the file the scene is saved to afterwards; the paste made again after the
// undo brings both back. A copied item changed after the paste stays through the undo.
#include "tests/program/xsheet_table_driving.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/file_handler.h"
#include "files/stepped_transfer.h"
#include "foundation/data_tree.h"
#include "scene/movie_contents.h"
#include "scene/movie_record.h"
#include "scene/scene_life.h"
#include "windows/xsheet/side_list_items.h"

namespace {

constexpr int kAlsoCopyItems = 0;

class XsheetPasteItemsProgram : public XsheetTableDriving {
 protected:
  static bool has_item(SceneRecord* scene, const char* name) {
    PathContext context = path_context_root(scene);
    return object_path_parse(&context, name, nullptr, nullptr, nullptr) != nullptr;
  }

  // The scene file of a scene of the current movie.
  static std::string scene_file(const char* name) {
    const SceneEntry* entry = scene_entry_find_by_name(movie(), name);
    char path[kPathSize];
    if (!entry || object_file_path(path, movie()->directory, entry->key, entry->scene_id, 0) != STATUS_OK) return "";
    return path;
  }

  // The names of the items the scene file holds among the names, read back with the program's
  // scene loader into a scene of its own.
  static std::vector<std::string> items_in_file(const std::string& path, const std::vector<const char*>& names) {
    std::vector<std::string> found;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(file, 0) << path;
    if (file < 0) return found;
    SceneRecord* scene = scene_record_new();
    EXPECT_NE(scene, nullptr);
    if (!scene) {
      close(file);
      return found;
    }
    scene_retain(scene);
    EXPECT_EQ(load_file_fd(file, kFileScene, 0, scene, nullptr, path.c_str(), nullptr, nullptr, nullptr), STATUS_OK)
        << path;
    close(file);
    for (const char* name : names)
      if (has_item(scene, name)) found.push_back(name);
    scene_release(scene);
    return found;
  }

  // The steps of the paste: pz001 and pz002 typed into A1 and A2 of "paste from" and copied as
  // a block; "paste into" opened, own1 typed into its A1, and the block pasted with Ctrl+V at A2,
  // the question answered "Also copy items". *from and *into receive the windows.
  bool pasted_with_items(const char* into_scene, const char* from_scene, XsheetWindow** from_out,
                         XsheetWindow** into_out) {
    const std::vector<const char*> names = {"pz001", "pz002"};
    XsheetWindow*& from = *from_out;
    XsheetWindow*& into = *into_out;
    if (!scene_made(into_scene, {"main"})) return false;
    std::vector<Step> steps = entered(from_scene, &from, names);
    for (const Step& s : cursor_to(&from, 0, 0)) steps.push_back(s);
    steps.push_back({[&] {
      click_cell(from, 0, 1, true);
      return true;
    }, 5});
    steps.push_back({[&] { return from->active_table->selection_column && from->active_table->selection_last == 1; }, 5});
    for (const Step& s : control_key(&from, XK_c)) steps.push_back(s);
    steps.push_back({[&] { return from->xsheet->scene->clipboard.frame_count == 2; }, 5});
    if (!run_steps(steps, 4000)) return false;

    steps = xsheet_opening(into_scene, 0, &into);
    // The scene list comes up over the first x-sheet window, as a window manager raises the window
    // clicked, before the scene's row is clicked.
    steps.insert(steps.begin() + 6, {[this] {
      XRaiseWindow(observer_, xid(&main_window()->scene_list.window));
      XFlush(observer_);
      return true;
    }});
    steps.insert(steps.begin() + 7, handled());
    // An edit of the scene's own before the paste: own1 in A1; the paste goes to A2.
    steps.push_back({[&] {
      items_made(into, {"own1"});
      return true;
    }, 5});
    for (const Step& s : cursor_to(&into, 0, 0)) steps.push_back(s);
    for (const Step& s : typed_entry(&into, "own1", 1)) steps.push_back(s);
    steps.push_back(acted([this] { key(XK_Escape); }));
    steps.push_back({[&] { return !(into->active_table->flags & kTableEditorOpen); }, 5});
    for (const Step& s : cursor_to(&into, 0, 1)) steps.push_back(s);
    for (const Step& s : control_key(&into, XK_v)) steps.push_back(s);
    for (const Step& s : message_answer(kTextPasteQuestion, kAlsoCopyItems)) steps.push_back(s);
    steps.push_back({[&] { return column_texts(into, 0).size() == 3; }, 5});
    return run_steps(steps, 4000) && into != from;
  }

  static ObjectSlot* item_slot(SceneRecord* scene, const char* name) {
    PathContext context = path_context_root(scene);
    return object_path_parse(&context, name, nullptr, nullptr, nullptr);
  }

  static bool marked(SceneRecord* scene, const char* name) {
    ObjectSlot* slot = item_slot(scene, name);
    return slot && object_mark_get(object_head(slot)) != 0;
  }

  // The side list's row of the item of that name, -1 when it lists none.
  static int32_t side_row(XsheetWindow* w, const char* name) {
    const uint32_t n = list_row_count(&xsheet_gadget_entry(w, kXsSideList)->list);
    for (uint32_t i = 0; i < n; ++i) {
      const NameNode* e = side_list_entry(w, i);
      if (e && e->name && std::strcmp(e->name, name) == 0) return int32_t(i);
    }
    return -1;
  }

  // The steps that close the window pasted into, its changes dropped, until the window pasted
  // from is the only one left, and then that one too.
  std::vector<Step> both_closing_unsaved(XsheetWindow** into, XsheetWindow** from) {
    std::vector<Step> steps = {close_clicked(into)};
    for (const Step& s : message_answer(kTextCloseUnsavedScene, 1)) steps.push_back(s);
    steps.push_back({[from] { return xsheet_windows_first() == *from && !(*from)->next; }, 10});
    steps.push_back({[this, from] {
      XRaiseWindow(observer_, xid(&(*from)->window));
      return true;
    }});
    for (const Step& s : closing_unsaved(from)) steps.push_back(s);
    return steps;
  }

  // Ctrl+key to the window once it has the focus.
  std::vector<Step> control_key(XsheetWindow** w, KeySym k) {
    return {{[this, w] {
              xtest_focus(observer_, xid(&(*w)->window));
              return true;
            }},
            {[w] { return ((*w)->window.flags & WINDOW_ACTIVE) != 0; }, 10},
            acted([this, k] { key(k, true); })};
  }
};

// Fault: Undo took back the pasted cells and left the copied items in the scene, and they were
// saved with it.
TEST_F(XsheetPasteItemsProgram, UndoTakesBackThePastedCellsAndTheItemsTheyBrought) {
  const std::vector<const char*> names = {"pz001", "pz002"};
  XsheetWindow* from = nullptr;
  XsheetWindow* into = nullptr;
  ASSERT_TRUE(pasted_with_items("paste into", "paste from", &from, &into));
  std::vector<Step> steps;
  SceneRecord* target = into->xsheet->scene;
  const std::vector<std::string> pasted = {"own1", "pz001", "pz002"}, before = {"own1"};
  EXPECT_EQ(column_texts(into, 0), pasted);
  for (const char* name : names) EXPECT_TRUE(has_item(target, name)) << name << " was copied";

  // Undone, and the same paste made and undone once more: each time the cells and the items go
  // back together, and the paste after an undo brings both again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "the paste made again" : "the first paste");
    if (round) {
      steps = cursor_to(&into, 0, 1);
      for (const Step& s : control_key(&into, XK_v)) steps.push_back(s);
      for (const Step& s : message_answer(kTextPasteQuestion, kAlsoCopyItems)) steps.push_back(s);
      steps.push_back({[&] { return column_texts(into, 0).size() == 3; }, 5});
      EXPECT_TRUE(run_steps(steps, 4000));
      EXPECT_EQ(column_texts(into, 0), pasted);
      for (const char* name : names) EXPECT_TRUE(has_item(target, name)) << name << " was copied again";
    }
    steps = control_key(&into, XK_z);
    steps.push_back(settled([&] { return column_texts(into, 0) == before && !has_item(target, "pz001"); }));
    EXPECT_TRUE(run_steps(steps, 4000));
    EXPECT_EQ(column_texts(into, 0), before) << "the pasted cells stayed";
    for (const char* name : names) EXPECT_FALSE(has_item(target, name)) << name << " stayed after the undo";
  }
  // The edit before the paste is still there to be taken back.
  steps = control_key(&into, XK_z);
  steps.push_back(settled([&] { return column_texts(into, 0).empty(); }));
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_TRUE(column_texts(into, 0).empty()) << "the undo of the paste took the earlier steps with it";
  EXPECT_TRUE(has_item(target, "own1"));
  // The scene the cells came from keeps its items and cells.
  EXPECT_EQ(column_texts(from, 0), (std::vector<std::string>{"pz001", "pz002"}));
  for (const char* name : names) EXPECT_TRUE(has_item(from->xsheet->scene, name)) << name;

  // Saved after the undo, the scene's file holds none of the items.
  steps = {{[&] {
             click_gadget_of(&into->window, *xsheet_window_gadget(into, kXsSave));
             return true;
           }, 5},
           {[&] { return !(target->flags & kSceneModified); }, 20}};
  EXPECT_TRUE(run_steps(steps)) << "the scene was saved";
  EXPECT_EQ(items_in_file(scene_file("paste into"), names), std::vector<std::string>{});

  steps = {close_clicked(&into), {[&] { return xsheet_windows_first() == from && !from->next; }, 10}};
  EXPECT_TRUE(run_steps(steps));
  XRaiseWindow(observer_, xid(&from->window));
  EXPECT_TRUE(run_steps(closing_unsaved(&from)));
  EXPECT_TRUE(scene_removed("paste into"));
  EXPECT_TRUE(scene_removed("paste from"));
}

// Fault: the undo of the paste removed every item the paste had copied, also one the animator
// had changed since (here given a key mark on the Actions page), and the change was lost with
// it. The undo takes back the cells and the items left as they came; the changed item stays.
TEST_F(XsheetPasteItemsProgram, UndoKeepsACopiedItemChangedAfterThePaste) {
  XsheetWindow* from = nullptr;
  XsheetWindow* into = nullptr;
  ASSERT_TRUE(pasted_with_items("mark into", "mark from", &from, &into));
  SceneRecord* target = into->xsheet->scene;
  ListGadget& list = xsheet_gadget_entry(into, kXsSideList)->list;
  std::vector<Step> steps = {
      {[&] {
         click_gadget_of(&into->window, *xsheet_window_gadget(into, kXsTabActions));
         return true;
       }, 5},
      {[&] {
         const int32_t row = side_row(into, "pz002");
         if (row < 0) return false;
         list_row_press(&into->window, list, uint32_t(row));
         return true;
       }, 10},
      {[&] {
         ObjectSlot* slot = item_slot(target, "pz002");
         return slot && into->side_select == object_id_of(slot);
       }, 5},
      {[&] {
         click_gadget_of(&into->window, *xsheet_window_gadget(into, kXsMark));
         return true;
       }, 5},
      {[&] { return marked(target, "pz002"); }, 5}};
  for (const Step& s : cursor_to(&into, 0, 0)) steps.push_back(s);
  for (const Step& s : control_key(&into, XK_z)) steps.push_back(s);
  steps.push_back(settled([&] { return column_texts(into, 0) == std::vector<std::string>{"own1"}; }));
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_EQ(column_texts(into, 0), std::vector<std::string>{"own1"}) << "the pasted cells stayed";
  EXPECT_FALSE(has_item(target, "pz001")) << "the item left as it came stayed";
  EXPECT_TRUE(has_item(target, "pz002")) << "the item changed since the paste was removed";
  EXPECT_TRUE(marked(target, "pz002")) << "the item's change was lost";
  EXPECT_TRUE(has_item(target, "own1"));

  EXPECT_TRUE(run_steps(both_closing_unsaved(&into, &from)));
  EXPECT_TRUE(scene_removed("mark into"));
  EXPECT_TRUE(scene_removed("mark from"));
}

// A block of pq001 and pq003 copied in one scene and pasted into another with the Paste menu's
// "By name numbers" ("Item:" holding "/"): the question about the missing items comes first, and
// after "Also copy items" pq001 is held two frames, up to pq003's number, and the items are
// there.
// Fault: the paste asked nothing and made empty cells of the items this scene lacks.
TEST_F(XsheetPasteItemsProgram, APasteByNameNumbersFromAnotherSceneAsksAndKeepsItsTiming) {
  XsheetWindow* from = nullptr;
  XsheetWindow* into = nullptr;
  ASSERT_TRUE(scene_made("numbers into", {"main"}));
  std::vector<Step> steps = entered("numbers from", &from, {"pq001", "pq003"});
  for (const Step& s : cursor_to(&from, 0, 0)) steps.push_back(s);
  steps.push_back(acted([&] { click_cell(from, 0, 1, true); }));
  for (const Step& s : control_key(&from, XK_c)) steps.push_back(s);
  steps.push_back({[&] { return from->xsheet->scene->clipboard.frame_count == 2; }, 5});
  ASSERT_TRUE(run_steps(steps, 4000));
  steps = xsheet_opening("numbers into", 0, &into);
  steps.insert(steps.begin() + 6, {[this] {
    XRaiseWindow(observer_, xid(&main_window()->scene_list.window));
    XFlush(observer_);
    return true;
  }});
  steps.insert(steps.begin() + 7, handled());
  for (const Step& s : cursor_to(&into, 0, 0)) steps.push_back(s);
  for (const Step& s : field_typing([&] { return &into->window; }, [&] { return &xsheet_gadget_entry(into, kXsItem)->input; },
                                    "/", false))
    steps.push_back(s);
  steps.push_back(settled([&] { return std::strcmp(into->item_text, "/") == 0; }));
  for (const Step& s : choice_pick(&into, kXsPaste, 1)) steps.push_back(s);  // "By name numbers"
  for (const Step& s : message_answer(kTextPasteQuestion, kAlsoCopyItems)) steps.push_back(s);
  steps.push_back(settled([&] { return !column_texts(into, 0).empty(); }));
  ASSERT_TRUE(run_steps(steps, 4000));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(column_texts(into, 0), (std::vector<std::string>{"pq001", "pq001", "pq003"}));
  EXPECT_TRUE(has_item(into->xsheet->scene, "pq001"));
  EXPECT_TRUE(has_item(into->xsheet->scene, "pq003"));
  EXPECT_TRUE(run_steps(both_closing_unsaved(&into, &from)));
  EXPECT_TRUE(scene_removed("numbers into"));
  EXPECT_TRUE(scene_removed("numbers from"));
}

}  // namespace
