// Writing a mover as a camera-move text: the head line (and a direct mover's key line), then
// the frame rows of its 'M' 2 records or the lines of its path, in the one fixed layout.
#include <cstring>

#include "camera/camera_move_file.h"
#include "camera/mover_records.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "foundation/number_text.h"
#include "scene/fixed17.h"
#include "scene/number_texts.h"

namespace {
// Turns a mover's attribute records into text lines and sends them to the state's file.
// camera_write_head writes the head and key lines, then clears the cursor and leaves state 9 for a
// direct mover or 10 for another. camera_write_rows keeps its place in that cursor and handles one
// matching record a call, while camera_write_path writes a whole path in a single call. Both rely
// on Line, which drops text that does not fit its room.
constexpr uint32_t kRowText = 56;
constexpr uint32_t kRowsPerWrite = 146;

// A small text builder over a caller's buffer that knows its room.
struct Line {
  char* text;
  uint32_t size, room;
  void put(const char* s) {
    for (; *s && size < room; ++s) text[size++] = *s;
  }
  void word(const char* s) {
    put(" ");
    put(s);
  }
  void number(uint32_t v) {
    char digits[16];
    digits[uint_to_text(v, digits)] = 0;
    word(digits);
  }
  void fixed(int32_t v, bool first = false) {
    if (!first) put(" ");
    // fixed17_format is not told the room, so a number is left out whole unless 13 bytes are free.
    if (size + 13 <= room) size += uint32_t(fixed17_format(text + size, v));
  }
};

int32_t word_at(const uint8_t* p) { return int32_t(be32_read(p)); }

// One path line: the key's seven fields, then the head's words or the segment's kind data and
// letters. 1004 for a segment of kind 0.
Status path_line(const uint8_t* record, bool head, Line* line) {
  line->fixed(word_at(record + kKeyX), true);
  line->fixed(word_at(record + kKeyY));
  line->fixed(fixed17_from_double(fixed17_to_double(word_at(record + kKeyAngle)) / kDegree));
  line->fixed(word_at(record + kKeyScale));
  for (int b = 0; b < 3; ++b) line->number(record[kKeySpeed + b]);
  uint8_t flags = record[kKeyFlags];
  if (head) {
    if (flags & kPathProportionalSpeed) line->word("PROPSPEED");
    if (flags & kPathProportionalSize) line->word("PROPSIZE");
    if (flags & kPathRelativeRotation) line->word("RELROT");
  } else {
    switch (flags & kSegmentKindMask) {
      case kSegmentLine: line->word("LINE"); break;
      case kSegmentArc:
        line->word("ARC");
        line->fixed(word_at(record + kArcRadius));
        if (flags & kArcLongWay) line->word("R");
        break;
      case kSegmentSpline:
        line->word("SPLINE");
        for (int k = 0; k < 4; ++k) line->fixed(word_at(record + kSplineC1 + 4 * k));
        break;
      // The line is half built here, but the caller writes it only on STATUS_OK, so no partial
      // line reaches the file.
      default: return STATUS_DAMAGED;
    }
    if (flags & kKeyMark) line->word("K");
    if (flags & kKeyAnchor) line->word("L");
    static const char* const kEasing[4] = {nullptr, "I", "O", "IO"};
    // The two easing bits shifted down by 2 index the table: a masked value of 8 gives entry 2,
    // "O".
    if (flags & kEaseMask) line->word(kEasing[(flags & kEaseMask) >> 2]);
  }
  line->put("\n");
  return STATUS_OK;
}
}  // namespace

