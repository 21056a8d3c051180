// The dependency closure of a level group: a seed pass over the group's own levels, then passes
// over the other levels until a pass adds none. Eight group sets carry what the joined levels
// feed (pictures, composing pictures, focus, effects, sounds, morphs); a level's marks say what
// it holds. Sets and marks only grow, and each pass sees what the levels before it added.
#include "windows/level/level_group_closure.h"

#include "foundation/handle_memory.h"
#include "scene/exposure_column.h"
#include "scene/object_store.h"
#include "scene/scene_record.h"

namespace {

constexpr uint32_t kScratchLevels = 8192;
constexpr int kModeByte = 6;   // setting byte 7: the level's mode
constexpr int kFocusByte = 1;  // setting byte 2: the focus value, 255 none
constexpr uint8_t kNoFocus = 255;
constexpr uint8_t kPictureMarks = kClosureComposing | kClosurePicture | kClosureFocus;
constexpr uint8_t kContentMarks = kPictureMarks | kClosureMorph;

// Effect kinds and the sub-kinds of the 0x5F family the rules name.
constexpr uint32_t kUnfocus = 0x41, kAudioVolume = 0x48, kAudioRight = 0x4A, kEase = 0x53,
                   kFamily = 0x5F;
constexpr uint32_t kQuickUnfocus = 1, kCompose = 4, kFineUnfocus = 5, kLinearUnfocus = 6,
                   kOutlineUnfocus = 7, kRepeatField = 8, kRenderToFile = 9;

struct GroupSet {
  uint32_t w[4];
  bool has(uint32_t g) const { return (w[(g >> 5) & 3] >> (g & 31)) & 1; }
  void add(uint32_t g) { w[(g >> 5) & 3] |= 1u << (g & 31); }
  void add(const uint32_t* set) {
    for (int i = 0; i < 4; ++i) w[i] |= set[i];
  }
  bool meets(const uint32_t* set) const {
    return ((w[0] & set[0]) | (w[1] & set[1]) | (w[2] & set[2]) | (w[3] & set[3])) != 0;
  }
};

enum ModeClass { kComposingMode, kMaskMode, kFocusMode, kOtherMode };

ModeClass mode_class(uint8_t mode) {
  switch (mode) {
    case 0: case 4: case 7: case 8: case 16: case 20: case 21: case 22: case 24:
      return kComposingMode;
    case 1: case 2: case 5: case 6: case 10: case 12: case 13: case 14:
      return kMaskMode;
    case 3: case 23:
      return kFocusMode;
    default:
      return kOtherMode;
  }
}

struct Closure {
  SceneRecord* scene;
  XsheetRecord* xsheet;
  uint8_t* marks;
  GroupSet A, B, C, D, E, F, N, X;
};

bool in_group(const ColumnEntry* level, uint32_t g) {
  return (level->groups[(g >> 5) & 3] >> (g & 31)) & 1;
}

uint32_t own_group(const ColumnEntry* level) { return level->settings[kLevelOwnGroupByte] & 0x7F; }

// Adds the level's groups (its group set with group 0) to a set.
void take_groups(GroupSet* set, const ColumnEntry* level) {
  set->add(level->groups);
  set->add(0u);
}

// Whether some level in group g has the member mark and one of the marks `any` (0: no further
// mark needed) and passes the extra test.
template <class Extra>
bool member_in(const Closure& c, uint32_t g, uint8_t any, Extra extra) {
  uint32_t i = 0;
  for (const ColumnEntry* l = c.xsheet->levels; l; l = l->next, ++i) {
    const uint8_t m = c.marks[i];
    if (!(m & kClosureMember) || !in_group(l, g)) continue;
    if (any && !(m & any)) continue;
    if (extra(l, m)) return true;
  }
  return false;
}
bool member_in(const Closure& c, uint32_t g, uint8_t any) {
  return member_in(c, g, any, [](const ColumnEntry*, uint8_t) { return true; });
}

// Gives `add` to every member level in g that has one of the marks `any`.
void mark_members(Closure* c, uint32_t g, uint8_t any, uint8_t add) {
  uint32_t i = 0;
  for (const ColumnEntry* l = c->xsheet->levels; l; l = l->next, ++i) {
    uint8_t& m = c->marks[i];
    if ((m & kClosureMember) && (m & any) && in_group(l, g)) m |= add;
  }
}

// Calls visit(code, kind letter) for every non-empty cell of the level; effect cells have kind 0.
template <class Visit>
void cells_visit(const Closure& c, const ColumnEntry* level, Visit visit) {
  const ExposureColumn* column = level->column;
  if (!column) return;
  for (const ExposureBlock* block = column->first_block; block; block = block->next) {
    for (uint32_t i = 0; i < block->count; ++i) {
      const uint32_t code = block->runs[i].code;
      if (!code) continue;
      if (cell_is_effect(code)) {
        visit(code, uint8_t(0));
      } else {
        visit(code, object_kind_of(c.scene, column_resolve_code(column, code)));
      }
    }
  }
}

// The group an effect (bits 16-22) or a mover or morph cell (bits 0-6) names, else the level's own.
uint32_t cell_group(const ColumnEntry* level, uint32_t code, bool effect) {
  const uint32_t g = effect ? (code >> 16) & 0x7F : code & 0x7F;
  return g ? g : own_group(level);
}

void seed(Closure* c, const ColumnEntry* level, uint8_t* mark) {
  const ModeClass mode = mode_class(level->settings[kModeByte]);
  *mark = kClosureMember;
  cells_visit(*c, level, [&](uint32_t code, uint8_t kind) {
    if (!kind) {
      const uint32_t effect = (code >> 24) & 0x7F;
      if (effect == kFamily || effect == kEase) return;
      const uint32_t g = cell_group(level, code, true);
      c->E.add(g);
      take_groups(&c->F, level);
      if (effect == kUnfocus) c->D.add(g);
      return;
    }
    switch (kind) {
      case 'P':
        if (mode == kOtherMode) return;
        take_groups(&c->A, level);
        take_groups(&c->B, level);
        if (mode == kComposingMode) {
          take_groups(&c->C, level);
          *mark |= kClosureComposing | kClosurePicture;
        }
        if (mode == kMaskMode) *mark |= kClosurePicture;
        if (mode == kFocusMode) {
          c->D.add(own_group(level));
          *mark |= kClosureFocus;
        }
        return;
      case 'X':
        take_groups(&c->A, level);
        take_groups(&c->X, level);
        *mark |= kClosureMorph;
        return;
      case 'S':
        take_groups(&c->N, level);
        *mark |= kClosureSound;
        return;
      default:
        return;
    }
  });
}

// Tests one cell of a level outside the closure; answers whether it makes the level join, after
// adding what the joining cell feeds.
bool cell_joins(Closure* c, const ColumnEntry* level, ModeClass mode, uint32_t code, uint8_t kind) {
  const uint32_t o = own_group(level);
  if (kind == 'P') {
    if (mode == kMaskMode || mode == kFocusMode) {
      if (!c->C.has(o) || !member_in(*c, o, kClosureComposing)) return false;
      take_groups(&c->A, level);
      take_groups(&c->B, level);
      if (mode == kFocusMode) c->D.add(o);
      return true;
    }
    return mode == kOtherMode && c->A.has(o) && member_in(*c, o, kContentMarks);
  }
  if (kind == 'M') {
    const uint32_t g = cell_group(level, code, false);
    return c->A.has(g) && member_in(*c, g, kContentMarks);
  }
  if (kind == 'X') {
    const uint32_t g = cell_group(level, code, false);
    if (!c->C.has(g) || !member_in(*c, g, kPictureMarks)) return false;
    take_groups(&c->A, level);
    take_groups(&c->X, level);
    return true;
  }
  if (kind) return false;
  const uint32_t effect = (code >> 24) & 0x7F;
  const uint32_t g = cell_group(level, code, true);
  if (effect == kFamily) {
    switch (code & 0xFF) {
      case kCompose:
      case kRepeatField:
        if (mode != kMaskMode && mode != kFocusMode) {
          take_groups(&c->C, level);
          take_groups(&c->A, level);
          take_groups(&c->B, level);
        }
        return true;
      case kQuickUnfocus:
      case kFineUnfocus:
      case kLinearUnfocus:
      case kOutlineUnfocus:
        return member_in(*c, g, 0, [c](const ColumnEntry* l, uint8_t m) {
          if (l->settings[kFocusByte] != kNoFocus && (m & kContentMarks)) return true;
          return (m & kClosureUnfocusHit) && c->D.meets(l->groups);
        });
      case kRenderToFile:
        return false;
      default:
        return c->B.has(g);
    }
  }
  if (effect >= kAudioVolume && effect <= kAudioRight) {
    if (!c->N.has(g)) return false;
    take_groups(&c->F, level);
    c->E.add(g);
    mark_members(c, g, kClosureSound, kClosureEffectHit);
    return true;
  }
  if (effect == kEase) {
    if (c->F.has(g)) return true;
    return member_in(*c, g, kClosureEffectHit,
                     [c](const ColumnEntry* l, uint8_t) { return c->E.meets(l->groups); });
  }
  if (effect == kUnfocus) {
    uint8_t hit = 0;
    if (c->X.has(g) && member_in(*c, g, kClosureMorph)) hit = kClosureMorph;
    else if (c->B.has(g) && member_in(*c, g, kPictureMarks)) hit = kPictureMarks;
    if (!hit) return false;
    c->D.add(g);
    c->E.add(g);
    take_groups(&c->F, level);
    mark_members(c, g, hit, kClosureUnfocusHit | kClosureEffectHit);
    return true;
  }
  if (!c->B.has(g) || !member_in(*c, g, kPictureMarks)) return false;
  c->E.add(g);
  take_groups(&c->F, level);
  mark_members(c, g, kPictureMarks, kClosureEffectHit);
  return true;
}

// Tests every cell of a level outside the closure; a level that joins also feeds its sounds and
// composing pictures.
bool level_joins(Closure* c, const ColumnEntry* level) {
  const ModeClass mode = mode_class(level->settings[kModeByte]);
  bool joined = false;
  cells_visit(*c, level, [&](uint32_t code, uint8_t kind) {
    if (cell_joins(c, level, mode, code, kind)) joined = true;
  });
  if (!joined) return false;
  cells_visit(*c, level, [&](uint32_t, uint8_t kind) {
    if (kind == 'S') take_groups(&c->N, level);
    if (kind == 'P' && mode == kComposingMode) {
      take_groups(&c->C, level);
      take_groups(&c->A, level);
      take_groups(&c->B, level);
    }
  });
  return true;
}

}  // namespace

