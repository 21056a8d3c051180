// The clip mask, capture settings and drawing state files.
#include "capture/capture_settings_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/capture_tables.h"
#include "capture/data_file_requests.h"
#include "capture/timelapse_trigger.h"
#include "compositor/fx_module.h"
#include "files/message_request.h"
#include "files/rights_file.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/replace_file.h"
#include "paint/peg_recognition.h"
#include "paint/picture_window_state.h"
#include "scene/bitmask_storing.h"
#include "scene/fixed17.h"

namespace {

// Turns the clip mask, the capture settings and the drawing states into files and back. Each file
// begins with a 12-byte head: "ZEMB", a four-letter kind and the big-endian length of what
// follows. The encoders and decoders work on memory only; the vdigi completions around them get a
// path from begin, move the bytes with save_bytes or load_bytes, and copy values between the file
// form and the capture state. Drawing states travel through the general save and load requests
// instead, in buffers that start with a 4-byte count. A refused file leaves the mask, settings or
// slots in use unchanged.
constexpr int32_t kRecordShort = 28, kRecordLong = 60, kExtension = 32;
constexpr int32_t kSettingDelaySet = 5, kSettingOptionsSet = 7;
constexpr int32_t kDisplayFlagCapture = 2;

// The length excludes the head itself, so encoders whose size depends on the content call this
// after their last byte is placed.
void head_write(uint8_t* out, const char* kind, uint32_t length) {
  std::memcpy(out, "ZEMB", 4);
  std::memcpy(out + 4, kind, 4);
  be32_write(out + 8, length);
}

// The size test comes first so that a short buffer is not read. Once this answers true, a caller
// can subtract kSettingsHeadSize from size without wrapping below zero.
bool head_is(const uint8_t* bytes, size_t size, const char* kind) {
  return size >= kSettingsHeadSize && std::memcmp(bytes, "ZEMB", 4) == 0 &&
         std::memcmp(bytes + 4, kind, 4) == 0;
}

// A text of a 'P' section: up to its zero within the n bytes, at most 49 bytes kept.
const uint8_t* trigger_text_take(const uint8_t* p, const uint8_t* end, char* text) {
  const auto* zero = static_cast<const uint8_t*>(std::memchr(p, 0, size_t(end - p)));
  const uint8_t* stop = zero ? zero : end;
  const size_t n = std::min<size_t>(size_t(stop - p), kTriggerTextMax - 1);
  std::memcpy(text, p, n);
  text[n] = 0;
  // The next text starts after the zero even when this one was cut to fit, so an overlong host
  // does not spill into the port.
  return zero ? zero + 1 : end;
}

// Reads one section into v, where d points past the tag and length byte and length + 2 bytes
// follow. The length tests cover the last byte read: 'K' reaches d[37] and needs 36, 'T' reaches
// d[5] and needs 4, 'C' reaches d[9] and needs 8. 'L' needs no test, as even length 0 leaves two
// bytes. A section that is unknown, too short or not enabled in sections changes nothing and sets
// no found bit.
void section_apply(uint8_t tag, const uint8_t* d, uint32_t length, uint8_t sections,
                   CaptureSettingsValues* v) {
  const bool timelapse = sections & kSectionsChromaTimelapse;
  if (tag == 'L') {
    v->deinterlace = d[0] & 3;
  } else if (tag == 'K' && length > 35 && timelapse) {
    v->chroma.flags = d[0];
    for (int k = 0; k < 4; ++k) {
      ChromaKey& key = v->chroma.keys[k];
      key.colour = be32_read(d + 2 + 4 * k);
      key.threshold = d[18 + k];
      key.luma_min = d[22 + k];
      key.luma_max = d[26 + k];
      key.softness = d[30 + k];
      key.removal = d[34 + k];
    }
    v->found |= kFoundChroma;
  } else if (tag == 'T' && length > 3 && timelapse) {
    v->timelapse_options = d[0];
    v->delay = std::min<uint32_t>(be32_read(d + 2), kTimelapseDelayMax);
    v->found |= kFoundTimelapse;
  } else if (tag == 'P' && timelapse) {
    const uint8_t* end = d + length + 2;
    // The host's search stops one byte before the end, which leaves at least one byte for the
    // port. Host "ab" and port "80" arrive with length 4 as a, b, 0, 8, 0 and a last zero written
    // for the port.
    const uint8_t* p = trigger_text_take(d, d + length + 1, v->host);
    trigger_text_take(p, end, v->port);
    v->found |= kFoundTrigger;
  } else if (tag == 'C' && length > 7 && (sections & kSectionsCrop)) {
    v->crop_options = d[0];
    v->border = d[1] & 0x3F;  // the border percentage is bits 0-5; the others are not part of it
    for (int i = 0; i < 4; ++i) v->crop[i] = std::min<uint16_t>(be16_read(d + 2 + 2 * i), 16384);
    // A right (bottom) edge before the left (top) one becomes that edge: no negative crop.
    v->crop[2] = std::max(v->crop[2], v->crop[0]);
    // A top of 5000 with a bottom of 3000 gives a bottom of 5000, an area without height.
    v->crop[3] = std::max(v->crop[3], v->crop[1]);
    v->found |= kFoundCrop;
  }
}

// Limits a loaded value before it becomes live. The answers hold for the 17 remembered parameters;
// the default of 255 would be too small for later ones such as the resolution, whose table maximum
// is 4000.
int32_t live_maximum(int32_t index, int32_t inputs) {
  switch (index) {
    case kCapInput: return inputs;
    case kCapBrightness: case kCapContrast: case kCapSaturation: return 512;
    case kCapSubtractPaper: return 256;
    case kCapGamma: return 128;
    default: return 255;
  }
}

// The file's bytes, at most max of them; null when the file cannot be read.
uint8_t* file_read_some(const char* path, size_t max, size_t* size, bool* opened) {
  // opened is reported apart from the result so that load_bytes can tell a file that is not there
  // from one that opened but could not be read.
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  *opened = file >= 0;
  if (file < 0) return nullptr;
  const int64_t left = fd_bytes_left(file);
  // A negative count or one above the limit falls back to max, so the block is never larger than
  // the caller allows.
  const size_t room = left >= 0 && uint64_t(left) < max ? size_t(left) : max;
  // The extra byte keeps the request above zero, so an empty file still gives a block and a size
  // of 0 rather than looking like a failure.
  auto* bytes = static_cast<uint8_t*>(std::malloc(room + 1));
  const ssize_t n = bytes ? fd_read_full(file, bytes, room) : -1;
  close(file);
  // A failed allocation arrives here as -1 too; freeing null does nothing.
  if (n < 0) {
    std::free(bytes);
    return nullptr;
  }
  *size = size_t(n);
  return bytes;
}

// The common start of the four completions: the window (the request's data, then cleared), the
// capture-settings location remembered and the path built. Null when nothing more is to be done.
CaptureSettingsWindow* begin(FileRequest* request, int32_t cancelled, char* path, bool* usable) {
  // The window is taken out of the request before the cancel test, so the request keeps no pointer
  // to it on either path.
  auto* w = static_cast<CaptureSettingsWindow*>(request->data);
  request->data = nullptr;
  if (!w || cancelled) return nullptr;
  vdigi_file_location(request, 1);
  *usable = data_file_path(request, path);
  return w;
}

// Writes a finished block and reports a failure to the user and the log. The caller keeps
// ownership of bytes, and may pass null after a failed encode, which is reported as a refused
// write.
void save_bytes(const char* path, bool usable, const uint8_t* bytes, size_t size,
                const char* refused_log, const char* error_log) {
  BytesContent w{bytes, size, false};
  // The feature bit withholds the right: when it is set, nothing is written.
  const bool allowed = !(user_feature_bits() & kRightWriteToFile);
  const Status status = usable && allowed && bytes ? file_replace(path, bytes_content_write, &w) : STATUS_FAILED;
  if (status == STATUS_OK) return;
  // started separates a write that broke off from one that never began, and selects both the
  // message and the log line.
  message_show_name(w.started ? kWriteErrorText : kCannotWriteText, path);
  log_error(w.started ? error_log : refused_log);
}

// Reads a settings file for a load completion; reports a missing file or withheld rights.
uint8_t* load_bytes(const char* path, bool usable, size_t max, size_t* size, const char* no_file_log) {
  if (user_feature_bits() & kRightReadFromFile) {
    log_error("load: reading files is not allowed");
    return nullptr;
  }
  bool opened = false;
  uint8_t* bytes = usable ? file_read_some(path, max, size, &opened) : nullptr;
  if (!opened) {
    message_show_name(kNotFoundText, path);
    log_error(no_file_log);
  } else if (!bytes) {
    message_show_name(kCannotLoadText, path);
  }
  return bytes;
}

}  // namespace

