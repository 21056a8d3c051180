// The "Random shake" panel: its settings and remembered defaults, the seed arithmetic, the
// gadgets and their layout, "Finalize noise" with its undo step, and the noise preview the view
// draws while the panel is open.
#include "windows/camera/random_shake_panel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "camera/mover_records.h"
#include "display/draw_target.h"
#include "display/top_window.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_undo.h"
#include "windows/camera/mover_value_reference.h"
#include "windows/camera/value_texts.h"
#include "windows/dialog_parts.h"

namespace {

// Keeps the panel's state in gadget values, in the panel's settings and in defaults that outlive
// the panel. A change event copies the gadgets into the settings, drops the preview and asks for a
// redraw; noise_preview_slot then makes a shaken copy of the mover when it is next asked for one.
// Finalizing applies the same shake to the mover itself, stores the settings as defaults and
// closes the panel. s->shake_panel owns the panel record, so a pointer to it must not be used
// after a full close.
constexpr uint32_t kTextTitle = 11521, kTextPosition = 11523, kTextPlus = 11537,
                   kTextMinus = 11539, kTextRandomize = 11541, kTextFinalize = 11543,
                   kTextCancel = 9;
constexpr uint32_t kDistributionTexts[4] = {11553, 11555, 11557, 11559};
constexpr uint32_t kActionClose = 1034;
// Balances run from 0 to 240, so they fit the single bytes of ShakeSettings.
constexpr uint32_t kBalanceMax = 240, kBalanceMiddle = 120;
constexpr uint32_t kSeedBack = kShakeSeedSpan - 1000;  // 2,096,152
// The reference field codes the inputs read with: X, Y, factor and angle.
constexpr uint32_t kInputModes[4] = {0, 0, 4, 8};
// These tables, the amounts, the inputs and the sliders share one index order: X, Y, factor,
// angle. An entry moved in one must move in all.
constexpr uint32_t kInputFields[4] = {100, 101, 103, 102};
constexpr uint32_t kInputCodes[4] = {kShakeX, kShakeY, kShakeFactor, kShakeAngle};
constexpr uint32_t kSliderCodes[4] = {kShakeXBalance, kShakeYBalance, kShakeFactorBalance,
                                      kShakeAngleBalance};
constexpr int32_t kGap = 4;

// Shared by all camera windows. Finalizing writes the panel's settings here; cancelling or closing
// the panel leaves them as they were.
ShakeDefaults g_defaults{{0, 0, 0, 0}, 0, 0, kBalanceMiddle, kBalanceMiddle, 0, kBalanceMiddle,
                         0, kBalanceMiddle};

// The preview's stand-in slot: it names the preview chain for the overlay's mover state.
ObjectSlot g_preview_slot{};

uint32_t* balance_of(ShakeDefaults& d, int i) {
  uint32_t* b[4] = {&d.x_balance, &d.y_balance, &d.factor_balance, &d.angle_balance};
  return b[i];
}

void amount_show(RandomShakePanel* p, int i) {
  if (i == 3) value_text_format(p->input_texts[i], p->settings.amount[i], kValueAngle);
  else shake_amount_text(p->settings.amount[i], p->input_texts[i]);
}

bool shown(const RandomShakePanel* p) { return p->built && (p->window.flags & WINDOW_OPEN); }

// The gadget values point at text buffers and arrays inside the panel record, so the record must
// stay at its address while the gadgets exist.
void gadgets_build(RandomShakePanel* p) {
  WindowRecord* w = &p->window;
  // Row labels, then "+" and "-" for each balance.
  static const uint32_t kLabels[7] = {11523, 11525, 11527, 11529, 11531, 11533, 11535};
  for (int i = 0; i < 7; ++i) {
    p->label_values[i] = dialog_text_value(0, kLabels[i]);
    label_init(&p->labels[i], &p->label_values[i], w);
  }
  // Labels 0 to 6 name the rows. Balance i has its "+" at 7 + 2i and its "-" at 8 + 2i, so the
  // angle, i = 3, uses 13 and 14.
  for (int i = 0; i < 4; ++i) {
    p->label_values[7 + 2 * i] = dialog_text_value(0, kTextPlus);
    label_init(&p->labels[7 + 2 * i], &p->label_values[7 + 2 * i], w);
    p->label_values[8 + 2 * i] = dialog_text_value(0, kTextMinus);
    label_init(&p->labels[8 + 2 * i], &p->label_values[8 + 2 * i], w);
  }
  const uint32_t counts[3] = {4, 2, 2};
  const uint32_t codes[3] = {kShakePosition, kShakeScale, kShakeRotation};
  const uint32_t choices[3] = {p->settings.position_distribution, p->settings.scale_distribution,
                               p->settings.rotation_distribution};
  for (int c = 0; c < 3; ++c) {
    for (uint32_t n = 0; n < counts[c]; ++n) {
      // Position offers all four texts. Scale and rotation offer two, the first and third of the
      // table, so their choice 1 shows the text of entry 2.
      p->choice_texts[c][n] = message_text_or_empty(kDistributionTexts[c == 0 ? n : 2 * n]);
    }
    // The null entry ends the list of texts.
    p->choice_texts[c][counts[c]] = nullptr;
    p->choice_values[c] = GadgetValue{codes[c], choices[c], VALUE_ARRAY_RAW, p->choice_texts[c]};
    button_choice_init(&p->choices[c], &p->choice_values[c], w);
  }
  for (int i = 0; i < 4; ++i) {
    p->input_values[i] = TextValue{kInputCodes[i], 0, p->input_texts[i], 20, 18};
    input_init(&p->inputs[i], &p->input_values[i], w);
    p->slider_values[i] = RangeValue{kSliderCodes[i], *balance_of(p->settings, i), kBalanceMax, 0};
    slider_init(&p->sliders[i], &p->slider_values[i], w);
  }
  p->randomize_value = dialog_text_value(kShakeRandomize, kTextRandomize);
  button_init(&p->randomize, &p->randomize_value, w);
  p->finalize_value = dialog_text_value(kShakeFinalize, kTextFinalize);
  button_exit_init(&p->finalize, &p->finalize_value, w);
  p->cancel_value = dialog_text_value(kShakeCancel, kTextCancel);
  button_cancel_init(&p->cancel, &p->cancel_value, w);
  // Chain order: the rows top to bottom.
  auto attach = [w](GadgetRecord* g) { dialog_attach(w, g); };
  attach(&p->labels[0].gadget);
  attach(&p->choices[0].gadget);
  for (int r = 0; r < 2; ++r) {
    attach(&p->labels[1 + r].gadget);
    attach(&p->inputs[r].gadget);
    attach(&p->labels[7 + 2 * r].gadget);
    attach(&p->sliders[r].gadget);
    attach(&p->labels[8 + 2 * r].gadget);
  }
  // Each pass adds a choice row and its amount row: r = 1 takes labels 5 and 6, input and slider
  // 3, and the signs 13 and 14.
  for (int r = 0; r < 2; ++r) {
    attach(&p->labels[3 + 2 * r].gadget);
    attach(&p->choices[1 + r].gadget);
    attach(&p->labels[4 + 2 * r].gadget);
    attach(&p->inputs[2 + r].gadget);
    attach(&p->labels[11 + 2 * r].gadget);
    attach(&p->sliders[2 + r].gadget);
    attach(&p->labels[12 + 2 * r].gadget);
  }
  attach(&p->randomize.gadget);
  attach(&p->finalize.gadget);
  attach(&p->cancel.gadget);
  p->built = true;
}

// Releases in the reverse order of building. The built flag makes a second call do nothing, and
// clearing the window's gadget pointers keeps it from reaching released gadgets.
void gadgets_release(RandomShakePanel* p) {
  if (!p->built) return;
  button_release(&p->cancel);
  button_release(&p->finalize);
  button_release(&p->randomize);
  for (int i = 3; i >= 0; --i) {
    scroller_release(&p->sliders[i]);
    input_release(&p->inputs[i]);
  }
  for (int c = 2; c >= 0; --c) button_release(&p->choices[c]);
  for (int i = 14; i >= 0; --i) label_release(&p->labels[i]);
  p->window.gadgets = nullptr;
  p->window.focus_gadget = nullptr;
  p->built = false;
}

// A text's width in the window's font (0 while the window is not open).
int32_t text_id_width(WindowRecord* window, uint32_t id) {
  if (!(window->flags & WINDOW_OPEN)) return 0;
  DrawStackEntry entry;
  draw_push(&entry, &window->target);
  Rect e{};
  text_id_extent(id, &e);
  draw_pop();
  return e.x2 - e.x1;
}

// The tallest gadget sets the height of every row, with 14 as the least. The gadgets must have
// been initialised, since their measured heights are read.
int32_t row_height(const RandomShakePanel* p) {
  return std::max({14, p->inputs[0].gadget.box.min_height, p->choices[0].gadget.box.min_height,
                   p->sliders[0].pref_height, p->finalize.gadget.box.min_height});
}

// The target of "Finalize noise": the mover of the current row.
ObjectSlot* finalize_target(CameraWindowState* s) {
  CameraLayerList& l = s->layers;
  if (l.rows && s->current_row < l.count) {
    if (ColumnLayer* layer = l.rows[s->current_row].layer) {
      const int32_t cell = int32_t(layer->cell_code);
      // Read as signed, a code passes when it is negative or lies from 0x1000000 to 0x3FFFFFFF.
      // Codes from 0 to 0xFFFFFF and from 0x40000000 up have no target.
      if (!(cell < 0 || (cell >= 0x1000000 && cell <= 0x3FFFFFFF))) return nullptr;
      ObjectSlot* slot = layer->item;
      return slot && object_head(slot) && object_head(slot)->tag == 'M' ? slot : nullptr;
    }
    // A row without a layer stands for the camera's mover only when the camera row is selected.
    // With no rows, or an index past the last, the camera's mover is taken too.
    if (!(s->flags & kCamOnCameraRow)) return nullptr;
  }
  // Has to run before mover_state.item is read, so that the item is the current one.
  camera_mover_sync(s);
  ObjectSlot* slot = s->mover_state.item;
  return slot && object_head(slot) && object_head(slot)->tag == 'M' ? slot : nullptr;
}

// What follows every gadget event: the preview made again and the view drawn with it.
void preview_refresh(CameraWindowState* s) {
  noise_preview_drop(s);
  camera_redraw_request(s);
}

// An input's text read into its amount; false when it made no edit.
bool input_changed(RandomShakePanel* p, int i) {
  InputGadget& in = p->inputs[i];
  // Reports that have not ended the input are ignored. The flag is cleared so that one ended edit
  // is handled once.
  if (!(in.input_flags & INPUT_ENDED)) return false;
  in.input_flags &= ~INPUT_ENDED;
  if (in.input_flags & INPUT_CANCELLED) {
    in.input_flags &= ~INPUT_CANCELLED;
  } else {
    int32_t value = p->settings.amount[i];
    // Only a text that reads correctly replaces the amount. After a cancelled or unreadable entry,
    // amount_show writes the old amount back into the input.
    if (mover_value_reference(p->owner, p->input_texts[i], &value, kInputModes[i], kInputFields[i]) == STATUS_OK) {
      p->settings.amount[i] = value;
    }
  }
  amount_show(p, i);
  if (shown(p)) input_update(&in);
  return true;
}

// The amounts are not copied here, because input_changed stores them as each input ends.
void settings_from_gadgets(RandomShakePanel* p) {
  p->settings.position_distribution = p->choice_values[0].choice;
  p->settings.scale_distribution = p->choice_values[1].choice;
  p->settings.rotation_distribution = p->choice_values[2].choice;
  for (int i = 0; i < 4; ++i) *balance_of(p->settings, i) = p->slider_values[i].position;
}

}  // namespace

