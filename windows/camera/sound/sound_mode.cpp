// The sound content's life cycle in a level window, its panel, the strip's pointer, the label
// editor, the gadget commands and playback of the block.
#include "windows/camera/sound/sound_mode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "capture/data_file_requests.h"
#include "display/draw_target.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "files/printer_requests.h"
#include "files/rights_file.h"
#include "foundation/byte_order.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "foundation/text_sets.h"
#include "gui/gadget_services.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "formats/waveform_print.h"
#include "player/playback.h"
#include "player/print_heading.h"
#include "player/player_services.h"
#include "scene/object_paths.h"
#include "scene/xsheet_format.h"
#include "sound/audio_module.h"
#include "sound/audio_output.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"
#include "windows/camera/sound/lipsync_breakdown.h"
#include "windows/camera/sound/phoneme_script.h"
#include "windows/camera/sound/sound_capture.h"
#include "windows/camera/sound/sound_view_rules.h"
#include "windows/dialog_parts.h"

namespace {

constexpr uint32_t kFragmentQuestionButtons[3] = {13, 9, 0};
constexpr uint32_t kTextFragmentWarning = 0x20005C;
constexpr uint32_t kTextFragmentReplaces = 0x20005E;
constexpr uint32_t kTextLoadTimecodes = 10813;
// The key context of the sound content: the audio actions with the view, zoom, scroll and
// general ones.
constexpr uint32_t kSoundKeyContext = 0x1083D00;
constexpr uint8_t kKeyUndo = 110;
// The context of the view drags and the zoom actions.
constexpr uint32_t kZoomContext = 0x2000;
// The level window's wheel options: the wheel zooms; "zoom" runs the other way.
constexpr uint32_t kWheelZooms = 0x800, kWheelInverts = 0x1000;
// The gain bar's range: 1024 + 128 x its value.
constexpr uint32_t kSoundGainSteps = 511;
// The arrow keys follow Left in the engine's numbering: Up, Right, Down.
constexpr uint8_t kKeyUp = kKeyLeft + 1, kKeyDown = kKeyLeft + 3;

enum class Kind { kPush, kEdit, kDanger, kChoice, kMenu };

void play_span(SoundContent* c, uint32_t from, uint32_t to, uint32_t at);

// The captions' texts, in the order of SoundContent::captions.
constexpr uint32_t kCaptionTexts[kSoundCaptionCount] = {10753, 10769, 10771, 10773, 10767};
enum Caption : uint32_t { kCaptionBaseName, kCaptionBlockStart, kCaptionBlockLength, kCaptionAlign, kCaptionCategory };

struct ButtonSpec {
  uint32_t code;
  Kind kind;
  uint32_t texts[4];
  uint32_t tip;                 // help text of the tip, 0 none
  const char* actions[2];       // the actions whose keys the tip names
};

const ButtonSpec kButtons[kSoundButtonCount] = {
    {kSoundNewBaseLeft, Kind::kEdit, {10755}},
    {kSoundNewBaseRight, Kind::kEdit, {10757}},
    {kSoundRename, Kind::kPush, {10759}},
    {kSoundRemove, Kind::kDanger, {10761}},
    {kSoundFitBlock, Kind::kPush, {10763}},
    {kSoundFragment, Kind::kChoice, {10765, 10809, 10811}},
    {kSoundAlign, Kind::kMenu, {10881, 10883, 10885}},
    {kSoundPlay, Kind::kEdit, {0}, kSoundTipPlay, {"play", "audio_play"}},
    {kSoundStop, Kind::kEdit, {0}, kSoundTipStop, {"stop", "audio_stop"}},
    {kSoundContinue, Kind::kEdit, {0}, kSoundTipContinue, {"continue", "audio_continue"}},
    {kSoundPrint, Kind::kChoice, {12293, 4297, 4299}, kSoundTipPrint, {}},
    {kSoundCapture, Kind::kEdit, {10775}},
    {kSoundConvert, Kind::kChoice, {10792}},
    {kSoundClear, Kind::kChoice, {10779, 10781, 10783, 10785}},
    {kSoundCategory, Kind::kMenu, {10832, 10834, 10836, 10838}},
    {kSoundUndo, Kind::kDanger, {10777}},
};

const char* text_or(uint32_t id, const char* fallback) {
  const char* t = id ? message_text_or_empty(id) : "";
  return t && *t ? t : fallback;
}

int32_t button_index(uint32_t code) {
  for (uint32_t i = 0; i < kSoundButtonCount; ++i)
    if (kButtons[i].code == code) return int32_t(i);
  return -1;
}

void gadgets_build(SoundContent* c) {
  WindowRecord* w = &c->level->window;
  transport_glyphs_init(&c->glyphs.measure, &c->glyphs.paint);
  lipsync_strip_create(&c->strip, kSoundStrip, w, &c->state);
  c->strip.owner_data = c;
  dialog_attach(w, &c->strip.gadget);
  c->base_value = TextValue{kSoundBaseName, 0, c->state.base_name, kBaseNameBytes + 1, kBaseNameBytes};
  input_init(&c->base_input, &c->base_value, w);
  dialog_attach(w, &c->base_input.gadget);
  c->start_value = TextValue{kSoundBlockStart, 0, c->start_text, kSoundFieldBytes, kSoundFieldBytes - 2};
  input_init(&c->start_input, &c->start_value, w);
  dialog_attach(w, &c->start_input.gadget);
  c->length_value = TextValue{kSoundBlockLength, 0, c->length_text, kSoundFieldBytes, kSoundFieldBytes - 2};
  input_init(&c->length_input, &c->length_value, w);
  dialog_attach(w, &c->length_input.gadget);
  c->zoom_value.value = kSoundZoom;
  c->zoom_value.total = kSoundZoomMax;
  slider_init(&c->zoom_slider, &c->zoom_value, w);
  c->zoom_slider.gadget.tip_text = kSoundTipZoom;
  c->zoom_slider.gadget.action = action_by_name("zoom_in");
  c->zoom_slider.gadget.action_more = action_by_name("zoom_out");
  dialog_attach(w, &c->zoom_slider.gadget);
  c->speed_label_value = GadgetValue{0, 0, VALUE_TEXT_EXTERNAL, c->speed_text};
  label_init(&c->speed_label, &c->speed_label_value, w);
  c->speed_label.align = 0x31;  // at the left, centred in its height
  dialog_attach(w, &c->speed_label.gadget);
  for (uint32_t i = 0; i < kSoundCaptionCount; ++i) {
    c->caption_values[i] = GadgetValue{0, 0, VALUE_TEXT_RAW, text_or(kCaptionTexts[i], "?")};
    label_init(&c->captions[i], &c->caption_values[i], w);
    c->captions[i].align = LABEL_RIGHT | LABEL_VCENTRE;
    dialog_attach(w, &c->captions[i].gadget);
  }
  c->speed_value.value = kSoundSpeed;
  c->speed_value.total = kSpeedMax;
  centred_slider_init(&c->speed_slider, &c->speed_value, w);
  c->speed_slider.scrollbar.gadget.tip_text = kSoundTipSpeed;
  c->speed_slider.gadget.tip_text = kSoundTipDefaultSpeed;
  dialog_attach(w, &c->speed_slider.gadget);
  dialog_attach(w, &c->speed_slider.scrollbar.gadget);
  c->label_value = TextValue{kSoundLabel, 0, c->label_text, kSoundLabelBytes + 1, kSoundLabelBytes};
  input_init(&c->label_input, &c->label_value, w);
  dialog_attach(w, &c->label_input.gadget);
  for (uint32_t i = 0; i < kSoundButtonCount; ++i) {
    const ButtonSpec& spec = kButtons[i];
    GadgetValue& v = c->button_values[i];
    const char** texts = c->button_texts[i];
    uint32_t n = 0;
    for (uint32_t id : spec.texts)
      if (id) texts[n++] = text_or(id, "?");
    texts[n] = nullptr;
    const bool menu = spec.kind == Kind::kChoice || spec.kind == Kind::kMenu;
    // Texts of even numbers (the categories, "Convert") are kept in the texts' own form and
    // converted for display; those of odd numbers are stored in the display's form.
    const bool internal = spec.texts[0] && !text_id_is_encoded(spec.texts[0]);
    if (spec.code == kSoundConvert && c->convert_menu) {
      v = GadgetValue{spec.code, 0, VALUE_ARRAY_RAW, c->convert_menu};
    } else if (menu) {
      v = GadgetValue{spec.code, 0, internal ? VALUE_ARRAY : VALUE_ARRAY_RAW, texts};
    } else {
      v = GadgetValue{spec.code, 0, internal ? VALUE_TEXT : VALUE_TEXT_RAW, texts[0]};
    }
    if (spec.code == kSoundAlign) v.choice = c->state.align_mode;
    ButtonGadget* b = &c->buttons[i];
    switch (spec.kind) {
      case Kind::kPush: button_init(b, &v, w); break;
      case Kind::kEdit: button_edit_init(b, &v, w); break;
      case Kind::kDanger: button_danger_init(b, &v, w); break;
      case Kind::kChoice: button_choice_init(b, &v, w); break;
      case Kind::kMenu: button_menu_init(b, &v, w); break;
    }
    if (spec.code == kSoundPlay || spec.code == kSoundStop || spec.code == kSoundContinue) {
      texts[0] = "";
      v.source = texts[0];
      b->face_drawer = &c->glyphs;
    }
    b->gadget.tip_text = spec.tip;
    if (spec.actions[0]) b->gadget.action = action_by_name(spec.actions[0]);
    if (spec.actions[1]) b->gadget.action_more = action_by_name(spec.actions[1]);
    c->button_made[i] = (spec.code != kSoundConvert || phoneme_script_count() > 0) &&
                        (spec.code != kSoundPrint || !(read_rights_file() & kRightPrint));
    if (c->button_made[i]) dialog_attach(w, &b->gadget);
  }
  c->gadgets_built = true;
}

void gadgets_release(SoundContent* c) {
  if (!c->gadgets_built) return;
  lipsync_strip_release(&c->strip);
  input_release(&c->base_input);
  input_release(&c->label_input);
  input_release(&c->start_input);
  input_release(&c->length_input);
  scroller_release(&c->zoom_slider);
  centred_slider_release(&c->speed_slider);
  label_release(&c->speed_label);
  for (LabelGadget& caption : c->captions) label_release(&caption);
  for (uint32_t i = 0; i < kSoundButtonCount; ++i)
    if (c->button_made[i]) button_release(&c->buttons[i]);
  c->gadgets_built = false;
}

}  // namespace

