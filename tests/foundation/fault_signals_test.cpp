/*
 * Tests the signal handlers that turn a processor fault or an abort into a jump back to a point
 * set beforehand. Installing saves the earlier actions and restoring puts them back. A fault is
 * caught only when a jump point is set and the fault comes on the thread that may use it;
 * otherwise the earlier action ends the process, which the death tests observe from outside.
 */
#include "foundation/fault_signals.h"
#include "foundation/loop_threads.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/fresh_process.h"

namespace {
// An integer division by zero done by the processor (the compiler is kept out of it).
void divide_by_zero() {
#if defined(__x86_64__)
  // Volatile keeps the compiler from seeing the zero and removing or changing the division.
  volatile unsigned divisor = 0;
  unsigned value = 1, d = divisor;
  // divl divides edx:eax, so edx is cleared first; the zero divisor then raises SIGFPE.
  asm volatile("xorl %%edx, %%edx\n\tdivl %1" : "+a"(value) : "r"(d) : "edx", "cc");
#else
  raise(SIGFPE);
#endif
}
}  // namespace

TEST(FaultSignals, DivisionByZeroJumpsBackAndASecondFaultIsCaughtToo) {
  run_in_fresh_process([] {
    Problems p;
    static sigjmp_buf jump;
    // sigsetjmp returns non-zero after both faults, so this count tells them apart. Being static
    // and volatile, it keeps its value across the jumps.
    static volatile int passes = 0;
    fault_signals_install();
    // The 1 saves the signal mask too, so the jump out of the handler also unblocks the signal.
    if (sigsetjmp(jump, 1) != 0) {
      passes = passes + 1;
      const char* name = fault_name_get();
      if (passes == 1) {
        p.expect(name && std::strcmp(name, "SIGFPE (illegal numeric calculation)") == 0,
                 std::string("first name ") + (name ? name : "none"));
        p.expect((fault_word_get() & kFaultCaught) != 0, "bit 0 after the first fault");
        // Clearing the caught bit lets the final check show that the second fault set it anew and
        // kept kFaultHappened.
        fault_word_set((fault_word_get() & ~kFaultCaught) | kFaultHappened);
        fault_single_core();
        p.expect(loop_threads_in_effect() == 0, "parallel loops on one thread after the fault");
        raise(SIGABRT);
        return std::string("no jump after the second fault");
      }
      p.expect(name && std::strcmp(name, "SIGABRT (abort request)") == 0, "second name");
      p.expect(fault_word_get() == (kFaultCaught | kFaultHappened), "word after the second");
      // The jump point must go before this function returns, since jumping into a finished frame
      // is undefined.
      fault_jump_point_set(nullptr);
      fault_signals_restore();
      return p.text;
    }
    fault_jump_point_set(&jump);
    divide_by_zero();
    return std::string("no jump after the division");
  });
}

TEST(FaultSignals, RestorePutsThePreviousActionsBack) {
  struct sigaction before;
  sigaction(SIGILL, nullptr, &before);
  fault_signals_install();
  struct sigaction during;
  sigaction(SIGILL, nullptr, &during);
  EXPECT_NE(during.sa_handler, before.sa_handler);
  fault_signals_restore();
  struct sigaction after;
  sigaction(SIGILL, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// A fault on a worker thread is not jumped across threads: the earlier action ends the process.
TEST(FaultSignals, FaultOnAWorkerThreadIsNotCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Both _Exit(0) calls end without a signal, so a jump or a swallowed fault fails the test.
  EXPECT_EXIT(
      {
        static sigjmp_buf jump;
        signal(SIGILL, SIG_DFL);
        fault_signals_install();
        if (sigsetjmp(jump, 1) != 0) std::_Exit(0);  // a jump here would be the fault
        fault_jump_point_set(&jump);
        std::thread worker([] { raise(SIGILL); });
        worker.join();
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGILL), "");
}

TEST(FaultSignals, FaultWithoutAJumpPointTakesTheEarlierAction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        signal(SIGILL, SIG_DFL);
        fault_signals_install();
        fault_jump_point_set(nullptr);
        raise(SIGILL);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGILL), "");
}
