// The player window's transport glyphs, and the gadgets, layout and release of its "Playback
// settings" window.
#include <algorithm>

#include "compositor/fx_module.h"
#include "compositor/player_services.h"
#include "display/draw_target.h"
#include "display/top_window.h"
#include "display/window_record.h"
#include "files/message_texts.h"
#include "gui/button.h"
#include "gui/gadget.h"
#include "gui/layout_box.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"

namespace {

// Draws the faces of the transport buttons and carries the settings panel's gadgets through build,
// layout and release. Building fills values and texts inside the panel record, gives the gadgets
// pointers to them and marks the panel as built, which layout and release test before touching a
// gadget. Layout reads the gadgets' minimum sizes, places their rectangles, updates them and
// redraws the window if it is open. Which options exist is settled at build time by
// original_present, and the later loops rely on it, so the flag must stay unchanged until the
// gadgets are released.
constexpr uint32_t kSublayerLabelText = 12311;
constexpr uint32_t kSublayerTexts = 28929;  // then every second number
constexpr uint32_t kSublayerIds = 220;
constexpr uint32_t kChoiceLabelTexts[kPanelChoices] = {12433, 12355, 12385};
constexpr uint32_t kChoiceIds[kPanelChoices] = {210, 214, 218};
constexpr uint32_t kChoiceFirstTexts[kPanelChoices] = {12435, 12357, 12389};
constexpr int kChoiceCounts[kPanelChoices] = {5, 3, 14};
constexpr uint32_t kOptionTexts[kPanelOptions] = {12331, 12333, 12335, 12337, 12339, 12341, 12343};
constexpr uint32_t kOptionIds[kPanelOptions] = {203, 204, 205, 207, 212, 208, 209};
constexpr uint32_t kCloseText = 1, kCloseId = 219;
constexpr int32_t kPanelMargin = 4;
constexpr int32_t kSpreadParts = 12;

// The parity of the text number picks the form: odd gives raw text, even gives VALUE_TEXT. The
// numbers passed in here are all odd, for example 28929 + 2 * 3 = 28935 for the fourth sublayer.
GadgetValue text_value(uint32_t id, uint32_t text) {
  return GadgetValue{id, 0, (text & 1) ? VALUE_TEXT_RAW : VALUE_TEXT, message_text_or_empty(text)};
}

void attach(PlayerPanel* panel, GadgetRecord* g) {
  g->next = nullptr;
  g->flags |= GADGET_ACTIVE;
  gadgets_attach(g, &panel->window);
}

// An absent option's gadget is not initialised by the build, so each loop over the options has to
// ask here before touching one.
bool option_present(const PlayerPanel* panel, int option) {
  return option != kPanelOriginal || panel->original_present;
}

// The boxes flowed below the sublayers, in order: one for each choice with its label, then the
// option boxes present.
int32_t flowed_boxes(PlayerPanel* panel, LayoutBox** out) {
  const int32_t m = panel->margin;
  int32_t n = 0;
  for (int i = 0; i < kPanelChoices; ++i) {
    LayoutBox& row = panel->choice_rows[i];
    // The row box is no gadget: it is set up afresh for each layout so that a label and its button
    // flow as one unit and cannot be split over two lines. With the option boxes, out receives ten
    // entries, or nine without the original option.
    box_init(&row);
    row.min_width = panel->choice_labels[i].gadget.box.min_width + m +
                    panel->choices[i].gadget.box.min_width;
    out[n++] = &row;
  }
  for (int i = 0; i < kPanelOptions; ++i)
    if (option_present(panel, i)) out[n++] = &panel->options[i].gadget.box;
  return n;
}

void panel_update_all(PlayerPanel* panel) {
  label_update(&panel->sublayer_label);
  for (CheckBoxGadget& box : panel->sublayers) control_update(&box);
  for (int i = 0; i < kPanelChoices; ++i) {
    label_update(&panel->choice_labels[i]);
    button_update(&panel->choices[i]);
  }
  for (int i = 0; i < kPanelOptions; ++i)
    if (option_present(panel, i)) control_update(&panel->options[i]);
  button_update(&panel->close);
}

void bar(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const Rect r = {x1, y1, x2, y2};
  draw_fill_rect(&r);
}

void triangle(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy) {
  const DrawPoint points[3] = {{ax, ay}, {bx, by}, {cx, cy}};
  draw_fill_polygon(points, 3);
}

}  // namespace

