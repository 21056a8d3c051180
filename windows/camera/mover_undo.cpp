// Mover snapshots and their settling into change steps, the level, pegbar, registration and
// whole-object recorders, and the camera window's undo.
#include "windows/camera/mover_undo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/mover_records.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"

namespace {

using Words = std::vector<uint32_t>;

// Selects the two low bits of a mover head's subtag. They tell the path form from the key form,
// and a change step can be applied only to a head of its own form.
constexpr uint32_t kFormBit = 0x3;
// These bits of a mover step's values[0] sit above the head's subtag in the low byte. They say
// which lead words open the data, in this order: 0x400 gives one word (current key), 0x200 gives
// two (point, then handle, mode and segment packed), and 0x100 gives one (the old ramp word).
constexpr uint32_t kStepKeys = 0x400, kStepPath = 0x200, kStepRamp = 0x100;
// Bit 16 of the packed second lead word of a path step, just above the handle in bits 0 to 7 and
// the panel mode in bits 8 to 15.
constexpr uint32_t kOnSegmentWord = 0x10000;
// Offsets added to the x-sheet's one undo key. Pegbar numbers are added to the same base in
// pegbar_key, so a number equal to 129 or 130 would share a history with these two.
constexpr uint32_t kOverlayPegKey = 129, kTempPathKey = 130;
// Fixed keys used when the x-sheet has no key or there is no x-sheet, so the overlay and the
// temporary path still have a nonzero key to search by.
constexpr uint32_t kFallbackOverlayKey = 2, kFallbackTempKey = 3;
constexpr uint8_t kKindMover = 'M';

// Journal records are linked by handles, not pointers, so each step along the list goes through
// this lookup. It answers null for a zero handle, and the walks below stop there.
UndoRecord* record_at(MemHandle handle) {
  HandleTable* table = nullptr;
  mem4_root(&table);
  if (!handle || !table) return nullptr;
  return static_cast<UndoRecord*>(mem4_block(table, handle));
}

SceneRecord* scene_of(const CameraWindowState* s) { return s->level ? s->level->scene : nullptr; }
XsheetRecord* xsheet_of(const CameraWindowState* s) { return s->level ? s->level->xsheet : nullptr; }

// Strips the modifier bits so that the same object gives one key however its id was marked. The
// top bit survives, and later tests use it to tell item keys from x-sheet keys.
uint32_t id_key(uint32_t id) { return id & ~kIdModifierMask; }

// The x-sheet's key plus an offset, allocating the x-sheet's key when asked; 0 without one.
uint32_t xsheet_key(CameraWindowState* s, uint32_t offset, bool allocate) {
  XsheetRecord* x = xsheet_of(s);
  SceneRecord* scene = scene_of(s);
  if (!x || !scene) return 0;
  // The key is made at the first recording only. Lookups pass allocate false and get 0 when
  // nothing was ever recorded. With a base key of 1000, the overlay line is 1129 and the temporary
  // path 1130.
  if (!x->undo_key && allocate) x->undo_key = undo_key_next(scene);
  return x->undo_key ? x->undo_key + offset : 0;
}

// Answers 0 without a level or scene, or when no key exists and none may be made. values_step
// drops a step with key 0, and the replay's search skips such a key.
uint32_t level_key(CameraWindowState* s, ColumnEntry* level, bool allocate) {
  SceneRecord* scene = scene_of(s);
  if (!level || !scene) return 0;
  if (!level->undo_key && allocate) level->undo_key = undo_key_next(scene);
  return level->undo_key;
}

// Kind 1 shares the level's own key, kind 2 is the x-sheet's key plus the pegbar number, and kinds
// from 3 up count from the scene's base key, so kind 5 gives base_key + 2. Kind 0 has no key.
uint32_t pegbar_key(CameraWindowState* s, ColumnEntry* level, uint32_t kind, uint32_t number,
                    bool allocate) {
  SceneRecord* scene = scene_of(s);
  if (kind == 1) return level_key(s, level, allocate);
  if (kind == 2) return xsheet_key(s, number, allocate);
  if (kind < 3 || !scene) return 0;
  if (!scene->undo.base_key && allocate) scene->undo.base_key = undo_key_next(scene);
  return scene->undo.base_key ? scene->undo.base_key + kind - 3 : 0;
}

uint32_t overlay_key(CameraWindowState* s, bool allocate) {
  const uint32_t key = xsheet_key(s, kOverlayPegKey, allocate);
  return key ? key : kFallbackOverlayKey;
}

// Records one step with the journal limits of the cache setting; on failure the key's history is
// dropped. Answers the data area (swap_out set) or none.
void* step_record(CameraWindowState* s, uint32_t key, const uint32_t values[5], uint32_t code,
                  uint32_t bytes, uint32_t* swap_out) {
  SceneRecord* scene = scene_of(s);
  // Without a scene there is no journal to take the step.
  if (!scene) return nullptr;
  uint32_t cap = 0;
  int64_t limit = -1;
  undo_picture_cap(&cap, &limit);
  void* data = undo_record(scene, key, values[0], values[1], values[2], values[3], values[4], code,
                           bytes, cap, limit, swap_out);
  if (!data) {
    log_error("camera: undo history dropped, no memory");
    // The marker must go too. The recorders skip their work while undo_pending equals their
    // marker, so a stale one would suppress the next step although nothing was stored for this
    // one.
    undo_select_key(scene, key);
    s->undo_pending = 0;
  }
  return data;
}

// Call this after the data words were copied into the area, because it passes the area on to the
// swap writer. If that write fails, the swap is discarded.
void step_finish(void* data, uint32_t swap) {
  if (undo_swap_write(data, swap) != STATUS_OK) undo_swap_discard(data);
}

// A step without data words.
void values_step(CameraWindowState* s, uint32_t key, uint32_t code, const uint32_t values[5],
                 uint32_t marker) {
  if (!key) return;
  // A waiting mover snapshot is settled before the new step is added. Settling removes the
  // snapshot and records its change as the newest step, so doing it later would put the older edit
  // on top of this one.
  mover_undo_record(s);
  uint32_t swap = 0;
  void* data = step_record(s, key, values, code, 0, &swap);
  if (!data) return;
  step_finish(data, swap);
  // Further calls with the same nonzero marker are now skipped by the recorders, so one long
  // gesture keeps only the values from before its start. Marker 0 makes each call record a step.
  s->undo_pending = marker;
}

// The mover data the steps copy: the path or the key list and the blocks, as stored words.
struct MoverWords {
  Words path;
  bool has_path = false;
  Words keys;
  Words blocks;
};

Words attribute_words(const uint8_t* data, uint32_t size) {
  // Only whole words are kept: an attribute of 10 bytes gives 2 words and its last 2 bytes are
  // left out.
  Words words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  return words;
}

MoverWords mover_words(const AttributeRecord* head) {
  MoverWords w;
  uint32_t size = 0;
  if (const uint8_t* path = mover_attribute(head, kMoverPath, &size, nullptr)) {
    w.path = attribute_words(path, size);
    w.has_path = true;
  }
  if (const uint8_t* keys = mover_attribute(head, kMoverKeyList, &size, nullptr)) {
    w.keys = attribute_words(keys, size);
  }
  // The key value records are joined into one run of words in chain order. Their boundaries are
  // not stored, so blocks_splice works them out again from the records present at undo time.
  for (const AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    if (r->tag != 'M' || r->subtag != kMoverKeyValues) continue;
    const Words part = attribute_words(attribute_data(const_cast<AttributeRecord*>(r)), r->size);
    w.blocks.insert(w.blocks.end(), part.begin(), part.end());
  }
  return w;
}

// The first word of 'M' 64, when it holds one.
bool ramp_word(const AttributeRecord* head, uint32_t* word) {
  uint32_t size = 0;
  const uint8_t* ramp = mover_attribute(head, kMoverRamp, &size, nullptr);
  if (!ramp || size < 4) return false;
  std::memcpy(word, ramp, 4);
  return true;
}

// The head of the target a marker names, with its key: a mover item by its (negative) id, or the
// camera row (the item being edited, else the temporary path). Null when gone.
AttributeRecord* marker_target(CameraWindowState* s, uint32_t marker, uint32_t* key,
                               bool* slot_gone) {
  SceneRecord* scene = scene_of(s);
  *slot_gone = false;
  // Item ids have their top bit set, so a negative marker names an item directly. Only this branch
  // sets slot_gone. A missing item behind the camera row just answers null and keeps the marker.
  if (int32_t(marker) < 0) {
    *key = id_key(marker);
    ObjectSlot* slot = scene ? object_slot_find(scene, *key) : nullptr;
    if (!slot) {
      *slot_gone = true;
      return nullptr;
    }
    return object_head(slot);
  }
  if (marker != kUndoTempPathMarker) return nullptr;
  // While an item is being edited in the camera row, the camera row marker stands for that item,
  // and the key is the item's, not the temporary path's.
  if (s->mover_item_id && scene) {
    *key = id_key(s->mover_item_id);
    ObjectSlot* slot = object_slot_find(scene, *key);
    return slot ? object_head(slot) : nullptr;
  }
  *key = temp_path_undo_key(s, false);
  return attribute_record(s->temp_path);
}

// The newest record of the key and the link that names it.
UndoRecord* newest_of(SceneRecord* scene, uint32_t key, MemHandle** link_out) {
  // The list starts with the newest record, so the first match is the latest step of the key. The
  // link is the field that holds the record's handle, inside the scene or the record before it,
  // and it goes stale once that record is removed.
  for (MemHandle* link = &scene->undo.first; *link;) {
    UndoRecord* record = record_at(*link);
    if (!record) return nullptr;
    if (record->key == key) {
      if (link_out) *link_out = link;
      return record;
    }
    link = &record->next;
  }
  return nullptr;
}

// A record's data words: from memory, or read back from its swap file (null when it cannot be).
struct StepData {
  // For a step held in memory, words points into the record itself and is valid only while that
  // record lives. For a swapped step it points into the swapped buffer, which the destructor
  // frees.
  const uint32_t* words = nullptr;
  uint32_t count = 0;
  uint8_t* swapped = nullptr;
  ~StepData() { std::free(swapped); }
};
bool step_data(UndoRecord* record, StepData* out) {
  // The record's size counts its head as well. It still describes the full data when the words are
  // in a swap file, so the count is the same in both cases.
  out->count = (record->size - kUndoHeadSize) / 4;
  if (!record->swap_number) {
    out->words = reinterpret_cast<const uint32_t*>(undo_record_data(record));
    return true;
  }
  out->swapped = undo_swap_read(record);
  if (!out->swapped) return false;
  // The buffer read back has 4 bytes in front of the step's words, which are skipped.
  out->words = reinterpret_cast<const uint32_t*>(out->swapped + 4);
  return true;
}

// Prefix p and the aligned-ends run: r old words from p are replaced by r + u - t present ones.
void changed_run(const uint32_t* old_words, uint32_t t, const uint32_t* now, uint32_t u,
                 uint32_t* p_out, uint32_t* r_out) {
  // Example: old 1 2 3 4 against present 1 9 8 7 4 gives prefix p = 1 and common end k = 1, so r =
  // 2. The present run is 2 + 5 - 4 = 3 words, which undo replaces by the old 2 3.
  const uint32_t m = std::min(t, u);
  uint32_t p = 0;
  while (p < m && old_words[p] == now[p]) ++p;
  // The common end is limited to what the prefix left over, so the two cannot overlap. Old 5 5
  // against present 5 5 5 gives p = 2, k = 0 and r = 0: one present word at index 2 is to go.
  uint32_t k = 0;
  while (k < m - p && old_words[t - 1 - k] == now[u - 1 - k]) ++k;
  *p_out = p;
  *r_out = t - p - k;
}

// Settles the waiting snapshot of a target against its present data.
void settle(CameraWindowState* s, AttributeRecord* head, uint32_t key) {
  SceneRecord* scene = scene_of(s);
  MemHandle* link = nullptr;
  // The snapshot holds the whole data from before the edit. It is swapped for a change step that
  // holds just the words that differ, whenever that saves room.
  UndoRecord* snapshot = newest_of(scene, key, &link);
  if (!snapshot) {
    undo_select_key(scene, key);
    return;
  }
  // The newest step of the key is not a snapshot, so nothing waits to be settled and only the
  // marker is cleared.
  if (snapshot->step != kUndoKeysSnapshot && snapshot->step != kUndoPathSnapshot) {
    s->undo_pending = 0;
    return;
  }
  // After a switch between path and keys there is no common layout to compare. The snapshot stays
  // whole, which the replay needs, as only a snapshot can turn the mover back into its earlier
  // form. The marker stays set.
  if ((snapshot->values[0] & kFormBit) != (head->subtag & kFormBit)) return;
  s->undo_pending = 0;
  StepData data;
  if (!step_data(snapshot, &data)) return;
  const bool path = snapshot->step == kUndoPathSnapshot;
  // Counts the lead words in front of the mover data: two for a path, one for keys, and one more
  // below when a ramp word was stored.
  uint32_t lead = path ? 2 : 1;
  uint32_t value1 = snapshot->values[0];
  bool carry_ramp = false;
  // The old ramp word is carried over only if the ramp differs now or is gone. Otherwise its bit
  // is dropped from values[0] and the undo leaves the ramp alone.
  if (value1 & kStepRamp) {
    uint32_t now = 0;
    if (ramp_word(head, &now) && now == data.words[lead]) value1 &= ~kStepRamp;
    else carry_ramp = true;
    ++lead;
  }
  const MoverWords present = mover_words(head);
  Words out(data.words, data.words + (path ? 2 : 1));
  // lead was already moved past the ramp word, so the word is at lead - 1.
  if (carry_ramp) out.push_back(data.words[lead - 1]);
  uint32_t values[5] = {value1, 0, 0, 0, 0};
  uint32_t code;
  if (path) {
    if (!present.has_path) return;
    const uint32_t t = snapshot->values[4];
    const uint32_t u = uint32_t(present.path.size());
    // The stored words must cover the lead words and the whole old path before any of them is
    // compared.
    if (data.count < lead + t) return;
    const uint32_t* old_words = data.words + lead;
    uint32_t p, r;
    changed_run(old_words, t, present.path.data(), u, &p, &r);
    // The differing run covers the whole path at the same length, so a change step would be no
    // smaller. The snapshot is kept as the step.
    if (t == u && r == t) return;
    // values[2] is how many present words undo takes out, values[3] where, and values[4] how many
    // old words it puts back. The subtraction cannot wrap, because the result is the present
    // length less the common prefix and end.
    values[2] = r + u - t;
    values[3] = p;
    values[4] = r;
    out.insert(out.end(), old_words + p, old_words + p + r);
    code = kUndoPathChange;
  } else {
    const uint32_t g = snapshot->values[1], total = snapshot->values[4];
    if (data.count < lead + g + total) return;
    const uint32_t* old_keys = data.words + lead;
    const uint32_t* old_blocks = old_keys + g;
    const bool keys_same = present.keys.size() == g &&
                           std::equal(old_keys, old_keys + g, present.keys.begin());
    const uint32_t u = uint32_t(present.blocks.size());
    uint32_t p, r;
    changed_run(old_blocks, total, present.blocks.data(), u, &p, &r);
    if (r == total && u == total) return;
    // 0xFFFFFFFF tells the replay to leave the key list as it is. A real count of 0 means
    // something else: there was no key list, so undo removes the present one.
    values[1] = keys_same ? 0xFFFFFFFFu : g;
    if (!keys_same) out.insert(out.end(), old_keys, old_keys + g);
    values[2] = r + u - total;
    values[3] = p;
    values[4] = r;
    out.insert(out.end(), old_blocks + p, old_blocks + p + r);
    code = kUndoKeysChange;
  }
  // Everything needed was copied into out before this point, since data.words may point into the
  // record that is removed here.
  undo_record_remove(scene, link);
  uint32_t swap = 0;
  void* area = step_record(s, key, values, code, uint32_t(out.size() * 4), &swap);
  if (!area) return;
  if (!out.empty()) std::memcpy(area, out.data(), out.size() * 4);
  step_finish(area, swap);
}

// --- Applying mover steps -------------------------------------------------------------------

// The links of the records of the chain after the head that match a test, in chain order.
template <typename Test>
std::vector<MemHandle*> links_where(AttributeRecord* head, Test test) {
  // Each link lies in the record before it, or in the head. Removing or replacing a record
  // therefore spoils the link of the one that follows, and callers that change several must work
  // from the last to the first.
  std::vector<MemHandle*> links;
  for (MemHandle* link = &head->next; *link;) {
    AttributeRecord* r = attribute_record(*link);
    if (!r) break;
    if (test(r)) links.push_back(link);
    link = &r->next;
  }
  return links;
}

void record_unlink(MemHandle* link) {
  AttributeRecord* r = attribute_record(*link);
  // The handle is saved and the link moved on before the free, because r, and with it r->next, may
  // not be read afterwards.
  MemHandle handle = *link;
  *link = r->next;
  mem4_free(handle);
}

// Removes the matching records, last first so that earlier links stay valid.
template <typename Test>
void records_remove(AttributeRecord* head, Test test) {
  std::vector<MemHandle*> links = links_where(head, test);
  for (auto it = links.rbegin(); it != links.rend(); ++it) record_unlink(*it);
}

// Answers the link that holds 0, which is &head->next for a head without attributes.
// attribute_replace called with false adds the new record there.
MemHandle* chain_end(AttributeRecord* head) {
  MemHandle* link = &head->next;
  while (*link) link = &attribute_record(*link)->next;
  return link;
}

// Writes the words into 'M' subtag (resized, or created at the chain's end). False on no memory.
bool attribute_words_put(AttributeRecord* head, uint8_t subtag, const uint32_t* words,
                         uint32_t count) {
  uint32_t size = 0;
  MemHandle* link = nullptr;
  uint8_t* data = mover_attribute(head, subtag, &size, &link);
  // At equal size the words are overwritten in place and the chain is untouched. Otherwise the
  // record is replaced and pointers to its old data must not be used again.
  if (!data || size != count * 4) {
    data = data ? attribute_replace(link, true, 'M', subtag, count * 4)
                : attribute_replace(chain_end(head), false, 'M', subtag, count * 4);
    if (!data) return false;
  }
  if (count) std::memcpy(data, words, count * 4);
  return true;
}

// Replaces the run of `run` block words at `start` by the new words, block by block.
bool blocks_splice(AttributeRecord* head, uint32_t start, uint32_t run, const uint32_t* fresh,
                   uint32_t fresh_count) {
  // Works in two passes: the first plans each block's new words from copies, the second writes
  // them. Example: two blocks of 8 words, start 6, run 4, 4 new words. The first block takes 2 of
  // them at 6 and 7, the second takes the other 2 and keeps its last 6 words.
  std::vector<MemHandle*> links =
      links_where(head, [](AttributeRecord* r) { return r->tag == 'M' && r->subtag == kMoverKeyValues; });
  struct Plan {
    MemHandle* link;
    Words words;
    bool changed;
  };
  std::vector<Plan> plans;
  uint32_t offset = 0, used = 0;
  const uint32_t end = start + run;
  for (MemHandle* link : links) {
    AttributeRecord* r = attribute_record(*link);
    const uint32_t n = r->size / 4;
    const uint32_t* own = reinterpret_cast<const uint32_t*>(attribute_data(r));
    Plan plan{link, Words(own, own + n), false};
    // This picks the block that holds the run's last word. For an empty run, a pure insertion, it
    // is the block that holds start; at a boundary that is the block beginning there, and past the
    // last block there is none.
    const bool ends_here = run > 0 ? (offset < end && end <= offset + n)
                                   : (offset <= start && start < offset + n);
    if (ends_here) {
      const uint32_t before = start > offset ? start - offset : 0;
      Words rebuilt(own, own + before);
      // The block where the run ends takes all new words still unused, so growth and shrinkage are
      // mostly absorbed here while the blocks before it are filled in place.
      rebuilt.insert(rebuilt.end(), fresh + used, fresh + fresh_count);
      used = fresh_count;
      const uint32_t after = end - offset;
      rebuilt.insert(rebuilt.end(), own + std::min(after, n), own + n);
      plan.words = rebuilt;
      plan.changed = true;
    } else if (offset + n > start && offset < end) {
      // The run passes over this block: it takes new words up to its end.
      const uint32_t from = std::max(start, offset) - offset;
      const uint32_t take = std::min(n - from, fresh_count - used);
      std::copy(fresh + used, fresh + used + take, plan.words.begin() + from);
      used += take;
      if (from + take < n) plan.words.resize((from + take) / 4 * 4);
      plan.changed = true;
    }
    offset += n;
    plans.push_back(std::move(plan));
  }
  // Written from the last block to the first, because replacing or unlinking a record would spoil
  // the link held by the plan after it.
  for (auto it = plans.rbegin(); it != plans.rend(); ++it) {
    if (!it->changed) continue;
    // A block left without words is unlinked rather than kept as an empty record.
    if (it->words.empty()) {
      record_unlink(it->link);
      continue;
    }
    AttributeRecord* r = attribute_record(*it->link);
    uint8_t* data = attribute_data(r);
    if (r->size != it->words.size() * 4) {
      data = attribute_replace(it->link, true, 'M', kMoverKeyValues, uint32_t(it->words.size() * 4));
      if (!data) return false;
    }
    std::memcpy(data, it->words.data(), it->words.size() * 4);
  }
  // New words left over form a record of their own at the chain's end.
  if (used < fresh_count) {
    uint8_t* data = attribute_replace(chain_end(head), false, 'M', kMoverKeyValues,
                                      (fresh_count - used) * 4);
    if (!data) return false;
    std::memcpy(data, fresh + used, (fresh_count - used) * 4);
  }
  return true;
}

// Applies a mover step (1040 to 1043) to the head; answers the result bits.
uint32_t mover_step_apply(CameraWindowState* s, AttributeRecord* head, UndoRecord* record,
                          bool camera_row) {
  StepData data;
  if (!step_data(record, &data)) return kReplayFailed;
  const uint32_t* w = data.words;
  uint32_t at = 0;
  const uint32_t value1 = record->values[0];
  uint32_t result = kReplayMover;
  // Checked before each read of the step's words. The reads below follow the order in which
  // mover_undo_snapshot wrote them: selection, ramp, then the mover data.
  auto need = [&](uint32_t n) { return at + n <= data.count; };
  if (value1 & kStepKeys) {
    if (!need(1)) return kReplayFailed;
    s->current_key = w[at++];
  }
  if (value1 & kStepPath) {
    if (!need(2)) return kReplayFailed;
    s->current_point = w[at];
    s->current_handle = w[at + 1] & 0xFF;
    if (w[at + 1] & kOnSegmentWord) s->flags |= kCamOnSegment;
    else s->flags &= ~kCamOnSegment;
    // Example: a packed word of 0x10302 means handle 2, mode 3 and a point on the segment. The
    // mode is not set here. It is reported to the caller from bit 16 of the result, together with
    // kReplayMode.
    const uint32_t mode = (w[at + 1] >> 8) & 0xFF;
    if (mode != s->panel_mode) result |= kReplayMode | (mode << 16);
    at += 2;
  }
  if (value1 & kStepRamp) {
    if (!need(1)) return kReplayFailed;
    uint32_t size = 0;
    MemHandle* link = nullptr;
    uint8_t* ramp = mover_attribute(head, kMoverRamp, &size, &link);
    // The ramp may have been removed since the step was recorded, so it is resized or created
    // before the old word is put back.
    if (!ramp || size < 4) {
      ramp = ramp ? attribute_replace(link, true, 'M', kMoverRamp, 4)
                  : attribute_replace(chain_end(head), false, 'M', kMoverRamp, 4);
      if (!ramp) return kReplayFailed;
    }
    std::memcpy(ramp, &w[at++], 4);
  }
  const uint32_t code = record->step;
  const bool key_step = code == kUndoKeysSnapshot || code == kUndoKeysChange;
  const uint8_t form = head->subtag & kFormBit;
  // An empty temporary path has nothing a change step could be spliced into. A snapshot carries
  // the whole data and can rebuild it, so only the change codes are refused.
  const bool bare = camera_row && !head->next;
  if (bare) {
    if (code == kUndoKeysChange || code == kUndoPathChange) return kReplayFailed;
  } else if (key_step && form == kMoverPath) {
    // The mover was turned from keys into a path after the step. Only a snapshot can lead back:
    // the path record goes, and the key list and blocks are rebuilt below.
    if (code != kUndoKeysSnapshot) return kReplayFailed;
    std::vector<MemHandle*> paths = links_where(
        head, [](AttributeRecord* r) { return r->tag == 'M' && r->subtag == kMoverPath; });
    if (!paths.empty()) record_unlink(paths.front());
    s->flags |= kCamRowReload;
  } else if (!key_step && form == kMoverKindDirect) {
    if (code != kUndoPathSnapshot) return kReplayFailed;
    // The way back from keys to a path removes the key list and the records with form bits in
    // their subtag. The ramp, subtag 64, has neither bit set and keeps the word restored above.
    records_remove(head, [](AttributeRecord* r) {
      return r->tag == 'M' && (r->subtag == kMoverKeyList || (r->subtag & kFormBit) != 0);
    });
    s->flags |= kCamRowReload;
  } else if (form != kMoverPath && form != kMoverKindDirect) {
    return kReplayFailed;
  }
  // Set only after the form tests, which compare the head's form as it is now with the step's.
  head->subtag = uint8_t(value1 & 0xFF);
  const uint32_t v2 = record->values[1], v3 = record->values[2], v4 = record->values[3],
                 v5 = record->values[4];
  if (key_step) {
    // Three cases for the key list: 0xFFFFFFFF leaves it alone, 0 removes it, and another count
    // replaces it with that many words from the step.
    if (v2 != 0xFFFFFFFFu) {
      if (!need(v2)) return kReplayFailed;
      if (v2 == 0) {
        records_remove(head, [](AttributeRecord* r) { return r->tag == 'M' && r->subtag == kMoverKeyList; });
      } else if (!attribute_words_put(head, kMoverKeyList, w + at, v2)) {
        return kReplayFailed;
      }
      at += v2;
    }
    if (!need(v5)) return kReplayFailed;
    if (!blocks_splice(head, v4, v3, w + at, v5)) return kReplayFailed;
    return result;
  }
  if (!need(v5)) return kReplayFailed;
  uint32_t size = 0;
  MemHandle* link = nullptr;
  uint8_t* path = mover_attribute(head, kMoverPath, &size, &link);
  if (!path) {
    // Without a path record there is no prefix or end to keep, so only a snapshot can create the
    // path again.
    if (code != kUndoPathSnapshot) return kReplayFailed;
    return attribute_words_put(head, kMoverPath, w + at, v5) ? result : kReplayFailed;
  }
  const uint32_t c = size / 4;
  // c2 is the length after the undo. For a change on 12 present words that takes out 3 and puts
  // back 1, it is 12 + 1 - 3 = 10.
  const uint32_t c2 = code == kUndoPathSnapshot ? v5 : c + v5 - v3;
  // Refuses a step that does not fit the present path: the words put back must lie within the new
  // length, and the words taken out within the present one.
  if (int64_t(c2) < int64_t(v4) + v5 || (code == kUndoPathChange && v4 + v3 > c)) {
    return kReplayFailed;
  }
  if (c2 == c) {
    std::memcpy(path + v4 * 4, w + at, v5 * 4);
    return result;
  }
  // The present words are copied first, because path may not be read after attribute_replace.
  const Words present = attribute_words(path, size);
  Words rebuilt(present.begin(), present.begin() + v4);
  rebuilt.insert(rebuilt.end(), w + at, w + at + v5);
  if (code == kUndoPathChange) rebuilt.insert(rebuilt.end(), present.begin() + v4 + v3, present.end());
  rebuilt.resize(c2);
  uint8_t* fresh = attribute_replace(link, true, 'M', kMoverPath, c2 * 4);
  if (!fresh) return kReplayFailed;
  std::memcpy(fresh, rebuilt.data(), c2 * 4);
  return result;
}

// --- Whole objects --------------------------------------------------------------------------

uint32_t object_apply(SceneRecord* scene, ObjectId id, UndoRecord* record) {
  ObjectSlot* slot = object_slot_find(scene, id);
  if (!slot || object_is_container(slot)) return kReplayFailed;
  AttributeRecord* head = object_head(slot);
  // An item's head keeps the object id in its size field. It must match the step's key, or the
  // attributes would be put into a different object.
  if (!head || id_key(head->size) != id_key(record->key)) return kReplayFailed;
  StepData data;
  if (!step_data(record, &data)) return kReplayFailed;
  MemHandle fresh = 0;
  // The old attributes are rebuilt as a separate chain. Until the whole step has been read, the
  // object keeps its present chain, so a malformed entry or lack of memory leaves it unchanged.
  MemHandle* tail = &fresh;
  uint32_t at = 0;
  while (at < data.count) {
    const uint32_t n = data.words[at];
    if (n < 3 || at + n > data.count) {
      chain_free(&fresh, 0);
      return kReplayFailed;
    }
    const uint32_t size = data.words[at + 2];
    // An entry has 3 words in front of its data, which is rounded up to whole words. For a size of
    // 10 that is (10 + 15) / 4 = 6: 3 words and 3 of data. Another count means the step cannot be
    // trusted to continue at the right place.
    if ((size + 15) / 4 != n) {
      chain_free(&fresh, 0);
      return kReplayFailed;
    }
    AttributeRecord* r = attribute_add(tail, size);
    if (!r) {
      chain_free(&fresh, 0);
      return kReplayFailed;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(r) + 4, &data.words[at + 1], 4);
    r->size = size;
    std::memcpy(attribute_data(r), &data.words[at + 3], size);
    tail = &r->next;
    at += n;
  }
  chain_free(&head->next, 0);
  head->next = fresh;
  // Compared before the tag is overwritten. A change of kind notifies the object and its
  // container, other changes just the contents of its parent.
  const bool kind_changed = head->tag != uint8_t(record->values[1]);
  head->tag = uint8_t(record->values[1]);
  head->subtag = uint8_t(record->values[2]);
  head->owner = uint8_t(record->values[3]);
  head->flags = uint8_t(record->values[4]);
  picture_unload(scene, id_key(record->key));
  if (kind_changed) scene_notify_object_and_container(scene, id_key(record->key));
  else scene_notify_contents(scene, slot->parent & ~kIdModifierMask);
  return kind_changed ? kReplayObject | kReplayKindChanged : kReplayObject;
}

// --- Level steps ----------------------------------------------------------------------------

uint32_t level_attribute_apply(ColumnEntry* level, const UndoRecord* record, uint8_t subtag,
                               bool set, uint32_t result) {
  SceneRecord* scene = level->xsheet ? level->xsheet->scene : nullptr;
  AttributeRecord* predecessor = nullptr;
  auto* data = static_cast<uint8_t*>(attribute_find_simple(level->attributes, 'A', subtag, &predecessor));
  // The step says the attribute did not exist before the edit, so undoing means removing it. If it
  // is gone already, 0 reports that nothing changed.
  if (!set) {
    if (!data) return 0;
    // The removal needs the record before the attribute, and null when the attribute is the first
    // in the level's chain.
    attribute_remove(&level->attributes, attribute_header(data),
                     data == attribute_data(attribute_record(level->attributes)) ? nullptr : predecessor);
    if (scene) scene_notify(scene, 35, level, 'A', subtag);
    return result;
  }
  uint8_t words[16];
  std::memcpy(words, &record->values[1], 16);
  // Equal bytes answer 0, so the level is neither rewritten nor announced as changed.
  if (data && std::memcmp(data, words, 16) == 0) return 0;
  if (!data) data = static_cast<uint8_t*>(level_attribute_add(level, 16, 'A', subtag));
  if (!data) return 0;
  std::memcpy(data, words, 16);
  if (scene) scene_notify(scene, 3, level, 'A', subtag);
  return result;
}

uint32_t pegbar_apply(CameraWindowState* s, const UndoRecord* record) {
  const CameraRow& row = s->row;
  SceneRecord* scene = scene_of(s);
  XsheetRecord* x = row.level ? row.level->xsheet : xsheet_of(s);
  uint8_t* data = nullptr;
  // Kind 2 pegbars are '_' attributes of the x-sheet with the number as subtag. Kinds from 3 up
  // belong to the scene with subtag kind - 2, so kind 3 is subtag 1. Kind 1 is the level's line
  // and goes through peg_line_apply.
  if (row.pegbar_kind == 2 && x) {
    data = static_cast<uint8_t*>(attribute_find_simple(x->attributes, '_', uint8_t(row.pegbar_number), nullptr));
  } else if (row.pegbar_kind >= 3 && scene) {
    data = static_cast<uint8_t*>(attribute_find_simple(scene->attributes, '_', uint8_t(row.pegbar_kind - 2), nullptr));
  }
  if (!data) return kReplayFailed;
  uint8_t words[16];
  std::memcpy(words, &record->values[1], 16);
  if (std::memcmp(data, words, 16) == 0) return 0;
  std::memcpy(data, words, 16);
  if (row.pegbar_kind == 2) scene_notify(scene, 2, x, '_', uint8_t(row.pegbar_number));
  else scene_notify(scene, 1, scene, '_', uint8_t(row.pegbar_kind - 2));
  return kReplayPegbar;
}

uint32_t peg_line_apply(CameraWindowState* s, const UndoRecord* record, ColumnEntry* level) {
  if (level) {
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
      // The stored word goes through int32_t so that negative coordinates keep their sign in the
      // wider field.
      const int64_t v = int32_t(record->values[1 + i]);
      if (level->pegbar[i] != v) changed = true;
      level->pegbar[i] = v;
    }
    if (!changed) return 0;
    level->flags |= 0x4;
    if (SceneRecord* scene = scene_of(s)) {
      scene->flags |= kSceneLevelsChanged;
      scene_commit_pending(scene);
    }
    return kReplayPegbar;
  }
  bool changed = false;
  for (int i = 0; i < 4; ++i) {
    // Undoes the scaling of undo_record_peg_line: values are stored with 17 fraction bits, so
    // 65536 becomes 0.5.
    const double v = int32_t(record->values[1 + i]) / 131072.0;
    if (s->overlay_peg_line[i] != v) changed = true;
    s->overlay_peg_line[i] = v;
  }
  if (!changed) return 0;
  s->flags &= ~(kCamMoverRow | kCamLevelRow);
  if (s->level) level_window_poll_start(s->level);
  return kReplayPegbar;
}

