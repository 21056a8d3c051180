// The rows of the level groups dialog's two lists: a group row marks a group that holds at
// least one level with a small box at its right end; a level row shows whether the level is a
// member of the selected group in its mark box, the start of its name and its flag string, a
// frame for the level the dialog was opened for, and, on rich themes, the selected look for
// selected rows and the text colour of the level's mode.
#include <algorithm>
#include <cstring>

#include "compositor/list_rows.h"
#include "display/draw_target.h"
#include "foundation/text_string.h"
#include "gui/input_task.h"
#include "gui/theme.h"
#include "windows/level/level_groups_dialog.h"
#include "windows/row_text.h"

namespace {

constexpr uint32_t kModeCurrent = 1, kModeHover = 2, kModeMarked = 8, kModeHitTest = 16,
                   kModeTip = 32;
constexpr int kModeByte = 6;
constexpr uint32_t kNameBytes = 8;
constexpr uint32_t kNoteElement = 0x480, kNoteText = 0x482;

LevelGroupsDialog* dialog_of(ListRowDrawer* drawer) { return static_cast<LevelGroupsDialog*>(drawer->owner); }

bool member_of(const ColumnEntry* l, uint32_t g) { return (l->groups[(g >> 5) & 3] >> (g & 31)) & 1; }

uint32_t row_of(const LevelGroupsDialog* d, const void* entry) {
  return d->level_rows && entry ? uint32_t(static_cast<const ChoiceEntry*>(entry) - d->level_rows) : 0;
}

ColumnEntry* level_of_row(const LevelGroupsDialog* d, uint32_t row) {
  ColumnEntry* l = d->xsheet ? d->xsheet->levels : nullptr;
  for (uint32_t i = 0; l && i < row; ++i) l = l->next;
  return l;
}

// Room for the start of a level's name that its row shows, in the internal form.
using RowName = char[4 * kNameBytes + 1];

// The start of a level's name that its row shows: the longest start of whole characters whose
// display form takes at most kNameBytes bytes (an accented letter is kept as an escape of several
// bytes, and a cut inside it would show a broken escape).
void row_name(const char* text, RowName& name) {
  uint32_t length = 0;
  char shown[4 * kNameBytes + 8];
  while (text[length]) {
    const uint32_t next = text_next_char(text, length);
    if (next >= sizeof(RowName) || row_text_encode(text, next, shown, sizeof shown) > kNameBytes) break;
    length = next;
  }
  std::memcpy(name, text, length);
  name[length] = 0;
}

// A group row's name as the dialog keeps it (the row's entry is its text in the row-text array).
const char* group_name(const ListRowDrawer* drawer) { return static_cast<const char*>(drawer->entry); }

void frame_rect(const Rect& r) {
  draw_line(r.x1, r.y1, r.x2 - 1, r.y1);
  draw_line(r.x2 - 1, r.y1, r.x2 - 1, r.y2 - 1);
  draw_line(r.x2 - 1, r.y2 - 1, r.x1, r.y2 - 1);
  draw_line(r.x1, r.y2 - 1, r.x1, r.y1);
}

}  // namespace

uint32_t level_groups_mode_element(uint8_t mode) {
  switch (mode) {
    case 0: return 37;
    case 4: case 7: case 8: case 16: case 20: case 21: case 22: case 24: return 51;
    case 1: case 2: case 3: case 5: case 6: case 10: case 12: case 13: case 14: case 23: case 25:
      return 53;
    case 9: case 11: case 15: case 17: case 18: return 54;
    case 19: return 50;
    default: return 37;
  }
}

int32_t level_groups_group_row_tip(ListRowDrawer* drawer) {
  LevelGroupsDialog* d = dialog_of(drawer);
  if (group_name(drawer) && *group_name(drawer)) {
    show_tip(&d->window, group_name(drawer), nullptr, nullptr, 0, drawer->x, drawer->y);
  }
  return -1;
}

