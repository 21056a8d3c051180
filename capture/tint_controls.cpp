// Onion-skin tints: hues to colours, the tint gadgets' clicks, drawing and enabling.
#include "capture/tint_controls.h"

#include <algorithm>
#include <cstring>

#include "capture/capture_state.h"
#include "capture/colour_ramp.h"
#include "compositor/display_views.h"
#include "foundation/key_map.h"
#include "gui/gadget_services.h"
#include "gui/graf_settings.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "image/image_descriptor.h"
#include "image/pixel_map.h"
#include "image/run_coded_image.h"
#include "paint/picture_window_state.h"

namespace {

// Hue resets of the swatches, and how the GUI option bytes keep the hues.
constexpr int32_t kBeforeReset = 142, kAfterReset = 14;
// Added to a hue and cut to a byte, these turn both reset hues into 255: 142 + 113 = 255, and 14 -
// 15 = -1 wraps to 255.
constexpr int32_t kBeforeStored = 113, kAfterStored = -15;

uint32_t rgb(int32_t r, int32_t g, int32_t b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
// Rounds up, so 255 gives 255 - 63 = 192, the full channel value of the tints.
int32_t three_quarters(int32_t x) { return x - (x >> 2); }

TintControls* tints_of(PictureWindowState* state) { return state->capture ? state->capture->tints : nullptr; }

// The hue lives in the slider's own position, so writing through this reference also moves the
// slider's value; tint_controls_event then updates the slider.
int32_t& hue(TintControls* t, int32_t i) { return reinterpret_cast<int32_t&>(t->rows[i].hue.position); }

bool before(int32_t i) { return i == kTintBefore || i == kTintKeysBefore; }

// The action a button state is bound to, for the swatch and slider clicks.
bool bound_to(uint32_t flags, const char* action, uint32_t context) {
  return keymap_lookup_buttons(flags, context) == action_by_name(action);
}

void gadget_redraw(GadgetRecord* g) {
  if (g->window) gadget_draw(g);
}

}  // namespace

void tint_colours_of(int32_t hue_value, uint32_t out[3]) {
  // t runs from 3 to 1533, and s picks one of six sections of the colour circle: in each, one
  // channel stays at 192, one is 0 and one rises or falls. Hue 128 gives t = 771, s = 3 and the
  // colour 0, 189, 192.
  const int32_t t = 6 * (hue_value & 255) + 3, s = t >> 8;
  int32_t c[3];  // R, G, B
  int32_t scaled, low;  // the channel scaled in A and B, and the one that is 0 in T
  switch (s) {
    case 0: c[0] = 192, c[1] = three_quarters(t), c[2] = 0, scaled = 1, low = 2; break;
    case 1: c[0] = three_quarters(511 - t), c[1] = 192, c[2] = 0, scaled = 0, low = 2; break;
    case 2: c[0] = 0, c[1] = 192, c[2] = three_quarters(t - 512), scaled = 2, low = 0; break;
    case 3: c[0] = 0, c[1] = three_quarters(1023 - t), c[2] = 192, scaled = 1, low = 0; break;
    case 4: c[0] = three_quarters(t - 1024), c[1] = 0, c[2] = 192, scaled = 0, low = 1; break;
    default: c[0] = 192, c[1] = 0, c[2] = three_quarters(1535 - t), scaled = 2, low = 1; break;
  }
  out[0] = rgb(c[0], c[1], c[2]);
  int32_t a[3] = {c[0], c[1], c[2]}, b[3] = {c[0], c[1], c[2]};
  // The low channel holds 0, 1 and 2 in T, A and B, which keeps the three apart even where the
  // scaled channel is tiny: hue 255 gives 192, 0, 2, then 192, 1, 1 and 192, 2, 1.
  a[scaled] = c[scaled] * 3 / 4, a[low] = 1;
  b[scaled] = c[scaled] / 2, b[low] = 2;
  out[1] = rgb(a[0], a[1], a[2]);
  out[2] = rgb(b[0], b[1], b[2]);
}

uint32_t tint_colours_update(PictureWindowState* state, uint32_t request) {
  TintControls* t = tints_of(state);
  if (!t) return 0;
  uint32_t changed = 0;
  for (int32_t i = 0; i < kTintCount; ++i) {
    if (!(request & (1u << i))) continue;
    uint32_t colours[3];
    tint_colours_of(hue(t, i), colours);
    // T alone is compared, as A and B come from the same hue; an equal T leaves the entry and its
    // changed bit alone.
    if (colours[0] == t->colours[i][0]) continue;
    std::memcpy(t->colours[i], colours, sizeof colours);
    changed |= 1u << i;
  }
  if (request & kTintRemember) {
    uint8_t* options = gui_options();
    for (int32_t i = 0; i < kTintCount; ++i)
      options[3 + i] = uint8_t(hue(t, i) + (before(i) ? kBeforeStored : kAfterStored));
  }
  return changed;
}

int32_t tint_controls_event(PictureWindowState* state, MessageRecord* message) {
  TintControls* t = tints_of(state);
  if (!t) return 0;
  const uint32_t code = payload_u32(message);
  int32_t old[kTintCount];
  for (int32_t i = 0; i < kTintCount; ++i) old[i] = hue(t, i);
  if (code == kTintRampCode) {
    const Rect& r = t->ramp.box.rect;
    const int32_t frame = theme_frame(t->frame_code);
    // At least 1, so that a ramp no wider than its frame does not lead to a division by zero.
    const int32_t inner = std::max(1, r.x2 - r.x1 - 2 * frame);
    // Scales the pointer to 0 ... 255; the after tints then get the hue half a circle away. 100
    // pixels into an inner width of 200 give a = 127, g = 128 and after = 0. Positions beyond
    // either end are held at hue 0 or 255.
    const int32_t a = (message->x - (r.x1 + frame)) * 255 / inner;
    int32_t g, after;
    if (a <= 0) {
      g = 0, after = 128;
    } else if (a + 1 >= 256) {
      g = 255, after = 127;
    } else {
      g = a + 1, after = (g - 128) & 255;
    }
    hue(t, kTintBefore) = hue(t, kTintKeysBefore) = g;
    hue(t, kTintAfter) = hue(t, kTintKeysAfter) = after;
  } else if (code >= kTintSwatchCode && code < kTintSwatchCode + kTintCount) {
    const int32_t i = int32_t(code - kTintSwatchCode);
    if (bound_to(message->flags, "alt_menu2", 0)) {
      // A keys swatch exchanges only the keys pair, a plain swatch both pairs.
      if (i == kTintBefore || i == kTintAfter) std::swap(hue(t, kTintBefore), hue(t, kTintAfter));
      std::swap(hue(t, kTintKeysBefore), hue(t, kTintKeysAfter));
    } else {
      hue(t, i) = before(i) ? kBeforeReset : kAfterReset;
    }
  } else if (code >= kTintSliderCode && code < kTintSliderCode + kTintCount) {
    const int32_t i = int32_t(code - kTintSliderCode);
    const int32_t partner = i ^ 1;  // the other tint of the same side
    if (bound_to(message->flags, "alt_menu2", 0)) {
      hue(t, partner) = hue(t, i);
    } else if (bound_to(message->flags, "third_mb", 0x100)) {
      const int32_t v = hue(t, i), opposite = (v - 128) & 255;
      hue(t, partner) = v;
      // i ^ 2 crosses to the same row of the other side: hue 40 on the before slider sets both
      // before tints to 40 and both after tints to (40 - 128) & 255 = 168.
      hue(t, i ^ 2) = hue(t, partner ^ 2) = opposite;
    }
  } else {
    return 0;
  }
  bool moved = false;
  for (int32_t i = 0; i < kTintCount; ++i) moved |= old[i] != hue(t, i);
  // A slider has moved its own hue already; the colours tell whether anything changed.
  const uint32_t changed = tint_colours_update(state, 0x0F);
  if (!changed && !moved) return 0;
  tint_colours_update(state, kTintRemember);
  for (int32_t i = 0; i < kTintCount; ++i) {
    if (old[i] != hue(t, i) && t->rows[i].slider.gadget.window) scroller_update(&t->rows[i].slider);
    if (changed & (1u << i)) gadget_redraw(&t->rows[i].swatch);
  }
  return changed && t->onion_colours == kOnionTinted ? int32_t(STATUS_NONE) : 0;
}

void tint_swatch_draw(GadgetRecord* gadget) {
  const Rect& r = gadget->box.rect;
  const int32_t w = r.x2 - r.x1, h = r.y2 - r.y1;
  constexpr uint64_t shown = GADGET_ACTIVE | GADGET_VISIBLE;
  if ((gadget->flags & shown) != shown || w <= 0 || h <= 0 || !gadget->window) return;
  auto* state = static_cast<PictureWindowState*>(gadget->owner);
  TintControls* t = state ? tints_of(state) : nullptr;
  if (!t) return;
  const uint32_t code = gadget->value ? *static_cast<uint32_t*>(gadget->value) : 0;
  // While the gadget is held, its picture is drawn one pixel lower.
  const int32_t down = (gadget->flags & GADGET_GRAB) ? 1 : 0;
  if (code == kTintRampCode) {
    picture_display_fill(gadget->window, r.x1, r.y1 + down, w, h, tint_ramp_fill, nullptr);
  } else {
    // The table keeps alpha 0, so full alpha is added here; the clamp keeps a code outside 133 ...
    // 136, such as the 0 of a gadget without a value record, within the table.
    const uint32_t colour = 0xFF000000u | t->colours[std::clamp(int32_t(code - kTintSwatchCode), 0, kTintCount - 1)][0];
    picture_display_fill(gadget->window, r.x1, r.y1 + down, w, h, tint_uniform_fill, &colour);
  }
}

uint32_t tint_ramp_fill(uint32_t* pixels, int32_t width, int32_t height, const void*) {
  colour_ramp_draw(pixels, 0, width, height, kColourRampHue);
  return 0;
}

uint32_t tint_uniform_fill(uint32_t* pixels, int32_t width, int32_t height, const void* colour) {
  runs_put_uniform(pixels, *static_cast<const uint32_t*>(colour), width, height);
  return kPictureRunCoded;
}

void tint_rows_enable(PictureWindowState* state) {
  TintControls* t = tints_of(state);
  if (!t || !t->settings_shown || !t->tint_option) return;
  // The first label's look stands for all rows and the ramp. Everything below toggles, so a gadget
  // whose look is out of step with that label would stay out of step.
  const bool enabled = !(t->rows[0].label.gadget.flags & GADGET_INACTIVE_LOOK);
  const bool option_on = t->tint_option->value && static_cast<GadgetValue*>(t->tint_option->value)->choice;
  if (enabled == option_on) return;
  auto flip = [](GadgetRecord* g) {
    g->flags ^= GADGET_INACTIVE_LOOK;
    if (g->flags & GADGET_INACTIVE_LOOK) g->flags &= ~GADGET_TAKES_MESSAGES;
    else g->flags |= GADGET_TAKES_MESSAGES;
  };
  for (TintRow& row : t->rows) {
    row.label.gadget.flags ^= GADGET_INACTIVE_LOOK;
    flip(&row.swatch);
    flip(&row.slider.gadget);
    gadget_redraw(&row.label.gadget);
    gadget_redraw(&row.swatch);
    gadget_redraw(&row.slider.gadget);
  }
  flip(&t->ramp);
  gadget_redraw(&t->ramp);
}

namespace {

// Each MSG_GRAB redraws the gadget, so the shifted look follows the grab, but only one without
// MF_OFF goes on as a change notice.
int tint_gadget_handler(MessageRecord* message, GadgetRecord* gadget) {
  switch (message->code) {
    case MSG_DRAW:
      tint_swatch_draw(gadget);
      return 0;
    case MSG_GRAB:
      tint_swatch_draw(gadget);
      if (!(message->flags & MF_OFF)) change_notice(message, gadget);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// owner has to be a PictureWindowState, since tint_swatch_draw casts it back; the flags are added
// to those that gadget_init leaves.
void tint_gadget_init(GadgetRecord* gadget, GadgetValue* value, WindowRecord* window, PictureWindowState* owner) {
  gadget_init(gadget);
  gadget->value = value;
  gadget->window = window;
  gadget->owner = owner;
  gadget->handler = tint_gadget_handler;
  gadget->flags |= GADGET_TAKES_MESSAGES | GADGET_VISIBLE;
}
