// The playback counter, kept in the fx module's state so that it starts at 0 with every start of
// the module.
#include "player/playback_counter.h"

#include "compositor/fx_module.h"
#include "foundation/log.h"

Status playback_busy(int32_t kind) {
  int32_t* counter = fx_playback_busy();
  if (kind == kPlaybackCountUp) {
    *counter += 1;
  } else if (kind == kPlaybackCountDown) {
    if (*counter > 0)
      *counter -= 1;
    else
      log_remark("playback counter lowered below 0; kept at 0");
  }
  return *counter == 0 ? STATUS_OK : STATUS_NONE;
}
