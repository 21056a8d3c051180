// The scene list dialog's rows: building, filtering and sorting them, the view modes, and the
// row drawers with their tips.
#include "windows/level/scene_list_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compositor/list_rows.h"
#include "compositor/preview_thumbnail.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/text_format.h"
#include "gui/calendar.h"
#include "gui/gadget_measure.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"
#include "windows/row_text.h"

namespace {

// The first three are bits of a drawer's mode, but kModeLeft is a whole value that is compared
// with ==. It contains the tip bit (0x2020 & 32 is 32), so a drawer must test for it before it
// tests kModeTip, or leaving the list would be taken for a request for a tip.
constexpr uint32_t kModeCurrent = 1, kModeHitTest = 16, kModeTip = 32, kModeLeft = 0x2020;
constexpr uint32_t kTagShift = 2, kTagMask = 0x7;
// A stamp whose second has this value carries no date at all; its day is then not read for
// display.
constexpr uint32_t kUnsetSecond = 0xFFFFFFFFu;
// Stands in a text's x field for "do not draw this text". It lies far outside the places a row
// uses, so it cannot be mistaken for a real position.
constexpr int32_t kNoText = -32767;
// Indexed by the tag number. The mask of 7 keeps a tag in 0 to 7, so the eight entries cover each
// value without a range check; a wider mask would need a longer table.
constexpr uint32_t kTagElements[8] = {0x4A0, 0x600, 0x620, 0x6A0, 0x660, 0x6C0, 0x640, 0x680};
constexpr uint32_t kSheetElement = 0x4A0;
constexpr uint32_t kHelpHighlight = 0x5C3;
constexpr uint32_t kControlLook = 0x108;
constexpr uint32_t kSceneListTip = 0x100040F7, kSceneDragTip = 0x100040F9;
constexpr uint32_t kXsheetListTip = 0x100040FB, kXsheetDragTip = 0x100040FD;
// These bits share one word with the row index in the dialog's hover value: the index sits in the
// low bits and the bit on top tells which part of the row the tip is about. Hovering the comment
// of row 3 gives 0x40000003.
constexpr uint32_t kHoverComment = 1u << 30, kHoverFormat = 1u << 31;

// One flag for the whole program rather than one per dialog. It is read while the scene rows are
// built, so a change shows only after the next scene_rows_build.
bool g_marked_only = false;

SceneListDialog* dialog_of(ListRowDrawer* d) { return static_cast<SceneListDialog*>(d->owner); }

// The tag is held in bits 2 to 4: flags 0x14 shifted by 2 give 5, and the mask drops the unrelated
// higher bits.
uint32_t tag_of(uint32_t flags) { return (flags >> kTagShift) & kTagMask; }

// The sort key of a row for the header's column.
uint64_t sort_key(const SceneRow* row, uint32_t column) {
  const SceneEntry* e = row->entry;
  switch (column) {
    // The day fills the high half, so days decide first and seconds only within a day: day 2,
    // second 5 sorts after day 1, second 80000. An unset second is the largest value and comes
    // last among stamps of the same day.
    case kSortByModified: return (uint64_t(e->change_date.day) << 32) | e->change_date.second;
    case kSortByCreated: return (uint64_t(e->scene_date.day) << 32) | e->scene_date.second;
    case kSortByTag: return tag_of(e->flags);
    // Equal keys for any other column leave the order as it is.
    default: return 0;
  }
}

// Stable merge sort of a row chain by key: O(n log n) and no allocation.
SceneRow* rows_sorted(SceneRow* head, uint32_t column, uint32_t count) {
  // Sorting by name compares no text: the chain stays in the order in which the movie lists its
  // scenes.
  if (column == kSortByName || count < 2) return head;
  // Each pass merges neighbouring sorted runs of width rows into runs twice as long. Five rows
  // take passes of width 1, 2 and 4. The count must be the real chain length, since a smaller one
  // would end the passes too early.
  for (uint32_t width = 1; width < count; width *= 2) {
    SceneRow* result = nullptr;
    SceneRow** tail = &result;
    SceneRow* rest = head;
    while (rest) {
      SceneRow* left = rest;
      SceneRow* cut = left;
      // Cuts off the left run. The last run of a pass may be shorter than width, hence the test of
      // next; ending the run with null is what lets the merge below see where it stops.
      for (uint32_t i = 1; i < width && cut->next; ++i) cut = cut->next;
      SceneRow* right = cut->next;
      cut->next = nullptr;
      cut = right;
      // The right run may be missing altogether when the rows are used up, so cut can be null here
      // and in the test that follows.
      for (uint32_t i = 1; cut && i < width && cut->next; ++i) cut = cut->next;
      if (cut) {
        rest = cut->next;
        cut->next = nullptr;
      } else {
        rest = nullptr;
      }
      // Merges until one run is empty, then hangs the rest of the other on in one piece and walks
      // to its end, so that the next pair is appended there.
      while (left && right) {
        // The strict comparison takes the left row on a tie. This keeps the sort stable; with <=
        // equal rows would change places.
        if (sort_key(right, column) < sort_key(left, column)) {
          *tail = right;
          right = right->next;
        } else {
          *tail = left;
          left = left->next;
        }
        tail = &(*tail)->next;
      }
      *tail = left ? left : right;
      while (*tail) tail = &(*tail)->next;
    }
    head = result;
  }
  return head;
}

// Sets the previous and back links of a chain linked by next.
void rows_relink(SceneRow** head) {
  // Sorting and reversing maintain only next, so this must run after both. A row's back_link is
  // the address of the pointer that leads to it, and for the first row that is head itself; the
  // caller must therefore pass the lasting head of the chain and not a local copy.
  SceneRow* previous = nullptr;
  SceneRow** link = head;
  for (SceneRow* r = *head; r; r = r->next) {
    r->previous = previous;
    r->back_link = link;
    previous = r;
    link = &r->next;
  }
}

// Turns the chain round by moving each row to the front of a new one. Rows with equal keys also
// come out in reverse order, and the previous and back links are left stale until rows_relink.
SceneRow* rows_reversed(SceneRow* head) {
  SceneRow* reversed = nullptr;
  while (head) {
    SceneRow* next = head->next;
    head->next = reversed;
    reversed = head;
    head = next;
  }
  return reversed;
}

// The node at position n of a block chain, a new block appended when the chain is used up.
template <typename Block>
auto* node_at(Block** chain, uint32_t n) {
  // Position 45 with 20 rows to a block passes two blocks and answers slot 5 of the third. The
  // walk stops at the end of a short chain and adds one block there, so positions have to be asked
  // for in rising order from 0, as both builders do.
  Block** link = chain;
  for (uint32_t b = n / kRowsPerBlock; b > 0; --b) {
    if (!*link) break;
    link = &(*link)->next;
  }
  if (!*link) {
    *link = static_cast<Block*>(std::calloc(1, sizeof(Block)));
    // A failed allocation leaves the chain as it was and answers null, which the callers have to
    // test.
    if (!*link) return static_cast<decltype(&(*link)->rows[0])>(nullptr);
  }
  return &(*link)->rows[n % kRowsPerBlock];
}

// The frame of a row thumbnail, measured once.
int32_t thumb_width_of(SceneListDialog* d, const ListGadget& l) {
  // Zero means not measured yet. The width follows from the row height and is kept, so
  // scene_list_view_apply sets it back to zero whenever it changes the heights.
  if (d->thumb_width) return d->thumb_width;
  const int32_t frame = theme_frame(l.list_code);
  const int32_t inner = gui_unscale(3 * l.row_height - 6 * (gui_scale(frame) + l.vmargin)) / 2;
  // The inner picture is at least 2 wide even in very low rows, and the frame is added on both
  // sides.
  d->thumb_width = std::max(inner, 2) + 2 * frame;
  return d->thumb_width;
}

// The thumbnail of a scene row: a tall row's thumbnail takes at most half of the Name column
// beside the mark column, so that the name keeps the rest.
int32_t scene_thumb_width(SceneListDialog* d, const ListGadget& l) {
  // With a Name column ending at 200, a mark column of 20 and a margin of 2, the room is 180 / 2 -
  // 4 = 86, so a thumbnail of 120 is cut to 86. In a very narrow column the room can go below
  // zero, which the lower bound of 2 absorbs.
  const int32_t room = (d->column_x[0] - list_row_height(&l)) / 2 - 2 * l.hmargin;
  return std::max(2, std::min(thumb_width_of(d, l), room));
}

void fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t code) {
  // An empty or inverted rectangle draws nothing and leaves the drawing colour alone, while a real
  // one changes it. Callers set their text colour again after a fill.
  if (x2 <= x1 || y2 <= y1) return;
  const Rect r = {x1, y1, x2, y2};
  draw_set_colour(code);
  draw_fill_rect(&r);
}