// Writes the fixed fields, then the sections, each as a tag, a length byte n and n + 2 more bytes.
// out must hold kCaptureSettingsMax bytes; the size returned is what was used. Offsets counted
// from s here are two higher than those from d in section_apply: a threshold at s[20] is read back
// at d[18].
uint32_t capture_settings_encode(const CaptureSettingsValues* v, uint8_t sections, uint8_t* out) {
  uint8_t* d = out + kSettingsHeadSize;
  // Clearing first supplies the bytes that are never written below, among them the gaps between
  // fields, the length 0 of 'L' and the zeros that end the host and the port.
  std::memset(d, 0, kCaptureSettingsMax - kSettingsHeadSize);
  for (int i = 0; i < kCaptureRememberedCount; ++i) be16_write(d + 2 * i, v->parameters[i]);
  d[34] = v->transparency;
  d[35] = v->flags & uint8_t(~0x02);
  d[36] = std::min<uint8_t>(v->sublayer, 7);
  for (int i = 0; i < 4; ++i) be16_write(d + 38 + 2 * i, v->field[i]);
  const double geometry[8] = {v->centre_x, v->centre_y, v->half_x, v->half_y,
                              v->peg1_x,   v->peg1_y,   v->peg2_x, v->peg2_y};
  // Eight values of 4 bytes fill offsets 46 to 77.
  for (int i = 0; i < 8; ++i) fixed17_write(d + 46 + 4 * i, geometry[i]);
  uint8_t* s = d + kCaptureSettingsFixed;
  s[0] = 'L';
  s[2] = v->deinterlace & 3;
  s += 4;
  if (sections & kSectionsChromaTimelapse) {
    s[0] = 'K';
    s[1] = 36;
    s[2] = v->chroma.flags;
    for (int k = 0; k < 4; ++k) {
      const ChromaKey& key = v->chroma.keys[k];
      be32_write(s + 4 + 4 * k, key.colour);
      s[20 + k] = key.threshold;
      s[24 + k] = key.luma_min;
      s[28 + k] = key.luma_max;
      s[32 + k] = key.softness;
      s[36 + k] = key.removal;
    }
    s += 40;
    s[0] = 'T';
    s[1] = 4;
    s[2] = v->timelapse_options;
    be32_write(s + 4, v->delay);
    s += 8;
    // The address is written only while the trigger server option is on, so a file saved without
    // it leaves a loader's address alone.
    if (v->timelapse_options & kTimelapseTriggerServer) {
      const size_t host = strnlen(v->host, kTriggerTextMax - 1);
      const size_t port = strnlen(v->port, kTriggerTextMax - 1);
      s[0] = 'P';
      // The length leaves out both closing zeros. Each text has at most 49 bytes, so the sum of 98
      // fits the byte; "ab" and "80" give length 4 and a section of 8 bytes.
      s[1] = uint8_t(host + port);
      std::memcpy(s + 2, v->host, host);
      std::memcpy(s + 3 + host, v->port, port);
      s += host + port + 4;
    }
  }
  if (sections & kSectionsCrop) {
    s[0] = 'C';
    s[1] = 8;
    s[2] = v->crop_options;
    s[3] = v->border;
    for (int i = 0; i < 4; ++i) be16_write(s + 4 + 2 * i, v->crop[i]);
    s += 12;
  }
  const uint32_t size = uint32_t(s - out);
  head_write(out, "VDEF", size - kSettingsHeadSize);
  return size;
}