void sound_panel_enable(SoundContent* c) {
  const bool item = sound_shown_item(&c->state) != nullptr;
  const bool block = c->state.block_start < c->state.block_end;
  const bool base = c->state.selected_base > 0;
  for (uint32_t i = 0; i < kSoundButtonCount; ++i) {
    if (!c->button_made[i]) continue;
    bool on = item;
    switch (kButtons[i].code) {
      case kSoundRename:
      case kSoundRemove: on = base; break;
      case kSoundNewBaseLeft:
      case kSoundNewBaseRight:
      case kSoundFitBlock: on = block; break;
      case kSoundUndo:
      case kSoundStop:
      case kSoundContinue: on = true; break;
      default: break;
    }
    GadgetRecord& g = c->buttons[i].gadget;
    const uint64_t before = g.flags;
    if (on) g.flags &= ~GADGET_INACTIVE_LOOK;
    else g.flags |= GADGET_INACTIVE_LOOK;
    if (g.flags != before) button_update(&c->buttons[i]);
  }
}

namespace {

int32_t place(GadgetRecord* g, int32_t x, int32_t y, int32_t height, int32_t width = -1) {
  const int32_t w = width >= 0 ? width : g->box.min_width + 8;
  g->box.rect = Rect{x, y, x + w, y + height};
  g->flags |= GADGET_ACTIVE;
  return x + w;
}

// The panel's gadgets in their order and widths: the base controls, the block fields, the
// commands, then the two sliders (the zoom slider takes what is left of its line).
struct PanelEntry {
  GadgetRecord* gadget;
  int32_t width;
  bool joined;  // a caption: it goes to a new line together with its field
};

std::vector<PanelEntry> panel_entries(SoundContent* c) {
  std::vector<PanelEntry> out;
  const int32_t field = std::max(gui_scale(60), 40);
  const auto caption = [&](Caption which) {
    GadgetRecord* g = &c->captions[which].gadget;
    out.push_back({g, g->box.min_width + 4, true});
  };
  caption(kCaptionBaseName);
  out.push_back({&c->base_input.gadget, std::max(gui_scale(110), 60), false});
  for (uint32_t i = 0; i < kSoundButtonCount; ++i) {
    if (!c->button_made[i]) continue;
    if (kButtons[i].code == kSoundAlign) caption(kCaptionAlign);
    if (kButtons[i].code == kSoundCategory) caption(kCaptionCategory);
    GadgetRecord* g = &c->buttons[i].gadget;
    out.push_back({g, std::max(g->box.min_width + 8, gui_scale(24)), false});
    if (kButtons[i].code == kSoundFragment) {
      caption(kCaptionBlockStart);
      out.push_back({&c->start_input.gadget, field, false});
      caption(kCaptionBlockLength);
      out.push_back({&c->length_input.gadget, field, false});
    }
  }
  out.push_back({&c->speed_slider.gadget, std::max(gui_scale(90), 50), false});
  out.push_back({&c->speed_label.gadget, std::max(c->speed_label.gadget.box.min_width + 8, gui_scale(150)), false});
  out.push_back({&c->zoom_slider.gadget, std::max(gui_scale(120), 60), false});
  return out;
}

// Flows the entries into lines from (x0, y); answers the number of lines (placing when asked).
int32_t panel_flow(const std::vector<PanelEntry>& entries, int32_t x0, int32_t x1, int32_t y,
                   int32_t row, int32_t gap, bool placing) {
  int32_t x = x0, lines = 1;
  for (size_t i = 0; i < entries.size(); ++i) {
    int32_t w = entries[i].width;
    const int32_t kept = entries[i].joined && i + 1 < entries.size() ? w + gap + entries[i + 1].width : w;
    if (x > x0 && x + kept > x1 && !(i > 0 && entries[i - 1].joined)) {
      x = x0;
      y += row + gap;
      ++lines;
    }
    if (i + 1 == entries.size()) w = std::max(w, x1 - x);
    if (placing) place(entries[i].gadget, x, y, row, std::min(w, std::max(x1 - x, 1)));
    x += w + gap;
  }
  return lines;
}

// The strip over the content area, the panel's lines below it.
void content_place(SoundContent* c) {
  LevelWindow* level = c->level;
  Rect area = level->content_area;
  area.y2 -= level->hbar_room;
  area.x2 -= level->vbar_room;
  const int32_t gap = std::max(level->gap, 2);
  // A line is high enough for the speed control's scale under its bar.
  const int32_t row = std::max({gui_scale(22), 16, c->speed_slider.gadget.box.min_height});
  const std::vector<PanelEntry> entries = panel_entries(c);
  const int32_t x0 = area.x1 + gap, x1 = std::max(area.x2 - gap, x0 + 1);
  const int32_t lines = panel_flow(entries, x0, x1, 0, row, gap, false);
  const int32_t panel_top = std::max(area.y2 - lines * (row + gap) - gap, area.y1);
  c->strip.gadget.box.rect = Rect{x0, area.y1 + gap, x1, std::max(panel_top, area.y1 + gap)};
  c->strip.gadget.flags |= GADGET_ACTIVE;
  lipsync_strip_layout(&c->strip);
  panel_flow(entries, x0, x1, panel_top + gap, row, gap, true);
  for (uint32_t i = 0; i < kSoundButtonCount; ++i)
    if (c->button_made[i]) button_layout(&c->buttons[i]);
  label_update(&c->speed_label);
  for (LabelGadget& caption : c->captions) label_update(&caption);
  scroller_layout(&c->zoom_slider);
  centred_slider_update(&c->speed_slider);
  if (!c->editing) c->label_input.gadget.box.rect = Rect{0, 0, 0, 0};
  level_window_poll_start(level);
}

// The view from the zoom slider and the frame's horizontal scroll bar, and the bar from the view.
void view_apply(SoundContent* c, bool from_bar) {
  SoundModeState* s = &c->state;
  LevelWindow* level = c->level;
  const uint32_t count = sound_zoom_samples(c->zoom_value.position, s->length, s->view.inner_width);
  if (from_bar) s->view.view_start = level->hscroll_value.position;
  else s->view.view_start = sound_zoom_start(s->view.view_start, s->view.view_samples, count, s->length);
  s->view.view_samples = count;
  s->view.view_start = std::min(s->view.view_start, s->length - std::min(s->length, count));
  level->hscroll_value.position = s->view.view_start;
  level->hscroll_value.total = std::max<uint32_t>(s->length, 1);
  level->hscroll_value.visible = std::max<uint32_t>(count, 1);
  scroller_update(&level->content_hscroll);
  c->strip.wave_stale = true;
  s->flags |= kSoundBlockChanged;
}

// The speed label: the play rate and its percentage.
void speed_show(SoundContent* c) {
  playback_speed_text(c->speed, c->state.view.frame_rate, c->speed_text);
  label_update(&c->speed_label);
}

void fields_show(SoundContent* c) {
  uint_to_text(c->state.typed_start, c->start_text);
  uint_to_text(c->state.typed_length, c->length_text);
  input_update(&c->start_input);
  input_update(&c->length_input);
}

// The number an input was given when its editing ended; false while it is being edited.
bool field_ended(InputGadget* input, uint32_t* value) {
  if (!(input->input_flags & INPUT_ENDED)) return false;
  input->input_flags &= ~INPUT_ENDED;
  return text_to_uint(static_cast<TextValue*>(input->gadget.value)->text, value) == STATUS_OK;
}

void strip_refresh(SoundContent* c) {
  sound_block_align(&c->state, nullptr);
  fields_show(c);
  c->strip.selected_base = c->state.selected_base;
  lipsync_strip_redraw(&c->strip);
  sound_panel_enable(c);
}

// Undo reverts the newest step of the shown sound or, with no sound shown, of the item the
// level window's item strip has selected (a capture may have turned it into a sound).
void content_undo(SoundContent* c) {
  SoundModeState* s = &c->state;
  const bool shown = sound_shown_item(s) != nullptr;
  if (!shown) {
    s->scene = c->level->scene;
    s->item_id = c->level->current_item & ~kIdModifierMask;
  }
  if (sound_undo(s) == STATUS_OK && !sound_shown_item(s) != !shown) {
    c->reload = true;
    level_window_poll_start(c->level);
  }
  strip_refresh(c);
}

// The end of a capture or a fragmenting: the bell and the strip's flash, as the level window
// asks for them.
void completion_signal(SoundContent* c) {
  if (c->level->flags & kLevelShutterBeep) display_bell();
  if (c->level->flags & kLevelShutterFlash) lipsync_strip_flash(&c->strip);
}

PathContext item_context(SoundContent* c) {
  PathContext context = path_context_root(c->level->scene);
  if (c->level->container_id) path_context_enter(object_slot_find(c->level->scene, c->level->container_id), &context);
  return context;
}

}  // namespace

