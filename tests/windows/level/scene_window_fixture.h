// Test support for the windows of a scene on a private X server: the program's configuration
// loaded, the document model started, message requests recorded (scene_dialog_fixture.h), and a
// movie of the private database that the test fills and that goes with the test.
#pragma once
#include "tests/gui/widget_test_support.h"
#include "tests/windows/level/scene_dialog_fixture.h"

#include <string>

#include "compositor/display_views.h"
#include "gui/engine_module.h"
#include "scene/sheet_module.h"

// The open question with the text, or none.
inline MessageRequest* question_open(uint32_t text_id) {
  for (const SeenMessage& m : seen_messages()) {
    if (m.text_id == text_id && m.request) return m.request;
  }
  return nullptr;
}

class SceneWindowFixture : public ConfiguredFixture {
 protected:
  explicit SceneWindowFixture(const char* movie_name) : movie_name_(movie_name) {}
  void SetUp() override {
    ConfiguredFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(init_sheet(), STATUS_OK);
    // The engine started before the file services offered the program's configuration load:
    // load it again as the program has it.
    engine_rebuild(1);
    *message_hooks() = recording_message_hooks();
    messages_clear();
    ASSERT_EQ(movie_create(movie_name_.c_str(), nullptr, nullptr, 0), STATUS_OK);
    movie_ = movie_find_by_name(movie_name_.c_str());
    ASSERT_NE(movie_, nullptr);
    movie_load(movie_, 0);
  }
  void TearDown() override {
    messages_clear();
    *message_hooks() = MessageHooks{};
    if (MovieRecord* m = movie_find_by_name(movie_name_.c_str())) movie_delete(m->id);
    movie_lists_free();
    exit_sheet();
    // The picture views that strips and tips drew through belong to the display this test ends.
    display_views_close();
    ConfiguredFixture::TearDown();
  }

  std::string movie_name_;
  MovieRecord* movie_ = nullptr;
};
