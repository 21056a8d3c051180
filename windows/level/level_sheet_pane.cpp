// The exposure-sheet pane's forwarders: the level window keeps the pane's gadgets at the end of
// its gadget list and hands every operation to the pane's code.
#include "windows/level/level_sheet_pane.h"

#include "gui/gadget.h"
#include "windows/level/level_window.h"

namespace {

// Both tables start zeroed, and the forwarders test each entry before calling it, so they can run
// with nothing installed.
LevelSheetPaneHooks g_hooks{};
SheetPaneOperations g_ops{};

// The pane's gadgets end the window's list: cut the list before them.
void pane_unlink(LevelWindow* l) {
  GadgetRecord* head = l->sheet_pane_gadgets;
  l->sheet_pane_gadgets = nullptr;
  if (!head) return;
  // A chain at the very front has no predecessor to cut, so the whole list empties.
  if (l->window.gadgets == head) {
    l->window.gadgets = nullptr;
    return;
  }
  for (GadgetRecord* g = l->window.gadgets; g; g = g->next) {
    if (g->next == head) {
      g->next = nullptr;
      return;
    }
  }
}

}  // namespace

void level_sheet_pane_hooks_install(const LevelSheetPaneHooks* hooks) {
  // The table is copied, so the caller's need not outlive the call; null puts the empty table
  // back.
  g_hooks = hooks ? *hooks : LevelSheetPaneHooks{};
}

void level_sheet_pane_operations_install(const SheetPaneOperations* operations) {
  g_ops = operations ? *operations : SheetPaneOperations{};
}

const LevelSheetPaneHooks* level_sheet_pane_hooks() { return &g_hooks; }
const SheetPaneOperations* level_sheet_pane_operations() { return &g_ops; }

void level_sheet_pane_create(LevelWindow* l, int32_t rebuild) {
  if (!g_ops.create) return;
  // The old chain is cut first so that a rebuild does not append a second one. It also clears
  // sheet_pane_gadgets, so after a failed create the layout, show and control forwarders do
  // nothing.
  pane_unlink(l);
  GadgetRecord* head = g_ops.create(l, nullptr, rebuild ? 1 : 0);
  if (!head) return;
  GadgetRecord** end = &l->window.gadgets;
  while (*end) end = &(*end)->next;
  *end = head;
  for (GadgetRecord* g = head; g; g = g->next) {
    g->window = &l->window;
    g->flags &= ~(GADGET_ACTIVE | GADGET_VISIBLE);
  }
  l->sheet_pane_gadgets = head;
}

GadgetRecord* level_sheet_pane_layout(LevelWindow* l, const Rect* rect) {
  if (!g_ops.layout || !l->sheet_pane_gadgets) return nullptr;
  return g_ops.layout(l, rect, nullptr);
}

void level_sheet_pane_hide(LevelWindow* l) {
  // The operation needs gadgets to work on, but the content's hook is told either way.
  if (g_ops.hide && l->sheet_pane_gadgets) g_ops.hide(l);
  if (g_hooks.hide) g_hooks.hide(l);
}

void level_sheet_pane_show(LevelWindow* l) {
  if (g_ops.show && l->sheet_pane_gadgets && (l->flags & kLevelPaneShown)) g_ops.show(l);
  if (g_hooks.show) g_hooks.show(l);
}

int32_t level_sheet_pane_control(LevelWindow* l, int32_t argument, int32_t code) {
  return g_ops.control && l->sheet_pane_gadgets ? g_ops.control(l, argument, code) : 0;
}

int32_t level_sheet_pane_min_width(const LevelWindow* l) {
  return l->sheet_pane_gadgets ? l->sheet_pane_width : 0;
}

void level_sheet_pane_release(LevelWindow* l, int32_t mode) {
  // Mode 0 frees the pane, so its gadgets must leave the window's list first, or the list would
  // point at freed records. Other modes leave the chain linked until level_sheet_pane_create cuts
  // it.
  if (mode == 0) pane_unlink(l);
  if (g_ops.destroy) g_ops.destroy(l, mode);
}
