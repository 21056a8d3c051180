// The effect cell dialog of the x-sheet window.
#include "windows/xsheet/effect_cell_dialog.h"

#include <algorithm>
#include <cstring>

#include "foundation/text_string.h"
#include "gui/theme.h"
#include "scene/cell_texts.h"
#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/run_blocks.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "windows/xsheet/effect_preview.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kEffectBit = 0x40000000u, kSpecialLow = 0x5f000000u, kSpecialHigh = 0x5fffffffu;

// The window record begins with its engine window, which the dialog knows as its owner.
XsheetWindow* owner_of(LevelGroupsDialog* d) { return reinterpret_cast<XsheetWindow*>(d->owner_window); }

uint32_t switches_nibble(const EffectCellFields& f) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i)
    if (f.switches[i]) bits |= 1u << (11 - i);
  return bits;
}

void item_redraw(XsheetWindow* w) { xsheet_gadget_redraw(w, kXsItem); }

// The group a cell code carries: an effect's in bits 16 to 22, a mover cell's in bits 0 to 6.
uint32_t group_of(uint32_t c) { return (c & kEffectBit) ? (c >> 16) & 0x7F : c & 0x7F; }

void dialog_changed(LevelGroupsDialog* d) {
  XsheetWindow* w = owner_of(d);
  effect_cell_text_show(w);
  effect_cell_apply(w);
}

// OK writes the chosen group's cell; any other ending takes back what the dialog wrote.
void dialog_done(LevelGroupsDialog* d, uint32_t group, int32_t result) {
  XsheetWindow* w = owner_of(d);
  effect_preview_apply(d, group, result != 0);
  effect_cell_text_edit(w, true);
  w->effect_edit.level = nullptr;
  w->state &= ~kXsheetWindowEffectDialog;
}

// Notes where the dialog's last step left the scene.
void marks_take(EffectCellEdit& e, const SceneRecord* scene) {
  e.change_mark = scene->change_count;
  e.mark_block = scene->history.last;
  e.mark_index = scene->history.index;
  e.mark_steps = scene->history.steps_held;
}

// Whether anything but the dialog changed the scene since its last step, and whether that step is
// still the newest one (another step, an undo or a cleared history moves the history on).
void others_check(EffectCellEdit& e, const SceneRecord* scene) {
  if (scene->change_count != e.change_mark) e.others_changed = true;
  const ChangeHistory& h = scene->history;
  const bool moved = h.last != e.mark_block || h.index != e.mark_index || h.steps_held != e.mark_steps ||
                     h.steps_since_commit != 0;
  if (e.applied && moved) {
    e.applied = false;
    e.stranded = true;
  }
}

// Replaces the edited run, from its frame for its length, by one run of the code; false past the
// column's end.
bool run_replace(EffectCellEdit& e, uint32_t code) {
  ExposureColumn* column = e.column;
  ColumnCursor cursor;
  if (e.frame >= column->total_length || column_cursor_init(&cursor, column, e.frame) != STATUS_OK) return false;
  const uint32_t length = std::min(e.length, column->total_length - e.frame);
  const ExposureRun run = {length, code};
  column_insert_runs(&cursor, &run, 1);
  column_delete_frames(&cursor, length);
  if (column_cursor_seek(&cursor, e.frame) == STATUS_OK) column_cursor_merge_runs(&cursor);
  return true;
}

}  // namespace

uint32_t effect_cell_code_to_write(const EffectCellEdit& e, const EffectCellFields& fields) {
  uint32_t code = effect_cell_compose(e.start_code, fields);
  if ((e.start_code & kEffectBit) || (code & 0x80000000u)) return code;
  ExposureColumn* column = e.level ? e.column : nullptr;
  const uint32_t id = (e.start_code & 0x80000000u) ? e.start_code : column_resolve_code(column, e.start_code);
  const uint32_t slot = column_remap_entry(column, id);
  return slot ? (code & ~0xFF000000u) | slot : 0;
}

