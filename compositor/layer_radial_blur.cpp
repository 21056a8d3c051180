// The two radial blur passes over the radial_blur kernels.
#include "compositor/layer_radial_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "raster/radial_blur.h"
#include "raster/resample.h"
#include "raster/turns_mirrors.h"

namespace {

constexpr int32_t kStrengthMost = 0x7FFF;

// Centre and strengths of a blur in a frame of w x h pixels.
struct BlurFrame {
  int64_t cx, cy;
  int32_t first, second;  // |strength x 512|, at most 32767
  int32_t variant;
};

// The sign is dropped and the fraction cut: 0.5 gives 256, anything under 1/512 gives 0 and
// switches that blur off. The limit is tested before the conversion, so 64 and above give 32767
// instead of overflowing the integer.
int32_t strength_of(double s) {
  const double v = std::fabs(s * 512.0);
  return v < kStrengthMost ? int32_t(v) : kStrengthMost;
}

BlurFrame blur_frame(int32_t w, int32_t h, uint32_t aspect, const RadialBlurSettings* s, uint32_t flags) {
  // Half the frame height in horizontal pixels: square pixels unless the aspect says otherwise.
  double half = h / 2;
  // This is the aspect that square pixels would give, 41943 for 1920x1080. An aspect of 0 or of
  // exactly this value keeps half the height as it is. With 32768, a frame displayed as a square,
  // half the height of a 1920 wide frame becomes 960 horizontal pixels.
  const int64_t square = (65537 * int64_t(w) + h - 1) / (int64_t(w) + h) - 1;
  if (aspect != 0 && int64_t(aspect) != square) {
    half = double((65536 - int64_t(aspect)) * w / int64_t(aspect)) * 0.5;
  }
  BlurFrame f;
  // In a 1920x1080 frame with square pixels, centre_x = 1 gives column 1500 and centre_y = 1 gives
  // row 0, since rows count downwards. The centre may lie outside the frame.
  f.cx = int64_t(half * s->centre_x + w * 0.5);
  f.cy = int64_t(h * 0.5 - s->centre_y * h * 0.5);
  f.first = strength_of(s->first_strength);
  f.second = strength_of(s->second_strength);
  f.variant = int32_t((flags >> kBlurVariantShift) & 3);
  return f;
}

bool two_pictures(uint32_t flags) { return (flags & kBlurTwoPictures) != 0; }

// Reserves at least words in the map (raising its request first); null without memory.
uint32_t* map_hold(PixelMap* map, int64_t words) {
  if (map->requested < words) map->requested = words;
  return pixmap_reserve(map);
}

// In-place blur of a raw picture: the first strength outwards, then the second inwards.
void blur_in_place(uint32_t* p, int64_t cx, int64_t cy, int32_t w, int32_t h, int32_t frame_w, int32_t frame_h,
                   uint32_t aspect, const BlurFrame& f) {
  // The sign of the strength selects the direction. The second call works on the result of the
  // first, so their order matters.
  if (f.first != 0) radial_blur(p, cx, cy, w, h, frame_w, frame_h, aspect, f.first, f.variant);
  if (f.second != 0) radial_blur(p, cx, cy, w, h, frame_w, frame_h, aspect, -f.second, f.variant);
}

// Blur from a copy into a cleared destination of frame_w x frame_h. Without a first strength
// the second runs in any case, so that the destination is filled from the copy.
void blur_between(const uint32_t* source, uint32_t* destination, int64_t cx, int64_t cy, int64_t ox, int64_t oy,
                  int32_t frame_w, int32_t frame_h, int32_t source_w, int32_t source_h, uint32_t aspect,
                  const BlurFrame& f) {
  // Both calls read the same untouched source, unlike the in-place blur. The offsets ox and oy say
  // where the frame begins inside that source.
  if (f.first != 0) {
    radial_blur_two_images(source, destination, cx, cy, ox, oy, frame_w, frame_h, source_w, source_h, aspect,
                           f.first, f.variant);
  }
  if (f.first == 0 || f.second != 0) {
    radial_blur_two_images(source, destination, cx, cy, ox, oy, frame_w, frame_h, source_w, source_h, aspect,
                           -f.second, f.variant);
  }
}

// The extent the blur must see along one axis: margin before the frame (<= 0) and beyond it.
struct AxisArea {
  int64_t before, beyond;
};

// Low and high are the placed picture's ends on this axis. With the first strength alone, the area
// reaches towards an outside centre but not past the picture: size 1920, centre 2500 and high 2200
// give 280 pixels beyond. With the second alone, it reaches to the picture's ends on the sides
// away from the centre, or on both sides for a centre inside. With both or neither, it takes the
// picture's whole extent.
AxisArea axis_area(int64_t centre, int64_t size, int64_t low, int64_t high, const BlurFrame& f) {
  int64_t end, before;
  if (f.second == 0 && f.first != 0) {
    end = centre < size ? size : std::min(high, centre);
    before = centre > 0 ? 0 : std::min<int64_t>(0, std::max(centre, low));
  } else if (f.first == 0 && f.second != 0) {
    end = centre >= size ? size : high;
    before = centre < 1 || low > 0 ? 0 : low;
  } else {
    end = high;
    before = std::min<int64_t>(low, 0);
  }
  return {before, end > size ? end - size : 0};
}

// The magnification step along one axis: extents of at least twice the source size count.
int64_t magnification(int64_t e1, int64_t e2, int32_t source) {
  // A source 100 pixels wide drawn 350 wide gives 3, and one drawn 199 wide gives 1. An empty
  // source also gives 1, which avoids a division by zero.
  int64_t m = 1;
  if (source <= 0) return m;
  for (int64_t e : {std::llabs(e1), std::llabs(e2)}) {
    if (e >= 2 * int64_t(source)) m = std::max(m, e / source);
  }
  return m;
}

// The reduction factor along one axis for the extended size.
int64_t reduction(int64_t extended, int64_t size, int64_t magnified) {
  // An area shorter than magnified + 1 frames is reduced by the magnification, as an enlarged
  // picture has no finer detail to lose. A longer one is divided by the whole frames it holds:
  // 2500 over a frame of 1000 gives 2. Both results are capped at a quarter of the length plus
  // one, so that tiny sizes don't shrink to nothing.
  if (extended < (magnified + 1) * size) return (extended >> 2) < magnified ? (extended >> 2) + 1 : magnified;
  const int64_t steps = extended / size;
  return (size >> 2) < steps ? (size >> 2) + 1 : steps;
}

}  // namespace