// Registration: the line (index 0) or a vector (1 to 8) of a picture's 'H' 0 header.
uint32_t registration_apply(CameraWindowState* s, ObjectId picture, const UndoRecord* record) {
  SceneRecord* scene = scene_of(s);
  ObjectSlot* slot = scene ? object_slot_find(scene, picture) : nullptr;
  if (!slot) return kReplayFailed;
  AttributeRecord* head = object_head(slot);
  MemHandle* link = &head->next;
  AttributeRecord* header = nullptr;
  // The walk keeps the link as well as the record, because enlarging the header below replaces the
  // record through it.
  while (*link) {
    AttributeRecord* r = attribute_record(*link);
    if (r->tag == 'H' && r->subtag == 0) {
      header = r;
      break;
    }
    link = &r->next;
  }
  const uint32_t index = record->values[0] & 0xFF;
  if (!header || index > 8) return kReplayFailed;
  uint8_t* data = attribute_data(header);
  const bool vectors = header->size > 163 && (data[6] & 0x40);
  if (vectors) {
    slot->swap[1] |= 0x40000000u;
  } else {
    slot->swap[1] |= 0x80000000u;
    const uint32_t old_size = header->size;
    // The sizes follow from the layout. The line takes bytes 8 to 23, hence 24. Vector 8, the
    // last, starts at 16 + 16 * 8 = 144 and ends at 160. Without a line to restore, 8 bytes are
    // enough to hold the flags at byte 6.
    uint32_t wanted = 0;
    if (index >= 1 && old_size < 160) wanted = 160;
    if (index == 0 && old_size < 24) wanted = (record->values[0] & 0x100) ? 24 : 8;
    if (wanted > old_size) {
      data = attribute_replace(link, true, 'H', 0, wanted);
      if (!data) return kReplayFailed;
      // The enlarged header starts without valid vectors, and without a valid line if it had no
      // room for one. The branches below set the bit of the part they fill.
      data[6] = uint8_t(data[6] & ~0x20);
      if (old_size < 24) data[6] = uint8_t(data[6] & ~0x80);
      // The record was replaced, so header is fetched again before its size is read below.
      header = attribute_header(data);
    }
  }
  if (index == 0) {
    if (header->size > 23) {
      std::memcpy(data + 8, &record->values[1], 16);
    }
    if (record->values[0] & 0x100) data[6] |= 0x80;
    else data[6] = uint8_t(data[6] & ~0x80);
  } else {
    // With the first vector, the eight bytes at 24 to 31, one for each vector, are cleared so that
    // the others do not show leftover values.
    if (!(data[6] & 0x20)) {
      data[6] |= 0x20;
      std::memset(data + 24, 0, 8);
    }
    // Vector 1 lies at byte 32 and vector 8 at 144. Each one's own byte is at 23 + index, from 24
    // to 31, and comes from bits 8 to 15 of values[0].
    std::memcpy(data + 16 + 16 * index, &record->values[1], 16);
    data[23 + index] = uint8_t(record->values[0] >> 8);
  }
  scene_notify_contents(scene, picture);
  return kReplayRegistration;
}

}  // namespace

