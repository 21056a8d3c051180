// Placement editing of the camera window's level rows: the new values of a 3D position, a
// transpose, a peg line or a picture's registration from the edit type, the undo step (steps of
// one drag share a token) and the notice to the scene's watchers.
#include "windows/camera/placement_edit.h"

#include <cmath>
#include <cstring>

#include "camera/pegbar.h"
#include "foundation/byte_order.h"
#include "scene/fixed17.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "windows/camera/mover_panel.h"
#include "windows/camera/mover_panel_rules.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/motion_path_overlay.h"
#include "windows/camera/mover_undo.h"
#include "windows/camera/placement_math.h"

namespace {


int32_t word_of(double v) { return fixed17_from_double(v); }

void words_read(const uint8_t* data, double* out) {
  for (int i = 0; i < 4; ++i) out[i] = fixed17_read(data + 4 * i);
}
void words_write(uint8_t* data, const double* v) {
  for (int i = 0; i < 4; ++i) be32_write(data + 4 * i, uint32_t(word_of(v[i])));
}
bool words_equal(const uint8_t* data, const double* v) {
  for (int i = 0; i < 4; ++i) {
    if (int32_t(be32_read(data + 4 * i)) != word_of(v[i])) return false;
  }
  return true;
}

uint32_t type_bit(int32_t type) { return type >= 0 && type < 32 ? 1u << type : 0x80000000u; }

SceneRecord* scene_of(CameraWindowState* s) { return s->level ? s->level->scene : nullptr; }

// Typed and record edits take the window out of the polled list and attach the view at once.
void attach_now(CameraWindowState* s, int32_t type) {
  if (type < 12) return;
  if (s->level && s->level->window.list_kind == 2) {
    level_window_poll_stop(s->level);
    camera_view_attach(s);
  }
}

uint32_t pegbar_kind_of(const ColumnEntry* level) {
  return (level->flags & kPegbarKindMask) >> kPegbarKindShift;
}

// The vector (d, e) scaled to the length r, or (0, r) when it has none.
void vector_to_length(double* d, double* e, double r) {
  const double n = std::sqrt(*d * *d + *e * *e);
  if (n == 0) {
    *d = 0;
    *e = r;
  } else {
    *d *= r / n;
    *e *= r / n;
  }
}

// The picture item the layer's current cell shows (its code resolved through the column's code
// table as the compositor last composed it), or 0.
ObjectId layer_picture(CameraWindowState* s, const ColumnLayer* layer) {
  const uint32_t code = layer->cell_resolved;
  SceneRecord* scene = scene_of(s);
  if (!(code & 0x80000000u) || !scene) return 0;
  ObjectSlot* slot = object_slot_find(scene, code & ~kIdModifierMask);
  const uint8_t kind = slot ? object_head(slot)->tag : 0;
  return kind == 'P' || kind == 'X' ? object_id_of(slot) : 0;
}

// The complex quotient (a / b), 1 when b is nearly 0.
void complex_ratio(const double* a, const double* b, double* out) {
  const double q = b[0] * b[0] + b[1] * b[1];
  if (q < 1e-6) {
    out[0] = 1;
    out[1] = 0;
    return;
  }
  out[0] = (a[0] * b[0] + a[1] * b[1]) / q;
  out[1] = (a[1] * b[0] - a[0] * b[1]) / q;
}

// (x, y) turned and scaled about c by the complex factor r.
void turn_about(const double* c, const double* r, double x, double y, double* ox, double* oy) {
  const double dx = x - c[0], dy = y - c[1];
  *ox = c[0] + dx * r[0] - dy * r[1];
  *oy = c[1] + dx * r[1] + dy * r[0];
}

}  // namespace

bool level_placement_turned(const CameraWindowState* s, const ColumnLayer* layer) {
  if (!layer) return false;
  const ViewTransform p = level_view_placement(s, layer), v = s->view_transform;
  const double cross = p.sin_part * v.cos_part - p.cos_part * v.sin_part;
  return std::fabs(cross) > 1e-9 * std::hypot(p.sin_part, p.cos_part) * std::hypot(v.sin_part, v.cos_part);
}

