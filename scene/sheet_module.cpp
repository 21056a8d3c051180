// Start and exit of the sheet module.
#include "scene/sheet_module.h"

#include <cstdio>

#include "display/engine_hooks.h"
#include "files/message_request.h"
#include "files/file_module.h"
#include "foundation/class_registry.h"
#include "foundation/crc16.h"
#include "foundation/data_tree.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "gui/engine_module.h"
#include "scene/cell_clipboard.h"
#include "scene/lock_registry.h"
#include "scene/movie_record.h"
#include "scene/scene_change.h"
#include "scene/scene_record.h"
#include "scene/station.h"

namespace {
int g_starts = 0;
bool g_user_lock = false;  // the module took the station's user lock (not the program's claim)
ClassRecord g_class;
const char kDescriptor[] = "";
// "Failed to open file "%s" for writing, operation canceled."
constexpr uint32_t kWriteOpenText = 1048586;

// Holds the per-user lock of the station's number. A number that another running program
// holds would mix the two stations' scenes and registry entries: the next free number is
// taken instead, and when every number is held the start stops with a message.
Status user_lock_take() {
  const uint32_t user = station_user_number();
  if (user == 0 || station_user_lock_held()) return STATUS_OK;
  const int fd = station_user_lock_claim(user);
  if (fd == -2) {
    log_error("sheet: cannot lock the station's user lock file");
    return STATUS_OK;
  }
  if (fd == -1) {
    char path[kPathSize];
    tagged_file_path(path, make_tag("LOCK"), user_lock_code(user));
    log_error("sheet: every user number is held by a running program");
    message_show_text(kWriteOpenText, path);
    return STATUS_DENIED;
  }
  g_user_lock = true;
  if (station_user_number() != user) {
    char line[96];
    std::snprintf(line, sizeof line, "sheet: user number %u is held by another program, taking %u",
                  user, station_user_number());
    log_error(line);
  }
  return STATUS_OK;
}

// The movies' colour corrections as the display's view colour pass reaches them.
GammaRecord* movie_gamma(MovieRecord* movie) { return &movie->gamma; }
bool movie_gamma_changed_take(MovieRecord* movie) {
  const bool changed = movie->flags & kMovieGammaChanged;
  movie->flags &= ~kMovieGammaChanged;
  return changed;
}

void user_lock_release() {
  if (g_user_lock) station_user_lock_release();
  g_user_lock = false;
}

void globals_reset() {
  xsheet_default_name_set("xsh");
  clipboard_owner_reset();
  changed_scenes_reset();
  lock_registry_start(station_user_number() != 0);
  g_class = ClassRecord{};
  g_class.tag = make_tag("SHET");
  g_class.base = make_tag("BASE");
  g_class.descriptor = kDescriptor;
}
}  // namespace

Status init_sheet() {
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  log_remark("init_sheet");
  Status status = init_file();
  if (status != STATUS_OK) return status;
  status = init_eng();
  if (status != STATUS_OK) {
    exit_file();
    return status;
  }
  g_display_hooks.movie_gamma = movie_gamma;
  g_display_hooks.movie_gamma_changed_take = movie_gamma_changed_take;
  crc16_table();
  status = user_lock_take();
  if (status != STATUS_OK) {
    exit_eng();
    exit_file();
    return status;
  }
  globals_reset();
  status = class_register(nullptr, &g_class);
  if (status != STATUS_OK) {
    user_lock_release();
    exit_eng();
    exit_file();
    return status;
  }
  log_remark("init_sheet ended.");
  g_starts = 1;
  return STATUS_OK;
}

void exit_sheet() {
  if (g_starts == 0 || --g_starts > 0) return;
  class_unregister(&g_class);
  user_lock_release();
  exit_eng();
  exit_file();
}
