// A key of a window that acts on its release: its press arms it while the window is the active
// one, so that a key pressed elsewhere (or handed on from a window in front, a question the
// window opened) does not act here when it is let go.
#pragma once

#include "display/window_record.h"
#include "gui/message_codes.h"

// For a key message of the window: true at the release of a key whose press the window saw
// while it was active; the press arms *armed, the release clears it.
inline bool key_release_armed(MessageRecord* m, bool* armed) {
  if (!(m->target->flags & WINDOW_ACTIVE)) {
    *armed = false;
    return false;
  }
  if (!(m->flags & MF_OFF)) {
    *armed = true;
    return false;
  }
  const bool was = *armed;
  *armed = false;
  return was;
}
