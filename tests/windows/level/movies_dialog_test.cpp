// The Movies dialog on a private X server, driven with XTest through the real event loop: a
// movie made from a format preset in the New button's menu after typing its name, the frame
// rate chosen from the rate field's context menu and typed, a named field shape chosen from the
// slider's context menu, a typed password that protects the movie and then guards every change
// (a refusal shown once, the movie untouched), the password field that never reaches the
// clipboard or the primary selection, and a station without an owner list that grants every
// right and shows no user-list rows. Also the field shape computed from a width and a height.
#include "tests/windows/level/scene_dialog_fixture.h"
#include "tests/windows/level/scene_dialog_fixture.h"

#include <X11/Xatom.h>

#include "scene/movie_password.h"
#include "scene/sheet_module.h"
#include "windows/level/movies_dialog.h"

namespace {

constexpr uint32_t kPasswordText = 0x100044;

struct SizeShape {
  uint32_t width, height, aspect;
};

// The shape of a size, as Python's fractions give it: ceil(65536 w / (w + h)) - 1, held to
// 100..65434; either side 0 keeps the fallback.
TEST(MoviesDialogShape, FieldShapeFromWidthAndHeight) {
  const SizeShape table[] = {
      {768, 576, 37449}, {1920, 1080, 41943}, {720, 576, 36408}, {1, 9999, 100},
      {9999, 1, 65434}, {1000, 1000, 32767}, {2048, 858, 46186}, {0, 576, 12345}, {768, 0, 12345},
  };
  for (const SizeShape& c : table) {
    MoviesDialog d{};
    d.width_value.magnitude = c.width;
    d.height_value.magnitude = c.height;
    EXPECT_EQ(movies_dialog_aspect_from_size(&d, 12345), c.aspect) << c.width << "x" << c.height;
    if (c.width && c.height) EXPECT_EQ(d.aspect_value.position, c.aspect - 100);
  }
}

class MoviesDialogTest : public SceneDialogFixture {
 protected:
  bool with_movie() const override { return false; }
  void SetUp() override {
    SceneDialogFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    messages_clear();
    ASSERT_EQ(movie_create("first", nullptr, nullptr, 0), STATUS_OK);
    dialog_ = static_cast<MoviesDialog*>(std::calloc(1, sizeof(MoviesDialog)));
    for (int i = 0; i < 4; ++i) dialog_->remembered_geometry[i] = &geometry_[i];
    geometry_[0] = 10;
    geometry_[1] = 10;
    geometry_[2] = 420;
    geometry_[3] = 900;
    dialog_->link.owner = dialog_;
    dialog_->movie_chosen = [](MoviesDialog* d, int32_t open) {
      chosen_calls().push_back(open);
      (void)d;
    };
    chosen_calls().clear();
  }
  void TearDown() override {
    movies_dialog_close_if_open(dialog_);
    std::free(dialog_);
    messages_clear();
    for (const char* name : {"first", "clip"}) {
      if (MovieRecord* m = movie_find_by_name(name)) movie_delete(m->id);
    }
    SceneDialogFixture::TearDown();
  }
  void script_ending() override { movies_dialog_close_if_open(dialog_); }
  using SceneDialogFixture::xid;
  Window xid() const { return dialog_->window.platform.x_window; }
  static std::vector<int32_t>& chosen_calls() {
    static std::vector<int32_t> calls;
    return calls;
  }

  void type(const char* text) {
    for (const char* c = text; *c; ++c) {
      char one[2] = {*c, 0};
      key(XStringToKeysym(one));
    }
  }
  void clear_field(int n) {
    key(XK_End);
    for (int i = 0; i < n; ++i) key(XK_BackSpace);
  }
  int seen(uint32_t id) {
    int n = 0;
    for (const SeenMessage& m : seen_messages()) n += m.text_id == id;
    return n;
  }