// The label editor: opened on a row at a sample, closed storing its text.
void lipsync_strip_edit_start(SoundContent* c, uint32_t sample, uint32_t row) {
  AttributeRecord* marker = nullptr;
  AttributeRecord* item = sound_shown_item(&c->state);
  if (!item) return;
  c->edit_position = lipsync_edit_position(&c->state.view, item, sample, row, &marker);
  c->edit_row = row & 1;
  const char* text = marker ? sound_marker_text_of(marker) : "";
  std::strncpy(c->label_text, text, kSoundLabelBytes);
  c->label_text[kSoundLabelBytes] = 0;
  const LipsyncStrip& s = c->strip;
  const int32_t height = std::max(gui_scale(20), 14);
  const int32_t width = std::max(gui_scale(80), 50);
  int32_t x = s.inner.x1 + int32_t(lipsync_strip_sample_to_x(&c->state.view, c->edit_position, true));
  x = std::min(x, s.inner.x2 - width);
  const int32_t y = c->edit_row ? s.inner.y2 - height : s.inner.y2 - s.band_height;
  c->label_input.gadget.box.rect = Rect{x, y, x + width, y + height};
  c->label_input.gadget.flags |= GADGET_ACTIVE;
  c->strip.editor = &c->label_input.gadget;
  c->label_input.input_flags &= ~INPUT_ENDED;
  input_update(&c->label_input);
  c->editing = true;
  drag_start(&c->label_input.gadget);
}

void lipsync_strip_edit_end(SoundContent* c) {
  if (!c->editing) return;
  c->editing = false;
  AttributeRecord* item = sound_shown_item(&c->state);
  bool changed = false;
  if (item) {
    marker_set_with_undo(&c->state, item, nullptr, nullptr, c->edit_position, c->label_text,
                         c->edit_row ? kMarkerLine : 0, &changed);
  }
  if (changed) sound_item_changed(&c->state);
  c->label_input.gadget.box.rect = Rect{0, 0, 0, 0};
  c->label_input.gadget.flags &= ~GADGET_ACTIVE;
  c->strip.editor = nullptr;
  lipsync_strip_redraw(&c->strip);
}

