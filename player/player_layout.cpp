// The player window's layout: the layer list with its sizers and "Thumbnails" row at the left,
// the controls in flow rows under the view, the view taking the rest with the picture centred in
// it, and the render-ahead gauge in the view's place.
#include "player/player_layout.h"

#include <algorithm>

#include "compositor/compositor_flags.h"
#include "gui/gadget.h"
#include "gui/gauge.h"
#include "gui/label.h"
#include "gui/layout_box.h"
#include "image/image_descriptor.h"
#include "player/player_window.h"

namespace {

constexpr int32_t kMargin = kPlayerMargin;
constexpr int32_t kButtonWidth = 48, kButtonHeight = kPlayerButtonHeight;
constexpr int32_t kSpeedWidth = 120, kLampWidth = 24;
constexpr int32_t kFieldWidth = 64;
constexpr int32_t kListMinWidth = 60;
constexpr int32_t kViewMinWidth = 64, kViewMinHeight = 48;

// The split kept within its limits for the window's width: the list at least its minimum, the
// view's part at least the view and a margin.
int32_t split_clamped(const PlayerWindow* p, int32_t split) {
  const int32_t most = p->window.width - 2 * kMargin - kListMinWidth;
  return std::max(kViewMinWidth + 2 * kMargin, std::min(split, most));
}

// "Thumbnails" and its three buttons under the list, the buttons after the label as wide as its
// text, or on a line of their own under it when the list is too narrow for both; answers the
// list's bottom.
int32_t thumbnails_place(PlayerWindow* p, int32_t right, int32_t bottom) {
  if (!p->thumbs_present) return bottom;
  // Square buttons, narrower when the list is narrower than the three of them.
  const int32_t button = std::max(1, std::min(kButtonHeight, (right - kMargin) / kThumbnailKinds));
  const int32_t buttons = kThumbnailKinds * button;
  const int32_t label = p->thumb_label.gadget.box.min_width;
  const bool beside = kMargin + label + kMargin / 2 + buttons <= right;
  int32_t top = bottom - kButtonHeight;
  int32_t x = beside ? kMargin + label + kMargin / 2 : kMargin;
  for (ButtonGadget& b : p->thumb_buttons) {
    b.gadget.box.rect = {x, top, x + button, bottom};
    b.gadget.flags |= GADGET_ACTIVE;
    x += button;
  }
  if (!beside) top -= kButtonHeight + kMargin / 2;
  p->thumb_label.gadget.box.rect = {kMargin, top, std::min(kMargin + label, right), top + kButtonHeight};
  p->thumb_label.gadget.flags |= GADGET_ACTIVE;
  return top - kMargin / 2;
}

// The layer list from the left margin up to the split, with a sizer on each side; answers the
// list's right edge.
int32_t split_place(PlayerWindow* p) {
  p->split = split_clamped(p, p->split);
  const int32_t right = p->window.width - p->split - kMargin;
  const int32_t y1 = kMargin, y2 = p->window.height - kMargin;
  p->layer_list.gadget.box.rect = {kMargin, y1, right, thumbnails_place(p, right, y2)};
  p->layer_list.gadget.flags |= GADGET_ACTIVE;
  SizerGadget& left = p->split_sizers[0];
  SizerGadget& beside = p->split_sizers[1];
  left.gadget.box.rect = {1, y1, kMargin - 1, y2};
  beside.gadget.box.rect = {right + 1, y1, right + kMargin - 1, y2};
  // Each sizer moves the list's right edge between the list's minimum and the view's part.
  const int32_t lowest = kMargin + kListMinWidth,
                highest = p->window.width - kViewMinWidth - 3 * kMargin;
  beside.min_x = lowest + 1;
  beside.max_x = std::max(beside.min_x, highest + 1);
  left.min_x = 1 - (right - lowest);
  left.max_x = std::max(left.min_x, 1 + (highest - right));
  for (SizerGadget* s : {&left, &beside}) {
    s->min_y = s->max_y = y1;
    s->gadget.flags |= GADGET_ACTIVE;
  }
  return right;
}

// One flow row of the controls: its gadgets' boxes with the length each wants along the row.
struct ControlRow {
  GadgetRecord* gadgets[8];
  int32_t natural[8];
  int n;
  uint32_t align;
  int32_t line;    // the row's line height
  int32_t height;  // what its lines take, with the gap above each
};

void row_add(ControlRow* row, GadgetRecord* g, int32_t natural) {
  row->gadgets[row->n] = g;
  row->natural[row->n++] = std::max(natural, g->box.min_width);
  row->line = std::max(row->line, g->box.min_height);
}

// Flows the row's boxes in lines of the width (layout_flow places them from the container's
// origin); answers the height the lines take, each with the gap above it.
int32_t row_flow(ControlRow* row, int32_t width) {
  LayoutBox container;
  box_init(&container);
  container.min_width = width;
  LayoutBox* kept[8];
  for (int i = 0; i < row->n; ++i) {
    LayoutBox& b = row->gadgets[i]->box;
    kept[i] = b.next;
    b.next = i + 1 < row->n ? &row->gadgets[i + 1]->box : nullptr;
    b.natural = std::min(row->natural[i], width - 2 * kMargin);
  }
  container.child = &row->gadgets[0]->box;
  const int32_t lines = layout_flow(&container, row->align, row->line, kMargin, kMargin);
  for (int i = 0; i < row->n; ++i) row->gadgets[i]->box.next = kept[i];
  row->height = lines * (row->line + kMargin);
  return row->height;
}

void row_hide(ControlRow* row) {
  for (int i = 0; i < row->n; ++i) {
    row->gadgets[i]->box.rect = {0, 0, 0, 0};
    row->gadgets[i]->flags &= ~GADGET_ACTIVE;
  }
}

void row_show(ControlRow* row, int32_t x, int32_t y) {
  // layout_flow starts each line a gap below the last: the gap above the row.
  for (int i = 0; i < row->n; ++i) {
    row->gadgets[i]->flags |= GADGET_ACTIVE;
    boxes_move(&row->gadgets[i]->box, x, y, 1);
  }
}

// The first row: "Settings...", the frame field, the choices, then help and close, which go to
// the right edge when they share a line.
void settings_row(PlayerWindow* p, ControlRow* row) {
  row_add(row, &p->settings_button.gadget, 2 * kButtonWidth);
  row_add(row, &p->frame_field.gadget, kFieldWidth);
  row_add(row, &p->final_quality.gadget, 2 * kButtonWidth);
  if (p->file_present) row_add(row, &p->file_choice.gadget, 2 * kButtonWidth);
  if (p->print_present) row_add(row, &p->print_choice.gadget, 2 * kButtonWidth);
  row_add(row, &p->help_button.gadget, kButtonWidth + kMargin);
  row_add(row, &p->close_button.gadget, kButtonWidth + kMargin);
  row->line = std::max(row->line, kButtonHeight);
}

void help_close_to_edge(PlayerWindow* p, int32_t right) {
  Rect& help = p->help_button.gadget.box.rect;
  Rect& close = p->close_button.gadget.box.rect;
  if (help.y1 != close.y1) return;
  const int32_t shift = right - kMargin - close.x2;
  if (shift <= 0) return;
  help.x1 += shift;
  help.x2 += shift;
  close.x1 += shift;
  close.x2 += shift;
}

// The aspect of the frames composed: the first entry's once its size is known, else the output's.
uint32_t frame_aspect_of(const PlayerWindow* p) {
  const CompositorEntry* e = entry_list_first_placed(p->entries);
  if (e && (e->flags & kEntryExplicitSize) && e->aspect > 0) return uint32_t(e->aspect);
  const int64_t a = p->context.output_device.aspect;
  return a > 0 && a < 65536 ? uint32_t(a) : 37449u;
}

// After a layout that gave the view a new size the frame on screen is composed again at it (a
// playback composes its next hold at it).
void view_resized_show(PlayerWindow* p) {
  if (!p->view_resized || !p->open) return;
  p->view_resized = false;
  if (!(p->play.flags & kPlayPlaying) && !p->rendering) playback_show(&p->play, p->play.current);
}

}  // namespace

