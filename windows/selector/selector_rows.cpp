// The file selector's row drawers (see selector_rows.h).
#include "windows/selector/selector_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "compositor/list_rows.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "files/message_texts.h"
#include "foundation/charmap.h"
#include "gui/calendar.h"
#include "gui/gadget_measure.h"
#include "gui/text_fit.h"
#include "gui/theme.h"
#include "windows/selector/file_selector_window.h"
#include "windows/row_text.h"

namespace {

constexpr uint32_t kUnitTexts[6] = {80, 82, 84, 86, 88, 90};
constexpr uint32_t kUnknownText = 34;
constexpr uint32_t kMarkTexts[3] = {20609, 20611, 20613};  // previous, broken, temporary
constexpr uint32_t kUnknownSecond = 0xFFFFFFFF;
constexpr uint32_t kHitTest = 16, kTip = 32;
constexpr uint32_t kModeCurrent = 1;

SelectorWindowRecord* window_of(ListRowDrawer* d) { return static_cast<SelectorWindowRecord*>(d->owner); }

// The entry of the row the list has just fetched.
SelectorEntry* entry_of(const ListGadget& list, SelectorEntry** entries, const SelectorEntryList& rows) {
  if (!entries || list.cached_index >= uint32_t(rows.count)) return nullptr;
  return entries[list.cached_index];
}

// A number at the right end of a band, when it fits between from and right.
void order_draw(uint32_t order, int32_t from, int32_t right, int32_t baseline) {
  char number[16];
  std::snprintf(number, sizeof number, "%u", order);
  int32_t width = row_text_width(number);
  if (right - width >= from) row_text_draw(number, right - width, baseline, width + 1);
}

void fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t code) {
  if (x2 <= x1 || y2 <= y1) return;
  const Rect r = {x1, y1, x2, y2};
  draw_set_colour(code);
  draw_fill_rect(&r);
}

// The selection look: the list's background in its select plane.
uint32_t selected_background(uint32_t background) {
  return theme_role(background, THEME_ROLE_BACKGROUND) | THEME_PLANE_SELECT;
}

int32_t indent_unit(const ListGadget& list) { return std::max(4, list.row_height / 2); }

// A folder row's level: subfolders stand at level 0 (their low byte is a movie record's flags).
uint32_t folder_level(const SelectorEntry* e) {
  uint32_t kind = (e->flags & kEntryKindMask) >> kEntryKindShift;
  return kind == kFolderSub ? 0 : e->flags & kEntryLevelMask;
}

// The element a folder row is shown in, 0 for a plain subfolder.
uint32_t folder_element(const SelectorEntry* e) {
  uint32_t kind = (e->flags & kEntryKindMask) >> kEntryKindShift;
  if (kind == kFolderOnPath) return kFolderPathElement;
  if (kind != kFolderSub) return kFolderPlaceElement;
  return (e->flags & kEntryLevelMask) ? kFolderRecordElement : 0;
}

// The x of a folder row's name, from the row's left.
int32_t folder_text_x(const SelectorWindowRecord* w, const SelectorEntry* e) {
  const ListGadget& l = w->folder_list;
  const SelectorEntry* first = w->lists.folders.head;
  int32_t steps = int32_t(first ? folder_level(first) : 0) - int32_t(folder_level(e)) + 1;
  return std::max(steps, 0) * indent_unit(l) + l.row_text_x;
}

// A folder row's content width: its indent, its name and a margin each side; the list's font is
// set.
int32_t folder_row_width(const SelectorWindowRecord* w, const SelectorEntry* e) {
  return folder_text_x(w, e) + row_text_width(e->display) + 2 * w->folder_list.row_text_x;
}

// The file list's column boundaries from the row's left: name | size | date | right end.
struct Columns {
  int32_t size, date, right;
};
Columns columns_of(const SelectorWindowRecord* w) {
  const ListGadget& l = w->file_list;
  const int32_t shift = w->header.gadget.box.rect.x1 - l.view.x1;
  const int32_t width = l.view.x2 - l.view.x1;
  Columns c{w->header_edges[0] + shift, w->header_edges[1] + shift, width};
  if (!w->header_laid_out) c = {width * 130 / 256, width * 170 / 256, width};
  c.size = std::clamp(c.size, 0, width);
  c.date = std::clamp(c.date, c.size, width);
  return c;
}

void date_widths(SelectorRows* rows, const ListGadget& list) {
  if (rows->date_width) return;
  draw_set_font(list.row_text_code);
  rows->date_width = date_time_text_width(&rows->time_width);
}

// A known scene's box: it needs a row at least one text high.
bool scene_box_shown(const SelectorEntry* e, const ListGadget& l) {
  return (e->flags & kSceneKnown) && !(e->flags & kSceneNoBox) && l.row_height >= l.text_height &&
         (l.text_height - 2) / 2 >= 3;
}

int32_t stripe_width(const ListGadget& l) { return l.row_height / 8 + 1; }

