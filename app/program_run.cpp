// The whole life of the process: privileges, program folder and log, the first pass over the
// command line, then runs of the module init chain, the window-layout record, the second pass
// (actions or external scenes), the main window and the event loop, and the shut-down; a
// restart asked for during a run starts the next run from the init chain.
#include "app/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/app_tables.h"
#include "app/command_actions.h"
#include "app/command_line.h"
#include "app/hook_tables_check.h"
#include "app/layout_record.h"
#include "app/main_window.h"
#include "app/module_chain.h"
#include "app/preferences_window.h"
#include "app/quit_signal.h"
#include "app/playlist_opening.h"
#include "capture/io_module.h"
#include "windows/level/scene_transfers.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/level_window.h"
#include "windows/xsheet/level_window_link.h"
#include "windows/xsheet/xsheet_window.h"
#include "windows/level/xsheet_window_hooks.h"
#include "windows/camera/camera_window_state.h"
#include "windows/picture/level_placement.h"
#include "app/station_claim.h"
#include "scene/temp_file_numbers.h"
#include "app/update_package.h"
#include "capture/field_guides.h"
#include "capture/picture_undo.h"
#include "capture/v4l2_calls.h"
#include "display/display_state.h"
#include "display/startup_progress.h"
#include "files/config_load.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/file_services_hooks.h"
#include "files/settings_file.h"
#include "files/stepped_transfer.h"
#include "formats/printer_device.h"
#include "foundation/data_tree.h"
#include "foundation/log.h"
#include "foundation/privileges.h"
#include "foundation/service_hooks.h"
#include "foundation/version.h"
#include "gui/event_loop.h"
#include "gui/window_list.h"
#include "scene/current_movie.h"
#include "scene/movie_contents.h"
#include "scene/movie_watchers.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "windows/message/message_window.h"

// The state of one run.
struct AppState {
  MovieRecord movie;       // the external-scene movie: scenes named on the command line
  MainWindow main;
  FileRequest request;     // splits scene-file paths into folder and name
  XsheetRecord* xsheet;    // the first x-sheet of the last external scene
  int32_t new_scene_levels;
  int32_t added_levels;
};

namespace {

// The help hook of the lower folders (the file selector's Help button) opens the manual viewer.
Status help_from_hook(uint32_t topic) {
  help_show(topic, 0, nullptr);
  return STATUS_OK;
}

char kQuestionMark[] = "?";
char kNoName[] = "";
char kUnnamed[] = "unnamed";
char* const kRestartArguments[] = {kQuestionMark, kUnnamed, nullptr};

void log_dated_line(FILE* log, const char* head) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::fprintf(log, "%s %d/%d/%ld %d:%d:%d", head, local.tm_mday, local.tm_mon + 1,
               long(local.tm_year) + 1900, local.tm_hour, local.tm_min, local.tm_sec);
}

void log_begin(FILE* log) {
  if (!log) return;
  if (restart_mode() == 1) std::fprintf(log, "----------- first starting ----------\n");
  log_dated_line(log, "<-- Begin");
  FileModuleState* state = file_state();
  std::fprintf(log, " %s (build %s) by user %s\n", kVersion, kBuildNumber,
               state ? state->login_host : kNoLoginName);
  std::fflush(log);
}

void log_end(FILE* log) {
  if (!log) return;
  log_dated_line(log, "--> End");
  std::fprintf(log, "\n");
  std::fflush(log);
}

bool main_window_is_open(AppState* app) { return app->main.window.flags & WINDOW_OPEN; }

// A scene file named on the command line. Answers false when the pass is to end.
bool scene_argument(AppState* app, const char* path) {
  SceneEntry* entry = scene_entry_new();
  SceneRecord* scene = entry ? scene_record_new() : nullptr;
  if (!scene) {
    if (entry) scene_entry_release(entry);
    return false;
  }
  scene_retain(scene);
  file_request_init(&app->request);
  std::snprintf(app->request.name, sizeof app->request.name, "%s", path);
  int file = open(path, O_RDONLY | O_CLOEXEC);
  name_buffer_set(&scene->external.path, path);
  scene->flags |= kSceneExternalFile;
  scene->movie = current_movie_get();
  if (file < 0) {
    int32_t count = app->new_scene_levels + app->added_levels;
    if (app->new_scene_levels != 0 && !xsheet_new(scene, nullptr, nullptr, count > 0 ? count : -1)) {
      scene_entry_release(entry);
      scene_release(scene);
      return false;
    }
  } else {
    file_request_path(&app->request, kRequestSplit);
    if (!main_window_is_open(app) && main_window_open(&app->main) != STATUS_OK) {
      close(file);
      scene_entry_release(entry);
      scene_release(scene);
      return false;
    }
    const FileHandler* handler = nullptr;
    Status status = load_file_fd(file, kFileScene, 0, scene, nullptr, path, nullptr, &handler,
                                 nullptr);
    close(file);
    if (status == STATUS_OK) {
      scene->external.handler = const_cast<FileHandler*>(handler);
      // The scene read is what its file holds: only the levels added below change it.
      scene_set_modified(scene, 0);
    }
    if (app->added_levels > 0 && scene->xsheets) {
      XsheetRecord* first = scene->xsheets;
      ColumnEntry* last = first->levels;
      while (last && last->next) last = last->next;
      xsheet_add_levels(first, last, nullptr, nullptr, nullptr, 0, uint32_t(app->added_levels), 0);
    }
  }
  if (scene->xsheets) {
    app->xsheet = scene->xsheets;
    log_remark("external scene editing");
    app->movie.flags |= kMovieScenesInMemory;
    list_link_head(&app->movie.scenes, entry);
    scene_attach_view(scene, entry, &app->movie, 1);
  } else {
    scene_entry_release(entry);
    scene_release(scene);
    app->xsheet = nullptr;
  }
  return true;
}