int32_t level_groups_group_row_draw(ListRowDrawer* drawer) {
  if (drawer->mode & kModeTip) return level_groups_group_row_tip(drawer);
  if (drawer->mode & kModeHitTest) return -1;
  LevelGroupsDialog* d = dialog_of(drawer);
  const ListGadget& list = d->groups_list;
  const int32_t top = drawer->y, right = drawer->x + drawer->row.x2;
  const Rect whole{drawer->x, top, right, top + drawer->row.y2};
  draw_set_colour(drawer->background);
  draw_fill_rect(&whole);
  draw_set_font(list.row_text_code);
  draw_set_colour(drawer->foreground);
  const int32_t baseline = top + list.row_baseline;
  const int32_t left = drawer->x - drawer->row.x1 + list.row_text_x;
  const int32_t box = std::max(2, list.text_height / 3);
  if (group_name(drawer)) row_text_draw(group_name(drawer), left, baseline, right - left - 3 * box);
  // Which row: the entry is the row's text pointer in the row-text array.
  uint32_t group = 0;
  for (; group < kGroupCount && d->group_texts[group] != drawer->entry; ++group) {
  }
  if (group < kGroupCount && ((d->used_groups[group >> 5] >> (group & 31)) & 1)) {
    const int32_t mid = top + drawer->row.y2 / 2;
    const Rect mark{right - 2 * box, mid - box / 2, right - box, mid - box / 2 + box};
    draw_fill_rect(&mark);
  }
  return 0;
}

int32_t level_groups_level_row_layout(ListRowDrawer* drawer) {
  LevelGroupsDialog* d = dialog_of(drawer);
  const ListGadget& list = d->levels_list;
  drawer->height = list.row_height;
  draw_set_font(list.row_text_code);
  const ColumnEntry* l = level_of_row(d, row_of(d, drawer->entry));
  int32_t width = list.row_height + 2 * list.row_text_x;
  if (drawer->text) {
    RowName name;
    row_name(drawer->text, name);
    width += row_text_width(name);
  }
  if (l) {
    level_flag_string(l, d->flag_text);
    if (d->flag_text[0]) width += row_text_width(d->flag_text) + 4 * list.row_text_x;
  }
  return width;
}

int32_t level_groups_level_row_draw(ListRowDrawer* drawer) {
  if (drawer->mode & (kModeTip | kModeHitTest)) return -1;
  LevelGroupsDialog* d = dialog_of(drawer);
  const ListGadget& list = d->levels_list;
  const uint32_t row = row_of(d, drawer->entry);
  ColumnEntry* l = level_of_row(d, row);
  const int32_t top = drawer->y, left = drawer->x - drawer->row.x1;
  const int32_t right = drawer->x + drawer->row.x2, bottom = top + drawer->row.y2;
  uint32_t background = drawer->background, ink = drawer->foreground;
  const bool list_marked = (drawer->mode & (kModeCurrent | kModeHover | kModeMarked)) != 0;
  if (d->fancy_rows && l) {
    if (level_groups_row_selected(d, row)) {
      background = theme_role(list.list_code, THEME_ROLE_HILIGHT);
      ink = theme_role(list.list_code, THEME_ROLE_TEXT);
    } else if (!list_marked) {
      ink = (level_groups_mode_element(l->settings[kModeByte]) << 5) | (ink & 31);
    }
  }
  const Rect whole{drawer->x, top, right, bottom};
  draw_set_colour(background);
  draw_fill_rect(&whole);
  ListRow mark{};
  mark.x = left;
  mark.y = top;
  mark.code = list.list_code;
  mark.background = background;
  mark.text_colour = ink;
  list_row_label_draw(&mark, &list, l && member_of(l, d->selected_group) ? 1 : 0, 0);
  draw_set_font(list.row_text_code);
  draw_set_colour(ink);
  const int32_t baseline = top + list.row_baseline;
  const int32_t text_x = left + list.row_height + list.row_text_x;
  int32_t room = right - text_x;
  if (l) {
    level_flag_string(l, d->flag_text);
    if (d->flag_text[0]) {
      // The flag string in a framed box at the right end.
      const int32_t w = row_text_width(d->flag_text) + 2 * list.row_text_x;
      const Rect note{right - list.row_text_x - w, top + 1, right - list.row_text_x, bottom - 1};
      if (note.x1 > text_x) {
        const uint32_t look = list.list_code & THEME_LOOK_DIALOG;
        draw_set_colour(kNoteElement | look);
        draw_fill_rect(&note);
        draw_set_colour(ink);
        frame_rect(note);
        draw_set_colour(kNoteText | look);
        row_text_draw(d->flag_text, note.x1 + list.row_text_x, baseline, w - 2 * list.row_text_x);
        room = note.x1 - list.row_text_x - text_x;
        draw_set_colour(ink);
      }
    }
  }
  if (drawer->text) {
    RowName name;
    row_name(drawer->text, name);
    row_text_draw(name, text_x, baseline, room);
  }
  if (l && d->current_level && *d->current_level == l) {
    draw_set_colour(ink);
    frame_rect(whole);
  }
  return 0;
}