void date_widths(SceneListDialog* d, const ListGadget& l) {
  // Measured once, with zero meaning not yet. The list's row font has to be set first because the
  // widths depend on it. The four margins are the space kept around the date: two before it and
  // two after it.
  if (d->date_width) return;
  draw_set_font(l.row_text_code);
  d->date_width = date_time_text_width(&d->time_width) + 4 * d->margin;
}

// The Modified and Created columns' date and time texts and their places in the row.
void dates_layout(SceneListDialog* d, const ListGadget& l, const SceneEntry* e) {
  date_widths(d, l);
  // A column no wider than its two text insets shows neither date nor time.
  const int32_t min_width = 2 * l.row_text_x;
  // The pointers let one loop serve both date columns. The results go into fields of the dialog
  // that are overwritten for the next row, so a row must be drawn before the layout of another one
  // is made.
  struct Column {
    const DateStamp* stamp;
    int32_t left, right;
    char* date;
    char* time;
    int32_t* date_x;
    int32_t* time_x;
  } columns[2] = {
      {&e->change_date, d->column_x[0], d->column_x[1], d->modified_date, d->modified_time,
       &d->modified_date_x, &d->modified_time_x},
      {&e->scene_date, d->column_x[1], d->column_x[2], d->created_date, d->created_time,
       &d->created_date_x, &d->created_time_x},
  };
  for (Column& c : columns) {
    *c.date_x = *c.time_x = kNoText;
    if (c.right - c.left <= min_width) continue;
    scene_row_date_texts(*c.stamp, d->unknown_text, c.date, c.time);
    // The date stands right-aligned in a field as wide as the widest date, two margins into
    // the column; the time follows in the rest when it has room there.
    const int32_t field = d->date_width - 4 * d->margin;
    *c.date_x = c.left + 2 * d->margin + std::max(0, field - row_text_width(c.date));
    // With a column from 100 to 300, a margin of 4 and a date field of 70, the date ends at 178
    // and the rest is 300 - 186 = 114. A time 60 wide needs more than 64, so it is shown and ends
    // at 296. At a right edge of 250 the rest is just 64 and the time is left out.
    const int32_t rest = c.right - (c.left + 4 * d->margin + field);
    if (c.time[0] && rest > d->time_width + d->margin) {
      *c.time_x = c.right - d->margin - row_text_width(c.time);
    }
  }
}

