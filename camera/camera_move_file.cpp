// The 'MVTX' handler: probe, create, destroy and the step that dispatches on the state, with
// the head line that names the mover's kind bits and the form of the body.
#include "camera/camera_move_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "camera/mover_records.h"
#include "foundation/log.h"

namespace {
// Drives the transfer of a camera-move text one step per call. camera_file_create allocates the
// private state and picks the loading or saving side, camera_file_load_save runs the step that the
// state number names, and camera_file_destroy frees the state. On loading, head_read takes the
// line after the magic, sets the item's kind bits and chooses between rows and a path, whose
// readers carry on from the same buffer. Without a created state a step is denied.
constexpr char kMagic[] = "TAMLO CAMERA";
constexpr uint32_t kMagicSize = 12;

constexpr int32_t kReadHead = 0, kReadRows = 1, kReadPath = 2;
constexpr int32_t kWriteHead = 8, kWriteRows = 9, kWritePath = 10;

bool is_line_end(uint8_t c) { return c == '\n' || c == '\r'; }
// A zero byte is neither blank nor line end, so in the head line it counts as part of a word.
bool is_blank(uint8_t c) { return c >= 1 && c <= 32 && !is_line_end(c); }

// Only the keyword's length is compared, so a longer word such as DIRECTED passes for DIRECT. The
// length test comes first and keeps the compare inside the word.
bool word_is(const uint8_t* word, uint32_t length, const char* keyword) {
  uint32_t n = uint32_t(std::strlen(keyword));
  return length >= n && camera_word_compare(reinterpret_cast<const char*>(word), keyword, n) == 0;
}

// The leading decimal digits of a word, 0 without any, clamped to 100..65535.
int32_t pan_scan_value(const uint8_t* word, uint32_t length) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < length && word[i] >= '0' && word[i] <= '9'; ++i) {
    v = v * 10 + (word[i] - '0');
    // Holding v here keeps a long run of digits from overflowing: 70000 becomes 65535, and further
    // digits leave it there.
    if (v > 65535) v = 65535;
  }
  return v < 100 ? 100 : int32_t(v);
}

// Loading replaces the mover: records of an earlier mover in the item would mix with the new.
void mover_records_clear(AttributeRecord* item) {
  MemHandle* link = &item->next;
  while (AttributeRecord* record = attribute_record(*link)) {
    if (record->tag == 'M') {
      // The link is not moved on here: the loop reads it again and relies on chain_free having put
      // the following record in it.
      chain_free(link, 1);
    } else {
      link = &record->next;
    }
  }
}