void camera_row_refresh(CameraWindowState* s) {
  CameraLayerList& l = s->layers;
  if (s->current_row >= l.count || !l.rows) {
    // No list row to read: no layer of an earlier list is kept.
    s->row.layer = nullptr;
    return;
  }
  const LayerRowItem& item = l.rows[s->current_row];
  CameraRow row{};
  if (ColumnLayer* layer = item.layer) {
    row.layer = layer;
    row.level = layer->level;
    row.pegbar = (layer->layer_flags & kLayerPegbar) != 0;
    if (row.level) {
      row.pegbar_kind = pegbar_kind_of(row.level);
      row.pegbar_number = row.level->settings[kLevelOwnGroupByte];
    }
    row.picture = layer_picture(s, layer);
  } else if (int32_t(s->current_row) == l.overlay_row) {
    row.overlay = true;
    row.picture = s->overlay_picture_id;
    row.pegbar = true;
  }
  s->row = row;
}

uint32_t level_3d_position_edit(CameraWindowState* s, const PlacementInput& in) {
  ColumnEntry* level = s->row.level;
  SceneRecord* scene = scene_of(s);
  const int32_t type = in.type;
  if (!level || !scene) return 0;
  const bool known = type == 0 || type == 1 || type == -1 || type == 6 || type == 7 ||
                     (type >= 12 && type <= 15) || type == 19;
  if (!known) return 0;
  auto* data = static_cast<uint8_t*>(attribute_find_simple(level->attributes, 'A', 3, nullptr));
  uint8_t previous[16];
  const bool had = data != nullptr;
  double v[4] = {0, 0, 0, 1};
  if (had) {
    std::memcpy(previous, data, 16);
    words_read(data, v);
  }
  const double px = in.point[0], py = in.point[1];
  switch (type) {
    case 0: v[0] = px; v[1] = py; break;
    case 1:
      if (!in.lock) {
        v[2] = px - v[0];
        v[3] = py - v[1];
      } else {
        vector_to_length(&v[2], &v[3], std::hypot(px - v[0], py - v[1]));
      }
      break;
    case -1: v[2] += in.motion[0]; v[3] += in.motion[1]; break;
    case 6: v[0] = 0; v[1] = 0; v[2] = 0; v[3] = 1; break;
    case 7: vector_to_axis(&v[2], &v[3]); break;
    case 12: v[0] = in.values[0]; break;
    case 13: v[1] = in.values[1]; break;
    case 14: v[2] = in.values[0]; break;
    case 15: v[3] = in.values[1]; break;
    case 19: std::memcpy(v, in.values, sizeof v); break;
  }
  if (had && words_equal(data, v)) return 0;
  if (!had) {
    data = static_cast<uint8_t*>(level_attribute_add(level, 16, 'A', 3));
    if (!data) return 0;
  }
  const uint32_t token = type == -1 ? 0x2000 : uint32_t(type) | 0x2000;
  undo_record_3d_position(s, level, had ? previous : nullptr, token);
  words_write(data, v);
  scene_notify(scene, kNotifyLevelAttribute, level, 'A', 3);
  attach_now(s, type);
  return type_bit(type);
}