namespace {

// The view at the zoom slider's value, starting so that the sample lies under pixel x of the
// inner area (within the sound); the horizontal scroll bar follows.
void view_hold(SoundContent* c, uint32_t sample, int32_t x) {
  SoundModeState* s = &c->state;
  const uint32_t count = sound_zoom_samples(c->zoom_value.position, s->length, s->view.inner_width);
  const int64_t width = std::max(s->view.inner_width, 1);
  const int64_t start = int64_t(sample) - int64_t(x) * count / width;
  c->level->hscroll_value.position =
      uint32_t(std::clamp<int64_t>(start, 0, std::max<int64_t>(int64_t(s->length) - count, 0)));
  view_apply(c, true);
}

// The button state of a press as the zoom context reads it: "drag_zoom", "drag_only" or another.
uint32_t zoom_binding(uint32_t flags) { return keymap_lookup_buttons(flags, kZoomContext); }

// A press of the alternate bindings ("alt_menu1", "alt_menu2") does not open the label editor.
bool alternate_press(uint32_t flags) {
  const uint32_t act = keymap_lookup_buttons(flags, 0);
  return act && (act == action_by_name("alt_menu1") || act == action_by_name("alt_menu2"));
}

void view_drag_start(SoundContent* c, int32_t kind, int32_t x, int32_t y, uint32_t sample) {
  c->drag = kind;
  c->press_x = x;
  c->press_y = y;
  c->press_sample = sample;
  c->press_zoom = c->zoom_value.position;
  c->strip.drag_cursor = kind == kSoundDragZoom ? int32_t(kSoundCursorZoom) : int32_t(kSoundCursorPan);
  window_cursor_set(&c->level->window, uint32_t(c->strip.drag_cursor));
}

// Vertical motion zooms (800 pixels a full sweep over the strip's height); the pressed sample
// stays under the pointer.
void view_drag_move(SoundContent* c, int32_t x, int32_t y) {
  if (c->drag == kSoundDragZoom) {
    const int64_t height = std::max(c->strip.inner.y2 - c->strip.inner.y1, 1);
    const int64_t z = int64_t(c->press_zoom) + int64_t(y - c->press_y) * 800 / height;
    const uint32_t zoom = uint32_t(std::clamp<int64_t>(z, 0, kSoundZoomMax));
    if (zoom != c->zoom_value.position) {
      c->zoom_value.position = zoom;
      scroller_update(&c->zoom_slider);
    }
  }
  view_hold(c, c->press_sample, x);
}

// While the block is dragged past an end of the view, the view scrolls so that the pointer's
// sample comes in at that end (not beyond the sound).
void view_follow(SoundContent* c, int32_t x, uint32_t sample) {
  const LipsyncView& view = c->state.view;
  if (x < 0 && sample < view.view_start) view_hold(c, sample, 0);
  else if (x >= view.inner_width && uint64_t(sample) >= uint64_t(view.view_start) + view.view_samples)
    view_hold(c, sample, view.inner_width - 1);
}

void strip_pointer(LipsyncStrip* strip, int32_t event, int32_t x, int32_t y, uint32_t flags) {
  auto* c = static_cast<SoundContent*>(strip->owner_data);
  SoundModeState* s = &c->state;
  if (!sound_shown_item(s)) return;
  uint32_t sample = 0;
  lipsync_strip_point_to_sample(&s->view, x, &sample);
  sample = std::min(sample, s->length ? s->length - 1 : 0);
  if (event == kStripPress) {
    if (c->editing) lipsync_strip_edit_end(c);
    const uint32_t binding = zoom_binding(flags);
    const int32_t base = lipsync_strip_flag_at(strip, x);
    if (base > 0) {
      s->block_start = s->block_end = 0;
      sound_base_select(s, base);
      c->drag = binding == action_by_name("drag_only") ? kSoundDragNone : kSoundDragBase;
      c->drag_base = base;
      s->flags &= ~kSoundBaseDragStarted;
      strip_refresh(c);
      return;
    }
    const int32_t row = lipsync_strip_band_row(strip, y);
    if (row >= 0 && !alternate_press(flags) && !(flags & (MESSAGE_RIGHT_BUTTON | MESSAGE_MIDDLE_BUTTON))) {
      // The editor opens when the press ends and the strip lets the focus go.
      c->drag = kSoundDragLabel;
      c->edit_position = sample;
      c->edit_row = uint32_t(row);
      return;
    }
    if (binding == action_by_name("drag_zoom") || binding == action_by_name("drag_only")) {
      view_drag_start(c, binding == action_by_name("drag_zoom") ? kSoundDragZoom : kSoundDragView, x, y, sample);
      return;
    }
    sound_play_stop(c);
    c->press_sample = sample;
    if (s->selected_base > 0 && sample < s->view.base_position) {
      sound_base_select(s, -1);
      s->block_start = s->block_end = 0;
    }
    sound_block_press(s, sample);
    c->drag = kSoundDragBlock;
  } else if (event == kStripDrag) {
    if (c->drag == kSoundDragBlock) {
      view_follow(c, x, sample);
      sound_block_drag(s, sample);
    } else if (c->drag == kSoundDragBase) {
      const uint32_t target = sound_base_drag_target(s, sample);
      if (target != s->view.base_position) base_move(s, uint32_t(c->drag_base), target);
    } else if (c->drag == kSoundDragView || c->drag == kSoundDragZoom) {
      view_drag_move(c, x, y);
    } else {
      return;
    }
  } else {
    const bool edit = c->drag == kSoundDragLabel;
    if (c->drag == kSoundDragView || c->drag == kSoundDragZoom) {
      c->strip.drag_cursor = 0;
      window_cursor_set(&c->level->window, 0);
    }
    c->drag = kSoundDragNone;
    s->flags &= ~kSoundBaseDragStarted;
    if (edit) {
      // The editor takes the focus on the next idle pass, once the release is through.
      c->edit_pending = true;
      level_window_poll_start(c->level);
      return;
    }
  }
  strip_refresh(c);
}

// Makes the fragments of the spans (on the answer 1, Continue) and frees the spans.
void fragments_make(SoundContent* c, std::vector<FragmentSpan>* spans, int32_t answer) {
  if (answer == 1 && spans && sound_shown_item(&c->state)) {
    PathContext context = item_context(c);
    uint32_t made = 0;
    sound_fragments_make(&c->state, &context, c->level->item_name, *spans, c->speed, &made);
    completion_signal(c);
    c->reload = true;
    level_window_poll_start(c->level);
  }
  delete spans;
}

// The answer to the question before a timecode list's fragments replace items.
void fragment_answered(MessageRequest* request, int32_t answer) {
  auto* c = static_cast<SoundContent*>(request->data);
  if (!c) return;
  std::vector<FragmentSpan>* spans = c->pending_spans;
  c->pending_spans = nullptr;
  fragments_make(c, spans, answer);
}

void question_open(SoundContent* c, uint32_t text, MessageCallback completion, std::vector<FragmentSpan>* spans,
                   uint32_t count) {
  delete c->pending_spans;
  c->pending_spans = spans;
  MessageRequest* q = message_request_new();
  if (!q) return;
  q->completion = completion;
  q->data = c;
  q->flags = MESSAGE_ICON_WARNING;
  q->parent = &c->level->window;
  q->text_id = text;
  q->button_ids = kFragmentQuestionButtons;
  c->replaced_count = format_int(int32_t(count), true);
  q->arguments = &c->replaced_count;
  if (message_open(q, 0) != STATUS_OK) {
    message_window_close(q, 0);
    return;
  }
  message_list_link(q, &c->questions);
}

// "At base points": the warning first, then one item a base point of the block.
void fragment_ask(SoundContent* c) {
  AttributeRecord* item = sound_shown_item(&c->state);
  if (!item) return;
  if (base_point_spans(item, 0, UINT32_MAX).empty()) return;
  while (c->questions) message_window_close(c->questions, 0);
  question_open(c, kTextFragmentWarning, fragment_at_bases, nullptr, 0);
}

void timecode_chosen(FileRequest* request, int32_t cancelled) {
  auto* c = static_cast<SoundContent*>(request->data);
  char path[1024] = {};
  if (cancelled || !c || !data_file_path(request, path)) return;
  fragment_by_timecode_list(c, path);
}

void timecode_request_open(SoundContent* c) {
  if (c->timecode_request.selector) file_request_close(&c->timecode_request, 0);
  c->timecode_request.done = timecode_chosen;
  c->timecode_request.data = c;
  c->timecode_request.title = int32_t(kTextLoadTimecodes);
  generic_load_request(&c->timecode_request, 4);
}

// The panel button whose value record a notice names, or -1. A choice button's value word is
// the entry chosen (0 for the button itself), so the buttons are known by their records.
int32_t button_of_value(SoundContent* c, const void* value) {
  for (uint32_t i = 0; i < kSoundButtonCount; ++i)
    if (c->button_made[i] && value == &c->button_values[i]) return int32_t(i);
  return -1;
}

}  // namespace