// The tip over a scene row; answers the hover value it concerns.
void scene_tip(SceneListDialog* d, ListRowDrawer* drawer, const SceneRow* row, int32_t index) {
  const ListGadget& l = d->scene_list;
  const SceneEntry* e = row->entry;
  const bool comment = e->data_text[0] != 0;
  // The pointer's place in the row's own coordinates: relative to the list's view, with the
  // horizontal scroll added back, so that the mark column is found even when the list is scrolled.
  const int32_t x = drawer->x - l.view.x1 + l.h_offset;
  const int32_t w = list_row_height(&l);
  WindowRecord* window = &d->window;
  // When the window's general tips are not allowed, a scene's comment is still shown, over the
  // whole row and not just over the mark column.
  if (window_tips_allowed(window) != STATUS_OK) {
    if (comment) {
      show_tip(window, e->data_text, nullptr, nullptr, 0, drawer->x, drawer->y);
      window->flags |= WINDOW_TIP_ERROR;
      d->hover = uint32_t(index) | kHoverComment;
    } else {
      d->hover = uint32_t(index);
    }
    return;
  }
  // Within the mark column the comment wins to the right of the first quarter, where the dot and
  // the triangle stand. In a column 20 wide that is x from 6 to 19.
  if (x < w && comment && x > w / 4) {
    d->hover = uint32_t(index) | kHoverComment;
    show_tip(window, e->data_text, nullptr, nullptr, 0, drawer->x, drawer->y);
    window->flags |= WINDOW_TIP_ERROR;
    return;
  }
  // With a comment present only the left quarter gets here, the side where scene_row_draw paints
  // the format strip. Without a comment the whole mark column answers for the format.
  if (x < w && (e->flags & kEntryOverridesFormat)) {
    d->hover = uint32_t(index) | kHoverFormat;
    show_tip(window, d->override_text, nullptr, nullptr, 0, drawer->x, drawer->y);
    return;
  }
  // The left quarter of a scene that has a comment but no format of its own, so that the mark
  // column has no dead zone.
  if (x < w && comment) {
    d->hover = uint32_t(index) | kHoverComment;
    show_tip(window, e->data_text, nullptr, nullptr, 0, drawer->x, drawer->y);
    window->flags |= WINDOW_TIP_ERROR;
    return;
  }
  // The rest of the row: a tagged scene names its tag, an untagged one gets the list's general
  // tip.
  d->hover = uint32_t(index);
  const uint32_t tag = tag_of(e->flags);
  if (tag) {
    FormatItem item = format_text(d->tag_names[tag], true);
    text_format(d->mark_info_text, &item, d->tip_buffer, sizeof d->tip_buffer, 0);
    show_tip(window, d->tip_buffer, nullptr, nullptr, 0, drawer->x, drawer->y);
  } else {
    show_tip_by_id(window, kSceneListTip, 0, drawer->x, drawer->y);
  }
}

}  // namespace

