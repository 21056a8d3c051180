// A picture placed in a target: centre and half-axes in units of half the target height
// (target centre at 0, y upward), its three target corners in 1/1024 target pixel, and the
// source and target sizes with their aspect fractions.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

struct Placement {
  void* source_pixels;
  void* target_pixels;
  double centre_x, centre_y;
  double axis_p[2];  // vertical half-axis: centre to the middle of the top edge
  double axis_q[2];  // horizontal half-axis before the source aspect; its y in the opposite sense
  double corners[3][2];  // top-left, top-right, bottom-left; pixel (x, y) centred at (1024 x, 1024 y)
  int64_t source_width, source_height;
  int64_t source_aspect;
  int64_t target_width, target_height;
  int64_t target_aspect;
};

// The aspect fraction F of a W x H size, ceil(65536 W / (W + H)) - 1 (37449 for 4:3); the
// ratio reads back as F / (65536 - F). Sizes must be positive.
int64_t aspect_fraction(int64_t width, int64_t height);

// The smallest aspect fraction the renderer divides by.
constexpr int64_t kLeastAspectFraction = 128;

// An aspect fraction read from a picture file, made safe to divide by: 0, a value below 128
// (narrower than about 1:512) or one of 65536 and above stands for square pixels and gives the
// size's own fraction. An empty size gives 32767 (square).
int64_t aspect_fraction_checked(int64_t width, int64_t height, int64_t aspect);

// Fills the three corners of a placement from its centre, axes, sizes and aspects.
void placement_corners(Placement* placement);

// Re-expresses `target` in the frame of `reference`: the reference's centre becomes the origin
// and its axes Q and P the unit axes (Q's y kept in the record's opposite sense). An optional
// record {point x, point y, vector x, vector y} goes along. A reference whose axes are parallel
// (determinant 0) zeroes the target's centre and axes and leaves the record.
void placement_rebase(const Placement* reference, Placement* target, double* record);

// Reverses a placement whose source is a generator grid and whose target is the frame, so that
// the frame can be sampled into a grid at the placement's own scale: a and b are the
// placement's direction values (their length is its scale). The grid is the size the source
// covers in the frame divided by that scale (at least 2 by 2); afterwards the frame (the old
// target size and aspect fraction) is the source, the grid (with the old source aspect
// fraction) the target, and the centre, axes and corners are those of the inverse map.
void placement_invert(Placement* placement, double a, double b);