// Never answers 0, even with allocate false. Callers can use the key for a search without having
// recorded anything.
uint32_t temp_path_undo_key(CameraWindowState* s, bool allocate) {
  const uint32_t key = xsheet_key(s, kTempPathKey, allocate);
  return key ? key : kFallbackTempKey;
}

// Must be called before the mover data is changed, as it stores the state to return to. Repeated
// calls during one edit are skipped while undo_pending names the same target, so the first state
// is the one kept.
void mover_undo_snapshot(CameraWindowState* s, uint32_t options) {
  SceneRecord* scene = scene_of(s);
  if (!scene) return;
  AttributeRecord* head;
  uint32_t key, marker;
  if (options & kSnapshotTempPath) {
    head = attribute_record(s->temp_path);
    if (!head || s->undo_pending == kUndoTempPathMarker) return;
    key = temp_path_undo_key(s, true);
    marker = kUndoTempPathMarker;
  } else {
    head = mover_state_head(&s->mover_state);
    if (!head) return;
    // A negative size field is an item's id. Any other value means the head belongs to the camera
    // row's temporary path, which uses the fixed marker.
    if (int32_t(head->size) < 0) {
      if (head->tag != kKindMover || s->undo_pending == id_key(head->size)) return;
      key = marker = id_key(head->size);
    } else {
      if (s->undo_pending == kUndoTempPathMarker) return;
      key = temp_path_undo_key(s, true);
      marker = kUndoTempPathMarker;
    }
  }
  const uint8_t form = head->subtag & kFormBit;
  if (form != kMoverPath && form != kMoverKindDirect) return;
  const MoverWords words = mover_words(head);
  // A path form without a path record has nothing to store.
  if (form == kMoverPath && !words.has_path) return;
  // Settles the snapshot of the previous target first, while its marker is still known. Afterwards
  // undo_pending is overwritten with the new one.
  mover_undo_record(s);
  uint32_t ramp = 0;
  const bool with_ramp = (options & kSnapshotRamp) && ramp_word(head, &ramp);
  Words out;
  uint32_t values[5];
  uint32_t code;
  if (form == kMoverKindDirect) {
    const uint32_t g = uint32_t(words.keys.size()), total = uint32_t(words.blocks.size());
    values[0] = head->subtag | kStepKeys | (with_ramp ? kStepRamp : 0);
    values[1] = g;
    // Undoing a whole snapshot takes out and puts back the same number of block words from index
    // 0. settle later reads the old length from values[4].
    values[2] = values[4] = total;
    values[3] = 0;
    out.push_back(s->current_key);
    if (with_ramp) out.push_back(ramp);
    out.insert(out.end(), words.keys.begin(), words.keys.end());
    out.insert(out.end(), words.blocks.begin(), words.blocks.end());
    code = kUndoKeysSnapshot;
  } else {
    const uint32_t g = uint32_t(words.path.size());
    values[0] = head->subtag | kStepPath | (with_ramp ? kStepRamp : 0);
    values[1] = 0;
    values[2] = values[4] = g;
    values[3] = 0;
    out.push_back(s->current_point);
    out.push_back((s->panel_mode << 8) | (s->current_handle & 0xFF) |
                  ((s->flags & kCamOnSegment) ? kOnSegmentWord : 0));
    if (with_ramp) out.push_back(ramp);
    out.insert(out.end(), words.path.begin(), words.path.end());
    code = kUndoPathSnapshot;
  }
  uint32_t swap = 0;
  void* area = step_record(s, key, values, code, uint32_t(out.size() * 4), &swap);
  if (!area) return;
  std::memcpy(area, out.data(), out.size() * 4);
  step_finish(area, swap);
  // Set only once the step is stored. After a failure step_record has left the marker at 0, so the
  // next call tries again.
  s->undo_pending = marker;
}

