// Redo steps: copies of the item's attribute chain around each undo.
#include "windows/picture/redo_steps.h"

#include <cstdlib>
#include <cstring>

#include "capture/picture_undo.h"
#include "capture/sublayers.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "windows/picture/picture_window.h"

struct RedoStep {
  RedoStep* next;
  ObjectId item;
  MemHandle before;  // the records after the head before the undo
  uint8_t tag, subtag, owner, flags;
  MemHandle after;  // the records after the head as the undo left them
};

namespace {

AttributeRecord* item_head(PictureWindow* w) {
  auto* scene = static_cast<SceneRecord*>(w->state.scene);
  const ObjectId id = ObjectId(w->state.current_item_id);
  ObjectSlot* slot = scene && id ? object_slot_find(scene, id) : nullptr;
  return slot ? object_head(slot) : nullptr;
}

uint32_t chain_length(MemHandle first) {
  uint32_t n = 0;
  for (AttributeRecord* r = attribute_record(first); r; r = attribute_record(r->next)) ++n;
  return n;
}

// A whole copy of a chain, or false (nothing kept) when memory runs out.
bool chain_copy_whole(MemHandle source, MemHandle* target) {
  *target = 0;
  if (chain_copy(&source, target, 0) == chain_length(source)) return true;
  chain_free(target, 0);
  return false;
}

// Same records, kind and data (the cache marks in the record flags do not count).
bool chains_equal(MemHandle a, MemHandle b) {
  AttributeRecord *x = attribute_record(a), *y = attribute_record(b);
  for (; x && y; x = attribute_record(x->next), y = attribute_record(y->next)) {
    if (x->tag != y->tag || x->subtag != y->subtag || x->size != y->size) return false;
    if (std::memcmp(attribute_data(x), attribute_data(y), x->size) != 0) return false;
  }
  return !x && !y;
}

void step_free(RedoStep* s) {
  chain_free(&s->before, 0);
  chain_free(&s->after, 0);
  std::free(s);
}

RedoStep*& steps_of(PictureWindow* w) { return w->input.redo_steps; }

// Drops the steps that no longer apply: those of another item, and all of them when the item
// changed since the last undo.
void steps_prune(PictureWindow* w, AttributeRecord* head) {
  RedoStep*& top = steps_of(w);
  const bool valid = top && head && top->item == ObjectId(w->state.current_item_id) && chains_equal(top->after, head->next);
  if (valid) return;
  redo_steps_free(w);
}

}  // namespace

void undo_with_redo(PictureWindow* w, void (*undo)(PictureWindow*)) {
  AttributeRecord* head = item_head(w);
  steps_prune(w, head);
  auto* step = head ? static_cast<RedoStep*>(std::calloc(1, sizeof(RedoStep))) : nullptr;
  if (step) {
    step->item = ObjectId(w->state.current_item_id);
    step->tag = head->tag;
    step->subtag = head->subtag;
    step->owner = head->owner;
    step->flags = head->flags;
    if (!chain_copy_whole(head->next, &step->before)) {
      std::free(step);
      step = nullptr;
    }
  }
  undo(w);
  head = item_head(w);
  if (!step) return;
  if (!head || chains_equal(step->before, head->next) || !chain_copy_whole(head->next, &step->after)) {
    step_free(step);
    return;
  }
  step->next = steps_of(w);
  steps_of(w) = step;
}

bool redo_step(PictureWindow* w) {
  AttributeRecord* head = item_head(w);
  steps_prune(w, head);
  RedoStep* step = steps_of(w);
  if (!step || !head) return false;
  MemHandle restored = 0;
  if (!chain_copy_whole(step->before, &restored)) return false;
  // The present form is recorded first, so that undo takes the redo back.
  undo_record_chain(&w->state, head);
  chain_free(&head->next, 0);
  head->next = restored;
  head->tag = step->tag;
  head->subtag = step->subtag;
  head->owner = step->owner;
  head->flags = step->flags;
  steps_of(w) = step->next;
  step_free(step);
  // The sublayer rows pointed into the records that went.
  sublayer_list_build(&w->state);
  sublayer_list_refresh(&w->state, 0);
  auto* scene = static_cast<SceneRecord*>(w->state.scene);
  picture_unload(scene, ObjectId(w->state.current_item_id));
  scene_notify_contents(scene, ObjectId(w->state.current_item_id));
  return true;
}

void redo_steps_free(PictureWindow* w) {
  for (RedoStep* s = steps_of(w); s;) {
    RedoStep* next = s->next;
    step_free(s);
    s = next;
  }
  steps_of(w) = nullptr;
}
