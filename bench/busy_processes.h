// One spinning process per processor beside a benchmark, for figures on a machine already loaded
// by other work; the processes are stopped when the scope ends.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

class BusyProcesses {
 public:
  BusyProcesses() {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < count; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        for (;;) asm volatile("" ::: "memory");
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyProcesses() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> pids_;
};
