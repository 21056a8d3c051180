// Undoable selection and protection masks: bitmask_store files, before a mask changes, what is
// needed to get it back as a record of the scene's undo journal; bitmask_load takes the newest
// record under the mask's key out again and applies it. Mask bytes go in a byte-run code (or
// whole when the code is not shorter); a mask that was only freed or inverted is filed with no
// data. The pair also files a small record of up to 15 words for picture editing.
//
// Byte-run code, written front to back and read back to front: literal groups of 1 to 128 bytes
// followed by the count byte L - 1 (0 to 127); repeat groups of the byte B followed by the count
// byte 128 + (R - 3) for R = 3 to 130 equal bytes.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/bitmask.h"

struct SceneRecord;

// Modes: the journal record's step.
constexpr uint32_t kMaskStoreFree = 1280;        // load frees the mask
constexpr uint32_t kMaskStoreInvert = 1281;      // load inverts every word
constexpr uint32_t kMaskStoreOtherCode = 1282;   // code of (NOT mask) AND other, XORed on load
constexpr uint32_t kMaskStoreMaskCode = 1283;    // code of the mask, XORed on load
constexpr uint32_t kMaskStoreOtherWhole = 1284;  // the other mask whole (chosen for 1282)
constexpr uint32_t kMaskStoreMaskWhole = 1285;   // the mask whole (chosen for 1283)
constexpr uint32_t kMaskStoreWords = 1286;       // a word record: count, five values, data
constexpr int32_t kMaskWordRecordWords = 15;

// Files one journal record for the mask (other: a buffer of the mask's size, mode 1282 only;
// word_record: 15 words, mode 1286 only). 0 when filed or when there was nothing to file
// (no stored-mask record, no scene, a buffer the mode needs is missing); 1000 when the journal
// could not take the record (the key's records are dropped); 1008 when the record's swap file
// could not be written (the key's records are dropped). Failures are logged.
Status bitmask_store(Bitmask* mask, const uint32_t* other, StoredMask* stored, SceneRecord* scene,
                     const uint32_t* word_record, uint32_t mode);
// Takes the newest record under the mask's key out of the journal and applies it: 0 for a mask
// record, 102 for a word record (written to word_record), 14 without a scene, 9 when no record
// is filed (or a word record finds no word_record; it then stays filed), 1004 for a record that
// does not fit a width x height mask or is damaged, 1000 when the mask or the swapped data
// cannot be had. On 1000 and 1004 the key's records are dropped.
Status bitmask_load(Bitmask* mask, StoredMask* stored, SceneRecord* scene, uint32_t* word_record,
                    int32_t width, int32_t height);

// The byte-run code of n bytes into out (room for n bytes): the code's length, or -1 when the
// code would not be shorter than n.
int64_t byte_run_encode(const uint8_t* bytes, int64_t n, uint8_t* out);
// XORs undo data of n mask bytes into mask: the data whole when its length is n, else its
// byte-run code. 1004, leaving the mask untouched, when a group reaches beyond the data or the
// mask or the code does not cover the mask exactly.
Status byte_run_xor(const uint8_t* data, int64_t length, uint8_t* mask, int64_t n);