ShakeDefaults& shake_defaults() { return g_defaults; }

// The preview and the finalized path both get their settings through this function, so equal panel
// settings mean an equal request to mover_random_shake.
ShakeSettings shake_settings_of(const ShakeDefaults& d) {
  ShakeSettings out{};
  out.seed = d.seed;
  out.x_amplitude = d.amount[0];
  out.y_amplitude = d.amount[1];
  out.scale_amplitude = d.amount[2];
  out.angle_amplitude = d.amount[3];
  out.position_mode = uint8_t(d.position_distribution);
  out.x_bias = uint8_t(d.x_balance);
  out.y_bias = uint8_t(d.y_balance);
  out.scale_mode = uint8_t(d.scale_distribution);
  out.scale_bias = uint8_t(d.factor_balance);
  out.angle_mode = uint8_t(d.rotation_distribution);
  out.angle_bias = uint8_t(d.angle_balance);
  return out;
}

// The mask wraps the sum and relies on the span being a power of two, 2,097,152. Going back adds
// the span less 1000 instead of subtracting: seed 500 becomes 2,096,652, and one step forward
// returns it to 500.
uint32_t shake_seed_step(uint32_t seed, bool back) {
  return (seed + (back ? kSeedBack : 1000u)) & (kShakeSeedSpan - 1);
}

