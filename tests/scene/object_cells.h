// The cells of objects 1, 2 and 3 (id_code(1) to id_code(3)), short for the tables of runs in
// the exposure column tests.
#pragma once
#include <cstdint>

constexpr uint32_t A = 0x80001000u;
constexpr uint32_t B = 0x80002000u;
constexpr uint32_t C = 0x80003000u;
