// The smudge walk and its mixing rules.
#include "paint/smudge_stroke.h"

#include <algorithm>
#include <cstdlib>

#include "paint/paint_rules.h"
#include "paint/pen_kernels.h"
#include "raster/square_root_table.h"

using namespace paint_rules;

// Drags picture colour along a pen line. smudge_stroke walks the segment point by point, lays the
// stamp into the coverage mask and passes each covered pixel, the pixel one step back and the
// coverage to smudge_mix. Mixing uses w = a + 1, so full coverage counts as 256/256. An empty
// source only fades the target, a palette source gives its own colour and blends the strength, and
// other sources blend colour and alpha.
uint32_t smudge_mix(uint32_t d, uint32_t s, int32_t a, bool light_correct) {
  const int32_t w = a + 1;
  if (is_empty(s)) {
    const int32_t o = opacity_of(d);
    if (o == 0) return d;
    const int32_t n = ((o * (256 - a)) >> 8) & 0xFF;
    if (n == 0) return kTransparent;
    return alpha_of(d) != 0 ? with_alpha(d, n) : with_strength(d, n);
  }
  if (a == 255) return s;
  if (is_palette(s)) {
    const int32_t o = opacity_of(d);
    if (o != 0) return with_strength(s, (o + (((strength_of(s) - o) * w) >> 8)) & 0xFF);
    const int32_t t = (strength_of(s) * w) >> 8;
    return t != 0 ? with_strength(s, t & 0xFF) : d;
  }
  if (const int32_t a0 = alpha_of(d); a0 != 0) {
    uint32_t q = d;
    if (rgb_differs(d, s)) {
      const int32_t sv = (alpha_of(s) * w) >> 8;
      if (sv != 0) {
        const int32_t dv = a0 - ((w * a0) >> 8);
        // dv and sv are the alpha each side contributes. With a0 = 200, source alpha 100 and w =
        // 128 they are 100 and 50, so weight is 255 * 50 / 150 + 1 = 86. The test for sv above
        // keeps the divisor from being 0.
        const int32_t weight = (255 * sv) / (dv + sv) + 1;
        q = light_correct ? mix_rgb<true>(sqrt_table(), d, s, weight) : mix_rgb<false>(nullptr, d, s, weight);
      }
    }
    return with_alpha(q, (a0 + (((alpha_of(s) - a0) * w) >> 8)) & 0xFF);
  }
  if (const int32_t sd = strength_of(d); !is_empty(d) && sd != 0)
    return with_alpha(s, (sd + (((alpha_of(s) - sd) * w) >> 8)) & 0xFF);
  if (is_empty(d)) {
    const int32_t t = (alpha_of(s) * w) >> 8;
    return t != 0 ? with_alpha(s, t & 0xFF) : d;
  }
  return d;
}

void smudge_stroke(PictureWindowState* state, const StrokeElement& seg, const Rect& clip, int32_t w0, int32_t h0,
                   int32_t w1, int32_t h1, uint8_t v0, uint8_t v1, int32_t flags) {
  uint8_t* cover = state->coverage_mask;
  uint32_t* picture = state->smudge_picture;
  if (!cover || !picture) return;
  const int64_t stride = state->canvas_width;
  const int32_t shape = flags & 31;
  const pen_stamp_kernel kernel = pen_stamp_kernel_for(shape);
  const bool light = state->light_correct & 1;

  PenLineSteps line;
  line.start(int64_t(seg.x1) - seg.x0, int64_t(seg.y1) - seg.y0);
  const int32_t n = int32_t(line.n);
  PenInterpolation pw, ph, pv;
  pw.start(w0, w1, n + 1);
  ph.start(h0, h1, n + 1);
  pv.start(v0, v1, n + 1);

  const uint8_t* stamp = nullptr;
  int32_t built_w = -1, built_h = -1, built_v = -1;
  int32_t px = seg.x0, py = seg.y0, prev_x = px, prev_y = py;
  for (int32_t i = 0; i <= n; ++i) {
    if (i > 0 || !(flags & kStrokeSkipFirst)) {
      const int32_t W = pw.value, H = ph.value, V = pv.value;
      const int32_t sw = (W >> 2) + 1, sh = (H >> 2) + 1;
      const int32_t left = px - (sw >> 1), top = py - (sh >> 1);
      const int32_t c0 = std::max(0, clip.x1 - left), c1 = std::min(sw, clip.x2 - left);
      const int32_t r0 = std::max(0, clip.y1 - top), r1 = std::min(sh, clip.y2 - top);
      if (c1 > c0 && r1 > r0) {
        if (!stamp || W != built_w || H != built_h || V != built_v) {
          stamp = pen_footprint_build(W, H, uint8_t(V), shape);
          if (!stamp) return;
          built_w = W;
          built_h = H;
          built_v = V;
        }
        int32_t ox = i == 0 ? 0 : prev_x - px, oy = i == 0 ? 0 : prev_y - py;
        // A source window that reaches past the clip on one axis loses its offset on that axis
        // alone, so sources stay inside the clip while the other axis still drags.
        if (left + c0 + ox < clip.x1 || left + c1 + ox > clip.x2) ox = 0;
        if (top + r0 + oy < clip.y1 || top + r1 + oy > clip.y2) oy = 0;
        kernel(stamp + int64_t(r0) * sw + c0, cover + (top + r0) * stride + left + c0, c1 - c0, r1 - r0, sw,
               int32_t(stride), uint8_t(V), left, top);
        // As with an overlapping memory move: when the source lies above or to the left, the
        // window is walked from its last pixel back, so each source is read before this stamp
        // overwrites it.
        const bool backward = oy < 0 || (oy == 0 && ox < 0);
        const int32_t rows = r1 - r0, cols = c1 - c0;
        const int64_t offset = oy * stride + ox;
        for (int32_t j = 0; j < rows; ++j) {
          const int32_t r = backward ? r1 - 1 - j : r0 + j;
          const int64_t row = (top + r) * stride;
          for (int32_t k = 0; k < cols; ++k) {
            const int32_t c = backward ? c1 - 1 - k : c0 + k;
            const int64_t at = row + left + c;
            const int32_t a = cover[at];
            if (a == 0) continue;
            // Zeroed at once, so the overlapping stamp of the next point finds no coverage left
            // over from this one.
            cover[at] = 0;
            picture[at] = smudge_mix(picture[at], picture[at + offset], a, light);
          }
        }
      }
    }
    if (i == n) break;
    pw.advance();
    ph.advance();
    pv.advance();
    // Taken before the step moves px and py on; the next point derives its source offset from it.
    prev_x = px;
    prev_y = py;
    line.step(px, py);
  }
}