int player_glyph_layout(FaceDrawer* drawer) {
  drawer->content.x2 = drawer->face.x2 - drawer->face.x1;
  drawer->content.y2 = drawer->face.y2 - drawer->face.y1;
  return 0;
}

// The glyph is built on a grid of 8 by 8 cells, each g wide and l high, centred in the face. An
// unknown symbol code draws nothing.
int player_glyph_draw(FaceDrawer* drawer) {
  const Rect& box = drawer->face;
  const uint32_t code = drawer->face_code | THEME_PLANE_SELECT;
  const int32_t width = box.x2 - box.x1, height = box.y2 - box.y1;
  const int32_t a = width - theme_frame(code), d = height - theme_frame_scaled(code);
  // Cells grow with the room inside the frame but are at least one pixel. A face 40 wide with a
  // frame of 4 leaves a = 36, so g = 2, the glyph is 16 wide and starts 12 from the left edge.
  const int32_t g = a < 16 ? 1 : a >> 4;
  const int32_t l = d / 12 < 1 ? 1 : d / 12;
  // Reached only with one-pixel cells: with less than 8 pixels of room in either direction the
  // glyph would not fit, so the face stays empty.
  if (a < 8 * g || d < 8 * l) return 0;
  const int32_t x = box.x1 + (width - 8 * g) / 2, y = box.y1 + (height - 8 * l) / 2;
  draw_set_colour(drawer->text_code);
  switch (drawer->value) {
    case 101: bar(x, y + 3 * l, x + 8 * g, y + 5 * l); break;
    case 102: triangle(x + 8 * g, y + 4 * l, x, y + 8 * l, x, y - 1); break;
    case 103: bar(x + g, y + l, x + 7 * g, y + 7 * l); break;
    case 104:
      bar(x, y, x + 2 * g, y + 8 * l);
      triangle(x + 8 * g, y + 4 * l, x + 3 * g, y + 8 * l, x + 3 * g, y - 1);
      break;
    case 105:
      bar(x + 3 * g, y, x + 5 * g, y + 8 * l);
      bar(x, y + 3 * l, x + 8 * g, y + 5 * l);
      break;
  }
  return 0;
}

void player_panel_gadgets_build(PlayerPanel* panel, bool original) {
  WindowRecord* window = &panel->window;
  // Set before the option loop, because option_present reads it there.
  panel->original_present = original;
  panel->margin = kPanelMargin;
  panel->sublayer_label_value = text_value(0, kSublayerLabelText);
  label_init(&panel->sublayer_label, &panel->sublayer_label_value, window);
  attach(panel, &panel->sublayer_label.gadget);
  for (uint32_t i = 0; i < kPanelSublayers; ++i) {
    panel->sublayer_values[i] = text_value(kSublayerIds + i, kSublayerTexts + 2 * i);
    control_init(&panel->sublayers[i], &panel->sublayer_values[i], window);
    attach(panel, &panel->sublayers[i].gadget);
  }
  for (int i = 0; i < kPanelChoices; ++i) {
    panel->choice_label_values[i] = text_value(0, kChoiceLabelTexts[i]);
    label_init(&panel->choice_labels[i], &panel->choice_label_values[i], window);
    attach(panel, &panel->choice_labels[i].gadget);
    const char** texts = panel->choice_texts[i];
    for (int k = 0; k < kChoiceCounts[i]; ++k)
      texts[k] = message_text_or_empty(kChoiceFirstTexts[i] + 2 * uint32_t(k));
    // The null entry ends the list. The longest list has 14 texts, so it and its end fit the 16
    // slots. The gadget's value points at this array, so the panel must stay at its address while
    // the gadgets live.
    texts[kChoiceCounts[i]] = nullptr;
    panel->choice_values[i] = GadgetValue{kChoiceIds[i], 0, VALUE_ARRAY, texts};
    button_menu_init(&panel->choices[i], &panel->choice_values[i], window);
    attach(panel, &panel->choices[i].gadget);
  }
  for (int i = 0; i < kPanelOptions; ++i) {
    if (!option_present(panel, i)) continue;
    panel->option_values[i] = text_value(kOptionIds[i], kOptionTexts[i]);
    control_init(&panel->options[i], &panel->option_values[i], window);
    attach(panel, &panel->options[i].gadget);
  }
  panel->close_value = text_value(kCloseId, kCloseText);
  button_exit_init(&panel->close, &panel->close_value, window);
  attach(panel, &panel->close.gadget);
  panel->built = true;
}

