// Use counting of pictures: reading the full data back on the first use, letting it go (or
// writing it out anew) on the last, swapping out on request, and the quick chain for drawing.
#include "scene/picture_swap.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/log.h"
#include "scene/attribute_chain.h"
#include "scene/picture_header.h"
#include "scene/temp_file_numbers.h"

namespace {
// The slot of a picture the operations act on: none for id 0, an id without slot or an object
// without chain.
ObjectSlot* picture_slot(SceneRecord* scene, ObjectId id) {
  if (!scene || id == 0) return nullptr;
  ObjectSlot* slot = object_slot_find(scene, id);
  if (!slot || !slot->head || !object_head(slot)->next) return nullptr;
  return slot;
}

uint32_t uses(const ObjectSlot* slot) { return slot->swap[kSwapUseWord] & kSwapUseCount; }

AttributeRecord* header_record(MemHandle chain) {
  void* data = attribute_find(chain, 'H', 0, nullptr);
  return data ? attribute_header(data) : nullptr;
}

// Whether the object's chain is a proxy: its header is marked as one.
bool chain_is_proxy(MemHandle chain) {
  AttributeRecord* header = header_record(chain);
  return header && header->size >= kProxyHeaderSize &&
         (attribute_data(header)[6] & kHeaderIsProxy);
}

void kept_free(ObjectSlot* slot) {
  MemHandle kept = slot->swap[kSwapKeptChain];
  chain_free(&kept, 0);
  slot->swap[kSwapKeptChain] = 0;
}

void swap_file_drop(ObjectSlot* slot) {
  temp_file_release(slot->swap[kSwapFileNumber]);
  slot->swap[kSwapFileNumber] = 0;
}

// A read 'H' record brought in line with the header the picture had while it was swapped out
// (editors may change a proxy's header): its first n data bytes, the read record's own width
// and height kept. Answers the record to link (a new one when the read one is too short), or
// null without memory.
AttributeRecord* header_take(AttributeRecord* read, MemHandle* read_handle,
                             AttributeRecord* current, uint32_t n) {
  AttributeRecord* target = read;
  if (read->size < n) {
    MemHandle handle = 0;
    target = static_cast<AttributeRecord*>(mem4_alloc(uint64_t(n) + kAttributeHeaderSize, &handle));
    if (!target) return nullptr;
    *target = *read;
    target->subtag = current->subtag;
    target->size = n;
    std::memset(attribute_data(target), 0, n);
    std::memcpy(attribute_data(target), attribute_data(read), 4);
    mem4_free(*read_handle);
    *read_handle = handle;
  }
  uint8_t* data = attribute_data(target);
  const uint32_t taken = std::min(n, current->size);
  if (taken > 4) std::memcpy(data + 4, attribute_data(current) + 4, taken - 4);
  data[6] &= uint8_t(~kHeaderIsProxy);
  return target;
}

// With the use word's header bit, the read chain's 'H' records take the current header's data
// as its flag byte says (160 bytes, or the 24 bytes with the peg line), or lose those two flags
// when it has neither. False without memory.
bool headers_align(ObjectSlot* slot, MemHandle* chain) {
  if (!(slot->swap[kSwapUseWord] & kSwapHeaderFromProxy)) return true;
  AttributeRecord* current = header_record(object_head(slot)->next);
  if (!current || current->size < 7) return true;
  const uint8_t flags = attribute_data(current)[6];
  for (MemHandle* link = chain; *link;) {
    AttributeRecord* record = attribute_record(*link);
    if (record->tag == 'H' && record->size >= 7) {
      if (flags & (kHeaderLong | kHeaderPegs)) {
        // The read header's own size tells whether a peg-line header also holds the camera
        // record (the current header may be a proxy, which is always long).
        const bool long_header = picture_header_flags_hold_camera_record(flags, record->size);
        record = header_take(record, link, current, long_header ? 160 : 24);
        if (!record) return false;
      } else {
        attribute_data(record)[6] &= uint8_t(~(kHeaderLong | kHeaderPegs));
      }
    }
    link = &record->next;
  }
  return true;
}

// The last use is gone: an unchanged picture puts its proxy back (the swap file still holds
// the data); a changed one, or one that never was swapped, is written out when pending.
void last_use_dropped(ObjectSlot* slot) {
  const bool pending = slot->swap[kSwapUseWord] & kSwapReleasePending;
  if (slot->swap[kSwapFileNumber] && !pending) {
    if (MemHandle kept = slot->swap[kSwapKeptChain]) {
      AttributeRecord* head = object_head(slot);
      chain_free(&head->next, 0);
      head->next = kept;
      slot->swap[kSwapKeptChain] = 0;
    }
    return;
  }
  if (pending) picture_swap_out_slot(slot);
}
}  // namespace

