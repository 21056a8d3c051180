// The fault handler and its saved signal actions.
#include "foundation/fault_signals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

#include "foundation/loop_threads.h"

namespace {
constexpr int kSignals[4] = {SIGSEGV, SIGFPE, SIGABRT, SIGILL};

struct sigaction g_saved[4];
volatile sig_atomic_t g_installed = 0;
volatile sig_atomic_t g_word = 0;
const char* volatile g_name = nullptr;
sigjmp_buf* volatile g_jump = nullptr;
volatile long g_main_thread = 0;

long current_thread() { return long(syscall(SYS_gettid)); }

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV (illegal memory access)";
    case SIGFPE: return "SIGFPE (illegal numeric calculation)";
    case SIGABRT: return "SIGABRT (abort request)";
    default: return "SIGILL (illegal instruction)";
  }
}

void fault_handler(int signal) {
  // From here a further fault takes the system's own course until the handler is back.
  fault_signals_restore();
  sigjmp_buf* jump = g_jump;
  if (!jump || current_thread() != g_main_thread) {
    // Not ours to recover: let the previous action deal with it (a returning hardware fault
    // repeats; a raised signal is delivered again once the handler returns).
    raise(signal);
    return;
  }
  g_name = signal_name(signal);
  g_word = g_word | sig_atomic_t(kFaultCaught);
  fault_signals_install();
  siglongjmp(*jump, 1);
}
}  // namespace

void fault_signals_install() {
  if (g_installed) return;
  struct sigaction action = {};
  action.sa_handler = fault_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &action, &g_saved[i]);
  g_main_thread = current_thread();
  g_installed = 1;
}

void fault_signals_restore() {
  if (!g_installed) return;
  for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &g_saved[i], nullptr);
  g_installed = 0;
}

void fault_jump_point_set(sigjmp_buf* env) { g_jump = env; }

uint32_t fault_word_get() { return uint32_t(g_word); }
void fault_word_set(uint32_t word) { g_word = sig_atomic_t(word); }
const char* fault_name_get() { return g_name; }
void fault_name_clear() { g_name = nullptr; }

void fault_single_core() { openmp_cores_log(0); }
