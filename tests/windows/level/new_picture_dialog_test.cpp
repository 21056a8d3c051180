// The Create new picture dialog: making pictures through new_picture_create (a new name, an
// existing picture replaced, a folder or an empty name left alone), and the dialog on a private X
// server: a width typed as a percentage of the canvas, the shape slider dragged and a named shape
// chosen from its context menu, "Next" creating the stepped name in the scene. A screenshot is kept.
#include "tests/windows/level/scene_dialog_fixture.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "capture/picture_item_write.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "gui/message_codes.h"
#include "paint/picture_window_state.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "windows/level/movies_dialog.h"
#include "windows/level/new_picture_dialog.h"

namespace {

// The width and height in an object's 'H' record; 0, 0 without one.
std::pair<uint32_t, uint32_t> header_size_of(SceneRecord* scene, const char* name) {
  PathContext root = path_context_root(scene);
  ObjectSlot* slot = path_context_find(&root, name);
  if (!slot) return {0, 0};
  AttributeRecord* head = object_head(slot);
  if (head->tag != 'P') return {0, 0};
  for (MemHandle h = head->next; h; h = attribute_record(h)->next) {
    AttributeRecord* r = attribute_record(h);
    if (r->tag == 'H') return {be16_read(attribute_data(r)), be16_read(attribute_data(r) + 2)};
  }
  return {0, 0};
}

class NewPictureMaking : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    xsheet_ = xsheet_new(nullptr, nullptr, nullptr, 0);
    scene_ = xsheet_->scene;
    picture_.scene = scene_;
    picture_.canvas_width = 640;
    picture_.canvas_height = 480;
    dialog_ = static_cast<NewPictureDialog*>(std::calloc(1, sizeof(NewPictureDialog)));
    dialog_->picture = &picture_;
    dialog_->values.width = 120;
    dialog_->values.height = 90;
    dialog_->values.slider = 37449 - 100;
    picture_.new_picture_dialog = dialog_;
  }
  void TearDown() override {
    picture_.new_picture_dialog = nullptr;
    std::free(dialog_);
    scene_release(scene_);
  }
  XsheetRecord* xsheet_ = nullptr;
  SceneRecord* scene_ = nullptr;
  PictureWindowState picture_{};
  NewPictureDialog* dialog_ = nullptr;
};

TEST_F(NewPictureMaking, NamesAndWhatIsThere) {
  PathContext root = path_context_root(scene_);
  ASSERT_NE(object_create_at_path("folder", &root, 'D', 0), nullptr);
  ASSERT_NE(object_create_at_path("old", &root, 'P', 0), nullptr);
  struct Case {
    const char* name;
    bool made;
    const char* looked_up;
  } cases[] = {
      {"fresh", true, "fresh"},
      {"old", true, "old"},              // replaced by a picture of the new size
      {"folder", false, nullptr},        // a folder is left alone
      {"  ", false, nullptr},            // blanks only: the name field is flagged
      {"//", false, nullptr},
      {"spaced   ", true, "spaced"},     // trailing blanks are cut
  };
  for (const Case& c : cases) {
    std::snprintf(dialog_->name, sizeof dialog_->name, "%s", c.name);
    dialog_->name_error = 0;
    const Status s = new_picture_create(&picture_, 0);
    EXPECT_EQ(s == STATUS_OK, c.made) << c.name;
    if (c.looked_up) {
      EXPECT_EQ(header_size_of(scene_, c.looked_up), std::make_pair(120u, 90u)) << c.name;
    }
  }
  EXPECT_EQ(object_head(path_context_find(&root, "folder"))->tag, 'D');
}

TEST_F(NewPictureMaking, EmptyNameIsFlaggedAndNothingIsMade) {
  dialog_->name[0] = 0;
  EXPECT_NE(new_picture_create(&picture_, 0), STATUS_OK);
  EXPECT_EQ(dialog_->name_error, 1);
}

