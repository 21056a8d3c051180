// The undo log of level property changes: snapshots of an x-sheet's level values, kept newest
// first, each step forgotten with its scene's history.
#include "windows/xsheet/level_property_undo.h"

#include <cstring>
#include <new>

#include "scene/change_history.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"

namespace {

// Steps kept per process; the oldest go first.
constexpr uint32_t kMaxSteps = 200;

LevelPropertyStep* g_steps = nullptr;
LevelPropertyStep* g_pending = nullptr;

// One scene watcher per scene with steps: its history emptied or the scene gone drops them.
struct ForgetWatcher {
  SceneWatcher watcher;
  ForgetWatcher* next_forget;
};
ForgetWatcher* g_forget = nullptr;

// Frees a step that is out of the list: its kind may free levels and columns it keeps, which can
// empty the scene's history and so come back here for the scene's other steps.
void step_free(LevelPropertyStep* s) {
  if (s->kind && s->kept) s->kind->discard(s);
  delete[] s->values;
  delete s;
}

void steps_free(LevelPropertyStep* list) {
  while (LevelPropertyStep* s = list) {
    list = s->next;
    step_free(s);
  }
}

void take(LevelValues* v, ColumnEntry* level) {
  v->level = level;
  std::memcpy(v->settings, level->settings, sizeof v->settings);
  v->flags = level->flags;
  std::memcpy(v->groups, level->groups, sizeof v->groups);
  std::memcpy(v->pegbar, level->pegbar, sizeof v->pegbar);
}

bool same(const LevelValues& v, const ColumnEntry* level) {
  // The change bits a property change sets for the table to react to are not values.
  constexpr uint32_t kNoticeBits = 0x4 | 0x8 | 0x100000;
  return !std::memcmp(v.settings, level->settings, sizeof v.settings) &&
         ((v.flags ^ level->flags) & ~kNoticeBits) == 0 && !std::memcmp(v.groups, level->groups, sizeof v.groups) &&
         !std::memcmp(v.pegbar, level->pegbar, sizeof v.pegbar);
}

bool level_present(XsheetRecord* xsheet, const ColumnEntry* level) {
  for (ColumnEntry* l = xsheet->levels; l; l = l->next)
    if (l == level) return true;
  return false;
}

bool xsheet_present(SceneRecord* scene, const XsheetRecord* xsheet) {
  for (XsheetRecord* x = scene->xsheets; x; x = x->next)
    if (x == xsheet) return true;
  return false;
}

void forget_watcher_drop(SceneRecord* scene) {
  for (ForgetWatcher** link = &g_forget; *link; link = &(*link)->next_forget) {
    ForgetWatcher* f = *link;
    if (f->watcher.user_data != scene) continue;
    *link = f->next_forget;
    if (f->watcher.back_link) list_unlink(&f->watcher);
    delete f;
    return;
  }
}

void scene_history_gone(SceneWatcher* w) { level_undo_forget(static_cast<SceneRecord*>(w->user_data)); }

void forget_watcher_ensure(SceneRecord* scene) {
  for (ForgetWatcher* f = g_forget; f; f = f->next_forget)
    if (f->watcher.user_data == scene) return;
  auto* f = new (std::nothrow) ForgetWatcher{};
  if (!f) return;
  // Adding a watcher clears its slots: they are set after.
  scene_watcher_add(&f->watcher, scene);
  f->watcher.user_data = scene;
  f->watcher.destroy = scene_history_gone;
  f->watcher.history_cleared = scene_history_gone;
  f->next_forget = g_forget;
  g_forget = f;
}

// Steps beyond the limit go, oldest first, except those whose going would empty their scene's
// history (they keep a column it names): the steps after them would go with it.
void trim() {
  uint32_t n = 0;
  LevelPropertyStep* gone = nullptr;
  for (LevelPropertyStep** link = &g_steps; *link;) {
    LevelPropertyStep* s = *link;
    if (++n <= kMaxSteps || (s->kind && s->kept && s->kind->pinned(s))) {
      link = &s->next;
      continue;
    }
    *link = s->next;
    s->next = gone;
    gone = s;
  }
  steps_free(gone);
}

}  // namespace

