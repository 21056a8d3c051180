// The blend modes that bring a rendered layer into the frame or a group map: add, subtract,
// multiply, difference, screen, overlay and recolour on stored values, the squared-light forms
// of add, subtract, difference and recolour, and the dispatcher that picks one by blend kind.
// Every kernel leaves a pixel alone where the source or the destination is transparent and
// never changes the destination's alpha.
#pragma once
#include <cstdint>

#include "renderer/pixel16_compose.h"

// Blend kinds (low five bits); bit 7 asks for the squared-light form where one exists.
constexpr uint32_t kBlendAdd = 7;
constexpr uint32_t kBlendSubtract = 8;
constexpr uint32_t kBlendMultiply = 16;
constexpr uint32_t kBlendDifference = 20;
constexpr uint32_t kBlendScreen = 21;
constexpr uint32_t kBlendOverlay = 22;
constexpr uint32_t kBlendRecolour = 24;
constexpr uint32_t kBlendSquaredLight = 0x80;

// Lays n source pixels into the destination by the kind; any kind not named above is "over".
void layer_blend(Pixel16* destination, const Pixel16* source, int64_t n, uint32_t kind);

void blend_add(Pixel16* destination, const Pixel16* source, int64_t n);
void blend_subtract(Pixel16* destination, const Pixel16* source, int64_t n);
void blend_multiply(Pixel16* destination, const Pixel16* source, int64_t n);
void blend_difference(Pixel16* destination, const Pixel16* source, int64_t n);
void blend_screen(Pixel16* destination, const Pixel16* source, int64_t n);
void blend_overlay(Pixel16* destination, const Pixel16* source, int64_t n);
void blend_recolour(Pixel16* destination, const Pixel16* source, int64_t n);
void blend_add_gamma2(Pixel16* destination, const Pixel16* source, int64_t n);
void blend_subtract_gamma2(Pixel16* destination, const Pixel16* source, int64_t n);
void blend_difference_gamma2(Pixel16* destination, const Pixel16* source, int64_t n);
void blend_recolour_gamma2(Pixel16* destination, const Pixel16* source, int64_t n);

// Parallel-loop bodies: each blends its share of the record's run.
void blend_add_part(const ComposeRows* record, int32_t thread, int32_t threads);
void blend_subtract_part(const ComposeRows* record, int32_t thread, int32_t threads);
void blend_multiply_part(const ComposeRows* record, int32_t thread, int32_t threads);
void blend_difference_part(const ComposeRows* record, int32_t thread, int32_t threads);
void blend_screen_part(const ComposeRows* record, int32_t thread, int32_t threads);
void blend_overlay_part(const ComposeRows* record, int32_t thread, int32_t threads);
void blend_recolour_part(const ComposeRows* record, int32_t thread, int32_t threads);
void blend_add_gamma2_part(const ComposeRows* record, int32_t thread, int32_t threads);
void blend_subtract_gamma2_part(const ComposeRows* record, int32_t thread, int32_t threads);
void blend_difference_gamma2_part(const ComposeRows* record, int32_t thread, int32_t threads);
void blend_recolour_gamma2_part(const ComposeRows* record, int32_t thread, int32_t threads);
