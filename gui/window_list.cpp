// The engine's window lists and the life of a window: init, add, open, close, remove.
#include "gui/window_list.h"

#include "display/top_window.h"
#include "gui/backing_store.h"
#include "gui/engine_state.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"

void window_init(WindowRecord* window) {
  window->link = nullptr;
  window->previous = nullptr;
  window->gadgets = nullptr;
  window->focus_gadget = nullptr;
  window->backing_slot = nullptr;
  window->owner = window_default_owner_get();
  window->flags = WINDOW_CLOSED;
  window->list_kind = 0;
  window->handler = window_default_handler;
  window->reserved1[0] = window->reserved1[1] = nullptr;
  window->reserved2 = nullptr;
  window->reserved3 = 0;
  window->style = 0;
  window->default_cursor = 0;
  window->background_boxes = nullptr;
  window->title = nullptr;
  window->popup_menu = nullptr;
  window->platform = WindowPlatform{};
  window_platform_clear(window);
}

namespace {

// Takes the window out of the list it is in, if any.
void list_unlink(WindowRecord* window) {
  if (!window->link) return;
  *window->link = window->next;
  if (window->next) {
    window->next->link = window->link;
    window->next->previous = window->previous;
  }
  if (g_engine.poll_cursor == window) g_engine.poll_cursor = window->next;
  window->link = nullptr;
  window->next = nullptr;
  window->previous = nullptr;
  window->list_kind = 0;
}

void list_push(WindowRecord* window, uint32_t kind) {
  WindowRecord** head = &g_engine.lists[kind - 1];
  window->next = *head;
  window->previous = nullptr;
  window->link = head;
  if (*head) {
    (*head)->link = &window->next;
    (*head)->previous = window;
  }
  *head = window;
  window->list_kind = kind;
}

}  // namespace

void window_add(WindowRecord* window) {
  if (window->list_kind == 1 && window->link) return;
  list_unlink(window);
  list_push(window, 1);
  g_engine.poll_cursor = nullptr;
}

void window_add_polled(WindowRecord* window) {
  if (window->list_kind == 2 && window->link) return;
  list_unlink(window);
  list_push(window, 2);
}

Status window_open(WindowRecord* window) {
  if (window->flags & WINDOW_OPEN) return STATUS_OK;
  Status status = x11_window_create(window);
  if (status != STATUS_OK) return status;
  window->flags &= ~WINDOW_CLOSED;
  clipboard_atoms(window);
  window->flags |= WINDOW_OPEN;
  tasks_notify(window, TASK_WINDOW_OPENED);
  return STATUS_OK;
}

namespace {

// The window that takes the keys back when a dialog that is the active window closes: the one
// it was opened over (to which a window manager hands the focus back), else its open owner (the
// one it was opened over may have closed meanwhile); none for any other window.
WindowRecord* keys_heir(const WindowRecord* window) {
  if (!(window->style & WINDOW_STYLE_DIALOG) || !(window->flags & WINDOW_ACTIVE)) return nullptr;
  WindowRecord* heir = x11_window_predecessor(window);
  if (!heir || heir == window) heir = window->owner;
  if (!heir || heir == window || !(heir->flags & WINDOW_OPEN)) return nullptr;
  return heir;
}

}  // namespace

void window_close(WindowRecord* window) {
  for (uint32_t kind = 1; kind <= 2; ++kind)
    for (WindowRecord* w = g_engine.lists[kind - 1]; w; w = w->next) {
      if (w->owner != window || w == window) continue;
      w->owner = window->owner;
      if (w->flags & WINDOW_OPEN) x11_window_transient_set(w);
    }
  // The window the dialog was opened over becomes the active one again. It takes the X focus
  // only from the dialog that held it: while the keys follow the pointer, or a window manager
  // has given the focus elsewhere, the focus is left as it is.
  WindowRecord* heir = keys_heir(window);
  const bool had_focus = heir && x11_window_has_focus(window);
  if (window->flags & WINDOW_ACTIVE) window->flags |= WINDOW_WAS_ACTIVE;
  window->flags |= WINDOW_CLOSED;
  tasks_notify(window, TASK_WINDOW_CLOSED);
  backing_store_release(window);
  window_focus_release(window);
  x11_window_destroy(window);
  window->platform.x_window = None;
  window->flags &= ~WINDOW_OPEN;
  input_tip_timer_stop();
  if (!heir) return;
  window_activate_soon(heir);
  if (had_focus) x11_window_focus_give(heir);
}

void window_to_front(WindowRecord* window) {
  if (!(window->flags & WINDOW_OPEN)) return;
  const WindowRecord* active = g_input.record.active_window;
  const bool focus_held = active && active != window && x11_window_has_focus(active);
  x11_window_raise(window);
  window_activate_soon(window);
  if (focus_held) x11_window_focus_give(window);
}

void window_close_if_open(WindowRecord* window) {
  if (window->flags & WINDOW_OPEN) window_close(window);
}

void window_unlink(WindowRecord* window) {
  if (window->link) {
    tasks_notify(window, TASK_WINDOW_REMOVED);
    list_unlink(window);
  }
  window->list_kind = 0;
  g_engine.poll_cursor = nullptr;
}

void window_remove(WindowRecord* window) {
  if (window->flags & WINDOW_OPEN) window_close(window);
  window_platform_destroy(window);
  window_unlink(window);
}

int window_default_handler(MessageRecord* message) {
  if ((message->code == MSG_CLOSE_REQUEST || message->code == MSG_CLOSE) && message->target)
    window_remove(message->target);
  return 0;
}

WindowRecord* window_list_head(uint32_t kind) {
  return kind == 1 || kind == 2 ? g_engine.lists[kind - 1] : nullptr;
}

void window_default_owner_set(WindowRecord* window) { g_engine.default_owner = window; }
WindowRecord* window_default_owner_get() { return g_engine.default_owner; }