// Gives out the variable itself, so callers both read and set the filter through it; no rows are
// rebuilt by that.
bool& scene_list_marked_only() { return g_marked_only; }

void scene_row_date_texts(const DateStamp& stamp, const char* unknown, char* date, char* time) {
  // Cleared first so that an unset stamp leaves an empty time, which dates_layout takes as a sign
  // to place none.
  time[0] = 0;
  if (stamp.second == kUnsetSecond) {
    // The date buffer must have room for 32 bytes. A missing "unknown" text gives an empty date.
    std::snprintf(date, 32, "%s", unknown ? unknown : "");
    return;
  }
  // One zeroed record is filled in two steps, the day part and then the time part, before either
  // text is made from it.
  DateRecord record{};
  day_to_date(stamp.day, &record);
  seconds_to_time(stamp.second, &record);
  format_date(&record, date);
  format_time(&record, time);
}

// Rebuilds the chain in the nodes of the last build, so a row pointer kept from before may now
// stand for another scene. The steps have a fixed order: filter and link, sort, reverse, and at
// last set the links backwards.
void scene_rows_build(SceneListDialog* d) {
  d->selected_count = 0;
  d->scene_rows = nullptr;
  if (!d->movie) return;
  uint32_t count = 0;
  SceneRow** tail = &d->scene_rows;
  for (SceneEntry* e = d->movie->scenes; e; e = e->next) {
    // Filtered rows take no node: count rises only for rows that are kept, so the node positions
    // stay without gaps.
    if (g_marked_only && (e->flags & kEntryNoMark)) continue;
    SceneRow* row = node_at(&d->scene_row_blocks, count);
    // Out of memory empties the list rather than showing part of the movie's scenes.
    if (!row) {
      d->scene_rows = nullptr;
      return;
    }
    *row = SceneRow{};
    row->flags = e->flags;
    // The entry's flag tells only whether the scene is selected, so each selected row starts out
    // with the number 1.
    row->selection = (e->flags & kEntrySelected) ? 1 : 0;
    // The catalogue begins with the scene's name, and the row points into it without a copy. The
    // rows must be rebuilt when the entry's catalogue is replaced. The empty string keeps text
    // from being null for the drawer.
    row->text = e->catalogue ? e->catalogue : "";
    row->entry = e;
    *tail = row;
    tail = &row->next;
    ++count;
  }
  // The mask keeps the header's choice within the four sort columns.
  const uint32_t column = d->header_value.choice & 3;
  d->scene_rows = rows_sorted(d->scene_rows, column, count);
  if (d->header.header_flags & HEADER_REVERSED) d->scene_rows = rows_reversed(d->scene_rows);
  rows_relink(&d->scene_rows);
}

