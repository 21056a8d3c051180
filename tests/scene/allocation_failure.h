// Makes one allocation of the scene test program fail: the scene tests link with malloc and
// calloc wrapped, and the wrappers answer null once for an armed size.
#pragma once
#include <cstddef>

// The allocation of `size` bytes after `after` more of that size succeed fails (once).
void allocation_fail_once(size_t size, int after);
// Disarms a failure that has not happened.
void allocation_fail_reset();
