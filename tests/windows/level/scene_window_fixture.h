// Test support for the windows of a scene in the started program: its configuration, document
// model and message windows, and a movie of its database that the case fills and that goes with
// the case (scene_dialog_fixture.h).
#pragma once
#include "tests/windows/level/scene_dialog_fixture.h"

class SceneWindowFixture : public SceneDialogFixture {
 protected:
  explicit SceneWindowFixture(const char* movie_name) : SceneDialogFixture(movie_name) {}
};
