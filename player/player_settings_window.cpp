// The "Playback settings" window of the player.
#include "player/player_settings_window.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>

#include "compositor/fx_module.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/top_window.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "gui/gadget.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_services.h"
#include "gui/layout_box.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "player/original_pictures.h"
#include "player/player_window.h"

namespace {

// Builds, lays out and runs the window whose boxes and choices edit a player's options in place.
// Parallel tables drive the gadgets, one index standing for the same box in ids, texts, values and
// options. A changed gadget reaches the handler by its id, is written into the options and passed
// on with word of whether the picture must be shown again. Opening builds, lays out, attaches and
// updates the gadgets in that order; a rebuild releases them, keeps the window and repeats those
// steps. Closing stores the window's size and its place relative to the player.
constexpr uint32_t kTitleText = 12309;
constexpr uint32_t kLabelTexts[kSettingsLabels] = {12311, 12313, 12315, 12317, 12433, 12355, 12385};
// The position in this table is the box index: the eight sublayers first, then the options.
// kBoxTexts, values_from_options and options_from_box use the same order, so a new box has to take
// the same position in all four.
constexpr uint32_t kBoxIds[kSettingsBoxes] = {220, 221, 222, 223, 224, 225, 226, 227, 200, 201, 202,
                                              215, 216, 217, 203, 204, 205, 207, 208, 209, 211, 212};
constexpr uint32_t kBoxTexts[kSettingsBoxes] = {28929, 28931, 28933, 28935, 28937, 28939, 28941,
                                                28943, 12319, 12321, 12323, 12325, 12327, 12329,
                                                12331, 12333, 12335, 12337, 12341, 12343, 12345,
                                                12339};
// The texts of a choice lie two ids apart from the first one on: the view choice, with 12435 and
// five entries, uses 12435, 12437, 12439, 12441 and 12443.
constexpr uint32_t kChoiceFirstTexts[kSettingsChoices] = {20529, 12435, 12357, 12389};
constexpr int kChoiceCounts[kSettingsChoices] = {3, 5, 3, 14};
constexpr uint32_t kCloseText = 1, kCloseId = 219;
// Action kActionLayer1 + i toggles sublayer box i, so the eight boxes take 0x402 to 0x409 and
// closing follows at 0x40A.
constexpr uint32_t kActionClose = 0x40A, kActionLayer1 = 0x402;
constexpr uint32_t kSettingsKeyContext = 0x400;
constexpr int32_t kMargin = 6;
constexpr uint32_t kCheckLook = 0x100;
constexpr uint32_t kChoiceLabelTexts[] = {12433, 12355, 12385};
constexpr uint32_t kOptionTexts[] = {12331, 12333, 12337, 12335, 12341, 12343, 12339};

PlayerSettingsWindow* settings_of(MessageRecord* m) {
  // The message's target is taken as the address of the settings record itself, with no offset
  // applied.
  return reinterpret_cast<PlayerSettingsWindow*>(m->target);
}

bool box_present(const PlayerSettingsWindow* s, int i) {
  // Only the "Original pictures" box can be absent. Its gadget is then never initialised, so loops
  // over the boxes that touch gadgets have to ask here first.
  return i != kBoxOriginal || s->original_present;
}

void attach(PlayerSettingsWindow* s, GadgetRecord* g) {
  g->next = nullptr;
  // Every gadget becomes active here, the counter mode too. update_all has to run after attaching,
  // because it disables that choice again when the counter is off.
  g->flags |= GADGET_ACTIVE;
  gadgets_attach(g, &s->window);
}

// The state of every box and choice from the player's options.
void values_from_options(PlayerSettingsWindow* s) {
  const PlayerWindow* p = s->player;
  const PlayerOptions& o = p->options;
  // The values stand in box index order; options_from_box is the way back and has to match it
  // entry for entry.
  const bool on[kSettingsBoxes] = {
      bool(o.sublayers & 1),  bool(o.sublayers & 2),  bool(o.sublayers & 4),
      bool(o.sublayers & 8),  bool(o.sublayers & 16), bool(o.sublayers & 32),
      bool(o.sublayers & 64), bool(o.sublayers & 128), o.effects, o.blur, o.sound,
      o.no_dialogue, o.no_music, o.no_sound_fx, o.real_time, o.optimal_size, o.original,
      o.checkered, o.clappers, o.safety, o.waveform, o.counter};
  for (int i = 0; i < kSettingsBoxes; ++i) s->box_values[i].choice = on[i];
  s->choice_values[kChoiceCounterMode].choice = o.counter_mode;
  s->choice_values[kChoiceView].choice = p->view_channel;
  s->choice_values[kChoiceQuality].choice = o.quality;
  s->choice_values[kChoiceStereo].choice = p->stereo_mode;
}

void counter_mode_follow(PlayerSettingsWindow* s) {
  GadgetRecord& g = s->choices[kChoiceCounterMode].gadget;
  // The counter mode can be chosen only while the counter is on; its value is kept while it is
  // disabled.
  if (s->player->options.counter)
    g.flags |= GADGET_ACTIVE;
  else
    button_disable(&s->choices[kChoiceCounterMode]);
  button_update(&s->choices[kChoiceCounterMode]);
}

void gadgets_build(PlayerSettingsWindow* s) {
  WindowRecord* w = &s->window;
  for (int i = 0; i < kSettingsLabels; ++i) {
    s->label_values[i] = GadgetValue{0, 0, VALUE_TEXT, message_text_or_empty(kLabelTexts[i])};
    label_init(&s->labels[i], &s->label_values[i], w);
  }
  for (int i = 0; i < kSettingsBoxes; ++i) {
    if (!box_present(s, i)) continue;
    s->box_values[i] = GadgetValue{kBoxIds[i], 0, VALUE_TEXT, message_text_or_empty(kBoxTexts[i])};
    control_init(&s->boxes[i], &s->box_values[i], w);
  }
  for (int i = 0; i < kSettingsChoices; ++i) {
    const char** texts = s->choice_texts[i];
    for (int k = 0; k < kChoiceCounts[i]; ++k)
      texts[k] = message_text_or_empty(kChoiceFirstTexts[i] + 2 * uint32_t(k));
    // The list ends with a null pointer, so choice_texts needs room for one entry more than the
    // count: 15 for the stereo choice.
    texts[kChoiceCounts[i]] = nullptr;
    s->choice_values[i] = GadgetValue{kChoiceValueIds[i], 0, VALUE_ARRAY, texts};
    button_menu_init(&s->choices[i], &s->choice_values[i], w);
  }
  s->close_value = GadgetValue{kCloseId, 0, VALUE_TEXT, message_text_or_empty(kCloseText)};
  button_exit_init(&s->close, &s->close_value, w);
  // The options are read in last, because the assignments above replace each value record whole
  // and would wipe the states.
  values_from_options(s);
  s->built = true;
}

void gadgets_attach_all(PlayerSettingsWindow* s) {
  for (LabelGadget& l : s->labels) attach(s, &l.gadget);
  for (int i = 0; i < kSettingsBoxes; ++i)
    if (box_present(s, i)) attach(s, &s->boxes[i].gadget);
  for (ButtonGadget& c : s->choices) attach(s, &c.gadget);
  attach(s, &s->close.gadget);
}

void gadgets_release(PlayerSettingsWindow* s) {
  if (!s->built) return;
  // Clearing the mark first makes a second release do nothing, as when the window is closed after
  // a rebuild message has already released the gadgets.
  s->built = false;
  for (LabelGadget& l : s->labels) label_release(&l);
  for (int i = 0; i < kSettingsBoxes; ++i)
    if (box_present(s, i)) control_release(&s->boxes[i]);
  for (ButtonGadget& c : s->choices) button_release(&c);
  button_release(&s->close);
  // The window's list and focus would otherwise still point at released gadgets while the window
  // itself stays open.
  s->window.gadgets = nullptr;
  s->window.focus_gadget = nullptr;
}

constexpr int kSublayers = 8;
constexpr int kSpreadParts = 12;
constexpr int32_t kHeadingParts = 2;  // a heading moves two parts further down, a line one
constexpr int kRow = 100;             // kRow + a choice: the choice's row
// The parameters list has 11 entries and its end mark and so fills all 12 places; one more entry
// needs a larger number here.
constexpr int kSectionMost = 12;  // boxes under one heading, with the end mark
// The three headings and the 17 boxes and rows listed under them make at most 20 placed entries.
constexpr int kPlacedMost = 32;

// A heading and the boxes flowed under it (a box, or kRow + a choice for its row; -1 ends).
struct Section {
  int heading;
  int boxes[kSectionMost];
};
// The sublayer boxes are left out because player_panel_layout sets them in columns, and the
// counter box because it leads the counter mode's row. Each list needs its -1: the places after it
// are zero and would be read as box 0.
constexpr Section kSections[] = {
    {kLabelEffects, {kBoxEffects, kBoxBlur, kBoxSound, -1}},
    {kLabelFilters, {kBoxNoDialogue, kBoxNoMusic, kBoxNoSoundFx, -1}},
    {kLabelParameters,
     {kRow + kChoiceView, kRow + kChoiceQuality, kRow + kChoiceStereo, kBoxRealTime,
      kBoxOptimalSize, kBoxOriginal, kBoxCheckered, kRow + kChoiceCounterMode, kBoxClappers,
      kBoxSafety, kBoxWaveform, -1}},
};

// A placed box and the parts of the spare height it moves down by.
struct Placed {
  LayoutBox* box;
  int32_t parts;
};

// What stands before a choice on its row: its label, or the "Frame counter:" box before the
// counter mode.
GadgetRecord* choice_lead(PlayerSettingsWindow* s, int i) {
  // The choices after the counter mode follow the order of the labels from kLabelView on, hence i
  // - 1: choice 1 gets kLabelView itself and choice 3 the label two further on.
  return i == kChoiceCounterMode ? &s->boxes[kBoxCounter].gadget
                                 : &s->labels[kLabelView + i - 1].gadget;
}

LayoutBox* flowed_box(PlayerSettingsWindow* s, int k) {
  // Null for an absent box, which the flow then leaves out without a gap.
  if (k < kRow) return box_present(s, k) ? &s->boxes[k].gadget.box : nullptr;
  const int i = k - kRow;
  LayoutBox& row = s->choice_rows[i];
  box_init(&row);
  // A choice flows as one box as wide as its lead, the margin and the choice, so the two cannot
  // part at a line end: 70 + 6 + 90 gives 166. player_panel_layout splits the row again once it
  // has its final place.
  row.min_width = choice_lead(s, i)->box.min_width + kMargin + s->choices[i].gadget.box.min_width;
  return &row;
}

// One line's height: the tallest gadget's, at least 12.
int32_t line_height(const PlayerSettingsWindow* s) {
  int32_t h = std::max(12, s->close.gadget.box.min_height);
  for (const LabelGadget& l : s->labels) h = std::max(h, l.gadget.box.min_height);
  for (int i = 0; i < kSettingsBoxes; ++i)
    if (box_present(s, i)) h = std::max(h, s->boxes[i].gadget.box.min_height);
  for (const ButtonGadget& c : s->choices) h = std::max(h, c.gadget.box.min_height);
  return h;
}

// Flows the section's boxes in lines of the used width from y on, centred; answers the lines.
// Each box is noted with the parts it moves down by: one more for each line.
int32_t section_flow(PlayerSettingsWindow* s, const Section& section, int32_t left, int32_t used,
                     int32_t h, int32_t y, int32_t parts, Placed* placed, int* n) {
  LayoutBox* boxes[kSectionMost];
  LayoutBox* saved[kSectionMost];
  int count = 0;
  for (const int* k = section.boxes; *k >= 0; ++k)
    if (LayoutBox* b = flowed_box(s, *k)) boxes[count++] = b;
  // Without boxes there is no chain to start from, and the caller adds no height.
  if (count == 0) return 0;
  // The chain runs through the boxes' own links for the flow; they are given back after it.
  for (int i = 0; i < count; ++i) {
    saved[i] = boxes[i]->next;
    boxes[i]->next = i + 1 < count ? boxes[i + 1] : nullptr;
    // A box wider than the panel is cut to what one line holds, the used width less a margin on
    // each side.
    boxes[i]->natural = std::min(boxes[i]->min_width, used - 2 * kMargin);
  }
  box_init(&s->flow);
  s->flow.min_width = used;
  s->flow.child = boxes[0];
  const int32_t lines = layout_flow(&s->flow, LAYOUT_ALIGN_CENTRE, h, kMargin, kMargin);
  // The flow sets its boxes from its own origin with a margin above; taking that margin off puts
  // the first line exactly at y.
  boxes_move(boxes[0], left, y - kMargin, count);
  for (int i = 0; i < count; ++i) {
    const int32_t line = (boxes[i]->rect.y1 - y) / (h + kMargin);
    placed[(*n)++] = {boxes[i], std::min(parts + 1 + line, kSpreadParts)};
    boxes[i]->next = saved[i];
  }
  s->flow.child = nullptr;
  return lines;
}

void update_all(PlayerSettingsWindow* s) {
  for (LabelGadget& l : s->labels) label_update(&l);
  for (int i = 0; i < kSettingsBoxes; ++i)
    if (box_present(s, i)) control_update(&s->boxes[i]);
  for (ButtonGadget& c : s->choices) button_update(&c);
  button_update(&s->close);
  // This comes after the general update so that the counter mode ends in the state the counter box
  // asks for.
  counter_mode_follow(s);
}

void options_from_box(PlayerOptions* o, int i, bool on) {
  if (i < 8) {
    // Only the box's own bit changes: turning box 2 off with all sublayers on makes 0xFF into
    // 0xFB.
    o->sublayers = on ? o->sublayers | uint8_t(1u << i) : o->sublayers & uint8_t(~(1u << i));
    return;
  }
  // The first eight places are null because the sublayers are bits, not bools, and have returned
  // above.
  bool* field[kSettingsBoxes] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, &o->effects, &o->blur, &o->sound, &o->no_dialogue,
                                 &o->no_music, &o->no_sound_fx, &o->real_time, &o->optimal_size,
                                 &o->original, &o->checkered, &o->clappers, &o->safety,
                                 &o->waveform, &o->counter};
  *field[i] = on;
}