Status layer_radial_blur(uint32_t* picture, PixelMap* work, int32_t width, int32_t height,
                         uint32_t frame_aspect, const RadialBlurSettings* settings, uint32_t flags) {
  if (width <= 0 || height <= 0) return STATUS_OK;
  const BlurFrame f = blur_frame(width, height, frame_aspect, settings, flags);
  const int64_t words = int64_t(width) * height;
  if (!two_pictures(flags)) {
    expand_runs(picture, width, height);
    blur_in_place(picture, f.cx, f.cy, width, height, width, height, frame_aspect, f);
  } else {
    uint32_t* copy = map_hold(work, words);
    if (!copy) return STATUS_NO_MEMORY;
    // The copy is made while the picture is still run-coded and expanded afterwards. The picture
    // can then be cleared, as the blur writes into it while reading the copy.
    runs_copy(picture, copy, width, height);
    expand_runs(copy, width, height);
    fill_words(picture, kPixelTransparent, words);
    blur_between(copy, picture, f.cx, f.cy, 0, 0, width, height, width, height, frame_aspect, f);
  }
  if (!(flags & kBlurKeepRaw)) compress_runs(picture, width, height);
  return STATUS_OK;
}

Status layer_resample_radial_blur(PixelMap* first, PixelMap* second, uint32_t frame_aspect,
                                  const RadialBlurSettings* settings, ResampleRequest* request,
                                  uint32_t flags) {
  const int32_t w = request->dest_width, h = request->dest_height;
  if (w <= 0 || h <= 0) return STATUS_OK;
  const BlurFrame f = blur_frame(w, h, frame_aspect, settings, flags);
  ResampleRequest r = *request;
  const int64_t mx = magnification(r.x1 - r.x0, r.x2 - r.x0, r.source_width);
  const int64_t my = magnification(r.y1 - r.y0, r.y2 - r.y0, r.source_height);
  // The fourth value is the corner opposite corner 0, which the request doesn't store. It is
  // needed for the true extent of a turned picture.
  const int64_t xs[] = {r.x0, r.x1, r.x2, r.x1 + r.x2 - r.x0};
  const int64_t ys[] = {r.y0, r.y1, r.y2, r.y1 + r.y2 - r.y0};
  const AxisArea ax = axis_area(f.cx, w, *std::min_element(xs, xs + 4), *std::max_element(xs, xs + 4), f);
  const AxisArea ay = axis_area(f.cy, h, *std::min_element(ys, ys + 4), *std::max_element(ys, ys + 4), f);
  // This path writes through request->dest as the caller set it, so that must be the first map's
  // buffer and already hold the whole frame.
  if (ax.before == 0 && ay.before == 0 && ax.beyond == 0 && ay.beyond == 0 && mx < 2 && my < 2) {
    resample_placed_raw(*request, kPixelTransparent);
    return layer_radial_blur(request->dest, second, w, h, frame_aspect, settings, flags);
  }
  int64_t left = ax.before, top = ay.before;
  // Left and top are zero or negative, so subtracting them moves the corners into the larger area:
  // with left = -200, an x0 of -150 becomes 50.
  r.x0 -= left, r.x1 -= left, r.x2 -= left;
  r.y0 -= top, r.y1 -= top, r.y2 -= top;
  int64_t big_w = w + ax.beyond - left, big_h = h + ay.beyond - top;
  int64_t cx = f.cx, cy = f.cy;
  int64_t frame_w = w, frame_h = h;
  // Everything measured along this axis is divided by the same factor, so that the corners, the
  // centre and the frame stay aligned. The two axes are reduced independently.
  if (const int64_t fx = reduction(big_w, w, mx); fx > 1) {
    big_w /= fx, left /= fx, frame_w = w / fx, cx /= fx;
    r.x0 /= fx, r.x1 /= fx, r.x2 /= fx;
  }
  if (const int64_t fy = reduction(big_h, h, my); fy > 1) {
    big_h /= fy, top /= fy, frame_h = h / fy, cy /= fy;
    r.y0 /= fy, r.y1 /= fy, r.y2 /= fy;
  }
  // A factor larger than the frame's side would divide it down to 0.
  frame_w = std::max<int64_t>(frame_w, 1);
  frame_h = std::max<int64_t>(frame_h, 1);
  if (big_w > INT32_MAX || big_h > INT32_MAX) return STATUS_NO_MEMORY;
  const bool reduced = frame_w != w || frame_h != h;
  // The first map is overwritten from here on, so the request's source must not lie in it.
  uint32_t* big = map_hold(first, big_w * big_h);
  if (!big) return STATUS_NO_MEMORY;
  r.dest = big;
  r.dest_width = int32_t(big_w);
  r.dest_height = int32_t(big_h);
  resample_placed_raw(r, kPixelTransparent);
  const uint32_t* frame_part = big + (-top) * big_w + (-left);
  uint32_t* small = nullptr;
  if (!two_pictures(flags)) {
    blur_in_place(big, cx - left, cy - top, int32_t(big_w), int32_t(big_h), int32_t(frame_w), int32_t(frame_h),
                  frame_aspect, f);
    if (!reduced) {
      // The frame part is packed to the front of its own buffer. Row k goes to k * w, never behind
      // its source at or after k * big_w, so copying in ascending order overwrites no unread row.
      if (big_w != w || big_h != h) copy_rect_rows(frame_part, big, w, h, int32_t(big_w), w);
      if (!(flags & kBlurKeepRaw)) compress_runs(big, w, h);
      request->dest = big;
      return STATUS_OK;
    }
    // The blurred part moves to the second map because the first is needed again for the full-size
    // result.
    small = map_hold(second, frame_w * frame_h);
    if (!small) return STATUS_NO_MEMORY;
    copy_rect_rows(frame_part, small, int32_t(frame_w), int32_t(frame_h), int32_t(big_w), int32_t(frame_w));
  } else {
    small = map_hold(second, frame_w * frame_h);
    if (!small) return STATUS_NO_MEMORY;
    fill_words(small, kPixelTransparent, frame_w * frame_h);
    // The centre stays in frame coordinates here, with the margins passed as the offset, whereas
    // the in-place call adds them to the centre.
    blur_between(big, small, cx, cy, -left, -top, int32_t(frame_w), int32_t(frame_h), int32_t(big_w),
                 int32_t(big_h), frame_aspect, f);
  }
  // Back up to the full frame from the blurred frame part.
  uint32_t* full = map_hold(first, int64_t(w) * h);
  if (!full) return STATUS_NO_MEMORY;
  // An unreduced picture also comes this way after the two-picture blur, resampled at equal size,
  // so that the result ends in the first map.
  const ResampleRequest up = resample_whole_request(small, full, int32_t(frame_w), int32_t(frame_h), w, h);
  request->dest = full;
  if (flags & kBlurKeepRaw) {
    resample_raw(&up, kPixelTransparent);
  } else {
    resample_runs(&up);
  }
  return STATUS_OK;
}
