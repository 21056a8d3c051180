// The Paint variant's store of the picture under the name in the level window's name field, in
// the program as it is assembled: "Capture", or Return in the name field, after a new name was
// typed makes a picture of that name holding the drawn picture, which the scene saved and opened
// again from its file shows on the canvas, and goes into the folder the level window shows; with
// the name field empty and no picture to name it after, nothing is made and the field asks for a
// name.
#include "tests/program/paint_driving.h"

#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/text_input.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"
#include "windows/level/level_window.h"
#include "windows/picture/capture_into_level.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

class PaintCaptureStoreProgram : public PaintWindowDriving {
 protected:
  static constexpr uint64_t kAskForName = 0x20000000;

  // The steps that type the text into the level window's name field, with Return or without.
  std::vector<Step> name_typing(PictureWindow** p, const char* text, bool with_return) {
    return field_typing([p] { return &(*p)->level->window; }, [p] { return &(*p)->level->item_input; }, text,
                        with_return);
  }
};

// A stroke drawn on "a1", the new name "b5" typed into the name field and handed in by the way
// of the case: "b5" is made beside a1 with the drawn picture; exposed, saved and the scene opened
// again from its file, b5 chosen in the item strip shows the drawn pixels on the canvas.
// Fault: the store took its name from a field of the window that nothing set: it wrote nothing
// and told nothing.
TEST_F(PaintCaptureStoreProgram, TheDrawnPictureIsStoredUnderTheTypedName) {
  static const struct {
    const char* way;
    const char* scene;
    bool with_return;
  } cases[] = {{"the Capture button", "stored-by-button", false}, {"Return in the name field", "stored-by-return", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    XsheetWindow* x = nullptr;
    PictureWindow* p = nullptr;
    std::vector<Step> steps = drawn_picture(c.scene, &x, &p, {{60, 60}, {120, 90}, {200, 150}, {280, 220}});
    std::vector<uint32_t> drawn;
    ObjectId a1 = 0;
    steps.push_back({[&] {
      drawn = canvas(p);
      a1 = p->state.current_item_id;
      return true;
    }});
    for (Step& s : name_typing(&p, "b5", c.with_return)) steps.push_back(s);
    if (!c.with_return) steps.push_back({[&] {
      click_in_level(p, p->panel.capture.gadget.gadget);
      return true;
    }, 5});
    steps.push_back({[&] { return level_name_object(p->level, "b5") != nullptr; }, 10});
    ObjectId b5 = 0;
    steps.push_back({[&] {
      b5 = object_id_of(level_name_object(p->level, "b5"));
      return true;
    }});
    for (Step& s : saved_and_reopened(c.scene, &x, &p, "b5")) steps.push_back(s);
    // b5, the strip's second row after a1, is chosen.
    steps.push_back({[&, passes = 0]() mutable { return list_row_click(&p->level->window, p->level->item_strip, 1, &passes); }, 5});
    steps.push_back({[&] {
      const ObjectSlot* shown = level_name_object(p->level, "b5");
      return shown && p->state.current_item_id == object_id_of(shown) && p->state.canvas_map.buffer;
    }, 10});
    ASSERT_TRUE(run_steps(steps));
    ASSERT_TRUE(wait_idle());
    const auto inked = std::count_if(drawn.begin(), drawn.end(), [](uint32_t v) { return v != kTransparentWord; });
    ASSERT_GT(inked, 100) << "the stroke left ink";
    EXPECT_NE(b5, a1) << "a picture of its own";
    ObjectSlot* stored = level_name_object(p->level, "b5");
    ASSERT_NE(stored, nullptr) << "b5 is in the scene read from its file";
    EXPECT_EQ(object_head(stored)->tag, 'P');
    EXPECT_NE(level_name_object(p->level, "a1"), nullptr) << "a1 stays";
    EXPECT_EQ(canvas(p), drawn) << "b5 holds the drawn picture";
    EXPECT_TRUE(run_steps(closing(&x)));
  }
}

// In a new scene without pictures the name field emptied and "Capture" clicked: no item is made
// and the name field asks for a name.
// Fault: the click did nothing that the user could see.
TEST_F(PaintCaptureStoreProgram, AnEmptyNameFieldAsksForANameAndMakesNothing) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = scene_creating("store-unnamed");
  for (Step& s : paint_reach("store-unnamed", &x, &p)) steps.push_back(s);
  for (Step& s : name_typing(&p, "", false)) steps.push_back(s);
  steps.push_back({[&] {
    click_in_level(p, p->panel.capture.gadget.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return (p->level->item_input.input_flags & INPUT_PROMPT_MASK) == kAskForName; }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_STREQ(p->level->item_name, "");
  EXPECT_EQ(x->xsheet->scene->root_objects, nullptr) << "no item was made";
  EXPECT_TRUE(run_steps(closing(&x)));
}

// With the folder "f" made in the x-sheet window and shown in the level window (its path typed
// into the Path field), the drawn picture stored under "b5" lands in the folder; the scene's root
// list holds no b5.
// Fault: the store looked the name up in the root list whatever folder the level window showed.
TEST_F(PaintCaptureStoreProgram, TheStoreGoesIntoTheFolderTheLevelWindowShows) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = scene_creating("store-in-folder");
  for (Step& s : xsheet_reach("store-in-folder", &x)) steps.push_back(s);
  steps.push_back({[&] {
    click_gadget_of(&x->window, *xsheet_window_gadget(x, kXsTabActions));
    return true;
  }, 5});
  steps.push_back({[&] { return (x->state & kXsheetWindowActionsTab) != 0; }, 10});
  for (Step& s : field_typing([&] { return &x->window; }, [&] { return &xsheet_gadget_entry(x, kXsItem)->input; }, "f", false))
    steps.push_back(s);
  for (Step& s : choice_menu_choose([&] { return xid(&x->window); }, [&] { return &xsheet_gadget_entry(x, kXsNewItem)->button; }, 3))
    steps.push_back(s);
  const auto folder = [&]() -> ObjectSlot* {
    PathContext root = path_context_root(x->xsheet->scene);
    ObjectSlot* f = object_path_parse(&root, "f", nullptr, nullptr, nullptr);
    return f && object_is_container(f) ? f : nullptr;
  };
  steps.push_back({[&] { return folder() != nullptr; }, 10});
  for (Step& s : paint_from_xsheet(&x, &p)) steps.push_back(s);
  for (Step& s : picture_creating(&p)) steps.push_back(s);
  for (Step& s : stroke(&p, {{60, 60}, {200, 150}})) steps.push_back(s);
  for (Step& s : field_typing([&] { return &p->level->window; }, [&] { return &p->level->path_input; }, "f/", true))
    steps.push_back(s);
  steps.push_back({[&] { return folder() && p->level->shown_container == object_id_of(folder()); }, 10});
  for (Step& s : name_typing(&p, "b5", false)) steps.push_back(s);
  steps.push_back({[&] {
    click_in_level(p, p->panel.capture.gadget.gadget);
    return true;
  }, 5});
  const auto in_folder = [&] {
    PathContext context = path_context_root(x->xsheet->scene);
    path_context_enter(folder(), &context);
    return object_path_parse(&context, "b5", nullptr, nullptr, nullptr);
  };
  const auto at_root = [&] {
    PathContext context = path_context_root(x->xsheet->scene);
    return object_path_parse(&context, "b5", nullptr, nullptr, nullptr);
  };
  steps.push_back({[&] { return in_folder() || at_root(); }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_NE(in_folder(), nullptr) << "b5 is in the folder";
  EXPECT_EQ(at_root(), nullptr) << "and not in the root list";
  EXPECT_TRUE(run_steps(closing_unsaved(&x)));
}

}  // namespace