// A box or choice changed: the player's options follow, and the frame is shown again where the
// change shows in the picture.
void changed(PlayerSettingsWindow* s, uint32_t id) {
  PlayerWindow* p = s->player;
  PlayerOptions& o = p->options;
  if (id == kCloseId) {
    // Nothing may touch the gadgets after this call, since it releases them and closes the window.
    player_window_release(s->player, false);
    return;
  }
  for (int i = 0; i < kSettingsChoices; ++i) {
    if (id != kChoiceValueIds[i]) continue;
    // Values outside a choice's range are brought back before they reach the options: a mode or
    // quality of 3 becomes 0, as does a view above 4.
    const uint8_t v = uint8_t(s->choice_values[i].choice);
    if (i == kChoiceCounterMode) o.counter_mode = v % 3;
    if (i == kChoiceView) p->view_channel = v > 4 ? 0 : v;
    if (i == kChoiceQuality) o.quality = v % 3;
    if (i == kChoiceStereo) {
      // The display mode every view follows: kept at once, not only when the player closes.
      p->stereo_mode = v > 13 ? 0 : v;
      fx_settings()->stereo_mode = p->stereo_mode;
    }
    // The counter mode shows only with the counter on.
    player_options_changed(p, i != kChoiceCounterMode || o.counter);
    return;
  }
  for (int i = 0; i < kSettingsBoxes; ++i) {
    if (id != kBoxIds[i] || !box_present(s, i)) continue;
    options_from_box(&o, i, s->box_values[i].choice != 0);
    if (i == kBoxCounter) counter_mode_follow(s);
    // "Real time" is read by the pacing; the sound boxes change what is heard, not the picture;
    // "Original pictures" changes it only where a layer's pictures change.
    bool picture = i != kBoxRealTime && i != kBoxSound && i != kBoxNoDialogue &&
                   i != kBoxNoMusic && i != kBoxNoSoundFx;
    // player_original_follow is called for its effect as well as its answer, which decides whether
    // the frame is shown again.
    if (i == kBoxOriginal) picture = player_original_follow(p);
    player_options_changed(p, picture);
    return;
  }
}

