// The countdown of the question whether to quit for another user: one tick a second, the bell
// in the last seconds, and "Quit" answered by itself after about 43 seconds.
#include "display/draw_target.h"
#include "gui/message_codes.h"
#include "windows/message/message_window.h"

namespace {

constexpr uint32_t kInitialEstimate = 40;
constexpr uint32_t kBellFrom = 219, kQuitAbove = 248, kStep = 6;

}  // namespace

void message_countdown_start(MessageRequest* request) {
  MessageWindow* w = request->window;
  if (!w) return;
  w->window.handler = message_countdown_handler;
  w->estimate = kInitialEstimate;
  progress_update(request, 0);
  timer_init(&w->countdown, &w->window, nullptr, 256);
  w->countdown.countdown = 1;
  w->countdown.offset = 1;
  timer_start(&w->countdown);
}

int message_countdown_handler(MessageRecord* message) {
  auto* w = reinterpret_cast<MessageWindow*>(message->target);
  MessageRequest* request = &w->request;
  if (message->code != MSG_TIMER_STEP) return message_window_handler(message);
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
