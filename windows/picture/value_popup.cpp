// Value pop-ups of the top bar's check boxes and the capture parameter rows.
#include "windows/picture/value_popup.h"

#include "capture/capture_parameters.h"
#include "capture/field_aspects.h"
#include "files/message_texts.h"
#include "gui/message_routing.h"
#include "windows/level/level_window.h"
#include "windows/level/movies_dialog.h"
#include "windows/picture/picture_texts.h"
#include "windows/picture/picture_window.h"

namespace {

// Maps a gadget code, or the selected capture row, to a null-ended list of texts and the index of
// its present entry, then opens the window's single pop-up on it. value_popup_open asks
// value_popup_choices for the list, has value_popup_bind make the gadget on first use, then sets
// the value and shows the menu at the message's position. The field shape row takes a separate
// path to the movie settings' pop-up. Lists built here sit in static arrays that a later build
// overwrites, and w->popup_made guards both making and release.
constexpr Status kNoPopup = 14;

// The lists by text number, each ended by 0.
constexpr TextId kOnion[] = {kTextOff, kTextPicShowTinted, kTextPicShowOriginal, 0};
constexpr TextId kOver[] = {kTextOff, kTextPicShowOver, kTextPicShowMixed, 0};
constexpr TextId kUnder[] = {kTextOff, kTextPicShowUnder, kTextPicShowMixed, 0};
constexpr TextId kPaper[] = {kTextVdigiSetBlack, kTextVdigiSetWhite, 0};
constexpr TextId kColour[] = {kTextVdigiSetGrayscale, kTextVdigiSetColor, 0};
constexpr TextId kSwitch[] = {kTextOff, kTextOn, 0};
constexpr TextId kReset[] = {kTextVdigiReset, 0};
constexpr int32_t kLongestList = 4;

// A list's texts in the present language, for the one pop-up open at a time.
const char* const* texts_of(const TextId* ids) {
  static const char* list[kLongestList];
  int32_t n = 0;
  // The bound keeps one slot for the closing null: with four slots at most three texts are taken.
  for (; ids[n] && n + 1 < kLongestList; ++n) list[n] = message_text_shown(ids[n]);
  list[n] = nullptr;
  return list;
}
// The edit entries that open the movie settings' size menus.
constexpr int32_t kSizeMenuEditEntries = 5;

// "Off" and the standard widths (or heights) as the movie settings name them.
const char* const* size_labels(bool height) {
  // Width and height have an array each, so building one leaves the other's entries alone.
  static const char* lists[2][24];
  const char** list = lists[height ? 1 : 0];
  const char* const* named = movies_menu_texts(height ? kMoviesHeight : kMoviesWidth) + kSizeMenuEditEntries;
  list[0] = message_text_shown(kTextOff);
  int32_t n = 0;
  // "Off" shifts the names up by one: named[0] lands in slot 1, and the 22nd in slot 22, which
  // leaves slot 23 for the null.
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
      *out = {texts_of(kOnion), int32_t(w->top.onion_value.choice & 3)};
      return STATUS_OK;
    case kTopOver:
      *out = {texts_of(kOver), int32_t(w->top.over_value.choice & 3)};
      return STATUS_OK;
    case kTopUnder:
      *out = {texts_of(kUnder), int32_t(w->top.under_value.choice & 3)};
      return STATUS_OK;
    default:
      break;
  }
  if ((code != kCaptureListCode && code != kCaptureListCodeAlt) || w->picture_window_variant != kVariantRecord)
    return kNoPopup;
  const int32_t p = w->capture_row;
  // The row indexes the values table below, so a row outside it ends here.
  if (p < 0 || p >= kCaptureParameterCount) return kNoPopup;
  const int32_t x = w->capture.parameters.values[p];
  if (p == kCapWhitePaper) *out = {texts_of(kPaper), x};
  else if (p == kCapColourMode) *out = {texts_of(kColour), x};
  else if (p >= kCapMirrorX && p <= kCapShadowMask) *out = {texts_of(kSwitch), x};
  else if (p == kCapInput && w->state.capture_client && w->state.capture_client->input_names)
    *out = {w->state.capture_client->input_names, x};
  else if (p == kCapFieldWidth || p == kCapFieldHeight) {
    // The step 99 stands for a size without a preset and becomes -1, which leaves the menu with no
    // marked entry.
    const int32_t at = aspect_size_preset_step(x, p == kCapFieldWidth ? 10 : 12);
    *out = {size_labels(p == kCapFieldHeight), at == 99 ? -1 : at};
  } else if (p == kCapFieldAspect)
    return kNoPopup;  // the field shapes have a pop-up of their own
  else {
    // "Reset" is marked as present when the value already equals its default; otherwise -1 marks
    // nothing.
    CaptureParameters defaults;
    capture_parameters_default(&defaults);
    *out = {texts_of(kReset), x == defaults.values[p] ? 0 : -1};
  }
  return STATUS_OK;
}

Status value_popup_open(PictureWindow* w, MessageRecord* m) {
  const uint32_t code = payload_u32(m, 0);
  // The field shape must be caught before value_popup_choices, which answers kNoPopup for that
  // row.
  if ((code == kCaptureListCode || code == kCaptureListCodeAlt) && w->picture_window_variant == kVariantRecord &&
      w->capture_row == kCapFieldAspect) {
    // No entries are given: this call just makes sure the gadget exists before its address is
    // passed on.
    value_popup_bind(w, nullptr);
    // The value is passed on raised by 100, so a stored 3 goes out as 103.
    const uint32_t aspect = uint32_t(w->capture.parameters.values[kCapFieldAspect] + 100);
    return movies_aspect_popup_open(&w->popup, &w->record.page.slider, aspect, m->x, m->y) ? STATUS_OK : kNoPopup;
  }
  ValuePopupChoices c{};
  if (value_popup_choices(w, payload_u32(m, 0), &c) != STATUS_OK) return kNoPopup;
  // Binding comes before the value is set, because the first binding writes a value with choice 0,
  // and later ones return without taking the entries.
  value_popup_bind(w, c.entries);
  // Only the present entry is marked.
  w->popup_value = GadgetValue{0, c.present < 0 ? 0xFFFFFFFFu : uint32_t(c.present), VALUE_ARRAY_RAW, c.entries};
  return choice_button_reinit(&w->popup, m->x, m->y);
}

void value_popup_bind(PictureWindow* w, const char* const* entries) {
  // Once the pop-up is made, entries is ignored; a caller with new entries must set popup_value
  // itself. The first call needs w->level.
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
  // The level window must not keep a pointer to a released gadget. Clearing popup_made afterwards
  // lets a later bind make it anew and turns a second release into a no-op.
  if (w->level && w->level->window.popup_menu) w->level->window.popup_menu = nullptr;
  w->popup_made = false;
}