void key(PlayerSettingsWindow* s, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  const uint32_t action = keymap_lookup(input, kSettingsKeyContext);
  const bool release = m->flags & MESSAGE_RELEASE;
  if (action == kActionClose) {
    // The press only arms the closing and the release carries it out, so the release does not
    // arrive after the window has gone. A release without its press here is ignored.
    if (!release) {
      s->close_deferred = true;
    } else if (s->close_deferred) {
      s->close_deferred = false;
      player_window_release(s->player, false);
    }
    return;
  }
  if (release || action < kActionLayer1 || action >= kActionLayer1 + 8) return;
  const int i = int(action - kActionLayer1);
  // The key flips the value itself and then takes the same way as a click, through the box's id.
  // The sublayer boxes are always present, so no test is needed.
  s->box_values[i].choice = !s->box_values[i].choice;
  control_update(&s->boxes[i]);
  changed(s, kBoxIds[i]);
}

}  // namespace

void player_panel_layout(PlayerSettingsWindow* s) {
  const int32_t K = s->window.width, H = s->window.height, m = kMargin;
  const int32_t h = line_height(s);
  // The sublayer boxes in M columns of width c: the base width a is the widest of the choice
  // labels and the sublayer names, A the widest sublayer box.
  int32_t A = 0;
  for (int i = 0; i < kSublayers; ++i) A = std::max(A, s->boxes[kBoxSublayer1 + i].gadget.box.min_width);
  int32_t a = A;
  // The labels widen only the base width a, which decides the number of columns; the column width
  // below comes from A, so long labels do not spread the boxes.
  for (int i = kLabelView; i <= kLabelStereo; ++i) a = std::max(a, s->labels[i].gadget.box.min_width);
  int32_t M = 1;
  // The columns go 1, 2, 4, 8, so the eight boxes fill whole rows. With a 60 and m 6 a column
  // needs 66: up to 138 there is one, from 139 two, from 270 four and from 534 eight.
  if (K > 2 * (a + m) + m) M = K < 4 * (a + m) + m ? 2 : K < 8 * (a + m) + m ? 4 : 8;
  // The lower limit of m + 1 leaves each box at least one wide. With A 60, K 300 and four columns,
  // c is min(66, 73) = 66, used is 270 and left is 15, which centres the block.
  const int32_t c = std::max(std::min(m + A, (K - m) / M), m + 1);
  const int32_t used = std::min(K, m + c * M);
  const int32_t left = (K - used) / 2;
  int32_t y = m;
  s->labels[kLabelSublayers].gadget.box.rect = {left + m, y, left + used - m, y + h};
  y += h + m;
  for (int i = 0; i < kSublayers; ++i) {
    const int32_t x = left + m + (i % M) * c, top = y + (i / M) * (h + m);
    s->boxes[kBoxSublayer1 + i].gadget.box.rect = {x, top, x + c - m, top + h};
  }
  y += (kSublayers + M - 1) / M * (h + m);
  // The sections below, each line with the number of spreading parts it moves down by.
  Placed placed[kPlacedMost];
  int n = 0;
  int32_t parts = 0;
  for (const Section& section : kSections) {
    // The count runs on through the sections. If the first two take one line each, their headings
    // move by 2 and 5 parts, their lines by 3 and 6, and the third heading by 8.
    parts = std::min(parts + kHeadingParts, kSpreadParts);
    LayoutBox* heading = &s->labels[section.heading].gadget.box;
    heading->rect = {left + m, y, left + used - m, y + h};
    placed[n++] = {heading, parts};
    y += h + m;
    const int32_t lines = section_flow(s, section, left, used, h, y, parts, placed, &n);
    parts = std::min(parts + lines, kSpreadParts);
    y += lines * (h + m);
  }
  // The height left over above the close button, in twelve parts.
  const int32_t part = std::max(0, (H - m - h - m - y) / kSpreadParts);
  for (int i = 0; i < n; ++i) boxes_move(placed[i].box, 0, part * placed[i].parts, 1);
  // Each choice row: what leads it, then the choice.
  for (int i = 0; i < kSettingsChoices; ++i) {
    // The rows have to be split after the spreading, because only the row boxes were moved and the
    // lead and the choice take their places from them.
    const Rect& row = s->choice_rows[i].rect;
    GadgetRecord* lead = choice_lead(s, i);
    // Both limits at row.x2 keep the rectangles from turning inside out in a narrow row: the lead
    // is cut off there and the choice shrinks to no width.
    const int32_t lead_right = std::min(row.x2, row.x1 + lead->box.min_width);
    lead->box.rect = {row.x1, row.y1, lead_right, row.y2};
    s->choices[i].gadget.box.rect = {std::min(row.x2, lead_right + m), row.y1, row.x2, row.y2};
  }
  // The close button is placed from the bottom right corner and does not take part in the
  // spreading.
  const int32_t close_width = s->close.gadget.box.min_width + 2 * m;
  s->close.gadget.box.rect = {K - m - close_width, H - m - h, K - m, H - m};
  update_all(s);
  if (s->window.flags & WINDOW_OPEN) {
    const Rect all{0, 0, K, H};
    window_redraw_rect(&s->window, &all);
  }
}