// The second pass. Answers true when an action (or a failure) ended it; *failed tells an action
// that did not do its job.
bool second_pass(AppState* app, int argc, char* const* argv, const char* program, bool* failed) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-') {
      if (!scene_argument(app, a)) return true;
      continue;
    }
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    switch (a[1]) {
      case 'D': case 'd': case 'l': case 'L': case 'p': case 'P':
        if (next) ++i;
        break;
      case 's': case 'S':
        *failed = !action_save_texts(next, a[1] == 'S');
        return true;
      case 'g': case 'G':
        *failed = !action_manual(i + 2 < argc ? argv[i + 1] : nullptr, i + 2 < argc ? argv[i + 2] : nullptr);
        return true;
      case 'h': case 'H': case '?': case '-':
        print_usage(stdout, program);
        return true;
      case 'v': case 'V':
        print_version(stdout);
        return true;
      case 'u': case 'U':
        *failed = !action_update_package(a[2]);
        return true;
      case 'r': case 'R':
        *failed = !action_language_check(argc, argv, i, a[1] == 'r');
        return true;
      case 'j': case 'J':
        *failed = !action_convert(argc, argv);
        return true;
      case 'm': case 'M':
        *failed = !action_movie_path(next);
        return true;
      case 't': case 'T': {
        // The width and the height are the arguments after the option up to the next option.
        const char* width = next && next[0] != '-' ? next : nullptr;
        const char* height = width && i + 2 < argc && argv[i + 2][0] != '-' ? argv[i + 2] : nullptr;
        *failed = !action_speed_test(width, height);
        return true;
      }
      case 'k': case 'K':
        if (next && !action_level_count('k', argv[++i], &app->new_scene_levels)) {
          *failed = true;
          return true;
        }
        break;
      case 'x': case 'X':
        if (next && !action_level_count('x', argv[++i], &app->added_levels)) {
          *failed = true;
          return true;
        }
        break;
      case 'a': case 'A':
        if (app->xsheet && next) action_add_object(app->xsheet, argv[++i]);
        break;
      case 'e': case 'E':
        if (app->xsheet && next) action_empty_object(app->xsheet, a[2], argv[++i]);
        break;
      default:
        break;
    }
  }
  return false;
}

void progress_step(int32_t percent) { startup_progress(percent); }

// Tells on standard error why the modules did not start.
void start_failure_tell(int32_t step) {
  const char* display = std::getenv("DISPLAY");
  if (!g_display.main.display && (!display || !*display))
    std::fprintf(stderr, "tamlo: cannot start: no X display (DISPLAY is not set)\n");
  else if (!g_display.main.display)
    std::fprintf(stderr, "tamlo: cannot start: the X display \"%s\" cannot be opened\n", display);
  else
    std::fprintf(stderr, "tamlo: cannot start: initialization error %d (see the log)\n", int(step));
}

}  // namespace

bool program_run_start(ProgramRun* run, int argc, char* const* argv, bool action, FILE* log) {
  *run = ProgramRun{};
  run->log = log;
  const int station = station_user_claim();
  startup_progress(action ? 1 : 0);
  int done = 0;
  int32_t result = module_chain_run(module_chain_steps(), kChainSteps,
                                    action ? nullptr : progress_step, &done);
  auto* app = static_cast<AppState*>(std::calloc(1, sizeof(AppState)));
  if (!app) {
    startup_progress(-1);
    std::fprintf(stderr, "tamlo: cannot start: out of memory\n");
    module_chain_exit(module_chain_steps(), done);
    station_user_release(station, false);
    return false;
  }
  layout_values_reset();
  remembered_requests_preset();
  app_tables_init();
  scene_format_lists_init();
  render_formats_init();
  app_playlist_render_memory_preset();
  config_texts_reload_set(modules_reload_texts);
  int32_t sx = 8, sy = 8;
  if (result == kChainDone) {
    // The file's bytes: the head, then the layout record from offset 8.
    if (const uint8_t* file = load_settings_file(&sx, &sy)) layout_record_apply(file + 8, sx, sy);
  }
  startup_progress(-1);
  if (result != kChainDone) {
    if (log) {
      std::fprintf(log, "Initialization error %d\n", result);
      log_end(log);
    }
    start_failure_tell(result);
    std::free(app);
    config_texts_reload_set(nullptr);
    module_chain_exit(module_chain_steps(), done);
    station_user_release(station, false);
    return false;
  }
  run->app = app;
  run->station = station;
  run->temp_folder = temp_folder_claim();
  run->done = done;
  log_begin(log);
  app->movie.name = kNoName;
  current_movie_set(&app->movie);
  const char* program = argv[0];
  if (argc < 2 || restart_mode() > 1) {
    argc = 2;
    argv = kRestartArguments;
  }
  engine_exception_hook_set(exception_hook);
  service_hooks()->help_show = help_from_hook;
  update_package_hooks_install();
  // Every hook table that calls up into the windows is filled by now: an empty slot is logged.
  hook_tables_check();
  bool ended = second_pass(app, argc, argv, program, &run->action_failed);
  std::fflush(stdout);
  if (!ended) {
    if (main_window_is_open(app) || main_window_open(&app->main) == STATUS_OK) {
      // The scene list's opener: the window's Save and Save as go through the scene picker.
      // A question the main window asked at its opening (the first run's) stays in front.
      if (app->xsheet) {
        main_window_xsheet_open(&app->main, app->xsheet);
        main_window_questions_raise(&app->main);
      }
      capture_devices_detect();
      run->loop = true;
    }
  } else if (main_window_is_open(app)) {
    main_window_close(&app->main, 0);
    // A question stopped the quit: the run goes on until the user answers it.
    run->loop = main_window_is_open(app);
  }
  return true;
}

