// Starts handle memory (bitmasks live in it) for the whole capture test run.
#include <gtest/gtest.h>

#include "foundation/handle_memory.h"

namespace {

class CaptureMemoryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(init_mem(), STATUS_OK); }
  void TearDown() override { exit_mem(); }
};

const auto* const kCaptureMemory = ::testing::AddGlobalTestEnvironment(new CaptureMemoryEnvironment);

}  // namespace