Status level_groups_dependencies(XsheetRecord* xsheet, uint32_t group, uint32_t* bits) {
  uint32_t count = 0;
  for (const ColumnEntry* l = xsheet->levels; l; l = l->next) ++count;
  Closure c{};
  c.scene = xsheet->scene;
  c.xsheet = xsheet;
  MemHandle handle = 0;
  if (count <= kScratchLevels) {
    c.marks = static_cast<uint8_t*>(scratch_buffer());
  } else {
    c.marks = static_cast<uint8_t*>(mem4_alloc(count, &handle));
    if (!c.marks) return STATUS_NO_MEMORY;
  }
  uint32_t i = 0;
  for (const ColumnEntry* l = xsheet->levels; l; l = l->next, ++i) {
    c.marks[i] = 0;
    if (in_group(l, group)) seed(&c, l, &c.marks[i]);
  }
  for (bool added = true; added;) {
    added = false;
    i = 0;
    for (const ColumnEntry* l = xsheet->levels; l; l = l->next, ++i) {
      if (c.marks[i] & kClosureMember) continue;
      if (level_joins(&c, l)) {
        c.marks[i] |= kClosureMember;
        added = true;
      }
    }
  }
  i = 0;
  for (const ColumnEntry* l = xsheet->levels; l; l = l->next, ++i) {
    if ((c.marks[i] & kClosureMember) && !in_group(l, group)) bits[i >> 5] |= 1u << (i & 31);
  }
  if (handle) mem4_free(handle);
  return STATUS_OK;
}
