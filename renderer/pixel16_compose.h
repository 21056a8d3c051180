// The compose operations that lay one Pixel16 run over another, on stored values or in linear
// light, and their parallel-loop bodies.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

void compose_over(Pixel16* destination, const Pixel16* source, int64_t n);
// One source pixel over each of n destination pixels, as compose_over gives it.
void compose_over_uniform(Pixel16* destination, const Pixel16& source, int64_t n);
void compose_over_gamma2(Pixel16* destination, const Pixel16* source, int64_t n);
void compose_under(const Pixel16* back, Pixel16* front, int64_t n);

// Shared record of the compose bodies: each thread composes its slice of the run.
struct ComposeRows {
  Pixel16* destination;
  const Pixel16* source;
  int64_t n;
};
void compose_rows_part(const ComposeRows* record, int32_t thread, int32_t threads);
void compose_over_part(const ComposeRows* record, int32_t thread, int32_t threads);
