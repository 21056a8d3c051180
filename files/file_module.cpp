// The file module's record, start and end.
#include "files/file_module.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "files/config_load.h"
#include "files/file_chunk.h"
#include "files/file_services_hooks.h"
#include "files/rights_file.h"
#include "foundation/class_registry.h"
#include "foundation/data_tree.h"
#include "foundation/key_map.h"
#include "foundation/log.h"
#include "foundation/service_hooks.h"
#include "foundation/tag.h"
#include "gui/task.h"
#include "gui/window_list.h"

namespace {
// Owns the record that the file services share and counts how often the module was started. The
// first init_file builds the record, fills in the login names and rights, sets up the key bindings
// and registers the settings class; further calls just count, and the exit_file that matches the
// first start takes it all down. Other code can reach both through the service hooks. The movie
// folder scan borrows the record's own file request, so it finds nothing while the module is not
// started.
int g_starts = 0;
FileModuleState* g_state = nullptr;

// The module's class: its settings chunk is read and written with the window-layout file.
const char kNoDescriptor[] = "";
ClassRecord g_class = {};

const uint32_t kProgressButtons[] = {20571, 11, 0};
const uint32_t kRestartButtons[] = {45093, 45095, 0};

// The record comes from malloc, so it is first cleared as a whole; the lines after that set the
// fields whose default is not zero. Placements use kNotSet because 0 is a usable coordinate.
void state_reset(FileModuleState* s) {
  *s = FileModuleState{};
  s->progress_buttons = kProgressButtons;
  s->restart_buttons = kRestartButtons;
  s->selector = s->selector_second = s->dialog = {kNotSet, kNotSet, kNotSet, kNotSet};
  s->selector_split = kNotSet;
  s->selector_columns[0] = 130;
  s->selector_columns[1] = 170;
  s->view_width = s->view_height = kNotSet;
  s->settings_width = s->settings_height = s->settings_dx = s->settings_dy = kNotSet;
  s->extra_width = s->extra_height = kNotSet;
  s->rights = kRightsNotRead;
  s->sequence_gamma = 8;
  std::strcpy(s->sequence_pattern, kSequencePatternDefault);
}

void config_lines_free(FileModuleState* s) {
  MemHandle handle = s->config_lines;
  while (handle) {
    const void* block = mem4_translate(handle);
    MemHandle next = 0;
    // The next handle is copied out before the block is freed, as the link lives inside the block.
    // A handle that does not translate leaves next at 0 and ends the walk.
    if (block) std::memcpy(&next, block, sizeof next);
    mem4_free(handle);
    handle = next;
  }
  s->config_lines = 0;
}

// Opens a 'DEFA' file in the configuration search order and closes it unread: the hardware
// configuration and the key bindings are looked for at start but hold nothing the program reads.
void open_and_close(Tag file_tag) {
  char path[kPathSize];
  int file = config_file_open(path, make_tag("DEFA"), file_tag);
  if (file >= 0) close(file);
}

const char* rights_login_name() { return login_name(); }
}  // namespace

FileModuleState* file_state() { return g_state; }

Status init_file() {
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  log_remark("init_file");
  // Memory comes first because the steps below depend on it; each later failure therefore calls
  // exit_mem before returning.
  Status status = init_mem();
  if (status != STATUS_OK) return status;
  g_state = static_cast<FileModuleState*>(std::malloc(sizeof(FileModuleState)));
  if (!g_state) {
    exit_mem();
    return STATUS_NO_MEMORY;
  }
  state_reset(g_state);
  user_dirs_find();
  if (user_name(g_state->login, 0) != STATUS_OK) std::strcpy(g_state->login, kNoLoginName);
  if (user_name(g_state->login_host, 1) != STATUS_OK) {
    std::strcpy(g_state->login_host, kNoLoginName);
  }
  service_hooks()->login_name = rights_login_name;
  read_rights_file();
  config_lines_free(g_state);
  open_and_close(make_tag("HWCF"));
  keymap_clear();
  open_and_close(make_tag("KEYS"));
  status = keymap_fill_defaults();
  if (status == STATUS_OK) {
    // Built from empty at each first start, so nothing of an earlier registration is carried over.
    g_class = ClassRecord{};
    g_class.tag = make_tag("FILE");
    g_class.base = make_tag("BASE");
    g_class.handler = reinterpret_cast<ClassHandler>(file_chunk);
    g_class.descriptor = kNoDescriptor;
    status = class_register(nullptr, &g_class);
  }
  // Undoes the steps above in one place. The count is still 0 here, so a later init_file starts
  // again from the beginning.
  if (status != STATUS_OK) {
    keymap_clear();
    service_hooks()->login_name = nullptr;
    std::free(g_state);
    g_state = nullptr;
    exit_mem();
    return status;
  }
  config_load_install();
  log_remark("init_file ended.");
  g_starts = 1;
  return STATUS_OK;
}

void exit_file() {
  // A surplus call returns at 0 instead of driving the count negative, and calls that match nested
  // starts only count down.
  if (g_starts == 0 || --g_starts > 0) return;
  config_load_withdraw();
  keymap_clear();
  config_lines_free(g_state);
  service_hooks()->login_name = nullptr;
  std::free(g_state);
  g_state = nullptr;
  class_unregister(&g_class);
  exit_mem();
}

void file_services_hooks_install() {
  service_hooks()->file_services_start = init_file;
  service_hooks()->file_services_end = exit_file;
}

namespace {
// The ids of the movie folders in the movies root: whether there is one, and the highest.
bool movie_folders_scan(uint32_t* highest) {
  bool found = false;
  *highest = 0;
  if (!g_state) return false;
  file_request_path(&g_state->module_request, kRequestResetWalk);
  char* folder = g_state->module_request.folder;
  if (tag_dir_get(folder, make_tag("MOVD")) != STATUS_OK) return false;
  DIR* stream = opendir(folder);
  if (!stream) return false;
  while (struct dirent* entry = readdir(stream)) {
    uint32_t movie = uint32_t(movie_dir_id(entry->d_name));
    struct stat st;
    // An id of all ones marks a name that is no movie folder. The lookup is relative to the open
    // directory and follows links, so a link to a folder counts too.
    if (movie == 0xFFFFFFFF || fstatat(dirfd(stream), entry->d_name, &st, 0) != 0 ||
        !S_ISDIR(st.st_mode)) {
      continue;
    }
    // Testing found first lets a folder with id 0 count as the first highest.
    if (!found || movie > *highest) *highest = movie;
    found = true;
  }
  closedir(stream);
  return found;
}
}  // namespace

uint32_t movie_max_id_scan(uint32_t id) {
  uint32_t highest = 0;
  const bool found = movie_folders_scan(&highest);
  // For id 300, a highest folder of 512 gives 512; a highest of 300, or no folder, gives 556.
  return found && highest > id ? highest : id + 256;
}

bool movie_folders_present() {
  uint32_t highest = 0;
  return movie_folders_scan(&highest);
}

int window_poll_task(MessageRecord*, TaskRecord* task, uint32_t code) {
  // The window is added on code 0 alone, but the answer is STATUS_FAILED for other codes as well.
  if (code == 0 && task->owner) window_add_polled(static_cast<WindowRecord*>(task->owner));
  return STATUS_FAILED;
}