// The printer dialog's answer: the block (or the whole sound) printed as a breakdown sheet, its
// frames counted from the base point, with "Printing..." shown meanwhile.
void sound_print_done(PrintRequest* request, int32_t result) {
  auto* c = static_cast<SoundContent*>(request->data);
  if (!c || result != kPrinterDialogPrint) return;
  AttributeRecord* item = sound_shown_item(&c->state);
  if (!item) return;
  const SoundModeState& s = c->state;
  const bool block = s.block_end > s.block_start + 1;
  MessageRequest* note = printing_note_open(&c->level->window, c);
  const Status printed = sound_waveform_print(request, item, block ? s.block_start : 0, block ? s.block_end - 1 : 0,
                                              s.view.base_position, s.view.frame_rate, 0, nullptr);
  printing_note_close(note);
  if (printed != STATUS_OK) print_output_failed(request, printed);
}

namespace {

// The printer dialog for the waveform, with 50 or (large) 100 rows a page ticked.
void print_dialog_open(SoundContent* c, bool large) {
  PrintRequest* r = &c->print_request;
  if (r->dialog) printer_dialog_cancel(r);
  r->data = c;
  r->parent = &c->level->window;
  r->completion = sound_print_done;
  printer_dialog_request(r, kPrinterDialogRange | (large ? kPrinterDialogLarge : 0));
}

// The gain from the level window's vertical scroll bar: unity at 0, 1/8 more a step.
void gain_apply(SoundContent* c) {
  c->strip.gain = 1024 + 128 * c->level->vscroll_value.position;
  c->strip.wave_stale = true;
  lipsync_strip_redraw(&c->strip);
}

void gain_step(SoundContent* c, int32_t steps) {
  RangeValue& bar = c->level->vscroll_value;
  bar.position = uint32_t(std::clamp<int64_t>(int64_t(bar.position) + steps, 0, kSoundGainSteps));
  scroller_update(&c->level->content_vscroll);
  gain_apply(c);
}

// The button state of a gadget event maps to "alt_menu1".
bool alt_menu1_held(const MessageRecord* m) {
  const uint32_t act = keymap_lookup_buttons(m->flags, 0);
  return act && act == action_by_name("alt_menu1");
}

int gadget_event(SoundContent* c, MessageRecord* m) {
  auto* v = static_cast<GadgetValue*>(payload_pointer(m, 8));
  const int32_t button = button_of_value(c, v);
  const uint32_t code = button >= 0 ? kButtons[button].code : payload_u32(m, 0);
  // The entry of a choice button: 0 for a press on the button itself.
  const uint32_t entry = button >= 0 && kButtons[button].kind == Kind::kChoice ? v->value : 0;
  SoundModeState* s = &c->state;
  switch (code) {
    case kSoundLabel:
      if (c->label_input.input_flags & INPUT_KEY_PASSED) {
        // Up and Down, which the editor does not use, step it a frame back or forward.
        c->label_input.input_flags &= ~INPUT_KEY_PASSED;
        const uint8_t key = c->label_input.end_key;
        if (c->editing && (key == kKeyUp || key == kKeyDown)) lipsync_strip_edit_step(c, key == kKeyDown);
        return 1;
      }
      if (c->label_input.input_flags & INPUT_ENDED) {
        c->label_input.input_flags &= ~INPUT_ENDED;
        lipsync_strip_edit_end(c);
      }
      return 1;
    case kSoundBaseName:
      return 1;
    case kSoundBlockStart:
    case kSoundBlockLength: {
      uint32_t value = 0;
      if (!field_ended(code == kSoundBlockStart ? &c->start_input : &c->length_input, &value)) return 1;
      if (code == kSoundBlockStart) s->typed_start = value;
      else s->typed_length = value;
      s->flags |= kSoundBlockTyped;
      break;
    }
    case kSoundAlign:
      if (v) s->align_mode = uint8_t(std::min<uint32_t>(v->choice, kAlignSeconds));
      s->flags |= kSoundBlockChanged;
      break;
    case kSoundSpeed:
      sound_speed_update(c);
      break;
    case kSoundZoom:
      c->previous_zoom = c->zoom_value.position;
      view_apply(c, false);
      break;
    case kLevelHScroll:
      view_apply(c, true);
      break;
    case kLevelVScroll:
      gain_apply(c);
      return 1;
    case kSoundCategory:
      if (AttributeRecord* item = sound_shown_item(s)) {
        if (v && sound_category_set(item, uint8_t(std::min<uint32_t>(v->choice, 3))) == STATUS_NONE)
          sound_item_changed(s);
      }
      break;
    case kSoundNewBaseLeft:
    case kSoundNewBaseRight:
      sound_play_stop(c);
      sound_base_new(s, code == kSoundNewBaseRight);
      break;
    case kSoundRename:
      sound_base_rename(s);
      break;
    case kSoundRemove:
      sound_base_remove(s);
      break;
    case kSoundFitBlock:
      if (sound_block_fit(s) == STATUS_OK) sound_play_stop(c);
      break;
    case kSoundFragment:
      // "By timecode list", or the button itself with the alternate binding; else at base points.
      if (entry == 2 || (entry == 0 && alt_menu1_held(m))) timecode_request_open(c);
      else fragment_ask(c);
      break;
    case kSoundCapture:
    case kLevelItemOpened:
    case kLevelNameConfirmed: {
      sound_play_stop(c);
      PathContext context = item_context(c);
      if (sound_capture(s, &context, c->level->item_name, c->speed) == STATUS_OK) completion_signal(c);
      break;
    }
    case kSoundConvert:
      if (entry > 0) phoneme_script_read(s, entry - 1);
      break;
    case kSoundClear:
      // With the alternate binding only the coded phonemes among the chosen markers go.
      sound_lipsync_clear(s, entry, alt_menu1_held(m));
      break;
    case kSoundUndo:
      content_undo(c);
      break;
    case kSoundPlay:
      sound_play_start(c);
      break;
    case kSoundStop:
      sound_play_stop(c);
      break;
    case kSoundContinue:
      sound_play_continue(c);
      break;
    case kSoundPrint:
      // The second entry, or the button itself pressed with the alternate binding: 100 rows.
      print_dialog_open(c, entry == 2 || (entry == 0 && alt_menu1_held(m)));
      return 1;
    default:
      return 0;
  }
  strip_refresh(c);
  return 1;
}

void content_close(LevelWindow* level, SoundContent* c) {
  lipsync_strip_edit_end(c);
  sound_snap_setting(c->state.align_mode == kAlignSamples ? 1 : c->state.align_mode == kAlignFrames ? 2 : 3);
  sound_play_stop(c);
  while (c->questions) message_window_close(c->questions, 0);
  delete c->pending_spans;
  c->pending_spans = nullptr;
  if (c->timecode_request.selector) file_request_close(&c->timecode_request, 0);
  if (c->print_request.dialog) printer_dialog_cancel(&c->print_request);
  phoneme_scripts_reload(&c->state, -4);
  movie_watcher_remove(&c->rate_watcher);
  gadgets_release(c);
  if (c->acquired) audio_player_release();
  c->~SoundContent();
  std::free(c);
  level->content_state = nullptr;
}

}  // namespace

