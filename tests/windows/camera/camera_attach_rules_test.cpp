// The camera view's attach does the least work for each change: a table of changes against the
// work they cost; the eye of each stereoscopic choice; the entry notices; the reactions to level
// changes by where the change lies; the followed frame clamped to the scene.
#include <gtest/gtest.h>

#include "windows/camera/camera_attach_rules.h"

namespace {

// The rows fix an order of precedence. A step state of 4 gives a rebuild whether or not the size
// and view also changed, and with state 0 a size one pixel wider gives a resize.
TEST(CameraAttachRules, EachChangeCostsItsWork) {
  // The starting view for every row. The panned row differs from it by only 0.0000001 in the first
  // value and must still replace, so a tolerance that wide in the comparison would fail here.
  const double camera[4] = {0.1, -0.2, 0.3, 0.4};
  const struct {
    const char* change;
    int32_t step_state, width, height;
    ViewTransform view;
    AttachWork work;
  } cases[] = {
      {"camera equal", 0, 640, 480, {0.1, -0.2, 0.3, 0.4}, AttachWork::kRender},
      {"panned", 0, 640, 480, {0.1000001, -0.2, 0.3, 0.4}, AttachWork::kReplace},
      {"zoomed", 0, 640, 480, {0.1, -0.2, 0.3, 0.5}, AttachWork::kReplace},
      {"resized", 0, 641, 480, {0.1, -0.2, 0.3, 0.4}, AttachWork::kResize},
      {"invalid", 4, 640, 480, {0.1, -0.2, 0.3, 0.4}, AttachWork::kRebuild},
      {"invalid and resized", 4, 10, 10, {0, 0, 0, 1}, AttachWork::kRebuild},
  };
  for (const auto& c : cases) {
    // The fixed 640 by 480 and camera are one side of the comparison and the row's size and view
    // the other, so a row shows a change only where it departs from them.
    EXPECT_EQ(camera_attach_plan(c.step_state, 640, 480, camera, c.width, c.height, c.view),
              c.work)
        << c.change;
  }
}

TEST(CameraAttachRules, StereoChoicesPickTheEye) {
  // Indexed by choice: only the first three select bits, and choices 3 to 9 must give 0.
  const uint32_t eyes[10] = {96, 64, 32, 0, 0, 0, 0, 0, 0, 0};
  for (uint32_t choice = 0; choice < 10; ++choice) {
    EXPECT_EQ(camera_eye_selection(choice), eyes[choice]) << choice;
  }
}

TEST(CameraAttachRules, LayerBuildKinds) {
  // The two arguments act independently: the first takes 2 off the base of 7, the second adds 8,
  // and both together give 7 - 2 + 8 = 13.
  EXPECT_EQ(camera_layer_build_kind(false, false), 7u);
  EXPECT_EQ(camera_layer_build_kind(true, false), 5u);
  EXPECT_EQ(camera_layer_build_kind(false, true), 15u);
  EXPECT_EQ(camera_layer_build_kind(true, true), 13u);
}

TEST(CameraAttachRules, EntryNoticesAskForTheirWork) {
  const struct {
    uint32_t code, flags, sub_code;
    // Matters in the rows for code 65 with sub-code 6: true asks for rebuild, rescroll and poll,
    // false for the poll alone.
    bool aspect_changed;
    // Filled by position, so reordering these bools in NoticeWork would still compile but change
    // what each row expects.
    NoticeWork work;  // rebuild, geometry, rescroll, poll
  } cases[] = {
      {0, 0x10, 0, false, {true, false, false, true}},
      {0, 0, 0, false, {false, true, false, true}},
      {95, 0, 0, false, {false, true, false, true}},
      {42, 0, 0, false, {false, false, false, true}},
      {65, 0, 6, true, {true, false, true, true}},
      {65, 0, 6, false, {false, false, false, true}},
      {65, 0, 3, false, {false, true, false, true}},
      {65, 0, 4, false, {false, true, false, true}},
      {65, 0, 7, false, {false, false, false, false}},
      {80, 0, 101, false, {true, false, false, true}},
      {80, 0, 100, false, {false, false, false, false}},
      {12, 0x44, 0, false, {true, false, false, true}},
      {0, 0x43, 0, false, {false, false, false, false}},
  };
  for (const auto& c : cases) {
    const NoticeWork w = camera_notice_work(c.code, c.flags, c.sub_code, c.aspect_changed);
    // Each kind of work is checked separately, so a failure names the one that differs.
    EXPECT_EQ(w.rebuild, c.work.rebuild) << c.code << "/" << c.sub_code << " " << c.flags;
    EXPECT_EQ(w.geometry, c.work.geometry) << c.code << "/" << c.sub_code << " " << c.flags;
    EXPECT_EQ(w.rescroll, c.work.rescroll) << c.code << "/" << c.sub_code << " " << c.flags;
    EXPECT_EQ(w.poll, c.work.poll) << c.code << "/" << c.sub_code << " " << c.flags;
  }
}

TEST(CameraAttachRules, LevelChangesReactByWhereTheyLie) {
  using R = LayerReaction;
  const struct {
    const char* change;
    // In row order: the change bits, whether exposure changed, whether marks agree, whether the
    // change lies beyond the frame, and whether the level is shown.
    LayerChange c;
    R reaction;
  } cases[] = {
      {"structure", {8, false, true, true, true}, R::kInvalidate},
      {"structure, exposure before", {8, true, true, true, true}, R::kInvalidate},
      {"colours of a shown level", {2, false, true, true, true}, R::kDropProxy},
      {"colours, shown, exposure", {4, true, true, false, true}, R::kDropProxy},
      {"colours, shown, marks differ", {4, true, false, true, true}, R::kInvalidate},
      {"colours of a hidden level", {2, false, true, true, false}, R::kInvalidate},
      {"exposure beyond the frame", {0, true, true, true, true}, R::kNothing},
      {"exposure at or before the frame", {0, true, true, false, true}, R::kDropProxy},
      {"exposure, marks differ", {0, true, false, true, true}, R::kInvalidate},
      {"nothing", {1, false, true, true, true}, R::kNothing},
  };
  for (const auto& c : cases) EXPECT_EQ(camera_layer_reaction(c.c), c.reaction) << c.change;
}

TEST(CameraAttachRules, TheFollowedFrameStaysInsideTheScene) {
  EXPECT_EQ(camera_followed_frame(5, 10), 5u);
  // Ten frames are numbered 0 to 9, so a frame equal to the count is already outside.
  EXPECT_EQ(camera_followed_frame(10, 10), 9u);
  EXPECT_EQ(camera_followed_frame(500, 10), 9u);
  EXPECT_EQ(camera_followed_frame(500, 0), 500u);  // an empty layer list leaves it
}

}  // namespace
