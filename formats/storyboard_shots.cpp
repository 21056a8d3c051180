// Finding the length of a storyboard shot: a first pass over the entries and the shown columns'
// drawings, then a walk along every shown column that moves the cut out of effect ramps and
// camera moves.
#include "formats/storyboard_shots.h"

#include <algorithm>

#include "compositor/compositor_context.h"
#include "scene/cell_texts.h"
#include "scene/object_store.h"
#include "scene/scene_record.h"

namespace {

// Works out how many frames a storyboard shot may run from a given frame. A first pass over all
// entries and shown columns finds the nearest limit and notes whether a drawing change set it. A
// second pass sends that limit through a ColumnWalk for each shown column, each starting from the
// previous result. A walk keeps the limit or shortens it, so that the cut suits effect ramps and
// camera moves.
constexpr uint64_t kNotActive = 0x84;

bool active(const CompositorEntry* e) { return !(e->flags & kNotActive); }
bool shown(const ColumnEntry* level) { return (level->groups[0] & 1) && level->column; }

bool effect_ramp(uint32_t code) {
  if (!cell_is_effect(code)) return false;
  // Bit 31 is masked off, so it does not affect which kind is recognised.
  const uint32_t kind = (code >> 24) & 0x7F;
  return kind == 0x40 || kind == 0x41 || kind == 0x47;
}

struct Shot {
  int64_t n;
  bool picture;  // the limit comes from a drawing change
};

// The column's cursor at the entry's frame for timeline frame c, or false past its exposure.
bool cursor_at(ColumnCursor* cursor, const CompositorEntry* e, const ColumnEntry* level, uint32_t c) {
  // Turns a timeline frame into a column frame: with c 100, an entry starting at 90 and in_point
  // 5, the column frame is 15.
  const int64_t frame = int64_t(c) + e->in_point - e->start;
  if (frame < 0 || frame >= level->column->total_length) return false;
  return column_cursor_init(cursor, level->column, uint32_t(frame)) == STATUS_OK &&
         column_cursor_run(cursor) != nullptr;
}

ObjectSlot* cell_object(SceneRecord* scene, uint32_t code) {
  // The low 12 bits of a cell code are not part of the object's key, so they are cleared for the
  // search.
  return cell_is_id(code) && scene ? object_slot_find(scene, code & ~0xFFFu) : nullptr;
}

// The walk along one column from the shot's first frame.
class ColumnWalk {
 public:
  ColumnWalk(SceneRecord* scene, ColumnCursor* cursor, Shot shot)
      : scene_(scene), cursor_(cursor), n_(shot.n), kept_(shot.picture) {}

  Shot run() {
    ExposureColumn* column = cursor_->column;
    for (;;) {
      const ExposureRun* r = column_cursor_run(cursor_);
      if (!r) return unchanged();
      if (n_ == 0) return {0, kept_};
      // The first run may be entered in its middle, so only its remaining frames count; W is where
      // the run ends, measured from the shot's start.
      const int64_t rem = int64_t(r->length) - cursor_->offset;
      const int64_t W = S_ + rem;
      const uint32_t code = column_resolve_code(column, r->code);
      ObjectSlot* object = cell_object(scene_, code);
      Shot out;
      if (cell_is_id(code)) {
        if (object_step(code, object, W, &out)) return out;
      } else if (effect_ramp(code)) {
        if (effect_step(code, W, &out)) return out;
      } else if (state_ >= 2) {
        return cut(S_);
      } else {
        state_ = 1;
      }
      if (column_cursor_seek_forward(cursor_, uint32_t(rem)) != STATUS_OK ||
          !column_cursor_run(cursor_)) {
        // The column ends before the limit. After an effect or a move this is a cut, one frame
        // earlier if the run was still changing; after plain cells the limit stands.
        const int64_t end = W - (state_ & 1);
        if (state_ >= 2 && W < n_ && end != 0) return {end, false};
        return unchanged();
      }
      S_ = W;
      previous_code_ = code;
      previous_object_ = object;
      if (W >= n_) return unchanged();
    }
  }

 private:
  Shot unchanged() const { return {n_, kept_}; }
  Shot cut(int64_t at) const {
    // Odd states mark a run that was changing, and its last frame is left to open the next shot: a
    // 12-frame ramp followed by a plain cell cuts at 11. A cut at 0 would make an empty shot, so
    // the limit is kept instead.
    const int64_t s = at - (state_ & 1);
    return s != 0 ? Shot{s, false} : unchanged();
  }

