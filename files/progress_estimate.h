// The remaining-time arithmetic of progress windows: the estimate of the seconds left from the
// time elapsed and the fraction done (0 to 255), and the remaining-time line the window shows.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// The next estimate of the seconds left. With a fraction of 0 or no more than 2 seconds
// elapsed the old estimate stays. A shorter estimate is always taken; a longer one only when it
// is more than a quarter longer than the old, so the line does not flicker upwards.
uint32_t progress_estimate_next(uint32_t old_estimate, uint32_t elapsed_seconds,
                                uint32_t fraction);

// Writes "N seconds/minutes/hours left", followed by " (done/total unit)" when a byte total is
// given (non-zero) and " (paused)" when paused, into the destination in the external encoding.
// The words are the numbered texts of the active language.
// Answers the encoder's status (41487 when the destination is too small).
Status progress_time_text(uint32_t seconds, uint32_t bytes_done, uint32_t bytes_total,
                          char* destination, uint32_t capacity, int paused);