void level_undo_begin(XsheetRecord* xsheet, ColumnEntry* cursor_level, int32_t cursor_row, uint32_t merge_key) {
  if (g_pending) step_free(g_pending);
  g_pending = nullptr;
  if (!xsheet || !xsheet->scene) return;
  uint32_t n = 0;
  for (ColumnEntry* l = xsheet->levels; l; l = l->next) ++n;
  auto* s = new (std::nothrow) LevelPropertyStep{};
  LevelValues* v = s && n ? new (std::nothrow) LevelValues[n] : nullptr;
  if (!s || (n && !v)) {
    delete s;
    return;
  }
  s->scene = xsheet->scene;
  s->xsheet = xsheet;
  s->cursor_level = cursor_level;
  s->cursor_row = cursor_row;
  s->merge_key = merge_key;
  s->count = n;
  s->values = v;
  uint32_t i = 0;
  for (ColumnEntry* l = xsheet->levels; l; l = l->next) take(&v[i++], l);
  g_pending = s;
}

namespace {

bool end_step(const LevelStepKind* kind, void* kept) {
  LevelPropertyStep* s = g_pending;
  g_pending = nullptr;
  if (!s) {
    if (kind && kept) {
      LevelPropertyStep gone{};
      gone.kind = kind;
      gone.kept = kept;
      kind->discard(&gone);
    }
    return false;
  }
  s->kind = kind;
  s->kept = kept;
  bool changed = kind != nullptr;
  if (!kind && xsheet_present(s->scene, s->xsheet))
    for (uint32_t i = 0; i < s->count && !changed; ++i)
      changed = level_present(s->xsheet, s->values[i].level) && !same(s->values[i], s->values[i].level);
  if (!changed) {
    step_free(s);
    return false;
  }
  s->position = change_history_position(s->scene);
  LevelPropertyStep* newest = g_steps;
  while (newest && newest->scene != s->scene) newest = newest->next;
  if (!kind && s->merge_key && newest && !newest->kind && newest->merge_key == s->merge_key &&
      newest->xsheet == s->xsheet && newest->position == s->position) {
    // The newest step already holds the values from before the first of these changes.
    step_free(s);
    return true;
  }
  s->next = g_steps;
  g_steps = s;
  forget_watcher_ensure(s->scene);
  trim();
  return true;
}

}  // namespace

bool level_undo_end() { return end_step(nullptr, nullptr); }

bool level_undo_end_kind(const LevelStepKind* kind, void* kept) { return end_step(kind, kept); }

const LevelPropertyStep* level_undo_newest(const SceneRecord* scene) {
  for (LevelPropertyStep* s = g_steps; s; s = s->next)
    if (s->scene == scene) return s;
  return nullptr;
}

bool level_undo_take(SceneRecord* scene, ColumnEntry** cursor_level, int32_t* cursor_row) {
  LevelPropertyStep** link = &g_steps;
  while (*link && (*link)->scene != scene) link = &(*link)->next;
  LevelPropertyStep* s = *link;
  // An exposure step committed after the property step is taken back first.
  if (!s || s->position != change_history_position(scene)) return false;
  *link = s->next;
  s->next = nullptr;
  if (s->kind && s->kept && xsheet_present(scene, s->xsheet)) {
    s->kind->take_back(s);
    s->kept = nullptr;
  }
  const bool xsheet_there = xsheet_present(scene, s->xsheet);
  ColumnEntry* level = nullptr;
  for (uint32_t i = 0; xsheet_there && i < s->count; ++i) {
    LevelValues& v = s->values[i];
    if (!level_present(s->xsheet, v.level) || same(v, v.level)) continue;
    ColumnEntry* l = v.level;
    std::memcpy(l->settings, v.settings, sizeof v.settings);
    l->flags = v.flags | 0x4 | 0x8 | 0x100000;
    std::memcpy(l->groups, v.groups, sizeof v.groups);
    std::memcpy(l->pegbar, v.pegbar, sizeof v.pegbar);
    level_notify_watchers(l);
  }
  if (xsheet_there && level_present(s->xsheet, s->cursor_level)) level = s->cursor_level;
  if (xsheet_there) xsheet_notify_flags(s->xsheet, 1);
  *cursor_level = level;
  *cursor_row = s->cursor_row;
  step_free(s);
  return true;
}

void level_undo_forget(SceneRecord* scene) {
  // Out of the list first: freeing a step can empty the history again.
  LevelPropertyStep* gone = nullptr;
  for (LevelPropertyStep** link = &g_steps; *link;) {
    LevelPropertyStep* s = *link;
    if (s->scene != scene) {
      link = &s->next;
      continue;
    }
    *link = s->next;
    s->next = gone;
    gone = s;
  }
  if (g_pending && g_pending->scene == scene) {
    g_pending->next = gone;
    gone = g_pending;
    g_pending = nullptr;
  }
  forget_watcher_drop(scene);
  steps_free(gone);
}
