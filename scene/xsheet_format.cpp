// The x-sheet's playback format: reading it with the movie's values and the defaults behind it,
// and storing it in the x-sheet's ('A', 6) attribute.
#include "scene/xsheet_format.h"

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"

namespace {
constexpr uint8_t kTag = 'A';
constexpr uint8_t kSubtag = 6;
// Sixteen bytes hold the first four words, up to the speed; the two interval words need the full
// 24.
constexpr uint32_t kShortest = 16;  // shorter records count as absent
constexpr uint32_t kFull = 24;
constexpr int kValues = 6;

// The x-sheet's format record of at least 16 bytes, or null.
AttributeRecord* format_record(XsheetRecord* xsheet, AttributeRecord** predecessor) {
  void* data = attribute_find_simple(xsheet->attributes, kTag, kSubtag, predecessor);
  if (!data || attribute_header(data)->size < kShortest) return nullptr;
  return attribute_header(data);
}

MovieRecord* movie_of(XsheetRecord* xsheet) {
  return xsheet->scene ? xsheet->scene->movie : nullptr;
}

// An x-sheet that belongs to no scene changes silently.
void tell(XsheetRecord* xsheet, int32_t number) {
  if (xsheet->scene) scene_notify(xsheet->scene, number, xsheet, kTag, kSubtag);
}

// Lets the six fields be handled as an array, where index i belongs to byte 4 * i of the record.
// The fields must therefore stay in the record's word order; the assertion below checks the total
// size, not the order.
const uint32_t* values_of(const FrameFormat* format) {
  return reinterpret_cast<const uint32_t*>(format);
}
static_assert(sizeof(FrameFormat) == kValues * sizeof(uint32_t));
}  // namespace

uint32_t xsheet_frame_rate(XsheetRecord* xsheet) {
  if (AttributeRecord* record = format_record(xsheet, nullptr)) {
    // The speed is the fourth word, so even the shortest accepted record holds it.
    uint32_t speed = be32_read(attribute_data(record) + 12);
    if (speed) return speed;
  }
  if (MovieRecord* movie = movie_of(xsheet)) return movie->frame_rate;
  return kDefaultFrameRate;
}

// Fills the format with the movie's values or the defaults first, then lays the x-sheet's own
// words over them. The answer tells which words the x-sheet gave, and is 0 when it has no usable
// record.
int32_t xsheet_format_get(XsheetRecord* xsheet, FrameFormat* format) {
  if (MovieRecord* movie = movie_of(xsheet)) {
    *format = {uint32_t(movie->width), uint32_t(movie->height), movie->aspect, movie->frame_rate, 0,
               0};
  } else {
    *format = {kDefaultFrameWidth, kDefaultFrameHeight, kDefaultFrameAspect, kDefaultFrameRate,
               0, 0};
  }
  AttributeRecord* record = format_record(xsheet, nullptr);
  if (!record) return 0;
  const uint8_t* data = attribute_data(record);
  int32_t given = 0;
  auto take = [&](uint32_t* field, uint32_t offset, int32_t bit) {
    uint32_t value = be32_read(data + offset);
    // A zero word means not given: the value behind it stays and its bit is not set.
    if (value == 0) return;
    *field = value;
    given |= bit;
  };
  take(&format->width, 0, kFormatWidth);
  take(&format->height, 4, kFormatHeight);
  take(&format->aspect, 8, kFormatAspect);
  take(&format->speed, 12, kFormatSpeed);
  // A record of 16 to 23 bytes supplies the first four values, and both interval values stay 0.
  if (record->size >= kFull) {
    take(&format->interval_first, 16, kFormatIntervalFirst);
    take(&format->interval_second, 20, kFormatIntervalSecond);
  }
  // The high bits mark that a record exists, so even one with only zero words answers -128 and not
  // 0.
  return int32_t(0xFFFFFF80u | uint32_t(given));
}

Status xsheet_format_set(XsheetRecord* xsheet, const FrameFormat* format) {
  const uint32_t* values = values_of(format);
  bool any = false;
  // Six zeros say nothing beyond the defaults, so such a format is stored as no attribute at all.
  for (int i = 0; i < kValues; ++i) any = any || values[i] != 0;
  AttributeRecord* predecessor = nullptr;
  // Unlike format_record, this search also finds records that are too short, so that they can be
  // removed or replaced.
  void* found = attribute_find_simple(xsheet->attributes, kTag, kSubtag, &predecessor);
  AttributeRecord* old = found ? attribute_header(found) : nullptr;
  if (!any) {
    if (!old) return STATUS_OK;
    attribute_remove(&xsheet->attributes, old, predecessor);
    tell(xsheet, kNotifyXsheetAttribute + kNotifyRemoved);
    return STATUS_OK;
  }
  // A full record is rewritten in place, and listeners are told only if at least one word differs.
  if (old && old->size >= kFull) {
    uint8_t* data = attribute_data(old);
    bool changed = false;
    for (int i = 0; i < kValues; ++i) {
      if (be32_read(data + 4 * i) == values[i]) continue;
      be32_write(data + 4 * i, values[i]);
      changed = true;
    }
    if (changed) tell(xsheet, kNotifyXsheetAttribute);
    return STATUS_OK;
  }
  // A new record goes in front before a shorter one is taken out, so that a failed allocation
  // leaves the x-sheet as it was.
  auto* data = static_cast<uint8_t*>(xsheet_attribute_add(xsheet, kFull, kTag, kSubtag));
  if (!data) return STATUS_NO_MEMORY;
  for (int i = 0; i < kValues; ++i) be32_write(data + 4 * i, values[i]);
  if (old) {
    // No predecessor means the old record was first in the chain; the new record now stands before
    // it and takes that role.
    attribute_remove(&xsheet->attributes, old, predecessor ? predecessor : attribute_header(data));
    // A replacement is told as a removal followed by a change, and both notices go out after the
    // chain is in its final state.
    tell(xsheet, kNotifyXsheetAttribute + kNotifyRemoved);
  }
  tell(xsheet, kNotifyXsheetAttribute);
  return STATUS_OK;
}
