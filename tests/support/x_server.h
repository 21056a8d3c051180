// Starts a private Xvfb server for one test, with the screen size and dpi the test needs, and
// points DISPLAY at it; the server is stopped when the object goes and DISPLAY gets back the
// value it had, so that later tests (and fresh processes they start) do not inherit a display
// that no longer exists. A private server starts with no atoms interned and no other client's
// windows, so tests do not disturb each other.
#pragma once
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/source_paths.h"

class PrivateXServer {
 public:
  explicit PrivateXServer(const char* screen = "1280x1024x24", const char* dpi = nullptr) {
    const char* outer = std::getenv("DISPLAY");
    had_outer_ = outer != nullptr;
    if (outer) outer_ = outer;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The server goes with the test, also when the test dies.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      if (dpi)
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-dpi", dpi,
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      else
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    ssize_t n = 0, got;
    while (n < ssize_t(sizeof buffer) - 1 && (got = read(fds[0], buffer + n, 1)) == 1) {
      if (buffer[n] == '\n') break;
      ++n;
    }
    buffer[n] = 0;
    close(fds[0]);
    if (n > 0) {
      name_ = std::string(":") + buffer;
      setenv("DISPLAY", name_.c_str(), 1);
    }
  }
  ~PrivateXServer() {
    stop();
    if (name_.empty()) return;
    if (had_outer_)
      setenv("DISPLAY", outer_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

  // Ends the server now: its clients lose their connection.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }

  // Runs a command line with DISPLAY set to this server and answers its output.
  std::string run(const std::string& command) const {
    std::string full = "DISPLAY=" + name_ + " " + command + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char chunk[512];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
    return out;
  }

  // Saves a window of this server as a PPM file (three bytes a pixel after a short head) in the
  // build's screens folder (build/test/screens, for review; also when the test program runs
  // outside ctest) and answers the file's size, -1 when it was not written. The caller syncs its
  // drawing first.
  long screenshot(unsigned long window, const std::string& name) const {
    const char* out = std::getenv("TAMLO_TEST_OUTPUT");
    std::string folder = std::string(out ? out : tamlo_build_root()) + "/screens";
    std::system(("mkdir -p '" + folder + "'").c_str());
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    std::string grab = folder + "/" + name + ".xwd", file = folder + "/" + name + ".ppm";
    std::remove(file.c_str());
    run(std::string("xwd -silent -id ") + id + " -out '" + grab + "'");
    std::system(("xwdtopnm '" + grab + "' > '" + file + "' 2>/dev/null").c_str());
    std::remove(grab.c_str());
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    return size > 0 ? size : -1;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string outer_;      // DISPLAY before this server, restored when it goes
  bool had_outer_ = false;
};

// One private server for the rest of the process, started by the first call, for the tests of
// modules that open the display and keep the connection past the test that started them; the
// tests run the same with or without an outer display. Answers whether it runs.
inline bool process_x_server() {
  static PrivateXServer* server = new PrivateXServer();
  return server->ok();
}
