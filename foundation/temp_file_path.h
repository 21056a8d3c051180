// The path of a numbered temporary file in the temporary folder ('TEMP'): the number's file name
// (eight letters 'a'-'p', or four lower-case letters for a number made of four upper-case ones),
// ".", two letters 'a'-'p' for the low and high four bits of a suffix byte, and "u".
#pragma once
#include <cstdint>

#include "foundation/status.h"

// Writes the path into a buffer of kPathSize bytes. 0, or 8 when the temporary folder is unknown
// or the path does not fit (the buffer then holds "").
Status temp_file_path(char* buffer, uint32_t number, uint32_t suffix);