namespace {

// The peg line an edit works on and where it is kept.
struct PegTarget {
  ColumnEntry* level;   // the level's own values, or the level of an attribute pegbar
  uint8_t* attribute;   // a pegbar attribute of the x-sheet or the scene
  uint32_t kind;
  bool overlay;
  PegLine line;
};

bool peg_target(CameraWindowState* s, PegTarget* t) {
  *t = PegTarget{};
  const CameraRow& row = s->row;
  if (row.level) {
    if (!row.pegbar || row.pegbar_kind == 0) return false;
    t->level = row.level;
    t->kind = row.pegbar_kind;
    if (row.pegbar_kind == 1) {
      t->line = {fixed17_to_double(int32_t(row.level->pegbar[0])),
                 fixed17_to_double(int32_t(row.level->pegbar[1])),
                 fixed17_to_double(int32_t(row.level->pegbar[2])),
                 fixed17_to_double(int32_t(row.level->pegbar[3]))};
      return true;
    }
    SceneRecord* scene = scene_of(s);
    if (row.pegbar_kind == 2) {
      XsheetRecord* x = row.level->xsheet;
      t->attribute = x ? static_cast<uint8_t*>(attribute_find_simple(
                             x->attributes, '_', uint8_t(row.pegbar_number), nullptr))
                       : nullptr;
    } else if (scene) {
      t->attribute = static_cast<uint8_t*>(
          attribute_find_simple(scene->attributes, '_', uint8_t(row.pegbar_kind - 2), nullptr));
    }
    if (!t->attribute) return false;
    double v[4];
    words_read(t->attribute, v);
    t->line = {v[0], v[1], v[2], v[3]};
    return true;
  }
  if (!row.overlay || !row.pegbar) return false;
  t->overlay = true;
  t->line = {s->overlay_peg_line[0], s->overlay_peg_line[1], s->overlay_peg_line[2],
             s->overlay_peg_line[3]};
  return true;
}

bool line_words_equal(const PegLine& a, const PegLine& b) {
  return word_of(a.x0) == word_of(b.x0) && word_of(a.y0) == word_of(b.y0) &&
         word_of(a.x1) == word_of(b.x1) && word_of(a.y1) == word_of(b.y1);
}

// Stores the new line with its undo step; false when nothing changed.
bool peg_line_store(CameraWindowState* s, const PegTarget& t, const PegLine& line, uint32_t token) {
  if (line_words_equal(t.line, line)) return false;
  SceneRecord* scene = scene_of(s);
  const double v[4] = {line.x0, line.y0, line.x1, line.y1};
  if (t.overlay) {
    undo_record_peg_line(s, nullptr, token);
    std::memcpy(s->overlay_peg_line, v, sizeof v);
    camera_redraw_request(s);
  } else if (t.attribute) {
    undo_record_pegbar(s, t.attribute, t.level, t.kind, s->row.pegbar_number, token);
    words_write(t.attribute, v);
    if (t.kind == 2) scene_notify(scene, kNotifyXsheetAttribute, t.level->xsheet, '_', uint8_t(s->row.pegbar_number));
    else scene_notify(scene, kNotifySceneAttribute, scene, '_', uint8_t(t.kind - 2));
  } else {
    undo_record_peg_line(s, t.level, token);
    for (int i = 0; i < 4; ++i) t.level->pegbar[i] = word_of(v[i]);
    t.level->flags |= kLevelSettingsApplied;
    if (scene) {
      scene->flags |= 1;
      scene_commit_pending(scene);
    }
  }
  return true;
}

PegLine peg_line_new(CameraWindowState* s, const PegLine& l, const PlacementInput& in) {
  const double px = in.point[0], py = in.point[1];
  PegLine n = l;
  switch (in.type) {
    case 0: {
      const double cx = (l.x0 + l.x1) / 2, cy = (l.y0 + l.y1) / 2;
      if (!in.lock) {
        n = {l.x0 + px - cx, l.y0 + py - cy, l.x1 + px - cx, l.y1 + py - cy};
      } else {
        const double a = std::hypot(px, py), b = std::hypot(cx, cy);
        if (a < 1e-5 || b < 1e-5) break;
        const double f = a / b;
        n = {l.x0 * f, l.y0 * f, l.x1 * f, l.y1 * f};
      }
      break;
    }
    case 1:
    case 2: {
      // The end that moves and the end that stays.
      const bool first = in.type == 1;
      const double mx = first ? l.x0 : l.x1, my = first ? l.y0 : l.y1;
      const double fx = first ? l.x1 : l.x0, fy = first ? l.y1 : l.y0;
      double nx = px, ny = py;
      if (in.lock) {
        const double length = std::hypot(mx - fx, my - fy), r = std::hypot(px - fx, py - fy);
        if (length < 1e-5 || r < 1e-5) break;
        nx = fx + (mx - fx) * r / length;
        ny = fy + (my - fy) * r / length;
      }
      if (first) {
        n.x0 = nx;
        n.y0 = ny;
      } else {
        n.x1 = nx;
        n.y1 = ny;
      }
      break;
    }
    case -1:
      if (s->flags & kCamPivotSet) {
        // Turned and scaled about the pivot by the ratio of the pointer's offsets from it now
        // and at the previous position.
        const double now[2] = {px - in.pivot[0], py - in.pivot[1]};
        const double before[2] = {now[0] - in.motion[0], now[1] - in.motion[1]};
        double r[2];
        complex_ratio(now, before, r);
        turn_about(in.pivot, r, l.x0, l.y0, &n.x0, &n.y0);
        turn_about(in.pivot, r, l.x1, l.y1, &n.x1, &n.y1);
      } else {
        n = {l.x0 + in.motion[0], l.y0 + in.motion[1], l.x1 + in.motion[0], l.y1 + in.motion[1]};
      }
      break;
    case 6:
    case 7:
    case 8: n = line_straighten(l, in.type - 6); break;
    case 12: n.x0 = in.values[0]; break;
    case 13: n.y0 = in.values[1]; break;
    case 14: n.x1 = in.values[0]; break;
    case 15: n.y1 = in.values[1]; break;
    case 19: n = {in.values[0], in.values[1], in.values[2], in.values[3]}; break;
  }
  return n;
}

uint32_t transpose_edit(CameraWindowState* s, const PlacementInput& in) {
  ColumnEntry* level = s->row.level;
  SceneRecord* scene = scene_of(s);
  auto* data = static_cast<uint8_t*>(attribute_find_simple(level->attributes, 'A', 4, nullptr));
  const bool had = data != nullptr;
  uint8_t previous[16];
  double v[4] = {0, 0, 0, 1};
  if (had) {
    std::memcpy(previous, data, 16);
    words_read(data, v);
  }
  switch (in.type) {
    case 16: v[0] = in.values[0]; break;
    case 17: v[1] = in.values[1]; break;
    case 18:
      v[2] = in.values[2] * std::sin(in.values[3]);
      v[3] = in.values[2] * std::cos(in.values[3]);
      break;
    case 20:
      v[0] = in.values[0];
      v[1] = in.values[1];
      v[2] = in.values[2] * std::sin(in.values[3]);
      v[3] = in.values[2] * std::cos(in.values[3]);
      break;
  }
  if (had && words_equal(data, v)) return 0;
  if (!had) {
    data = static_cast<uint8_t*>(level_attribute_add(level, 16, 'A', 4));
    if (!data) return 0;
  }
  undo_record_transpose(s, level, had ? previous : nullptr, uint32_t(in.type) | 0x1000);
  words_write(data, v);
  scene_notify(scene, kNotifyLevelAttribute, level, 'A', 4);
  attach_now(s, in.type);
  return type_bit(in.type);
}

}  // namespace