// Moves the open label editor to the same place in the next or previous frame, storing its
// text first; the view follows.
void lipsync_strip_edit_step(SoundContent* c, bool forward) {
  const uint32_t row = c->edit_row;
  const uint32_t at = lipsync_edit_step_position(&c->state.view, c->edit_position, c->state.length, forward);
  lipsync_strip_edit_end(c);
  LipsyncView& view = c->state.view;
  if (at < view.view_start || uint64_t(at) >= uint64_t(view.view_start) + view.view_samples) {
    view.view_start = at > view.view_samples / 2 ? at - view.view_samples / 2 : 0;
    c->level->hscroll_value.position = view.view_start;
    view_apply(c, true);
  }
  strip_refresh(c);
  lipsync_strip_edit_start(c, at, row + kLipsyncStepping);
}

namespace {

// Scrolls the view by samples (negative to the left), within the sound.
void view_scroll(SoundContent* c, int64_t samples) {
  LipsyncView& view = c->state.view;
  const int64_t last = int64_t(c->state.length) - view.view_samples;
  c->level->hscroll_value.position =
      uint32_t(std::clamp<int64_t>(int64_t(view.view_start) + samples, 0, std::max<int64_t>(last, 0)));
  view_apply(c, true);
  strip_refresh(c);
}

// Sets the zoom; from the pointer (a message with a position over the strip) the sample under
// the pointer stays under it, else the view keeps its centre.
void zoom_set(SoundContent* c, uint32_t z, const MessageRecord* pointer = nullptr) {
  if (z == c->zoom_value.position) return;
  const Rect& in = c->strip.inner;
  const bool held = pointer && (pointer->flags & MESSAGE_POSITION) && pointer->x >= in.x1 &&
                    pointer->x < in.x2 && pointer->y >= in.y1 && pointer->y < in.y2;
  uint32_t sample = 0;
  if (held) lipsync_strip_point_to_sample(&c->state.view, pointer->x - in.x1, &sample);
  c->previous_zoom = c->zoom_value.position;
  c->zoom_value.position = z;
  scroller_update(&c->zoom_slider);
  if (held) view_hold(c, sample, pointer->x - in.x1);
  else view_apply(c, false);
  strip_refresh(c);
}

// A command of the level window's own gadgets, sent as the gadget would send it.
void frame_command(LevelWindow* level, uint32_t command) {
  MessageRecord m{};
  m.target = &level->window;
  m.code = MSG_CHANGED;
  payload_put_u32(&m, command, 0);
  level_window_handler(&m);
}

int key_message(SoundContent* c, MessageRecord* m) {
  const KeyPayload* k = key_payload(m);
  // A wheel turn counts by its steps, whichever half of the event brings them.
  if (k->key_code == kKeyWheel && k->count == 0) return 0;
  const bool wheel = k->key_code == kKeyWheel;
  if ((m->flags & MESSAGE_RELEASE) && !wheel) {
    // "print", "help" and "close" act when their key is let go: print with 50 rows a page
    // (with Shift 100); help and close as the level window's own buttons.
    const KeyInput released{k->key_code, k->character, k->count, m->flags};
    const uint32_t act = keymap_lookup(released, kSoundKeyContext);
    if (act && (act == action_by_name("help") || act == action_by_name("close"))) {
      frame_command(c->level, act == action_by_name("help") ? kLevelHelp : kLevelClose);
      return 1;
    }
    if (act != action_by_name("print")) return 0;
    print_dialog_open(c, (m->flags & MESSAGE_SHIFT) != 0);
    return 1;
  }
  if (k->key_code == kKeyUndo) {
    content_undo(c);
    return 1;
  }
  if (wheel && (c->level->flags & kWheelZooms)) {
    // Control turns the direction round, and Shift turns it back.
    int32_t notches = k->count;
    if (m->flags & MESSAGE_CONTROL) notches = -notches;
    if (m->flags & MESSAGE_SHIFT) notches = -notches;
    zoom_set(c, sound_zoom_step(c->zoom_value.position, notches), m);
    return 1;
  }
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  const uint32_t act = keymap_lookup(input, kSoundKeyContext);
  if (!act) return 0;
  const auto is = [act](const char* name) { return act == action_by_name(name); };
  const uint32_t page = c->state.view.view_samples;
  const int32_t repeat = std::max<int32_t>(k->count, 1);
  if (is("left") || is("up") || is("right") || is("down")) {
    const bool forward = is("right") || is("down");
    if (c->editing) lipsync_strip_edit_step(c, forward);
    else view_scroll(c, (forward ? 1 : -1) * int64_t(page / 8 + 1));
  } else if (is("scroll_left") || is("scroll_right")) {
    view_scroll(c, (is("scroll_right") ? 1 : -1) * int64_t(repeat) * (page / 16 + 1));
  } else if (is("zoom") && k->key_code == kKeyWheel) {
    const int32_t notches = (c->level->flags & kWheelInverts) ? -k->count : k->count;
    zoom_set(c, sound_zoom_step(c->zoom_value.position, notches), m);
  } else if (is("zoom_in") || is("zoom_out")) {
    const int32_t steps = k->key_code == kKeyWheel ? 1 : repeat;
    zoom_set(c, sound_zoom_step(c->zoom_value.position, is("zoom_in") ? steps : -steps), m);
  } else if (is("zoom_full")) {
    zoom_set(c, 0);
  } else if (is("undo")) {
    content_undo(c);
  } else if (is("play") || is("audio_play") || is("start") || is("audio_start")) {
    if (c->playing && (is("play") || is("audio_play"))) sound_play_stop(c);
    else sound_play_start(c);
  } else if (is("audio_play_frame")) {
    // A short span around the label editor's place, or else the play position; not on repeat.
    if (m->flags & MESSAGE_REPEAT) return 1;
    uint32_t from = 0, to = 0;
    sound_frame_span(c->editing ? c->edit_position : c->play_position, c->state.view.sample_rate,
                     c->state.length, &from, &to);
    play_span(c, from, to, from);
  } else if (is("scroll_up") || is("scroll_down")) {
    gain_step(c, (is("scroll_down") ? 2 : -2) * std::abs(int32_t(k->count ? k->count : 1)));
  } else if (is("audio_play_begin") || is("audio_play_end")) {
    sound_play_start(c, is("audio_play_begin") ? -1 : 1);
  } else if (is("continue") || is("audio_continue")) {
    sound_play_continue(c);
  } else if (is("stop") || is("audio_stop")) {
    sound_play_stop(c);
  } else if (is("help") || is("close")) {
    // Their release acts; the press stays here.
  } else if (is("audio_next") || is("audio_prev")) {
    // The level window's item strip steps one row; its change notice goes on to the window.
    level_strip_item_step(c->level, m, is("audio_next") ? 1 : -1);
    return 0;
  } else if (is("clear")) {
    sound_play_stop(c);
    c->state.block_start = c->state.block_end = 0;
    strip_refresh(c);
  } else {
    for (uint32_t n = 1; n <= 9; ++n) {
      const char name[6] = {'z', 'o', 'o', 'm', char('0' + n), 0};
      if (!is(name)) continue;
      zoom_set(c, sound_zoom_preset(c->zoom_value.position, c->previous_zoom, n));
      return 1;
    }
    return 0;
  }
  return 1;
}

}  // namespace

SoundContent* sound_content_of(LevelWindow* level) {
  if (!level || level->content_callback != sound_content_handler) return nullptr;
  return static_cast<SoundContent*>(level->content_state);
}

