// Live video of the Record variant: frame size, frame rate, averaging and the grab.
#include "windows/picture/live_video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "capture/capture_parameters.h"
#include "capture/capture_frame.h"
#include "capture/capture_page.h"
#include "capture/capture_tables.h"
#include "capture/picture_references.h"
#include "foundation/clock.h"
#include "image/grey_conversions.h"
#include "player/playback_counter.h"
#include "raster/blend_copy.h"
#include "raster/deinterlace.h"
#include "raster/resize.h"
#include "raster/turns_mirrors.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/peg_capture.h"
#include "windows/picture/picture_layout.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/record_panel.h"

namespace {

constexpr uint32_t kClientStopped = 0x4;
constexpr uint32_t kClientWaitsFirst = 0x1000;
constexpr Status kNoNewFrame = 102;
constexpr uint32_t kOpaqueBlack = 0xFF000000;

int32_t param(const PictureWindow* w, int32_t p) { return w->capture.parameters.values[p]; }

bool turned(int32_t rotate) { return rotate == 1 || rotate == 3; }

}  // namespace

int64_t natural_fraction(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return 0;
  return (w * 65537 + h - 1) / (w + h) - 1;
}

FbSize capture_frame_size(const CaptureSizeInput& in) {
  int64_t w = std::max(in.source_width, 1), h = std::max(in.source_height, 1);
  if (turned(in.rotate)) std::swap(w, h);
  const int64_t z = std::clamp(in.zoom, 0, 255);
  w = std::max<int64_t>(w * z / 255, 1);
  h = std::max<int64_t>(h * z / 255, 1);
  if (in.resolution != 4000 && in.resolution > 0) {
    w = std::max<int64_t>(w * in.resolution / 4000, 1);
    h = std::max<int64_t>(h * in.resolution / 4000, 1);
  }
  const int64_t f = std::clamp<int64_t>(in.fraction, 1, 65535);
  if (f != natural_fraction(w, h)) {
    const int64_t fitted = w * (65536 - f) / f;
    if (fitted > h) w = f * h / (65536 - f);
    else h = fitted;
  }
  w = std::max<int64_t>(w, 2);
  h = std::max<int64_t>(h, 2);
  if (turned(in.rotate)) std::swap(w, h);
  return FbSize{int32_t(w), int32_t(h)};
}

bool frame_rate_count(FrameRate* r, int64_t now) {
  if (r->fps == 0) {
    r->fps = 1;
    r->second_stamp = now;
    r->frames_this_second = 0;
  } else {
    if (now != r->second_stamp) {
      if (now - r->second_stamp == 1 && r->frames_this_second >= 0) r->fps = (r->fps + r->frames_this_second) / 2;
      r->frames_this_second = 0;
      r->second_stamp = now;
    }
    ++r->frames_this_second;
  }
  if (r->timelapse_counter < 0) return false;
  if (++r->timelapse_ticks <= r->fps / 4) return false;
  r->timelapse_counter = int32_t((uint32_t(r->timelapse_counter) + 1) & 0x7FFFFFFF);
  r->timelapse_ticks = 0;
  return true;
}

namespace {

constexpr uint32_t kFormatLumaDifference = 5;

// Where a channel of the format sits: grey the G byte; the luma form the luma (G byte) and its
// two colour differences (bytes 2 and 3); colour red, green, blue.
int32_t channel_shift(uint32_t format, int32_t c) {
  if (format == kVdigiFormatGrey) return 8;
  if (format == kFormatLumaDifference) return c == 0 ? 8 : 8 + 8 * c;
  return 16 - 8 * c;
}

}  // namespace