// An entry's catalogue is a run of zero-terminated names closed by an empty one: the scene's name,
// then its x-sheets. "Forest", "A", "B", "" gives the rows A and B. The row texts point into the
// catalogue, so they last only as long as it does.
void xsheet_rows_build(XsheetRow** head, SceneEntry* entry, uint32_t* movie_key,
                       uint32_t* scene_id, XsheetRowBlock** chain) {
  *head = nullptr;
  // Without an entry the list is emptied but the two identity words keep their former values.
  if (!entry) return;
  *movie_key = entry->key;
  *scene_id = entry->scene_id;
  // The identity is stored before this test, so an entry without a catalogue is still known as the
  // one shown, with no rows.
  if (!entry->catalogue) return;
  XsheetRow* previous = nullptr;
  XsheetRow** link = head;
  uint32_t n = 0;
  for (const char* c = entry->catalogue + std::strlen(entry->catalogue) + 1; *c;
       c += std::strlen(c) + 1) {
    XsheetRow* row = node_at(chain, n++);
    // Rows linked so far stay in the list when memory runs out, and the chain is properly ended,
    // as a fresh node has no next.
    if (!row) return;
    *row = XsheetRow{};
    row->text = c;
    // The order is final while building, so the backward links are set here at once and no
    // rows_relink is needed.
    row->previous = previous;
    row->back_link = link;
    *link = row;
    link = &row->next;
    previous = row;
  }
}

// The rows live inside the blocks, so both heads are cleared once the blocks are gone. Each next
// is read before its block is freed.
void scene_row_blocks_free(SceneListDialog* d) {
  while (SceneRowBlock* b = d->scene_row_blocks) {
    d->scene_row_blocks = b->next;
    std::free(b);
  }
  while (XsheetRowBlock* b = d->xsheet_row_blocks) {
    d->xsheet_row_blocks = b->next;
    std::free(b);
  }
  d->scene_rows = nullptr;
  d->xsheet_rows = nullptr;
}

// Counts the chain as built, so scenes held back by the filter are not included.
uint32_t scene_row_count(const SceneListDialog* d) {
  uint32_t n = 0;
  for (const SceneRow* r = d->scene_rows; r; r = r->next) ++n;
  return n;
}

uint32_t xsheet_row_count(const SceneListDialog* d) {
  uint32_t n = 0;
  for (const XsheetRow* r = d->xsheet_rows; r; r = r->next) ++n;
  return n;
}

// Answers null for a negative index and for one past the end.
SceneRow* scene_row_at(SceneListDialog* d, int32_t index) {
  SceneRow* r = d->scene_rows;
  for (int32_t i = 0; r && i < index; ++i) r = r->next;
  return index < 0 ? nullptr : r;
}

