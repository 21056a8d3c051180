// Masks filed in and taken back out of the scene's undo journal, with the byte-run code.
#include "scene/bitmask_storing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "scene/scene_record.h"
#include "scene/temp_file_numbers.h"
#include "scene/undo_journal.h"

namespace {

// Files masks as undo journal records and applies them again, using a byte-run code for the data
// where that is shorter. Storing measures the code first, asks the journal for a record of that
// size, fills it and then hands it to the swap step. Loading unlinks the first record under the
// mask's key, checks its stride and size against the mask, applies the data and releases the
// record. Both directions derive the key from the journal's base key and the stored mask's offset,
// so neither may change between the two calls.
constexpr int32_t kWordDataFirst = 6;
constexpr int32_t kWordCountMax = kMaskWordRecordWords - 1;

// The code of the n bytes byte(i), written to out when out is not null; stops and answers -1
// as soon as the length reaches n.
template <class Byte>
int64_t encode(const Byte& byte, int64_t n, uint8_t* out) {
  // Measuring and writing share one path, so a pass with a null out gives the length a writing
  // pass will need. Four equal bytes B become B, 129, a length of 2. For n = 0 the result is -1.
  int64_t length = 0;
  auto put = [&](uint8_t b) {
    if (out) out[length] = b;
    return ++length < n;
  };
  int64_t i = 0, pending = 0;
  while (i < n) {
    const uint8_t b = byte(i);
    // A pair of equal bytes stays in the literals; only three or more start a repeat group, which
    // costs two bytes.
    if (i + 2 < n && byte(i + 1) == b && byte(i + 2) == b) {
      // The open literal group is closed before the repeat begins, because the reader comes from
      // the back and expects each count right behind its own bytes.
      if (pending > 0 && !put(uint8_t(pending - 1))) return -1;
      pending = 0;
      int64_t r = 3;
      while (i + r < n && r < 130 && byte(i + r) == b) ++r;
      if (!put(b) || !put(uint8_t(128 + r - 3))) return -1;
      i += r;
      continue;
    }
    if (!put(b)) return -1;
    ++i;
    if (++pending == 128) {
      if (!put(127)) return -1;
      pending = 0;
    }
  }
  if (pending > 0 && !put(uint8_t(pending - 1))) return -1;
  return length < n ? length : -1;
}

// Walks the code backwards from its end over n mask bytes; with apply set, XORs it into them.
// False when a group reaches beyond the data or the mask, or the code does not cover the mask.
bool decode(const uint8_t* data, int64_t length, uint8_t* mask, int64_t n, bool apply) {
  // j is the end of the code not yet read and pos the start of the mask bytes already covered;
  // both only move down. Count byte 129 stands for 129 - 125 = 4 equal bytes, count byte 2 for 3
  // literals.
  int64_t j = length, pos = n;
  while (j > 0) {
    const uint8_t c = data[--j];
    if (c >= 128) {
      const int64_t r = int64_t(c) - 125;
      if (j < 1 || pos < r) return false;
      const uint8_t b = data[--j];
      pos -= r;
      if (apply)
        for (int64_t k = 0; k < r; ++k) mask[pos + k] ^= b;
    } else {
      const int64_t l = int64_t(c) + 1;
      if (j < l || pos < l) return false;
      j -= l;
      pos -= l;
      if (apply)
        for (int64_t k = 0; k < l; ++k) mask[pos + k] ^= data[j + k];
    }
  }
  return pos == 0;
}

// With base key 100 and offset 2 the key is 115; with no base key it is 6.
uint32_t mask_key(const SceneRecord* scene, const StoredMask* stored) {
  const uint32_t base = scene->undo.base_key;
  return base != 0 ? base + 13 + uint32_t(stored->key_offset) : 4 + uint32_t(stored->key_offset);
}

UndoRecord* record_at(MemHandle handle) { return static_cast<UndoRecord*>(mem4_translate(handle)); }

void record_release(MemHandle handle, UndoRecord* record) {
  // The swap number is kept in the record itself, so it is read before the record's memory goes.
  const uint32_t number = record->swap_number;
  mem4_free(handle);
  temp_file_id_free(number, 1);
}

}  // namespace

int64_t byte_run_encode(const uint8_t* bytes, int64_t n, uint8_t* out) {
  return encode([bytes](int64_t i) { return bytes[i]; }, n, out);
}

