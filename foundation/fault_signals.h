// Crash-signal recovery for the main loop: SIGSEGV, SIGFPE, SIGABRT and SIGILL raised on the main
// thread while the loop's jump point is set record the signal's name, set bit 0 of the fault word
// and jump back to the loop with siglongjmp (the jump point is taken with sigsetjmp(env, 1), so
// the signal mask comes back and a second fault is caught too). The handler does only
// async-signal-safe work; the loop switches parallel work to one core after the jump
// (fault_single_core). A fault on another thread, or with no jump point set, takes the action
// that was in force before the handler was installed.
#pragma once
#include <csetjmp>
#include <cstdint>

constexpr uint32_t kFaultCaught = 1;     // a fault has been caught and not yet handled
constexpr uint32_t kFaultHappened = 2;   // a fault has happened in this run

void fault_signals_install();
void fault_signals_restore();

// The main loop's jump point (taken with sigsetjmp(env, 1)); null when the loop is not running.
void fault_jump_point_set(sigjmp_buf* env);

uint32_t fault_word_get();
void fault_word_set(uint32_t word);
// The name of the caught signal, e.g. "SIGFPE (illegal numeric calculation)"; null when none.
const char* fault_name_get();
void fault_name_clear();

// Called by the main loop after a jump: parallel picture work uses one thread from now on.
void fault_single_core();