// Checks the head and the fixed part before writing to v, so a damaged file leaves v untouched.
// Values without a section in the file keep what the caller put in v, and found tells which
// optional sections were taken.
Status capture_settings_decode(const uint8_t* bytes, size_t size, uint8_t sections,
                               CaptureSettingsValues* v) {
  if (!head_is(bytes, size, "VDEF")) return STATUS_DAMAGED;
  const uint32_t length = std::min(be32_read(bytes + 8), kCaptureSettingsReadMax);
  // head_is has proved size is at least the head, so the subtraction cannot wrap. A stated length
  // beyond the bytes present is refused.
  if (length < kCaptureSettingsFixed || size - kSettingsHeadSize < length) return STATUS_DAMAGED;
  const uint8_t* d = bytes + kSettingsHeadSize;
  for (int i = 0; i < kCaptureRememberedCount; ++i) v->parameters[i] = be16_read(d + 2 * i);
  v->transparency = d[34];
  v->flags = d[35];
  v->sublayer = std::min<uint8_t>(d[36], 7);
  for (int i = 0; i < 4; ++i) v->field[i] = be16_read(d + 38 + 2 * i);
  double* geometry[8] = {&v->centre_x, &v->centre_y, &v->half_x, &v->half_y,
                         &v->peg1_x,   &v->peg1_y,   &v->peg2_x, &v->peg2_y};
  for (int i = 0; i < 8; ++i) *geometry[i] = fixed17_read(d + 46 + 4 * i);
  v->found = 0;
  uint32_t at = kCaptureSettingsFixed;
  while (length - at >= 4) {
    const uint32_t l = d[at + 1];
    // A section that would run past the end stops the walk, and those already applied stay.
    // Because each step is at most length - at, that difference cannot wrap. Unknown tags are
    // stepped over by their length.
    if (l + 4 > length - at) break;
    section_apply(d[at], d + at + 2, l, sections, v);
    at += l + 4;
  }
  return STATUS_OK;
}

