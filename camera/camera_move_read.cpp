// Reading the body of a camera-move text: path lines gathered into one 'M' 0 record, or frame
// rows (with key lines and step lines) stored 512 frames to an 'M' 2 record.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camera/camera_move_file.h"
#include "camera/mover_edit.h"
#include "camera/mover_records.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "scene/fixed17.h"

namespace {
// Turns the text after the head line into mover records on the item. A path is read whole in one
// call, gathered in a growing block and stored as one record. Frame rows are worked out in the
// scratch buffer and stored 512 at a time, with a return after each full batch, so the step counts
// and placements live in the transfer state and the next call can go on in the middle of a
// stretch. Both ways end by applying the pan-scan numbers. kBodyEnd marks a normal end of the data
// and is turned into success before it leaves this code.
constexpr Status kBodyEnd = -1;
constexpr uint32_t kRowsPerRecord = 512;
constexpr uint32_t kRowSize = 16;

constexpr uint32_t kPlain = uint32_t(MoveNumberForm::kPlain);
constexpr uint32_t kAngle = uint32_t(MoveNumberForm::kAngle);
constexpr uint32_t kPercent = uint32_t(MoveNumberForm::kPercent);
constexpr uint32_t kInteger = uint32_t(MoveNumberForm::kInteger);
constexpr uint32_t kByte = uint32_t(MoveNumberForm::kByte);
constexpr uint32_t kEntry = uint32_t(MoveNumberForm::kEntry);

// Only running out of memory fails the load here; other answers of mover_pan_scan_set are let
// pass.
Status pan_scan_finish(CameraFileState* s) {
  if (!(s->flags & kCameraPanScan)) return STATUS_OK;
  Status status = mover_pan_scan_set(s->item, uint32_t(s->pan_scan[0]), uint32_t(s->pan_scan[1]),
                                     nullptr);
  return status == STATUS_NO_MEMORY ? status : STATUS_OK;
}

// The path records gathered so far, in one growing heap block.
struct PathGather {
  uint8_t* data = nullptr;
  uint32_t size = 0, capacity = 0, last = 0;
  ~PathGather() { std::free(data); }
  // Gives room for n bytes at the end and notes its offset in last. Capacity starts at 4020 and
  // doubles, so a full block asked for 20 more goes to 8040. The block may move, so a pointer from
  // one call must not be used after the next. On failure the old block and its sizes stand.
  uint8_t* grow(uint32_t n) {
    if (size + n > capacity) {
      uint32_t want = capacity ? capacity * 2 : 4020;
      while (want < size + n) want *= 2;
      auto* more = static_cast<uint8_t*>(std::realloc(data, want));
      if (!more) return nullptr;
      data = more;
      capacity = want;
    }
    last = size;
    size += n;
    return data + last;
  }
};

// The seven fields of a key. `first` is the head line, whose scale-rate byte may be missing.
Status key_fields_read(CameraFileState* s, uint8_t* key, bool first, bool* six_only) {
  static const uint32_t kForms[7] = {kPlain, kPlain, kAngle, kPercent, kByte, kByte, kByte};
  for (int f = 0; f < 7; ++f) {
    // Only field 0 may cross line ends, which keeps a key on one line, and only field 6 may touch
    // the end of the data.
    uint32_t mode = kForms[f] | (f == 0 ? kReadPassLines : 0) | (f == 6 ? kReadMayEnd : 0);
    int32_t v = 0;
    Status status = camera_keyword_parse(s, &v, nullptr, mode);
    // A head line of six fields is complete; its last byte keeps the zero the caller put there.
    if (status == kReadEndOfLine && first && f == 6) {
      *six_only = true;
      return STATUS_OK;
    }
    // Data that ends before field 0 is the normal end of the body; when it ends later, the caller
    // gets 10.
    if (status != STATUS_OK) return status == kReadEndOfFile && f == 0 ? kBodyEnd : status;
    // The first four fields are stored as 32-bit words at offsets 0, 4, 8 and 12, the other three
    // as single bytes from kKeySpeed on.
    if (f < 4) be32_write(key + 4 * f, uint32_t(v));
    else key[kKeySpeed + (f - 4)] = uint8_t(v);
  }
  return STATUS_OK;
}

// Letters after a key; each test may pass line ends and end the file. Tests the words in
// order (stopping at the first that matches when first_match_only) and sets their bits.
Status letters_read(CameraFileState* s, uint8_t* flags, const char* const* words,
                    const uint8_t* bits, int count, bool first_match_only, bool* matched) {
  *matched = false;
  for (int i = 0; i < count; ++i) {
    Status status = camera_keyword_test(s, words[i], kReadPassLines | kReadMayEnd);
    // The letters are optional, so data ending here still completes the line.
    if (status == kReadEndOfFile) return STATUS_OK;
    if (status != 0 && status != 1) return status;
    if (status == 1) {
      *flags |= bits[i];
      *matched = true;
      if (first_match_only) return STATUS_OK;
    }
  }
  return STATUS_OK;
}

Status head_line_read(CameraFileState* s, PathGather* g) {
  uint8_t* key = g->grow(kKeySize);
  if (!key) return STATUS_NO_MEMORY;
  std::memset(key, 0, kKeySize);
  bool six = false;
  Status status = key_fields_read(s, key, true, &six);
  if (status == kBodyEnd || status == kReadEndOfFile) {
    g->size = 0;  // no body, or a head line the data ends inside
    return kBodyEnd;
  }
  if (status != STATUS_OK || six) return status;
  static const char* const kWords[3] = {"PROPSPEED", "PROPSIZE", "RELROT"};
  static const uint8_t kBits[3] = {kPathProportionalSpeed, kPathProportionalSize,
                                   kPathRelativeRotation};
  // Each pass takes one word and the loop stops when a pass finds none, so the words may come in
  // any order. At the end of the data matched stays false, which stops it too.
  for (bool matched = true; matched;) {
    status = letters_read(s, &key[kKeyFlags], kWords, kBits, 3, true, &matched);
    if (status != STATUS_OK) return status;
  }
  return STATUS_OK;
}

Status segment_line_read(CameraFileState* s, PathGather* g) {
  // Built on the stack, so a line that fails or breaks off adds nothing to the gathered path. The
  // 36 bytes just hold the longest form, with four spline numbers from offset 20.
  uint8_t key[36] = {};
  bool six = false;
  Status status = key_fields_read(s, key, false, &six);
  if (status != STATUS_OK) return status;
  uint8_t kind = 0;
  static const char* const kKinds[3] = {"LINE", "ARC", "SPLINE"};
  for (uint8_t k = 0; k < 3 && kind == 0; ++k) {
    status = camera_keyword_test(s, kKinds[k], 0);
    // LINE gives 1, ARC 2 and SPLINE 3, and the flag byte starts from this number.
    if (status == 1) kind = uint8_t(k + 1);
    else if (status != 0) return status;
  }
  if (kind == 0) return STATUS_DAMAGED;
  uint8_t flags = kind;
  // An arc has one more number, a spline four and a line none; only the last of them may end the
  // data.
  for (uint32_t f = 0; f < (kind == kSegmentArc ? 1u : kind == kSegmentSpline ? 4u : 0u); ++f) {
    bool last = kind == kSegmentArc || f == 3;
    int32_t v = 0;
    status = camera_keyword_parse(s, &v, nullptr, kPlain | (last ? kReadMayEnd : 0));
    if (status != STATUS_OK) return status;
    be32_write(key + 20 + 4 * f, uint32_t(v));
  }
  static const char* const kArcWord[1] = {"R"};
  static const uint8_t kArcBit[1] = {kArcLongWay};
  // Each mark is tried once, in this order: "K L" sets both bits, while "L K" sets only the second
  // and leaves the K unread.
  static const char* const kMarks[2] = {"K", "L"};
  static const uint8_t kMarkBits[2] = {kKeyMark, kKeyAnchor};
  static const char* const kEasing[3] = {"IO", "I", "O"};
  static const uint8_t kEasingBits[3] = {kEaseInOut, kEaseIn, kEaseOut};
  bool matched = false;
  status = STATUS_OK;
  if (kind == kSegmentArc) status = letters_read(s, &flags, kArcWord, kArcBit, 1, false, &matched);
  if (status == STATUS_OK) status = letters_read(s, &flags, kMarks, kMarkBits, 2, false, &matched);
  if (status == STATUS_OK) status = letters_read(s, &flags, kEasing, kEasingBits, 3, true, &matched);
  if (status != STATUS_OK) return status;
  key[kKeyFlags] = flags;
  // The size follows from the flags, so the letters must all be in before room is taken.
  uint32_t size = segment_record_size(flags);
  uint8_t* record = g->grow(size);
  if (!record) return STATUS_NO_MEMORY;
  std::memcpy(record, key, size);
  return STATUS_OK;
}

// Appends an 'M' record behind the last one stored by this load (behind the head at first).
uint8_t* record_append(CameraFileState* s, uint8_t subtag, uint32_t size) {
  // The cursor outlives the call, so a later step links its record behind the previous one and the
  // frames stay in order.
  AttributeRecord* last = s->cursor ? attribute_record(s->cursor) : nullptr;
  MemHandle* link = last ? &last->next : &s->item->next;
  AttributeRecord* record = attribute_add(link, size);
  if (!record) return nullptr;
  record->tag = 'M';
  record->subtag = subtag;
  s->cursor = *link;
  return attribute_data(record);
}

void row_put(const CameraFileState* s, const double* v, uint8_t* out) {
  double b = v[2], a = v[3];
  if (s->flags & kCameraRotSize) {
    // Here the third value is an angle in radians and the fourth a size: 90 degrees at 50% gives b
    // 0.5 and a 0.
    b = v[3] * std::sin(v[2]);
    a = v[3] * std::cos(v[2]);
  }
  fixed17_write(out, v[0]);
  fixed17_write(out + 4, v[1]);
  fixed17_write(out + 8, b);
  fixed17_write(out + 12, a);
}

Status rows_store(CameraFileState* s, const uint8_t* rows, uint32_t count) {
  uint8_t* data = record_append(s, kMoverKeyValues, count * kRowSize);
  if (!data) {
    log_error("No memory");
    return STATUS_NO_MEMORY;
  }
  std::memcpy(data, rows, count * kRowSize);
  return STATUS_OK;
}

// "KEY a b c": three entries (the third may end the file).
Status key_line_read(CameraFileState* s) {
  int32_t list[kMaxKeys];
  // Entries the line does not give stay -1, the empty value.
  for (int i = 0; i < kMaxKeys; ++i) list[i] = -1;
  for (int i = 0; i < 3; ++i) {
    Status status = camera_keyword_parse(s, &list[i], nullptr, kEntry | (i == 2 ? kReadMayEnd : 0));
    if (status != STATUS_OK) return status;
  }
  mover_key_list_set(s->item, list);
  return STATUS_OK;
}

// "XKEY n e1 .. en": a count of 0 to 15, then that many entries; none may end the file.
Status extended_key_line_read(CameraFileState* s) {
  int32_t count = 0;
  Status status = camera_keyword_parse(s, &count, nullptr, kInteger);
  if (status != STATUS_OK) return status;
  // Checked before the loop, because the list has room for kMaxKeys entries and no more.
  if (count < 0 || count > kMaxKeys) return STATUS_DAMAGED;
  int32_t list[kMaxKeys];
  for (int i = 0; i < kMaxKeys; ++i) list[i] = -1;
  for (int i = 0; i < count; ++i) {
    status = camera_keyword_parse(s, &list[i], nullptr, kEntry);
    if (status != STATUS_OK) return status;
  }
  mover_key_list_set(s->item, list);
  return STATUS_OK;
}

// Reads key lines and the next row or step line: 0, kBodyEnd at the end of the data, or a
// failure (10 when the data ends inside a line).
Status row_read(CameraFileState* s) {
  Status status = camera_keyword_test(s, "KEY", kReadPassLines);
  if (status == 1) status = key_line_read(s);
  if (status == STATUS_OK) {
    status = camera_keyword_test(s, "XKEY", kReadPassLines);
    if (status == 1) status = extended_key_line_read(s);
  }
  if (status == kReadEndOfFile) return kBodyEnd;
  if (status != STATUS_OK) return status;
  double first = 0;
  status = camera_keyword_parse(s, nullptr, &first, kPlain | kReadPassLines);
  if (status == kReadEndOfFile) return kBodyEnd;
  if (status != STATUS_OK) return status;
  double second = 0;
  status = camera_keyword_parse(s, nullptr, &second, kPlain);
  if (status == kReadEndOfLine) {
    // A step line: the next row is reached that many frames later.
    int64_t steps = int64_t(s->steps) + int64_t(std::trunc(first));
    // Step lines add up: 10 and then 5 put the next row 15 frames on. The sum is formed in 64 bits
    // and clamped, as large counts could overflow 32.
    s->steps = int32_t(steps > INT32_MAX ? INT32_MAX : steps < INT32_MIN ? INT32_MIN : steps);
    // Equal counts keep camera_read_rows from making frames before the target row is known. A step
    // line with no row after it therefore adds none.
    s->steps_done = s->steps;
    return STATUS_OK;
  }
  if (status != STATUS_OK) return status;
  bool rot_size = s->flags & kCameraRotSize;
  double third = 0, fourth = 0;
  status = camera_keyword_parse(s, nullptr, &third, rot_size ? kAngle : kPlain);
  if (status == STATUS_OK) {
    status = camera_keyword_parse(s, nullptr, &fourth, (rot_size ? kPercent : kPlain) | kReadMayEnd);
  }
  if (status != STATUS_OK) return status;
  s->target[0] = first;
  s->target[1] = second;
  s->target[2] = third;
  s->target[3] = fourth;
  s->steps_done = 0;
  // A row with no step line before it, or with a sum of 0 or less, becomes the very next frame.
  if (s->steps <= 0) s->steps = 1;
  return STATUS_OK;
}
}  // namespace

