// A player on the widget tests' private X server over a small scene: one level that shows a
// grey and a white drawing in turn, four frames each, over twenty frames (five holds); the rest
// of the world (sound on ALSA's "null" device, the first-run options, the player closed when the
// test or its script ends) is the player window tests' own.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "tests/player/player_fixture.h"

class PlayerFixture : public player_test::PlayerWindowTest {
 protected:
  static constexpr uint32_t kSceneFrames = 20, kSceneHolds = 5;

  void scene_build() override {
    const ObjectId grey = scene_.picture("grey", 32, 24, 37449);
    scene_.store_picture_data(grey, std::vector<uint32_t>(32 * 24, 0xFF808080), 32, 24);
    const ObjectId white = scene_.picture("white", 32, 24, 37449);
    scene_.store_picture_data(white, std::vector<uint32_t>(32 * 24, 0xFFFFFFFF), 32, 24);
    scene_.expose(0, {{4, grey}, {4, white}, {4, grey}, {4, white}, {4, grey}});
  }
};
