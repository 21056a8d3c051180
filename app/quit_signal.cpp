// SIGTERM recorded for the main loop (see quit_signal.h).
#include "app/quit_signal.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t g_requested = 0;
struct sigaction g_previous;
bool g_installed = false;

void on_term(int) { g_requested = 1; }
}  // namespace

void quit_signal_install() {
  // A second install would save on_term itself as g_previous, and the restore could no longer
  // bring back the earlier handler.
  if (g_installed) return;
  struct sigaction action {};
  action.sa_handler = on_term;
  sigemptyset(&action.sa_mask);
  // Restartable system calls cut short by the signal resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGTERM, &action, &g_previous) == 0) g_installed = true;
}

void quit_signal_restore() {
  if (!g_installed) return;
  sigaction(SIGTERM, &g_previous, nullptr);
  g_installed = false;
}

bool quit_signal_take() {
  if (!g_requested) return false;
  g_requested = 0;
  return true;
}