void mover_undo_record(CameraWindowState* s) {
  SceneRecord* scene = scene_of(s);
  const uint32_t marker = s->undo_pending;
  if (!scene || !marker) return;
  uint32_t key = 0;
  bool gone = false;
  // If the marked item was deleted meanwhile, its snapshot has nothing to be compared with, and
  // the key is given up with undo_select_key.
  AttributeRecord* head = marker_target(s, marker, &key, &gone);
  if (gone) {
    undo_select_key(scene, key);
    s->undo_pending = 0;
    return;
  }
  if (!head || !key || key == scene->undo.marked_key) return;
  settle(s, head, key);
}

void mover_undo_flags(CameraWindowState* s, AttributeRecord* head, const uint32_t* previous,
                      uint32_t marker) {
  SceneRecord* scene = scene_of(s);
  if (!scene || !head || (head->subtag & 0x1)) return;
  uint32_t key;
  if (int32_t(head->size) < 0) {
    if (head->tag != kKindMover) return;
    key = id_key(head->size);
  } else {
    key = temp_path_undo_key(s, true);
  }
  if (marker && marker == s->undo_pending) return;
  uint32_t value1 = head->subtag;
  // previous holds the old flags and the old ramp word. A ramp word of 0 counts as no ramp to
  // restore.
  const bool ramp = previous && previous[1] != 0;
  // Takes the other flags from before the edit but the form bits from the present head, since this
  // step has no mover data and could not carry a change of form.
  if (previous) value1 = (previous[0] & ~kFormBit) | (head->subtag & kFormBit);
  if (ramp) value1 |= kStepRamp;
  const bool keys = (head->subtag & 0x2) != 0;
  value1 |= keys ? kStepKeys : kStepPath;
  Words out;
  if (keys) {
    out.push_back(s->current_key);
  } else {
    out.push_back(s->current_point);
    out.push_back((s->panel_mode << 8) | (s->current_handle & 0xFF) |
                  ((s->flags & kCamOnSegment) ? kOnSegmentWord : 0));
  }
  if (ramp) out.push_back(previous[1]);
  // No key list change and an empty run: the replay restores the flags, the selection and perhaps
  // the ramp, and leaves the path or key words as they are.
  const uint32_t values[5] = {value1, 0xFFFFFFFFu, 0, 0, 0};
  uint32_t swap = 0;
  void* area = step_record(s, key, values, keys ? kUndoKeysChange : kUndoPathChange,
                           uint32_t(out.size() * 4), &swap);
  if (!area) return;
  std::memcpy(area, out.data(), out.size() * 4);
  step_finish(area, swap);
  s->undo_pending = marker;
}

