// The completion callbacks of the file requests that save and load settings records
// (files/settings_records.h) as files. Each does nothing without an owner, and only clears the
// owner's link when cancelled. The monitor settings' owner is the display settings window (the
// request's data); the presets' owner is the selector's own request (the request's data), whose
// selector opened the presets request.
#pragma once
#include <cstdint>

struct FileRequest;

void monitor_settings_save(FileRequest* request, int32_t result);
void monitor_settings_load(FileRequest* request, int32_t result);
void format_presets_file(FileRequest* request, int32_t result);
