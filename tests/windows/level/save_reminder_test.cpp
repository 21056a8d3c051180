// The save reminder on a private movie database with a fake clock: the minutes it shows from
// 64-bit stamps (five minutes, across midnight, three days), the interval held to 0..1440, one
// question per movie and check, "Not now" counting the interval from the answer, a failed save
// told with its message, and a scene destroyed while asked closing its question.
#include <gtest/gtest.h>

#include <vector>

#include "files/user_config.h"
#include "foundation/clock.h"
#include "scene/movie_watchers.h"
#include "scene/scene_life.h"
#include "tests/windows/level/scene_dialog_fixture.h"
#include "windows/level/save_reminder.h"

namespace {

// A day number and the second within that day, so 43200 is noon. Tests move this value to let time
// pass, and SetUp puts it back.
DateStamp g_reminder_now{740000, 43200};
void fake_clock(DateStamp* stamp) { *stamp = g_reminder_now; }

// Works in signed 64-bit seconds, since 740000 days of 86400 seconds do not fit in 32 bits. Ten
// minutes before {740001, 300} is 300 seconds before midnight, {740000, 86100}. Negative minutes
// go forward. The result must not fall before day 0, because the parts are cast to unsigned.
DateStamp minutes_before(const DateStamp& at, int64_t minutes) {
  const int64_t s = int64_t(at.day) * 86400 + at.second - minutes * 60;
  return {uint32_t(s / 86400), uint32_t(s % 86400)};
}

// Seconds short of a full minute are dropped: three days and 59 seconds give 4320, and one second
// across midnight gives 0.
TEST(ReminderMinutes, CountWholeMinutesAcrossDays) {
  struct Case {
    DateStamp first, now;
    int64_t minutes;
  } cases[] = {
      {{740000, 43200 - 300}, {740000, 43200}, 5},
      {{740000, 86100}, {740001, 300}, 10},             // across midnight
      {{740000, 43200}, {740003, 43200}, 3 * 1440},     // three days old
      {{740000, 43200}, {740003, 43259}, 3 * 1440},
      {{739999, 86399}, {740000, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(reminder_minutes(c.first, c.now), c.minutes) << c.first.day << ":" << c.first.second;
}

// Each test marks scenes as modified at chosen times before the fake now, runs
// save_reminder_check() by hand and reads the questions from the seen messages.
class SaveReminder : public SceneDialogFixture {
 protected:
  void SetUp() override {
    SceneDialogFixture::SetUp();
    save_reminder_clock_set(fake_clock);
    g_reminder_now = {740000, 43200};
    picker_ = ScenePicker{};
  }
  // The clock and the interval live outside the fixture, so both are handed back here; otherwise
  // they would carry over into the next test.
  void TearDown() override {
    messages_clear();
    for (SceneRecord* s : loaded_) scene_release(s);
    save_reminder_clock_set(nullptr);
    reminder_interval_set(-1);
    SceneDialogFixture::TearDown();
  }
  // A registered scene whose first unsaved change was `changed` minutes ago and whose reminder
  // counts from `reminded` minutes ago.
  SceneRecord* modified(const char* name, int64_t changed, int64_t reminded) {
    SceneEntry* e = scene_register(name);
    EXPECT_NE(e, nullptr);
    SceneRecord* s = scene_load_registered(e, movie, kLoadNormal);
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(scene_attach_view(s, e, movie, 0), STATUS_OK);
    loaded_.push_back(s);
    // No edit is made: the flag and the two stamps alone make the scene count as modified. Stamp 0
    // gives the minutes shown, stamp 1 decides whether a question is due.
    s->flags |= kSceneChangeBegun;
    s->change_start[0] = minutes_before(g_reminder_now, changed);
    s->change_start[1] = minutes_before(g_reminder_now, reminded);
    return s;
  }
  // Collects the save questions still open, in the order seen. Answered or closed ones drop out,
  // so the list is fetched anew after every step.
  std::vector<MessageRequest*> questions() {
    std::vector<MessageRequest*> out;
    for (const SeenMessage& m : seen_messages())
      if (m.text_id == kSaveTimeRegistered && m.request) out.push_back(m.request);
    return out;
  }
  // The question's second argument carries the minutes.
  static int32_t shown_minutes(MessageRequest* q) { return int32_t(uint32_t(q->arguments[1].value)); }
  ScenePicker picker_{};
  // Scenes that TearDown still has to release. A test that destroys a scene itself must take it
  // out first.
  std::vector<SceneRecord*> loaded_;
};

// The time must be past the interval, not equal to it: with 5, a change 5 minutes old stays quiet
// and one 6 minutes old asks. An interval of 5000 is cut to 1440, so 1439 stays quiet and 1441
// asks.
TEST_F(SaveReminder, TheIntervalIsHeldTo0Through1440) {
  struct Case {
    int32_t interval;
    int64_t changed;
    bool asks;
  } cases[] = {
      {0, 10000, false}, {-1, 10000, false},  // off, and "default"
      {5, 4, false},     {5, 5, false}, {5, 6, true},
      {5000, 1439, false}, {5000, 1441, true},  // counts as one day
  };
  int n = 0;
  for (const Case& c : cases) {
    reminder_interval_set(c.interval);
    const std::string name = "scene" + std::to_string(n++);
    SceneRecord* s = modified(name.c_str(), c.changed, c.changed);
    save_reminder_check(&picker_);
    EXPECT_EQ(questions().size(), c.asks ? 1u : 0u) << c.interval << " after " << c.changed;
    messages_clear();
    // The scene stays loaded for the remaining cases. Still marked as modified, the one changed
    // 10000 minutes ago would be asked about as soon as the interval becomes 5.
    s->flags &= ~kSceneChangeBegun;
  }
}

TEST_F(SaveReminder, MinutesComeFromTheFirstChangeAlsoAcrossMidnightAndDays) {
  reminder_interval_set(5);
  struct Case {
    DateStamp now;
    int64_t changed;
    int32_t minutes;
  } cases[] = {
      {{740000, 43200}, 6, 6},
      {{740001, 300}, 10, 10},          // the change was at 23:55 of the day before
      {{740003, 43200}, 3 * 1440, 3 * 1440},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Must be set before modified(), which counts both stamps back from it.
    g_reminder_now = c.now;
    const std::string name = "m" + std::to_string(n++);
    // The reminder stamp is 6 minutes old in every case, just past the interval of 5, so the
    // differing minutes shown can only come from the first change.
    SceneRecord* s = modified(name.c_str(), c.changed, 6);
    save_reminder_check(&picker_);
    ASSERT_EQ(questions().size(), 1u) << name;
    MessageRequest* q = questions()[0];
    EXPECT_EQ(shown_minutes(q), c.minutes) << name;
    EXPECT_NE(seen_messages().back().text.find(name), std::string::npos) << seen_messages().back().text;
    EXPECT_EQ(q->title_id, kSaveWarnHeadline);
    EXPECT_TRUE(s->flags & kSceneReminderOpen);
    messages_clear();
    EXPECT_FALSE(s->flags & kSceneReminderOpen) << "closing the question ends the asking";
    s->flags &= ~kSceneChangeBegun;
  }
}

TEST_F(SaveReminder, OneQuestionPerMovieAndCheck) {
  reminder_interval_set(10);
  SceneRecord* a = modified("first", 30, 30);
  SceneRecord* b = modified("second", 30, 30);
  save_reminder_check(&picker_);
  ASSERT_EQ(questions().size(), 1u);
  // Which of the two scenes comes first is left open; the test requires only that exactly one is
  // asked about.
  const bool first_asked = (a->flags & kSceneReminderOpen) != 0;
  EXPECT_NE(first_asked, (b->flags & kSceneReminderOpen) != 0);
  save_reminder_check(&picker_);
  EXPECT_EQ(questions().size(), 2u) << "the other scene at the next check";
  EXPECT_TRUE(a->flags & kSceneReminderOpen);
  EXPECT_TRUE(b->flags & kSceneReminderOpen);
  save_reminder_check(&picker_);
  EXPECT_EQ(questions().size(), 2u) << "open questions are not asked again";
}

TEST_F(SaveReminder, NotNowAsksAgainOneIntervalAfterTheAnswer) {
  reminder_interval_set(10);
  SceneRecord* s = modified("later", 60, 60);
  save_reminder_check(&picker_);
  ASSERT_EQ(questions().size(), 1u);
  // The negative count moves the clock forward by three minutes.
  g_reminder_now = minutes_before(g_reminder_now, -3);  // answered three minutes later
  const DateStamp answered = g_reminder_now;
  answer_question(questions()[0], kReminderNotNow);
  EXPECT_FALSE(s->flags & kSceneReminderOpen);
  EXPECT_EQ(s->change_start[1].day, answered.day);
  EXPECT_EQ(s->change_start[1].second, answered.second);
  // The change was 60 minutes old at the question and three more passed before the answer, hence
  // 63.
  EXPECT_EQ(s->change_start[0].second, minutes_before(answered, 63).second) << "the first change stays";
  g_reminder_now = minutes_before(answered, -10);
  save_reminder_check(&picker_);
  EXPECT_TRUE(questions().empty()) << "ten minutes after the answer is not past the interval";
  g_reminder_now = minutes_before(answered, -11);
  save_reminder_check(&picker_);
  ASSERT_EQ(questions().size(), 1u);
  // Counted from the first change and not from the answer: 60 + 3 + 11 = 74.
  EXPECT_EQ(shown_minutes(questions()[0]), 74);
}

TEST_F(SaveReminder, AFailedSaveIsToldAndTheSceneStaysModified) {
  reminder_interval_set(10);
  SceneRecord* s = modified("unsaved", 30, 30);
  // The scene belongs to no movie folder it can be written into.
  s->movie = nullptr;
  save_reminder_check(&picker_);
  ASSERT_EQ(questions().size(), 1u);
  // Choosing to save fails here and closes the question, but the change flag stays, so the scene
  // still counts as unsaved.
  answer_question(questions()[0], kReminderSave);
  EXPECT_EQ(seen_ids().back(), kWriteSceneFailed);
  EXPECT_TRUE(s->flags & kSceneChangeBegun);
  EXPECT_FALSE(s->flags & kSceneReminderOpen);
}

TEST_F(SaveReminder, DestroyingTheSceneClosesItsQuestion) {
  reminder_interval_set(10);
  SceneRecord* s = modified("doomed", 30, 30);
  save_reminder_check(&picker_);
  ASSERT_EQ(questions().size(), 1u);
  // scene_destroy() ends the scene here, so TearDown must not release it again.
  loaded_.clear();
  scene_destroy(s);
  EXPECT_TRUE(questions().empty());
}

}  // namespace
