// Remembered answers of questions: one byte of four slots of two bits, kept in the file
// module's record and stored with its settings. In slot n, bit 2n marks a remembered answer and
// bit 2n + 1 says it is the second answer (2) rather than the first (1).
#pragma once
#include <cstdint>

// The answer remembered in a slot (1 or 2), or 0 when none is (or the slot is above 3).
int32_t remembered_answer_get(uint8_t answers, uint32_t slot);
// The byte with the slot holding the answer (2: the second answer, anything else the first).
uint8_t remembered_answer_set(uint8_t answers, uint32_t slot, int32_t answer);
