// Registration, removal and renaming of a module's handler slots.
#include "files/handler_table.h"

#include <cstdio>

#include "foundation/log.h"
#include "foundation/text_sets.h"

namespace {

// A numbered text is looked up on each call, which is how handler_slots_rename gets the name in
// the new language.
const char* slot_name(const HandlerSlot* slot) {
  return slot->text_id ? text_by_id(nullptr, slot->text_id, nullptr) : slot->literal;
}

}  // namespace

void handler_slots_register(HandlerSlot* slots, int count, const char* module) {
  for (int i = 0; i < count; ++i) {
    HandlerSlot* slot = &slots[i];
    // Wipes the record, so a slot must not be registered again before it is taken off. The
    // record's address is what is registered and later unregistered, so the array must stay in
    // place meanwhile.
    slot->record = ClassRecord{};
    slot->registered = false;
    char tag[5];
    tag_to_text(slot->tag, tag);
    if (!slot->handler) {
      char text[96];
      std::snprintf(text, sizeof text, "%s: handler %s not available", module, tag);
      log_remark(text);
      continue;
    }
    slot->registered = file_handler_register(&slot->record, slot->handler, slot_name(slot)) ==
                       STATUS_OK;
    if (!slot->registered) {
      char text[96];
      std::snprintf(text, sizeof text, "%s: handler %s not registered", module, tag);
      log_remark(text);
    }
  }
}

void handler_slots_unregister(HandlerSlot* slots, int count) {
  for (int i = count - 1; i >= 0; --i) {
    if (slots[i].registered) class_unregister(&slots[i].record);
    // Clearing the flag makes a second call do nothing for this slot.
    slots[i].registered = false;
  }
}

void handler_slots_rename(HandlerSlot* slots, int count) {
  for (int i = 0; i < count; ++i) {
    if (!slots[i].registered) continue;
    // For these records the handler field carries the display name's pointer, not a function,
    // hence the cast.
    slots[i].record.handler = reinterpret_cast<ClassHandler>(
        reinterpret_cast<uintptr_t>(slot_name(&slots[i])));
  }
}

// Also finds slots that are not registered; with duplicate tags the first one wins.
HandlerSlot* handler_slot_find(HandlerSlot* slots, int count, Tag tag) {
  for (int i = 0; i < count; ++i)
    if (slots[i].tag == tag) return &slots[i];
  return nullptr;
}