Status camera_write_head(CameraFileState* s) {
  AttributeRecord* item = s->item;
  uint8_t form = item->subtag & kMoverFormMask;
  // Refused before anything is written, so the file stays untouched.
  if (form == 1 || form == 3) return STATUS_DENIED;
  Line line{reinterpret_cast<char*>(s->buffer), 0, kCameraReadBuffer};
  line.put("TAMLO CAMERA 2D");
  if (form == kMoverKindDirect) line.word("DIRECT");
  if (item->subtag & kMoverFieldMotion) line.word("FIELD");
  if (item->subtag & kMoverInterlaced) line.word("LACE");
  if (item->subtag & kMoverApply3d) line.word("APPLY3D");
  uint32_t ramp_size = 0;
  const uint8_t* ramp = mover_attribute(item, kMoverRamp, &ramp_size, nullptr);
  if ((item->subtag & kMoverPanScan) && ramp && ramp_size >= 4) {
    line.word("PAN_SCAN");
    line.number(be16_read(ramp));
    line.number(be16_read(ramp + 2));
  }
  line.put("\n");
  if (form == kMoverKindDirect) {
    uint32_t keys[kMaxKeys];
    mover_keys_read(item, keys);
    uint32_t m = 0;
    for (uint32_t i = 0; i < uint32_t(kMaxKeys); ++i) {
      // m ends one past the last used key, so unused keys between used ones are kept and only
      // trailing ones are cut. Keys at 0 and 4 give "XKEY 5" and five numbers; a last key at 1
      // gives "KEY" with three numbers, the third being kNoKey.
      if (keys[i] != kNoKey) m = i + 1;
    }
    if (m > 0) {
      if (m > 3) {
        line.put("XKEY");
        line.number(m);
      } else {
        line.put("KEY");
        m = 3;
      }
      for (uint32_t i = 0; i < m; ++i) line.number(keys[i]);
      line.put("\n");
    }
  }
  Status status = fd_write_all(s->file, s->buffer, line.size);
  if (status != STATUS_OK) return status;
  s->cursor = 0;
  s->state = form == kMoverKindDirect ? 9 : 10;
  return STATUS_CONTINUE;
}

Status camera_write_rows(CameraFileState* s) {
  for (;;) {
    // The cursor names the record visited last, and 0 means the walk has yet to start behind the
    // item.
    AttributeRecord* record =
        attribute_record(s->cursor ? attribute_record(s->cursor)->next : s->item->next);
    if (!record) return STATUS_OK;
    s->cursor = s->cursor ? attribute_record(s->cursor)->next : s->item->next;
    if (record->tag != 'M' || record->subtag != kMoverKeyValues) continue;
    auto* text = static_cast<char*>(scratch_buffer());
    const uint8_t* entry = attribute_data(record);
    uint32_t entries = record->size / 16;
    for (uint32_t done = 0; done < entries;) {
      uint32_t n = entries - done < kRowsPerWrite ? entries - done : kRowsPerWrite;
      for (uint32_t r = 0; r < n; ++r, entry += 16) {
        // Four numbers of 13 characters, three spaces and the line end fill the 56 bytes exactly.
        // The block is sent by row count, not by line.size, so a change to the row layout must
        // change kRowText too.
        Line line{text + r * kRowText, 0, kRowText};
        for (int k = 0; k < 4; ++k) line.fixed(word_at(entry + 4 * k), k == 0);
        line.put("\n");
      }
      Status status = fd_write_all(s->file, text, n * kRowText);
      if (status != STATUS_OK) return status;
      done += n;
    }
    return STATUS_CONTINUE;
  }
}

Status camera_write_path(CameraFileState* s) {
  uint32_t size = 0;
  const uint8_t* path = mover_attribute(s->item, kMoverPath, &size, nullptr);
  if (!path) return STATUS_OK;
  char text[kCameraReadBuffer];
  for (uint32_t offset = 0; size - offset >= kKeySize;) {
    const uint8_t* record = path + offset;
    bool head = offset == 0;
    uint32_t length = head ? kKeySize : segment_record_size(record[kKeyFlags]);
    // A zero length would repeat the same record for ever, and one past the end would make the
    // unsigned size - offset wrap.
    if (!head && (length == 0 || length > size - offset)) return STATUS_DAMAGED;
    Line line{text, 0, sizeof text};
    Status status = path_line(record, head, &line);
    if (status == STATUS_OK) status = fd_write_all(s->file, text, line.size);
    if (status != STATUS_OK) return status;
    // Tested after the write, so the record carrying the flag still gets its line.
    if (record[kKeyFlags] & kPathLast) break;
    offset += length;
  }
  return STATUS_OK;
}
