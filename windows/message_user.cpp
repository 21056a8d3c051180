// The messages about other users: the warning that another user edits the same scene, and the
// question whether to quit when another user asks for it, which answers "Quit" by itself when
// left alone for about 43 seconds.
#include <cstdlib>
#include <cstring>

#include "display/draw_target.h"
#include "foundation/text_string.h"
#include "gui/message_codes.h"
#include "windows/message_window.h"

namespace {

// Opens a message about another user and, for the quit question, runs its countdown. One heap
// block holds the copied names and the format items, and the request carries it as data until the
// completion frees it. Timer ticks raise the fraction kept in the request's flags, and past the
// limit the handler answers 1 and closes. The reply cuts the object's link to the block before it
// calls the object back.
constexpr uint32_t kSceneSharedText = 2097250;
constexpr uint32_t kQuitRequestText = 2097256;
constexpr uint32_t kQuitTitle = 45227;
constexpr uint32_t kQuitFlags = 0x81000000;  // a progress window that keeps its title
constexpr uint32_t kInitialEstimate = 40;
constexpr uint32_t kBellFrom = 219, kQuitAbove = 248, kStep = 6;
constexpr uint32_t kNameSize = 64;

struct UserArguments {
  FormatItem items[2];
  char scene[kNameSize];
  char user[kNameSize];
  UserQuitRequest* object;
};

UserArguments* arguments_of(MessageRequest* request) {
  return static_cast<UserArguments*>(request->data);
}

}  // namespace

void message_user_window_open(const char* scene_name, const char* user_name,
                              UserQuitRequest* object) {
  // Static because the request keeps this pointer after the function has returned.
  static const uint32_t kQuitButtons[] = {32777, 9, 0};
  MessageRequest* request = message_request_new();
  if (!request) return;
  auto* a = static_cast<UserArguments*>(std::calloc(1, sizeof(UserArguments)));
  if (!a) {
    message_window_close(request, 0);
    return;
  }
  // The names are copied into the request's own block, so the format items do not rest on the
  // caller's strings.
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
    request->completion = message_user_reply;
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
  if (object) {
    // The handler is replaced only after message_open has succeeded, since the request has its
    // window by then.
    MessageWindow* w = request->window;
    w->window.handler = message_countdown_handler;
    w->estimate = kInitialEstimate;
    progress_update(request, 0);
    // One tick a second.
    timer_init(&w->countdown, &w->window, nullptr, 256);
    w->countdown.countdown = 1;
    w->countdown.offset = 1;
    timer_start(&w->countdown);
  }
  display_bell();
}

// Each tick adds 6 to the fraction. From 0 the bell sounds at 222, 228, 234, 240, 246 and 252, and
// 252 is the first value above 248, so the 43rd tick closes the window.
int message_countdown_handler(MessageRecord* message) {
  auto* w = reinterpret_cast<MessageWindow*>(message->target);
  MessageRequest* request = &w->request;
  if (message->code != MSG_TIMER_STEP) return message_window_handler(message);
  // The reply clears data, so a tick that still arrives after it does nothing.
  if (!request->data) return 0;
  uint32_t fraction = request->flags & MESSAGE_FRACTION;
  if (fraction >= kBellFrom) display_bell();
  if (fraction > kQuitAbove) {
    w->answer = 1;
    message_window_close(request, 0);
    return 0;
  }
  request->flags = (request->flags & ~MESSAGE_FRACTION) | (fraction + kStep);
  progress_update(request, 0);
  return 0;
}

void message_user_reply(MessageRequest* request, int32_t answer) {
  // Answers outside this range leave the block, the timer and the object's link as they are.
  if (answer < 0 || answer >= kMessagePausePressed) return;
  if (MessageWindow* w = request->window) timer_stop(&w->countdown);
  UserArguments* a = arguments_of(request);
  if (!a) return;
  UserQuitRequest* object = a->object;
  // Cleared before the block is freed, so the object keeps no pointer into it.
  if (object) object->arguments = nullptr;
  std::free(a);
  request->data = nullptr;
  // Only answer 1 reaches the object, and only after the cleanup.
  if (answer == 1 && object && object->callback) object->callback(object, 2);
}
