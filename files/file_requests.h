// File requests as callers use them: preparing one, ending one (which builds the answer's name
// list and calls the completion callback), confirming a selector's choice, the remembered
// settings-file request, and the recent paths that the selector offers and the window-layout
// file keeps as 'RDIR' chunks.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/status.h"

struct FileSelectorWindow;

constexpr int32_t kRequestCancelled = 10;
constexpr uint32_t kRecentPathMax = 254;  // the 'RDIR' length byte holds the length + 1

// Clears the request to the defaults (gamma mode 8, no callback but file_request_no_reply) and
// resets the path walk, whose status it answers. Chosen format, mode word, frame size, number
// range and name pattern stay the caller's.
Status file_request_init(FileRequest* request);
// Ends a request; with keep set only the selector's gadgets are released (for a rebuild).
void file_request_close(FileRequest* request, int32_t keep);
void file_request_finish(FileRequest* request);
// The selector's confirmation: an empty name with nothing selected marks the name field; else
// the chosen format's extension is added when the name has none of its own, and the request
// finishes confirmed.
void file_selector_confirm(FileRequest* request, FileSelectorWindow* selector);
// Store set: the request's list position, path and name become the remembered settings-file
// request and its path goes on its recent list; else they are copied back into the request.
void file_request_remember(FileRequest* request, int32_t store);
void file_request_no_reply(FileRequest* request, int32_t result);

// Puts the request's path at the top of the recent list of its kind (1 to 4), or one place up
// when it is on it already. Paths over 254 bytes are not kept.
void recent_paths_add(const FileRequest* request);
// With a chunk: appends its path to its list. Without: writes every list as 'RDIR' chunks to
// the open file; 1008 on a short write.
Status recent_paths_chunk(const uint8_t* chunk, int file);
// The short form of a path shown in menus (at least 60 bytes of room).
void path_display_form(const char* path, char* destination);
