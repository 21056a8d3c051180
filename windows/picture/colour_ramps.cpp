// The colour ramps: rows and fields of a colour with one channel (or hue, saturation, value)
// swept across the width, stepped with integer error terms so that the positions spread evenly
// over any width without a division per pixel; and the face drawer of the ramp buttons.
#include "windows/picture/colour_ramps.h"

#include <algorithm>

#include "compositor/display_views.h"
#include "gui/gadget_measure.h"
#include "gui/theme.h"
#include "image/image_descriptor.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t rgb(int32_t r, int32_t g, int32_t b) {
  return kOpaque | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF);
}

// Positions 0..n-1 spread over width columns: the start, the whole step and the error term.
struct RampStepper {
  int32_t p, step, rest, e, width;
  RampStepper(int32_t n, int32_t w) : p(0), step(n / w), rest(n % w), e(w / 2), width(w) { p = step / 2; }
  void next() {
    p += step;
    if (e < rest) {
      ++p;
      e += width - rest;
    } else {
      e -= rest;
    }
  }
};

// The fully saturated colour of hue position q (0..1535) between the levels mx and mn.
void hue_channels(int32_t q, int32_t mx, int32_t mn, int32_t* r, int32_t* g, int32_t* b) {
  const int32_t d = mx - mn;
  switch (std::clamp(q >> 8, 0, 5)) {
    case 0: *r = mx, *b = mn, *g = mn + ((d * (q + 1)) >> 8); break;
    case 1: *g = mx, *b = mn, *r = mn + (((512 - q) * d) >> 8); break;
    case 2: *r = mn, *g = mx, *b = mn + ((d * (q - 511)) >> 8); break;
    case 3: *r = mn, *b = mx, *g = mn + (((1024 - q) * d) >> 8); break;
    case 4: *g = mn, *b = mx, *r = mn + (((q - 1023) * d) >> 8); break;
    default: *r = mx, *g = mn, *b = mn + (((1536 - q) * d) >> 8); break;
  }
}

// The sector of a hue (0..359) and the channel levels in it: high, low and moving.
struct HueLevels {
  int32_t r, g, b;
};
HueLevels hue_place(int32_t sector, int32_t high, int32_t low, int32_t moving) {
  switch (sector) {
    case 0: return {high, moving, low};
    case 1: return {moving, high, low};
    case 2: return {low, high, moving};
    case 3: return {low, moving, high};
    case 4: return {moving, low, high};
    default: return {high, low, moving};
  }
}

// The saturated colour of a hue at value v (0..255), as the saturation ramp starts from.
HueLevels saturated_at(int32_t hue, int32_t value) {
  const int32_t v = (value * 51 + 10) / 20;
  const int32_t m = hue * 256 / 60;
  const int32_t sector = std::clamp(m >> 8, 0, 5);
  const int32_t k[6] = {m, 511 - m, m - 512, 1023 - m, m - 1024, 1535 - m};
  return hue_place(sector, v, 0, (value * k[sector] + 50) / 100);
}

// The colour of a hue at saturation s and full value, as the value ramp ends in.
HueLevels full_value_at(int32_t hue, int32_t s) {
  const int32_t m = hue * 256 / 60;
  const int32_t sector = std::clamp(m >> 8, 0, 5);
  const int32_t k[6] = {255 - m, m - 256, 767 - m, m - 768, 1279 - m, m - 1280};
  return hue_place(sector, 255, 255 - (s * 51 + 10) / 20, 255 - (s * k[sector] + 50) / 100);
}

int32_t grey_to(int32_t full, int32_t grey, int32_t p) { return full - (((grey - full) * (p - 256) + 255) >> 8); }

