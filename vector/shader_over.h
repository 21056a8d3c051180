// The shader's OVER on run-coded pictures: lays an overlay level onto a target level in place,
// without expanding either. A palette colour of the overlay replaces the target's page and index
// and only adds up the strength; true colours blend on their stored values or, in the light
// form, in squared light.
#pragma once
#include <cstdint>

void shader_over_runs(uint32_t* target, const uint32_t* overlay, int32_t width, int32_t height);
void shader_over_runs_light(uint32_t* target, const uint32_t* overlay, int32_t width,
                            int32_t height);
// The rule for one pixel pair (table: the square-root table for the light form, else null).
uint32_t shader_over_pixel(uint32_t target, uint32_t overlay, const uint8_t* table);
// Whether a run-coded picture is well formed: every run and row repeat ends inside its row or
// the picture, no repeat opens the picture, and every run has a pixel word.
bool shader_runs_valid(const uint32_t* words, int32_t width, int32_t height);