TEST_F(NewPictureMaking, TakeNameUsesTheLevelItemName) {
  std::strcpy(dialog_->name, "ignored");
  picture_.item_name = "from_level";
  ASSERT_EQ(new_picture_create(&picture_, 1), STATUS_OK);
  EXPECT_STREQ(dialog_->name, "from_level");
  EXPECT_EQ(header_size_of(scene_, "from_level"), std::make_pair(120u, 90u));
  EXPECT_EQ(header_size_of(scene_, "ignored"), std::make_pair(0u, 0u));
}

TEST_F(NewPictureMaking, CopyImageContentStretchesTheCurrentPicture) {
  PathContext root = path_context_root(scene_);
  AttributeRecord* source = object_create_at_path("src", &root, 'P', 0);
  ASSERT_NE(source, nullptr);
  std::vector<uint32_t> raw(8, 0xFF123456u);
  uint32_t id = 0;
  ASSERT_EQ(picture_item_write(source, raw.data(), nullptr, nullptr, scene_, 4, 2, 43690, 1, nullptr, nullptr,
                               nullptr, 0, &id),
            STATUS_OK);
  picture_.current_item_id = id;
  picture_.item_record = object_slot_find(scene_, id)->head;
  dialog_->values.copy = true;
  dialog_->values.stretch = true;
  std::strcpy(dialog_->name, "stretched");
  ASSERT_EQ(new_picture_create(&picture_, 0), STATUS_OK);
  EXPECT_EQ(header_size_of(scene_, "stretched"), std::make_pair(120u, 90u));
  dialog_->values.stretch = false;
  std::strcpy(dialog_->name, "");
  EXPECT_NE(new_picture_create(&picture_, 0), STATUS_OK) << "no name, no copy";
}

class NewPictureWindow : public SceneDialogFixture {
 protected:
  bool with_movie() const override { return false; }
  void SetUp() override {
    SceneDialogFixture::SetUp();
    xsheet_ = xsheet_new(nullptr, nullptr, nullptr, 0);
    scene_ = xsheet_->scene;
    // A new scene belongs to the program's current movie; these cases make pictures of a scene
    // outside any movie, for which the dialog offers 640 x 480.
    scene_->movie = nullptr;
    picture_.scene = scene_;
    picture_.canvas_width = 720;
    picture_.canvas_height = 576;
    picture_.item_name = "sky009";
  }
  void TearDown() override {
    close_dialog();
    scene_release(scene_);
    SceneDialogFixture::TearDown();
  }
  void script_ending() override { close_dialog(); }
  void close_dialog() {
    if (NewPictureDialog* d = dialog()) new_picture_dialog_close(d, 0);
  }
  NewPictureDialog* dialog() { return static_cast<NewPictureDialog*>(picture_.new_picture_dialog); }
  void type(const char* text) {
    for (const char* c = text; *c; ++c) {
      const char one[2] = {*c, 0};
      if (*c != '%') {
        key(XStringToKeysym(one));
        continue;
      }
      const KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L);
      XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
      key(XK_percent);
      XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
      XFlush(observer_);
    }
  }
  XsheetRecord* xsheet_ = nullptr;
  SceneRecord* scene_ = nullptr;
  PictureWindowState picture_{};
};