// One row of a row type into out.
void ramp_row(uint32_t* out, uint32_t colour, int32_t W, int32_t type) {
  const int32_t R = int32_t(colour >> 16 & 0xFF), G = int32_t(colour >> 8 & 0xFF), B = int32_t(colour & 0xFF);
  const int32_t hue = int32_t(colour >> 16 & 0xFFFF), sat = int32_t(colour >> 8 & 0xFF), val = int32_t(colour & 0xFF);
  RampStepper s(type == kRampHue ? 1536 : 256, W);
  const int32_t mx = std::max({R, G, B}), mn = std::min({R, G, B});
  const HueLevels full = type == kRampSaturation ? saturated_at(hue, val) : full_value_at(hue, sat);
  const int32_t v = (val * 51 + 10) / 20;
  for (int32_t i = 0; i < W; ++i, s.next()) {
    const int32_t p = std::min(s.p, type == kRampHue ? 1535 : 255);
    switch (type) {
      case kRampAlpha: {
        const int32_t L = (i % 16) < 8 ? 192 : 64;
        out[i] = rgb(L + (((R - L) * p) >> 8), L + (((G - L) * p) >> 8), L + (((B - L) * p) >> 8));
        break;
      }
      case kRampHue: {
        int32_t r, g, b;
        hue_channels(p, mx, mn, &r, &g, &b);
        out[i] = rgb(r, g, b);
        break;
      }
      case kRampSaturation:
        out[i] = rgb(grey_to(full.r, v, p), grey_to(full.g, v, p), grey_to(full.b, v, p));
        break;
      case kRampValue:
        out[i] = rgb(full.r * (p + 1) / 256, full.g * (p + 1) / 256, full.b * (p + 1) / 256);
        break;
      case kRampGreen:
        out[i] = rgb(R, p, B);
        break;
      case kRampBlue:
        out[i] = rgb(R, G, p);
        break;
      default:
        out[i] = rgb(p, G, B);
        break;
    }
  }
}

// Every row of a field type.
void ramp_field(uint32_t* buffer, uint32_t colour, int32_t W, int32_t H, int32_t type) {
  const int32_t R = int32_t(colour >> 16 & 0xFF), G = int32_t(colour >> 8 & 0xFF), B = int32_t(colour & 0xFF);
  const int32_t hue = int32_t(colour >> 16 & 0xFFFF), sat = int32_t(colour >> 8 & 0xFF), val = int32_t(colour & 0xFF);
  const int32_t mx = std::max({R, G, B}), mn = std::min({R, G, B});
  for (int32_t y = 0; y < H; ++y) {
    uint32_t* out = buffer + int64_t(y) * W;
    const int32_t up = H - y;     // H for the top row down to 1
    const int32_t down = y + 1;   // 1 for the top row up to H
    const int32_t f = up * 256 / H;
    RampStepper s(type == kRampField + kRampHue ? 1536 : 256, W);
    for (int32_t i = 0; i < W; ++i, s.next()) {
      const int32_t p = std::min(s.p, type == kRampField + kRampHue ? 1535 : 255);
      switch (type - kRampField) {
        case kRampAlpha: {
          const int32_t dark = 256 - f;
          const int32_t L = ((up ^ i) & 8) == 0 ? 192 : 64;
          auto mix = [&](int32_t c) { return L + (((((c * dark) >> 8) - L) * p) >> 8); };
          out[i] = rgb(mix(R), mix(G), mix(B));
          break;
        }
        case kRampHue: {
          // The row's levels open toward full saturation and brightness at the top.
          int32_t r, g, b;
          hue_channels(p, mx + (((255 - mx) * f) >> 8), mn - ((mn * f) >> 8), &r, &g, &b);
          out[i] = rgb(r, g, b);
          break;
        }
        case kRampSaturation: {
          const HueLevels full = saturated_at(hue, val);
          const int32_t v = (val * 51 + 10) / 20, k = down * 256 / H;
          out[i] = rgb((grey_to(full.r, v, p) * k) >> 8, (grey_to(full.g, v, p) * k) >> 8,
                       (grey_to(full.b, v, p) * k) >> 8);
          break;
        }
        case kRampValue: {
          const HueLevels full = full_value_at(hue, sat);
          auto mix = [&](int32_t c) {
            const int32_t scaled = (c * p) >> 8;
            return scaled + (((p - scaled) * f) >> 8);
          };
          out[i] = rgb(mix(full.r), mix(full.g), mix(full.b));
          break;
        }
        default: {
          auto toward = [&](int32_t c) { return c + (((p - c) * f) >> 8); };
          const int32_t channel = type - kRampField;
          out[i] = rgb(channel == kRampGreen || channel == kRampBlue ? toward(R) : p,
                       channel == kRampGreen ? p : toward(G), channel == kRampBlue ? p : toward(B));
          break;
        }
      }
    }
  }
}

