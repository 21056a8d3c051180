// The wrapper of mem4_alloc that makes one armed allocation fail (the program links with
// --wrap of mem4_alloc's symbol).
#include "tests/windows/camera/handle_allocation_failure.h"

#include "foundation/handle_memory.h"

// Checks the size of an allocation against one armed, inclusive range and otherwise passes it on
// to the real allocator. The state is plain globals, so a test arms, runs the code and then
// resets.
void* real_handle_alloc(uint64_t size, MemHandle* handle_out) asm("__real__Z10mem4_allocmPj");
void* wrapped_handle_alloc(uint64_t size, MemHandle* handle_out) asm("__wrap__Z10mem4_allocmPj");

namespace {
uint64_t g_failing_smallest = 0, g_failing_largest = 0;
bool g_failing_armed = false, g_failing_done = false;
}  // namespace

void* wrapped_handle_alloc(uint64_t size, MemHandle* handle_out) {
  if (g_failing_armed && size >= g_failing_smallest && size <= g_failing_largest) {
    g_failing_armed = false;
    g_failing_done = true;
    // The handle is cleared too, so both results report the failure.
    if (handle_out) *handle_out = 0;
    return nullptr;
  }
  return real_handle_alloc(size, handle_out);
}

void handle_allocation_fail(uint64_t smallest, uint64_t largest) {
  g_failing_smallest = smallest;
  g_failing_largest = largest;
  g_failing_armed = true;
  g_failing_done = false;
}

bool handle_allocation_reset() {
  // The done flag stays until the next arming.
  g_failing_armed = false;
  return g_failing_done;
}