bool average_frame(AverageHistory* h, uint32_t* pixels, int32_t width, int32_t height, uint32_t format) {
  if (!pixels || width <= 0 || height <= 0) return false;
  const int32_t channels = format == kVdigiFormatGrey ? 1 : 3;
  const bool differences = format == kFormatLumaDifference;
  const int64_t n = int64_t(width) * height;
  const int64_t need = n * channels * 3;
  // The value a channel keeps: its byte, or for a colour difference the 8-bit sum of the luma
  // and the difference.
  auto kept_value = [&](uint32_t p, int32_t c) {
    const uint32_t v = (p >> channel_shift(format, c)) & 0xFF;
    return uint8_t(differences && c > 0 ? v + ((p >> 8) & 0xFF) : v);
  };
  const bool fresh = !h->values || h->width != width || h->height != height || h->format != format;
  if (fresh) {
    if (!h->values || h->capacity < need || h->capacity >= 2 * need) {
      std::free(h->values);
      h->values = static_cast<uint8_t*>(std::malloc(size_t(need)));
      h->capacity = h->values ? need : 0;
      if (!h->values) return false;
    }
    h->width = width;
    h->height = height;
    h->format = format;
    for (int64_t i = 0; i < n; ++i) {
      for (int32_t c = 0; c < channels; ++c) {
        uint8_t* kept = h->values + (i * channels + c) * 3;
        kept[0] = kept[1] = kept[2] = kept_value(pixels[i], c);
      }
    }
  }
  for (int64_t i = 0; i < n; ++i) {
    uint32_t p = pixels[i];
    const uint32_t original = p;
    uint32_t luma_mean = 0;
    for (int32_t c = 0; c < channels; ++c) {
      const int32_t shift = channel_shift(format, c);
      const uint32_t v = kept_value(original, c);
      uint8_t* kept = h->values + (i * channels + c) * 3;
      uint32_t mean = (v + kept[0] + kept[1] + kept[2]) / 4;
      kept[0] = kept[1];
      kept[1] = kept[2];
      kept[2] = uint8_t(v);
      if (differences && c == 0) luma_mean = mean;
      if (differences && c > 0) mean = (mean - luma_mean) & 0xFF;
      p = (p & ~(0xFFu << shift)) | mean << shift;
    }
    pixels[i] = p;
  }
  return true;
}

void average_history_free(AverageHistory* h) {
  std::free(h->values);
  *h = AverageHistory{};
}

void live_parameters_apply(PictureWindow* w) {
  VdigiClient* c = w->state.capture_client;
  capture_tables_build(&w->state);
  if (!c) return;
  const uint8_t input = uint8_t(param(w, kCapInput)), zoom = uint8_t(param(w, kCapZoom));
  const uint8_t x = uint8_t(param(w, kCapHorizontal)), y = uint8_t(param(w, kCapVertical));
  const uint8_t stretch = uint8_t(param(w, kCapStretch));
  if (c->input != input || c->zoom != zoom || c->position_x != x || c->position_y != y ||
      c->pixel_aspect != stretch) {
    c->input = input;
    c->zoom = zoom;
    c->position_x = x;
    c->position_y = y;
    c->pixel_aspect = stretch;
    c->flags |= kVdigiRecompute;
  }
}


bool live_canvas_reserve(PictureWindow* w, int32_t cw, int32_t ch) {
  PictureWindowState& s = w->state;
  if (s.canvas_map.buffer && cw == s.canvas_width && ch == s.canvas_height) return true;
  s.canvas_map.requested = int64_t(cw) * ch;
  uint32_t* canvas = pixmap_reserve(&s.canvas_map);
  if (!canvas) return false;
  std::fill(canvas, canvas + s.canvas_map.requested, kOpaqueBlack);
  s.canvas_width = s.picture_width = cw;
  s.canvas_height = s.picture_height = ch;
  s.pivot_x[0] = -1;
  picture_view_scroll_update(&s, 0);
  // The masks were drawn for the old size: filed (undo brings them back at that size) and freed,
  // with the shape mask and the work map.
  capture_masks_file_and_free(w);
  bitmask_free(&w->capture.shape_mask);
  pixmap_release(&s.work_map);
  capture_gadgets_enable(&s, 0);
  capture_info_update(w->level);
  return true;
}

namespace {
bool canvas_for_frame(PictureWindow* w, int32_t fw, int32_t fh);
}  // namespace

void live_frame_size_update(PictureWindow* w) {
  VdigiClient* c = w->state.capture_client;
  if (!c) return;
  const FbSize source = c->frame_sizes[1];
  w->live.last_source_width = source.width;
  w->live.last_source_height = source.height;
  const int64_t f = int64_t(param(w, kCapFieldAspect)) + 100;
  const int32_t rotate = w->capture.rotation;
  // The peg modes map the frame into a field of the field aspect's shape: they keep it as the
  // peg aspect, so that a field is there before the pegs were ever configured.
  if (rotate == 4 || rotate == 5 || rotate == 8 || rotate == 9) {
    w->input.peg_aspect = uint32_t(f);
    c->flags |= kVdigiDeriveSize;
  } else {
    w->canvas_view.device.aspect = f;
    if (rotate == 6 || rotate == 7) {
      w->input.peg_aspect = uint32_t(f);
      c->flags |= kVdigiDeriveSize;
    } else {
      c->flags &= ~kVdigiDeriveSize;
    }
  }
  const FbSize size = capture_frame_size({source.width, source.height, rotate, c->zoom, param(w, kCapResolution), f});
  c->frame_sizes[0] = size;
  c->flags |= kVdigiRecompute;
  canvas_for_frame(w, size.width, size.height);
  capture_info_update(w->level);
}

