// The real program as a test runs it: a program folder of the test's own with the program and
// its data tree and a fresh home folder, the program's runs and starts in it on a private X
// server, and the look-ups on that server that wait for the program's windows.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "display/x11_types.h"

#include "tests/support/disk_files.h"
#include "tests/support/source_paths.h"
#include "tests/support/x_server.h"

// The program's own leaks are fatal; those of the system libraries are listed in the file. Some
// of them are made in modules the libraries load and unload again (libgphoto2's port drivers
// and libusb below them): only the full unwinder follows such a stack back to the library that
// the file names.
inline const std::string kLeakSetting = std::string("suppressions=") + tamlo_lsan_suppressions() +
                                 ":print_suppressions=0:fast_unwind_on_malloc=0";

// A program folder with the program and its data tree, and a home folder, both fresh.
class ProgramFolder {
 public:
  ProgramFolder() {
    std::string base = std::string(std::getenv("TAMLO_TEST_OUTPUT") ? std::getenv("TAMLO_TEST_OUTPUT") : "/tmp");
    std::string pattern = base + "/program_run_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) return;
    root_ = name.data();
    folder_ = root_ + "/program";
    home_ = root_ + "/home";
    mkdir(folder_.c_str(), 0775);
    mkdir(home_.c_str(), 0775);
    std::string binary = std::string(tamlo_build_root()) + "/app/tamlo";
    std::string source_folder = binary.substr(0, binary.rfind('/'));
    program_ = folder_ + "/tamlo";
    if (link(binary.c_str(), program_.c_str()) != 0)
      std::system(("cp '" + binary + "' '" + program_ + "'").c_str());
    std::system(("cp -r '" + source_folder + "/var' '" + folder_ + "/'").c_str());
  }
  ~ProgramFolder() {
    if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
  }

  // Runs the program to its end with the arguments (relative paths are taken in the program
  // folder, which the program makes its working folder) and answers its output.
  std::string run(const PrivateXServer& server, const std::string& arguments) const {
    return server.run("HOME='" + home_ + "' LSAN_OPTIONS=" + kLeakSetting + " timeout 120 '" + program_ +
                      "' " + arguments);
  }

  pid_t start(const PrivateXServer& server, const char* option = nullptr,
              const char* value = nullptr) const {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("HOME", home_.c_str(), 1);
      setenv("DISPLAY", server.name().c_str(), 1);
      setenv("LSAN_OPTIONS", kLeakSetting.c_str(), 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(program_.c_str(), program_.c_str(), option, value, static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }

  // Runs the program to its end with DISPLAY set to the value (unset when null): the standard
  // output and error apart, and the exit status.
  struct Outcome {
    std::string out, err;
    int status = -1;
  };
  Outcome run_with_display(const char* display, const std::string& arguments) const {
    std::string out = root_ + "/stdout", err = root_ + "/stderr";
    std::string env = display ? std::string("DISPLAY='") + display + "'" : std::string("-u DISPLAY");
    std::string command = "env " + env + " HOME='" + home_ + "' LSAN_OPTIONS=" + kLeakSetting +
                          " timeout 120 '" + program_ + "' " + arguments + " >'" + out + "' 2>'" +
                          err + "'";
    Outcome o;
    int status = std::system(command.c_str());
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = text_file_read(out);
    o.err = text_file_read(err);
    return o;
  }

  std::string log() const { return text_file_read(folder_ + "/tamlodbg"); }
  const std::string& folder() const { return folder_; }
  const std::string& home() const { return home_; }
  bool ok() const { return !root_.empty(); }

 private:
  std::string root_, folder_, home_, program_;
};

// The top-level window whose name begins with the text, or 0.
// Top windows of the program come and go while the observer walks them (the start-up progress
// window closes at any moment): a window gone between the listing and its name is skipped, not
// taken as a fatal X error.
inline int ignore_x_error(Display*, XErrorEvent*) { return 0; }

inline Window find_window(Display* d, const char* title) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned count = 0;
  XSync(d, False);
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) {
    XSetErrorHandler(previous);
    return 0;
  }
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      if (std::strncmp(name, title, std::strlen(title)) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  XSync(d, False);
  XSetErrorHandler(previous);
  return found;
}

// Polls the condition until it holds, for at most the seconds; false when it never did.
template <typename Condition>
bool wait_until(Condition holds, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return holds();
}

inline bool wait_exit(pid_t pid, int seconds, int* status) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return false;
}

// The main window once it is shown, or 0; a holds its attributes.
inline Window wait_main_window(Display* observer, XWindowAttributes* a) {
  Window main = 0;
  for (int i = 0; i < 1200 && !main; ++i) {
    main = find_window(observer, "Tamlo Animation 26MAR");
    if (!main) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!main) return 0;
  for (int i = 0; i < 200; ++i) {
    XGetWindowAttributes(observer, main, a);
    if (a->map_state == IsViewable) return main;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

// The main window's place as the saved window layout holds it (in the data tree, else in the
// home folder): false without a layout file.
struct SavedPlace {
  int x, y, width, height;
};
inline bool saved_main_place(const ProgramFolder& folder, SavedPlace* place) {
  std::string layout = text_file_read(folder.folder() + "/var/wcnf");
  if (layout.empty()) layout = text_file_read(folder.home() + "/.tamlo/wcnf");
  if (layout.size() <= 8u + 41u || layout.compare(0, 4, "WCNF") != 0) return false;
  const auto* record = reinterpret_cast<const uint8_t*>(layout.data()) + 8;
  auto word = [&](int at) { return int(int16_t((record[at] << 8) | record[at + 1])); };
  *place = SavedPlace{word(1), word(3), word(5), word(7)};
  return true;
}

// A test of the program in its own folder on its own X server.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << "Xvfb did not start";
    ASSERT_TRUE(folder_.ok());
  }
  // Starts the program and waits for its main window (0 when none was shown).
  Window start_shown(Display* observer, pid_t* pid, XWindowAttributes* a,
                     const char* option = nullptr, const char* value = nullptr);
  PrivateXServer server_;
  ProgramFolder folder_;
};

inline Window Program::start_shown(Display* observer, pid_t* pid, XWindowAttributes* a,
                                  const char* option, const char* value) {
  *pid = folder_.start(server_, option, value);
  return *pid > 0 ? wait_main_window(observer, a) : 0;
}