uint32_t pegbar_transpose_edit(CameraWindowState* s, const PlacementInput& in) {
  const CameraRow& row = s->row;
  if (row.level && (!row.pegbar || row.pegbar_kind == 0)) return 0;
  if (!row.level && !(row.overlay && row.pegbar)) return 0;
  s->flags &= ~kCamLevelSubA;
  const int32_t type = in.type;
  if (type == 16 || type == 17 || type == 18 || type == 20) {
    return row.level ? transpose_edit(s, in) : 0;
  }
  PegTarget target;
  if (!peg_target(s, &target)) return 0;
  s->flags &= ~kCamLevelSubB;
  const PegLine line = peg_line_new(s, target.line, in);
  uint32_t token = type == -1 ? uint32_t(-1) : (type >= 6 && type <= 8) ? 0 : uint32_t(type) | 0x1000;
  if (!peg_line_store(s, target, line, token)) return 0;
  return type_bit(type);
}

namespace {

// The picture header a registration edit changes, grown when it is too short.
uint8_t* registration_header(CameraWindowState* s, ObjectSlot* slot, uint32_t need, bool* grown,
                             uint32_t* old_size) {
  AttributeRecord* head = object_head(slot);
  AttributeRecord* before = nullptr;
  auto* data = static_cast<uint8_t*>(attribute_find_simple(head->next, 'H', 0, &before));
  if (!data) return nullptr;
  AttributeRecord* record = attribute_header(data);
  *old_size = record->size;
  *grown = false;
  if (record->size > 163 || record->size >= need) {
    if (record->size > 163) slot->swap[kSwapUseWord] |= 0x40000000u;
    return data;
  }
  // A longer header in place of the old, with the same words.
  MemHandle handle = 0;
  auto* bigger = static_cast<AttributeRecord*>(mem4_alloc(need + kAttributeHeaderSize, &handle));
  if (!bigger) return nullptr;
  std::memset(bigger, 0, need + kAttributeHeaderSize);
  *bigger = *record;
  bigger->size = need;
  std::memcpy(attribute_data(bigger), data, record->size);
  MemHandle* link = before ? &before->next : &head->next;
  const MemHandle old = *link;
  bigger->next = record->next;
  *link = handle;
  mem4_free(old);
  uint8_t* out = attribute_data(bigger);
  out[6] &= uint8_t(~0x20);
  if (*old_size <= 23) out[6] &= uint8_t(~0x80);
  if (slot->swap[kSwapUseWord] & 0x3FFFFFFFu) slot->swap[kSwapUseWord] |= 0x80000000u;
  *grown = true;
  (void)s;
  return out;
}

}  // namespace