void sound_view_update(SoundContent* c, bool reload) {
  SoundModeState* s = &c->state;
  LevelWindow* level = c->level;
  if (reload) {
    s->scene = level->scene;
    const ObjectId id = level->current_item & ~kIdModifierMask;
    const bool first = s->item_id != id;
    s->item_id = id;
    AttributeRecord* item = sound_shown_item(s);
    if (!item) {
      s->length = 0;
    } else {
      const SoundHeader header = sound_header_read(item->next);
      s->view.sample_rate = header.rate;
      s->length = header.length;
      if (first || s->view.view_samples == 0 || s->view.view_samples > s->length) {
        s->view.view_start = 0;
        s->view.view_samples = s->length;
      }
    }
    if (first) {
      s->block_start = s->block_end = 0;
      sound_base_select(s, -1);
    } else if (s->selected_base > 0) {
      sound_base_select(s, s->selected_base);
    }
    const uint32_t rate = level->xsheet ? xsheet_frame_rate(level->xsheet) : 0;
    s->view.frame_rate = rate ? rate : kDefaultFrameRate;
    if (AttributeRecord* shown = sound_shown_item(s)) {
      const SoundHeader header = sound_header_read(shown->next);
      const int32_t category = button_index(kSoundCategory);
      if (category >= 0) {
        c->button_values[category].choice = header.full ? std::min<uint32_t>(header.mute_class, 3) : 0;
        button_update(&c->buttons[category]);
      }
    }
  }
  view_apply(c, false);
  c->strip.wave_stale = true;
  s->flags |= kSoundBlockChanged;
  speed_show(c);
  strip_refresh(c);
}

namespace {

// Clears the counters and starts the sound source and the frame timer with the cursor at `at`.
void play_begin(SoundContent* c, uint32_t at) {
  c->play_start = c->play_position = c->mix_position = at;
  c->frames_played = c->play_remainder = 0;
  c->anchored = false;
  c->pace = SoundFillPace{};
  c->mixer = SoundCursor{};
  c->first_fill = true;
  c->restart = false;
  c->play_rate = playback_effective_rate(c->state.view.frame_rate, c->speed);
  timer_init(&c->play_timer, &c->level->window, nullptr, c->play_rate);
  sound_source_start(&c->source);
  timer_start(&c->play_timer);
}

// Starts playback again from the cursor (at the present speed), the range kept.
void play_restart(SoundContent* c) {
  sound_source_stop(&c->source);
  timer_stop(&c->play_timer);
  play_begin(c, c->play_position);
}

// Plays [from, to) of the shown sound from `at`, stopping a running playback first.
void play_span(SoundContent* c, uint32_t from, uint32_t to, uint32_t at) {
  sound_play_stop(c);
  if (!sound_shown_item(&c->state) || !c->state.view.sample_rate) return;
  c->play_end = std::min(to, c->state.length);
  lipsync_strip_flash_stop(&c->strip);
  c->playing = true;
  // The x-sheet's player leaves the cursor alone while the level window plays on its own.
  if (c->level) c->level->content_playing = 1;
  play_begin(c, std::max(at, from));
}

// The frames of sound heard since the start, or -1 when the output cannot tell. The device
// plays behind what it holds, so the cursor and the end of the range follow what is heard,
// not the frames the timer counted: a stop at the timer's end dropped the range's last part.
int64_t frames_heard(const SoundContent* c) {
  SoundPlayer* player = c->source.player;
  if (!c->source.link || !c->anchored || !player || !player->rate) return -1;
  const uint64_t heard = audio_out_heard(player);
  if (heard <= c->heard_anchor) return 0;
  return int64_t((heard - c->heard_anchor) * c->play_rate / (uint64_t(player->rate) * 256));
}

// A tick of the frame timer: the player's output refilled, the frames heard counted and the
// cursor moved on; playback ends with its range.
void play_tick(SoundContent* c, int64_t frames) {
  sound_fill_pace_tick(&c->pace, frames);
  sound_mix_fill(nullptr, 0);
  const int64_t heard = frames_heard(c);
  c->frames_played = heard >= 0 ? std::max(c->frames_played, heard) : c->frames_played + frames;
  if (c->playing && sound_cursor_update(c, kCursorPlaying) == STATUS_NONE) sound_play_stop(c);
}

}  // namespace

void sound_play_start(SoundContent* c, int32_t part) {
  uint32_t from = 0, to = 0;
  sound_block_range(&c->state, &from, &to);
  sound_play_part(&from, &to, c->state.view.sample_rate, part);
  play_span(c, from, to, from);
}

void sound_play_continue(SoundContent* c) {
  if (c->playing) {
    sound_play_stop(c);
    return;
  }
  uint32_t from = 0, to = 0;
  sound_block_range(&c->state, &from, &to);
  const uint32_t at = c->stopped_at;
  play_span(c, from, to, c->stopped_at_known && at >= from && at < std::min(to, c->state.length) ? at : from);
}

void sound_play_stop(SoundContent* c) {
  if (!c->playing) return;
  c->playing = false;
  if (c->level) c->level->content_playing = 0;
  c->stopped_at = c->play_position;
  c->stopped_at_known = true;
  c->restart = false;
  sound_source_stop(&c->source);
  timer_stop(&c->play_timer);
  c->strip.cursor_x = -1;
  lipsync_strip_redraw(&c->strip);
}

Status sound_mode_open(LevelWindow* level, int32_t rebuild) {
  auto* c = static_cast<SoundContent*>(level->content_state);
  if (rebuild) {
    if (!c || level->content_callback != sound_content_handler) return STATUS_OK;
  } else {
    void* memory = std::calloc(1, sizeof(SoundContent));
    if (!memory) return STATUS_NO_MEMORY;
    c = new (memory) SoundContent{};
    c->level = level;
    c->state.selected_base = -1;
    c->state.view.frame_rate = kDefaultFrameRate;
    c->speed = kSpeedNormal;
    c->speed_value.position = kSpeedNormal;
    const uint32_t snap = sound_snap_setting(0);
    c->state.align_mode = snap == 1 ? kAlignSamples : snap == 2 ? kAlignFrames : kAlignSeconds;
    c->acquired = audio_player_acquire() == STATUS_OK;
    // The horizontal bar follows the view; the vertical one is the gain, from unity up.
    level->hscroll_value.position = 0;
    level->hscroll_value.total = 1;
    level->hscroll_value.visible = 1;
    level->vscroll_value.position = 0;
    level->vscroll_value.total = kSoundGainSteps;
    level->vscroll_value.visible = 1;
    sound_source_init(&c->source);
    c->source.fill = sound_source_fill;
    c->source.owner = c;
    level->content_state = c;
    level->content_callback = sound_content_handler;
    level->command_hook = sound_mode_handler;
    c->convert_menu = phoneme_script_list();
    movie_watcher_init(&c->rate_watcher);
    c->rate_watcher.word = reinterpret_cast<uintptr_t>(c);
    c->rate_watcher.callback = sound_rate_watch;
    movie_watcher_add(&c->rate_watcher);
  }
  gadgets_build(c);
  c->strip.gain = 1024 + 128 * level->vscroll_value.position;
  c->strip.owner = strip_pointer;
  c->reload = true;
  level_window_poll_start(level);
  return STATUS_OK;
}