Status byte_run_xor(const uint8_t* data, int64_t length, uint8_t* mask, int64_t n) {
  if (length < 0 || n < 0) return STATUS_DAMAGED;
  // The encoder never answers a code as long as its input, so equal lengths can only mean whole
  // data.
  if (length == n) {
    for (int64_t i = 0; i < n; ++i) mask[i] ^= data[i];
    return STATUS_OK;
  }
  // A dry run checks every group before the first byte changes; damage found halfway would
  // otherwise leave a partly changed mask.
  if (!decode(data, length, mask, n, false)) return STATUS_DAMAGED;
  decode(data, length, mask, n, true);
  return STATUS_OK;
}

Status bitmask_store(Bitmask* mask, const uint32_t* other, StoredMask* stored, SceneRecord* scene,
                     const uint32_t* word_record, uint32_t mode) {
  if (!stored || !scene) return STATUS_OK;
  if (mask) {
    stored->size = mask->size;
    stored->row_stride = mask->row_stride;
  }
  const auto* m = mask && mask->buffer ? reinterpret_cast<const uint8_t*>(mask->buffer) : nullptr;
  const auto* o = reinterpret_cast<const uint8_t*>(other);
  const int64_t n = m ? mask->size : 0;
  // Keeps the bits set in other but clear in the mask. For mask 0100 and other 0110 that is 0010,
  // and XORing it into the same mask gives 0110.
  auto other_byte = [m, o](int64_t i) { return uint8_t(~m[i] & o[i]); };
  auto mask_byte = [m](int64_t i) { return m[i]; };

  uint32_t values[5] = {mask ? uint32_t(mask->row_stride) : 0, uint32_t(n), 0, 0, 0};
  int64_t length = 0;
  int32_t words = 0;
  switch (mode) {
    case kMaskStoreFree:
    case kMaskStoreInvert:
      break;
    case kMaskStoreWords:
      if (!word_record) return STATUS_OK;
      // The count is read from the caller's record but never leads past its 15 words.
      words = std::clamp<int32_t>(int32_t(word_record[0]), 0, kWordCountMax);
      std::memcpy(values, word_record + 1, sizeof values);
      // Words 1 to 5 travel in the record's values and the rest as data: a count of 14 leaves 4 *
      // 14 - 20 = 36 bytes, a count of 5 or less leaves none.
      length = words >= kWordDataFirst ? 4 * int64_t(words) - 20 : 0;
      break;
    case kMaskStoreOtherCode:
      if (!m || !o) return STATUS_OK;
      length = encode(other_byte, n, nullptr);
      // Load picks decoding or plain copying by the filed mode, so mode and length have to change
      // together.
      if (length < 0) mode = kMaskStoreOtherWhole, length = n;
      break;
    case kMaskStoreMaskCode:
      if (!m) return STATUS_OK;
      length = encode(mask_byte, n, nullptr);
      if (length < 0) mode = kMaskStoreMaskWhole, length = n;
      break;
    default:
      log_error("bitmask store: unknown mode");
      return STATUS_OK;
  }
  // The base key must be set before mask_key runs, since the key is formed differently without one
  // and load would then search for another key.
  if (scene->undo.base_key == 0) scene->undo.base_key = undo_key_next(scene);
  const uint32_t key = mask_key(scene, stored);
  uint32_t cap = 0;
  int64_t limit = -1;
  undo_picture_cap(&cap, &limit);
  uint32_t swap = 0;
  // The record's 32-bit size includes its head, so data too long for that sum is handled like a
  // refusal by the journal.
  auto* data = length <= 0xFFFFFFFFll - kUndoHeadSize
                   ? static_cast<uint8_t*>(undo_record(scene, key, values[0], values[1], values[2], values[3],
                                                       values[4], mode, uint32_t(length), cap, limit, &swap))
                   : nullptr;
  if (!data) {
    log_error("bitmask store: the undo journal refused the record; the mask's undo is lost");
    undo_select_key(scene, key);
    return STATUS_NO_MEMORY;
  }
  switch (mode) {
    // This pass repeats the measured one over the same bytes, so it fills just the length that was
    // requested.
    case kMaskStoreOtherCode: encode(other_byte, n, data); break;
    case kMaskStoreMaskCode: encode(mask_byte, n, data); break;
    case kMaskStoreOtherWhole: std::memcpy(data, o, size_t(n)); break;
    case kMaskStoreMaskWhole: std::memcpy(data, m, size_t(n)); break;
    case kMaskStoreWords:
      if (length > 0) std::memcpy(data, word_record + kWordDataFirst, size_t(length));
      break;
    default: break;
  }
  if (undo_swap_write(data, swap) != STATUS_OK) {
    log_error("bitmask store: the undo swap file could not be written; the mask's undo is lost");
    undo_swap_discard(data);
    undo_select_key(scene, key);
    return STATUS_IO;
  }
  return STATUS_OK;
}

