// Frame aspect fractions (65536 w / (w + h), rounded up, less one) as the picture tests pass them.
#pragma once
#include <cstdint>

constexpr uint32_t k43 = 37449;  // 4:3
