// Slot arithmetic of the remembered answers byte.
#include "files/remembered_answers.h"

// Packs two-bit answers into one byte: storing answer 2 in slot 1 of an empty byte gives 0x0C, and
// reading slot 1 then gives 2.
int32_t remembered_answer_get(uint8_t answers, uint32_t slot) {
  if (slot > 3 || !(answers & (1u << (2 * slot)))) return 0;
  return (answers & (2u << (2 * slot))) ? 2 : 1;
}

uint8_t remembered_answer_set(uint8_t answers, uint32_t slot, int32_t answer) {
  if (slot > 3) return answers;
  uint32_t marked = answers | (1u << (2 * slot));
  if (answer == 2)
    marked |= 2u << (2 * slot);
  else
    marked &= ~(2u << (2 * slot));
  return uint8_t(marked);
}
