// "Revert" of a level's placement: the scene's last save (or the one before) is read into a
// temporary scene record, the level matched there by name, pegbar number and kind, and the 3D
// position, the own peg line or the pegbar attribute put back from it as one undo step.
#include <cstring>

#include "camera/pegbar.h"
#include "scene/attribute_chain.h"
#include "scene/scene_change.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_undo.h"
#include "windows/camera/placement_edit.h"
#include "windows/level/saved_scene.h"

namespace {

// Finds the counterpart of the current placement in a loaded copy of the saved scene and copies
// its value over the live one. placement_revert chooses the path by panel mode and pegbar kind: a
// 3D position and an own line need a matching saved level, while a shared pegbar is looked up
// directly in the attributes of the x-sheet or scene. Equal values end the work before an undo
// step is recorded, and the step is recorded before the live value is overwritten. The loaded copy
// belongs to placement_revert, which releases it at the end.
bool same_text(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

// Kind 0 means no pegbar to revert, 1 the level's own line, 2 a pegbar kept on the x-sheet, and
// higher kinds one kept on the scene.
uint32_t kind_of(const ColumnEntry* level) { return (level->flags & kPegbarKindMask) >> kPegbarKindShift; }

// The saved x-sheet of the level's x-sheet name (the first when none has it), and in it the
// level that matches best by name, pegbar number and kind.
ColumnEntry* saved_level(SceneRecord* saved, const ColumnEntry* level) {
  XsheetRecord* xsheet = saved->xsheets;
  for (XsheetRecord* x = saved->xsheets; x; x = x->next) {
    if (level->xsheet && same_text(x->name, level->xsheet->name)) {
      xsheet = x;
      break;
    }
  }
  if (!xsheet) return nullptr;
  const uint8_t number = level->settings[kLevelOwnGroupByte];
  ColumnEntry* best = nullptr;
  // A candidate must score above 2, so sharing only the kind is not enough. On a tie the earlier
  // level stays.
  int best_score = 2;
  for (ColumnEntry* l = xsheet->levels; l; l = l->next) {
    const bool name = same_text(l->name, level->name);
    const bool same_number = l->settings[kLevelOwnGroupByte] == number;
    // The name weighs most, yet the extras can outvote the number: same name, kind and following
    // byte give 6 + 2 + 2 = 10, against 7 for name and number alone.
    int score = name && same_number ? 7 : name ? 6 : same_number ? 1 : 0;
    if (kind_of(l) == kind_of(level)) score += 2;
    if (l->settings[kLevelOwnGroupByte + 1] == level->settings[kLevelOwnGroupByte + 1]) score += 2;
    if (score > best_score) {
      best = l;
      best_score = score;
    }
  }
  return best;
}

void position_revert(CameraWindowState* s, ColumnEntry* level, ColumnEntry* from) {
  SceneRecord* scene = s->level->scene;
  AttributeRecord* before = nullptr;
  auto* now = static_cast<uint8_t*>(attribute_find_simple(level->attributes, 'A', 3, &before));
  const auto* saved = static_cast<const uint8_t*>(attribute_find_simple(from->attributes, 'A', 3, nullptr));
  if (!saved) {
    if (!now) return;
    // The saved level had no 3D position, so the live one goes. The undo step needs its bytes and
    // must be recorded before the removal.
    undo_record_3d_position(s, level, now, 0);
    attribute_remove(&level->attributes, attribute_header(now), before);
    scene_notify(scene, kNotifyLevelAttribute + kNotifyRemoved, level, 'A', 3);
    return;
  }
  if (now && std::memcmp(now, saved, 16) == 0) return;
  uint8_t previous[16];
  const bool had = now != nullptr;
  if (had) std::memcpy(previous, now, 16);
  if (!now && !(now = static_cast<uint8_t*>(level_attribute_add(level, 16, 'A', 3)))) return;
  // A null previous value tells the undo step that there was no 3D position before. Recording
  // waits until the attribute exists, so a failed add leaves no step behind.
  undo_record_3d_position(s, level, had ? previous : nullptr, 0);
  std::memcpy(now, saved, 16);
  scene_notify(scene, kNotifyLevelAttribute, level, 'A', 3);
}

void own_line_revert(CameraWindowState* s, ColumnEntry* level, ColumnEntry* from) {
  // This changes only the temporary copy, giving it an own line to compare and copy when the saved
  // level used another kind.
  if (kind_of(from) != kind_of(level)) pegbar_assign(from, 1, 1);
  if (std::memcmp(from->pegbar, level->pegbar, sizeof level->pegbar) == 0) return;
  undo_record_peg_line(s, level, 0);
  std::memcpy(level->pegbar, from->pegbar, sizeof level->pegbar);
  level->flags |= kLevelSettingsApplied;
  SceneRecord* scene = s->level->scene;
  scene->flags |= 1;
  scene_commit_pending(scene);
}

void pegbar_revert(CameraWindowState* s, ColumnEntry* level, SceneRecord* saved) {
  SceneRecord* scene = s->level->scene;
  const uint32_t kind = kind_of(level);
  const uint8_t number = level->settings[kLevelOwnGroupByte];
  XsheetRecord* saved_xsheet = saved->xsheets;
  for (XsheetRecord* x = saved->xsheets; x; x = x->next) {
    if (level->xsheet && same_text(x->name, level->xsheet->name)) saved_xsheet = x;
  }
  // Kind 2 is found by the level's pegbar number; the scene's pegbars by kind less 2, so kind 3
  // looks for subtag 1.
  const uint8_t subtag = kind == 2 ? number : uint8_t(kind - 2);
  MemHandle saved_chain = kind == 2 ? (saved_xsheet ? saved_xsheet->attributes : 0) : saved->attributes;
  MemHandle chain = kind == 2 ? (level->xsheet ? level->xsheet->attributes : 0) : scene->attributes;
  const auto* from = static_cast<const uint8_t*>(attribute_find_simple(saved_chain, '_', subtag, nullptr));
  auto* to = static_cast<uint8_t*>(attribute_find_simple(chain, '_', subtag, nullptr));
  // A pegbar missing on either side is left alone: none is created or removed here.
  if (!from || !to || std::memcmp(from, to, 16) == 0) return;
  undo_record_pegbar(s, to, level, kind, number, 0);
  std::memcpy(to, from, 16);
  if (kind == 2) scene_notify(scene, kNotifyXsheetAttribute, level->xsheet, '_', subtag);
  else scene_notify(scene, kNotifySceneAttribute, scene, '_', subtag);
}

}  // namespace

void placement_revert(CameraWindowState* s, int32_t previous) {
  SceneRecord* scene = s->level->scene;
  camera_row_refresh(s);
  ColumnEntry* level = s->row.level;
  if (!scene || !level) return;
  const bool position = s->panel_mode == 7;
  if (!position && (!s->row.pegbar || kind_of(level) == 0)) return;
  SceneRecord* saved = saved_scene_load(scene, previous != 0, nullptr);
  if (!saved) return;
  // Keeps the revert from joining the undo step of an earlier edit.
  s->undo_pending = 0;
  if (position || kind_of(level) == 1) {
    if (ColumnEntry* from = saved_level(saved, level)) {
      if (position) position_revert(s, level, from);
      else own_line_revert(s, level, from);
    }
  } else {
    pegbar_revert(s, level, saved);
  }
  // Possible only now, because the matched level points into this scene; the helpers have copied
  // the bytes they need.
  scene_release(saved);
  camera_redraw_request(s);
}