uint32_t registration_edit(CameraWindowState* s, const PlacementInput& in) {
  SceneRecord* scene = scene_of(s);
  const ObjectId picture = s->row.picture ? s->row.picture : s->overlay_picture_id;
  if (!scene || !picture) return 0;
  ObjectSlot* slot = object_slot_find(scene, picture & ~kIdModifierMask);
  if (!slot) return 0;
  const int32_t type = in.type;
  double ox = 0, oy = 0;
  uint32_t token = uint32_t(type) | 0x3000;
  switch (type) {
    case 3:
    case -1:
      s->flags |= kCamLevelSubA;
      ox = in.motion[0];
      oy = in.motion[1];
      if (ox == 0 && oy == 0) return 0;
      if (type == -1) token = 0x3003;
      break;
    case kEditPivotTurn:
      s->flags |= kCamLevelSubA;
      if (in.ratio[0] == 1 && in.ratio[1] == 0) return 0;
      token = 0x3003;
      break;
    case 4:
      if (in.axes[0] == 0 && in.axes[1] == 0) return 0;
      break;
    case 9:
    case 10: s->flags |= kCamLevelSubA; token = 0; break;
    case 12:
    case 13:
    case 18:
    case 19: break;
    default: return 0;
  }
  const uint32_t vector = (s->panel_mode >= 4 && s->panel_mode <= 6)
                              ? std::min(camera_gadget_value(s, kMoverPanelPictureContent), 8u)
                              : 0;
  if (type == kEditPivotTurn && vector) return 0;
  bool grown = false;
  uint32_t old_size = 0;
  uint8_t* h = registration_header(s, slot, vector ? 160 : 24, &grown, &old_size);
  if (!h) return 0;
  if (vector == 0) {
    const bool own = old_size > 23 && (h[6] & 0x80);
    double v[4];
    words_read(h + 8, v);
    PegLine l = own ? PegLine{v[0], v[1], v[2], v[3]} : PegLine{-kPegEndX, kPegEndY, kPegEndX, kPegEndY};
    PegLine n = l;
    double x = 0, y = 0, f = 1, g = 0;
    if (own) registration_placement_of(l, &x, &y, &f, &g);
    switch (type) {
      case 3:
      case -1:
        // The picture moves by the offset in its own axes: its line the other way.
        n = {l.x0 - ox, l.y0 - oy, l.x1 - ox, l.y1 - oy};
        break;
      case kEditPivotTurn: {
        // The picture turns and scales about the pivot with the pointer: its line the
        // other way.
        double back[2];
        const double one[2] = {1, 0};
        complex_ratio(one, in.ratio, back);
        turn_about(in.pivot, back, l.x0, l.y0, &n.x0, &n.y0);
        turn_about(in.pivot, back, l.x1, l.y1, &n.x1, &n.y1);
        break;
      }
      case 4: {
        // The pointer turned z from handle 4 about handle 3 turns and scales the picture by
        // z, so its line by 1/z about the field centre; with lock, or for a level its
        // placement turns, only the scale changes.
        const double zr = in.axes[1] / in.reach, zi = -in.axes[0] / in.reach;
        const double q = zr * zr + zi * zi;
        if (q < 1e-12) return 0;
        double ir = zr / q, ii = -zi / q;
        if (in.lock || level_placement_turned(s, s->row.layer)) {
          ir = 1 / std::sqrt(q);
          ii = 0;
        }
        n = {l.x0 * ir - l.y0 * ii, l.x0 * ii + l.y0 * ir, l.x1 * ir - l.y1 * ii,
             l.x1 * ii + l.y1 * ir};
        break;
      }
      case 9:
        if (!own) return 0;
        n = line_turn_to_axis(l, 0, 0);
        break;
      case 10:
        if (!own) return 0;
        n = line_turn_to_axis(l, 0, 1);
        break;
      case 12:
      case 13: {
        // The rest of the present placement is kept: its scale and turn through (f, g).
        const double nx = type == 12 ? in.values[0] : x, ny = type == 13 ? in.values[1] : y;
        // The shown factor (f, g) is s·(cos t - i·sin t).
        const double sc = std::hypot(f, g), t = std::atan2(g, f);
        n = registration_line_of(nx, ny, sc, t);
        break;
      }
      case 18: {
        const double sc = in.values[2] == 0 ? 1 : in.values[2];
        n = registration_line_of(x, y, sc, in.values[3]);
        break;
      }
      case 19: n = registration_line_of(in.values[0], in.values[1], in.values[2], in.values[3]); break;
    }
    if (word_of(n.x0) == word_of(n.x1) && word_of(n.y0) == word_of(n.y1)) return 0;
    if (std::hypot(n.x1 - n.x0, n.y1 - n.y0) > 1000) return 0;
    const double nv[4] = {n.x0, n.y0, n.x1, n.y1};
    if (own && words_equal(h + 8, nv)) return 0;
    undo_record_registration(s, attribute_header(h), picture, 0, token);
    words_write(h + 8, nv);
    h[6] |= 0x80;
  } else {
    if (!(h[6] & 0x20)) {
      std::memset(h + 24, 0, 8);
      h[6] |= 0x20;
    }
    uint8_t* words = h + 16 + 16 * vector;
    const bool set = h[23 + vector] & 1;
    double v[4] = {0, 0, 0, 1};
    if (set) words_read(words, v);
    switch (type) {
      case 4:
        // Handle 4 stands at marker 3 plus (a, b) in the picture's axes: it follows the pointer,
        // or with lock only its length does.
        if (in.lock) {
          const double length = std::hypot(in.axes[0], in.axes[1]), now = std::hypot(v[2], v[3]);
          if (now > 0) {
            v[2] *= length / now;
            v[3] *= length / now;
          } else {
            v[2] = 0;
            v[3] = length;
          }
        } else {
          v[2] = in.axes[0];
          v[3] = in.axes[1];
        }
        break;
      case 3:
      case -1: v[0] += ox; v[1] += oy; break;
      case 9: v[0] = 0; v[1] = 0; v[2] = 0; v[3] = 1; break;
      case 10: vector_to_axis(&v[2], &v[3]); break;
      case 12: v[0] = in.values[0]; break;
      case 13: v[1] = in.values[1]; break;
      case 18:
        v[2] = in.values[2] * std::sin(in.values[3]);
        v[3] = in.values[2] * std::cos(in.values[3]);
        break;
      case 19:
        v[0] = in.values[0];
        v[1] = in.values[1];
        v[2] = in.values[2] * std::sin(in.values[3]);
        v[3] = in.values[2] * std::cos(in.values[3]);
        break;
    }
    if (word_of(v[2]) == 0 && word_of(v[3]) == 0) return 0;
    if (!grown && set && words_equal(words, v)) return 0;
    if (type == 19) token = 0;
    undo_record_registration(s, attribute_header(h), picture, vector, token);
    slot->swap[kSwapUseWord] |= 0x40000000u;
    h[23 + vector] |= 1;
    words_write(words, v);
  }
  ObjectSlot* container = object_slot_find(scene, picture & ~kIdModifierMask);
  scene_notify_contents(scene, container ? container->parent & ~kIdModifierMask : 0);
  attach_now(s, type);
  return type_bit(type);
}

