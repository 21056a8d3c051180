// Another user's request that this one quit: the lock registry's object. Its callback gets
// code 2 when the user accepts, or when the countdown ends; the window's argument block and the
// object point at each other while the question is open.
#pragma once
#include <cstdint>

struct UserQuitRequest {
  void (*callback)(UserQuitRequest* self, int32_t code);
  void* arguments;
};
