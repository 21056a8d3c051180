// Capture and fragmenting of sound items, and the whole-chain undo step of a replaced item.
#include "windows/camera/sound/sound_capture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/message_request.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "sound/sound_item.h"
#include "windows/camera/sound/lipsync_breakdown.h"

namespace {

// Copies stretches of the shown sound into named items and keeps what a replaced item held as an
// undo step. A copy is always made first and then placed: sound_item_target finds or creates the
// object, records its old chain and empties it, and copy_place hangs the copy on it. The step
// packs the records one after another, each rounded up to four bytes, and sound_chain_restore
// checks and rebuilds a chain from that packing. A copied chain belongs to the caller until it is
// placed or freed.
uint32_t padded(uint32_t size) { return (kAttributeHeaderSize + size + 3) & ~3u; }

bool is_picture_kind(uint8_t kind) { return kind == 'P' || kind == 'X'; }

// The id of an object's head as the journal keys it.
uint32_t head_key(const AttributeRecord* head) { return head->size & ~kIdModifierMask; }

// A step recorded under another object than the shown one.
void step_for(SoundModeState* state, const AttributeRecord* head, const std::vector<uint8_t>& data) {
  // The state is copied so that the step can carry another id while the shown item stays as it is.
  SoundModeState other = *state;
  other.item_id = head_key(head);
  // The head's four bytes share one value, tag lowest, then subtag, mark and flags;
  // sound_chain_restore takes them apart in the same order.
  sound_step_record(&other, kSoundStepChain,
                    uint32_t(head->tag) | uint32_t(head->subtag) << 8 |
                        uint32_t(object_mark_get(head)) << 16 | uint32_t(head->flags) << 24,
                    0, 0, data.data(), uint32_t(data.size()));
}

Status copy_span(AttributeRecord* source, uint32_t from, uint32_t to, uint32_t speed,
                 MemHandle* copy) {
  *copy = 0;
  const Status status =
      sound_item_copy_range(source->next, copy, from, to, sound_speed_copy_factor(speed));
  // A partial copy is freed here, so callers own a chain only on STATUS_OK.
  if (status != STATUS_OK) chain_free(copy, 0);
  return status;
}

// Puts a copy into the target of the name; the target keeps the source's subtag byte.
Status copy_place(SoundModeState* state, PathContext* context, const char* name, uint8_t subtag,
                  MemHandle* copy) {
  bool was_sound = false;
  AttributeRecord* target = sound_item_target(state, context, name, &was_sound);
  if (!target) {
    chain_free(copy, 0);
    return STATUS_REFUSED;
  }
  // Ownership passes to the target; clearing the handle keeps the caller from holding the same
  // chain.
  target->next = *copy;
  *copy = 0;
  target->subtag = subtag;
  if (was_sound) {
    ObjectSlot* slot = object_slot_find(state->scene, head_key(target));
    scene_notify_contents(state->scene, slot ? slot->parent & ~kIdModifierMask : 0);
  } else {
    scene_notify_object_and_container(state->scene, head_key(target));
  }
  return STATUS_OK;
}

std::string joined(const char* prefix, const std::string& name) {
  std::string text = std::string(prefix) + name;
  // Cut to 499 bytes, which leaves room for the terminator within the limit.
  if (text.size() >= kFragmentNameBytes) text.resize(kFragmentNameBytes - 1);
  return text;
}

}  // namespace

void sound_chain_step(SoundModeState* state, AttributeRecord* head) {
  std::vector<uint8_t> data;
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    const uint32_t bytes = padded(r->size);
    const size_t at = data.size();
    data.resize(at + bytes, 0);
    std::memcpy(&data[at], r, kAttributeHeaderSize + r->size);
    const uint32_t words = bytes / 4;
    // The record's link to the next one means nothing in a packed copy, so its first four bytes
    // hold the padded length in words instead.
    std::memcpy(&data[at], &words, 4);
  }
  step_for(state, head, data);
}

Status sound_chain_restore(AttributeRecord* head, const uint32_t* values, const uint8_t* data,
                           uint32_t length) {
  MemHandle chain = 0;
  // Pointing at the last record's link keeps the records in their stored order.
  MemHandle* tail = &chain;
  uint32_t at = 0;
  while (at < length) {
    uint32_t words = 0;
    if (length - at < kAttributeHeaderSize) break;
    std::memcpy(&words, data + at, 4);
    AttributeRecord header;
    std::memcpy(&header, data + at, kAttributeHeaderSize);
    // The length must fit in what is left and agree with the record's own size. The product is
    // taken in 64 bits so that a huge word count cannot wrap round and pass.
    if (uint64_t(words) * 4 > length - at || padded(header.size) != uint64_t(words) * 4) break;
    AttributeRecord* record = attribute_add(tail, header.size);
    if (!record) break;
    record->owner = header.owner;
    record->tag = header.tag;
    record->subtag = header.subtag;
    record->flags = header.flags;
    std::memcpy(attribute_data(record), data + at + kAttributeHeaderSize, header.size);
    tail = &record->next;
    at += words * 4;
  }
  // Every break above leaves at short of length, a failed allocation included; the partial chain
  // is dropped and the head keeps its old one.
  if (at != length) {
    chain_free(&chain, 0);
    return STATUS_DAMAGED;
  }
  // The old chain goes only now that the new one is complete. Zero length is valid and leaves the
  // object without records.
  chain_free(&head->next, 0);
  head->next = chain;
  head->tag = uint8_t(values[0]);
  head->subtag = uint8_t(values[0] >> 8);
  object_mark_set(head, uint8_t(values[0] >> 16));
  head->flags = uint8_t(values[0] >> 24);
  return STATUS_OK;
}

