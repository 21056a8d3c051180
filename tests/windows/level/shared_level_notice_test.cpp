// Shared level templates: a template made of a level connects it; a shared setting changed
// afterwards brings one notice (a second change while it is open brings none), whose answers
// revert the level or write its value into the template; a protected movie refuses a new
// template, and an "Update template" answer, before anything is touched.
#include "tests/windows/level/scene_dialog_fixture.h"

#include "scene/movie_password.h"
#include "windows/level/shared_level_notice.h"

namespace {

constexpr int kFadeByte = 0;  // setting byte 1: the fade, shared with flag 0x10

class SharedLevelNotice : public SceneDialogFixture {
 protected:
  void TearDown() override {
    if (scene_) scene_release(scene_);
    SceneDialogFixture::TearDown();
  }
  // A level of a scene of the test's movie.
  ColumnEntry* movie_level() {
    XsheetRecord* x = xsheet_new(nullptr, "levels", nullptr, 1);
    EXPECT_NE(x, nullptr);
    if (!x) return nullptr;
    scene_ = x->scene;
    scene_->movie = movie;
    return x->levels;
  }
  ColumnEntry* connected_level() {
    ColumnEntry* level = movie_level();
    if (!level) return nullptr;
    char name[32] = "walk  ";
    EXPECT_EQ(level_template_make(level, name, 0, nullptr), STATUS_OK);
    EXPECT_STREQ(name, "walk") << "trailing blanks are cut";
    EXPECT_NE(level_template_find(movie, "walk"), nullptr);
    EXPECT_NE(attribute_find_exact(level->attributes, '+', 2), nullptr) << "the level is connected";
    return level;
  }
  SceneRecord* scene_ = nullptr;
  int seen_count(uint32_t id) {
    int n = 0;
    for (const SeenMessage& m : seen_messages()) n += m.text_id == id;
    return n;
  }
};

TEST_F(SharedLevelNotice, AnswersRevertOrUpdateOncePerLevel) {
  ColumnEntry* level = connected_level();
  ASSERT_NE(level, nullptr);
  const uint8_t original = level->settings[kFadeByte];
  shared_level_notice(level, nullptr);
  EXPECT_EQ(seen_count(kTextSharedTemplate), 0) << "nothing differs yet";
  level->settings[kFadeByte] = uint8_t(original + 40);
  shared_level_notice(level, nullptr);
  level->settings[kFadeByte] = uint8_t(original + 50);
  shared_level_notice(level, nullptr);
  ASSERT_EQ(seen_count(kTextSharedTemplate), 1) << "one notice a level";
  MessageRequest* q = open_question(kTextSharedTemplate);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->button_ids[0], kTextUpdateTemplate);
  answer_question(q, 3);  // "Revert"
  EXPECT_EQ(level->settings[kFadeByte], original);
  // Changed again and answered "Update template": the template takes the value.
  level->settings[kFadeByte] = uint8_t(original + 7);
  shared_level_notice(level, nullptr);
  q = open_question(kTextSharedTemplate);
  ASSERT_NE(q, nullptr);
  answer_question(q, 1);
  EXPECT_EQ(level->settings[kFadeByte], uint8_t(original + 7));
  EXPECT_EQ(level_template_sync(level, 0), STATUS_OK) << "level and template agree";
}

TEST_F(SharedLevelNotice, AProtectedMovieRefusesANewTemplateFirst) {
  ColumnEntry* level = movie_level();
  ASSERT_NE(level, nullptr);
  char digest[48];
  ASSERT_EQ(password_digest("Secret", digest), STATUS_OK);
  ASSERT_TRUE(movie_text_set(&movie->password, digest, uint32_t(std::strlen(digest))));
  const MemHandle before = movie->attributes;
  char name[32] = "walk";
  EXPECT_EQ(level_template_make(level, name, 0, nullptr), kRefusedByRights);
  EXPECT_EQ(movie->attributes, before) << "nothing touched";
  EXPECT_EQ(attribute_find_exact(level->attributes, '+', 2), nullptr);
  EXPECT_EQ(seen_count(kTextMoviePassword), 1);
  // An empty name and a taken one are told before the check.
  char empty[8] = " \t";
  EXPECT_EQ(level_template_make(level, empty, 0, nullptr), STATUS_DAMAGED);
  EXPECT_EQ(seen_count(kTextTemplateNoName), 1);
}

TEST_F(SharedLevelNotice, UpdateTemplateOfAProtectedMovieIsRefusedFirst) {
  ColumnEntry* level = connected_level();
  ASSERT_NE(level, nullptr);
  char digest[48];
  ASSERT_EQ(password_digest("Secret", digest), STATUS_OK);
  ASSERT_TRUE(movie_text_set(&movie->password, digest, uint32_t(std::strlen(digest))));
  const uint8_t original = level->settings[kFadeByte];
  level->settings[kFadeByte] = uint8_t(original + 9);
  shared_level_notice(level, nullptr);
  MessageRequest* q = open_question(kTextSharedTemplate);
  ASSERT_NE(q, nullptr);
  answer_question(q, 1);  // "Update template"
  EXPECT_EQ(seen_count(kTextMoviePassword), 1) << "the refusal is told";
  EXPECT_EQ(level->settings[kFadeByte], uint8_t(original + 9)) << "the level keeps the change";
  EXPECT_NE(level_template_sync(level, 0), STATUS_OK) << "the template keeps its value";
}

}  // namespace
