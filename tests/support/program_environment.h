// The program started once per test program, as a gtest environment: on a private X server,
// from a fresh data root given as the program's own data-root option, with the start-up
// tamlo_main runs (its services, the module chain, the texts and the configuration the modules
// load, the main window), the first-run questions answered the way a user answers them, and its
// log read back; at the end it quits through the main window's close. Linked as objects into a
// test program, it registers itself.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/program_run.h"
#include "display/x11_types.h"
#include "tests/support/log_capture.h"
#include "tests/support/x_server.h"

struct MessageWindow;

class ProgramEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<PrivateXServer> server;
  std::unique_ptr<LogCapture> log;
  Display* observer = nullptr;
  std::string folder, data_root;
  ProgramProcess process{};
  ProgramRun run{};
  bool running = false;
  std::string start_log;  // what the program logged while it came to its main window

 private:
  bool first_runs();
  void observer_click(MessageWindow* m, int index);
};

// The environment of this test program.
ProgramEnvironment* program_environment();

// Runs the program's loop (kept coming round by a timer, so that the condition is asked also
// while no input comes) until the condition holds; false when max passes went by first or no
// window is left.
bool program_loop_until(const std::function<bool()>& done, int max_passes);
// Idle: nothing posted and no input from the server waiting, for a few passes in a row.
std::function<bool()> program_idle_condition();
