// Not-yet-built services of the application shell (see shell_placeholders.h).
#include "app/shell_placeholders.h"

#include "windows/unavailable_notice.h"

Status playlist_window_open(MovieRecord*) {
  unavailable_notice("playlist window: not available yet");
  return STATUS_FAILED;
}