// The picture centred in the view's area with its top left corner on an even pixel of the screen
// (the fields and stereo lines of the frame fall on the screen's lines of the same parity); the
// view's place is the picture's.
void player_picture_place(PlayerWindow* p, int32_t width, int32_t height) {
  const Rect& area = p->view_area;
  p->view_width = width;
  p->view_height = height;
  p->view_x = area.x1 + (area.x2 - area.x1 - width) / 2;
  p->view_y = area.y1 + (area.y2 - area.y1 - height) / 2;
  if (player_picture_parity(p) & 1) p->view_x += p->view_x + width < area.x2 ? 1 : -1;
  if (player_picture_parity(p) & 2) p->view_y += p->view_y + height < area.y2 ? 1 : -1;
}

uint32_t player_picture_parity(const PlayerWindow* p) {
  const WindowRecord& w = p->window;
  const int32_t x = w.x - w.platform.frame_dx + p->view_x, y = w.y - w.platform.frame_dy + p->view_y;
  return uint32_t(x & 1) | uint32_t(y & 1) << 1;
}

void player_frames_remeasure(PlayerWindow* p) {
  player_cache_drop(p);
  for (CompositorEntry* e = p->entries; e; e = e->next)
    e->flags &= ~uint64_t(kEntryExplicitSize | kEntryBackgroundKnown | kEntryCurrent);
  p->context.current_entry = nullptr;
  p->context.format_aspect = 0;
}

