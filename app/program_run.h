// The program's life in its pieces, run in this order by tamlo_main and in the same way by the
// program's own tests: the process start (privileges, the services the modules reach each other
// through, the program folder and its log, the first pass over the command line), then runs
// (the module init chain up to the open main window; the event loop; the shut-down), a run
// again while a restart is asked for, and the process end.
#pragma once
#include <cstdio>

struct AppState;
struct MainWindow;

struct ProgramProcess {
  FILE* log;
  bool action;  // an option that ends the run was met: no start-up progress window
};

// Answers false when the command line was answered alone (usage, version): the process ends.
bool program_process_begin(ProgramProcess* process, int argc, char** argv);
void program_process_end();

struct ProgramRun {
  AppState* app;
  int station;
  int temp_folder;  // the lock of the temporary folder's claim, or -1
  int done;     // init chain steps that succeeded
  FILE* log;
  bool loop;    // a window is open: the event loop is to run before the shut-down
  bool action_failed;  // an action of the command line did not do its job: the exit status is 1
};

// The init chain, the layout record, the second pass over the command line (actions, external
// scenes) and the main window. Answers false when the modules did not start (nothing to finish).
bool program_run_start(ProgramRun* run, int argc, char* const* argv, bool action, FILE* log);
// The shut-down after the event loop: the layout record saved, the module exits.
void program_run_finish(ProgramRun* run);
// The main window of a started run.
MainWindow* program_main_window(ProgramRun* run);
// After a run: whether the program is to run again (the first run's set-up, a restart asked for).
bool program_restart_wanted();

// The whole life of the process. Answers the exit status: 1 when the modules did not start or
// an action of the command line failed.
int tamlo_main(int argc, char** argv);
