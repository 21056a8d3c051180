// The file module ("file"): the one record that the file services share (login names and the
// rights word, the option bits of the format handlers, the progress parent, recent paths, the
// remembered settings-file request, sequence name pattern and window placements), its
// reference-counted start and end, and the scan of the movie folders for the highest movie id.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/handle_memory.h"
#include "foundation/path_buffer.h"
#include "foundation/status.h"

struct MessageRecord;
struct TaskRecord;
struct WindowRecord;

constexpr int32_t kNotSet = -1;
constexpr int kRecentLists = 4;
constexpr int kRecentPaths = 8;
constexpr uint32_t kDisplayFormSize = 60;
constexpr uint32_t kLoginSize = 32;
constexpr uint32_t kOwnerListSize = 200;
constexpr char kSequencePatternDefault[] = "<F>.<0000>.<X>";
constexpr char kNoLoginName[] = "-no-login-name";

struct Placement {
  int32_t left, top, width, height;
};

struct RecentPathList {
  int32_t count;
  char display[kRecentPaths][kDisplayFormSize];
  char paths[kRecentPaths][kPathSize];
};

struct FileModuleState {
  // Configuration lines: each block holds the next block's handle, then a zero-terminated line.
  MemHandle config_lines;
  const uint32_t* progress_buttons;  // "Pause", "Stop", 0
  const uint32_t* restart_buttons;   // "Restart now", "Later", 0
  // Remembered placements, kNotSet until a window stores one.
  Placement selector;
  int32_t selector_split;
  uint32_t selector_slots;  // one bit per placement slot of an open file selector
  Placement selector_second;
  Placement dialog;        // x offset, y value (see dialog_place), width, height
  uint32_t dialog_slots;   // bit 0 while a placed dialog is open
  int32_t view_width, view_height;
  int32_t settings_width, settings_height, settings_dx, settings_dy;
  int32_t extra_width, extra_height;
  uint32_t rights;                   // all ones until the rights file was read
  uint8_t name_filters;              // one bit per request kind of the file selector
  // The file selector's column settings: the two column boundaries as fractions 0-255 of the
  // list width, byte 2 unused, byte 3 the sort state (descending x 64 + column).
  uint8_t selector_columns[4];
  uint8_t view_options[4];
  uint8_t option_bits_used;          // the next free bit of the option word
  uint8_t answers;                   // four remembered answers of two bits
  uint32_t default_options;
  char login[kLoginSize];
  char login_host[kLoginSize];
  char owners[kOwnerListSize];
  WindowRecord* progress_parent;
  int32_t sequence_first, sequence_last, sequence_gamma;
  int32_t settings_list_position;
  char sequence_pattern[kPathSize];
  char settings_path[kPathSize];
  char settings_name[kPathSize];
  RecentPathList recent[kRecentLists];
  const char* cached_texts[10];  // display texts fetched once; forgotten at a language change
  FileRequest module_request;
};

constexpr uint32_t kRightsNotRead = 0xFFFFFFFF;

Status init_file();
void exit_file();
// The module's record: null before the first init_file and after the last exit_file.
FileModuleState* file_state();

// The highest movie id among the movie folders when it is above id, else id + 256.
uint32_t movie_max_id_scan(uint32_t id);
// Whether the movies root holds at least one movie folder.
bool movie_folders_present();

// A task handler: on the run code 0 it puts the task owner's window into the polled list.
int window_poll_task(MessageRecord* message, TaskRecord* task, uint32_t code);