// Packs the mask row by row without the padding of its row stride. The caller frees the block, and
// null means that memory ran out.
uint8_t* clip_mask_encode(const Bitmask* mask, int32_t width, int32_t height, size_t* size) {
  // Rows are rounded up to whole 32-bit words: a width of 33 gives 64 >> 5 = 2 words, 8 bytes.
  const uint32_t row = uint32_t((width + 31) >> 5) * 4;
  const uint64_t n = uint64_t(row) * uint32_t(height);
  *size = size_t(kSettingsHeadSize + 4 + n);
  auto* out = static_cast<uint8_t*>(std::malloc(*size));
  if (!out) return nullptr;
  // The length includes the 4 bytes of width and height in front of the rows.
  head_write(out, "VDMK", uint32_t(n + 4));
  be16_write(out + 12, uint16_t(width));
  be16_write(out + 14, uint16_t(height));
  const auto* rows = reinterpret_cast<const uint8_t*>(mask->buffer);
  for (int32_t y = 0; y < height; ++y)
    for (uint32_t k = 0; k < row; k += 4)
      le32_write(out + 16 + uint64_t(y) * row + k,
                 mask->buffer ? *reinterpret_cast<const uint32_t*>(rows + int64_t(y) * mask->row_stride + k) : 0);
  return out;
}

// Fills a mask of the given size from the file, whose own size may differ: the common top left
// part is copied and the rest stays clear. The mask is cleared even when the file is then refused,
// which is why clip_mask_load_bytes passes a fresh one.
Status clip_mask_decode(const uint8_t* bytes, size_t size, Bitmask* mask, int32_t width,
                        int32_t height) {
  if (mask->buffer) bitmask_clear(mask, 0);
  if (!head_is(bytes, size, "VDMK") || size < kSettingsHeadSize + 4) return STATUS_DAMAGED;
  const uint32_t length = be32_read(bytes + 8);
  const uint16_t w16 = be16_read(bytes + 12), h16 = be16_read(bytes + 14);
  // The length must cover the width and height, or the subtraction of 4 below would wrap. Sizes
  // above 32767 are refused.
  if (length <= 3 || (w16 & 0x8000) || (h16 & 0x8000)) return STATUS_DAMAGED;
  const uint64_t file_row = uint64_t((w16 + 31) >> 5) * 4;
  const uint64_t need = file_row * h16;
  // Both the stated length and the bytes present must hold every row, since the copy below makes
  // no further check.
  if (uint64_t(length) - 4 < need || size - kSettingsHeadSize - 4 < need) return STATUS_DAMAGED;
  // Without a buffer the call only checks the file.
  if (!mask->buffer) return STATUS_OK;
  const uint64_t own_row = uint64_t((width + 31) >> 5) * 4;
  const uint64_t copy = std::min(file_row, own_row);
  const int32_t rows = std::min<int32_t>(h16, height);
  // Selects the bits of the last word that lie inside the width: for 33 it is (1 << 1) - 1 = 1,
  // the lowest bit. A multiple of 32 keeps the whole word, and shifting by 0 there would give an
  // empty selection.
  const uint32_t tail = (width & 31) ? (1u << (width & 31)) - 1 : 0xFFFFFFFFu;
  auto* target = reinterpret_cast<uint8_t*>(mask->buffer);
  for (int32_t y = 0; y < rows; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(target + int64_t(y) * mask->row_stride);
    const uint8_t* source = bytes + 16 + uint64_t(y) * file_row;
    for (uint64_t k = 0; k < copy; k += 4) row[k / 4] = le32_read(source + k);
    // A wider file can bring set bits beyond this mask's right edge in the last word; they are
    // cleared here.
    if (copy == own_row && own_row > 0) row[own_row / 4 - 1] &= tail;
  }
  return STATUS_OK;
}

// Writes count slots from first as records of 28 or 60 bytes. Slot bytes 24 to 55 form the
// extension, kept at record offset 28, and byte 27 tells whether it is present. out needs room for
// long records throughout, because a full one is cleared before its final size is known.
uint32_t drawing_states_encode(const DrawingStateSlots slots, int32_t first, int32_t count,
                               uint8_t* out) {
  uint8_t* r = out + kSettingsHeadSize;
  for (int32_t i = first; i < first + count; ++i) {
    const uint8_t* s = slots[i];
    std::memset(r, 0, kRecordLong);
    std::memcpy(r, s, 14);
    std::memcpy(r + 16, s + 16, 8);
    bool extension = false;
    // An extension whose 32 bytes are all 255 counts as absent and is left out.
    for (int k = 0; k < kExtension; ++k) extension |= s[24 + k] != 255;
    r[27] = extension ? 1 : 0;
    if (extension) std::memcpy(r + 28, s + 24, kExtension);
    r += extension ? kRecordLong : kRecordShort;
  }
  const uint32_t size = uint32_t(r - out);
  head_write(out, "VPRS", size - kSettingsHeadSize);
  return size;
}

namespace {

// Copies one record into a slot; the extension only when the record has it and it fits.
void record_take(const uint8_t* r, uint64_t left, uint8_t* slot) {
  std::memcpy(slot, r, 16);
  slot[14] = slot[15] = 0;
  std::memcpy(slot + 16, r + 16, 8);
  if (r[27] == 1 && left > 59) std::memcpy(slot + 24, r + 28, kExtension);
}

// The records' length of a drawing-state file, or -1 when its head or size is refused.
int64_t records_length(const uint8_t* data, size_t size, size_t minimum) {
  if (size < minimum || !head_is(data, size, "VPRS")) return -1;
  // Takes the smaller of the stated length and the bytes present. The sum is made in 64 bits, so a
  // huge stated length cannot wrap; at least 28 bytes must remain for one short record.
  const int64_t n = std::min<int64_t>(int64_t(be32_read(data + 8)) + 12, int64_t(size)) - 12;
  return n > 27 ? n : -1;
}

// Any flag other than 1 counts as short, the same test record_take makes before it copies an
// extension.
int64_t record_step(const uint8_t* r) { return r[27] == 1 ? kRecordLong : kRecordShort; }

}  // namespace

// Loads one slot from a file of either one record or several. A file with a single record serves
// whichever slot was chosen; otherwise the record at the slot's own position is taken. The minimum
// of 40 is the head and one short record, 12 + 28.
Status drawing_state_read_one(const uint8_t* data, size_t size, DrawingStateSlots slots,
                              int32_t slot) {
  const int64_t n = records_length(data, size, 40);
  if (n < 0 || slot < 0 || slot >= kDrawingStateSlots) return STATUS_DAMAGED;
  const uint8_t* records = data + kSettingsHeadSize;
  int64_t at = 0;
  // Fewer than 56 bytes cannot hold two records, so the first one is used.
  if (slot >= 1 && n > 55) {
    for (int32_t i = 0; i < slot; ++i) {
      // A short and a long record together need 28 + 60 = 88 bytes, so below that a long record
      // ends the search and is taken. With n = 60 and a long first record, slot 3 gets that
      // record.
      if (n < 88 && records[at + 27] == 1) break;
      at += record_step(records + at);
      // This keeps the flag byte of the next record inside the data before it is read. Two short
      // records give n = 56, so slot 1 passes with 28 + 28 and slot 2 is refused with 56 + 28.
      if (at + kRecordShort > n) return STATUS_DAMAGED;
    }
  }
  record_take(records + at, uint64_t(n - at), slots[slot]);
  return STATUS_OK;
}

// Replaces every slot or none. The minimum of 180 is the head and six short records, 12 + 6 * 28.
Status drawing_states_read_all(const uint8_t* data, size_t size, DrawingStateSlots slots) {
  const int64_t n = records_length(data, size, 180);
  if (n < 0) return STATUS_DAMAGED;
  const uint8_t* records = data + kSettingsHeadSize;
  int64_t ends[kDrawingStateSlots];
  int64_t at = 0;
  for (int32_t i = 0; i < kDrawingStateSlots; ++i) {  // check every record before taking any
    if (at + kRecordShort > n) return STATUS_DAMAGED;
    // Holds where record i starts, not where it ends.
    ends[i] = at;
    at += record_step(records + at);
  }
  for (int32_t i = 0; i < kDrawingStateSlots; ++i)
    record_take(records + ends[i], uint64_t(n - ends[i]), slots[i]);
  return STATUS_OK;
}

// Decodes into a mask of its own and installs it only on success, so a bad file or lack of memory
// leaves the present mask in place.
Status clip_mask_load_bytes(PictureWindowState* state, const uint8_t* bytes, size_t size) {
  CaptureState* c = state->capture;
  Bitmask loaded;
  bitmask_init(&loaded);
  if (bitmask_alloc(&loaded, state->picture_width, state->picture_height) != STATUS_OK) return STATUS_NO_MEMORY;
  const Status status = clip_mask_decode(bytes, size, &loaded, state->picture_width, state->picture_height);
  if (status != STATUS_OK) {
    bitmask_free(&loaded);
    return status;
  }
  // The whole file was read: the undo steps take the old mask back (its code) and free the new.
  auto* scene = static_cast<SceneRecord*>(state->scene);
  if (c->clip_mask.buffer) {
    // The old mask must be stored for undo before its buffer is freed.
    bitmask_store(&c->clip_mask, nullptr, &c->clip_stored, scene, nullptr, kMaskStoreMaskCode);
    bitmask_free(&c->clip_mask);
  }
  // The buffer passes to the capture state here, so loaded is not freed on this path.
  c->clip_mask = loaded;
  bitmask_store(&c->clip_mask, nullptr, &c->clip_stored, scene, nullptr, kMaskStoreFree);
  return STATUS_OK;
}

// Without a mask no file is written, though begin has already remembered the location.
void vdigi_mask_save(FileRequest* request, int32_t cancelled) {
  char path[kPathSize];
  bool usable = false;
  CaptureSettingsWindow* w = begin(request, cancelled, path, &usable);
  if (!w || !w->state->capture->clip_mask.buffer) return;
  size_t size = 0;
  uint8_t* bytes = clip_mask_encode(&w->state->capture->clip_mask, w->state->picture_width,
                                    w->state->picture_height, &size);
  save_bytes(path, usable, bytes, size, "save vdigi mask: write protect?",
             "save vdigi mask: write error");
  std::free(bytes);
}

void vdigi_mask_load(FileRequest* request, int32_t cancelled) {
  char path[kPathSize];
  bool usable = false;
  CaptureSettingsWindow* w = begin(request, cancelled, path, &usable);
  if (!w) return;
  // Bounds the read by the widest row a 16-bit width can state, 2048 words, times the greatest
  // height accepted; clip_mask_decode then applies its tighter width limit.
  const uint64_t max = kSettingsHeadSize + 4 + uint64_t(65535 + 31) / 32 * 4 * 32767;
  size_t size = 0;
  uint8_t* bytes = load_bytes(path, usable, size_t(max), &size, "load vdigi mask: no file");
  if (!bytes) return;
  const Status status = clip_mask_load_bytes(w->state, bytes, size);
  std::free(bytes);
  if (status == STATUS_NO_MEMORY) {
    message_show(kNoMemoryText);
    return;
  }
  if (status != STATUS_OK) {
    message_show_name(kCannotLoadText, path);
    log_error("load vdigi mask: bad file");
  }
  // The callback gets null here, while vdigi_defaults_load hands it the decoded values, so it must
  // accept both.
  if (w->loaded) w->loaded(w, nullptr);
}

// Gathers the values from the capture state, the window record and the first peg frame, then
// encodes them. The optional sections follow w->sections.
void vdigi_defaults_save(FileRequest* request, int32_t cancelled) {
  char path[kPathSize];
  bool usable = false;
  CaptureSettingsWindow* w = begin(request, cancelled, path, &usable);
  if (!w) return;
  CaptureState* c = w->state->capture;
  const int32_t* p = c->parameters.values;
  CaptureParameterSet* set = capture_parameter_set_lookup(&c->memory, c->device_tag);
  CaptureSettingsValues v{};
  // The first 17 parameters come from the remembered bank of the present device, not from the live
  // values. The lookup also makes that device the most recently used.
  for (int i = 0; i < kCaptureRememberedCount; ++i) v.parameters[i] = uint16_t(set->banks[0][i]);
  v.transparency = uint8_t(p[kCapTransparency]);
  v.flags = uint8_t((p[kCapWhitePaper] ? kVdefWhitePaper : 0) | (p[kCapColourMode] ? kVdefColour : 0) |
                    (p[kCapNegative] ? kVdefNegative : 0) | (p[kCapAverage] ? kVdefAverage : 0) |
                    (p[kCapMirrorX] ? kVdefMirrorX : 0) | (p[kCapMirrorY] ? kVdefMirrorY : 0) |
                    (display_flag_access(kDisplayFlagCapture, -1) ? kVdefDisplayFlag : 0));
  v.sublayer = w->sublayer;
  // Relies on resolution, width, height and aspect being neighbours in CaptureParameter.
  for (int i = 0; i < 4; ++i) v.field[i] = uint16_t(p[kCapResolution + i]);
  // Without a peg frame the geometry is saved as the zeros v started with.
  if (const PegFrame* f = w->state->peg_frames) {
    v.centre_x = f->centre_x, v.centre_y = f->centre_y, v.half_x = f->up_x, v.half_y = f->up_y;
    v.peg1_x = f->peg1_x, v.peg1_y = f->peg1_y, v.peg2_x = f->peg2_x, v.peg2_y = f->peg2_y;
  }
  v.deinterlace = w->deinterlace;
  v.chroma = c->chroma;
  v.timelapse_options = w->timelapse_options;
  v.delay = w->delay;
  timelapse_trigger_address(v.host, v.port, 1);
  v.crop_options = w->crop_options;
  v.border = w->border;
  std::memcpy(v.crop, c->crop, sizeof v.crop);
  uint8_t bytes[kCaptureSettingsMax];
  const uint32_t size = capture_settings_encode(&v, w->sections, bytes);
  save_bytes(path, usable, bytes, size, "save vdigi defaults: write protect?",
             "save vdigi defaults: cannot save");
}

// Decodes into v first and touches the state only after the whole file was accepted. Values from
// optional sections replace the present ones only when their found bit is set.
void vdigi_defaults_load(FileRequest* request, int32_t cancelled) {
  char path[kPathSize];
  bool usable = false;
  CaptureSettingsWindow* w = begin(request, cancelled, path, &usable);
  if (!w) return;
  size_t size = 0;
  uint8_t* bytes = load_bytes(path, usable, kSettingsHeadSize + kCaptureSettingsReadMax, &size,
                              "load vdigi defaults: no file");
  if (!bytes) return;
  CaptureSettingsValues v{};
  const Status status = capture_settings_decode(bytes, size, w->sections, &v);
  std::free(bytes);
  if (status != STATUS_OK) {
    message_show_name(kCannotLoadText, path);
    log_error("load vdigi defaults: bad file");
    return;
  }
  CaptureState* c = w->state->capture;
  int32_t* p = c->parameters.values;
  CaptureParameterSet* set = capture_parameter_set_lookup(&c->memory, c->device_tag);
  for (int i = 0; i < kCaptureRememberedCount; ++i) {
    set->banks[0][i] = v.parameters[i];
    // The bank keeps the file's value while the live one is limited: a brightness of 600 is
    // remembered as 600 but used as 512.
    p[i] = std::min<int32_t>(v.parameters[i], live_maximum(i, c->input_count));
  }
  p[kCapTransparency] = v.transparency;
  for (int i = 0; i < 4; ++i) p[kCapResolution + i] = v.field[i];
  p[kCapFieldAspect] = std::min<int32_t>(p[kCapFieldAspect], kFieldAspectStoredMax);
  p[kCapWhitePaper] = (v.flags & kVdefWhitePaper) != 0;
  p[kCapColourMode] = (v.flags & kVdefColour) != 0;
  p[kCapNegative] = (v.flags & kVdefNegative) != 0;
  p[kCapAverage] = (v.flags & kVdefAverage) != 0;
  p[kCapMirrorX] = (v.flags & kVdefMirrorX) != 0;
  p[kCapMirrorY] = (v.flags & kVdefMirrorY) != 0;
  if (VdigiClient* client = w->state->capture_client) {
    // Only the colour bit changes; the client's other flags stay.
    client->flags = (v.flags & kVdefColour) ? client->flags | kVdigiColour : client->flags & ~kVdigiColour;
  }
  display_flag_access(kDisplayFlagCapture, (v.flags & kVdefDisplayFlag) ? 1 : 0);
  w->sublayer = v.sublayer;
  if (PegFrame* f = w->state->peg_frames) {
    f->centre_x = v.centre_x, f->centre_y = v.centre_y, f->up_x = v.half_x, f->up_y = v.half_y;
    f->peg1_x = v.peg1_x, f->peg1_y = v.peg1_y, f->peg2_x = v.peg2_x, f->peg2_y = v.peg2_y;
  }
  w->deinterlace = v.deinterlace;
  if (v.found & kFoundChroma) c->chroma = v.chroma;
  if (v.found & kFoundTimelapse) {
    // Bits outside kTimelapseOptions are dropped before they reach the window or the effect
    // setting.
    w->timelapse_options = v.timelapse_options & kTimelapseOptions;
    w->delay = v.delay;
    fx_setting_access(w->delay, kSettingDelaySet);
    fx_setting_access(w->timelapse_options, kSettingOptionsSet);
  }
  if (v.found & kFoundTrigger) {
    trigger_host_from_file(v.host);
    timelapse_trigger_address(v.host, v.port, 0);
  }
  if (v.found & kFoundCrop) {
    w->crop_options = v.crop_options;
    w->border = v.border;
    std::memcpy(c->crop, v.crop, sizeof c->crop);
  }
  // Runs after the parameters, chroma keys and crop are in the state, since the state is all it is
  // given; loaded follows so that the window hears of a finished change.
  capture_tables_build(w->state);
  if (w->loaded) w->loaded(w, &v);
}