void shake_amount_text(int32_t value, char* text) {
  // Negating in 64 bits also covers the most negative value, which has no positive counterpart in
  // 32 bits.
  const uint32_t magnitude = value < 0 ? uint32_t(-int64_t(value)) : uint32_t(value);
  char* p = text;
  if (value < 0) *p++ = '-';
  p += std::snprintf(p, 12, "%u", magnitude >> 17);
  const uint32_t fraction = magnitude & 0x1FFFF;
  if (fraction) {
    // Scales the 17-bit fraction to six decimals, since 1,000,000 / 131,072 equals 15625 / 2048,
    // and rounds to the nearest. The value 196608 has whole part 1 and fraction 65536, giving
    // 500000 and, once trailing zeros are cut, "1.5". The smallest fraction gives 000008, so the
    // cutting stops at a nonzero digit.
    const uint32_t digits = uint32_t((uint64_t(fraction) * 15625 + 1023) / 2048);
    p += std::snprintf(p, 9, ".%06u", digits);
    while (p[-1] == '0') --p;
  }
  *p = 0;
}

void noise_preview_drop(CameraWindowState* s) {
  // 1 marks the key as stale. Computed keys have bit 1 set and so cannot equal it.
  s->noise_key = 1;
  if (s->noise_preview) {
    // The mover state must let go of the slot before the chain behind it is freed.
    if (s->mover_state.item == &g_preview_slot) s->mover_state.item = nullptr;
    chain_free(&s->noise_preview, 0);
  }
}