void undo_record_3d_position(CameraWindowState* s, ColumnEntry* level, const uint8_t* previous,
                             uint32_t marker) {
  if (marker && marker == s->undo_pending) return;
  uint32_t values[5] = {0, 0, 0, 0, 0};
  // The previous 16 bytes go into values[1] to values[4], so the step needs no data area. Without
  // previous bytes the absent code is recorded, and undo removes the attribute.
  if (previous) std::memcpy(&values[1], previous, 16);
  values_step(s, level_key(s, level, true), previous ? kUndo3dSet : kUndo3dAbsent, values, marker);
}

void undo_record_transpose(CameraWindowState* s, ColumnEntry* level, const uint8_t* previous,
                           uint32_t marker) {
  if (marker && marker == s->undo_pending) return;
  uint32_t values[5] = {0, 0, 0, 0, 0};
  if (previous) std::memcpy(&values[1], previous, 16);
  values_step(s, level_key(s, level, true), previous ? kUndoTransposeSet : kUndoTransposeAbsent,
              values, marker);
}

void undo_record_peg_line(CameraWindowState* s, ColumnEntry* level, uint32_t marker) {
  if (marker && marker == s->undo_pending) return;
  uint32_t values[5] = {0, 0, 0, 0, 0};
  uint32_t key;
  if (level) {
    for (int i = 0; i < 4; ++i) values[1 + i] = uint32_t(int32_t(level->pegbar[i]));
    key = level_key(s, level, true);
  } else {
    for (int i = 0; i < 4; ++i) {
      // Rounds to the nearest 1/131072, with halves going up: 0.5 is stored as 65536. Without the
      // rounding, restored coordinates could drift down by one unit.
      values[1 + i] = uint32_t(int32_t(std::floor(s->overlay_peg_line[i] * 131072.0 + 0.5)));
    }
    key = overlay_key(s, true);
  }
  values_step(s, key, kUndoPegLine, values, marker);
}

