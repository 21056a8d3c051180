// Messages shown once per text in a picture window, and the capture layer's hooks behind them.
#include "windows/picture/picture_messages.h"

#include "capture/deformation_map.h"
#include "capture/item_switch.h"
#include "capture/sublayer_commit.h"
#include "files/message_request.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"
#include "vector/vx_changes.h"
#include "windows/level/level_window.h"
#include "windows/picture/picture_window.h"

namespace {

// "No pattern defined. If you want to fill with pattern, ..."
constexpr uint32_t kTextNoPattern = 0x1001D8;
// "Warning! The selected picture sublayer contains high color depth image data (16 bits). ..."
constexpr uint32_t kTextHighDepth = 0x1001DC;
constexpr Status kVectorStepChains = 0x4000;

WindowRecord* parent_of(PictureWindowState* s) {
  auto* l = static_cast<LevelWindow*>(s->level_window);
  return l ? &l->window : nullptr;
}

bool vector_replay(PictureWindowState* s, const uint8_t* data, uint32_t length) {
  return (vx_apply_changes(s, data, length) & kVectorStepChains) != 0;
}

// The window hears its scene's changes before the other watchers.
void watcher_first(PictureWindowState* s) {
  auto* l = static_cast<LevelWindow*>(s->level_window);
  if (!l || !l->scene || !l->scene_watcher.back_link) return;
  list_unlink(&l->scene_watcher);
  list_link_head(&l->scene->watchers, &l->scene_watcher);
}

// A deformation map loaded in the fill tool needs a fill pattern.
void no_pattern(PictureWindowState* s) { picture_message_once(s, kTextNoPattern, nullptr); }

}  // namespace

void picture_message_once(PictureWindowState* s, uint32_t text_id, const char* name) {
  if (!s) return;
  if (!name) {
    message_show_once(text_id, &s->messages, parent_of(s));
    return;
  }
  for (MessageRequest* r = s->messages; r; r = r->next)
    if (r->text_id == text_id) return;
  message_show_text_listed(text_id, name, &s->messages);
}

void picture_high_depth_warning(PictureWindowState* s) {
  picture_message_once(s, kTextHighDepth, nullptr);
}

void picture_message_hooks_install() {
  item_switch_hooks()->message_once = picture_message_once;
  SublayerCommitHooks* commit = sublayer_commit_hooks();
  commit->message_once = picture_message_once;
  commit->vector_replay = vector_replay;
  commit->watcher_first = watcher_first;
  deformation_hooks()->no_pattern = no_pattern;
}
