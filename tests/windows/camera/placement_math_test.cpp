// The placement geometry against an independent numpy model in complex numbers, over a table
// of placements (scales, angles, positions) and lines (leaning across, leaning up, reversed,
// steep): the bottom pegs under a placement, a peg line read as a placement, a registration line
// and the placement it shows, straightening; and the round trips between them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"
#include "windows/camera/placement_math.h"

namespace {

const std::vector<std::vector<double>> kPlacementCases = {
    {0, 0, 1, 0}, {0.5, -0.25, 2, 0.3}, {-1.2, 0.8, 0.5, -1.1}, {3, 2, 1.75, 2.9}, {0.1, 0.1, 0.01, -3.0}};
const std::vector<std::vector<double>> kLineCases = {
    {-0.75, -1.3125, 0.75, -1.3125}, {-1, -1, 2, 0.5}, {0.3, -0.4, -0.2, 1.1},
    {2, 1, -1, 0.2}, {0.5, 0.5, 0.6, -2.5}};

std::string cases_json() {
  auto rows = [](const std::vector<std::vector<double>>& table) {
    std::string out = "[";
    for (size_t i = 0; i < table.size(); ++i) out += (i ? "," : "") + json_list(table[i]);
    return out + "]";
  };
  return "{\"placements\":" + rows(kPlacementCases) + ",\"lines\":" + rows(kLineCases) + "}";
}

void expect_line(const PegLine& l, const std::vector<double>& m) {
  ASSERT_EQ(m.size(), 4u);
  EXPECT_NEAR(l.x0, m[0], 1e-9);
  EXPECT_NEAR(l.y0, m[1], 1e-9);
  EXPECT_NEAR(l.x1, m[2], 1e-9);
  EXPECT_NEAR(l.y1, m[3], 1e-9);
}

TEST(PlacementMathTest, TheFormulasFollowTheComplexModel) {
  if (!numpy_available()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  const ModelResults model =
      run_numpy_models(source_path("tests/windows/camera/placement_models.py"), cases_json());
  for (size_t n = 0; n < kPlacementCases.size(); ++n) {
    SCOPED_TRACE("placement " + std::to_string(n));
    const auto& c = kPlacementCases[n];
    const PlacementPair p{c[0], c[1], c[2] * std::sin(c[3]), c[2] * std::cos(c[3])};
    expect_line(peg_line_of_placement(p), model.at("peg " + std::to_string(n) + " line"));
    expect_line(registration_line_of(c[0], c[1], c[2], c[3]),
                model.at("reg " + std::to_string(n) + " line"));
  }
  for (size_t n = 0; n < kLineCases.size(); ++n) {
    SCOPED_TRACE("line " + std::to_string(n));
    const auto& c = kLineCases[n];
    const PegLine line{c[0], c[1], c[2], c[3]};
    const std::vector<double>& read = model.at("read " + std::to_string(n) + " placement");
    const PlacementPair p = placement_of_peg_line(line);
    EXPECT_NEAR(p.x, read[0], 1e-9);
    EXPECT_NEAR(p.y, read[1], 1e-9);
    EXPECT_NEAR(p.a, read[2], 1e-9);
    EXPECT_NEAR(p.b, read[3], 1e-9);
    double x, y, f, g;
    registration_placement_of(line, &x, &y, &f, &g);
    const std::vector<double>& shows = model.at("shows " + std::to_string(n) + " placement");
    EXPECT_NEAR(x, shows[0], 1e-9);
    EXPECT_NEAR(y, shows[1], 1e-9);
    expect_line(line_straighten(line, 0), model.at("straight " + std::to_string(n) + " line"));
  }
}

TEST(PlacementMathTest, RoundTripsAndStraighteningKeepWhatTheyShould) {
  for (const auto& c : kLineCases) {
    const PegLine line{c[0], c[1], c[2], c[3]};
    // A line read as a placement gives the line back.
    const PegLine again = peg_line_of_placement(placement_of_peg_line(line));
    EXPECT_NEAR(again.x0, line.x0, 1e-9);
    EXPECT_NEAR(again.y1, line.y1, 1e-9);
    // The inverse placement undoes the placement.
    const PlacementPair p = placement_of_peg_line(line);
    const PlacementPair back = placement_inverse(placement_inverse(p));
    EXPECT_NEAR(back.x, p.x, 1e-9);
    EXPECT_NEAR(back.a, p.a, 1e-9);
    // Straightening keeps the length and the kept end; turning to the axis keeps the length.
    const double length = std::hypot(line.x1 - line.x0, line.y1 - line.y0);
    for (int keep = 0; keep < 3; ++keep) {
      const PegLine s = line_straighten(line, keep);
      EXPECT_NEAR(std::hypot(s.x1 - s.x0, s.y1 - s.y0), length, 1e-9);
      EXPECT_TRUE(s.x0 == s.x1 || s.y0 == s.y1);
      if (keep == 1) EXPECT_EQ(s.x0, line.x0);
      if (keep == 2) EXPECT_EQ(s.y1, line.y1);
    }
    const PegLine t = line_turn_to_axis(line, 0, 1);
    EXPECT_NEAR(std::hypot(t.x1 - t.x0, t.y1 - t.y0), length, 1e-9);
    EXPECT_TRUE(std::fabs(t.x0 - t.x1) < 1e-9 || std::fabs(t.y0 - t.y1) < 1e-9);
  }
  // A diagonal leaning more across than up becomes horizontal about its centre.
  const PegLine d = line_straighten({0, 0, 4, 3}, 0);
  EXPECT_DOUBLE_EQ(d.y0, 1.5);
  EXPECT_DOUBLE_EQ(d.y1, 1.5);
  EXPECT_DOUBLE_EQ(d.x1 - d.x0, 5);
  // A line of length 0 is left; so is a vector of length 0.
  const PegLine z = line_straighten({1, 1, 1, 1}, 0);
  EXPECT_EQ(z.x0, 1);
  double a = 0, b = 0;
  vector_to_axis(&a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  a = -3;
  b = 4;
  vector_to_axis(&a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 5);
}

}  // namespace