EffectCellFields effect_cell_fields(const LevelGroupsDialog* d) {
  EffectCellFields f{};
  f.group = d->selected_group & 0x7F;
  f.key_pair = uint8_t((d->move_values[0].choice & 15) << 4 | (d->move_values[1].choice & 15));
  f.inbetween = d->parameter_value.choice;
  f.choice = d->parameter_value.choice;
  for (int i = 0; i < 4; ++i) f.switches[i] = d->check_commands[i] && (d->check_values[i].choice & 1);
  if (!d->parameter_command && d->check_commands[1] == kParamDoubled) f.choice = f.switches[1] ? 1 : 0;
  f.a = d->range_values[0].position & 0xFF;
  f.b = d->range_values[1].position & 0xFF;
  return f;
}

uint32_t effect_cell_compose(uint32_t c, const EffectCellFields& f) {
  const uint32_t g = f.group & 0x7F;
  if (!(c & kEffectBit)) {
    const uint32_t key = cell_key_pair_encode(f.key_pair, f.inbetween, 0);
    if (key & 0x80000000u) return g | key | (c & ~0xFFFu);
    return g | key | 0x1000000u;
  }
  if (c >= kSpecialLow && c <= kSpecialHigh) {
    uint32_t code = (g << 16) | (c & 0xFF0000FFu);
    switch (c & 0x7F0000FFu) {
      case 0x5f000002:
      case 0x5f000003: code |= switches_nibble(f); break;
      case 0x5f000004: code |= f.choice == 1 ? 0x200 : f.choice == 2 ? 0x300 : 0; break;
      case 0x5f000005: code |= f.choice == 1 ? 0x100 : f.choice == 2 ? 0x200 : 0; break;
      case 0x5f000009: code |= f.switches[3] ? 0x800 : 0; break;
      default: break;
    }
    return code;
  }
  return (c & 0xFF000000u) | (f.b << 8) | f.a | (g << 16) | ((f.choice & 1) << 23);
}

Status effect_cell_dialog_open(XsheetWindow* w, uint32_t c, ColumnEntry* level, uint32_t frame,
                               uint32_t length) {
  EffectCellEdit& e = w->effect_edit;
  effect_cell_dialog_close(w);
  if (!w->xsheet) return STATUS_DENIED;
  int32_t x = w->window.x + w->window.width - w->side_width;
  int32_t y = w->window.y + w->window.height / 2;
  e.level = level;
  e.column = level ? level->column : nullptr;
  const Status status = level_groups_open(&e.dialog, w->xsheet, &w->window, &e.level, x, y, c,
                                          group_of(c), 0);
  if (status != STATUS_OK) {
    e.level = nullptr;
    return status;
  }
  e.start_code = c;
  e.applied_code = 0;
  e.applied = false;
  e.frame = frame;
  e.length = std::max<uint32_t>(length, 1);
  e.start_raw = c;
  ColumnCursor cursor;
  if (e.column && frame < e.column->total_length && column_cursor_init(&cursor, e.column, frame) == STATUS_OK)
    if (const ExposureRun* run = column_cursor_run(&cursor)) e.start_raw = run->code;
  SceneRecord* scene = w->xsheet->scene;
  e.was_modified = scene && (scene->flags & kSceneModified);
  e.others_changed = e.stranded = false;
  if (scene) marks_take(e, scene);
  w->state |= kXsheetWindowEffectDialog;
  e.dialog.owner_window = &w->window;
  e.dialog.completion = dialog_done;
  text_copy_chars(w->item_text, e.saved_item, sizeof e.saved_item);
  // A rich theme previews every change in the cell itself; a plain one writes only at the end.
  const bool live = theme_complexity(e.dialog.window.style) > 1;
  e.dialog.change = live ? dialog_changed : nullptr;
  if (live) effect_cell_text_show(w);
  return STATUS_OK;
}

