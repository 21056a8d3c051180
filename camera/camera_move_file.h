// The camera-move text file ("tmv", handler 'MVTX'): one mover as UTF-8 text, a path (a head
// key and its segments) or a direct mover (one placement a frame, with its numbered keys). The
// reader is tolerant of what people type (comments, blank lines, arithmetic, degrees, percent)
// but refuses anything it cannot read safely; the writer produces one fixed layout.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "foundation/status.h"
#include "scene/attribute_chain.h"

// The handler 'MVTX' (item and mover, loads and saves, one file a mover).
extern const FileHandler kCameraFileHandler;

int32_t camera_file_identify(FileTransfer* transfer);
Status camera_file_create(FileTransfer* transfer);
Status camera_file_destroy(FileTransfer* transfer);
Status camera_file_load_save(FileTransfer* transfer);

// 0 when the first n bytes are equal, 1004 otherwise.
Status camera_word_compare(const char* text, const char* keyword, uint32_t n);

// Private state of a camera-move transfer.
constexpr int32_t kCameraReadBuffer = 256;
struct CameraFileState {
  int32_t file;
  int32_t state;  // 0 head line, 1 frame rows, 2 path; 8 write head, 9 write rows, 10 write path
  uint8_t flags;  // bit 0 "ROTSIZE", bit 1 end of file, bit 2 "PAN_SCAN"
  AttributeRecord* item;
  MemHandle cursor;  // reading: the last 'M' 2 record stored; writing: the record last written
  int32_t fill, position;
  int32_t pan_scan[2];
  int32_t steps, steps_done;
  double previous[4];
  double target[4];
  uint8_t buffer[kCameraReadBuffer + 1];
};

constexpr uint8_t kCameraRotSize = 0x01;
constexpr uint8_t kCameraEndOfFile = 0x02;
constexpr uint8_t kCameraPanScan = 0x04;

// The forms a number of the text is read in (the low byte of a camera_keyword_parse mode).
enum class MoveNumberForm : uint8_t {
  kPlain,    // the value, clamped to -16383..16383
  kAngle,    // degrees, or radians with "rad" after the value; the result is in radians
  kPercent,  // '%' after a value divides it by 100
  kInteger,  // clamped, then truncated toward zero
  kByte,     // as kInteger; outside 0..255 the number is refused
  kEntry,    // a frame entry: truncated, not clamped; -1 (empty) to 4294967295
};

// Modes of camera_keyword_parse: the number form in the low byte (MoveNumberForm), and whether
// the read may pass line ends (and the blank lines and comments between) and whether its token
// may run to the very end of the data.
constexpr uint32_t kReadPassLines = 0x100;
constexpr uint32_t kReadMayEnd = 0x200;
// What the token reads answer besides 0 and failures.
constexpr Status kReadEndOfFile = 10;
constexpr Status kReadEndOfLine = 11;
// Tokens are shorter than this.
constexpr int32_t kCameraTokenLimit = 40;

// Reads the next number: 0 with the value (the integer forms also in *integer, the others as
// the stored Fixed17), 10 at the end of the data, 11 at a line end the mode may not pass, or
// 1004 for a bad token, a token of 40 characters or more, or a comment where none may stand.
Status camera_keyword_parse(CameraFileState* state, int32_t* integer, double* value,
                            uint32_t mode);
// Tests whether the next token begins with the keyword: 1 (the keyword's letters consumed),
// 0 (nothing consumed), or the answers of camera_keyword_parse for what comes before it.
Status camera_keyword_test(CameraFileState* state, const char* keyword, uint32_t mode);
// Moves the unread bytes to the buffer's start and reads more when fewer than a token's worth
// remain: 0, or 1008 when the read fails.
Status camera_buffer_refill(CameraFileState* state);

// The readers and writers of the body, one step each.
Status camera_read_path(CameraFileState* state);
Status camera_read_rows(CameraFileState* state);
Status camera_write_head(CameraFileState* state);
Status camera_write_rows(CameraFileState* state);
Status camera_write_path(CameraFileState* state);