void program_run_finish(ProgramRun* run) {
  AppState* app = run->app;
  engine_exception_hook_set(nullptr);
  movie_entries_free(&app->movie);
  current_movie_forget(&app->movie);
  layout_record_save();
  log_end(run->log);
  std::free(app);
  run->app = nullptr;
  config_texts_reload_set(nullptr);
  module_chain_exit(module_chain_steps(), run->done);
  temp_folder_release(run->temp_folder);
  station_user_release(run->station, true);
}

MainWindow* program_main_window(ProgramRun* run) { return run->app ? &run->app->main : nullptr; }

bool program_process_begin(ProgramProcess* process, int argc, char** argv) {
  drop_privileges();
  // A write past the system's limit on file sizes then fails as one onto a full disk does, and
  // takes the same way: the user is told, the file written before stays and the work in memory
  // with it. By default the system ends the program there, with every unsaved scene.
  signal(SIGXFSZ, SIG_IGN);
  // Every start of the names module (the engine's first) starts the file services with it, and
  // every start of the display framebuffer registers the printer device.
  file_services_hooks_install();
  printer_device_hooks_install();
  // The message requests of every module open their windows through the message windows.
  message_windows_install();
  // The vector editor puts its level window into the polled list through the level windows.
  level_window_services_install();
  // Level windows open picture levels in the picture window and cascade through its placement.
  picture_window_module_install();
  // Level windows open mover levels in the camera window.
  camera_window_module_install();
  // Vector edits record their undo steps in the scene's journal through the picture window.
  picture_undo_services_install();
  // The layer lists of the players explain their rows in the item lists' tips.
  layer_list_tips_install();
  // The vector overlay's frames and the picture view's field guide go through the guide drawer.
  field_guides_install();
  // The capture-card layer finds the system's video capture devices through the system calls.
  v4l2_calls_install(v4l2_system_calls());
  // The scene dialogs open x-sheet windows through their hooks.
  xsheet_window_hooks_use();
  // Level windows reach their exposure-sheet pane, and camera windows their owner's cell, through
  // the x-sheet windows.
  level_window_link_install();
  // The playlist window reaches the scene dialogs, the file selector and the render formats.
  app_playlist_services_install();
  app_dir_locate(argv);
  log_setup(2, nullptr);
  process->action = command_line_first_pass(argc, argv);
  // A data root on the command line is the program folder from now on: its data tree decides
  // the first run, and the log goes there, not beside the program.
  restart_mode() = data_root_enter() == STATUS_OK ? 0 : 1;
  process->log = program_log_open();
  // The usage and the version need neither a display nor any module.
  if (command_line_answer_alone(argc, argv, stdout)) {
    restore_privileges();
    return false;
  }
  first_run_set(restart_mode() == 1);
  quit_signal_install();
  return true;
}

bool program_restart_wanted() {
  first_run_set(restart_mode() == 1);
  return restart_mode() > 1;
}

void program_process_end() {
  quit_signal_restore();
  restore_privileges();
}

namespace {
// An answer that did not reach standard output (a full disk, a closed pipe) is a failure too.
bool output_written() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "tamlo: cannot write to standard output\n");
  return false;
}
}  // namespace

int tamlo_main(int argc, char** argv) {
  ProgramProcess process{};
  if (!program_process_begin(&process, argc, argv)) return output_written() ? 0 : 1;
  bool action = process.action;
  bool started = true;
  bool failed = false;
  do {
    ProgramRun run;
    started = program_run_start(&run, argc, argv, action, process.log);
    if (started) {
      if (run.loop) event_loop();
      program_run_finish(&run);
      failed = failed || run.action_failed;
    }
    action = false;
  } while (program_restart_wanted() && started);
  program_process_end();
  return output_written() && started && !failed ? 0 : 1;
}
