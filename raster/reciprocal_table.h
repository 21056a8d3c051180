// Reciprocals that stand in for the integer divisions of the blend rules: entry k (1 ... 511)
// is the smallest float not below 1 / k, entry 0 is 0. For every numerator x from 0 to 65,025
// (a byte times 255) and every divisor k, trunc(float(x) * entry k) equals x / k exactly: the
// product errs upward by far less than the 1 / k that separates a non-whole quotient from the
// next whole number, so it never reaches it.
#pragma once

constexpr int kReciprocalCount = 512;

// Pointer to the 512 entries; the table is built on first use and never changes.
const float* reciprocal_table();