void undo_record_pegbar(CameraWindowState* s, const uint8_t* previous, ColumnEntry* level,
                        uint32_t kind, uint32_t number, uint32_t marker) {
  // Kinds 0 and 1 are refused. A kind 1 pegbar is the level's own line, recorded by
  // undo_record_peg_line instead.
  if (kind < 2 || (marker && marker == s->undo_pending)) return;
  uint32_t values[5] = {0, 0, 0, 0, 0};
  std::memcpy(&values[1], previous, 16);
  values_step(s, pegbar_key(s, level, kind, number, true), kUndoPegbar, values, marker);
}

void undo_record_registration(CameraWindowState* s, AttributeRecord* header, ObjectId picture,
                              uint32_t index, uint32_t marker) {
  if (index > 8 || (marker && marker == s->undo_pending) || !header) return;
  const uint8_t* data = attribute_data(header);
  // values[0] holds the index in its low byte. Above it comes bit 0x100 for a line that was
  // present, or, for a vector, its own byte in bits 8 to 15.
  uint32_t values[5] = {index, 0, 0, 0, 0};
  if (index == 0) {
    if (header->size > 6 && (data[6] & 0x80)) values[0] |= 0x100;
    if (header->size >= 24) std::memcpy(&values[1], data + 8, 16);
  } else {
    if (header->size > 23u + index) values[0] |= uint32_t(data[23 + index]) << 8;
    // Vector 1 needs a header of 48 bytes and vector 8 one of 160. In a shorter header, or without
    // the 0x20 bit, the vector counts as zero.
    if (header->size >= 16 + 16 * index + 16 && (data[6] & 0x20)) {
      std::memcpy(&values[1], data + 16 + 16 * index, 16);
    }
  }
  values_step(s, id_key(picture), kUndoRegistration, values, marker);
}