// Where a file row's name starts: after the stripe and the box of a known scene.
int32_t file_text_x(const SelectorEntry* e, const ListGadget& l) {
  int32_t x = l.row_text_x;
  if ((e->flags & kSceneKnown) && (e->flags & kSceneStriped)) x += stripe_width(l);
  if (scene_box_shown(e, l)) x += list_row_height(&l);
  return x;
}

}  // namespace

void selector_rows_attach(SelectorWindowRecord* w) {
  SelectorRows& rows = w->rows;
  for (int i = 0; i < 6; ++i) rows.units[i] = message_text_or_empty(kUnitTexts[i]);
  rows.unknown = message_text_or_empty(kUnknownText);
  for (int i = 0; i < 3; ++i) rows.marks[i] = message_text_or_empty(kMarkTexts[i]);
  rows.date_width = rows.time_width = 0;
  rows.folders = ListRowDrawer{};
  rows.folders.measure = folder_row_measure;
  rows.folders.paint = folder_row_draw;
  rows.folders.owner = w;
  rows.files = ListRowDrawer{};
  rows.files.measure = file_row_measure;
  rows.files.paint = file_row_draw;
  rows.files.owner = w;
  w->folder_list.row_drawer = &rows.folders;
  w->file_list.row_drawer = &rows.files;
}

void file_row_texts(const SelectorRows* rows, const SelectorEntry* e, FileRowTexts* out) {
  const char* display = e->display;
  size_t length = std::strlen(display);
  const char* mark = nullptr;
  if ((e->flags & kEntryMarked) && length > 0) {
    switch (display[length - 1]) {
      case 'v': mark = rows->marks[0]; break;
      case 'w': mark = rows->marks[1]; break;
      case 'x': mark = rows->marks[2]; break;
      default: break;
    }
    --length;
  }
  length = std::min(length, sizeof out->name - 1);
  std::memcpy(out->name, display, length);
  out->name[length] = 0;
  if (mark) std::strncat(out->name, mark, sizeof out->name - length - 1);

  const EntryNameHead* head = entry_head(e);
  uint32_t number = 0, unit = 0;
  size_column(head->size_word, &number, &unit);
  if (unit) std::snprintf(out->size, sizeof out->size, "%u %s", number, rows->units[(unit - 80) / 2]);
  else std::snprintf(out->size, sizeof out->size, "-");

  out->time[0] = 0;
  if (head->modified.second == kUnknownSecond) {
    std::snprintf(out->date, sizeof out->date, "%s", rows->unknown);
    return;
  }
  DateRecord record{};
  day_to_date(head->modified.day, &record);
  seconds_to_time(head->modified.second, &record);
  format_date(&record, out->date);
  format_time(&record, out->time);
}

int32_t folder_row_measure(ListRowDrawer* d) {
  SelectorWindowRecord* w = window_of(d);
  const ListGadget& l = w->folder_list;
  d->height = l.row_height;
  SelectorEntry* e = entry_of(l, w->rows.folder_entries, w->lists.folders);
  if (!e) return 0;
  draw_set_font(l.row_text_code);
  return folder_row_width(w, e);
}

int32_t folder_rows_widest(SelectorWindowRecord* w) {
  DrawStackEntry entry;
  draw_push(&entry, &w->window.target);
  draw_set_font(w->folder_list.row_text_code);
  int32_t widest = 0;
  for (const SelectorEntry* e = w->lists.folders.head; e; e = e->next)
    widest = std::max(widest, folder_row_width(w, e));
  draw_pop();
  return widest;
}

int32_t folder_row_draw(ListRowDrawer* d) {
  if (d->mode & (kHitTest | kTip)) return -1;
  SelectorWindowRecord* w = window_of(d);
  const ListGadget& l = w->folder_list;
  SelectorEntry* e = entry_of(l, w->rows.folder_entries, w->lists.folders);
  if (!e) return 0;
  const int32_t left = d->x - d->row.x1, top = d->y, bottom = d->y + d->row.y2;
  const int32_t right = d->x + d->row.x2;
  const int32_t baseline = top + l.row_baseline;
  const bool selected = (e->flags & kEntryFolderSelected) || (d->mode & kModeCurrent);
  uint32_t background = d->background;
  if ((e->flags & kEntryFolderSelected) && !(d->mode & kModeCurrent)) {
    background = selected_background(background);
    fill(d->x, top, right, bottom, background);
  }
  draw_set_font(l.row_text_code);
  const int32_t x = left + folder_text_x(w, e);
  const int32_t text_end = x + row_text_width(e->display);
  uint32_t ink = theme_role(background, THEME_ROLE_TEXT);
  const uint32_t element = folder_element(e);
  if (element && !selected) {
    // The row's name on its element's colour, from the indent to a margin past the name.
    const uint32_t code = element | (l.list_code & THEME_LOOK_DIALOG);
    fill(x - l.row_text_x / 2 - 1, top + 1, text_end + l.row_text_x, bottom - 1, code);
    ink = theme_role(code, THEME_ROLE_TEXT);
  }
  draw_set_colour(ink);
  row_text_draw(e->display, x, baseline, right - x);
  const uint32_t order = e->flags >> kEntryFolderOrderShift;
  if ((e->flags & kEntryFolderSelected) && order) {
    draw_set_colour(ink);
    order_draw(order, text_end + l.row_text_x, right - l.row_text_x, baseline);
  }
  return 0;
}

