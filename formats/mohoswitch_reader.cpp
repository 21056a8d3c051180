// The MohoSwitch handler 'MOSW': reads a file into text markers on a silent sound item, and
// writes the file from the markers of one sound item.
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "formats/mohoswitch.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/text_string.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"

namespace {

constexpr uint32_t kDefaultFrameRate = 6400;
constexpr uint32_t kReadRate = 11025;
constexpr uint32_t kSilentBlock = 1000;
constexpr uint32_t kRefillBelow = 150;
// The silent sound of a file is held in memory: its length must fit the header's 32 bits.
constexpr uint32_t kMohoSampleLimit = UINT32_MAX;

// The frame rate of the transfer's target: a load is given the x-sheet the item goes into, a
// save the level the item is saved from.
uint32_t target_frame_rate(const FileTransfer* t, bool reading) {
  XsheetRecord* xsheet = nullptr;
  if (reading) {
    xsheet = static_cast<XsheetRecord*>(t->context);
  } else if (auto* level = static_cast<ColumnEntry*>(t->context)) {
    xsheet = level->xsheet;
  }
  const uint32_t rate = xsheet ? xsheet_frame_rate(xsheet) : 0;
  return rate ? rate : kDefaultFrameRate;
}

// Sample position of the centre of a frame at 11025 Hz.
uint32_t frame_centre(const MohoSwitchState* s, int64_t index) {
  return uint32_t((double(index) + 0.5) * kReadRate * 256 / s->frame_rate);
}

// Moves the unread bytes to the front and reads more; false on a read error.
bool refill(MohoSwitchState* s) {
  std::memmove(s->buffer, s->buffer + s->read, s->filled - s->read);
  s->filled -= s->read;
  s->read = 0;
  while (!s->at_end && s->filled < kMohoLineBuffer) {
    const ssize_t n = ::read(s->fd, s->buffer + s->filled, kMohoLineBuffer - s->filled);
    if (n < 0) return false;
    if (n == 0) s->at_end = true;
    s->filled += uint32_t(n);
  }
  return true;
}

// Skips the head line: 0 when its end was found, 1004 when the file ends first or the line
// runs beyond the limit, 1008 on a read error.
Status head_skip(MohoSwitchState* s) {
  uint32_t seen = 0;
  for (;;) {
    if (s->read == s->filled) {
      if (s->at_end) return STATUS_DAMAGED;
      if (!refill(s)) return STATUS_IO;
      continue;
    }
    const char c = s->buffer[s->read++];
    if (c == '\r' || c == '\n') return STATUS_OK;
    if (++seen >= kMohoHeadLimit) return STATUS_DAMAGED;
  }
}

// The next line of the buffer, its end made a NUL; null when the file is used up or a read
// failed (at_end tells which). A line longer than the buffer is cut.
char* line_next(MohoSwitchState* s) {
  if (s->filled - s->read < kRefillBelow && !s->at_end && !refill(s)) return nullptr;
  uint32_t left = 0, length = 0;
  for (;;) {
    left = s->filled - s->read;
    if (left == 0) return nullptr;
    const char* line = s->buffer + s->read;
    length = 0;
    while (length < left && line[length] != '\n' && line[length] != '\r') ++length;
    if (length < left || s->at_end || (s->read == 0 && s->filled == kMohoLineBuffer)) break;
    if (!refill(s)) return nullptr;
  }
  char* line = s->buffer + s->read;
  if (length == kMohoLineBuffer) --length;
  s->read += length < left ? length + 1 : length;
  line[length] = 0;
  return line;
}

bool marker_put(MohoSwitchState* s, int64_t index, const char* text) {
  return sound_marker_set(s->item, nullptr, nullptr, frame_centre(s, index), text, 0) != nullptr;
}

// One line: "number text". false when the line is malformed or does not advance.
enum class LineResult { kUsed, kPassed, kStop, kFailed };

LineResult line_use(MohoSwitchState* s, const char* line) {
  if (!line[0]) return LineResult::kPassed;
  int64_t number = 0;
  const char* p = line;
  while (*p >= '0' && *p <= '9' && number <= INT32_MAX) number = number * 10 + (*p++ - '0');
  if (p == line || *p != ' ' || number <= 0 || number > INT32_MAX) return LineResult::kStop;
  const int64_t index = number - 1;
  if (index <= s->last_index) return LineResult::kStop;
  if (double(index + 1) * kReadRate * 256 / s->frame_rate > double(kMohoSampleLimit)) {
    return LineResult::kStop;
  }
  s->last_index += 1;
  if (index > s->last_index) {
    if (s->previous[0] && index - s->last_index <= 100) {
      for (int64_t f = s->last_index; f < index; ++f) {
        if (!marker_put(s, f, s->previous)) return LineResult::kFailed;
      }
    }
    s->last_index = index;
  }
  char text[kMohoTextMax + 1];
  text_unescape(p + 1, text, sizeof text, nullptr);
  text[kMohoTextMax] = 0;
  // "_" marks a frame whose text became empty: no marker, and nothing to carry on.
  if (std::strcmp(text, "_") == 0) text[0] = 0;
  std::memcpy(s->previous, text, sizeof text);
  if (text[0] && !marker_put(s, index, text)) return LineResult::kFailed;
  return LineResult::kUsed;
}

// The 'H' record and silent blocks of the frames read.
Status silent_sound_finish(MohoSwitchState* s) {
  const double length = double(s->last_index + 1) * kReadRate * 256 / s->frame_rate;
  if (length > double(kMohoSampleLimit)) return STATUS_DAMAGED;
  const auto samples = uint32_t(length);
  AttributeRecord* header = attribute_add(&s->item->next, kSoundHeaderSize);
  if (!header) return STATUS_NO_MEMORY;
  header->tag = kSoundHeaderTag;
  uint8_t* d = attribute_data(header);
  std::memset(d, 0, kSoundHeaderSize);
  be32_write(d, kReadRate);
  be32_write(d + 4, kReadRate);
  be32_write(d + 8, samples);
  d[12] = 8;
  d[13] = kCodingXorDelta;
  MemHandle* link = &s->item->next;
  while (AttributeRecord* record = attribute_record(*link)) link = &record->next;
  static const int64_t kSilence[kSilentBlock] = {};
  for (uint32_t done = 0; done < samples;) {
    const uint32_t n = samples - done < kSilentBlock ? samples - done : kSilentBlock;
    const uint64_t size = 4 + sound_encoded_size(n, 8, kCodingXorDelta);
    AttributeRecord* block = attribute_add(link, uint32_t(size));
    if (!block) return STATUS_NO_MEMORY;
    block->tag = kSoundXorBlockTag;
    be32_write(attribute_data(block), n);
    sound_samples_encode(kSilence, attribute_data(block) + 4, n, 8, kCodingXorDelta);
    link = &block->next;
    done += n;
  }
  return STATUS_OK;
}

Status read_step(FileTransfer* t, MohoSwitchState* s) {
  if (!(s->flags & kMohoHeadDone)) {
    if (Status status = head_skip(s); status != STATUS_OK) return status;
    s->item->tag = kSoundKind;
    s->flags |= kMohoHeadDone;
    t->progress = 0;
    return STATUS_CONTINUE;
  }
  for (int i = 0; i < kMohoLinesPerStep; ++i) {
    const char* line = line_next(s);
    if (!line) {
      if (!s->at_end) return STATUS_IO;
      if (Status status = silent_sound_finish(s); status != STATUS_OK) return status;
      t->progress = 255;
      return STATUS_OK;
    }
    switch (line_use(s, line)) {
      case LineResult::kFailed: return STATUS_DENIED;
      case LineResult::kStop:
        t->progress += (255 - t->progress) / 16;
        return STATUS_CONTINUE;
      default: break;
    }
  }
  return STATUS_CONTINUE;
}

Status write_step(FileTransfer* t, MohoSwitchState* s) {
  if (!(s->flags & kMohoHeadDone)) {
    if (fd_write_all(s->fd, kMohoHead, sizeof kMohoHead - 1) != STATUS_OK) return STATUS_IO;
    s->flags |= kMohoHeadDone;
    t->progress = 0;
    return STATUS_CONTINUE;
  }
  const uint32_t left = s->frame_count - s->written;
  const uint32_t n = left < kMohoSlots ? left : kMohoSlots;
  mohoswitch_slots_clear(s, n);
  mohoswitch_markers_collect(s, s->item, 0, 0, s->written, n);
  if (mohoswitch_lines_emit(s, s->written, n) != STATUS_OK) return STATUS_IO;
  s->written += n;
  t->progress = timeline_progress(s->written, s->frame_count);
  if (s->written < s->frame_count) return STATUS_CONTINUE;
  if (fd_write_all(s->fd, "\n", 1) != STATUS_OK) return STATUS_IO;
  t->progress = 255;
  return STATUS_OK;
}

}  // namespace

