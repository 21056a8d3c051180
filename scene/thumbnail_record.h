// A scene entry's thumbnails: one record per x-sheet in the entry's settings chain, each a
// header word (a mark, the size and the count of stored picture words) and the x-sheet's small
// picture in the stored picture form. The size of a thumbnail from a field aspect, the header
// word, its check against the record's length, and the picture read back from a record.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct SceneEntry;
struct EntrySettingsBlock;

// The stored size of a thumbnail for a field aspect (width / (width + height) as a 16-bit
// fraction): 64 pixels on the long side; it is rendered at twice that size.
void thumbnail_size(uint32_t aspect, int32_t* width, int32_t* height);

constexpr uint32_t kThumbnailHeaderMark = 0x80000;
constexpr uint32_t kThumbnailPortrait = 0x40000;
constexpr uint32_t kThumbnailMaxWords = 4096;
constexpr int32_t kThumbnailSide = 64;
// The header word of a record of `words` picture words (1 to 4096) at the size.
uint32_t thumbnail_header(int32_t width, int32_t height, uint32_t words);
// The picture words of a stored record (header word first) of `bytes` bytes, or 0 when its
// header is not a thumbnail's or counts more words than the record holds.
uint32_t thumbnail_record_words(const uint32_t* record, uint32_t bytes);
// The picture size a header word gives; false when the word is no thumbnail header.
bool thumbnail_header_size(uint32_t header, int32_t* width, int32_t* height);

// The record of the entry's x-sheet at a position (0 the first), or none when the entry keeps
// no thumbnails or the chain is shorter.
const EntrySettingsBlock* thumbnail_record_at(const SceneEntry* entry, uint32_t position);
// Decodes a record's picture, scaled down to at most max_height rows when it is higher, into
// destination (room for kThumbnailSide x kThumbnailSide words) as a run-coded picture of
// *width x *height. 1004 for a record without a picture or with damaged data.
Status thumbnail_record_decode(const EntrySettingsBlock* record, int32_t max_height, uint32_t* destination,
                               int32_t* width, int32_t* height);
