// The digitizer settings file of the camera settings dialog: "ZEMB", the device identity
// ('GP2M'), the length of the records, then one 20-byte record per settings entry (short name
// padded to 11 bytes and a zero, current value, value count; big-endian). Saving writes the
// entries' values; loading gives each record's value to the first entry of the same short name
// and value count and then writes every entry's value to the camera. Both are the completions of
// the dialog's file request, whose data is the dialog.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"

void vdigi_settings_save(FileRequest* request, int32_t result);
void vdigi_settings_load(FileRequest* request, int32_t result);
// Copies the capture-settings location between a request and the camera state (1 stores).
void vdigi_file_location(FileRequest* request, int32_t store);
