// The module init chain: steps run in order with their progress, a failing step stops the chain
// with its number, and only the steps done are undone, in the order of the steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/module_chain.h"

namespace {

std::vector<std::string>& calls() {
  static std::vector<std::string> list;
  return list;
}
int& failing_step() {
  static int step = 0;
  return step;
}

template <int N>
Status fake_init() {
  calls().push_back("init" + std::to_string(N));
  return N == failing_step() ? STATUS_FAILED : STATUS_OK;
}
template <int N>
void fake_exit() {
  calls().push_back("exit" + std::to_string(N));
}

const ChainStep kFake[kChainSteps] = {
    {fake_init<1>, fake_exit<1>, 15}, {fake_init<2>, fake_exit<2>, 25},
    {fake_init<3>, fake_exit<3>, 30}, {fake_init<4>, fake_exit<4>, 70},
    {fake_init<5>, fake_exit<5>, 85}, {fake_init<6>, fake_exit<6>, 90},
    {fake_init<7>, fake_exit<7>, 95}, {fake_init<8>, fake_exit<8>, 99},
};

std::vector<int32_t>& shown() {
  static std::vector<int32_t> list;
  return list;
}
void progress(int32_t percent) { shown().push_back(percent); }

TEST(ModuleChain, AFailingStepIsReportedAndOnlyEarlierStepsAreUndoneInStepOrder) {
  struct Case {
    int fail;
    int32_t result;
    std::vector<std::string> exits;
  } cases[] = {
      {4, 4, {"exit1", "exit2", "exit3"}},
      {1, 1, {}},
      {0, kChainDone, {"exit1", "exit2", "exit3", "exit4", "exit5", "exit6", "exit7", "exit8"}},
  };
  for (const Case& c : cases) {
    calls().clear();
    shown().clear();
    failing_step() = c.fail;
    int done = -1;
    EXPECT_EQ(module_chain_run(kFake, kChainSteps, progress, &done), c.result);
    calls().clear();
    module_chain_exit(kFake, done);
    EXPECT_EQ(calls(), c.exits) << "failing step " << c.fail;
  }
  EXPECT_EQ(shown(), (std::vector<int32_t>{15, 25, 30, 70, 85, 90, 95, 99}));
}

}  // namespace
