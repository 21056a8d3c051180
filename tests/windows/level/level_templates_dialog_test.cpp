// The shared level templates dialog on a private X server: a template made of a level by
// typing its name (trailing blanks cut) and clicking "By level", which connects the level and
// fills the list with nothing selected, the template picked with a click (kept by a rebuild),
// and the notice after the level's shared fade changed, answered "Revert";
// "Disconnect" clicked. Without XTest: the "Connected to:" texts (a record of a template of
// three, a record past its end, no "/", an overflowing number, an unknown name, an empty text),
// the sharing boxes (snapping back without a connection, setting the flag with one), removing a
// template that leaves its levels' connections, an empty or a taken name, and a protected movie
// that refuses every template change before anything is touched; the Clear key disconnecting on
// its press; the dialog closed when its
// level goes away.
#include "tests/windows/level/scene_dialog_fixture.h"
#include "tests/windows/level/scene_dialog_fixture.h"

#include <string>

#include "scene/attribute_chain.h"
#include "scene/movie_password.h"
#include "scene/sheet_module.h"
#include "windows/level/level_templates_dialog.h"
#include "windows/level/shared_level_notice.h"

namespace {

constexpr int kTemplFadeByte = 0;  // setting byte of the fade, shared with flag 0x10
constexpr uint32_t kTemplGroup = 5;

class LevelTemplatesDialogTest : public SceneDialogFixture {
 protected:
  void SetUp() override {
    SceneDialogFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    messages_clear();
    ASSERT_EQ(movie_create("templates", nullptr, nullptr, 0), STATUS_OK);
    movie_ = movie_find_by_name("templates");
    ASSERT_NE(movie_, nullptr);
    xsheet_ = xsheet_new(nullptr, "levels", nullptr, 3);
    ASSERT_NE(xsheet_, nullptr);
    xsheet_->scene->movie = movie_;
    dialog_ = static_cast<LevelTemplatesDialog*>(std::calloc(1, sizeof(LevelTemplatesDialog)));
  }
  void TearDown() override {
    level_templates_close_if_open(dialog_, 0);
    std::free(dialog_);
    shared_level_notices_close();
    messages_clear();
    scene_release(xsheet_->scene);
    if (MovieRecord* m = movie_find_by_name("templates")) movie_delete(m->id);
    SceneDialogFixture::TearDown();
  }
  void script_ending() override { level_templates_close_if_open(dialog_, 0); }
  using SceneDialogFixture::xid;
  Window xid() const { return dialog_->window.platform.x_window; }
  ColumnEntry* level(int i) {
    ColumnEntry* l = xsheet_->levels;
    while (l && i-- > 0) l = l->next;
    return l;
  }
  void open(int i = 0) { ASSERT_EQ(level_templates_open(dialog_, level(i), nullptr, 400, 400, 0), STATUS_OK); }
  static bool active(const GadgetRecord& g) { return !(g.flags & GADGET_INACTIVE_LOOK); }
  const uint8_t* connection(int i) {
    return static_cast<const uint8_t*>(attribute_find_exact(level(i)->attributes, '+', 2));
  }
  // A template "cycle" of the three levels: level 0's structure holds the two others through
  // their own group.
  void cycle_template() {
    level(0)->groups[0] |= 1u << kTemplGroup;
    level(1)->settings[kLevelOwnGroupByte] = kTemplGroup;
    level(2)->settings[kLevelOwnGroupByte] = kTemplGroup;
    std::snprintf(dialog_->name_text, sizeof dialog_->name_text, "%s", "cycle");
    level_templates_command(dialog_, kTemplatesByStructure, 0);
    const auto* data = reinterpret_cast<const uint8_t*>(level_template_find(movie_, "cycle"));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data[6], 3) << "three level records";
  }
  int seen(uint32_t id) {
    int n = 0;
    for (const SeenMessage& m : seen_messages()) n += m.text_id == id;
    return n;
  }
  void protect() {
    char digest[48];
    ASSERT_EQ(password_digest("Secret", digest), STATUS_OK);
    ASSERT_TRUE(movie_text_set(&movie_->password, digest, uint32_t(std::strlen(digest))));
  }

  MovieRecord* movie_ = nullptr;
  XsheetRecord* xsheet_ = nullptr;
  LevelTemplatesDialog* dialog_ = nullptr;
};

