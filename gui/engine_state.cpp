// The engine's lists, the posted queue, and the entries the display calls into the engine.
#include "gui/engine_state.h"

#include <initializer_list>

#include "display/engine_hooks.h"
#include "display/input_events.h"
#include "gui/backing_store.h"
#include "gui/input_task.h"
#include "gui/theme.h"
#include "gui/timer.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"

EngineState g_engine;

namespace {

WindowRecord* active_window() { return drag_record()->active_window; }

// A task that polls (TASK_POLLING) keeps the loop coming round every 2 ms; otherwise it sleeps
// until the next timer is due or input arrives.
int32_t loop_wait_ms() {
  constexpr int32_t kPollMs = 2;
  int32_t timers = timers_wait_ms();
  for (const TaskList* list : {&g_engine.urgent, &g_engine.idle})
    for (const TaskRecord* task = list->head; task; task = task->next)
      if (task->flags & TASK_POLLING) return timers < 0 || timers > kPollMs ? kPollMs : timers;
  return timers;
}

void hooks_install() {
  g_display_hooks.window_list_head = window_list_head;
  g_display_hooks.active_window = active_window;
  g_display_hooks.default_owner = window_default_owner_get;
  g_display_hooks.window_redraw_rect = window_redraw_rect;
  g_display_hooks.theme_style = theme_style;
  g_display_hooks.theme_frame = theme_frame;
  g_display_hooks.theme_frame_scaled = theme_frame_scaled;
  g_display_hooks.loop_wait_ms = loop_wait_ms;
  g_display_hooks.selection_lost = selection_lost_by_program;
}

}  // namespace

PostedQueue* engine_lists_reset() {
  g_engine.lists[0] = g_engine.lists[1] = nullptr;
  g_engine.poll_cursor = nullptr;
  g_engine.default_owner = nullptr;
  g_engine.urgent = TaskList{nullptr, &g_engine.urgent.head, 0};
  g_engine.idle = TaskList{nullptr, &g_engine.idle.head, 0};
  g_engine.queue = PostedQueue{nullptr, &g_engine.queue.head};
  backing_store_reset();
  key_ring_clear();
  hooks_install();
  return &g_engine.queue;
}

void message_post(MessageRecord* message) {
  message->next = nullptr;
  *g_engine.queue.tail = message;
  g_engine.queue.tail = &message->next;
}