int32_t file_row_measure(ListRowDrawer* d) {
  SelectorWindowRecord* w = window_of(d);
  const ListGadget& l = w->file_list;
  d->height = l.row_height;
  date_widths(&w->rows, l);
  // The date column follows the widest date: the row reaches past it when the column is
  // narrower.
  const Columns c = columns_of(w);
  return std::max(c.right, c.date + 2 * l.row_text_x + w->rows.date_width);
}

int32_t file_row_draw(ListRowDrawer* d) {
  if (d->mode & (kHitTest | kTip)) return -1;
  SelectorWindowRecord* w = window_of(d);
  const ListGadget& l = w->file_list;
  SelectorEntry* e = entry_of(l, w->rows.file_entries, w->lists.files);
  if (!e) return 0;
  FileRowTexts t;
  file_row_texts(&w->rows, e, &t);
  date_widths(&w->rows, l);
  const Columns c = columns_of(w);
  const int32_t left = d->x - d->row.x1, top = d->y, bottom = d->y + d->row.y2;
  const int32_t baseline = top + l.row_baseline, m = l.row_text_x;
  const bool current = d->mode & kModeCurrent;
  const bool selected = (e->flags & kEntryFileSelected) || current;
  uint32_t background = d->background;
  if ((e->flags & kEntryFileSelected) && !current) {
    background = selected_background(background);
    fill(d->x, top, d->x + d->row.x2, bottom, background);
  }
  draw_set_font(l.row_text_code);
  const int32_t name_x = file_text_x(e, l);
  uint32_t ink = theme_role(background, THEME_ROLE_TEXT);
  if (e->flags & kSceneKnown) {
    // A known scene: the band of its row kind behind the columns, the selection band behind
    // the name; then its stripe and its box.
    char label[4 * kPathSize];
    ListRow row{};
    row.x = left;
    row.y = top;
    row.left_margin = m;
    row.text_x = name_x;
    row.text = label;
    row.length = row_text_encode(t.name, uint32_t(std::strlen(t.name)), label, sizeof label);
    row.code = background;
    row.text_colour = ink;
    row.background = background;
    const int32_t label_end = std::min(name_x + row_text_width(t.name), c.size);
    list_row_background_draw(&row, &l, e->flags & kSceneKindMask, selected, l.text_height, label_end);
    ink = row.text_colour;
    int32_t box_left = left;
    if (e->flags & kSceneStriped) {
      fill(left, top, left + stripe_width(l), bottom,
           kSceneStripeElement | (l.list_code & THEME_LOOK_DIALOG));
      box_left += stripe_width(l);
    }
    if (scene_box_shown(e, l)) {
      ListRow box{};
      box.x = box_left;
      box.y = top;
      box.code = background;
      list_row_label_draw(&box, &l, 0, 0);
    }
  }
  // The size stands right-aligned in its column; a size wider than the column takes room from
  // the name.
  const int32_t size_width = row_text_width(t.size);
  const int32_t size_x = std::max(name_x, c.date - m - size_width);
  draw_set_colour(ink);
  row_text_draw(t.name, left + name_x, baseline, std::min(c.size, size_x - m) - name_x);
  draw_set_colour(ink);
  row_text_draw(t.size, left + size_x, baseline, c.date - m - size_x);
  // The order number of a selected file stands at the row's right end; the date keeps clear.
  int32_t date_right = std::max(c.right, c.date + 2 * m + w->rows.date_width);
  const uint32_t order = e->flags >> kEntryFileOrderShift;
  if ((e->flags & kEntryFileSelected) && order && theme_complexity(l.list_code) > 1) {
    char number[16];
    std::snprintf(number, sizeof number, "%u", order);
    const int32_t width = row_text_width(number);
    draw_set_colour(ink);
    order_draw(order, left + c.date, left + date_right - m, baseline);
    date_right -= width + 2 * m;
  }
  char when[80];
  std::snprintf(when, sizeof when, "%s", t.date);
  const int32_t room = date_right - c.date - 2 * m;
  // Every row shows the time, or none does: the widest date and time decide.
  if (t.time[0] && w->rows.date_width + row_text_width(" ") + w->rows.time_width <= room)
    std::snprintf(when, sizeof when, "%s %s", t.date, t.time);
  draw_set_colour(ink);
  row_text_draw(when, left + c.date + m, baseline, room);
  return 0;
}
