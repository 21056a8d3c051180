// Picture swap: a picture object nobody uses can keep its full data in a temporary swap file
// and only a reduced proxy in memory. Every user of the full data takes a use first
// (picture_swap_in: the first use reads the data back) and drops it afterwards
// (picture_release: the last use lets the data go again, or writes it out anew when it
// changed). Three words of the object's slot hold the state: the kept chain (the proxy set
// aside while the full data is back), the use word and the swap file's temporary number.
// Every failure leaves a usable picture: a failed read keeps the proxy, a failed write keeps
// the full data in memory.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"
#include "scene/object_store.h"

struct SceneRecord;
struct ColumnEntry;

// The slot's swap words.
constexpr int kSwapKeptChain = 0;
constexpr int kSwapUseWord = 1;
constexpr int kSwapFileNumber = 2;
// Bits of the use word.
constexpr uint32_t kSwapUseCount = 0x3FFFFFFF;
constexpr uint32_t kSwapHeaderFromProxy = 0x40000000;  // read-back 'H' takes the proxy's header
constexpr uint32_t kSwapReleasePending = 0x80000000;   // the full data changed

// The proxy header: at least 164 data bytes, bit 0x40 of byte 6 set, the full picture's width
// and height (big-endian 16-bit) at bytes 160-163.
constexpr uint32_t kProxyHeaderSize = 164;
constexpr uint8_t kHeaderIsProxy = 0x40;
constexpr uint8_t kHeaderLong = 0x20;  // the header's 160 bytes are in use
constexpr uint8_t kHeaderPegs = 0x80;  // a peg line follows in bytes 8-23
// Flag bits of an 'F' record: decoded once with damage checks, and found damaged.
constexpr uint8_t kPictureChecked = 0x80;
constexpr uint8_t kPictureDamaged = 0x08;

// The size of the full picture a stored 'H' header of `size` data bytes describes: the size kept
// at bytes 160-163 for a reduced proxy, else the header's own width and height. False when the
// header is too short to hold a size.
bool picture_header_full_size(const uint8_t* header, uint32_t size, uint32_t* width, uint32_t* height);

// Takes a use; 0, or the status of a failed read back of the full data (the use is taken and
// the reduced proxy stays in its place).
Status picture_swap_in(SceneRecord* scene, ObjectId id);
void picture_release(SceneRecord* scene, ObjectId id, int pending);
// Swaps the picture out now when nobody uses it, else marks the release pending.
void picture_unload(SceneRecord* scene, ObjectId id);
void picture_swap_out_slot(ObjectSlot* slot);
// The chain to draw quickly from: the kept proxy while the full picture is in use (and not
// changed), else the object's own chain.
MemHandle picture_proxy_chain(SceneRecord* scene, AttributeRecord* head);
// 0 with the proxy chain in *proxy; 9 when no proxy is needed or possible (not a picture, no
// swapping configured, small enough); 1004 without a header; 1000 without memory.
Status picture_reduce_proxy(AttributeRecord* head, MemHandle* proxy);
// Writes the chain's records to the swap file of the number: 0, or 1008 when the file cannot be
// made or a write fails (the file's former content then stays).
Status picture_swap_out(MemHandle first, uint32_t number);
// Reads a swap file's records into a new chain (link words 0): 0, or 1008 when the file cannot
// be read completely, 1004 when a record's length is impossible, 1000 without memory; on
// failure nothing is left allocated.
Status picture_swap_read(uint32_t number, MemHandle* chain);
// Gives up the object's swap file and its kept proxy (the object goes or is emptied).
void object_swap_release(SceneRecord* scene, ObjectSlot* slot);

// Copies the objects the cell clipboard of another scene refers to into the target scene's
// container (0 = the root), so that the cells can be pasted there; a level's code table, when
// given, translates cells in its remap range. 0; with copy 0, 41487 when there is an object to
// copy; 14 when an object cannot be made.
Status clipboard_objects_copy(SceneRecord* target, ObjectId container, ColumnEntry* level,
                              int copy);