// The render-ahead gauge, "Rendering frames..." and the remaining time, centred in the view's
// area between margins of an eighth of its width while rendering; out of sight otherwise.
void player_gauge_place(PlayerWindow* p) {
  GadgetRecord* parts[3] = {&p->rendering_label.gadget, &p->gauge.gadget, &p->remaining_label.gadget};
  for (GadgetRecord* g : parts) {
    g->box.rect = {0, 0, 0, 0};
    g->flags &= ~GADGET_ACTIVE;
  }
  if (!p->rendering) return;
  const int32_t side = p->view_width / 8;
  const int32_t x1 = p->view_x + side, x2 = p->view_x + p->view_width - side;
  int32_t heights[3], total = 0;
  for (int i = 0; i < 3; ++i) {
    heights[i] = std::max(parts[i]->box.min_height, 16);
    total += heights[i] + (i ? kMargin : 0);
  }
  const bool all = total <= p->view_height;
  if (!all && heights[1] > p->view_height) return;
  int32_t y = p->view_y + (p->view_height - (all ? total : heights[1])) / 2;
  for (int i = 0; i < 3; ++i) {
    if (!all && i != 1) continue;
    parts[i]->box.rect = {x1, y, x2, y + heights[i]};
    parts[i]->flags |= GADGET_ACTIVE;
    y += heights[i] + kMargin;
  }
}

// The view takes the area: the frames are composed at the largest size of their aspect that fits
// it with a pixel to spare for the even placement, centred in it. A new size has the frames
// measured again.
void player_view_area_set(PlayerWindow* p, const Rect& area) {
  p->view_area = area;
  const int32_t aw = std::max(0, area.x2 - area.x1 - 1), ah = std::max(0, area.y2 - area.y1 - 1);
  const int64_t a = frame_aspect_of(p), rest = 65536 - a;
  int32_t w = aw, h = int32_t(int64_t(aw) * rest / a);
  if (h > ah) {
    h = ah;
    w = int32_t(int64_t(ah) * a / rest);
  }
  if (w < 1 || h < 1) w = h = 0;
  player_picture_place(p, w, h);
  if (!w) return;
  FramebufferDevice& out = p->context.output_device;
  int32_t& fw = p->full_screen ? p->window_frame_width : out.head.width;
  int32_t& fh = p->full_screen ? p->window_frame_height : out.head.height;
  if (fw == w && fh == h) return;
  fw = w;
  fh = h;
  if (p->full_screen || !p->open) return;
  player_frames_remeasure(p);
  p->view_resized = true;
}

