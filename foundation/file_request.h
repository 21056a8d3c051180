// File requests: the record a caller fills to let the user choose files or a folder, and every
// path step on the pair of texts it carries (the folder and the name typed or chosen in it),
// chosen by an operation code: split, join, up, enter, make a folder, and a walk over the
// top-level places (root, desktop, home folder, each mounted volume) that shows them under
// pseudo names in angle brackets.
#pragma once
#include <cstdint>

#include "foundation/path_buffer.h"
#include "foundation/status.h"

struct FileRequest;
struct FileSelectorWindow;
struct HandlerOptions;
struct WindowRecord;

// Called once when a request closes: 0 confirmed, 10 cancelled, 1000 no memory for the
// selector, or the path steps' status of a request that ended without a selector.
using FileRequestDone = void (*)(FileRequest* request, int32_t result);

// What a caller fills to let the user choose files or a folder, and what it reads back. The
// same record names the folder in which loads and saves of a path list build their paths.
struct FileRequest {
  FileSelectorWindow* selector;  // the open selector, or null
  FileRequestDone done;
  void* data;                                // the caller's own record
  const char* const* format_names;           // null-terminated display names, or null
  const char* const* extension_lists;        // same index, or null
  const uint32_t* capabilities;              // same index, or null
  const HandlerOptions* const* options;      // same index, or null
  int32_t chosen_format;                     // index 0 is the first entry
  uint64_t flags;                            // kRequest* bits and the option groups
  uint32_t option_word;
  int32_t kind;             // 1 to 4 choose a recent-path list
  int32_t count;            // names in the result list
  int32_t mode_word;        // quality, stereoscopic mode (bits 10-13), render mode (14-15)
  uint16_t frame_height;    // with frame_width also a 32-bit sample rate
  uint16_t frame_width;
  int32_t first_number;
  int32_t last_number;
  int32_t list_position;    // the file list's cursor row, written back at closing
  int32_t size_word;        // full width << 16 | full height, or a source sample rate
  int32_t help_topic;       // 0: the default for the mode
  int32_t title;            // 0 or even: the default title
  int32_t gamma_mode;       // 1 to 4, 8 none
  int32_t overlay_counter;  // 0 to 2
  char* name_pattern;       // at most 500 bytes
  const char* suggested_name;
  char** result;            // one heap block: null-terminated pointers, then the names
  WindowRecord* parent;
  char folder[kPathSize];
  char name[kPathSize];
};

constexpr uint64_t kRequestSave = 0x2;
constexpr uint64_t kRequestMultiple = 0x4;
constexpr uint64_t kRequestNoExtensions = 0x40000;
constexpr uint64_t kRequestFolder = 0x80000;

enum FileRequestCode : int32_t {
  kRequestNothing = 0,      // answers 8
  kRequestSplit = 1,        // the name (a path) becomes folder and name
  kRequestJoin = 2,         // the name becomes folder + name
  kRequestUp = 3,           // up one level in the folder
  kRequestEnter = 4,        // enter the named folder
  kRequestEndWalk = 5,      // end the walk over the volumes: 0, or 41487 when none was open
  kRequestResetWalk = 6,    // forget any walk over the volumes
  kRequestDot = 7,          // the folder becomes "."
  kRequestExpand = 8,       // expand a leading '~' of the folder
  kRequestMakeFolder = 9,   // make the named folder and enter it
  kRequestLastPart = 10,    // the name becomes the folder's last part
  kRequestWalkUp = 11,      // up one level, then the desktop, home and each volume
  kRequestUpByName = 12,    // up: the folder's last part becomes the name
};

Status file_request_path(FileRequest* request, int32_t code);

// The request's folder and a name as the one platform path the system is given (both made
// platform names; a name beginning with '/' or '~' stands alone): 0, or 41487 when it does not
// fit out.
Status request_full_path(const FileRequest* request, const char* name, char* out,
                         uint32_t capacity);

// A name typed with a '/' in it is a path, leading from the folder unless it begins with '/' or
// '~': the folder becomes the path's folder and the name its last part. A name without '/', or a
// path that would not fit, stays as it is (joined to the folder it names the same file).
void request_typed_path_split(FileRequest* request);

// The user's desktop folder: the XDG desktop folder, else "~/Desktop", expanded (256 bytes).
void desktop_folder(char* buffer);