// Returns a slot holding a shaken copy of the mover, or null when the panel is not open, the mover
// has no records or the copy fails. The slot is shared and its head changes with later calls, so
// callers must not keep it.
ObjectSlot* noise_preview_slot(CameraWindowState* s, ObjectSlot* mover) {
  RandomShakePanel* p = s->shake_panel;
  if (!p || !(p->window.flags & WINDOW_OPEN) || !mover) return nullptr;
  AttributeRecord* head = object_head(mover);
  if (!head || !head->next) return nullptr;
  // The preview's identity: the mover's records, so that any edit of the path makes it again.
  uint32_t key = 2166136261u;
  // An FNV-1a hash over the data and subtag of each record. The panel's settings are not part of
  // it, so a change of settings must drop the preview explicitly, as preview_refresh does.
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    const uint8_t* d = attribute_data(r);
    for (uint32_t i = 0; i < r->size; ++i) key = (key ^ d[i]) * 16777619u;
    key = (key ^ r->subtag) * 16777619u;
  }
  key |= 2;  // never the stale mark 1, nor 0
  if (s->noise_preview && key == s->noise_key) {
    // Set again even on reuse, because another camera window may have pointed the shared slot at
    // its own preview.
    g_preview_slot.head = s->noise_preview;
    return &g_preview_slot;
  }
  noise_preview_drop(s);
  MemHandle handle = 0;
  auto* copy = static_cast<AttributeRecord*>(mem4_alloc(kAttributeHeaderSize, &handle));
  if (!copy) return nullptr;
  *copy = AttributeRecord{0, head->owner, head->tag, head->subtag, head->flags, 0};
  const MemHandle source = head->next;
  uint32_t records = 0;
  for (AttributeRecord* r = attribute_record(source); r; r = attribute_record(r->next)) ++records;
  // A short count means the copy broke off. Here, as when the shake fails, the whole copy is freed
  // and the key stays stale, so the next call tries again.
  if (chain_copy(&source, &copy->next, 0) != records ||
      mover_random_shake(copy, shake_settings_of(p->settings)) != STATUS_OK) {
    chain_free(&handle, 0);
    return nullptr;
  }
  s->noise_preview = handle;
  s->noise_key = key;
  g_preview_slot.head = handle;
  return &g_preview_slot;
}

