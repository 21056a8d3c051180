// The capture parameter rows: which parameters are greyed out for the rotation mode and the
// item source, and where a row's value text may stand.
#include <gtest/gtest.h>

#include "capture/capture_parameters.h"
#include "windows/picture/capture_param_row.h"

namespace {

TEST(CaptureParamRows, ThePegRotationsAndTheItemSourceGreyOutWhatTheyReplace) {
  const struct {
    int32_t parameter, rotate;
    bool item_source, greyed;
  } cases[] = {
      {kCapResolution, 8, false, true},  {kCapFieldWidth, 9, false, true},   {kCapFieldHeight, 8, false, true},
      {kCapFieldAspect, 9, false, true}, {kCapFieldAspect, 7, false, false}, {kCapFieldWidth, 4, false, false},
      {kCapTransparency, 8, false, false}, {kCapWhitePaper, 9, false, false}, {kCapInput, 0, true, true},
      {kCapInput, 8, false, false},      {kCapBrightness, 8, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(capture_param_inapplicable(c.parameter, c.rotate, c.item_source), c.greyed)
        << c.parameter << " rotate " << c.rotate << " items " << c.item_source;
}

TEST(CaptureParamRows, TheValueStandsAtTheRightWhereItClearsTheLabel) {
  const struct {
    int32_t width, label_end, text_width, text_height, row_height, margin, x;
  } cases[] = {
      {200, 80, 30, 12, 16, 2, 166},  // right-aligned, twice the margin in
      {200, 80, 30, 12, 16, 0, 170},
      {120, 80, 30, 12, 16, 2, 86},
      {114, 80, 30, 12, 16, 2, -1},   // would touch the label
      {115, 80, 30, 12, 16, 2, 81},   // one pixel clear of it
      {100, 80, 30, 12, 16, 2, -1},   // would run over it
      {200, 80, 30, 17, 16, 2, -1},   // taller than the row
      {200, 80, 30, 16, 16, 2, 166},  // exactly as tall
  };
  for (const auto& c : cases)
    EXPECT_EQ(capture_param_value_x(c.width, c.label_end, c.text_width, c.text_height, c.row_height, c.margin), c.x)
        << c.width << ' ' << c.label_end << ' ' << c.text_width << ' ' << c.text_height;
}

}  // namespace