// The size the window opens at without a kept one, measured in the player's window with the
// check boxes' font: room for five sublayer names side by side, or for the widest option beside
// two choice labels, and for 22 rows.
void size_measure(PlayerWindow* p, int32_t screen_w, int32_t screen_h, int32_t* width,
                  int32_t* height) {
  DrawStackEntry entry;
  draw_push(&entry, &p->window.target);
  draw_set_font(kCheckLook);
  Rect labels{};
  for (uint32_t id : kChoiceLabelTexts) text_id_extent(id, &labels);
  // Each measure starts from the one before, so the names cover the choice labels and the last one
  // covers both.
  Rect names = labels;
  for (uint32_t k = 0; k < 8; ++k) text_id_extent(kBoxTexts[k], &names);
  Rect all = names;
  for (uint32_t id : kOptionTexts) text_id_extent(id, &all);
  draw_pop();
  theme_rect_outset(kCheckLook, &all);
  const int32_t c = labels.x2 - labels.x1, a = names.x2 - names.x1, b = all.x2 - all.x1;
  const int32_t h = all.y2 - all.y1;
  // With names 80 wide, options 150 and labels 90 this is max(400, 330) = 400, and a sixteenth
  // more makes the width 425, if half the screen allows it.
  const int32_t m = std::max(5 * a, b + 2 * c);
  *width = std::clamp(m + m / 16, 20, std::max(20, screen_w / 2));
  *height = std::clamp(22 * h, 20, std::max(20, screen_h));
}