TEST_F(LevelTemplatesDialogTest, TypedNameMakesATemplateAndItsNoticeIsAnswered) {
  open();
  LevelTemplatesDialog* d = dialog_;
  EXPECT_EQ(d->list_value.source, nullptr) << "a movie without templates lists nothing";
  EXPECT_FALSE(active(d->remove.gadget));
  EXPECT_FALSE(active(d->connect.gadget));
  EXPECT_FALSE(active(d->disconnect.gadget));
  EXPECT_FALSE(active(d->connected_field.gadget));
  for (const CheckBoxGadget& box : d->shares) EXPECT_FALSE(active(box.gadget));
  EXPECT_STREQ(d->connected_text, "");
  ColumnEntry* l = level(0);
  const uint8_t original = l->settings[kTemplFadeByte];
  std::vector<Step> steps = activate(&d->window);
  steps.push_back({[&] {
    click_gadget(xid(), d->name_field.gadget);
    key(XK_End);
    for (int i = 0; i < 40; ++i) key(XK_BackSpace);
    for (KeySym k : {XK_w, XK_a, XK_l, XK_k, XK_space, XK_space}) key(k);
    return true;
  }});
  steps.push_back({[&] { return std::string(d->name_text) == "walk  "; }, 10});
  steps.push_back({[&] {
    click_gadget(xid(), d->by_level.gadget);
    return true;
  }});
  steps.push_back({[&] { return connection(0) != nullptr; }, 10});
  steps.push_back({[&] {
    EXPECT_STREQ(d->name_text, "walk") << "trailing blanks cut";
    EXPECT_NE(level_template_find(movie_, "walk"), nullptr);
    EXPECT_STREQ(d->connected_text, "walk/0");
    EXPECT_NE(d->list_value.source, nullptr);
    EXPECT_TRUE(active(d->remove.gadget));
    EXPECT_TRUE(active(d->connect.gadget));
    EXPECT_TRUE(active(d->disconnect.gadget));
    EXPECT_EQ(d->selected, -1) << "nothing selected after the list changed";
    d->name_text[0] = 0;
    xtest_move_to(observer_, xid(), d->list.view.x1 + 20, d->list.view.y1 + d->list.row_height / 2);
    button(true);
    button(false);
    return true;
  }});
  steps.push_back({[&] { return d->selected == 0; }, 10});
  steps.push_back({[&] {
    EXPECT_STREQ(d->name_text, "walk") << "the picked template's name";
    // A language change rebuilds the gadgets and keeps the selection.
    level_templates_teardown(d, -1);
    EXPECT_EQ(level_templates_open(d, nullptr, nullptr, 0, 0, -1), STATUS_OK);
    EXPECT_EQ(d->selected, 0);
    EXPECT_EQ(d->list.current_row, 0u);
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "level_templates_dialog"), 0);
    // The level's shared fade changed: one notice, answered "Revert".
    l->settings[kTemplFadeByte] = uint8_t(original + 30);
    shared_level_notice(l, &d->window);
    MessageRequest* q = nullptr;
    for (const SeenMessage& m : seen_messages()) {
      if (m.text_id == kTextSharedTemplate && m.request) q = m.request;
    }
    EXPECT_NE(q, nullptr);
    if (q) answer_question(q, 3);
    EXPECT_EQ(l->settings[kTemplFadeByte], original) << "reverted";
    click_gadget(xid(), d->disconnect.gadget);
    return true;
  }});
  steps.push_back({[&] { return connection(0) == nullptr; }, 10});
  steps.push_back({[&] {
    EXPECT_STREQ(d->connected_text, "") << "the field follows the scene's notice";
    EXPECT_FALSE(active(d->disconnect.gadget));
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

TEST_F(LevelTemplatesDialogTest, ConnectedToTexts) {
  open();
  cycle_template();
  LevelTemplatesDialog* d = dialog_;
  struct Case {
    const char* text;
    bool connected;     // the level is connected afterwards
    const char* shown;  // the field afterwards
  };
  const Case cases[] = {
      {"cycle/2", true, "cycle/2"},
      {"cycle/3", true, "cycle/2"},           // past the last record: restored
      {"cycle", true, "cycle/2"},             // no "/"
      {"cycle/4294967296", true, "cycle/2"},  // beyond 32 bits
      {"other/0", true, "cycle/2"},           // no such template
      {"cycle/1x", true, "cycle/1"},          // digits up to the first other character
      {"cycle/", true, "cycle/0"},            // no digits: record 0
      {"", false, ""},                        // disconnects
      {"cycle/9", false, ""},
  };
  for (const Case& c : cases) {
    std::snprintf(d->connected_text, sizeof d->connected_text, "%s", c.text);
    level_templates_command(d, kTemplatesConnection, 0);
    EXPECT_EQ(connection(0) != nullptr, c.connected) << c.text;
    level_templates_connection_show(d);
    EXPECT_STREQ(d->connected_text, c.shown) << c.text;
  }
}

TEST_F(LevelTemplatesDialogTest, SharingBoxesAndRemoval) {
  open();
  LevelTemplatesDialog* d = dialog_;
  // Not connected: a box snaps back.
  d->share_values[3].choice = 1;
  level_templates_command(d, kTemplatesShareFirst + 3, 0);
  EXPECT_EQ(d->share_values[3].choice, 0u);
  cycle_template();
  ASSERT_NE(connection(0), nullptr);
  const uint8_t flags = connection(0)[1];
  for (uint32_t box = 0; box < kTemplatesShares; ++box) {
    d->share_values[box].choice = (flags & kTemplateShareFlags[box]) ? 0 : 1;
    level_templates_command(d, kTemplatesShareFirst + box, 0);
    EXPECT_EQ(connection(0)[1], flags ^ kTemplateShareFlags[box]) << box;
    d->share_values[box].choice ^= 1;
    level_templates_command(d, kTemplatesShareFirst + box, 0);
    EXPECT_EQ(connection(0)[1], flags) << box;
  }
  // A taken name and an empty one change nothing and mark the field.
  const MemHandle before = movie_->attributes;
  std::snprintf(d->name_text, sizeof d->name_text, "%s", "cycle\t ");
  level_templates_command(d, kTemplatesByLevel, 0);
  EXPECT_EQ(seen(kTextTemplateNameExist), 1);
  EXPECT_EQ(d->name_field.input_flags & INPUT_PROMPT_MASK, uint64_t(2) << 29);
  d->name_text[0] = 0;
  level_templates_command(d, kTemplatesByLevel, 0);
  EXPECT_EQ(seen(kTextTemplateNoName), 1);
  EXPECT_EQ(d->name_field.input_flags & INPUT_PROMPT_MASK, uint64_t(1) << 29);
  EXPECT_EQ(movie_->attributes, before);
  // Removal needs a selection; afterwards the list is empty and the levels keep their link.
  level_templates_command(d, kTemplatesRemove, 0);
  EXPECT_NE(level_template_find(movie_, "cycle"), nullptr) << "nothing selected";
  level_templates_command(d, kTemplatesList, 0);
  EXPECT_STREQ(d->name_text, "cycle");
  level_templates_command(d, kTemplatesRemove, 0);
  EXPECT_EQ(level_template_find(movie_, "cycle"), nullptr);
  EXPECT_EQ(d->list_value.source, nullptr) << "the list follows the movie's notice";
  EXPECT_FALSE(active(d->remove.gadget));
  for (int i = 0; i < 3; ++i) EXPECT_NE(connection(i), nullptr) << i;
}

TEST_F(LevelTemplatesDialogTest, AProtectedMovieRefusesEveryTemplateChangeFirst) {
  open();
  cycle_template();
  LevelTemplatesDialog* d = dialog_;
  level_templates_command(d, kTemplatesDisconnect, 0);
  ASSERT_EQ(connection(0), nullptr);
  protect();
  const MemHandle before = movie_->attributes;
  std::snprintf(d->name_text, sizeof d->name_text, "%s", "walk");
  level_templates_command(d, kTemplatesByLevel, 0);
  level_templates_command(d, kTemplatesList, 0);
  level_templates_command(d, kTemplatesConnect, 0);
  std::snprintf(d->connected_text, sizeof d->connected_text, "%s", "cycle/1");
  level_templates_command(d, kTemplatesConnection, 0);
  level_templates_command(d, kTemplatesRemove, 0);
  level_templates_command(d, kTemplatesLoad, 0);
  EXPECT_EQ(d->request.selector, nullptr) << "no file selector for a refused load";
  EXPECT_EQ(movie_->attributes, before) << "the movie untouched";
  EXPECT_NE(level_template_find(movie_, "cycle"), nullptr);
  EXPECT_EQ(connection(0), nullptr) << "the level untouched";
  EXPECT_GE(seen(kTextMoviePassword), 1);
}

TEST_F(LevelTemplatesDialogTest, ClearKeyDisconnectsOnItsPress) {
  open();
  cycle_template();
  ASSERT_NE(connection(0), nullptr);
  auto clear_key = [&](bool release) {
    MessageRecord m{};
    m.target = &dialog_->window;
    m.code = MSG_KEY;
    m.flags = release ? MF_OFF : 0;
    KeyPayload* k = key_payload(&m);
    k->key_code = 173;
    k->count = 1;
    level_templates_handler(&m);
  };
  clear_key(true);
  EXPECT_NE(connection(0), nullptr) << "the release does nothing";
  clear_key(false);
  EXPECT_EQ(connection(0), nullptr);
  EXPECT_STREQ(dialog_->connected_text, "");
}

TEST_F(LevelTemplatesDialogTest, TheLevelGoingAwayClosesTheDialog) {
  open(2);
  ASSERT_TRUE(level_templates_is_open(dialog_));
  level_free(level(2));
  EXPECT_FALSE(level_templates_is_open(dialog_));
  EXPECT_EQ(dialog_->level_watcher, nullptr);
  // Opened again on another level, and closed by the scene going away.
  open(0);
  ASSERT_TRUE(level_templates_is_open(dialog_));
}

}  // namespace
