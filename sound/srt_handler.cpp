// Writing the SRT file of a sound item's text markers in one run call.
#include "sound/srt_handler.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/charmap.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"

namespace {

// No option bit of its own: the toggle reads as on when the low byte of the request's option word
// is 128 or more.
HandlerOptions g_options = [] {
  HandlerOptions options;
  handler_options_init(&options);
  return options;
}();

const FileHandler kSrtHandler = {
    srt_create, srt_destroy, srt_probe, srt_write, nullptr,
    make_tag("SRTF"), kSrtCapabilities, "srt", nullptr, &g_options,
};

Status refuse(const char* text) {
  log_error(text);
  return STATUS_DENIED;
}

// HH:MM:SS,mmm of a time in samples.
int time_text(char* out, size_t room, const SrtState* s, uint64_t samples) {
  // Needs a sample rate other than 0, which srt_write checks first. 66150 samples at 44100 Hz are
  // 1500 ms, printed as 00:00:01,500.
  const uint64_t ms = samples * 1000 / s->sample_rate;
  return std::snprintf(out, room, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ",%03" PRIu64,
                       ms / 3600000, ms % 3600000 / 60000, ms % 60000 / 1000, ms % 1000);
}

// `spf` is samples per frame and may be fractional. At 1764 samples per frame, position 1763 is in
// frame 0 and 1764 in frame 1.
uint64_t frame_of(const SrtState* s, uint64_t position) {
  return uint64_t(std::floor(double(position) / s->spf));
}
// A frame's subtitle runs from a quarter frame before its start to a quarter frame before the
// next frame's start.
uint64_t frame_start(const SrtState* s, uint64_t frame) {
  // Frame 0 is kept at 0, as taking the quarter off would wrap the unsigned value. With 1764
  // samples per frame and a quarter of 441, frame 1 starts at 1323 and frame 2 at 3087.
  return frame == 0 ? 0 : uint64_t(std::trunc(double(frame) * s->spf)) - s->quarter;
}
// Equal to the next frame's start, so subtitles of neighbouring frames touch; marker_plain relies
// on this to join them.
uint64_t frame_end(const SrtState* s, uint64_t frame) { return frame_start(s, frame + 1); }

// The pending entry without frame numbers: at most one, plain or italic.
enum class Pending { kNone, kPlain, kItalic };
// Holds only kind and times; the text waits in the state's plain or italic slot.
struct Entry {
  Pending kind = Pending::kNone;
  uint64_t start = 0, end = 0;
};

Status write_pending(SrtState* s, Entry* p) {
  Status status = STATUS_OK;
  if (p->kind == Pending::kPlain) status = srt_write_entry(s, s->plain, nullptr, p->start, p->end, -1);
  if (p->kind == Pending::kItalic) status = srt_write_entry(s, nullptr, s->italic, p->start, p->end, -1);
  p->kind = Pending::kNone;
  return status;
}

// Overwrites the slot of its kind, so a pending entry must be written out before this is called.
void take(SrtState* s, Entry* p, Pending kind, uint64_t start, uint64_t end) {
  std::memcpy(kind == Pending::kPlain ? s->plain : s->italic, s->current, kSrtTextSlot);
  *p = {kind, start, end};
}

// A plain text starting together with a pending italic one shares its entry. Otherwise it either
// extends the pending plain entry or replaces it after that one is written.
Status marker_plain(SrtState* s, Entry* p, uint64_t start, uint64_t end) {
  Status status = STATUS_OK;
  if (p->kind == Pending::kItalic && start == p->start) {
    status = srt_write_entry(s, s->current, s->italic, p->start, p->end, -1);
    p->kind = Pending::kNone;
    return status;
  }
  // The same text in touching frames becomes one longer entry: 1323 to 3087 followed by frame 2
  // ends at 4851.
  if (p->kind == Pending::kPlain && start <= p->end && std::strcmp(s->current, s->plain) == 0) {
    p->end = end;
    return STATUS_OK;
  }
  status = write_pending(s, p);
  take(s, p, Pending::kPlain, start, end);
  return status;
}

Status marker_italic(SrtState* s, Entry* p, uint64_t start, uint64_t end) {
  // The plain entry may have grown over several frames while the italic text belongs to its last
  // one, so it is split. Plain from 1323 to 6615 with italic from 4851 gives plain alone up to
  // 4851, then both up to 6615.
  if (p->kind == Pending::kPlain && end == p->end) {
    Status status = STATUS_OK;
    if (start > p->start) status = srt_write_entry(s, s->plain, nullptr, p->start, start, -1);
    if (status == STATUS_OK) status = srt_write_entry(s, s->plain, s->current, start, p->end, -1);
    p->kind = Pending::kNone;
    return status;
  }
  Status status = write_pending(s, p);
  take(s, p, Pending::kItalic, start, end);
  return status;
}

// With frame numbers: pending texts of both kinds, and the frames up to `upto` still to write.
struct FramePending {
  bool plain = false, italic = false;
};

// Writes one entry for every frame from s->frame up to but not including `upto`. Pending texts go
// only into the first: with s->frame 0 and `upto` 3, frames 1 and 2 carry just their numbers.
Status frames_write(SrtState* s, FramePending* p, uint64_t upto) {
  for (uint64_t f = uint64_t(s->frame); f < upto; ++f) {
    const bool first = f == uint64_t(s->frame);
    Status status = srt_write_entry(s, first && p->plain ? s->plain : nullptr,
                                    first && p->italic ? s->italic : nullptr, frame_start(s, f),
                                    frame_end(s, f), int32_t(f));
    if (status != STATUS_OK) return status;
  }
  s->frame = int32_t(upto);
  *p = {};
  return STATUS_OK;
}

Status markers_write(SrtState* s, AttributeRecord* item, uint64_t length) {
  Entry pending;
  FramePending framed;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag != kSoundMarkerTag) continue;
    const uint64_t position = sound_marker_position(r);
    // Ends the walk at the first marker past the end, which counts on markers being in ascending
    // order.
    if (position > length) break;
    if (r->subtag & kMarkerNoText) continue;
    text_encode(sound_marker_text_of(r), s->current, kSrtTextSlot);
    const bool italic = r->subtag & kMarkerLine;
    const uint64_t frame = frame_of(s, position);
    const uint64_t start = frame_start(s, frame), end = frame_end(s, frame);
    Status status = STATUS_OK;
    // A negative frame, set in srt_create, selects entries without frame numbers.
    if (s->frame < 0) {
      status = italic ? marker_italic(s, &pending, start, end) : marker_plain(s, &pending, start, end);
    } else {
      // Earlier frames go out before the slot is reused. A second marker of the same kind in one
      // frame replaces the first one's text.
      if (uint64_t(s->frame) < frame) status = frames_write(s, &framed, frame);
      std::memcpy(italic ? s->italic : s->plain, s->current, kSrtTextSlot);
      (italic ? framed.italic : framed.plain) = true;
    }
    if (status != STATUS_OK) return status;
  }
  if (s->frame < 0) return write_pending(s, &pending);
  const auto frames = uint64_t(std::floor(double(length) / s->spf));
  if (uint64_t(s->frame) < frames) return frames_write(s, &framed, frames);
  if (!framed.plain && !framed.italic) return STATUS_OK;
  // Reached when the last marker lies in the partial frame at the end. With length 4000 and 1764
  // samples per frame there are 2 whole frames, and a marker at 3600 belongs to frame 2.
  const auto f = uint64_t(s->frame);
  return srt_write_entry(s, framed.plain ? s->plain : nullptr, framed.italic ? s->italic : nullptr,
                         frame_start(s, f), frame_end(s, f), s->frame);
}
}  // namespace