Status random_shake_finalize(CameraWindowState* s) {
  RandomShakePanel* p = s->shake_panel;
  if (!p) return STATUS_REFUSED;
  // Taken before the target is looked up, so that the shake uses the choices and balances the
  // gadgets show now.
  settings_from_gadgets(p);
  ObjectSlot* target = finalize_target(s);
  if (!target) return STATUS_REFUSED;
  ObjectSlot* before = s->mover_state.item;
  // The undo functions work on the mover state's item, so the target takes that place until the
  // step is recorded.
  s->mover_state.item = target;
  const bool temp = target == &s->temp_slot;
  mover_undo_snapshot(s, temp ? kSnapshotTempPath : 0);
  const Status status = mover_random_shake(object_head(target), shake_settings_of(p->settings));
  if (status == STATUS_OK) {
    mover_undo_record(s);
    s->undo_pending = 0;
    s->mover_state.layer_flags |= kLayerChanged;
    // The camera row's mover without an item id gets no scene notice.
    if (!((s->flags & kCamOnCameraRow) && !s->mover_item_id) && s->level->scene) {
      scene_notify_contents(s->level->scene, target->parent & ~kIdModifierMask);
    }
  }
  // Restored before the panel closes, so that noise_preview_drop can still detach the item if it
  // is the preview slot.
  s->mover_state.item = before;
  // Must come before the close, which frees the panel record.
  g_defaults = p->settings;
  // The next panel starts from a different seed than the one just used.
  g_defaults.seed = shake_next(p->settings.seed);
  random_shake_panel_close(s, false);
  preview_refresh(s);
  return STATUS_OK;
}

// With rebuild -1 the existing record keeps its settings and only gets its gadgets, title and
// layout anew. Any other value closes an open panel and makes a new record from the defaults.
Status random_shake_panel_build(CameraWindowState* s, int32_t rebuild) {
  LevelWindow* level = s->level;
  RandomShakePanel* p = s->shake_panel;
  if (rebuild == -1) {
    if (!p) return STATUS_FAILED;
    p->window.title = message_text_or_empty(kTextTitle);
    gadgets_build(p);
    for (int i = 0; i < 4; ++i) amount_show(p, i);
    random_shake_panel_layout(p);
    return STATUS_OK;
  }
  if (p) random_shake_panel_close(s, false);
  p = static_cast<RandomShakePanel*>(std::calloc(1, sizeof(RandomShakePanel)));
  if (!p) return STATUS_NO_MEMORY;
  window_init(&p->window);
  p->owner = s;
  p->window.style = THEME_LOOK_DIALOG;
  p->window.owner = &level->window;
  p->window.flags |= WINDOW_SIZE_MESSAGES;
  p->window.handler = random_shake_event;
  p->window.title = message_text_or_empty(kTextTitle);
  // Fetches where the level window is now, because the panel is placed relative to it below.
  if (level->window.flags & WINDOW_OPEN) x11_window_position_get(&level->window);
  // Settings from the remembered defaults, out-of-range choices and balances put right.
  p->settings = g_defaults;
  if (p->settings.position_distribution >= 4) p->settings.position_distribution = 0;
  if (p->settings.scale_distribution >= 2) p->settings.scale_distribution = 0;
  if (p->settings.rotation_distribution >= 2) p->settings.rotation_distribution = 0;
  for (int i = 0; i < 4; ++i) {
    if (*balance_of(p->settings, i) > kBalanceMax) *balance_of(p->settings, i) = 0;
    amount_show(p, i);
  }
  noise_preview_drop(s);
  // Comes before the size is worked out, since row_height reads the gadgets' measures.
  gadgets_build(p);
  // The size from the texts and the panel's own gadgets.
  int32_t widest = 0;
  WindowRecord* lw = &level->window;
  // The texts are measured in the level window, because the panel is not open yet and would give
  // 0. The row labels have every second id.
  for (uint32_t id = kTextPosition; id <= 11535; id += 2) widest = std::max(widest, text_id_width(lw, id));
  const int32_t sign = std::max(text_id_width(lw, kTextPlus), text_id_width(lw, kTextMinus));
  const int32_t row = row_height(p);
  const int32_t width = 3 * (2 * sign + widest + 5 * row + 5 * row + 4 * kGap + 10) / 2;
  // This comes to ten rows and ten gaps. The layout fills nine rows, so one row's height is left
  // to spread between them.
  const int32_t height = 8 * row + 10 * kGap + 4 * row / 2;
  p->window.width = width;
  p->window.height = height;
  // Puts the panel in the lower right corner of the level window, set in by 4 at the right and by
  // 12 at the bottom.
  p->window.x = level->window.x + level->window.width - width - kGap;
  p->window.y = level->window.y + level->window.height - height - kGap / 2 - 10;
  s->shake_panel = p;
  window_add(&p->window);
  if (window_open(&p->window) != STATUS_OK) {
    // A window that fails to open is taken apart completely, and the state's pointer is cleared
    // before the record is freed.
    gadgets_release(p);
    window_remove(&p->window);
    s->shake_panel = nullptr;
    std::free(p);
    return STATUS_FAILED;
  }
  // Waits for the open window, because text_id_width gives 0 for a closed one and the labels would
  // get almost no width.
  random_shake_panel_layout(p);
  return STATUS_OK;
}