namespace {

CameraPoint units_of_pixel(CameraWindowState* s, CameraPoint pixel) {
  CameraPoint units;
  camera_view_point_to_field(s, int32_t(pixel.x), int32_t(pixel.y), &units, kPointViewUnits);
  return units;
}

// The window pixel of a field point, through the view transform.
CameraPoint pixel_of_field(CameraWindowState* s, CameraPoint field) {
  const Rect r = view_picture_rect(&s->view);
  const int32_t w = s->view.device.head.width, h = s->view.device.head.height;
  return view_pixel_from_units(camera_view_scale(w, h, w, h), r.x1, r.y1, w, h,
                               view_units_from_field(s->view_transform, field));
}

// The pointer and its motion since grab_offset (view units) in the frame given: the view's
// field, or a level's own placement.
PlacementInput pointer_input(CameraWindowState* s, CameraPoint units, int32_t code,
                             const ViewTransform& frame) {
  PlacementInput in{};
  in.type = code;
  in.lock = (s->flags & kCamLockDrag) != 0;
  const CameraPoint at = field_from_view_units(frame, units);
  const CameraPoint before = field_from_view_units(frame, s->grab_offset);
  in.point[0] = at.x;
  in.point[1] = at.y;
  in.motion[0] = at.x - before.x;
  in.motion[1] = at.y - before.y;
  const CameraPoint pivot =
      field_from_view_units(frame, view_units_from_field(s->view_transform, s->pivot));
  in.pivot[0] = pivot.x;
  in.pivot[1] = pivot.y;
  return in;
}

// A pixel offset in the picture's handle axes (their determinant kept away from 0).
void in_handle_axes(const CameraWindowState* s, double x, double y, double* out) {
  const double* a = s->handle_axes;
  double det = a[0] * a[3] - a[1] * a[2];
  if (std::fabs(det) < 1e-5) det = det < 0 ? -1e-5 : 1e-5;
  out[0] = (x * a[3] - y * a[2]) / det;
  out[1] = (a[0] * y - a[1] * x) / det;
}

bool registration_vector_chosen(CameraWindowState* s) {
  return s->panel_mode >= 4 && s->panel_mode <= 6 && camera_gadget_value(s, kMoverPanelPictureContent) != 0;
}

// A drag on no handle with the pivot set turns the picture about the pivot: the pivot taken into
// the handle axes once a turn (again when the axes have grown), the ratio of the pointer's
// offsets from it now and at the previous position, both in the present axes.
void pivot_turn_input(CameraWindowState* s, CameraPoint pixel, FbPoint m3, PlacementInput* in) {
  const double length = std::hypot(s->handle_axes[0], s->handle_axes[1]) +
                        std::hypot(s->handle_axes[2], s->handle_axes[3]);
  const CameraPoint pivot = pixel_of_field(s, s->pivot);
  if (!(s->flags & kCamPivotTurn) || length > s->pivot_axes[2]) {
    in_handle_axes(s, pivot.x - m3.x, pivot.y - m3.y, s->pivot_axes);
    s->pivot_axes[2] = length;
    s->flags |= kCamPivotTurn;
  }
  double now[2], before[2];
  in_handle_axes(s, pixel.x - pivot.x, pixel.y - pivot.y, now);
  in_handle_axes(s, s->press_point.x - pivot.x, s->press_point.y - pivot.y, before);
  in->type = kEditPivotTurn;
  in->pivot[0] = s->pivot_axes[0];
  in->pivot[1] = s->pivot_axes[1];
  complex_ratio(now, before, in->ratio);
}

}  // namespace