const FileHandler* srt_handler() { return &kSrtHandler; }
HandlerOptions* srt_options() { return &g_options; }

int32_t srt_probe(FileTransfer* transfer) { return transfer ? 0 : 950; }

Status srt_create(FileTransfer* t) {
  if (!(t->flags & (kFileLevelItem | kFileSound))) return refuse("SRT: bad destination type");
  if (!(t->flags & kFileWrites)) return STATUS_DENIED;
  auto* item = static_cast<AttributeRecord*>(t->object);
  if (!item || item->tag != kSoundKind) return refuse("SRT: only for sound");
  uint32_t frame_rate = 0;
  // The frame rate comes from the x-sheet if the context has one; a missing or zero rate falls
  // back to the default below.
  if (auto* level = static_cast<ColumnEntry*>(t->context); level && level->xsheet) {
    frame_rate = xsheet_frame_rate(level->xsheet);
  }
  auto* s = static_cast<SrtState*>(std::calloc(1, sizeof(SrtState)));
  if (!s) {
    log_error("SRT: no memory");
    return STATUS_NO_MEMORY;
  }
  s->fd = t->file;
  s->item = item;
  s->frame_rate = frame_rate ? frame_rate : kDefaultFrameRate;
  s->entry = 1;
  // 0 starts the frame numbering, -1 turns it off for the whole run.
  s->frame = handler_option_flag(int32_t(t->option_word & 0xFF), t->option_word, &g_options) ? 0 : -1;
  t->state = s;
  return STATUS_OK;
}

