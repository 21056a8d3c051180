// Driving another format's encoder directly: its run slot is called on a state record the
// caller preset, with the file and phase written into the record first.
#pragma once
#include <cstdint>

#include "files/file_handler.h"

// Answers the encoder's status, its "done" answers 100 and 101 as 0.
Status preset_encoder_run(const FileHandler* encoder, void* state, int32_t* fd_field,
                          int32_t* phase_field, int fd, int32_t phase);