Status level_3d_position_pointer(CameraWindowState* s, CameraPoint pixel, int32_t code) {
  camera_row_refresh(s);
  const CameraPoint units = units_of_pixel(s, pixel);
  const PlacementInput in = pointer_input(s, units, code, s->view_transform);
  if (code == -1) s->grab_offset = units;
  return level_3d_position_edit(s, in) ? STATUS_OK : STATUS_NONE;
}

Status registration_pointer(CameraWindowState* s, CameraPoint pixel, int32_t code) {
  camera_row_refresh(s);
  PlacementInput in{};
  in.type = code;
  in.lock = (s->flags & kCamLockDrag) != 0;
  const bool markers = s->view.markers && s->view.marker_count >= 5;
  const FbPoint m3 = markers ? s->view.markers[3] : FbPoint{};
  if (code == 3 || code == -1) {
    if (!markers) return STATUS_NONE;
    if (code == -1 && (s->flags & kCamPivotSet) && !in.lock && !registration_vector_chosen(s) &&
        !level_placement_turned(s, s->row.layer)) {
      pivot_turn_input(s, pixel, m3, &in);
    } else {
      // The move in the picture's axes: from handle 3 to the pointer, or the pointer's motion.
      const CameraPoint from = code == 3 ? CameraPoint{double(m3.x), double(m3.y)} : s->press_point;
      in_handle_axes(s, pixel.x - from.x, pixel.y - from.y, in.motion);
    }
    if (code == -1) s->press_point = pixel;
  } else if (code == 4) {
    if (!markers) return STATUS_NONE;
    const FbPoint m4 = s->view.markers[4];
    if (int32_t(pixel.x) == m4.x && int32_t(pixel.y) == m4.y) return STATUS_NONE;
    in_handle_axes(s, pixel.x - m3.x, pixel.y - m3.y, in.axes);
    double handle[2];
    in_handle_axes(s, double(m4.x - m3.x), double(m4.y - m3.y), handle);
    in.reach = std::max(std::hypot(handle[0], handle[1]), 1e-6);
  }
  return registration_edit(s, in) ? STATUS_OK : STATUS_NONE;
}

Status pegbar_transpose_pointer(CameraWindowState* s, CameraPoint units, int32_t code) {
  camera_row_refresh(s);
  // Peg lines are the level's own: the pointer goes through the row layer's placement.
  const ViewTransform frame = s->row.layer ? level_view_placement(s, s->row.layer) : s->view_transform;
  const PlacementInput in = pointer_input(s, units, code, frame);
  if (code == -1) s->grab_offset = units;
  return pegbar_transpose_edit(s, in) ? STATUS_OK : STATUS_NONE;
}