bool effect_cell_open_at_cursor(XsheetWindow* w) {
  XsheetTable* t = w->active_table;
  if (!t || !t->cursor_column || !t->cursor_column->watcher) return false;
  ColumnEntry* level = column_level(t->cursor_column);
  ExposureColumn* column = level ? level->column : nullptr;
  if (!column) return false;
  const bool block = t->selection_column == t->cursor_column && t->selection_last >= t->selection_first;
  const uint32_t frame = block ? t->selection_first : t->cursor_row;
  if (frame >= column->total_length) return false;
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, column, frame) != STATUS_OK) return false;
  const ExposureRun* run = column_cursor_run(&cursor);
  if (!run) return false;
  const uint32_t code = column_resolve_code(column, run->code);
  const bool effect = (code & kEffectBit) && !(code & 0x80000000u);
  const bool mover = cell_is_id(code) && w->xsheet && object_kind_of(w->xsheet->scene, code) == 'M';
  if (!effect && !mover) return false;
  // A block's cells from its first frame to the run's end (at most the block's length); without
  // one the whole run.
  uint32_t start = frame - cursor.offset, length = run->length;
  if (block) {
    start = frame;
    length = std::min(run->length - cursor.offset, t->selection_last - t->selection_first + 1);
  }
  effect_cell_dialog_open(w, code, level, start, length);
  return true;
}

void effect_cell_text_show(XsheetWindow* w) {
  EffectCellEdit& e = w->effect_edit;
  if (!w->xsheet) return;
  const uint32_t code = effect_cell_compose(e.start_code, effect_cell_fields(&e.dialog));
  PathContext context = path_context_root(w->xsheet->scene);
  const uint32_t* remap = e.level && e.column ? e.column->remap : nullptr;
  const char* text = cell_text_format(&context, code, kCellTextDisplay, remap, nullptr);
  text_copy_chars(text ? text : "", w->item_text, sizeof w->item_text);
  item_redraw(w);
}

void effect_cell_text_edit(XsheetWindow* w, bool restore) {
  if (!restore) return effect_cell_text_show(w);
  text_copy_chars(w->effect_edit.saved_item, w->item_text, sizeof w->item_text);
  item_redraw(w);
}

void effect_cell_apply(XsheetWindow* w) {
  EffectCellEdit& e = w->effect_edit;
  if (!e.level) return;
  const uint32_t code = effect_cell_code_to_write(e, effect_cell_fields(&e.dialog));
  if (!code || (e.applied && code == e.applied_code)) return;
  effect_cell_write(w, code);
}

void effect_cell_write(XsheetWindow* w, uint32_t code) {
  EffectCellEdit& e = w->effect_edit;
  if (!e.level || !e.column || !w->xsheet || !w->xsheet->scene) return;
  SceneRecord* scene = w->xsheet->scene;
  others_check(e, scene);
  if (e.applied) xsheet_undo(scene, nullptr, nullptr);
  e.applied = run_replace(e, code);
  if (e.applied) e.applied_code = code;
  scene_commit_pending(scene);
  marks_take(e, scene);
}

void effect_cell_take_back(XsheetWindow* w) {
  EffectCellEdit& e = w->effect_edit;
  if (!w->xsheet || !w->xsheet->scene) return;
  SceneRecord* scene = w->xsheet->scene;
  // A scene on its way out is left as it is.
  const bool take_back = e.column && !(scene->flags & kSceneDestroying);
  bool unchanged = false;
  if (take_back) {
    others_check(e, scene);
    unchanged = e.applied && !e.stranded && !e.was_modified && !e.others_changed;
    if (e.applied) {
      const bool undone = xsheet_undo(scene, nullptr, nullptr) == STATUS_OK && !(scene->flags & kSceneHistoryLost);
      unchanged = unchanged && undone;
    }
    // A write that other steps followed is not undone (that would take them back): the run gets
    // its code from the opening again, as a step of its own.
    if (e.stranded) run_replace(e, e.start_raw);
  }
  e.applied = e.stranded = false;
  e.applied_code = 0;
  scene_commit_pending(scene);
  // The dialog's writes were all that changed a scene that was saved: it is saved again.
  if (unchanged) scene_set_modified(scene, 0);
}

void effect_cell_dialog_close(XsheetWindow* w) {
  if (level_groups_is_open(&w->effect_edit.dialog)) level_groups_close_if_open(&w->effect_edit.dialog);
  w->effect_edit.level = nullptr;
  w->state &= ~kXsheetWindowEffectDialog;
}