void player_panel_layout(PlayerRecord* player) {
  PlayerPanel* panel = player->settings_window;
  if (!panel || !panel->built) return;
  const int32_t K = panel->window.width, H = panel->window.height, m = panel->margin;
  // The base width: the widest of the choice labels and the sublayer names.
  int32_t A = 0, a = 0;
  for (const CheckBoxGadget& box : panel->sublayers) A = std::max(A, box.gadget.box.min_width);
  a = A;
  for (const LabelGadget& label : panel->choice_labels) a = std::max(a, label.gadget.box.min_width);
  int32_t row_height = panel->close.gadget.box.min_height;
  for (const CheckBoxGadget& box : panel->sublayers) row_height = std::max(row_height, box.gadget.box.min_height);
  row_height = std::max(row_height, 12);
  // The sublayer boxes in M columns of width c.
  int32_t M = 1;
  // Column counts are 1, 2, 4 or 8, so that eight boxes fill whole lines. With a = 60 and m = 4,
  // two columns need a width above 132, four need 260 and eight need 516; a window 300 wide gets
  // four.
  if (K > 2 * (a + m) + m) M = K < 4 * (a + m) + m ? 2 : K < 8 * (a + m) + m ? 4 : 8;
  // A column is as wide as the widest sublayer name plus the margin, or its share of the window if
  // that is less, and leaves a box at least one pixel. For A = 60 and four columns in 300: c = 64,
  // used = 260, left = 20.
  const int32_t c = std::max(std::min(m + A, (K - m) / M), m + 1);
  const int32_t used = std::min(K, m + c * M);
  const int32_t left = (K - used) / 2;
  int32_t y = m;
  panel->sublayer_label.gadget.box.rect = {left + m, y, left + used - m, y + row_height};
  y += row_height + m;
  const int32_t sublayer_lines = (kPanelSublayers + M - 1) / M;
  for (int i = 0; i < kPanelSublayers; ++i) {
    const int32_t x = left + m + (i % M) * c, top = y + (i / M) * (row_height + m);
    panel->sublayers[i].gadget.box.rect = {x, top, x + c - m, top + row_height};
  }
  y += sublayer_lines * (row_height + m);
  // The other rows flowed in the used width, centred.
  LayoutBox* flowed[kPanelChoices + kPanelOptions];
  LayoutBox* chained[kPanelChoices + kPanelOptions];
  const int32_t n = flowed_boxes(panel, flowed);
  box_init(&panel->flow);
  panel->flow.min_width = used;
  // The flow follows next links, so the boxes are chained in flow order for the moment and their
  // own links kept in chained. Widths are capped so that no box is wider than the used width less
  // its margins.
  for (int32_t i = 0; i < n; ++i) {
    chained[i] = flowed[i]->next;
    flowed[i]->next = i + 1 < n ? flowed[i + 1] : nullptr;
    flowed[i]->natural = std::min(flowed[i]->min_width, used - 2 * m);
  }
  panel->flow.child = flowed[0];
  const int32_t lines = layout_flow(&panel->flow, LAYOUT_ALIGN_CENTRE, row_height, m, m);
  // The flow places boxes relative to its container with a margin m on top; moving by y - m puts
  // the first line exactly at y, which the line number computed below depends on.
  boxes_move(flowed[0], left, y - m, n);
  const int32_t flowed_bottom = y + lines * (row_height + m);
  // The height left over spreads the rows: two parts above the flowed rows, one more for each
  // line after the first, at most twelve in all.
  const int32_t part = std::max(0, (H - m - row_height - m - flowed_bottom) / kSpreadParts);
  for (int32_t i = 0; i < n; ++i) {
    // The line is read from the position before this box is moved. Boxes are moved singly because
    // the shift differs by line, and each gets its own link back afterwards.
    const int32_t line = (flowed[i]->rect.y1 - y) / (row_height + m);
    boxes_move(flowed[i], 0, part * std::min(2 + line, kSpreadParts), 1);
    flowed[i]->next = chained[i];
  }
  panel->flow.child = nullptr;
  // Each choice row: the label, then its button.
  for (int i = 0; i < kPanelChoices; ++i) {
    const Rect& row = panel->choice_rows[i].rect;
    // In a row that is too narrow the label is served first; the button takes what remains, down
    // to no width at all.
    const int32_t label_right = std::min(row.x2, row.x1 + panel->choice_labels[i].gadget.box.min_width);
    panel->choice_labels[i].gadget.box.rect = {row.x1, row.y1, label_right, row.y2};
    panel->choices[i].gadget.box.rect = {std::min(row.x2, label_right + m), row.y1, row.x2, row.y2};
  }
  const int32_t close_width = panel->close.gadget.box.min_width + 2 * m;
  panel->close.gadget.box.rect = {K - m - close_width, H - m - row_height, K - m, H - m};
  panel_update_all(panel);
  if (panel->window.flags & WINDOW_OPEN) {
    const Rect all{0, 0, K, H};
    window_redraw_rect(&panel->window, &all);
  }
}