namespace {

// The canvas size for a frame of fw x fh: turned, with the configured width and height in
// place of the frame's when they are set.
bool canvas_for_frame(PictureWindow* w, int32_t fw, int32_t fh) {
  const int32_t rotate = w->capture.rotation;
  int32_t cw = turned(rotate) ? fh : fw, ch = turned(rotate) ? fw : fh;
  if (rotate <= 3) {
    if (param(w, kCapFieldWidth)) cw = param(w, kCapFieldWidth);
    if (param(w, kCapFieldHeight)) ch = param(w, kCapFieldHeight);
  }
  return live_canvas_reserve(w, cw, ch);
}

}  // namespace

namespace {

// The canvas mirrored by "Mirror horizontally" and "Mirror vertically" and made display pixels:
// grey frames and frames of a client without colour become luma grey.
void canvas_finish(PictureWindow* w, uint32_t format) {
  PictureWindowState& s = w->state;
  const int32_t cw = s.canvas_width, ch = s.canvas_height;
  uint32_t* canvas = s.canvas_map.buffer;
  const int64_t n = int64_t(cw) * ch;
  if (param(w, kCapMirrorX)) mirror_rows(canvas, cw, ch);
  if (param(w, kCapMirrorY)) flip_rows(canvas, cw, ch);
  const VdigiClient* c = s.capture_client;
  if (format == kVdigiFormatGrey) grey_row_convert(canvas, n, 0, kOpaqueBlack, nullptr);
  else if (!c || !(c->flags & kVdigiColour)) grey_row_convert(canvas, n, 2, kOpaqueBlack, nullptr);
}

}  // namespace

void live_frame_to_canvas(PictureWindow* w, uint32_t* frame, int32_t fw, int32_t fh, uint32_t format) {
  PictureWindowState& s = w->state;
  const int32_t rotate = w->capture.rotation;
  peg_guides_masks_update(w);
  peg_aspect_follow(w, fw, fh);
  // The canvas keeps the frame's size in these modes; the field is measured on the frame.
  if (rotate == 4 || rotate == 5) peg_field_size_update(w, fw, fh);
  if (rotate >= 5 && rotate <= 7) {
    // The peg image of "Test recognition" stands for the frame as it is.
    if (peg_frame_to_canvas(w, frame, fw, fh, format) && rotate != 5) canvas_finish(w, format);
    return;
  }
  if (!canvas_for_frame(w, fw, fh)) return;
  const int32_t cw = s.canvas_width, ch = s.canvas_height;
  uint32_t* canvas = s.canvas_map.buffer;
  const uint32_t* source = frame;
  if (turned(rotate)) {
    s.work_map.requested = int64_t(fw) * fh;
    uint32_t* turn = pixmap_reserve(&s.work_map);
    if (!turn) return;
    rotate_quarter(frame, turn, fw, fh, rotate == 1);
    source = turn;
    std::swap(fw, fh);
  }
  if (fw == cw && fh == ch) std::memcpy(canvas, source, size_t(cw) * size_t(ch) * 4);
  else image_resize(source, canvas, fw, fh, cw, ch);
  const int64_t n = int64_t(cw) * ch;
  pixmap_release(&s.work_map);
  if (rotate == 2) reverse_pixels(canvas, n);
  // The mirrors act after the turn.
  canvas_finish(w, format);
}

