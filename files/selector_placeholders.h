// Stand-ins for the windows and files the file selector's option panel opens that later parts
// of the program build: the display settings window of the gamma "Setup" button and the reading
// and writing of format preset files. Each logs that it is not available; none pretends to have
// done its work.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct FileRequest;
struct WindowRecord;

// Opens the display settings window for a colour-correction target, owned by owner; answers 8
// and opens nothing.
Status display_settings_open(WindowRecord* owner, int32_t target, WindowRecord** opened);
// The completion of the selector's preset request: reads or writes the preset file into the
// outer request (its caller data). Logs that it is not available.
void format_presets_file(FileRequest* request, int32_t result);
