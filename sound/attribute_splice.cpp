// Record replacement and removal in attribute chains.
#include "sound/attribute_splice.h"

// Swaps or drops one record through the word that links it, so neither function needs the chain's
// head. The fields still needed, next included, are read before the old handle is freed.
AttributeRecord* attribute_replace(MemHandle* link, uint32_t size) {
  MemHandle old_handle = *link;
  AttributeRecord* old = attribute_record(old_handle);
  AttributeRecord* fresh = attribute_add(link, size);
  if (!fresh) return nullptr;
  fresh->owner = old->owner;
  fresh->tag = old->tag;
  fresh->subtag = old->subtag;
  fresh->flags = old->flags;
  fresh->next = old->next;
  mem4_free(old_handle);
  return fresh;
}

void attribute_unlink(MemHandle* link) {
  MemHandle handle = *link;
  AttributeRecord* record = attribute_record(handle);
  *link = record->next;
  mem4_free(handle);
}
