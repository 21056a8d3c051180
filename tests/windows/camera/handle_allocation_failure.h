// Makes one handle-memory allocation of the camera test program fail: the program links with
// mem4_alloc wrapped, and the wrapper answers null once for the first allocation whose size
// lies in an armed range.
#pragma once
#include <cstdint>

void handle_allocation_fail(uint64_t smallest, uint64_t largest);
// Disarms a failure that has not happened; answers whether it happened.
bool handle_allocation_reset();
