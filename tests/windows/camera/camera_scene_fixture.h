// Test support for the level window's mover and sound contents in the started program: a scene
// with a few named items in a movie of the case's own and a level window record of 900 x 640
// to open on it (tests/windows/picture/level_scene_program.h).
#pragma once
#include "tests/windows/picture/level_scene_program.h"

class CameraSceneFixture : public LevelSceneProgramFixture {
 protected:
  void SetUp() override {
    LevelSceneProgramFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    level_->cascade_slot = 0;
    level_->window.width = 900;
    level_->window.height = 640;
  }
};
