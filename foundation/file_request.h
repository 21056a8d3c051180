// File request paths: every path step of the file selector on the pair of texts a request
// carries (the folder and the name typed or chosen in it), chosen by an operation code:
// split, join, up, enter, make a folder, and a walk over the top-level places (root, desktop,
// home folder, each mounted volume) that shows them under pseudo names in angle brackets.
#pragma once
#include <cstdint>

#include "foundation/path_buffer.h"
#include "foundation/status.h"

// The two texts of the file services' request record that the path steps work on.
struct FileRequest {
  char folder[kPathSize];
  char name[kPathSize];
};

enum FileRequestCode : int32_t {
  kRequestNothing = 0,      // answers 8
  kRequestSplit = 1,        // the name (a path) becomes folder and name
  kRequestJoin = 2,         // the name becomes folder + name
  kRequestUp = 3,           // up one level in the folder
  kRequestEnter = 4,        // enter the named folder
  kRequestDot = 7,          // the folder becomes "."
  kRequestExpand = 8,       // expand a leading '~' of the folder
  kRequestMakeFolder = 9,   // make the named folder and enter it
  kRequestLastPart = 10,    // the name becomes the folder's last part
  kRequestWalkUp = 11,      // up one level, then the desktop, home and each volume
  kRequestUpByName = 12,    // up: the folder's last part becomes the name
};

Status file_request_path(FileRequest* request, int32_t code);

// The user's desktop folder: the XDG desktop folder, else "~/Desktop", expanded (256 bytes).
void desktop_folder(char* buffer);