// Reads the head line from the 256 bytes after the magic and chooses the body.
Status head_read(CameraFileState* s) {
  int32_t got = 0;
  // A read may deliver less than was asked for, so the loop goes on until the buffer is full or
  // the file ends.
  while (got < kCameraReadBuffer) {
    ssize_t n = read(s->file, s->buffer + got, size_t(kCameraReadBuffer - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return STATUS_IO;
    if (n == 0) {
      s->flags |= kCameraEndOfFile;
      break;
    }
    got += int32_t(n);
  }
  if (got < 4) return STATUS_DAMAGED;
  s->fill = got;
  s->buffer[got] = 0;
  AttributeRecord* item = s->item;
  item->tag = 'M';
  item->subtag = 0;
  mover_records_clear(item);
  int32_t end = 0;
  while (end < got && !is_line_end(s->buffer[end])) ++end;
  // The line end must lie within the bytes read. A head line that fills the buffer, or that ends
  // with the file, is refused.
  if (end == got) return STATUS_DAMAGED;
  bool dimension = false, three_d = false, direct = false;
  int pan_numbers = 0;
  for (int32_t i = 0; i < end;) {
    if (is_blank(s->buffer[i])) {
      ++i;
      continue;
    }
    const uint8_t* w = s->buffer + i;
    uint32_t n = 0;
    while (i + int32_t(n) < end && !is_blank(w[n])) ++n;
    i += int32_t(n);
    if (pan_numbers > 0) {
      // The two words after PAN_SCAN are taken as numbers whatever they say: a count of 2 fills
      // entry 0, then 1 fills entry 1. A word without leading digits gives 100.
      s->pan_scan[2 - pan_numbers--] = pan_scan_value(w, n);
    } else if (word_is(w, n, "2D") || word_is(w, n, "3D")) {
      dimension = true;
      if (w[0] == '3') {
        three_d = true;
        item->subtag |= kMoverKind3d;
      }
    } else if (!dimension) {
      return STATUS_DAMAGED;
    } else if (word_is(w, n, "DIRECT")) {
      direct = true;
      item->subtag |= kMoverKindDirect;
    } else if (word_is(w, n, "FIELD")) {
      item->subtag |= kMoverFieldMotion;
    } else if (n >= 7 && word_is(w, n, "ROTSIZE")) {
      s->flags |= kCameraRotSize;
    } else if (word_is(w, n, "LACE")) {
      item->subtag |= kMoverInterlaced;
    } else if (n >= 7 && word_is(w, n, "APPLY3D")) {
      item->subtag |= kMoverApply3d;
    } else if (n >= 7 && word_is(w, n, "PAN_SCAN")) {
      item->subtag |= kMoverPanScan;
      s->flags |= kCameraPanScan;
      pan_numbers = 2;
    } else {
      return STATUS_DAMAGED;
    }
  }
  // A 3D head is recognised but refused, and so is a line that ends before both PAN_SCAN numbers.
  if (!dimension || three_d || pan_numbers > 0) return STATUS_DAMAGED;
  // The line end itself stays unread; the first read of either body may pass it.
  s->position = end;
  s->state = direct ? kReadRows : kReadPath;
  return camera_buffer_refill(s);
}

CameraFileState* state_of(FileTransfer* transfer) {
  return static_cast<CameraFileState*>(transfer->state);
}
}  // namespace

const FileHandler kCameraFileHandler = {
    camera_file_create,
    camera_file_destroy,
    camera_file_identify,
    camera_file_load_save,
    nullptr,
    make_tag("MVTX"),
    kFileLevelItem | kFileMover | kFileReads | kFileWrites | kFileOneFile,
    "tmv",
    nullptr,
    nullptr,
};

int32_t camera_file_identify(FileTransfer* transfer) {
  if (!transfer) return 991;
  return std::memcmp(transfer->head, kMagic, kMagicSize) == 0 ? 1000 : 0;
}

Status camera_file_create(FileTransfer* transfer) {
  transfer->state = nullptr;
  if (!(transfer->flags & (kFileLevelItem | kFileMover))) return STATUS_DENIED;
  auto* item = static_cast<AttributeRecord*>(transfer->object);
  if (!item) return STATUS_DAMAGED;
  bool load = transfer->flags & kFileReads;
  // Loading accepts an untagged item or a mover, saving only a mover.
  if (load ? item->tag != 0 && item->tag != 'M' : item->tag != 'M') return STATUS_DENIED;
  auto* s = static_cast<CameraFileState*>(std::calloc(1, sizeof(CameraFileState)));
  if (!s) {
    log_error("Cam file: no memory");
    return STATUS_NO_MEMORY;
  }
  s->file = transfer->file;
  s->item = item;
  s->state = load ? kReadHead : kWriteHead;
  s->pan_scan[0] = s->pan_scan[1] = int32_t(kAspect4By3);
  // Frames stepped toward the first row start from here: position and rotation 0 at size 1, which
  // without ROTSIZE is the same placement, b 0 and a 1.
  s->previous[3] = 1.0;
  transfer->state = s;
  return STATUS_OK;
}

Status camera_file_destroy(FileTransfer* transfer) {
  std::free(transfer->state);
  transfer->state = nullptr;
  return STATUS_OK;
}

Status camera_file_load_save(FileTransfer* transfer) {
  CameraFileState* s = state_of(transfer);
  if (!s) return STATUS_DENIED;
  Status status;
  // Noted before the switch, because head_read moves the state on to the body.
  bool head_step = s->state == kReadHead || s->state == kWriteHead;
  switch (s->state) {
    case kReadHead: status = head_read(s); if (status == STATUS_OK) status = STATUS_CONTINUE; break;
    case kReadRows: status = camera_read_rows(s); break;
    case kReadPath: status = camera_read_path(s); break;
    case kWriteHead: status = camera_write_head(s); break;
    case kWriteRows: status = camera_write_rows(s); break;
    case kWritePath: status = camera_write_path(s); break;
    default: return STATUS_DENIED;
  }
  if (status == STATUS_CONTINUE) {
    // Each body step that continues closes about three quarters of the remaining gap, so progress
    // runs 0, 192, 240, 252, 255 and never goes back.
    transfer->progress = head_step ? 0 : 255 - ((255 - transfer->progress) >> 2);
  }
  return status;
}