void scene_list_view_apply(SceneListDialog* d) {
  // Without thumbnails the mode falls back to 0 and plain rows. The modes that raise the rows are
  // 1, 5 and 7, which all have the bit the drawers test before they show a preview.
  const uint32_t mode = d->thumbnails_exist ? d->view_mode & 7 : 0;
  for (ListGadget* l : {&d->scene_list, &d->xsheet_list}) {
    const int32_t t = list_row_height(l);
    int32_t h = t;
    if (mode == 1) {
      const int32_t width = l->gadget.box.rect.x2 - l->gadget.box.rect.x1;
      // The height follows the list's width. Taking a scale of 1 and a text row of 20, a width of
      // 640 gives 240 - 40 = 200, which is also the upper limit of ten rows. A width of 300 gives
      // 112 - 40 = 72, below four rows, and falls back to 40.
      h = gui_scale(width * 12 / 32) - 2 * t;
      if (h < 4 * t) h = 2 * t;
      h = std::min(h, 10 * t);
    } else if (mode == 5) {
      h = 2 * t;
    } else if (mode == 7) {
      h = 3 * t;
    }
    l->row_height = std::max(h, 1);
  }
  // The lists call the drawers through plain function pointers, so owner is how a drawer finds its
  // dialog again. The lists keep the address of the drawers inside the dialog, which therefore
  // must stay in place while they are in use.
  d->scene_drawer = ListRowDrawer{};
  d->scene_drawer.measure = scene_row_layout;
  d->scene_drawer.paint = scene_row_draw;
  d->scene_drawer.owner = d;
  d->xsheet_drawer = ListRowDrawer{};
  d->xsheet_drawer.measure = xsheet_row_layout;
  d->xsheet_drawer.paint = xsheet_row_draw;
  d->xsheet_drawer.owner = d;
  d->scene_list.row_drawer = &d->scene_drawer;
  d->xsheet_list.row_drawer = &d->xsheet_drawer;
  d->scene_list.check_width = list_row_height(&d->scene_list);
  // The row heights may have changed, so the thumbnail is measured anew at its next use, and the
  // hover value returns to "no row".
  d->thumb_width = 0;
  d->hover = 0xFFFFFFFFu;
  d->scene_list.gadget.tip_text = 0xFFFFFFFEu;
  d->xsheet_list.gadget.tip_text = 0xFFFFFFFFu;
}

// Sets the row height in the drawer and answers the width the row wants: the columns up to the end
// of Created plus insets, or more if the name is longer. Without a row the width of the columns is
// answered.
int32_t scene_row_layout(ListRowDrawer* drawer) {
  SceneListDialog* d = dialog_of(drawer);
  const ListGadget& l = d->scene_list;
  drawer->height = l.row_height;
  d->thumb_x = l.row_text_x;
  int32_t width = d->column_x[2] + 2 * l.row_text_x;
  const SceneRow* row = static_cast<const SceneRow*>(drawer->entry);
  if (d->thumbnails_exist && (d->view_mode & 1)) {
    width += scene_thumb_width(d, l) + 2 * l.hmargin;
  }
  if (row && row->text) {
    draw_set_font(l.row_text_code);
    width = std::max(width, d->thumb_x + row_text_width(row->text) + 2 * l.row_text_x);
  }
  return width;
}