// The controls in flow rows under the view, right of the layer list: the first row always, the
// speed, transport, check box and position rows while the height leaves the view its minimum;
// the view takes the rest. A window too small for the first row shows no controls and no view.
// In full-window mode the view alone fills the window.
void player_gadgets_place(PlayerWindow* p) {
  if (p->full_window) {
    for (GadgetRecord* g = p->window.gadgets; g; g = g->next) {
      g->box.rect = {0, 0, 0, 0};
      g->flags &= ~GADGET_ACTIVE;
    }
    player_view_area_set(p, Rect{0, 0, p->window.width, p->window.height});
    player_gauge_place(p);
    return;
  }
  const int32_t list_right = split_place(p);
  const int32_t x = list_right, width = p->window.width - list_right;
  ControlRow rows[5] = {};  // top to bottom: position, transport, boxes, settings, speed
  ControlRow& position = rows[0];
  row_add(&position, &p->position.gadget, width - kLampWidth - 3 * kMargin);
  row_add(&position, &p->lamp.gadget, kLampWidth);
  position.line = std::max({position.line, p->position.pref_height, 12});
  ControlRow& transport = rows[1];
  for (ButtonGadget& b : p->transport) row_add(&transport, &b.gadget, kButtonWidth);
  transport.line = std::max(transport.line, kButtonHeight);
  ControlRow& boxes = rows[2];
  for (CheckBoxGadget* b : {&p->full_box, &p->cycle_box, &p->render_box}) row_add(&boxes, &b->gadget, 40);
  boxes.line = std::max(boxes.line, 16);
  boxes.align = LAYOUT_ALIGN_CENTRE;
  settings_row(p, &rows[3]);
  ControlRow& speed = rows[4];
  row_add(&speed, &p->speed.gadget, kSpeedWidth);
  row_add(&speed, &p->speed_label.gadget, width - kSpeedWidth - 3 * kMargin);
  speed.line = std::max({speed.line, p->speed.pref_height, 12});
  for (ControlRow& row : rows) row_flow(&row, width);
  // The first row, then the others by their rank while the view keeps its minimum height.
  const int32_t room = p->window.height - 2 * kMargin - kViewMinHeight;
  bool shown[5] = {};
  int32_t used = rows[3].height;
  const bool fits = width >= kViewMinWidth + 2 * kMargin && used <= room;
  for (int i : {3, 4, 1, 2, 0}) {
    if (!fits || (i != 3 && used + rows[i].height > room)) continue;
    if (i != 3) used += rows[i].height;
    shown[i] = true;
  }
  int32_t y = p->window.height - kMargin - used;
  for (int i = 0; i < 5; ++i) {
    if (!shown[i]) {
      row_hide(&rows[i]);
      continue;
    }
    row_show(&rows[i], x, y);
    y += rows[i].height;
  }
  if (shown[3]) help_close_to_edge(p, p->window.width);
  const Rect area = fits ? Rect{x + kMargin, kMargin, p->window.width - kMargin,
                                p->window.height - kMargin - used}
                         : Rect{x, 0, x, 0};
  player_view_area_set(p, area);
  player_gauge_place(p);
}

// Nothing while a file or print is written (the context composes into that output). While
// rendering ahead the gauge and its texts stand in the view's place; otherwise the window is
// cleared and drawn again with the picture, composed again when the view took a new size. In
// full screen a lost output window is opened again, and full screen left when it cannot be.
// While the view has no area nothing is composed for it.
void player_view_layout(PlayerWindow* p) {
  if (p->context.output != &p->context.output_device) return;
  player_gauge_place(p);
  if (!p->built) return;
  gauge_update(&p->gauge);
  label_update(&p->rendering_label);
  label_update(&p->remaining_label);
  const bool area = p->view_width > 0 && p->view_height > 0;
  // Frames skipped while the view had no area are composed once it has one again.
  if (area && (p->context.flags & kContextComposeNothing)) p->view_resized = true;
  if (area || p->full_screen)
    p->context.flags &= ~kContextComposeNothing;
  else
    p->context.flags |= kContextComposeNothing;
  if (!p->rendering && p->full_screen && player_full_output_open(p) != STATUS_OK) {
    player_fullscreen_leave(p);
    return;
  }
  player_window_redraw(p);
  if (!p->rendering && (area || p->full_screen)) view_resized_show(p);
}

void player_layout(PlayerWindow* p) {
  if (!p->built) return;
  player_gadgets_place(p);
  player_gadgets_update(p);
  player_view_layout(p);
}

void player_split_moved(SizerGadget* sizer) {
  auto* p = reinterpret_cast<PlayerWindow*>(sizer->gadget.window);
  if (!p || !p->built) return;
  // The right sizer stands just right of the list; the left one moves the list's edge by as much
  // as it is dragged.
  const bool beside = sizer == &p->split_sizers[1];
  const int32_t offset = beside ? 1 : 1 - p->layer_list.gadget.box.rect.x2;
  const int32_t asked = p->split_values[beside ? 1 : 0].x;
  const int32_t split = split_clamped(p, p->window.width + offset - asked - kMargin);
  if (split == p->split) return;
  p->split = split;
  player_layout(p);
}
