// Tasks: the engine's background workers (the timer task, the input task and the tasks of other
// subsystems). The main loop runs the urgent list before the idle list, one task a list at a
// time in rotation; a task that fills the loop's message record has it dispatched.
#pragma once
#include <cstdint>

#include "display/window_record.h"

struct TaskRecord;
// Code 0: run once (answer 0 when the message record was filled with a message to dispatch);
// codes 1, 2, 3: the record's target window was closed, removed, opened (answer ignored).
using TaskHandler = int (*)(MessageRecord* message, TaskRecord* task, uint32_t code);

struct TaskRecord {
  TaskRecord* next;
  TaskRecord** link;   // the pointer that points at this task; none while in no list
  TaskHandler handler;
  void* owner;
  uint32_t flags;      // TASK_*
};

constexpr uint32_t TASK_URGENT = 2;     // wants the urgent list
constexpr uint32_t TASK_IN_URGENT = 4;  // now in the urgent list
constexpr uint32_t TASK_POLLING = 8;    // has work every pass: the loop does not sleep for long

constexpr uint32_t TASK_WINDOW_CLOSED = 1, TASK_WINDOW_REMOVED = 2, TASK_WINDOW_OPENED = 3;

void task_init(TaskRecord* task);
void task_add(TaskRecord* task);
void task_remove(TaskRecord* task);
// Every task of the urgent and then the idle list hears of a window's change (code 1 closed,
// 2 removed, 3 opened).
void tasks_notify(WindowRecord* window, uint32_t code);