const FileHandler kMoswHandler = {mohoswitch_create, mohoswitch_destroy, mohoswitch_probe,
                                  mohoswitch_read, nullptr, make_tag("MOSW"), kMoswCapabilities,
                                  "dat", nullptr, nullptr};

int32_t mohoswitch_probe(FileTransfer* transfer) {
  if (!transfer) return 988;
  return std::memcmp(transfer->head, "MohoSwitch", 10) == 0 ? 1000 : 0;
}

Status mohoswitch_create(FileTransfer* t) {
  t->state = nullptr;
  if (!(t->flags & (kFileLevelItem | kFileSound))) return STATUS_DENIED;
  auto* item = static_cast<AttributeRecord*>(t->object);
  if (!item) return STATUS_DENIED;
  const bool reading = !(t->flags & kFileWrites);
  if (reading ? item->tag != kSoundKind && item->tag != 0 : item->tag != kSoundKind) {
    return STATUS_DENIED;
  }
  SoundHeader header{};
  if (!reading) {
    if (!attribute_find_simple(item->next, kSoundHeaderTag, 0, nullptr)) return STATUS_DENIED;
    header = sound_header_read(item->next);
    if (header.rate == 0) return STATUS_DENIED;
  }
  auto* s = static_cast<MohoSwitchState*>(std::calloc(1, sizeof(MohoSwitchState)));
  if (!s) return STATUS_NO_MEMORY;
  s->fd = t->file;
  s->item = item;
  s->frame_rate = target_frame_rate(t, reading);
  s->last_length = 127;
  s->last_index = -1;
  if (reading) {
    // The generic load has read the file's first 12 bytes into the head: they come first.
    s->flags = kMohoReading;
    std::memcpy(s->buffer, t->head, sizeof t->head);
    s->filled = sizeof t->head;
  } else {
    const double frames = double(s->frame_rate) * header.length / (double(header.rate) * 256) + 0.9;
    s->frame_count = frames >= 1 && frames < double(UINT32_MAX) ? uint32_t(frames) : 1;
  }
  t->state = s;
  return STATUS_OK;
}

Status mohoswitch_read(FileTransfer* t) {
  auto* s = static_cast<MohoSwitchState*>(t->state);
  if (!s) return STATUS_FAILED;
  return s->flags & kMohoReading ? read_step(t, s) : write_step(t, s);
}

Status mohoswitch_destroy(FileTransfer* t) {
  std::free(t->state);
  t->state = nullptr;
  return STATUS_OK;
}
