// The player's services for its owner windows and its file and print outputs.
#include "player/player_services.h"

#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/tag.h"

namespace {

// The off-screen device classes live on 'HWFB'; without one the output is not available.
Status device_available(Tag tag, const char* what) {
  ClassRecord* record = nullptr;
  if (class_handler_find(tag, make_tag("HWFB"), &record)) return STATUS_OK;
  log_remark(what);
  return STATUS_FAILED;
}

}  // namespace

void view_goto_frame(PlayerWindow* p, uint32_t frame) {
  if (!p->open) return;
  playback_goto(&p->play, frame);
}

void player_stop(PlayerWindow* p) { player_close(p); }

void player_range_set(PlayerWindow* p, uint32_t first, uint32_t length) {
  if (!p->open || (first == p->play.first && length == p->play.length)) return;
  player_request_stop(p);
  player_cache_drop(p);
  playback_range(&p->play, first, length, entry_list_length(p->entries));
  if (p->play.current < p->play.first || p->play.current >= p->play.end)
    playback_goto(&p->play, p->play.current);
}

Status player_write_file(PlayerWindow* p) {
  if (!p->open || (p->play.flags & kPlayPlaying)) return STATUS_FAILED;
  // The 'SVFB' class comes with the x-sheet window; until then writing the frame is refused.
  return device_available(make_tag("SVFB"), "player: To file: the device 'SVFB' is not available");
}

Status player_print(PlayerWindow* p) {
  if (!p->open || (p->play.flags & kPlayPlaying)) return STATUS_FAILED;
  if (device_available(make_tag("PRFB"), "player: Print: the device 'PRFB' is not available") !=
      STATUS_OK)
    return STATUS_FAILED;
  // Composing onto the printer's page is not built yet: say so instead of pretending.
  log_remark("player: Print: printing the frame through 'PRFB' is not available yet");
  return STATUS_FAILED;
}