// With keep set, the gadgets go but the window and the player's pointer to it stay, so the gadgets
// can be built again in the same window.
void player_window_release(PlayerRecord* player, bool keep) {
  PlayerPanel* panel = player->settings_window;
  if (!panel) return;
  if (panel->built) {
    label_release(&panel->sublayer_label);
    for (CheckBoxGadget& box : panel->sublayers) control_release(&box);
    for (int i = 0; i < kPanelChoices; ++i) {
      label_release(&panel->choice_labels[i]);
      button_release(&panel->choices[i]);
    }
    for (int i = 0; i < kPanelOptions; ++i)
      if (option_present(panel, i)) control_release(&panel->options[i]);
    button_release(&panel->close);
    panel->built = false;
  }
  // The window must not go on pointing at gadgets that have been released, even when it is kept.
  panel->window.gadgets = nullptr;
  panel->window.focus_gadget = nullptr;
  if (keep) return;
  WindowRecord* window = player->window;
  if (window) {
    // Both positions are fetched before the offsets are taken, and before the panel is closed. A
    // player window at x 100, 640 wide, with the panel at 760 stores 20. Without a player window
    // there is nothing to measure against, and the old settings stay.
    x11_window_position_get(window);
    x11_window_position_get(&panel->window);
    FxSettings& s = *fx_settings();
    s.player_panel_width = panel->window.width;
    s.player_panel_height = panel->window.height;
    s.player_panel_x = panel->window.x - (window->x + window->width);
    s.player_panel_y = panel->window.y - window->y;
  }
  window_close_if_open(&panel->window);
  window_remove(&panel->window);
  // Cleared last, so that a later layout or release returns at its null test.
  player->settings_window = nullptr;
}
