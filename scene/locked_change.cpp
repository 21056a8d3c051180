// The stepped wait of a change of the movie database for the lock another station holds.
#include "scene/locked_change.h"

#include <algorithm>

#include "files/message_request.h"
#include "foundation/data_tree.h"
#include "foundation/locked_file.h"
#include "foundation/log.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/timer.h"
#include "gui/window_list.h"
#include "scene/movie_db_lock.h"

namespace {

// "Another operation is changing the movie database. Waiting until it has finished..."
constexpr uint32_t kWaitText = 0x10023A;
// "Failed to modify the movie database. Maybe another operation is not finished yet. Try again."
constexpr uint32_t kBusyText = 0x100000;
constexpr uint32_t kCancelButtons[] = {9, 0};
// Ten tries a second, for as long as the waits of a change that waited in place added up to.
constexpr int64_t kTriesRate = 10 * 256;
constexpr int64_t kTicksPerSecond = 250;
constexpr int64_t kWaitTicks = 10 * kTicksPerSecond;

struct Wait {
  LockedChange* change;  // the change waiting, or none
  MessageRequest* progress;
  TimerRecord timer;
  WindowRecord target;  // gets the timer's steps
  bool target_made;
  int64_t started;  // tick of the wait's start
};

Wait g_wait;
bool g_running = false;
bool g_busy = false;
bool g_in_place = false;

void progress_close() {
  if (MessageRequest* request = g_wait.progress) {
    g_wait.progress = nullptr;
    request->completion = message_no_reply;
    message_window_close(request, 0);
  }
}

// The wait is over, with the change run or not.
void wait_end() {
  LockedChange* change = g_wait.change;
  g_wait.change = nullptr;
  timer_stop(&g_wait.timer);
  progress_close();
  input_hold_end();
  if (change && change->end) change->end(change);
}

void cancelled(MessageRequest* request, int32_t answer) {
  if (answer < 0 || answer == kMessagePausePressed || answer == kMessagePauseReleased ||
      answer == kMessageBuilt)
    return;
  if (request != g_wait.progress) return;
  g_wait.progress = nullptr;
  wait_end();
}

// Runs the change; answers whether it met the lock held by another station.
bool run_once(LockedChange* change) {
  g_running = true;
  g_busy = false;
  change->run(change);
  g_running = false;
  const bool busy = g_busy;
  g_busy = false;
  return busy;
}

void progress_show() {
  MessageRequest* request = g_wait.progress;
  if (!request) return;
  const int64_t gone = timer_ticks_now() - g_wait.started;
  const uint32_t fraction = uint32_t(std::clamp<int64_t>(gone * 255 / kWaitTicks, 0, 255));
  if ((request->flags & MESSAGE_FRACTION) == fraction) return;
  request->flags = (request->flags & ~MESSAGE_FRACTION) | fraction;
  progress_update(request, 0);
}

void wait_step() {
  LockedChange* change = g_wait.change;
  if (!change) return;
  char path[kPathSize];
  const int lock = tagged_file_path(path, make_tag("LOCK"), kDatabaseLockCode) == STATUS_OK
                       ? locked_create(path, 1)
                       : -1;
  if (lock >= 0) {
    // The lock is this process's now, so the change's own taking of it succeeds at once (record
    // locks belong to the process) and no other station gets in before it.
    const bool busy = run_once(change);
    locked_close(lock, 1);
    if (!busy) {
      wait_end();
      return;
    }
    // Another station took the lock between two steps of the change: it waits again.
    g_wait.started = timer_ticks_now();
  } else if (timer_ticks_now() - g_wait.started >= kWaitTicks) {
    wait_end();
    message_show(kBusyText);
    log_error("locked movie database");
    return;
  }
  progress_show();
}

int target_handler(MessageRecord* message) {
  if (message->code == MSG_TIMER_STEP) wait_step();
  return 0;
}

void wait_start(LockedChange* change) {
  if (!g_wait.target_made) {
    window_init(&g_wait.target);
    g_wait.target.handler = target_handler;
    g_wait.target_made = true;
  }
  g_wait.change = change;
  g_wait.started = timer_ticks_now();
  MessageRequest* request = message_request_new();
  if (request) {
    request->flags = MESSAGE_PROGRESS;
    request->text_id = kWaitText;
    request->button_ids = kCancelButtons;
    request->parent = change->parent;
    request->completion = cancelled;
    if (message_open(request, 0) == STATUS_OK) {
      g_wait.progress = request;
    } else {
      request->completion = message_no_reply;
      message_window_close(request, 0);
    }
  }
  input_hold(g_wait.progress ? reinterpret_cast<WindowRecord*>(g_wait.progress->window) : nullptr);
  timer_init(&g_wait.timer, &g_wait.target, nullptr, kTriesRate);
  g_wait.timer.countdown = 1;
  g_wait.timer.offset = 1;
  timer_start(&g_wait.timer);
}

}  // namespace

bool locked_change_start(LockedChange* change) {
  if (!change || !change->run) return false;
  if (g_running || g_in_place) {
    // A change started by another: it is part of that one, run again with it. At the program's
    // end the change takes the lock as a plain call does, with its retries.
    change->run(change);
    if (change->end) change->end(change);
    return false;
  }
  const bool waiting = g_wait.change != nullptr;
  if (!run_once(change)) {
    if (change->end) change->end(change);
    return false;
  }
  if (waiting) {
    message_show(kBusyText);
    log_error("locked movie database");
    if (change->end) change->end(change);
    return false;
  }
  wait_start(change);
  return true;
}

bool locked_change_running() { return g_running; }

void locked_change_busy() { g_busy = true; }

bool locked_change_met_busy() { return g_running && g_busy; }

bool locked_change_waiting() { return g_wait.change != nullptr; }

void locked_change_wait_in_place(bool in_place) { g_in_place = in_place; }