bool picture_header_full_size(const uint8_t* header, uint32_t size, uint32_t* width, uint32_t* height) {
  if (!header || size < 4) return false;
  const bool proxy = size >= kProxyHeaderSize && (header[6] & kHeaderIsProxy);
  *width = be16_read(header + (proxy ? 160 : 0));
  *height = be16_read(header + (proxy ? 162 : 2));
  return true;
}

Status picture_swap_in(SceneRecord* scene, ObjectId id) {
  ObjectSlot* slot = picture_slot(scene, id);
  if (!slot) return STATUS_OK;
  slot->swap[kSwapUseWord] += 1;
  const uint32_t number = slot->swap[kSwapFileNumber];
  if (uses(slot) != 1 || number == 0 || slot->swap[kSwapKeptChain]) return STATUS_OK;
  AttributeRecord* head = object_head(slot);
  if (!chain_is_proxy(head->next)) return STATUS_OK;
  MemHandle full = 0;
  Status status = picture_swap_read(number, &full);
  if (status == STATUS_OK && !headers_align(slot, &full)) status = STATUS_NO_MEMORY;
  if (status != STATUS_OK) {
    chain_free(&full, 0);
    log_error("picture swap: cannot read a swap file back; the reduced picture stays");
    return status;
  }
  slot->swap[kSwapKeptChain] = head->next;
  head->next = full;
  return STATUS_OK;
}

void picture_release(SceneRecord* scene, ObjectId id, int pending) {
  ObjectSlot* slot = picture_slot(scene, id);
  if (!slot) return;
  uint32_t& word = slot->swap[kSwapUseWord];
  // A release without a use must not borrow from the flag bits.
  if (uses(slot) > 0) word -= 1;
  if (pending) word |= kSwapReleasePending;
  if (uses(slot) > 0) return;
  last_use_dropped(slot);
}

void picture_unload(SceneRecord* scene, ObjectId id) {
  if (ObjectSlot* slot = picture_slot(scene, id)) picture_swap_out_slot(slot);
}

void picture_swap_out_slot(ObjectSlot* slot) {
  AttributeRecord* head = object_head(slot);
  if (!head || !head->next) return;
  kept_free(slot);
  if (uses(slot) > 0) {
    slot->swap[kSwapUseWord] |= kSwapReleasePending;
    return;
  }
  // Already swapped out: its chain is the proxy and the swap file holds the full data, which a
  // new swap-out would overwrite with the proxy.
  if (slot->swap[kSwapFileNumber] && chain_is_proxy(head->next)) {
    slot->swap[kSwapUseWord] = 0;
    return;
  }
  slot->swap[kSwapUseWord] = 0;
  MemHandle proxy = 0;
  if (picture_reduce_proxy(head, &proxy) != STATUS_OK) {
    swap_file_drop(slot);
    return;
  }
  if (!slot->swap[kSwapFileNumber]) slot->swap[kSwapFileNumber] = temp_file_id_alloc();
  const uint32_t number = slot->swap[kSwapFileNumber];
  if (!number || picture_swap_out(head->next, number) != STATUS_OK) {
    chain_free(&proxy, 0);
    swap_file_drop(slot);
    return;
  }
  chain_free(&head->next, 0);
  head->next = proxy;
}

MemHandle picture_proxy_chain(SceneRecord* scene, AttributeRecord* head) {
  if (!head) return 0;
  ObjectSlot* slot = scene ? object_slot_find(scene, head->size) : nullptr;
  if (!slot || !slot->swap[kSwapFileNumber]) return head->next;
  const uint32_t word = slot->swap[kSwapUseWord];
  const MemHandle kept = slot->swap[kSwapKeptChain];
  if (kept && !(word & kSwapReleasePending) && (word & kSwapUseCount)) return kept;
  return head->next;
}

void object_swap_release(SceneRecord* scene, ObjectSlot* slot) {
  (void)scene;
  kept_free(slot);
  swap_file_drop(slot);
  slot->swap[kSwapUseWord] = 0;
}
