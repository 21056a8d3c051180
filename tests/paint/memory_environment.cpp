// Starts handle memory (and with it the shared scratch buffer the pen footprints fall back on)
// for the whole paint test run.
#include <gtest/gtest.h>

#include "foundation/handle_memory.h"

namespace {

class MemoryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(init_mem(), STATUS_OK); }
  void TearDown() override { exit_mem(); }
};

const auto* const kMemory = ::testing::AddGlobalTestEnvironment(new MemoryEnvironment);

}  // namespace