Status player_settings_open(PlayerWindow* p, int32_t rebuild) {
  PlayerSettingsWindow* s = &p->settings;
  // -1 is the second half of a rebuild: the window is still open but its gadgets were released, so
  // title and gadgets are made again and size and place stay.
  if (rebuild == -1) {
    if (!s->open) return STATUS_DENIED;
    s->window.title = message_text_or_empty(kTitleText);
    x11_window_title_set(&s->window);
    gadgets_build(s);
    player_panel_layout(s);
    gadgets_attach_all(s);
    update_all(s);
    return STATUS_OK;
  }
  if (s->open) return STATUS_OK;
  // This wipes everything from an earlier opening, the open and built marks included, so it must
  // stay behind the test for an open window.
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->player = p;
  s->original_present = p->original_present;
  window_init(&s->window);
  s->window.handler = player_settings_handler;
  s->window.title = message_text_or_empty(kTitleText);
  const FxSettings& kept = *fx_settings();
  // A negative kept width means that no size was stored yet; the kept offsets are then not used
  // either.
  const bool placed = kept.player_panel_width >= 0;
  Display* d = g_display.main.display;
  const int32_t screen_w = d ? DisplayWidth(d, g_display.main.screen) : 1280;
  const int32_t screen_h = d ? DisplayHeight(d, g_display.main.screen) : 1024;
  if (placed) {
    // Kept sizes are limited again, since the screen may be smaller than when they were stored.
    s->window.width = std::clamp(kept.player_panel_width, 20, std::max(20, screen_w / 2));
    s->window.height = std::clamp(kept.player_panel_height, 20, std::max(20, screen_h));
  } else {
    size_measure(p, screen_w, screen_h, &s->window.width, &s->window.height);
  }
  x11_window_position_get(&p->window);
  const int32_t dx = placed ? kept.player_panel_x : kMargin;
  const int32_t dy = placed ? kept.player_panel_y : 0;
  // The window stands beside the player's right edge and is pushed back onto the screen: a player
  // at 100 and 640 wide with an offset of 6 gives 746, which a 425 wide window on a 1280 screen
  // can keep, as its limit is 855.
  s->window.x = std::clamp(p->window.x + p->window.width + dx, 0,
                           std::max(0, screen_w - s->window.width));
  s->window.y = std::clamp(p->window.y + dy, 0, std::max(0, screen_h - s->window.height));
  window_add(&s->window);
  if (window_open(&s->window) != STATUS_OK) {
    // The window was put in the list before opening, so a failed open has to take it out again.
    window_remove(&s->window);
    return STATUS_DENIED;
  }
  gadgets_build(s);
  player_panel_layout(s);
  gadgets_attach_all(s);
  update_all(s);
  s->open = true;
  return STATUS_OK;
}

