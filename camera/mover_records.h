// Camera moves (movers) as the document stores them: a head record of kind letter 'M' whose
// subtag byte is the mover kind byte, followed by attributes 'M' 0 (the path: keys joined by
// lines, arcs and splines), 'M' 2 (one stored placement per frame, possibly in several records),
// 'M' 16 (the numbered keys of a direct mover) and 'M' 64 (the pan-and-scan range).
#pragma once
#include <cstdint>

#include "camera/similarity.h"
#include "foundation/status.h"
#include "scene/attribute_chain.h"

// Mover kind byte.
constexpr uint8_t kMoverKind3d = 0x01;
constexpr uint8_t kMoverKindDirect = 0x02;
constexpr uint8_t kMoverFormMask = 0x03;  // 0 path, 2 direct, 1 and 3 3D
constexpr uint8_t kMoverFieldMotion = 0x04;
constexpr uint8_t kMoverInterlaced = 0x20;
constexpr uint8_t kMoverPanScan = 0x40;
constexpr uint8_t kMoverApply3d = 0x80;

constexpr uint8_t kMoverPath = 0;
constexpr uint8_t kMoverKeyValues = 2;
constexpr uint8_t kMoverKeyList = 16;
constexpr uint8_t kMoverRamp = 64;

// A key record of the path.
constexpr uint32_t kKeySize = 20;
constexpr int kKeyX = 0, kKeyY = 4, kKeyAngle = 8, kKeyScale = 12;
constexpr int kKeySpeed = 16, kKeyAngleRate = 17, kKeyScaleRate = 18, kKeyFlags = 19;
constexpr int kArcRadius = 20;
constexpr int kSplineC1 = 20, kSplineC2 = 28;

// Flag byte of a segment's key.
constexpr uint8_t kSegmentKindMask = 0x03;
constexpr uint8_t kSegmentLine = 1, kSegmentArc = 2, kSegmentSpline = 3;
constexpr uint8_t kEaseMask = 0x0C;
constexpr uint8_t kEaseIn = 0x04, kEaseOut = 0x08, kEaseInOut = 0x0C;
constexpr uint8_t kArcLongWay = 0x10;
constexpr uint8_t kKeyMark = 0x20;
constexpr uint8_t kKeyAnchor = 0x40;
constexpr uint8_t kPathLast = 0x80;
// Flag byte of the head (key 0).
constexpr uint8_t kPathStatic = 0x80;
constexpr uint8_t kPathRelativeRotation = 0x40;
constexpr uint8_t kPathProportionalSize = 0x20;
constexpr uint8_t kPathProportionalSpeed = 0x10;

constexpr double kMinScale = 0.000001;
constexpr int kMaxKeys = 15;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// A mover's form: bits 0-1 of its kind byte.
inline uint8_t mover_form(const AttributeRecord* head) { return head->subtag & kMoverFormMask; }

// Record length of a segment by its flag byte (0 for kind 0), and the doubles of its block in
// the path cache; the cache's head block holds 27.
uint32_t segment_record_size(uint8_t flags);
uint32_t segment_cache_size(uint8_t flags);
constexpr uint32_t kPathCacheHead = 27;

// A checked path: its data and size and its number of segments (0 for a static head).
struct PathView {
  const uint8_t* data;
  uint32_t size;
  uint32_t segments;
  uint32_t cache_doubles;  // size of its path cache
};
// False when the item has no 'M' 0 or it is unusable: shorter than a head, a head alone that is
// not marked static, records that run past its size, a record of kind 0, or a last record
// without the end bit.
bool mover_path_view(const AttributeRecord* head, PathView* view);

// The data of attribute 'M' subtag of the chain after the item's head, or null; with link_out,
// the handle word that names the record.
uint8_t* mover_attribute(const AttributeRecord* head, uint8_t subtag, uint32_t* size_out,
                         MemHandle** link_out);

// Fills 15 key entries from 'M' 16 (missing ones kNoKey) and answers how many it holds.
uint32_t mover_keys_read(const AttributeRecord* head, uint32_t* keys);

// Entry n of the 'M' 2 table (chain order); past the end the last entry. False, with the
// identity, when there is no entry at all.
bool mover_key_value(const AttributeRecord* head, uint32_t n, Similarity* out);
// Pointer to the 16 stored bytes of entry n, the last entry past the end, or null.
uint8_t* mover_key_value_data(const AttributeRecord* head, uint32_t n);
// The same, with the handle word that names the entry's record and the entry's byte offset in it.
uint8_t* mover_key_value_locate(const AttributeRecord* head, uint32_t n, MemHandle** link_out,
                                uint32_t* offset_out);
// Entries in all 'M' 2 records.
uint32_t mover_key_value_count(const AttributeRecord* head);

// Builds a new record of the given size in place of the one *link names (or in front of *link
// when it names none to replace), copying min(old, new) bytes, so that a reader never sees a
// half-changed attribute. Answers the new data, or null (nothing changed) when memory is short.
uint8_t* attribute_replace(MemHandle* link, bool replace, uint8_t tag, uint8_t subtag,
                           uint32_t size);
// The same for a record that changes inside: the new record holds the old one's bytes before
// offset, insert zero bytes, then the old bytes from offset + remove on. Answers the new data
// (the inserted bytes at data + offset), or null (nothing changed) when memory is short.
uint8_t* record_splice(MemHandle* link, uint32_t offset, uint32_t remove, uint32_t insert);
