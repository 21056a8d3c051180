// The program's entry: opens the log in the program folder, starts handle memory, answers -v
// and -h, and ends the modules again.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"

namespace {
// Opens "tamlodbg" in the folder that holds the program for appending; standard output when
// that fails.
FILE* open_log_file() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) {
    path[n] = 0;
    char* slash = std::strrchr(path, '/');
    const char kName[] = "tamlodbg";
    if (slash && size_t(slash - path) + sizeof kName < sizeof path) {
      std::memcpy(slash + 1, kName, sizeof kName);
      if (FILE* f = std::fopen(path, "a")) return f;
    }
  }
  return stdout;
}
}  // namespace

int main(int argc, char** argv) {
  log_setup(9, open_log_file());
  log_setup(2, nullptr);
  if (init_mem() != STATUS_OK) {
    log_fatal("Initialization error 1");
    return 1;
  }
  const char* option = argc > 1 ? argv[1] : "";
  if (option[0] == '-' && (option[1] == 'v' || option[1] == 'V')) {
    print_version(stdout);
  } else {
    print_usage(stdout, argv[0]);
  }
  exit_mem();
  return 0;
}