Status bitmask_load(Bitmask* mask, StoredMask* stored, SceneRecord* scene, uint32_t* word_record,
                    int32_t width, int32_t height) {
  if (!scene) return STATUS_DENIED;
  if (!stored) return STATUS_REFUSED;
  UndoJournal* journal = &scene->undo;
  const uint32_t key = mask_key(scene, stored);
  // link points at the handle naming the current record, the journal's first or a predecessor's
  // next, so unlinking the first record needs no special case.
  MemHandle* link = &journal->first;
  UndoRecord* record = nullptr;
  while (*link) {
    record = record_at(*link);
    if (!record) return STATUS_REFUSED;
    if (record->key == key) break;
    link = &record->next;
  }
  if (!*link) return STATUS_REFUSED;
  const MemHandle handle = *link;
  *link = record->next;
  // The sum is unsigned; taking off no more than it holds keeps it from wrapping.
  journal->bytes -= std::min(journal->bytes, record->size);

  const uint32_t mode = record->step;
  const int64_t length = int64_t(record->size) - kUndoHeadSize;
  // The caller cannot receive the words, so the record goes back to its old place in the chain and
  // its bytes are counted again.
  if (mode == kMaskStoreWords && !word_record) {
    record->next = *link;
    *link = handle;
    journal->bytes += record->size;
    return STATUS_REFUSED;
  }
  uint8_t* swapped = nullptr;
  auto payload = [&]() -> const uint8_t* {
    if (!record->swap_number) return undo_record_data(record);
    swapped = undo_swap_read(record);
    return swapped ? swapped + 4 : nullptr;
  };
  Status status = STATUS_OK;
  if (mode == kMaskStoreWords) {
    const uint8_t* data = length > 0 ? payload() : nullptr;
    // The count is rebuilt from the data length, not remembered: 36 data bytes give 14, and no
    // data gives 5 even if a smaller count was filed.
    const int32_t c = std::min<int32_t>(int32_t(5 + std::max<int64_t>(length, 0) / 4), kWordCountMax);
    word_record[0] = uint32_t(c);
    std::memcpy(word_record + 1, record->values, sizeof record->values);
    const int32_t data_words = c - 5;
    if (data_words > 0 && data) {
      std::memcpy(word_record + kWordDataFirst, data, size_t(data_words) * 4);
      status = STATUS_CONTINUE;
    } else {
      status = data_words > 0 ? STATUS_NO_MEMORY : STATUS_CONTINUE;
    }
  } else if (mode >= kMaskStoreFree && mode <= kMaskStoreMaskWhole) {
    // Rows are padded to whole 32-bit words: a width of 33 gives a stride of 8 bytes.
    const int64_t stride = 4 * ((int64_t(std::max(width, 0)) + 31) / 32);
    const int64_t size = stride * std::max(height, 0);
    // All sizes are compared before the mask is touched. A mask without a buffer passes, as it can
    // be allocated below.
    const bool fits = record->values[0] == stride && record->values[1] == size &&
                      (!mask->buffer || (mask->row_stride == stride && mask->size == size));
    if (!fits) {
      status = STATUS_DAMAGED;
    } else if (mode == kMaskStoreFree) {
      bitmask_free(mask);
    } else if (mode == kMaskStoreInvert) {
      bitmask_invert(mask);
    } else if (!mask->buffer && bitmask_alloc(mask, width, height) != STATUS_OK) {
      status = STATUS_NO_MEMORY;
    } else {
      const uint8_t* data = length > 0 ? payload() : record->swap_number ? nullptr : undo_record_data(record);
      auto* bytes = reinterpret_cast<uint8_t*>(mask->buffer);
      const bool whole = mode == kMaskStoreOtherWhole || mode == kMaskStoreMaskWhole;
      if (!data && length > 0) {
        status = STATUS_NO_MEMORY;
      } else if (whole) {
        if (length != size) {
          status = STATUS_DAMAGED;
        } else if (size > 0) {
          std::memcpy(bytes, data, size_t(size));
        }
      } else if (!decode(data, length, bytes, size, false)) {
        status = STATUS_DAMAGED;
      } else {
        decode(data, length, bytes, size, true);
      }
    }
  } else {
    status = STATUS_DAMAGED;
  }
  // data may point into this buffer, so it is freed only after the mask or the words have been
  // written.
  std::free(swapped);
  if (status == STATUS_NO_MEMORY || status == STATUS_DAMAGED) {
    log_error(status == STATUS_DAMAGED ? "bitmask load: the record is damaged or does not fit the mask"
                                       : "bitmask load: the record's data could not be had");
    undo_select_key(scene, key);
  }
  // From here the record is used up whether or not it could be applied.
  record_release(handle, record);
  return status;
}
