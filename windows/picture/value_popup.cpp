// Value pop-ups of the top bar's check boxes and the capture parameter rows.
#include "windows/picture/value_popup.h"

#include "capture/capture_parameters.h"
#include "capture/field_aspects.h"
#include "gui/message_routing.h"
#include "windows/level/level_window.h"
#include "windows/level/movies_dialog.h"
#include "windows/picture/picture_window.h"

namespace {

constexpr Status kNoPopup = 14;

constexpr const char* kOnion[] = {"Off", "Tinted colors", "Original colors", nullptr};
constexpr const char* kOver[] = {"Off", "Over by Alpha", "Mix with content", nullptr};
constexpr const char* kUnder[] = {"Off", "Under by Alpha", "Mix with content", nullptr};
constexpr const char* kPaper[] = {"Black is transparent", "White is transparent", nullptr};
constexpr const char* kColour[] = {"Grayscale picture", "Color picture", nullptr};
constexpr const char* kSwitch[] = {"Off", "On", nullptr};
constexpr const char* kReset[] = {"Reset this", nullptr};
// The edit entries that open the movie settings' size menus.
constexpr int32_t kSizeMenuEditEntries = 5;

// "Off" and the standard widths (or heights) as the movie settings name them.
const char* const* size_labels(bool height) {
  static const char* lists[2][24];
  const char** list = lists[height ? 1 : 0];
  const char* const* named = movies_menu_texts(height ? kMoviesHeight : kMoviesWidth) + kSizeMenuEditEntries;
  list[0] = "Off";
  int32_t n = 0;
  while (named[n] && n < 22) {
    list[n + 1] = named[n];
    ++n;
  }
  list[n + 1] = nullptr;
  return list;
}

}  // namespace

Status value_popup_choices(const PictureWindow* w, uint32_t code, ValuePopupChoices* out) {
  switch (code) {
    case kTopOnion:
      *out = {kOnion, int32_t(w->top.onion_value.choice & 3)};
      return STATUS_OK;
    case kTopOver:
      *out = {kOver, int32_t(w->top.over_value.choice & 3)};
      return STATUS_OK;
    case kTopUnder:
      *out = {kUnder, int32_t(w->top.under_value.choice & 3)};
      return STATUS_OK;
    default:
      break;
  }
  if ((code != kCaptureListCode && code != kCaptureListCodeAlt) || w->picture_window_variant != kVariantRecord)
    return kNoPopup;
  const int32_t p = w->capture_row;
  if (p < 0 || p >= kCaptureParameterCount) return kNoPopup;
  const int32_t x = w->capture.parameters.values[p];
  if (p == kCapWhitePaper) *out = {kPaper, x};
  else if (p == kCapColourMode) *out = {kColour, x};
  else if (p >= kCapMirrorX && p <= kCapShadowMask) *out = {kSwitch, x};
  else if (p == kCapInput && w->state.capture_client && w->state.capture_client->input_names)
    *out = {w->state.capture_client->input_names, x};
  else if (p == kCapFieldWidth || p == kCapFieldHeight) {
    const int32_t at = aspect_size_preset_step(x, p == kCapFieldWidth ? 10 : 12);
    *out = {size_labels(p == kCapFieldHeight), at == 99 ? -1 : at};
  } else if (p == kCapFieldAspect)
    return kNoPopup;  // the field shapes have a pop-up of their own
  else {
    CaptureParameters defaults;
    capture_parameters_default(&defaults);
    *out = {kReset, x == defaults.values[p] ? 0 : -1};
  }
  return STATUS_OK;
}

Status value_popup_open(PictureWindow* w, MessageRecord* m) {
  const uint32_t code = payload_u32(m, 0);
  if ((code == kCaptureListCode || code == kCaptureListCodeAlt) && w->picture_window_variant == kVariantRecord &&
      w->capture_row == kCapFieldAspect) {
    value_popup_bind(w, nullptr);
    const uint32_t aspect = uint32_t(w->capture.parameters.values[kCapFieldAspect] + 100);
    return movies_aspect_popup_open(&w->popup, &w->record.page.slider, aspect, m->x, m->y) ? STATUS_OK : kNoPopup;
  }
  ValuePopupChoices c{};
  if (value_popup_choices(w, payload_u32(m, 0), &c) != STATUS_OK) return kNoPopup;
  value_popup_bind(w, c.entries);
  // Only the present entry is marked.
  w->popup_value = GadgetValue{0, c.present < 0 ? 0xFFFFFFFFu : uint32_t(c.present), VALUE_ARRAY_RAW, c.entries};
  return choice_button_reinit(&w->popup, m->x, m->y);
}

void value_popup_bind(PictureWindow* w, const char* const* entries) {
  if (w->popup_made) return;
  w->popup_value = GadgetValue{0, 0, VALUE_ARRAY_RAW, entries};
  button_init(&w->popup, &w->popup_value, &w->level->window);
  w->popup.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&w->popup, &w->popup_value, &w->level->window);
  w->popup_made = true;
}

void value_popup_release(PictureWindow* w) {
  if (!w->popup_made) return;
  button_release(&w->popup);
  if (w->level && w->level->window.popup_menu) w->level->window.popup_menu = nullptr;
  w->popup_made = false;
}
