// The window-layout file 'WCNF': the main window's layout record, then one settings chunk per
// module class that has something to keep (tag, length byte L, L + 1 data bytes), and the
// recent-path lists as 'RDIR' chunks. Read once after the modules started, written at the end.
#pragma once
#include <cstdint>

// Reads the whole file and hands every chunk to the settings callback of the class registered
// under 'BASE' with its tag, with the factors (in eighths, 2 to 32) by which positions scale
// from the screen the file was written on. Answers the file's bytes (the layout record's length
// byte at offset 8), valid until the next load, or null when there is no usable file.
const uint8_t* load_settings_file(int32_t* sx_out, int32_t* sy_out);

// Writes the file when at least one class has a chunk. record holds 8 bytes of room for the
// head, the length byte n at offset 8 and n + 1 record bytes. Each file is written beside and
// renamed into place, so a failed save leaves the previous file whole.
void save_settings_file(uint8_t* record);

// The screen factor in eighths for a present and a stored size, clamped to 2..32 (8 when the
// stored size is 0).
int32_t screen_factor(int32_t present, int32_t stored);