Status sound_content_handler(LevelWindow* level, int32_t code) {
  SoundContent* c = sound_content_of(level);
  if (!c) return STATUS_OK;
  switch (code) {
    case kContentPlaced:
      content_place(c);
      break;
    case kContentHide:
      lipsync_strip_hide(&c->strip);
      break;
    case kContentLaidOut:
      if (!c->gadgets_built) break;
      input_update(&c->base_input);
      sound_panel_enable(c);
      for (uint32_t i = 0; i < kSoundButtonCount; ++i)
        if (c->button_made[i]) button_update(&c->buttons[i]);
      c->reload = true;
      level_window_poll_start(level);
      break;
    case kContentFolderChanged:
    case kContentObjectChanged:
      sound_play_stop(c);
      c->reload = true;
      level_window_poll_start(level);
      break;
    case kContentRebuild:
      lipsync_strip_edit_end(c);
      gadgets_release(c);
      break;
    case kContentClose:
      content_close(level, c);
      break;
    default:
      break;
  }
  return STATUS_OK;
}

int sound_mode_handler(MessageRecord* m) {
  auto* level = reinterpret_cast<LevelWindow*>(m->target);
  SoundContent* c = sound_content_of(level);
  if (!c) return 0;
  switch (m->code) {
    case MSG_IDLE:
      level_window_poll_stop(level);
      if (c->reload) {
        c->reload = false;
        sound_view_update(c, true);
      }
      if (c->edit_pending) {
        c->edit_pending = false;
        lipsync_strip_edit_start(c, c->edit_position, c->edit_row);
      }
      if (c->playing && c->restart) play_restart(c);
      return 0;
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      if (payload_pointer(m, 8) != &c->play_timer) return 0;
      play_tick(c, payload_i64(m));
      return 1;
    case MSG_KEY:
      return key_message(c, m);
    case MSG_CHANGED:
      if (payload_u32(m, 0) == kLevelItemChanged) {
        sound_play_stop(c);
        c->reload = true;
        level_window_poll_start(level);
        return 0;
      }
      return gadget_event(c, m);
    default:
      return 0;
  }
}

void fragment_at_bases(MessageRequest* request, int32_t answer) {
  auto* c = static_cast<SoundContent*>(request->data);
  AttributeRecord* item = c ? sound_shown_item(&c->state) : nullptr;
  if (answer != 1 || !item) return;
  uint32_t from = 0, to = 0;
  sound_block_range(&c->state, &from, &to);
  to = std::min(to, c->state.length);
  fragments_make(c, new std::vector<FragmentSpan>(base_point_spans(item, from, to)), answer);
}

void fragment_by_timecode_list(SoundContent* c, const char* path) {
  AttributeRecord* item = sound_shown_item(&c->state);
  if (!item) return;
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    message_show_name(kNotFoundText, path);
    return;
  }
  std::string text;
  char block[4096];
  for (ssize_t got; (got = read(file, block, sizeof block)) > 0;) text.append(block, size_t(got));
  close(file);
  uint32_t from = 0, to = 0;
  sound_block_range(&c->state, &from, &to);
  to = std::min(to, c->state.length);
  auto* spans = new std::vector<FragmentSpan>(timecode_list_spans(
      text.data(), text.size(), c->state.view.frame_rate, c->state.view.sample_rate, to));
  PathContext context = item_context(c);
  const uint32_t replacing = sound_fragments_replacing(&context, c->level->item_name, *spans);
  if (!replacing) {
    c->pending_spans = spans;
    MessageRequest none{};
    none.data = c;
    fragment_answered(&none, 1);
    return;
  }
  while (c->questions) message_window_close(c->questions, 0);
  question_open(c, kTextFragmentReplaces, fragment_answered, spans, replacing);
}

void sound_source_fill(SoundSource* source, int64_t halves) {
  auto* c = static_cast<SoundContent*>(source->owner);
  SoundPlayer* player = source->player;
  if (!c->playing || !player) return;
  if (halves > 1) {
    // The output ran dry: playback starts again from the cursor on the idle pass.
    c->restart = true;
    level_window_poll_start(c->level);
    return;
  }
  const bool first = c->first_fill;
  c->first_fill = false;
  if (first) {
    c->heard_anchor = audio_out_halves(player) * player->frames;
    c->anchored = true;
  }
  const int64_t amount = sound_fill_pace(
      &c->pace, first, player->rate ? int64_t(player->frames) * c->play_rate / player->rate : 0, halves);

  const LipsyncView& view = c->state.view;
  AttributeRecord* item = sound_shown_item(&c->state);
  if (!view.frame_rate || !item) return;
  const int64_t scaled = amount * int64_t(view.sample_rate) + c->play_remainder;
  int64_t samples = scaled / view.frame_rate;
  c->play_remainder = scaled % view.frame_rate;
  int64_t span = player->frames;
  if (c->mix_position + samples > c->play_end) {
    if (c->mix_position >= c->play_end) return;
    const int64_t left = c->play_end - c->mix_position;
    span = span * left / samples;
    samples = left;
  }
  if (samples <= 0 || span <= 0 || !player->left) return;
  sound_mix_span(player->left, player->right, item, 0, view.frame_rate, uint32_t(span), 0, c->mix_position,
                 uint32_t(samples), kMixInSamples, &c->mixer, 1024, 1024, 1024, 1024);
  c->mix_position += uint32_t(samples);
}

Status sound_cursor_update(SoundContent* c, int32_t kind) {
  SoundModeState* s = &c->state;
  if (kind == kCursorPlaying && s->view.frame_rate) {
    // The frames played stand for frames x 256 / frame rate seconds of sound; from 300 frames
    // on the product is taken in floating point.
    const uint64_t frames = uint64_t(std::max<int64_t>(c->frames_played, 0));
    const uint64_t advance =
        frames < 300 ? frames * 256 * s->view.sample_rate / s->view.frame_rate
                     : uint64_t(double(frames) * 256.0 * double(s->view.sample_rate) / double(s->view.frame_rate));
    c->play_position = uint32_t(std::min<uint64_t>(uint64_t(c->play_start) + advance, c->play_end));
  }
  const uint32_t at = kind >= kCursorPress ? c->press_sample : c->play_position;
  // The view scrolls to put a cursor outside it at its left edge, within the sound.
  const uint32_t page = s->view.view_samples;
  if (page && s->length && (at < s->view.view_start || at - s->view.view_start >= page)) {
    s->view.view_start = std::min(at, s->length - std::min(page, s->length));
    sound_view_update(c, false);
  }
  c->strip.cursor_x = lipsync_strip_sample_to_x(&s->view, at, false);
  lipsync_strip_show(&c->strip);
  return kind == kCursorPlaying && c->play_position >= c->play_end ? STATUS_NONE : STATUS_OK;
}

void sound_rate_changed(SoundContent* c) {
  const uint32_t rate = c->level->xsheet ? xsheet_frame_rate(c->level->xsheet) : kDefaultFrameRate;
  if (!rate || rate == c->state.view.frame_rate) return;
  c->state.view.frame_rate = rate;
  c->state.flags |= kSoundBlockChanged;
  speed_show(c);
  strip_refresh(c);
}

void sound_rate_watch(MovieWatcher* watcher, MovieRecord*, int32_t code) {
  if (code >= 5 && code <= 7) return;
  sound_rate_changed(reinterpret_cast<SoundContent*>(watcher->word));
}

void sound_speed_update(SoundContent* c) {
  c->speed = c->speed_value.position;
  const int32_t room = widget_width(&c->speed_label.gadget);
  speed_show(c);
  // A text grown past its label lays the panel out again.
  if (c->speed_label.gadget.box.min_width > room) content_place(c);
  if (c->playing) play_restart(c);
}

void sound_content_opener_fill(LevelContentOpeners* openers) { openers->sound = sound_mode_open; }
