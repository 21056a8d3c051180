// What an x-sheet window does before its full command dispatcher and closing are built: the
// observers of the scene and x-sheet it shows; the Close button and the window's close box close
// it; resizing lays it out again; the panes' scroll bars and rulers scroll their tables and the
// tables' commands reach the window. Every other command tells the user that it is not available
// yet. The format lists stay empty and the item buttons keep their state.
#include <algorithm>

#include "files/message_hooks.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "scene/scene_life.h"
#include "scene/scene_list.h"
#include "windows/unavailable_notice.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

XsheetWindow* window_of(WindowRecord* w) { return reinterpret_cast<XsheetWindow*>(w); }

// The window shows its scene: it holds a reference to it, and closes when the scene or the
// x-sheet goes away.
void scene_gone(SceneWatcher* watcher) {
  auto* w = static_cast<XsheetWindow*>(watcher->user_data);
  w->scene_watcher.back_link = nullptr;
  xsheet_window_close(w);
}

void xsheet_gone(XsheetWatcher* watcher) {
  auto* w = reinterpret_cast<XsheetWindow*>(watcher->words[0] | uintptr_t(watcher->words[1]) << 32);
  xsheet_window_close(w);
}

void observers_remove(XsheetWindow* w) {
  if (!w->watching) return;
  w->watching = false;
  list_unlink(&w->scene_watcher);
  list_unlink(&w->xsheet_watcher);
  SceneRecord* scene = w->xsheet ? w->xsheet->scene : nullptr;
  w->xsheet = nullptr;
  if (scene) scene_release(scene);
}

}  // namespace

void xsheet_window_observers_install(XsheetWindow* w) {
  if (w->watching || !w->xsheet || !w->xsheet->scene) return;
  SceneRecord* scene = w->xsheet->scene;
  scene_watcher_add(&w->scene_watcher, scene);
  w->scene_watcher.destroy = scene_gone;
  w->scene_watcher.user_data = w;
  xsheet_watcher_add(&w->xsheet_watcher, w->xsheet);
  w->xsheet_watcher.destroy = xsheet_gone;
  const auto address = reinterpret_cast<uintptr_t>(w);
  w->xsheet_watcher.words[0] = uint32_t(address);
  w->xsheet_watcher.words[1] = uint32_t(uint64_t(address) >> 32);
  scene_retain(scene);
  w->watching = true;
}

void format_menu_build() {}

void item_buttons_grey(XsheetWindow*) {}

int xsheet_window_command(MessageRecord* m) {
  WindowRecord* target = m->target;
  if (!target) return 0;
  XsheetWindow* w = window_of(target);
  switch (m->code) {
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      xsheet_window_close(w);
      return 0;
    case MESSAGE_RESIZED:
      for (int32_t i = 0; i < kXsheetGadgetCount; ++i)
        if (GadgetRecord* g = w->gadgets[i].made) g->flags &= ~GADGET_ACTIVE;
      target->gadgets = nullptr;
      xsheet_window_build(w);
      return 0;
    case MSG_CHANGED: {
      if (w->panes && pane_value_route(w->panes, m)) return 0;
      const uint32_t code = payload_u32(m);
      if (code == kXsClose) {
        xsheet_window_close(w);
        return 0;
      }
      // The commands of the buttons and of the tables' menus and keys (2 to 24); the sizers and
      // the settings gadgets act by themselves.
      const bool button = code >= kXsPlay && code < kXsSideSizer && code != kXsEnabledOnly &&
                          code != kXsAdvance && code != kXsAdvanceValue && code != kXsStepValue &&
                          code != kXsPath && code != kXsItem && !(code >= kXsTabActions && code <= kXsTabEffects);
      if (button || (code >= 2 && code <= 24))
        unavailable_notice("x-sheet window command: not available yet");
      return 0;
    }
    default:
      return 0;
  }
}

void xsheet_window_close(XsheetWindow* w) {
  if (!w->link && !(w->window.flags & WINDOW_OPEN)) return;
  xsheet_window_unlink(w);
  if (w->owner_link.request) w->owner_link.request(w, nullptr, 3);
  xsheet_window_gadgets_release(w);
  input_release(&w->cell_editor);
  button_release(&w->popup);
  w->window.popup_menu = nullptr;
  while (w->panes) pane_free(w->panes);
  observers_remove(w);
  // The window's own handler would close it again on the close message.
  w->window.handler = [](MessageRecord*) { return 0; };
  window_remove(&w->window);
  if (w->state & kXsheetWindowAllocated) delete w;
}