int32_t scene_row_draw(ListRowDrawer* drawer) {
  SceneListDialog* d = dialog_of(drawer);
  const ListGadget& l = d->scene_list;
  const SceneRow* row = static_cast<const SceneRow*>(drawer->entry);
  // Tested first because this mode also carries the tip bit. Forgetting the hovered row here lets
  // the next visit start afresh.
  if (drawer->mode == kModeLeft) {
    d->hover = 0xFFFFFFFFu;
    return -1;
  }
  if (drawer->mode & kModeTip) {
    if (!row) return -1;
    int32_t index = 0;
    // A row does not know its index, so it is counted along the chain for the hover value.
    for (const SceneRow* r = d->scene_rows; r && r != row; r = r->next) ++index;
    if (l.list_flags & LIST_DRAG_SCROLL) {
      show_tip_by_id(&d->window, kSceneDragTip, 0, drawer->x, drawer->y);
      return -1;
    }
    scene_tip(d, drawer, row, index);
    return -1;
  }
  if ((drawer->mode & kModeHitTest) || !row) return -1;
  const SceneEntry* e = row->entry;
  // The place where the row's own x of 0 falls, which may lie left of the drawn part when the list
  // is scrolled. Column edges are relative to the row and are added to it.
  const int32_t left = drawer->x - drawer->row.x1, top = drawer->y;
  const int32_t bottom = top + drawer->row.y2, right = drawer->x + drawer->row.x2;
  const bool current = drawer->mode & kModeCurrent;
  const bool selected = row->selection != 0;
  const uint32_t dialog_bit = l.list_code & THEME_LOOK_DIALOG;
  const uint32_t tag = tag_of(e->flags);
  uint32_t background = drawer->background, ink = drawer->foreground;
  // Tag colours need a rich enough look and a row that is neither selected nor current. A scene
  // with kEntryNoMark gets the plain sheet colour whatever its tag.
  if (!selected && !current && theme_complexity(l.list_code) > 2) {
    const uint32_t element = (e->flags & kEntryNoMark) ? kSheetElement : kTagElements[tag];
    background = element | dialog_bit;
    ink = theme_role(background, THEME_ROLE_TEXT);
  } else if (selected && !current) {
    // Simple looks show a selected row by exchanging its two colours, richer ones by the sheet's
    // highlight. The current row keeps the colours the list handed in, selected or not.
    if (theme_complexity(kSheetElement | dialog_bit) < 2) {
      std::swap(background, ink);
    } else {
      background = theme_role(kSheetElement | dialog_bit, THEME_ROLE_HILIGHT);
      ink = theme_role(kSheetElement | dialog_bit, THEME_ROLE_FOREGROUND);
    }
  }
  fill(drawer->x, top, right, bottom, background);
  draw_set_font(l.row_text_code);
  const int32_t text_h = gui_unscale(l.text_height);
  if (e->flags & kEntryOverridesFormat) {
    fill(left, top, left + text_h / 8 + 1, bottom, kHelpHighlight | dialog_bit);
  }
  // The dot mark: a small square in the mark column.
  const int32_t mark_column = list_row_height(&l);
  // Scales with the text: a text height of 16 gives a square of 4, and in a mark column of 20 it
  // starts 8 from the left.
  const int32_t square = std::max(2, text_h / 4);
  const int32_t mark_x = left + (mark_column - square) / 2, mark_y = top + (l.row_height - square) / 2;
  // The flag is a negative one: the dot is drawn when it is absent.
  if (!(e->flags & kEntryNoMark)) {
    fill(mark_x, mark_y, mark_x + square, mark_y + square,
         theme_complexity(kControlLook | dialog_bit) >= 2
             ? theme_role(kControlLook | dialog_bit, THEME_ROLE_FOREGROUND)
             : ink);
  }
  // The comment triangle starts one pixel right of the dot's place, whether or not the dot is
  // drawn, and so lies in the part where scene_tip offers the comment.
  if (e->data_text[0]) {
    const DrawPoint triangle[3] = {{mark_x + square + 1, mark_y},
                                   {mark_x + square + 1 + square, mark_y},
                                   {mark_x + square + 1, mark_y + square}};
    draw_set_colour(kHelpHighlight | dialog_bit);
    draw_fill_polygon(triangle, 3);
  }
  int32_t name_x = left + mark_column;
  if (d->thumbnails_exist && (d->view_mode & 1)) {
    // The preview of the scene's first x-sheet.
    const int32_t thumb = scene_thumb_width(d, l);
    const Rect box{name_x + l.hmargin, top + l.vmargin, name_x + l.hmargin + thumb, bottom - l.vmargin};
    preview_thumbnail_draw(&d->window, e, d->movie, 0, box, l.list_code);
    name_x += thumb + 2 * l.hmargin;
  }
  const int32_t baseline = top + (l.row_height - l.text_height) / 2 + l.row_baseline - l.vmargin;
  draw_set_colour(ink);
  row_text_draw(row->text, name_x, baseline, left + d->column_x[0] - name_x - l.row_text_x);
  // The date columns, then the tag band or the selection number.
  dates_layout(d, l, e);
  // Painted after the name and before the dates, so that any part of a long name that reaches past
  // its column is covered.
  fill(left + d->column_x[0], top, left + d->column_x[2], bottom, background);
  const struct {
    const char* text;
    int32_t x;
    int32_t limit;
  } texts[4] = {{d->modified_date, d->modified_date_x, d->column_x[1]},
                {d->modified_time, d->modified_time_x, d->column_x[1]},
                {d->created_date, d->created_date_x, d->column_x[2]},
                {d->created_time, d->created_time_x, d->column_x[2]}};
  for (const auto& t : texts) {
    // The columns were too narrow for this text, so dates_layout gave it no place.
    if (t.x == kNoText) continue;
    draw_set_colour(ink);
    row_text_draw(t.text, left + t.x, baseline, t.limit - t.x);
  }
  if (!selected) {
    // The band and the tag's arrow are placed in the row from the Tag column's edge to the
    // list's right end.
    ListRow band{};
    band.x = left;
    band.y = top;
    band.left_margin = l.hmargin;
    band.width = right - left;
    band.height = l.row_height;
    band.code = background;
    band.background = background;
    band.text_colour = ink;
    list_row_background_draw(&band, &l, tag, false, text_h, d->column_x[2]);
  } else if (theme_complexity(l.list_code) > 1) {
    // Right-aligned against the row's inset; looks of the lowest complexity leave it out.
    char number[16];
    std::snprintf(number, sizeof number, "%u", row->selection);
    draw_set_colour(ink);
    const int32_t w = row_text_width(number);
    row_text_draw(number, right - l.row_text_x - w, baseline, w + 1);
  }
  return 0;
}

