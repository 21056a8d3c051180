// The GUI engine's own state: its two window lists, the idle-poll cursor, the default owner of
// new windows, its two task lists and the posted message queue.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "gui/task.h"

struct TaskList {
  TaskRecord* head;
  TaskRecord** tail;   // the pointer that points at the last task (at head when empty)
  int32_t count;
};

// The posted queue: caller-owned records chained by next, oldest first. A message is posted by
// linking it at the tail: record next none, *tail = record, tail = &record->next.
struct PostedQueue {
  MessageRecord* head;
  MessageRecord** tail;
};

struct EngineState {
  WindowRecord* lists[2];       // list 1 (normal windows), list 2 (polled windows)
  WindowRecord* poll_cursor;    // next window of list 2 to get the idle poll
  WindowRecord* default_owner;
  TaskList urgent, idle;
  PostedQueue queue;
};

extern EngineState g_engine;

// Empties both window lists, both task lists, the posted queue, the idle-poll cursor, the
// default owner and the backing-store slots, empties the key text ring, puts the engine's
// display hooks in place, and answers the posted queue.
PostedQueue* engine_lists_reset();

// Links a caller-owned record at the tail of the posted queue.
void message_post(MessageRecord* message);

// Moves the first task of a list to the tail of the list its urgent flag asks for (the loop's
// rotation).
void task_rotate_first(TaskList& from);
