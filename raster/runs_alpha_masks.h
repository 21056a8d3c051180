// Alpha masks and accumulation on run-coded pictures: the second picture's alpha combined with
// the first picture, in place. Each answers the number of first-picture rows left stored (and so
// merged) after row repeats were reconciled; 0 and nothing touched for a width or height <= 0.
#pragma once
#include <cstdint>

int32_t runs_over_accumulate(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
int32_t runs_alpha_cut_out(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
int32_t runs_alpha_difference(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
int32_t runs_alpha_mask(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
int32_t runs_alpha_mask_alt(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
int32_t runs_alpha_remove(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