Status undo_record_object(CameraWindowState* s, AttributeRecord* head) {
  if (!head || !scene_of(s)) return STATUS_REFUSED;
  Words out;
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    // Each attribute becomes one entry: its length in words, 4 bytes copied from the record, its
    // size, and the data. The zero fill covers the padding of the last data word. object_apply
    // checks the same formula.
    const uint32_t n = (r->size + 15) / 4;
    const size_t at = out.size();
    out.resize(at + n, 0);
    out[at] = n;
    std::memcpy(&out[at + 1], reinterpret_cast<uint8_t*>(r) + 4, 4);
    out[at + 2] = r->size;
    std::memcpy(&out[at + 3], attribute_data(r), r->size);
  }
  // The head's own tag, subtag, owner and flags travel in the step's values, since the data words
  // hold only the attributes after it.
  const uint32_t values[5] = {0, head->tag, head->subtag, head->owner, head->flags};
  uint32_t swap = 0;
  void* area = step_record(s, id_key(head->size), values, kUndoWholeObject,
                           uint32_t(out.size() * 4), &swap);
  if (!area) return STATUS_NO_MEMORY;
  if (!out.empty()) std::memcpy(area, out.data(), out.size() * 4);
  step_finish(area, swap);
  return STATUS_OK;
}

uint32_t undo_apply_3d_position(ColumnEntry* level, const UndoRecord* record) {
  return level_attribute_apply(level, record, 3, record->step == kUndo3dSet, kReplay3d);
}