void random_shake_panel_layout(RandomShakePanel* p) {
  if (!p->built) return;
  const int32_t W = p->window.width, H = p->window.height, m = kGap;
  const int32_t row = row_height(p);
  int32_t label_w = 0;
  WindowRecord* w = &p->window;
  for (uint32_t id = kTextPosition; id <= 11535; id += 2) label_w = std::max(label_w, text_id_width(w, id) + 4);
  const int32_t sign = std::max(text_id_width(w, kTextPlus), text_id_width(w, kTextMinus)) + 4;
  // A window too low for its rows gets no spare space; the rows keep their height instead of
  // shrinking.
  const int32_t spare = std::max(0, H - 9 * row - 10 * m);
  // Extra space above each row: shares of seven eighths of what is left.
  const int32_t shares[8] = {spare / 8, spare / 16, spare / 16, spare / 4,
                             spare / 16, spare / 4, spare / 16, spare / 8};
  int32_t y = m;
  auto place = [](GadgetRecord* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    g->box.rect = {x1, y1, x2, y2};
  };
  // A row of label, input, "+", slider, "-".
  auto amount_row = [&](int label, int i) {
    // The input takes two fifths of what labels, signs and gaps leave, and the slider the rest.
    // With W = 489, label_w = 84 and sign = 14 that is 353 * 2 / 5 = 141, so the slider runs from
    // 251 to 471.
    const int32_t input_w = (W - label_w - 2 * sign - 6 * m) * 2 / 5;
    int32_t x = m;
    place(&p->labels[label].gadget, x, y, x + label_w, y + row);
    x += label_w + m;
    place(&p->inputs[i].gadget, x, y, x + input_w, y + row);
    x += input_w + m;
    place(&p->labels[7 + 2 * i].gadget, x, y, x + sign, y + row);
    x += sign;
    place(&p->sliders[i].gadget, x, y, W - m - sign, y + row);
    place(&p->labels[8 + 2 * i].gadget, W - m - sign, y, W - m, y + row);
  };
  auto choice_row = [&](int label, int c) {
    place(&p->labels[label].gadget, m, y, m + label_w, y + row);
    place(&p->choices[c].gadget, 2 * m + label_w, y, W - m, y + row);
  };
  // The row helpers read y by reference, so y must be moved on before each call.
  y += shares[0];
  choice_row(0, 0);
  y += row + m + shares[1];
  amount_row(1, 0);
  y += row + m + shares[2];
  amount_row(2, 1);
  y += row + m + shares[3];
  choice_row(3, 1);
  y += row + m + shares[4];
  amount_row(4, 2);
  y += row + m + shares[5];
  choice_row(5, 2);
  y += row + m + shares[6];
  amount_row(6, 3);
  y += row + m + shares[7];
  // The bottom buttons hang from the lower edge, while this one follows the rows. With H = 240 and
  // rows of 20, the spare 20 gives shares adding up to 18; this button runs from 190 to 210 and
  // the bottom pair from 216 to 236.
  place(&p->randomize.gadget, m, y, W / 2, y + row);
  place(&p->finalize.gadget, m, H - m - row, W / 2 - m / 2, H - m);
  place(&p->cancel.gadget, W / 2 + m / 2, H - m - row, W - m, H - m);
  for (LabelGadget& l : p->labels) label_update(&l);
  for (ButtonGadget& c : p->choices) button_update(&c);
  for (int i = 0; i < 4; ++i) {
    input_update(&p->inputs[i]);
    scroller_update(&p->sliders[i]);
  }
  button_update(&p->randomize);
  button_update(&p->finalize);
  button_update(&p->cancel);
  if (p->window.flags & WINDOW_OPEN) {
    // The gadgets may have moved, so the old picture is cleared before they are drawn again.
    window_clear(&p->window, nullptr);
    dialog_redraw(&p->window);
  }
}

