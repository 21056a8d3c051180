// A module's table of file-format handlers: each slot names its tag, its display name (a
// numbered text, or a literal) and its descriptor. The module registers the slots on 'FHND' in
// table order, takes them off in reverse and fetches their names again after a change of
// language. A slot whose format is not built yet has no descriptor: it keeps its place in the
// table, is logged once at registration and stays unregistered.
#pragma once
#include <cstdint>

#include "files/file_handler.h"

struct HandlerSlot {
  Tag tag;
  uint32_t text_id;     // 0: the literal is the display name
  const char* literal;
  const FileHandler* handler;  // null: the module has none (logged and left out)
  ClassRecord record;
  bool registered;
};

// Registers every slot that has a descriptor; a refused registration leaves that slot out.
void handler_slots_register(HandlerSlot* slots, int count, const char* module);
void handler_slots_unregister(HandlerSlot* slots, int count);
void handler_slots_rename(HandlerSlot* slots, int count);
HandlerSlot* handler_slot_find(HandlerSlot* slots, int count, Tag tag);

// An option number for a record: the allocated bit, or 255 when none was left.
inline uint8_t option_number(int32_t bit) { return bit < 0 ? kNoOptionBit : uint8_t(bit); }