struct RampFill {
  uint32_t colour;
  int32_t type;
};

uint32_t ramp_fill(uint32_t* pixels, int32_t width, int32_t height, const void* data) {
  const auto* f = static_cast<const RampFill*>(data);
  colour_ramp_render(pixels, f->colour, width, height, f->type);
  return f->type < kRampField && height > 1 ? kPictureRunCoded : 0;
}

ColourRampLook* look_of(FaceDrawer* d) { return reinterpret_cast<ColourRampLook*>(d); }

// The ramp fills the face inside its frame; the content keeps the face's size.
int ramp_measure(FaceDrawer*) { return 0; }

// In the panel the ramp of the sliders' colour inside the frame; in the pop-up the field of the
// colour it opened on, over the whole item.
int colour_ramp_look(FaceDrawer* d) {
  ColourRampLook* look = look_of(d);
  const bool popup = d->mode & FACE_POPUP;
  const Rect inner = popup ? d->clip
                           : Rect{d->face.x1 + d->frame, d->face.y1 + d->frame_scaled, d->face.x2 - d->frame,
                                  d->face.y2 - d->frame_scaled};
  const int32_t w = inner.x2 - inner.x1, h = inner.y2 - inner.y1;
  const auto* button = static_cast<const ButtonGadget*>(d->owner);
  WindowRecord* window = button ? button->gadget.window : nullptr;
  if (w < 2 || h < 1 || !look->window || !window) return 0;
  const RampFill fill = popup ? RampFill{look->popup_colour, look->type + kRampField}
                              : RampFill{colour_ramp_colour(look->window, look->type), look->type};
  picture_display_fill(window, inner.x1, inner.y1, w, h, ramp_fill, &fill);
  return 0;
}

// The pop-up opens: the field takes its place and the colour it shows, which is also where a
// drag in it starts from.
int colour_ramp_look_place(FaceDrawer* d) {
  ColourRampLook* look = look_of(d);
  const auto* button = static_cast<const ButtonGadget*>(d->owner);
  if (!look->window || !button) return 0;
  const Rect& r = button->gadget.box.rect;
  d->content = colour_ramp_field_place(r.x2 - r.x1, r.y2 - r.y1);
  look->popup_colour = colour_ramp_colour(look->window, look->type);
  look->window->colour_editor.ramp_snapshot = look->popup_colour;
  return 0;
}

}  // namespace

void colour_ramp_render(uint32_t* buffer, uint32_t colour, int32_t W, int32_t H, int32_t type) {
  if (W <= 0 || H <= 0) return;
  if (type >= kRampField) {
    ramp_field(buffer, colour, W, H, type);
    return;
  }
  ramp_row(buffer, colour, W, type);
  if (H > 1) buffer[W] = uint32_t(H + 32766);
}

uint32_t colour_ramp_colour(const PictureWindow* w, int32_t type) {
  const SidePanel& p = w->panel;
  auto at = [&](int32_t i) { return p.colour_sliders[i].value.position; };
  if (type % kRampField >= kRampSaturation) return at(4) << 16 | (at(5) & 0xFF) << 8 | (at(6) & 0xFF);
  return (at(0) & 0xFF) << 24 | (at(1) & 0xFF) << 16 | (at(2) & 0xFF) << 8 | (at(3) & 0xFF);
}

void colour_ramp_look_init(ColourRampLook* look, PictureWindow* window, int32_t type) {
  *look = ColourRampLook{};
  look->drawer.measure = ramp_measure;
  look->drawer.paint = colour_ramp_look;
  look->drawer.pad_place = colour_ramp_look_place;
  look->window = window;
  look->type = type;
}

void colour_ramp_pad_set(ButtonGadget* b) {
  b->button_flags &= ~(BUTTON_MENU_LIST | BUTTON_AT_RELEASE | BUTTON_MARK);
  b->button_flags |= BUTTON_PAD | BUTTON_CHOICE | BUTTON_SELECT_ON_MOVE | BUTTON_NOTIFY_SAME;
}

Rect colour_ramp_field_place(int32_t width, int32_t height) {
  const int32_t h = std::max(30, gui_scale(width));
  return {0, height / 2 - h, width, height / 2};
}