Status camera_read_path(CameraFileState* s) {
  PathGather g;
  Status status = head_line_read(s, &g);
  while (status == STATUS_OK) status = segment_line_read(s, &g);
  // A segment cut off by the end of the data is dropped, and the path before it stands.
  if (status == kReadEndOfFile) status = kBodyEnd;
  if (status == STATUS_NO_MEMORY) log_error("Cam load: no memory");
  if (status != kBodyEnd) return status;
  if (g.size > 0) {
    // When no segment followed, last is 0 and the head key itself gets the mark.
    g.data[g.last + kKeyFlags] |= kPathLast;
    uint8_t* data = record_append(s, kMoverPath, g.size);
    if (!data) {
      log_error("Cam load: no memory");
      return STATUS_NO_MEMORY;
    }
    std::memcpy(data, g.data, g.size);
  }
  return pan_scan_finish(s);
}

Status camera_read_rows(CameraFileState* s) {
  auto* rows = static_cast<uint8_t*>(scratch_buffer());
  uint32_t gathered = 0;
  for (;;) {
    while (s->steps_done < s->steps) {
      double v[4];
      if (++s->steps_done == s->steps) {
        // The final frame takes the row's values as they are, free of rounding, and they become
        // the start of the next stretch.
        std::memcpy(v, s->target, sizeof v);
        std::memcpy(s->previous, s->target, sizeof v);
        s->steps = s->steps_done = 0;
      } else {
        double t = double(s->steps_done) / double(s->steps);
        // With 4 steps from 0 to 100 this gives 25, 50 and 75, and the row itself the 100. Under
        // ROTSIZE the angle and size are blended before row_put converts them, so the rotation
        // advances evenly.
        for (int k = 0; k < 4; ++k) v[k] = s->previous[k] + t * (s->target[k] - s->previous[k]);
      }
      row_put(s, v, rows + kRowSize * gathered);
      if (++gathered == kRowsPerRecord) {
        Status status = rows_store(s, rows, gathered);
        // The stretch may be unfinished here; the next call takes it up in the inner loop before
        // it reads more text.
        return status == STATUS_OK ? STATUS_CONTINUE : status;
      }
    }
    Status status = row_read(s);
    if (status == kBodyEnd) break;
    if (status != STATUS_OK) return status;
  }
  // When the last full batch used up all the frames, nothing is left and no empty record is added.
  if (gathered > 0) {
    Status status = rows_store(s, rows, gathered);
    if (status != STATUS_OK) return status;
  }
  return pan_scan_finish(s);
}