// With keep set, only the preview and the gadgets go and the record stays for a rebuild. Otherwise
// the record is freed, and the caller's pointer to it is invalid afterwards.
void random_shake_panel_close(CameraWindowState* s, bool keep) {
  RandomShakePanel* p = s->shake_panel;
  if (!p) return;
  noise_preview_drop(s);
  gadgets_release(p);
  if (keep) return;
  if (p->window.flags & WINDOW_OPEN) window_remove(&p->window);
  s->shake_panel = nullptr;
  std::free(p);
}

void random_shake_open(CameraWindowState* s) {
  random_shake_panel_build(s, 0);
  camera_redraw_request(s);
}

int random_shake_event(MessageRecord* m) {
  auto* p = reinterpret_cast<RandomShakePanel*>(m->target);
  if (!p) return 0;
  CameraWindowState* s = p->owner;
  switch (m->code) {
    case MSG_KEY: {
      KeyPayload* k = key_payload(m);
      const KeyInput input{k->key_code, k->ascii, 0, m->flags};
      if (keymap_lookup(input, 0x400) == kActionClose) {
        // The press arms the close and the release carries it out, so a release whose press went
        // to another window does not close the panel.
        if (!(m->flags & MF_OFF)) p->close_armed = true;
        else if (p->close_armed) random_shake_panel_close(s, false);
        return 0;
      }
      WindowRecord* owner = &s->level->window;
      if (!owner->handler) return 0;
      // Other keys go to the level window's handler, so its shortcuts still work while the panel
      // has the keyboard.
      message_retarget(m, owner);
      return owner->handler(m);
    }
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      random_shake_panel_close(s, false);
      preview_refresh(s);
      return 0;
    case MESSAGE_RESIZED:
      random_shake_panel_layout(p);
      return 0;
    case MSG_REBUILD:
      // A rebuild comes in two halves: the message with MF_OFF releases the gadgets, the one
      // without it builds them again in the same record.
      if (m->flags & MF_OFF) gadgets_release(p);
      else random_shake_panel_build(s, -1);
      return 0;
    case MSG_CHANGED: {
      const uint32_t code = payload_u32(m, 0);
      switch (code) {
        case kShakeX:
        case kShakeY:
        case kShakeFactor:
        case kShakeAngle: {
          const int i = code == kShakeX ? 0 : code == kShakeY ? 1 : code == kShakeFactor ? 2 : 3;
          if (!input_changed(p, i)) return 0;
          break;
        }
        case kShakeRandomize: {
          const uint32_t act = keymap_lookup_buttons(m->flags, 0x2083500);
          const bool back = act == action_by_name("alt_menu1") || act == action_by_name("alt_menu2");
          // The alternate button actions step the seed back by 1000, so one such click takes back
          // one plain click.
          p->settings.seed = shake_seed_step(p->settings.seed, back);
          break;
        }
        case kShakeFinalize:
          random_shake_finalize(s);
          // Returns at once, because finalizing may have freed the panel and has then refreshed
          // the view itself.
          return 0;
        case kShakeCancel:
          random_shake_panel_close(s, false);
          break;
        // Choices and sliders arrive here; their new values are picked up from the gadgets below.
        default:
          break;
      }
      // Cancelling has freed p and cleared the state's pointer, so the panel is reached through
      // the state and not through p.
      if (s->shake_panel) settings_from_gadgets(s->shake_panel);
      preview_refresh(s);
      return 0;
    }
    default:
      return window_default_handler(m);
  }
}