AttributeRecord* sound_item_target(SoundModeState* state, PathContext* context, const char* name,
                                   bool* was_sound) {
  *was_sound = false;
  // Resolving works on a copy, so the caller's context is still unchanged for creating the object.
  PathContext walk = *context;
  ObjectSlot* slot = object_path_resolve(&walk, name, nullptr, nullptr);
  if (!slot) return object_create_at_path(name, context, kSoundKind, 0);
  AttributeRecord* head = object_head(slot);
  if (object_is_container(slot) || head->tag == 'D') {
    message_show_name(kTextItemIsFolder, name);
    return nullptr;
  }
  *was_sound = head->tag == kSoundKind;
  if (is_picture_kind(head->tag)) {
    picture_swap_in(state->scene, head_key(head));
    // The head is fetched again after the swap, and the picture is released only once its chain is
    // in the step.
    head = object_head(slot);
    sound_chain_step(state, head);
    picture_release(state->scene, head_key(head), 0);
  } else {
    sound_chain_step(state, head);
  }
  // Must follow the step, which reads the chain that is emptied here.
  object_empty(state->scene, slot, kSoundKind);
  head = object_head(slot);
  head->subtag = *was_sound ? 1 : 0;
  return head;
}

Status sound_capture(SoundModeState* state, PathContext* context, const char* name, uint32_t speed) {
  AttributeRecord* source = sound_shown_item(state);
  if (!source) return STATUS_FAILED;
  uint32_t from = 0, to = 0;
  sound_block_range(state, &from, &to);
  to = std::min(to, state->length);
  if (from >= to) return STATUS_FAILED;
  // Read before the copy is placed, because the name may be the source's own and its head would
  // then be emptied and reset.
  const uint8_t subtag = source->subtag;
  MemHandle copy = 0;
  if (Status st = copy_span(source, from, to, speed, &copy)) return st;
  return copy_place(state, context, name, subtag, &copy);
}

uint32_t sound_fragments_replacing(PathContext* context, const char* prefix,
                                   const std::vector<FragmentSpan>& spans) {
  uint32_t count = 0;
  for (const FragmentSpan& span : spans) {
    PathContext walk = *context;
    // Uses the same shortened name as the making does, so both mean the same object. Spans that
    // share a name count once each.
    if (object_path_resolve(&walk, joined(prefix, span.name).c_str(), nullptr, nullptr)) ++count;
  }
  return count;
}

Status sound_fragments_make(SoundModeState* state, PathContext* context, const char* prefix,
                            const std::vector<FragmentSpan>& spans, uint32_t speed, uint32_t* made) {
  *made = 0;
  AttributeRecord* source = sound_shown_item(state);
  if (!source) return STATUS_FAILED;
  const uint8_t subtag = source->subtag;
  // The source's chain is held apart, so that a fragment may take the source's own name.
  MemHandle detached = source->next;
  source->next = 0;
  // Stands in for the source's head, since copy_span reads the chain through a record's next link.
  AttributeRecord holder{detached, 0, kSoundKind, subtag, 0, 0};
  const ObjectId source_id = head_key(source);
  bool source_replaced = false;
  Status status = STATUS_OK;
  MessageRequest* progress = message_request_new();
  if (progress) {
    progress->text_id = kTextFragmenting;
    progress->flags = 0x90800000u;
    // The window is optional: if it cannot open, the fragments are made without it.
    if (message_open(progress, 0) != STATUS_OK) {
      message_window_close(progress, 0);
      progress = nullptr;
    }
  }
  for (size_t i = 0; i < spans.size(); ++i) {
    MemHandle copy = 0;
    // A span that cannot be copied is passed over and leaves the status alone, so *made can be
    // lower than the number of spans even on STATUS_OK.
    if (copy_span(&holder, spans[i].from, spans[i].to, speed, &copy) != STATUS_OK) continue;
    const std::string name = joined(prefix, spans[i].name);
    status = copy_place(state, context, name.c_str(), subtag, &copy);
    if (status != STATUS_OK) break;
    ++*made;
    PathContext walk = *context;
    if (ObjectSlot* slot = object_path_resolve(&walk, name.c_str(), nullptr, nullptr))
      source_replaced |= object_id_of(slot) == source_id;
    if (progress && (i == 0 || i % 3 == 0)) {
      const uint32_t f = progress->flags & MESSAGE_FRACTION;
      // The steps shrink as the bar fills: 0 goes to 16, 16 to 31, and 254 to 255, so it cannot
      // pass 255.
      if (f < 255) progress->flags = (progress->flags & ~MESSAGE_FRACTION) | (f + 1 + (254 - f) / 16);
      progress_update(progress, 0);
    }
  }
  // This also runs after an early stop. A replaced source already holds its fragment, so the old
  // chain is freed; otherwise it goes back to its head.
  if (source_replaced) chain_free(&detached, 0);
  else source->next = detached;
  if (progress) message_window_close(progress, 0);
  return status;
}
