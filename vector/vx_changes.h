// Change records of the vector editor: every operation that changes the working set first counts
// the exact bytes of the records that restore what it changes, asks the picture window's undo
// store for a step of that size, then writes the records from the end of the buffer towards its
// start while it changes the set, so the stream replays the last change first. Undo hands the
// stream to vx_apply_changes.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct PictureWindowState;

constexpr uint32_t kVxUndoKind = 270;
constexpr uint32_t kVxFillerSize = 5;
constexpr uint8_t kVxFiller = 0x07;

// One record, built front to back: the flags byte, the big-endian word D, then its fields.
struct VxRecord {
  uint8_t bytes[48];
  uint32_t length;
  VxRecord(uint8_t flags, uint32_t d);
  VxRecord& u8(uint8_t v);
  VxRecord& u16(uint16_t v);
  VxRecord& u32(uint32_t v);
  VxRecord& i32(int32_t v) { return u32(uint32_t(v)); }
};

struct VxStream {
  PictureWindowState* window;
  uint8_t* begin;
  uint8_t* position;  // records written so far start here
  uint8_t* terminator;
  uint32_t count;
  uint32_t swap;
};

// Asks the undo store for count + 1 bytes and writes the final 0: false without a buffer.
bool vx_stream_open(VxStream* stream, PictureWindowState* window, uint32_t count);
// Writes a record before the ones written; a record that does not fit is left out.
void vx_stream_put(VxStream* stream, const VxRecord& record);
// Room for a record of the length written by the caller, or null when it does not fit.
uint8_t* vx_stream_reserve(VxStream* stream, uint32_t length);
void vx_stream_filler(VxStream* stream);
// Logs the remark when the bytes written differ from the count and keeps the step exact: an
// unwritten head becomes filler records (or the records move to the start when the gap is no
// multiple of five). Then the overlay recounts and the step is closed.
void vx_stream_close(VxStream* stream, const char* remark);

// Replays size bytes of a stream into the window's working set (up to its byte 0). A stream
// beginning with 0 changes nothing and answers 0; otherwise 1 when the window has a current
// item, else 0 after the vector flag of the window is cleared and the window is polled.
Status vx_apply_changes(PictureWindowState* window, const uint8_t* stream, uint32_t size);