uint32_t mover_undo_replay(CameraWindowState* s) {
  SceneRecord* scene = scene_of(s);
  if (!s->has_row || !scene) return 0;
  // Settled first, so that an edit still in progress is undone as one step measured against the
  // present data.
  mover_undo_record(s);
  // Cleared so that the next edit after the undo takes a snapshot of its own.
  s->undo_pending = 0;
  const CameraRow& row = s->row;
  // The current row decides which histories may be undone. Up to three keys are gathered, and the
  // newest step under one of them is taken, whichever key it has.
  uint32_t keys[3] = {0, 0, 0};
  int count = 0;
  bool mover_target = false, only_3d = false;
  if (s->flags & kCamLevelRow) {
    if (row.level) {
      if (row.picture) {
        const uint8_t kind = object_kind_of(scene, row.picture);
        if (kind == 'P' || kind == 'X') keys[count++] = id_key(row.picture);
      }
      if (row.pegbar && row.pegbar_kind) {
        keys[count++] = pegbar_key(s, row.level, row.pegbar_kind, row.pegbar_number, false);
      }
      // For a kind 1 pegbar this repeats the level's key already added above. The search takes the
      // first match, so the duplicate changes nothing.
      if (s->flags & kCamRowIsLevel) keys[count++] = level_key(s, row.level, false);
    } else {
      if (s->overlay_picture_id) keys[count++] = id_key(s->overlay_picture_id);
      if (row.pegbar) keys[count++] = overlay_key(s, false);
    }
  } else if ((s->flags & kCamMoverRow) || (!row.level && !row.overlay && s->panel_mode == 0)) {
    uint32_t key = 0;
    // The row's own mover comes first, then the item being edited, and last the temporary path.
    if (row.mover) key = id_key(row.mover);
    else if (s->mover_item_id) key = id_key(s->mover_item_id);
    else if (s->temp_path) key = temp_path_undo_key(s, false);
    // A key with the top bit set names an item, which must still be a mover for its steps to
    // apply.
    if (key & 0x80000000u) {
      if (object_kind_of(scene, key) != kKindMover) key = 0;
    }
    if (!key || key == scene->undo.marked_key) return 0;
    keys[count++] = key;
    mover_target = true;
  } else if (row.level && (s->flags & kCamRowIsLevel)) {
    keys[count++] = level_key(s, row.level, false);
    only_3d = true;
  } else {
    return 0;
  }
  MemHandle* link = nullptr;
  UndoRecord* record = nullptr;
  for (MemHandle* l = &scene->undo.first; *l && !record;) {
    UndoRecord* r = record_at(*l);
    if (!r) break;
    for (int i = 0; i < count; ++i) {
      // A key of 0 means that nothing was ever recorded there, and it must not match a record.
      if (keys[i] && r->key == keys[i]) {
        record = r;
        link = l;
        break;
      }
    }
    if (!record) l = &r->next;
  }
  if (!record) {
    if (keys[0] && !(count == 1 && keys[0] == scene->undo.marked_key)) undo_select_key(scene, keys[0]);
    return 0;
  }
  if (record->step & 0x300) return 0;
  // If the newest step of the level is not a 3D position, nothing is undone. It stays in the
  // journal, and no older 3D step is taken from behind it.
  if (only_3d && record->step != kUndo3dSet && record->step != kUndo3dAbsent) return 0;
  // Unlinked now, freed after it was applied.
  MemHandle handle = *link;
  *link = record->next;
  // Cut off from the list, so that the free at the end gets this record alone and not those after
  // it.
  record->next = 0;
  // The total is unsigned, so the amount taken off is limited to what is there and the result
  // stops at 0.
  scene->undo.bytes -= std::min(scene->undo.bytes, record->size);
  // Copied now because it is still needed after the record has been freed.
  const uint32_t key = record->key;
  uint32_t result = 0;
  AttributeRecord* head = nullptr;
  switch (record->step) {
    case kUndoWholeObject: {
      ObjectId target = 0;
      if (s->flags & kCamLevelRow) target = row.picture;
      else if (mover_target && row.mover) target = row.mover;
      result = target && id_key(target) == key ? object_apply(scene, key, record) : kReplayFailed;
      break;
    }
    case kUndoPegbar:
      result = pegbar_apply(s, record);
      break;
    case kUndoPegLine:
      // Only a kind 1 pegbar belongs to the level. In other cases null is passed and the overlay's
      // line is restored.
      result = peg_line_apply(s, record, row.level && row.pegbar_kind == 1 ? row.level : nullptr);
      break;
    case kUndo3dSet:
    case kUndo3dAbsent:
      result = row.level ? undo_apply_3d_position(row.level, record) : kReplayFailed;
      break;
    case kUndoTransposeSet:
    case kUndoTransposeAbsent:
      result = row.level ? level_attribute_apply(row.level, record, 4,
                                                 record->step == kUndoTransposeSet, kReplayTranspose)
                         : kReplayFailed;
      break;
    case kUndoRegistration:
      result = row.picture && id_key(row.picture) == key ? registration_apply(s, key, record)
                                                        : kReplayFailed;
      break;
    case kUndoKeysSnapshot:
    case kUndoKeysChange:
    case kUndoPathSnapshot:
    case kUndoPathChange: {
      const bool camera_row = !(key & 0x80000000u);
      if (camera_row) {
        head = s->mover_item_id ? object_head(object_slot_find(scene, id_key(s->mover_item_id)))
                                : attribute_record(s->temp_path);
      } else if (ObjectSlot* slot = object_slot_find(scene, key)) {
        head = object_head(slot);
      }
      // The last argument is true only for the temporary path, where a head without attributes is
      // allowed.
      result = head ? mover_step_apply(s, head, record, camera_row && !s->mover_item_id)
                    : kReplayFailed;
      break;
    }
    default:
      break;
  }
  // The step is used up whether it could be applied or not.
  undo_records_free(handle);
  // Older steps of this key assume the state this one should have restored, so after a failure the
  // key is given up.
  if (result & kReplayFailed) {
    undo_select_key(scene, key);
    return result;
  }
  if (result & kReplayMover) {
    // The temporary path is not an object in the scene, so its change is passed on by the layer
    // flag and a new poll. For an item, the contents of its parent are announced as changed.
    if ((s->flags & kCamOnCameraRow) && !s->mover_item_id) {
      s->mover_state.layer_flags |= kLayerChanged;
      if (s->level) level_window_poll_start(s->level);
    } else {
      ObjectSlot* slot = object_slot_find(scene, key);
      scene_notify_contents(scene, slot ? slot->parent & ~kIdModifierMask : 0);
    }
    s->mover_state.layer_flags |= kLayerChanged;
  }
  return result;
}