  MoviesDialog* dialog_ = nullptr;
  int32_t geometry_[4] = {};
};

TEST_F(MoviesDialogTest, PresetMovieRateAndPasswordGuard) {
  MoviesDialog* d = dialog_;
  ASSERT_EQ(movies_dialog_window_open(d), STATUS_OK);
  ASSERT_TRUE(d->link.collapsed) << "an opening starts collapsed";
  ASSERT_NE(d->movie, nullptr);
  EXPECT_STREQ(d->movie->name, "first");
  const Atom clipboard = XInternAtom(observer_, "CLIPBOARD", False);
  Window clipboard_before = 0, primary_before = 0;
  std::vector<Step> steps = activate(&d->window);
  // More control, then a new name typed into the name field.
  steps.push_back({[&] {
    click_gadget(xid(), d->more.gadget);
    return true;
  }});
  steps.push_back({[&] { return !d->link.collapsed; }, 10});
  steps.push_back({[&] {
    // No owner list at this station: every right, and no user-list rows.
    EXPECT_FALSE(d->exists_lists);
    EXPECT_FALSE(d->owners_field.gadget.flags & GADGET_ACTIVE);
    EXPECT_FALSE(d->readers_field.gadget.flags & GADGET_ACTIVE);
    EXPECT_FALSE(d->readers_save_box.gadget.flags & GADGET_ACTIVE);
    EXPECT_FALSE(d->labels[kLabelRate].gadget.flags & GADGET_INACTIVE_LOOK);
    EXPECT_TRUE(d->rate_field.gadget.flags & GADGET_ACTIVE);
    click_gadget(xid(), d->name_field.gadget);
    return true;
  }, 5});
  steps.push_back({[&] {
    clear_field(10);
    type("clip");
    return true;
  }, 10});
  steps.push_back({[&] { return std::strcmp(d->name, "clip") == 0; }, 5});
  // "1920x1080@24 Full HD" from the New button's menu (choice 12: preset 11; the context menu
  // opens one row above the choices).
  for (const Step& s : context_menu_choose(
           xid(), [&](int* x, int* y) { hit_centre(d->new_button.gadget, x, y); }, d->new_button, 11)) {
    steps.push_back(s);
  }
  steps.push_back({[&] { return d->movie && d->movie->name && std::strcmp(d->movie->name, "clip") == 0; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(d->movie->width, 1920);
    EXPECT_EQ(d->movie->height, 1080);
    EXPECT_EQ(d->movie->frame_rate, 6144u);
    EXPECT_EQ(d->movie->aspect, 41943u);
    EXPECT_EQ(d->movie->password, nullptr);
    EXPECT_STREQ(d->rate_text, "24");
    return true;
  }});
  // "30" from the rate field's context menu (after its five edit entries).
  for (const Step& s : context_menu_choose(
           xid(), [&](int* x, int* y) { hit_centre(d->rate_field.gadget, x, y); }, d->popup_menu, 5 + 4)) {
    steps.push_back(s);
  }
  steps.push_back({[&] { return d->movie->frame_rate == 30u * 256; }, 5});
  steps.push_back({[&] {
    EXPECT_STREQ(d->rate_text, "30");
    return true;
  }});
  // "TV 4:3" from the field-shape slider's context menu.
  int tv = 0;
  while (tv < 15 && field_aspect_preset(uint32_t(tv)) != 37449) ++tv;
  for (const Step& s : context_menu_choose(
           xid(),
           [&](int* x, int* y) {
             const ScrollerGadget& s = d->aspect_slider;
             *x = s.gadget.box.rect.x1 + 10;
             *y = (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2;
           },
           d->popup_menu, tv)) {
    steps.push_back(s);
  }
  steps.push_back({[&] { return d->movie->aspect == 37449u; }, 5});
  // 25 frames a second typed into the rate field.
  steps.push_back({[&] {
    click_gadget(xid(), d->rate_field.gadget);
    return true;
  }, 5});
  steps.push_back({[&] {
    clear_field(6);
    type("25");
    key(XK_Return);
    return true;
  }, 10});
  steps.push_back({[&] { return d->movie->frame_rate == 6400u; }, 5});
  // A typed password: shown masked, never published.
  steps.push_back({[&] {
    clipboard_before = XGetSelectionOwner(observer_, clipboard);
    primary_before = XGetSelectionOwner(observer_, XA_PRIMARY);
    click_gadget(xid(), d->password_field.gadget);
    return true;
  }, 5});
  steps.push_back({[&] {
    type("secret");
    return true;
  }, 10});
  steps.push_back({[&] { return std::strcmp(d->link.password, "secret") == 0; }, 5});
  steps.push_back({[&] {
    key(XK_a, true);
    key(XK_c, true);
    key(XK_Insert, true);
    return true;
  }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(XGetSelectionOwner(observer_, clipboard), clipboard_before);
    EXPECT_EQ(XGetSelectionOwner(observer_, XA_PRIMARY), primary_before);
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "movies_dialog"), 0);
    // Rename with the typed password protects the movie.
    click_gadget(xid(), d->rename_button.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return d->movie && d->movie->password != nullptr; }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(password_matches(d->movie->password, "secret"));
    EXPECT_FALSE(password_matches(d->movie->password, "Secret")) << "case-sensitive";
    // The password emptied: changes are refused, the notice shown once.
    click_gadget(xid(), d->password_field.gadget);
    return true;
  }, 5});
  steps.push_back({[&] {
    clear_field(10);
    return true;
  }, 10});
  steps.push_back({[&] { return d->link.password[0] == 0; }, 5});
  for (const char* rate : {"30", "24"}) {
    steps.push_back({[&] {
      click_gadget(xid(), d->rate_field.gadget);
      return true;
    }, 5});
    steps.push_back({[&, rate] {
      clear_field(6);
      type(rate);
      key(XK_Return);
      return true;
    }, 10});
    // The refusal puts the movie's own rate back into the field.
    steps.push_back({[&] { return seen(kPasswordText) >= 1 && std::strcmp(d->rate_text, "25") == 0; }, 5});
  }
  steps.push_back({[&] {
    EXPECT_EQ(d->movie->frame_rate, 6400u) << "a refused change leaves the movie alone";
    EXPECT_EQ(seen(kPasswordText), 1) << "shown once while it is open";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace
