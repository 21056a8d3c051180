// Token reading of camera-move texts: a 256-byte window on the file, refilled whenever fewer
// unread bytes remain than the longest token, so that every accepted token is whole in it.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "camera/camera_move_file.h"
#include "scene/fixed17.h"
#include "scene/number_texts.h"

namespace {

bool is_line_end(uint8_t c) { return c == '\n' || c == '\r'; }
bool is_blank(uint8_t c) { return c >= 1 && c <= 32 && !is_line_end(c); }
bool is_comment(uint8_t c) { return c == '!' || c == '#' || c == ';'; }

bool at_end(const CameraFileState* s) {
  return s->position >= s->fill && (s->flags & kCameraEndOfFile);
}

// Passes blanks, and with pass_lines line ends and comments, up to the next token: 0 there,
// 10 at the end of the data, 11 at a line end that may not be passed, 1004 at a comment that
// may not be passed, 1008 when a read fails.
Status token_seek(CameraFileState* s, bool pass_lines) {
  bool in_comment = false;
  for (;;) {
    Status status = camera_buffer_refill(s);
    if (status != STATUS_OK) return status;
    if (at_end(s)) return kReadEndOfFile;
    uint8_t c = s->buffer[s->position];
    if (is_line_end(c)) {
      if (!pass_lines) return kReadEndOfLine;
      in_comment = false;
    } else if (!in_comment && is_comment(c)) {
      if (!pass_lines) return STATUS_DAMAGED;
      in_comment = true;
    } else if (!in_comment && !is_blank(c)) {
      return STATUS_OK;
    }
    ++s->position;
  }
}

// The length of the token at the read position: 1004 when it is too long, or when it runs to
// the end of the data and the mode does not allow that.
Status token_measure(const CameraFileState* s, uint32_t mode, uint32_t* length) {
  int32_t n = 0;
  while (s->position + n < s->fill) {
    uint8_t c = s->buffer[s->position + n];
    if (is_blank(c) || is_line_end(c)) break;
    if (++n >= kCameraTokenLimit) return STATUS_DAMAGED;
  }
  bool runs_to_end = s->position + n >= s->fill && (s->flags & kCameraEndOfFile);
  if (runs_to_end && !(mode & kReadMayEnd)) return STATUS_DAMAGED;
  *length = uint32_t(n);
  return STATUS_OK;
}

// The number-text options that read a form.
uint32_t number_options(MoveNumberForm form) {
  switch (form) {
    case MoveNumberForm::kAngle: return kNumberAngle;
    case MoveNumberForm::kPercent: return kNumberPercent;
    case MoveNumberForm::kEntry: return kNumberNoClamp;
    default: return 0;
  }
}

Status token_begin(CameraFileState* s, uint32_t mode, uint32_t* length) {
  Status status = token_seek(s, mode & kReadPassLines);
  if (status != STATUS_OK) return status;
  return token_measure(s, mode, length);
}
}  // namespace

Status camera_buffer_refill(CameraFileState* s) {
  if (s->fill - s->position >= kCameraTokenLimit || (s->flags & kCameraEndOfFile)) {
    return STATUS_OK;
  }
  int32_t rest = s->fill - s->position;
  std::memmove(s->buffer, s->buffer + s->position, size_t(rest));
  s->fill = rest;
  s->position = 0;
  while (s->fill < kCameraReadBuffer) {
    ssize_t n = read(s->file, s->buffer + s->fill, size_t(kCameraReadBuffer - s->fill));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return STATUS_IO;
    if (n == 0) {
      s->flags |= kCameraEndOfFile;
      break;
    }
    s->fill += int32_t(n);
  }
  s->buffer[s->fill] = 0;
  return STATUS_OK;
}

Status camera_keyword_parse(CameraFileState* s, int32_t* integer, double* value, uint32_t mode) {
  uint32_t length = 0;
  Status status = token_begin(s, mode, &length);
  if (status != STATUS_OK) return status;
  auto form = MoveNumberForm(mode & 0xFF);
  double v = 0;
  uint32_t used = 0;
  status = number_text_parse(reinterpret_cast<const char*>(s->buffer + s->position), nullptr, &v,
                             &used, 0, number_options(form));
  if (status != STATUS_OK || used != length) return STATUS_DAMAGED;
  bool whole = form == MoveNumberForm::kInteger || form == MoveNumberForm::kByte ||
               form == MoveNumberForm::kEntry;
  if (whole) v = std::trunc(v);
  if (form == MoveNumberForm::kByte && (v < 0 || v > 255)) return STATUS_DAMAGED;
  if (form == MoveNumberForm::kEntry && (v < -1 || v > 4294967295.0)) return STATUS_DAMAGED;
  s->position += int32_t(used);
  if (value) *value = v;
  if (integer) *integer = whole ? int32_t(uint32_t(int64_t(v))) : fixed17_from_double(v);
  return STATUS_OK;
}

Status camera_keyword_test(CameraFileState* s, const char* keyword, uint32_t mode) {
  uint32_t length = 0;
  Status status = token_begin(s, mode, &length);
  if (status != STATUS_OK) return status;
  uint32_t n = uint32_t(std::strlen(keyword));
  if (n > length) return 0;
  if (camera_word_compare(reinterpret_cast<const char*>(s->buffer + s->position), keyword, n) !=
      STATUS_OK) {
    return 0;
  }
  s->position += int32_t(n);
  return 1;
}

Status camera_word_compare(const char* text, const char* keyword, uint32_t n) {
  return std::memcmp(text, keyword, n) == 0 ? STATUS_OK : STATUS_DAMAGED;
}
