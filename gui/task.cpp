// Task lists: adding, removing and telling every task about a window.
#include "gui/task.h"

#include "gui/engine_state.h"

#include <initializer_list>

// Keeps tasks in two intrusive lists, urgent and idle, held in g_engine. Each task's link points
// at the pointer that leads to it, so it can be taken out without a search, and a null link means
// it is in no list. A record is initialised before its first add and not again while listed, since
// that would lose the link.
void task_init(TaskRecord* task) {
  task->link = nullptr;
  task->handler = nullptr;
  task->owner = nullptr;
  task->flags = 0;
}

namespace {

void list_append(TaskList& list, TaskRecord* task) {
  task->next = nullptr;
  // The tail is the address of the last next field, or of head when the list is empty, so no empty
  // case is needed.
  task->link = list.tail;
  *list.tail = task;
  list.tail = &task->next;
  ++list.count;
}

void list_push(TaskList& list, TaskRecord* task) {
  task->next = list.head;
  task->link = &list.head;
  if (list.head) list.head->link = &task->next;
  else list.tail = &task->next;
  list.head = task;
  ++list.count;
}

void list_take(TaskList& list, TaskRecord* task) {
  *task->link = task->next;
  if (task->next) task->next->link = task->link;
  else list.tail = task->link;
  task->link = nullptr;
  task->next = nullptr;
  --list.count;
}

}  // namespace

void task_add(TaskRecord* task) {
  if (task->link) return;
  if (task->flags & TASK_URGENT) {
    // Remembers the list actually joined, so task_remove still finds it if TASK_URGENT changes
    // meanwhile.
    task->flags |= TASK_IN_URGENT;
    list_push(g_engine.urgent, task);
  } else {
    task->flags &= ~TASK_IN_URGENT;
    list_append(g_engine.idle, task);
  }
}

void task_remove(TaskRecord* task) {
  if (!task->link) return;
  list_take((task->flags & TASK_IN_URGENT) ? g_engine.urgent : g_engine.idle, task);
}

// Moves the first task of a list to the tail of the list its urgent flag asks for.
void task_rotate_first(TaskList& from) {
  // The list must not be empty.
  TaskRecord* task = from.head;
  bool urgent = task->flags & TASK_URGENT;
  TaskList& to = urgent ? g_engine.urgent : g_engine.idle;
  if (&to == &from && !task->next) return;
  list_take(from, task);
  if (urgent) task->flags |= TASK_IN_URGENT;
  else task->flags &= ~TASK_IN_URGENT;
  list_append(to, task);
}

void tasks_notify(WindowRecord* window, uint32_t code) {
  for (TaskList* list : {&g_engine.urgent, &g_engine.idle}) {
    TaskRecord* task = list->head;
    while (task) {
      // Read beforehand, so a handler can remove its own task.
      TaskRecord* next = task->next;
      MessageRecord message{};
      message.target = window;
      message.code = code;
      if (task->handler) task->handler(&message, task, code);
      task = next;
    }
  }
}
