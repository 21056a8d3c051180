// Driving another format's encoder on a preset state record (see preset_encoder.h).
#include "formats/preset_encoder.h"

Status preset_encoder_run(const FileHandler* encoder, void* state, int32_t* fd_field,
                          int32_t* phase_field, int fd, int32_t phase) {
  *fd_field = fd;
  *phase_field = phase;
  FileTransfer t{};
  t.handler = encoder;
  t.file = fd;
  t.state = state;
  t.flags = kFileWrites;
  const Status status = encoder->run(&t);
  return status == kHandlerDoneKeep || status == kHandlerDoneOther ? STATUS_OK : status;
}
