// The module init chain: the eight steps that start every module in the program's order behind
// the start-up progress window, and their exits in the order of the steps that succeeded.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ChainStep {
  Status (*init)();
  void (*exit)();
  int32_t percent;  // shown after the step succeeded
};

constexpr int kChainSteps = 8;
constexpr int32_t kChainDone = 9999;

// The program's steps: fx, io, man, scbm, shgui, sibm, sjbm, sxbm.
const ChainStep* module_chain_steps();

// Runs the steps in order until one fails; progress (may be null) is told each step's percent.
// Answers the failing step's number (1 based) or kChainDone; *done_out receives the number of
// steps that succeeded.
int32_t module_chain_run(const ChainStep* steps, int count, void (*progress)(int32_t percent),
                         int* done_out);
// Calls the exits of the first done steps, in the order of the steps.
void module_chain_exit(const ChainStep* steps, int done);