void player_window_release(PlayerWindow* p, bool keep) {
  PlayerSettingsWindow* s = &p->settings;
  if (!s->open) return;
  gadgets_release(s);
  // With keep set the open mark stays, which is what lets player_settings_open with -1 go on
  // afterwards.
  if (keep) return;
  s->open = false;
  // Both positions are fetched before the offsets are worked out, as either window may have been
  // moved since it opened.
  x11_window_position_get(&p->window);
  x11_window_position_get(&s->window);
  FxSettings& kept = *fx_settings();
  kept.player_panel_width = s->window.width;
  kept.player_panel_height = s->window.height;
  // The offset is taken from the player's right edge, the reverse of the sum made on opening, so
  // the panel comes back at the same distance wherever the player stands.
  kept.player_panel_x = s->window.x - (p->window.x + p->window.width);
  kept.player_panel_y = s->window.y - p->window.y;
  window_close_if_open(&s->window);
  window_remove(&s->window);
}

int player_settings_handler(MessageRecord* m) {
  PlayerSettingsWindow* s = settings_of(m);
  switch (m->code) {
    case MSG_CHANGED:
      changed(s, payload_u32(m));
      return 0;
    case MSG_KEY:
      key(s, m);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      player_window_release(s->player, false);
      return 0;
    case MESSAGE_RESIZED:
      player_panel_layout(s);
      return 0;
    case MSG_REBUILD:
      // A rebuild comes as two messages: with MF_OFF the gadgets are released and the window kept,
      // and without it they are built again in the present texts and sizes.
      if (m->flags & MF_OFF)
        player_window_release(s->player, true);
      else
        player_settings_open(s->player, -1);
      return 0;
    default:
      return window_default_handler(m);
  }
}
