// Canvas view arithmetic: the field fit, the zoom, "Align pixels" and the scroll positions.
#include "windows/picture/canvas_geometry.h"

#include <algorithm>

namespace {

// Turns view sizes, field shape and zoom into visible picture parts, display sizes and scroll
// positions. Inputs are first raised or clamped into range, which keeps the divisors above zero,
// and results are held to the picture or the total. The functions share no state.
int64_t at_least(int64_t v, int64_t low) { return v < low ? low : v; }

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

// For a square field (aspect 32768, px = py = 1) in an 800 x 500 view, the fit is 500 x 500. At
// zoom 250 that doubles to 1000 x 1000, so a 1000 x 1000 picture shows 800 x 500 of its pixels.
CanvasFit canvas_fit(const CanvasFitInput& in) {
  const int64_t iw = at_least(in.inner_width, 1), ih = at_least(in.inner_height, 1);
  const int64_t a = std::clamp<int64_t>(in.aspect, 1, 65535);
  const int64_t px = at_least(in.px, 1), py = at_least(in.py, 1);
  const int64_t W = at_least(in.width, 1), H = at_least(in.height, 1);
  CanvasFit f{};
  // Within 2 pixels of the inner size the whole inner size is used.
  const int64_t fit_height = ((65536 - a) * iw / a) * px / py;
  int64_t dw, dh;
  if (ih < fit_height) {
    const int64_t fit_width = (a * ih / (65536 - a)) * py / px;
    dw = fit_width < iw - 2 ? fit_width : iw;
    dh = ih;
  } else {
    dh = fit_height < ih - 2 ? fit_height : ih;
    dw = iw;
  }
  f.display_width = int32_t(dw);
  f.display_height = int32_t(dh);
  const int64_t z = 500 - std::clamp(in.zoom, 0, kZoomMax);
  const int64_t zw = at_least(dw * 500 / z, 1), zh = at_least(dh * 500 / z, 1);
  // A visible part that would hold less than a pixel still shows one.
  int64_t vw = at_least(iw * W / zw, 1), vh = at_least(ih * H / zh, 1);
  int64_t sw = iw, sh = ih;
  if (vw > W) {
    // Uses vw before it is cut to W: 800 screen pixels for 1600 columns become 500 for the 1000
    // that exist.
    sw = iw * W / vw;
    vw = W;
  }
  if (vh > H) {
    sh = ih * H / vh;
    vh = H;
  }
  f.visible_width = int32_t(vw);
  f.visible_height = int32_t(vh);
  f.shown_width = int32_t(at_least(sw, 2));
  f.shown_height = int32_t(at_least(sh, 2));
  return f;
}

CanvasAlign canvas_align(int32_t inner_width, int32_t inner_height, int32_t visible_width, int32_t visible_height,
                         int32_t width, int32_t height, int64_t aspect, int64_t px, int64_t py) {
  const int64_t iw = at_least(inner_width, 1), ih = at_least(inner_height, 1);
  const int64_t W = at_least(width, 1), H = at_least(height, 1);
  const int64_t vw = std::clamp<int64_t>(visible_width, 1, W), vh = std::clamp<int64_t>(visible_height, 1, H);
  const int64_t a = std::clamp<int64_t>(aspect, 1, 65535);
  px = at_least(px, 1);
  py = at_least(py, 1);
  int64_t kx = 1, ky = 1, c, r, dw, dh;
  // With room for the visible columns, each gets kx whole screen pixels: 800 for 300 gives kx = 2
  // and 400 columns. Otherwise each column takes one.
  if (iw >= vw) {
    kx = iw / vw;
    c = std::min(iw / kx, W);
    dw = kx * c;
  } else {
    c = dw = std::min(iw, W);
  }
  if (ih >= vh) {
    ky = ih / vh;
    r = std::min(ih / ky, H);
    dh = ky * r;
  } else {
    r = dh = std::min(ih, H);
  }
  // The whole horizontal factor that keeps the field shape for ky, and the vertical one for kx.
  const int64_t kx2 = ((H * a / (65536 - a)) * py * ky + (W * px) / 2) / (W * px);
  // Lowering a factor is tried first, as it keeps the column or row count and still fits.
  if (kx2 >= 1 && kx2 < kx) {
    dw = kx2 * c;
  } else {
    const int64_t ky2 = ((W * (65536 - a) / a) * px * kx + (H * py) / 2) / (H * py);
    if (ky2 >= 1 && ky2 < ky) {
      dh = ky2 * r;
    } else if (kx2 > kx) {
      // A raised factor shows fewer columns: 150 screen pixels at factor 3 hold 50.
      c = std::min(iw / kx2, W);
      dw = kx2 * c;
    } else if (ky2 > ky) {
      r = std::min(ih / ky2, H);
      dh = ky2 * r;
    }
  }
  return CanvasAlign{int32_t(c), int32_t(r), int32_t(dw), int32_t(dh)};
}

int32_t scroll_keep_centre(int32_t old_position, int32_t old_visible, int32_t old_total, int32_t total,
                           int32_t visible) {
  if (visible >= total || old_total <= 0) return 0;
  // Position 100 with 200 visible of 1000 has its centre at 200; for a total of 2000 that becomes
  // 400, so the position is 300.
  const int64_t p = (int64_t(old_position) + old_visible / 2) * total / old_total - visible / 2;
  return int32_t(std::clamp<int64_t>(p, 0, int64_t(total) - visible));
}

int32_t scroll_follow(int32_t position, int32_t d, int32_t total, int32_t visible) {
  const int64_t p = position;
  const int64_t moved = std::min<int64_t>(total, p - std::min<int64_t>(d, p) + visible) - visible;
  return int32_t(std::max<int64_t>(moved, 0));
}

// Steps shrink towards the top, from 32 at zoom 0 to 1 at 490. All steps of one call use the
// starting zoom's size, so two steps from 0 give 64, while two calls give 62.
int32_t zoom_stepped(int32_t zoom, int32_t steps) {
  const int64_t z = int64_t(zoom) + int64_t(steps) * ((516 - zoom) >> 4);
  return int32_t(std::clamp<int64_t>(z, 0, kZoomMax));
}

// The curve flattens upward: preset 1 gives 0, preset 5 gives 366 and preset 9 gives 488.
int32_t zoom_preset_level(int32_t preset) {
  const int32_t k = 9 - std::clamp(preset, 1, 9);
  return (3904 - 61 * k * k) >> 3;
}

// Offset -1 of 200 view pixels showing 100 lands on first - 1; truncation would put it on first.
int32_t view_offset_to_picture(int64_t first, int64_t e, int64_t visible, int64_t n) {
  return int32_t(first + floor_div(e * visible, n > 0 ? n : 1));
}
