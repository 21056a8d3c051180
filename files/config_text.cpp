// Line reading of the text configuration files.
#include "files/config_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/fd_io.h"
#include "foundation/log.h"

// Gathers bytes into work across block reads, so a line may span two blocks, and calls the handler
// once per non-empty line. The text in work is overwritten by the next line, so a handler must
// copy what it keeps.
Status config_text_read(int file, char* work, ConfigLineHandler handler, void* context,
                        const char* error_text) {
  char block[kConfigLineMax];
  uint32_t used = 0;
  bool overlong = false;
  for (;;) {
    ssize_t got = read(file, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      log_error(error_text);
      return STATUS_IO;
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      char c = block[i];
      if (c == '\n' || c == '\r') {
        work[used] = 0;
        // The empty line between "\r" and "\n" is skipped here.
        if (!overlong && used) handler(context, work);
        used = 0;
        overlong = false;
      } else if (used + 1 < kConfigLineMax) {
        work[used++] = c;
      } else {
        // Reached from the 2,048th byte on, as work keeps at most 2,047.
        overlong = true;
      }
    }
  }
  // Hands on a last line without a line end.
  work[used] = 0;
  if (!overlong && used) handler(context, work);
  return STATUS_OK;
}

const char* config_value_after(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

bool config_value_is_default(const char* value) {
  if (std::strncmp(value, "default", 7) != 0) return false;
  // "defaults" fails because its "s" remains.
  return *config_value_after(value + 7) == 0;
}

bool config_write_all(int file, const char* bytes, uint32_t length) {
  return fd_write_all(file, bytes, length) == STATUS_OK;
}
