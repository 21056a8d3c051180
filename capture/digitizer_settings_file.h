// The digitizer settings file of the camera settings dialog: "ZEMB", the device identity
// ('GP2M'), the length of the records, then one 20-byte record per settings entry (short name
// padded to 11 bytes and a zero, current value, value count; big-endian). Saving writes the
// entries' values; loading reads and checks the whole file first, then gives each record's
// value to the first entry of the same short name and value count and writes every entry's
// value to the camera. A refused or damaged file changes nothing and is reported. Both are the
// completions of the dialog's file request, whose data is the dialog.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/status.h"

constexpr uint32_t kDigitizerRecordSize = 20;

// Checks a whole file: 0 with the number of its records, or 1004 when its head, identity or
// length does not fit the bytes.
Status digitizer_settings_check(const uint8_t* bytes, size_t size, uint32_t identity,
                                uint32_t* records);

void vdigi_settings_save(FileRequest* request, int32_t result);
void vdigi_settings_load(FileRequest* request, int32_t result);
