// Empties the engine's task lists once for the sound test run: the player adds its idle task
// there without a display.
#include <gtest/gtest.h>

#include "gui/engine_state.h"

namespace {

class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { engine_lists_reset(); }
};

const auto* const kEngine = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