  // A cell naming an object; true when the walk ends with *out.
  bool object_step(uint32_t code, ObjectSlot* object, int64_t W, Shot* out) {
    if (!object) {
      *out = state_ >= 2 ? cut(S_) : unchanged();
      return true;
    }
    if (object_head(object)->tag != 'M') {
      if (state_ >= 2) {
        *out = cut(S_);
        return true;
      }
      state_ = 1;
      return false;
    }
    const uint8_t pair = cell_key_pair(code);
    const int start = pair >> 4, end = pair & 15;
    if (state_ == 2 || state_ == 3) {
      *out = cut(S_);
      return true;
    }
    if (state_ >= 4) {
      // A still camera cell goes on only into the same object with the same low 7 bits; anything
      // else is cut where the cell begins.
      if (object != previous_object_ || (code & 0x7F) != (previous_code_ & 0x7F)) {
        *out = cut(S_);
        return true;
      }
      if (state_ == 5) {
        // A finished move always ends the shot. If this cell starts at the key the move ended on,
        // the cut is at S_, otherwise one frame earlier: 10 against 9 after a 10-frame move.
        const int64_t s = S_ - 1 + (start == end_key_ ? 1 : 0);
        *out = s != 0 ? Shot{s, false} : unchanged();
        return true;
      }
      if (start != end_key_) {
        *out = {S_, false};
        return true;
      }
    }
    end_key_ = end;
    if (start == end) {
      state_ = 4;
    } else if (W < n_ || !kept_) {
      state_ = 5;
    } else {
      // The move reaches or passes the drawing change that set the limit, so the shot gives up one
      // frame: a change at 20 under a 30-frame move gives 19.
      n_ -= 1;
      if (state_ == 0) {
        *out = {n_, false};
        return true;
      }
      kept_ = false;
      state_ = 5;
    }
    return false;
  }

  // A fade, unfocus or crossfade cell; true when the walk ends with *out.
  bool effect_step(uint32_t code, int64_t W, Shot* out) {
    // The low byte is the level at the cell's start and the next byte the level at its end.
    // Outside an effect, a cell that begins later in the shot with a nonzero start level is cut at
    // its beginning, while one starting from 0 joins the shot.
    const uint32_t l0 = code & 0xFF, l1 = (code >> 8) & 0xFF;
    uint32_t reference = l0;
    if (state_ == 2 || state_ == 3) {
      constexpr uint32_t kParameters = 0x7F7F0000;  // bits 16-30 without bit 23
      if ((code & kParameters) != (previous_code_ & kParameters)) {
        *out = cut(S_);
        return true;
      }
      if (state_ == 3) {
        const int64_t s = l0 != end_level_ ? S_ - 1 : S_;
        *out = s != 0 ? Shot{s, false} : unchanged();
        return true;
      }
      if (l0 != end_level_) {
        *out = {S_, false};
        return true;
      }
      reference = end_level_;
    } else if (S_ != 0 && l0 != 0) {
      *out = {S_, false};
      return true;
    }
    state_ = 2;
    end_level_ = l1;
    if (l1 != reference) {
      // A ramp that reaches or passes a drawing change ends the shot one frame before that change.
      if (n_ <= W && kept_) {
        *out = {n_ - 1, false};
        return true;
      }
      state_ = 3;
    }
    return false;
  }

  SceneRecord* scene_;
  ColumnCursor* cursor_;
  int64_t n_;
  bool kept_;
  int64_t S_ = 0;
  // 0 nothing seen yet, 1 plain cell, 2 effect at a steady level, 3 effect with a changing level,
  // 4 camera still, 5 camera moving. Tests on the lowest bit rely on this numbering.
  int state_ = 0;
  uint32_t previous_code_ = 0;
  ObjectSlot* previous_object_ = nullptr;
  int end_key_ = 0;
  uint32_t end_level_ = 0;
};

}  // namespace

uint32_t storyboard_shot_length(CompositorEntry* entries, uint32_t c, uint32_t e) {
  Shot shot{int64_t(e) - c, false};
  auto lower = [&shot](int64_t limit, bool picture) {
    // The strict comparison lets the earlier limit win a tie, so a drawing change on the same
    // frame as an entry's end does not set picture.
    if (limit < shot.n) shot = {limit, picture};
  };
  for (CompositorEntry* entry = entries; entry; entry = entry->next) {
    if (!active(entry)) {
      if (entry->start > c) lower(int64_t(entry->start) - c, false);
      continue;
    }
    lower(int64_t(entry->end) - c, false);
    if (!entry->xsheet) continue;
    SceneRecord* scene = entry->xsheet->scene;
    for (ColumnEntry* level = entry->xsheet->levels; level; level = level->next) {
      ColumnCursor cursor;
      if (!shown(level) || !cursor_at(&cursor, entry, level, c)) continue;
      const ExposureRun* r = column_cursor_run(&cursor);
      ObjectSlot* object = cell_object(scene, column_resolve_code(level->column, r->code));
      if (object && object_head(object)->tag == 'P') {
        // With c at the 4th frame offset of a 12-frame drawing, 8 frames are left.
        lower(int64_t(r->length) - cursor.offset, true);
      }
    }
  }
  // Needs the final minimum of the first pass, since the walks compare against it. It stops at one
  // frame, because taking a frame off a drawing limit would then leave none.
  for (CompositorEntry* entry = entries; entry && shot.n != 1; entry = entry->next) {
    if (!active(entry) || !entry->xsheet) continue;
    for (ColumnEntry* level = entry->xsheet->levels; level && shot.n != 1; level = level->next) {
      ColumnCursor cursor;
      if (!shown(level) || !cursor_at(&cursor, entry, level, c)) continue;
      shot = ColumnWalk(entry->xsheet->scene, &cursor, shot).run();
    }
  }
  // A range that ends before c gives a negative length, which becomes 0.
  return uint32_t(std::max<int64_t>(shot.n, 0));
}