int32_t live_frame_poll(PictureWindow* w) {
  VdigiClient* c = w->state.capture_client;
  if (!c || !c->message) return 0;
  if (playback_busy(0) != STATUS_OK) return 0;
  const Status answer = c->message(c, kVdigiGrab);
  if (answer == STATUS_OK) {
    c->flags &= ~kClientWaitsFirst;
    const bool stopped = c->flags & kClientStopped;
    if (w->live.running && !stopped) {
      DateStamp now;
      date_now(&now);
      // The time-lapse counter names the references of the next picture.
      if (frame_rate_count(&w->live.rate, int64_t(now.day) * 86400 + now.second))
        picture_references_resolve(&w->state, kResolveOver | kResolveUnder);
    }
    uint32_t* frame = c->head.pixels;
    const int32_t fw = c->head.width, fh = c->head.height;
    if (!frame || fw <= 0 || fh <= 0) return 0;
    if (param(w, kCapAverage) && !stopped) average_frame(&w->live.history, frame, fw, fh, c->format);
    if (w->live.deinterlace_mode != 0) deinterlace(w->live.deinterlace_mode, frame, fw, fh, int32_t(c->format));
    live_frame_to_canvas(w, frame, fw, fh, c->format);
    return canvas_compose(w) ? 1 : 0;
  }
  if (answer != kNoNewFrame) {
    if (c->flags & kClientStopped) level_window_poll_stop(w->level);
    return 0;
  }
  if (w->canvas_view.device.flags & kFbNotDrawn) canvas_compose(w);
  return 0;
}

namespace {

constexpr uint32_t kTransparentWord = 0x0000FFFF;

// The live frame and accumulation exchanged with a slot: the compose buffer goes into the slot's
// frame (taking the slot's old frame), the accumulations change places.
void eye_exchange(PictureWindow* w, EyeCapture* slot) {
  PictureWindowState& s = w->state;
  CaptureState& c = w->capture;
  pixmap_swap(&s.compose_map, &slot->frame);
  slot->frame_width = s.picture_width;
  slot->frame_height = s.picture_height;
  pixmap_swap(&c.average, &slot->accumulation);
  std::swap(c.average_width, slot->accumulation_width);
  std::swap(c.average_height, slot->accumulation_height);
  std::swap(c.average_count, slot->count);
  std::swap(c.blend_weight, slot->level);
}

}  // namespace

void eye_capture_switch(PictureWindow* w, int32_t eye) {
  if (w->picture_window_variant != kVariantRecord) return;
  LiveVideo& v = w->live;
  int32_t start;
  if (eye == 1) {
    if (v.left_lit && !v.right_lit) return;
    start = v.right_lit ? 2 : 0;
    v.right_lit = false;
    v.left_lit = true;
  } else if (eye == 2) {
    if (v.right_lit && !v.left_lit) return;
    start = v.left_lit ? 1 : 0;
    v.left_lit = false;
    v.right_lit = true;
  } else if (eye == 0) {
    if (v.left_lit) {
      v.left_lit = false;
      start = 1;
    } else if (v.right_lit) {
      v.right_lit = false;
      start = 2;
    } else {
      return;
    }
  } else {
    return;
  }
  PictureWindowState& s = w->state;
  const int32_t W = s.picture_width, H = s.picture_height;
  if (W <= 0 || H <= 0) return;
  const int64_t n = int64_t(W) * H;
  s.compose_map.requested = n;
  uint32_t* p = pixmap_reserve(&s.compose_map);
  if (!p) return;
  if (s.canvas_map.buffer && s.canvas_width == W && s.canvas_height == H) std::memcpy(p, s.canvas_map.buffer, size_t(n) * 4);
  else std::fill(p, p + n, 0xFFFFFFFFu);
  const Rect whole{0, 0, W, H};
  capture_frame_process(&s, p, &whole, 0, kCaptureFrame);
  CaptureState& c = w->capture;
  if (c.average.buffer && c.average_width == W && c.average_height == H)
    blend_copy(p, c.average.buffer, 255 - c.blend_weight, n);
  for (int64_t i = 0; i < n; ++i)
    if ((p[i] >> 24) == 0) p[i] = kTransparentWord;
  eye_exchange(w, &v.eyes[start]);
  if (eye != start) eye_exchange(w, &v.eyes[eye]);
  // The accumulation gadgets show the eye that is live now: its level, and in use only with
  // frames accumulated.
  record_accumulation_gadgets(w);
  pixmap_release(&s.compose_map);
}

void eye_captures_free(LiveVideo* v) {
  for (EyeCapture& e : v->eyes) {
    pixmap_release(&e.frame);
    pixmap_release(&e.accumulation);
  }
}
