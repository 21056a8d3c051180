// The geometry of level placements in field units: peg lines built from a placement and back,
// a picture's registration line for a placement and the placement a line shows, and the
// straightening of lines and vectors onto the nearer axis.
#pragma once

// The bottom pegs of the standard peg line.
constexpr double kPegEndX = 0.75, kPegEndY = -1.3125;

struct PegLine {
  double x0, y0, x1, y1;
};
// A placement: position (x, y) and the pair (a, b) = (s·sin t, s·cos t) of scale s and angle t.
struct PlacementPair {
  double x, y, a, b;
};

// The bottom pegs under the placement: each end (u, v) becomes (b·u + a·v + x, b·v - a·u + y).
PegLine peg_line_of_placement(const PlacementPair& p);
// The inverse placement (the one that takes the placed line back onto the pegs).
PlacementPair placement_inverse(const PlacementPair& p);
// A peg line read as a placement against the bottom pegs: (x, y, E, D) with
// D = (x1 - x0) / 1.5 and E = (y0 - y1) / 1.5.
PlacementPair placement_of_peg_line(const PegLine& line);
// The registration line of a picture placed at (x, y) with scale s and angle t: the bottom pegs
// less (x, y), multiplied by (cos t + i·sin t) / s (a factor of 1 for s = 0).
PegLine registration_line_of(double x, double y, double s, double t);
// The placement (x, y) a registration line shows, and its factor (f, g).
void registration_placement_of(const PegLine& line, double* x, double* y, double* f, double* g);
// The line with the vector from end 1 to end 2 turned onto the nearer axis keeping its length
// (horizontal when its x extent is at least its y extent), keeping the centre (keep 0), end 1
// (keep 1) or end 2 (keep 2) in place; a line of length 0 is left.
PegLine line_straighten(const PegLine& line, int keep);
// The line turned about (cx, cy) by the smallest angle that makes it horizontal or vertical.
PegLine line_turn_to_axis(const PegLine& line, double cx, double cy);
// The vector (a, b) turned onto the nearer axis keeping its length.
void vector_to_axis(double* a, double* b);