// An item without a header of at least 12 bytes has no usable length; it writes no entries and
// still succeeds.
Status srt_write(FileTransfer* t) {
  auto* s = static_cast<SrtState*>(t->state);
  if (!s) return STATUS_FAILED;
  auto* data = static_cast<uint8_t*>(attribute_find_simple(s->item->next, kSoundHeaderTag, 0, nullptr));
  if (data && attribute_header(data)->size >= 12) {
    s->sample_rate = be32_read(data);
    if (s->sample_rate == 0) {
      log_error("SRT: sample rate 0");
      return STATUS_DAMAGED;
    }
    // The frame rate is in 1/256 frames per second: 44100 Hz at 6400 (25 frames) gives 1764
    // samples per frame and a quarter of 441.
    s->spf = double(s->sample_rate) * 256.0 / s->frame_rate;
    s->quarter = int64_t(s->spf * 0.25);
    Status status = markers_write(s, s->item, be32_read(data + 8));
    if (status != STATUS_OK) return status;
  }
  t->progress = 255;
  return STATUS_OK;
}

// Clearing the pointer makes a repeated call harmless and a later srt_write fail.
Status srt_destroy(FileTransfer* t) {
  std::free(t->state);
  t->state = nullptr;
  return STATUS_OK;
}

Status srt_write_entry(SrtState* s, const char* plain, const char* italic, uint64_t start,
                       uint64_t end, int32_t frame_index) {
  // An entry with neither text nor frame number is dropped before it uses up an entry number.
  if (!plain && !italic && frame_index < 0) return STATUS_OK;
  char line[4 * kSrtTextSlot];
  char from[32], to[32];
  time_text(from, sizeof from, s, start);
  time_text(to, sizeof to, s, end);
  int n = std::snprintf(line, sizeof line, "%d\r\n%s --> %s\r\n", s->entry, from, to);
  if (italic) {
    // The italic text comes first and the plain line always follows; a bold blank holds its place
    // when there is no plain text.
    n += std::snprintf(line + n, sizeof line - n, "<i>%s</i>\r\n%s\r\n", italic, plain ? plain : "<b> </b>");
  } else if (plain) {
    n += std::snprintf(line + n, sizeof line - n, "%s\r\n", plain);
  }
  // Frame numbers are printed counting from 1, so frame 0 reads 000001.
  if (frame_index >= 0) n += std::snprintf(line + n, sizeof line - n, "%06d\r\n", frame_index + 1);
  n += std::snprintf(line + n, sizeof line - n, "\r\n");
  ++s->entry;
  return fd_write_all(s->fd, line, size_t(n));
}
