// The messages about other users: the warning that another user edits the same scene, and the
// question whether to quit when another user asks for it. The question's window counts down and
// answers "Quit" by itself when left alone (the countdown hook of files/message_hooks.h).
#include <cstdlib>

#include "display/draw_target.h"
#include "files/message_hooks.h"
#include "files/message_request.h"
#include "foundation/text_string.h"

namespace {

constexpr uint32_t kSceneSharedText = 2097250;
constexpr uint32_t kQuitRequestText = 2097256;
constexpr uint32_t kQuitTitle = 45227;
constexpr uint32_t kQuitFlags = 0x81000000;  // a progress window that keeps its title
constexpr uint32_t kNameSize = 64;

struct UserArguments {
  FormatItem items[2];
  char scene[kNameSize];
  char user[kNameSize];
  UserQuitRequest* object;
};

// The quit question's completion: the object hears code 2 when the user (or the countdown)
// answered "Quit".
void user_reply(MessageRequest* request, int32_t answer) {
  if (answer < 0 || answer >= kMessagePausePressed) return;
  auto* a = static_cast<UserArguments*>(request->data);
  if (!a) return;
  UserQuitRequest* object = a->object;
  if (object) object->arguments = nullptr;
  std::free(a);
  request->data = nullptr;
  if (answer == 1 && object && object->callback) object->callback(object, 2);
}

}  // namespace

void message_show_user(const char* scene_name, const char* user_name, UserQuitRequest* object) {
  static const uint32_t kQuitButtons[] = {32777, 9, 0};
  MessageRequest* request = message_request_new();
  if (!request) return;
  auto* a = static_cast<UserArguments*>(std::calloc(1, sizeof(UserArguments)));
  if (!a) {
    message_window_close(request, 0);
    return;
  }
  text_copy_chars(user_name ? user_name : "?", a->user, sizeof a->user);
  text_copy_chars(scene_name ? scene_name : "?", a->scene, sizeof a->scene);
  request->data = a;
  request->arguments = a->items;
  if (object) {
    a->items[0] = format_text(a->user, true);
    a->object = object;
    object->arguments = a;
    request->text_id = kQuitRequestText;
    request->title_id = kQuitTitle;
    request->button_ids = kQuitButtons;
    request->flags = kQuitFlags;
    request->completion = user_reply;
  } else {
    a->items[0] = format_text(a->scene);
    a->items[1] = format_text(a->user, true);
    request->text_id = kSceneSharedText;
    request->flags = MESSAGE_ICON_WARNING;
    request->completion = message_data_free;
  }
  if (message_open(request, 0) != STATUS_OK) {
    message_window_close(request, 0);
    return;
  }
  if (object && message_hooks()->countdown_start) message_hooks()->countdown_start(request);
  display_bell();
}
