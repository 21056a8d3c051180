// Messages shown once per key in a picture window, and the capture layer's hooks behind them.
#include "windows/picture/picture_messages.h"

#include <cstdlib>
#include <cstring>

#include "capture/deformation_map.h"
#include "capture/item_switch.h"
#include "capture/sublayer_commit.h"
#include "display/draw_target.h"
#include "files/message_request.h"
#include "foundation/text_sets.h"
#include "foundation/text_string.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"
#include "vector/vx_changes.h"
#include "windows/level/level_window.h"
#include "windows/picture/picture_window.h"

namespace {

constexpr uint32_t kKeyBytes = 40, kTextBytes = 1024;
constexpr Status kVectorStepChains = 0x4000;

// The argument of a keyed message: its text as the format's one item, and its key.
struct KeyedText {
  FormatItem item;
  char key[kKeyBytes];
  char text[kTextBytes];
};

void keyed_closed(MessageRequest* request, int32_t) {
  std::free(request->data);
  request->data = nullptr;
}

bool keyed_open(MessageRequest* list, const char* key) {
  for (MessageRequest* r = list; r; r = r->next)
    if (r->completion == keyed_closed && r->data && std::strcmp(static_cast<KeyedText*>(r->data)->key, key) == 0)
      return true;
  return false;
}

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
void no_pattern(PictureWindowState* s) {
  picture_message_once(s, "no_pattern",
                       "No pattern defined. If you want to fill with pattern, get a pattern picture first, by using "
                       "the \\^\"Get\\'\" button.");
}

}  // namespace

void picture_message_once(PictureWindowState* s, const char* key, const char* text) {
  if (!s || !key) return;
  const TextId id = id_by_text(text_set_base()->keys, key);
  if (id) {
    message_show_once(id, &s->messages, parent_of(s));
    return;
  }
  if (keyed_open(s->messages, key)) return;
  MessageRequest* q = message_request_new();
  if (!q) return;
  auto* keyed = static_cast<KeyedText*>(std::calloc(1, sizeof(KeyedText)));
  if (!keyed) {
    message_window_close(q, 0);
    return;
  }
  text_copy_chars(key, keyed->key, kKeyBytes);
  text_copy_chars(text ? text : key, keyed->text, kTextBytes);
  keyed->item = format_text(keyed->text, true);
  q->message_text = "%s";
  q->arguments = &keyed->item;
  q->data = keyed;
  q->completion = keyed_closed;
  q->flags = MESSAGE_ICON_ATTENTION;
  q->parent = parent_of(s);
  if (message_open(q, 0) != STATUS_OK) {
    message_window_close(q, 0);
    return;
  }
  message_list_link(q, &s->messages);
  display_bell();
}

void picture_high_depth_warning(PictureWindowState* s) {
  picture_message_once(s, "delete_hq_bits",
                       "Warning! The selected picture sublayer contains high color depth image data (16 bits). If you "
                       "edit this sublayer you will lose the extra bits and the content will be truncated to normal "
                       "quality (8 bits).");
}

void picture_message_hooks_install() {
  item_switch_hooks()->message_once = picture_message_once;
  SublayerCommitHooks* commit = sublayer_commit_hooks();
  commit->message_once = picture_message_once;
  commit->vector_replay = vector_replay;
  commit->watcher_first = watcher_first;
  deformation_hooks()->no_pattern = no_pattern;
}
