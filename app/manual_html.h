// The manual as one HTML page: from the command line (every topic) and from the manual
// window's "Save as HTML" (the topics the window lists). Plain HTML with upper-case tags, in the
// charset of the active charmap, text escaped, a table of contents linking to every topic.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ManualWindow;
struct FileRequest;

// Exports every topic of the compiled manual to the file: 0, 8 when the manual cannot be
// loaded, 1000 without memory, 1008 when the file cannot be created or written; 14 without a
// path. An open manual window is closed first.
Status export_manual_html(const char* language, const char* path);
// Completion of the manual window's save request: writes the window's topics to the chosen
// file, telling the user when the file cannot be created or written.
void save_html_page(FileRequest* request, int32_t cancelled);
// Writes the page after its first two lines: 0, or 1008 on a write error.
Status write_html_page(ManualWindow* window, int file);
// The charset label of the page: "UTF-8", or the registered ISO-8859 name of the language's part.
const char* html_charset(char* buffer, uint32_t size);
