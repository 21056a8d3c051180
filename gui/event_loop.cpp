// The main loop with its crash recovery, the dispatch of messages and replies.
#include "gui/event_loop.h"

#include <csetjmp>
#include <cstring>

#include "display/draw_target.h"
#include "display/input_events.h"
#include "foundation/fault_signals.h"
#include "foundation/log.h"
#include "gui/engine_state.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/ui_map.h"

namespace {

void exception_hook_missing(const char*) {
  log_remark("engine: no exception hook; the fault is not shown to the user");
  display_bell();
}

ExceptionHook g_exception_hook = exception_hook_missing;

// The record the tasks fill and the loop dispatches. It lives outside the loop's frame so that
// a jump back into the loop finds it intact.
MessageRecord g_loop_message;
sigjmp_buf g_jump_point;

// Whether a pass handled anything since the loop last waited for input (the window map is
// written only then).
bool g_handled = true;

bool no_windows() { return !g_engine.lists[0] && !g_engine.lists[1]; }

// Closes every open, inactive window of the list that closes on deactivation; true when one was.
bool close_one_popup(WindowRecord* head) {
  for (WindowRecord* w = head; w; w = w->next) {
    constexpr uint32_t mask = WINDOW_OPEN | WINDOW_ACTIVE | WINDOW_POPUP;
    if ((w->flags & mask) != (WINDOW_OPEN | WINDOW_POPUP)) continue;
    w->flags &= ~WINDOW_POPUP;
    MessageRecord close{};
    close.target = w;
    close.code = MSG_CLOSE;
    window_handler_call(&close);
    return true;
  }
  return false;
}

int broadcast(MessageRecord* message, WindowRecord* head) {
  for (WindowRecord* w = head; w;) {
    WindowRecord* next = w->next;
    message->target = w;
    int answer = deliver_message(message);
    if (answer != 0) return answer;
    w = next;
  }
  return 0;
}

int dispatch(MessageRecord* message) {
  if (message->code == MSG_ACTIVATION && !(message->flags & MF_OFF)) {
    bool closed;
    do {
      closed = close_one_popup(g_engine.lists[0]);
      closed = close_one_popup(g_engine.lists[1]) || closed;
    } while (closed);
  }
  if (message->flags & MF_BROADCAST) {
    int answer = broadcast(message, g_engine.lists[1]);
    return answer ? answer : broadcast(message, g_engine.lists[0]);
  }
  return deliver_message(message);
}

void dispatch_and_reply(MessageRecord* message) {
  int answer = dispatch(message);
  if (!(message->flags & MF_REPLY_WANTED)) return;
  int32_t value = answer;
  std::memcpy(message->payload, &value, sizeof value);
  message->code = MSG_REPLY;
  message->flags = 0;
  WindowRecord* sender = message->sender;
  message->sender = message->target;
  message->target = sender;
  window_handler_call(message);
}

// Runs the tasks of a list once each at most; true when one produced a message.
bool run_tasks(TaskList& list) {
  int32_t n = list.count;
  for (int32_t i = 0; i < n && list.head; ++i) {
    TaskRecord* task = list.head;
    task_rotate_first(list);
    if (task->handler && task->handler(&g_loop_message, task, 0) == 0) {
      dispatch_and_reply(&g_loop_message);
      return true;
    }
  }
  return false;
}

void report_fault() {
  const char* name = fault_name_get();
  if (name) {
    log_error("exception fault:");
    log_error(name);
  } else {
    log_error("unknown exception fault");
  }
  g_exception_hook(name);
  fault_name_clear();
  fault_word_set((fault_word_get() & ~kFaultCaught) | kFaultHappened);
}

// One pass; false when no window is left.
bool pass() {
  if (fault_word_get() & kFaultCaught) {
    report_fault();
    g_handled = true;
    return !no_windows();
  }
  PostedQueue& queue = g_engine.queue;
  if (MessageRecord* posted = queue.head) {
    queue.head = posted->next;
    if (!queue.head) queue.tail = &queue.head;
    posted->next = nullptr;
    dispatch_and_reply(posted);
    g_handled = true;
  } else if (!run_tasks(g_engine.urgent) && !run_tasks(g_engine.idle)) {
    WindowRecord* polled = g_engine.poll_cursor ? g_engine.poll_cursor : g_engine.lists[1];
    if (polled) {
      g_engine.poll_cursor = polled->next;
      std::memset(&g_loop_message, 0, sizeof g_loop_message);
      g_loop_message.target = polled;
      g_loop_message.code = MSG_IDLE;
      deliver_message(&g_loop_message);
      g_handled = true;
      if (!g_engine.poll_cursor) ui_map_polled();
    } else {
      ui_map_idle(g_handled);
      g_handled = false;
      event_next();
    }
  } else {
    g_handled = true;
  }
  return !no_windows();
}

}  // namespace

void engine_exception_hook_set(ExceptionHook hook) {
  g_exception_hook = hook ? hook : exception_hook_missing;
}

int event_loop() { return event_loop_until(nullptr, nullptr); }

int event_loop_until(bool (*done)(void* data), void* data) {
  fault_signals_install();
  if (sigsetjmp(g_jump_point, 1) != 0) {
    fault_single_core();
    // The abandoned handler may have left drawing targets of its own stack frames pushed.
    draw_stack_reset();
  }
  fault_jump_point_set(&g_jump_point);
  int answer = 0;
  while (!no_windows()) {
    if (done && done(data)) {
      answer = 1;
      break;
    }
    if (!pass()) break;
  }
  ui_map_idle(true);
  fault_jump_point_set(nullptr);
  fault_signals_restore();
  return answer;
}
