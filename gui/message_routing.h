// Message delivery: routing a message through a chain of gadgets chosen by its flags and then to
// its target window's handler.
#pragma once
#include <cstdint>
#include <cstring>

#include "display/window_record.h"

// Declares how messages are delivered and gives typed access to a message's payload bytes. Each
// put has a getter of the same width, so a value must be read back with the type and byte offset
// it was written with.
struct GadgetRecord;

int deliver_message(MessageRecord* message);
int window_handler_call(MessageRecord* message);
void message_retarget(MessageRecord* message, WindowRecord* window);

// Payload accessors.
inline void payload_put_pointer(MessageRecord* message, const void* pointer, int at = 0) {
  // Copying bytes puts no alignment demand on the address. The offset is not checked, so the
  // caller must keep at plus the value's size within the payload.
  std::memcpy(message->payload + at, &pointer, sizeof pointer);
}
inline void* payload_pointer(const MessageRecord* message, int at = 0) {
  void* pointer;
  std::memcpy(&pointer, message->payload + at, sizeof pointer);
  return pointer;
}
inline void payload_put_u32(MessageRecord* message, uint32_t value, int at = 0) {
  std::memcpy(message->payload + at, &value, sizeof value);
}
inline uint32_t payload_u32(const MessageRecord* message, int at = 0) {
  uint32_t value;
  std::memcpy(&value, message->payload + at, sizeof value);
  return value;
}
inline void payload_put_i64(MessageRecord* message, int64_t value, int at = 0) {
  std::memcpy(message->payload + at, &value, sizeof value);
}
inline int64_t payload_i64(const MessageRecord* message, int at = 0) {
  int64_t value;
  std::memcpy(&value, message->payload + at, sizeof value);
  return value;
}