int32_t xsheet_row_layout(ListRowDrawer* drawer) {
  SceneListDialog* d = dialog_of(drawer);
  const ListGadget& l = d->xsheet_list;
  drawer->height = l.row_height;
  const XsheetRow* row = static_cast<const XsheetRow*>(drawer->entry);
  // The size is taken from the scene list so that previews match in both lists. xsheet_row_draw
  // uses the same expression, and the two must stay alike or the measured width will not fit what
  // is drawn. Of the four margins one stands before the preview and three after it.
  const int32_t thumb = d->thumbnails_exist && (d->view_mode & 1)
                            ? thumb_width_of(d, d->scene_list) + 4 * l.hmargin
                            : 0;
  draw_set_font(l.row_text_code);
  return l.row_text_x + thumb + (row && row->text ? row_text_width(row->text) : 0) +
         l.row_text_x;
}

int32_t xsheet_row_draw(ListRowDrawer* drawer) {
  SceneListDialog* d = dialog_of(drawer);
  const ListGadget& l = d->xsheet_list;
  // As in scene_row_draw, this has to come before the tip test.
  if (drawer->mode == kModeLeft) return -1;
  if (drawer->mode & kModeTip) {
    show_tip_by_id(&d->window, (l.list_flags & LIST_DRAG_SCROLL) ? kXsheetDragTip : kXsheetListTip,
                   0, drawer->x, drawer->y);
    return -1;
  }
  const XsheetRow* row = static_cast<const XsheetRow*>(drawer->entry);
  if ((drawer->mode & kModeHitTest) || !row) return -1;
  const int32_t left = drawer->x - drawer->row.x1, top = drawer->y;
  const int32_t thumb = d->thumbnails_exist && (d->view_mode & 1)
                            ? thumb_width_of(d, d->scene_list) + 4 * l.hmargin
                            : 0;
  if (thumb) {
    // The x-sheet's preview in the chosen scene's chain, by the row's place in the list.
    uint32_t index = 0;
    // The preview is chosen by number, so the rows must be those of current_entry and in catalogue
    // order; a sorted or filtered x-sheet list would show the wrong pictures.
    for (const XsheetRow* r = d->xsheet_rows; r && r != row; r = r->next) ++index;
    const ListGadget& scenes = d->scene_list;
    const Rect box{left + l.row_text_x + l.hmargin, top + l.vmargin,
                   left + l.row_text_x + l.hmargin + thumb_width_of(d, scenes), top + l.row_height - l.vmargin};
    preview_thumbnail_draw(&d->window, d->current_entry, d->movie, index, box, l.list_code);
  }
  const int32_t baseline = top + (l.row_height - l.text_height) / 2 + l.row_baseline - l.vmargin;
  draw_set_font(l.row_text_code);
  draw_set_colour(drawer->foreground);
  row_text_draw(row->text, left + l.row_text_x + thumb, baseline,
                drawer->x + drawer->row.x2 - (left + l.row_text_x + thumb));
  return 0;
}