TEST_F(NewPictureWindow, TypedSizeDraggedShapeAndNextCreates) {
  TestWindow* level = open_window("Level", 40, 40, 700, 600);
  ASSERT_EQ(new_picture_dialog_command(&level->window, &picture_, false), STATUS_OK);
  NewPictureDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->window.title, "Create new picture");
  EXPECT_EQ(d->values.width, 640u) << "no movie: 640 x 480";
  EXPECT_EQ(d->values.height, 480u);
  EXPECT_EQ(d->values.slider + 100, 37449u);
  EXPECT_NE(std::strstr(d->shape_label, "4:3"), nullptr) << d->shape_label;
  EXPECT_STREQ(d->name, "sky009");
  const Window xd = d->window.platform.x_window;
  uint32_t slider_before = 0;
  std::vector<Step> steps{{[&] {
                             xtest_focus(observer_, xd);
                             return true;
                           }},
                          {[&] { return (d->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
  // "50%" typed into the width field of a 720-wide canvas.
  steps.push_back({[&] {
    click_gadget(xd, d->fields[0].gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    key(XK_End);
    return true;
  }, 5});
  // One key a step until the digits of "640" are gone.
  for (int i = 0; i < 5; ++i) {
    steps.push_back({[&] {
      key(XK_BackSpace);
      return true;
    }, 5});
  }
  steps.push_back({[&] {
    key(XK_Home);
    key(XK_Delete);
    return true;
  }, 5});
  steps.push_back({[&] {
    EXPECT_STREQ(d->field_texts[0], "");
    type("50%");
    key(XK_Return);
    return true;
  }, 20});
  steps.push_back({[&] { return d->values.width == 360; }, 10});
  // The shape follows the typed size; then the slider's knob dragged to the right.
  steps.push_back({[&] {
    EXPECT_EQ(d->values.slider, new_picture_slider_of_size(360, 480));
    slider_before = d->values.slider;
    const ScrollerGadget& s = d->shape_slider;
    const int y = (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2;
    xtest_move_to(observer_, xd, s.knob_start + s.knob_length / 2, y);
    button(true);
    xtest_move_to(observer_, xd, s.knob_start + s.knob_length / 2 + 40, y);
    return true;
  }, 10});
  steps.push_back({[&] {
    const ScrollerGadget& s = d->shape_slider;
    xtest_move_to(observer_, xd, s.knob_start + s.knob_length / 2 + 60, (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return d->values.slider > slider_before; }, 10});
  // "HDTV 16:9" from the slider's context menu of named shapes.
  int hdtv = 0;
  while (hdtv < 15 && field_aspect_preset(uint32_t(hdtv)) != 41943) ++hdtv;
  ASSERT_LT(hdtv, 15);
  for (const Step& s : context_menu_choose(
           xd,
           [&](int* x, int* y) {
             const ScrollerGadget& s = d->shape_slider;
             *x = s.gadget.box.rect.x1 + 10;
             *y = (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2;
           },
           d->popup_menu, hdtv))
    steps.push_back(s);
  steps.push_back({[&] { return d->values.slider == 41943 - 100; }, 10});
  steps.push_back({[&] {
    EXPECT_NE(std::strstr(d->shape_label, "16:9"), nullptr) << d->shape_label;
    EXPECT_FALSE(d->shape_slider.scroll_flags & SCROLL_MENU_SERVED);
    return true;
  }});
  // "Next" chosen from the Create button's context menu steps the name and creates (choice 2: the
  // menu opens at the pointer one row above the choices, as in the Movies dialog's test).
  steps.push_back({[&] {
    EXPECT_EQ(d->shape_value.position, d->values.slider);
    EXPECT_GT(screenshot(xd, "new_picture_dialog"), 0);
    return true;
  }});
  for (const Step& s : context_menu_choose(
           xd, [&](int* x, int* y) { hit_centre(d->create_button.gadget, x, y); }, d->create_button, 1))
    steps.push_back(s);
  steps.push_back({[&] { return header_size_of(scene_, "sky010").first != 0; }, 10});
  steps.push_back({[&] {
    EXPECT_STREQ(d->name, "sky010");
    EXPECT_FALSE(d->create_button.gadget.flags & GADGET_INACTIVE_LOOK) << "active again after creating";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(header_size_of(scene_, "sky010"), std::make_pair(360u, 480u));
  EXPECT_EQ(header_size_of(scene_, "sky009"), std::make_pair(0u, 0u));
}

TEST_F(NewPictureWindow, ToggleClosesAnOpenDialog) {
  TestWindow* level = open_window("Level", 40, 40, 700, 600);
  ASSERT_EQ(new_picture_dialog_command(&level->window, &picture_, true), STATUS_OK);
  NewPictureDialog* first = dialog();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(new_picture_dialog_command(&level->window, &picture_, true), STATUS_OK);
  EXPECT_EQ(dialog(), nullptr);
}

}  // namespace