Status drawing_states_save(DrawingStatesOwner* owner, int32_t slot, bool all, FileRequest* request) {
  // Room for every slot at its long size, even when one is saved, plus the count in front.
  const size_t room = 4 + kSettingsHeadSize + size_t(kDrawingStateSlots) * kRecordLong;
  auto* block = static_cast<uint32_t*>(std::malloc(room));
  if (!block) {
    message_show(kNoMemoryText);
    return STATUS_NO_MEMORY;
  }
  // The first word holds the byte count in the machine's own order, and the file's bytes follow
  // it.
  block[0] = drawing_states_encode(owner->slots, all ? 0 : slot, all ? kDrawingStateSlots : 1,
                                   reinterpret_cast<uint8_t*>(block + 1));
  return generic_save_request(request, block, owner->window);
}

Status drawing_states_load(DrawingStatesOwner* owner, int32_t slot, bool all, FileRequest* request) {
  // The completion receives only the request, so the slot is left in the owner, which must outlive
  // the request.
  owner->chosen = slot;
  request->done = all ? drawing_states_load_all : drawing_state_load_one;
  request->data = owner;
  request->parent = owner->window;
  return generic_load_request(request, kLocationGeneral);
}

namespace {

// Shared completion of both loads. The result starts with a count in the machine's own order,
// followed by the file's bytes; a failed request, an owner without controls or an absent result
// ends it silently.
void drawing_states_loaded(FileRequest* request, int32_t status, bool all) {
  auto* owner = static_cast<DrawingStatesOwner*>(request->data);
  if (status != 0 || !owner || !owner->has_controls || !request->result) return;
  const auto* buffer = reinterpret_cast<const uint8_t*>(request->result);
  uint32_t n;
  std::memcpy(&n, buffer, 4);
  n = std::min(n, kRawLoadMax);
  const Status read = all ? drawing_states_read_all(buffer + 4, n, owner->slots)
                          : drawing_state_read_one(buffer + 4, n, owner->slots, owner->chosen);
  if (read != STATUS_OK) {
    char path[kPathSize];
    data_file_path(request, path);
    message_show_name(kCannotLoadText, path);
    return;
  }
  // The current slot is applied, which need not be the one just loaded.
  if (owner->apply) owner->apply(owner, owner->current);
}

}  // namespace

// The completion's signature has no place for the choice between one and all, so each choice has
// its own function.
void drawing_state_load_one(FileRequest* request, int32_t status) {
  drawing_states_loaded(request, status, false);
}

void drawing_states_load_all(FileRequest* request, int32_t status) {
  drawing_states_loaded(request, status, true);
}
