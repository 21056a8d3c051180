// The camera window following the frame and level of its owner's cursor.
#include "windows/camera/camera_frame_follow.h"

#include "files/message_request.h"
#include "windows/camera/camera_attach_rules.h"
#include "windows/camera/camera_window_state.h"
#include "windows/camera/mover_mode_commands.h"

namespace {

const CameraFollowHooks* g_follow_hooks = nullptr;

// The list row of a level the compositor shows, -1 when it has none.
int32_t level_row_of(const CameraWindowState* s, const ColumnEntry* level) {
  const CameraLayerList& l = s->layers;
  for (uint32_t i = 0; i < l.level_rows && i < l.count; ++i) {
    if (l.rows[i].layer && l.rows[i].layer->level == level) return int32_t(i);
  }
  return -1;
}

}  // namespace

void camera_follow_hooks_install(const CameraFollowHooks* hooks) { g_follow_hooks = hooks; }
const CameraFollowHooks* camera_follow_hooks() { return g_follow_hooks; }

Status camera_window_frame_sync(LevelWindow* window, int32_t mode, int32_t) {
  CameraWindowState* s = camera_state_of(window);
  ColumnEntry* level = nullptr;
  uint32_t frame = 0;
  if (!s || !g_follow_hooks || !g_follow_hooks->current ||
      !g_follow_hooks->current(window, &level, &frame)) {
    return STATUS_REFUSED;
  }
  if (s->compositor.entry_list) {
    uint32_t first = 0;
    const uint32_t end = layer_list_frame_range(s->compositor.entry_list, &first);
    frame = camera_followed_frame(frame, end > first ? end - first : 0);
  }
  s->flags &= ~kCamViewCurrent;
  const CameraLayerList& l = s->layers;
  // While the overlay or the camera row is selected only the frame follows, unless asked.
  const bool layerless_row = l.count && l.list.current_row < l.count && !l.rows[l.list.current_row].layer;
  const int32_t row = level && !(layerless_row && mode != 2) ? level_row_of(s, level) : -1;
  if (row < 0) {
    if (frame == s->current_frame) return STATUS_OK;
    camera_frame_controls_set(s, frame);
    if (mode) level_window_poll_start(window);
    return STATUS_OK;
  }
  if (s->open_question) message_window_close(s->open_question, 0);
  if (frame != s->current_frame) camera_frame_controls_set(s, frame);
  const uint32_t d = uint32_t(row);
  s->last_picture_row = s->pending_row = d;
  s->current_point = s->current_handle = 0;
  s->flags &= ~(kCamOnSegment | kCamMoverRow | kCamLevelRow);
  s->flags |= kCamRowReload | kCamRowChanged;
  // The list's cursor is the row the view draws and the panel edits.
  if (l.built && l.list.current_row != d) list_select_row(&s->layers.list, d);
  s->current_row = d;
  if (mode) level_window_poll_start(window);
  return STATUS_OK;
}
