// The naming question of a multiple save with real message windows: a naming the user asked to
// keep ("Don't ask this again" ticked) answers the question at once, and the save's file request
// opens with it; without one the question is shown and waits.
#include "tests/windows/level/scene_window_fixture.h"

#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/remembered_answers.h"
#include "windows/level/multi_transfers.h"
#include "windows/level/scene_list_commands.h"
#include "windows/level/scene_list_rows.h"
#include "windows/message/message_window.h"

namespace {

class KeptNamingQuestion : public SceneWindowFixture {
 protected:
  KeptNamingQuestion() : SceneWindowFixture("naming") {}
  void SetUp() override {
    SceneWindowFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(file_state(), nullptr);
    saved_answers_ = file_state()->answers;
    // The program's own message windows, not the recorder.
    message_windows_install();
    for (const char* n : {"one", "two", "three"}) ASSERT_NE(scene_register_in(movie_, n, {"x"}), nullptr);
    dialog_ = static_cast<SceneListDialog*>(std::calloc(1, sizeof(SceneListDialog)));
    dialog_->movie = movie_;
    dialog_->movie_id = movie_->id;
    scene_rows_build(dialog_);
    dialog_->current_entry = dialog_->scene_rows->entry;
    scene_rows_select_all(dialog_);
  }
  void TearDown() override {
    while (MessageRequest* q = dialog_->message_windows) message_window_close(q, 0);
    file_request_close(&dialog_->file_request, 0);
    scene_row_blocks_free(dialog_);
    std::free(dialog_);
    file_state()->answers = saved_answers_;
    SceneWindowFixture::TearDown();
  }
  SceneListDialog* dialog_ = nullptr;
  uint8_t saved_answers_ = 0;
};

TEST_F(KeptNamingQuestion, AKeptNamingAnswersAtOnce) {
  const struct {
    int32_t kept;  // 0: none kept
    bool asked;
  } cases[] = {{2, false}, {1, false}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    file_state()->answers = c.kept ? remembered_answer_set(0, 0, c.kept) : 0;
    dialog_->target_scene_id = 0;
    scene_multi_save_ask(dialog_, true);
    EXPECT_EQ(dialog_->message_windows != nullptr, c.asked);
    if (c.asked) {
      EXPECT_EQ(dialog_->file_request.selector, nullptr);
      while (MessageRequest* q = dialog_->message_windows) message_window_close(q, 0);
      EXPECT_EQ(dialog_->multi_list, nullptr) << "closing the question cancels the save";
      continue;
    }
    EXPECT_EQ(dialog_->target_scene_id, uint32_t(c.kept)) << "the kept naming is used";
    EXPECT_NE(dialog_->file_request.selector, nullptr) << "the save's file request opened";
    EXPECT_NE(dialog_->multi_list, nullptr);
    file_request_close(&dialog_->file_request, 0);
    scene_batch_list_free(static_cast<SceneBatchList*>(dialog_->multi_list));
    dialog_->multi_list = nullptr;
  }
}

}  // namespace
