// The x-sheet table kind: its class record, construction, theme metrics, release and the
// geometry the painters and owners share.
#include "windows/xsheet/table/xsheet_table.h"

#include <algorithm>
#include <cstring>

#include "foundation/class_registry.h"
#include "gui/butt_module.h"
#include "gui/gadget_measure.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "scene/sheet_module.h"
#include "scene/xsheet_format.h"
#include "sound/audio_module.h"

namespace {

// Registers the table's widget class, fills a new table record with defaults, derives its margins
// from the theme, releases what it holds and converts strip positions and frames to window
// coordinates. Class starts are counted in g_starts, so nested users share one registration.
// Creation ends in the layout step, which reads the theme codes and therefore needs them set
// first. The coordinate functions start from the inner rectangle and apply the table's scroll
// state.
int g_starts = 0;
ClassRecord g_class;
const uint8_t kDescriptor[16] = {};

}  // namespace

// Only the first start brings up the modules and registers the class; later ones just raise the
// count. A failure undoes the finished steps in reverse and leaves the count at 0, so a failed
// start needs no matching exit and can be tried again.
Status xsheet_table_class_init() {
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  Status status = init_butt();
  if (status != STATUS_OK) return status;
  status = init_audio();
  if (status != STATUS_OK) {
    exit_butt();
    return status;
  }
  status = init_sheet();
  if (status != STATUS_OK) {
    exit_audio();
    exit_butt();
    return status;
  }
  g_class = ClassRecord{};
  g_class.tag = make_tag("SHBT");
  g_class.base = make_tag("BASE");
  g_class.descriptor = kDescriptor;
  status = class_register(nullptr, &g_class);
  if (status != STATUS_OK) {
    exit_sheet();
    exit_audio();
    exit_butt();
    return status;
  }
  g_starts = 1;
  return STATUS_OK;
}

void xsheet_table_class_exit() {
  // An exit without a start is ignored, and only the last one goes on to the teardown, which runs
  // in the reverse order of the start.
  if (g_starts == 0 || --g_starts > 0) return;
  class_unregister(&g_class);
  exit_sheet();
  exit_audio();
  exit_butt();
}

// Works in storage the caller provides and returns the same pointer. The new table has no x-sheet
// and no columns.
XsheetTable* xsheet_table_create(XsheetTable* t, void* value, WindowRecord* window) {
  // Without a window the style is 0, so the theme codes below go without the dialog bit.
  const uint32_t style = window ? window->style : 0;
  const uint32_t dialog = style & THEME_LOOK_DIALOG;
  gadget_init(&t->gadget);
  t->gadget.value = value;
  t->gadget.window = window;
  t->gadget.word = style;
  t->gadget.box.theme_code = 0x3a0;
  t->gadget.box.colour = style;
  t->gadget.owner = t;
  t->gadget.handler = xsheet_table_handler;
  t->gadget.flags = 0x142;
  // The table builds its tips itself: the engine asks it when the pointer rests.
  t->gadget.tip_text = 0xFFFFFFFFu;
  t->code_cell_text = 0x4a2 | dialog;
  t->code_head_text = 0x442 | dialog;
  t->code_head_hilight = 0x443 | dialog;
  t->code_sheet = 0x4a0 | dialog;
  t->code_cursor = 0x4c0 | dialog;
  t->code_head = 0x440 | dialog;
  t->code_head_tag = 0x480 | dialog;
  t->code_check_on = 0x103 | dialog;
  t->code_check = 0x100 | dialog;
  t->code_sizer = 0x560 | dialog;
  t->code_list = 0x3a0;
  t->code_tip_hilight = 0x5c3 | dialog;
  t->press_timer = TimerRecord{};
  t->press_timer.flags = TIMER_STOPPED;
  t->flags = 0;
  t->hover_part = 0;
  t->first_row = t->last_row = 0;
  t->first_row_offset = t->last_row_cut = 0;
  t->row_height = 0;
  t->scroll_x = 0;
  t->cursor_column = t->hover_column = t->selection_column = t->boundary_column = nullptr;
  t->cursor_row = t->hover_row = 0;
  t->xsheet = nullptr;
  t->columns = nullptr;
  t->on_hscroll = nullptr;
  t->level_action = nullptr;
  t->reserved_a = t->reserved_b = nullptr;
  t->hscrollbar = t->vscrollbar = nullptr;
  t->ruler_a = t->ruler_b = nullptr;
  t->focus_slot = nullptr;
  t->partner = nullptr;
  std::memset(t->info_cell, 0, sizeof t->info_cell);
  t->info_out = nullptr;
  t->menu_level = t->menu_sizer = t->menu_cell = nullptr;
  t->auto_advance = t->entry_step_value = t->advance_value = t->entry_mode = nullptr;
  t->row_highlight = nullptr;
  t->frame_rate = nullptr;
  t->edit_field = nullptr;
  t->edit_column = nullptr;
  t->watcher_owner = nullptr;
  t->xsheet_watcher = XsheetWatcher{};
  for (WaveCacheSlot& slot : t->wave_cache) {
    // Code 0 keeps wave_slot_take from matching the slot, and marker frame 0 puts it among the
    // first to be taken; slot_reset fills the other fields at that point.
    slot.cell_code = 0;
    slot.marker_frame = 0;
  }
  return xsheet_table_layout(t);
}

XsheetTable* xsheet_table_layout(XsheetTable* t) {
  t->column_gap = theme_frame(t->code_head);
  t->head_pad = theme_frame_scaled(t->code_head);
  const int32_t f = theme_frame(t->gadget.box.theme_code);
  // A theme without a frame gets fixed sizes. Otherwise they grow with it: a frame of 2 gives a
  // margin of 6 and a minimum width of 32.
  if (f == 0) {
    t->margin_x = 3;
    t->gadget.box.min_width = 20;
  } else {
    t->margin_x = 3 * f;
    t->gadget.box.min_width = 12 * f + 8;
  }
  // The vertical margin is scaled from the horizontal one, so margin_x must be settled first. A
  // result of 3 gives a minimum height of 20.
  const int32_t s = gui_scale(t->margin_x);
  if (s == 0) {
    t->margin_y = 1;
    t->gadget.box.min_height = 12;
  } else {
    t->margin_y = s;
    t->gadget.box.min_height = 4 * s + 8;
  }
  // Padding must clear the thicker of the cursor frame and the sheet frame plus 2: frames of 3 and
  // 2 give 4.
  t->cell_pad_x = std::max(theme_frame(t->code_cursor), theme_frame(t->code_sheet) + 2);
  t->cell_pad_y = std::max(theme_frame_scaled(t->code_cursor), theme_frame_scaled(t->code_sheet) + 2);
  return t;
}

Status xsheet_table_update(XsheetTable* t) {
  // An inactive table is left as it is and still reports success.
  if (!(t->gadget.flags & GADGET_ACTIVE)) return STATUS_OK;
  return xsheet_table_relayout(t);
}

// Lets go of the focus, columns, timer and x-sheet watcher, but does not free the table record
// itself.
void xsheet_table_release(XsheetTable* t) {
  if (t->flags & kTableFocused) {
    t->flags &= ~(kTableFocused | kTableCursorColumnChanged | kTableCursorRowChanged);
    if (t->focus_slot) *t->focus_slot = nullptr;
  }
  while (TableColumn* c = t->columns) {
    // The head moves on before the delete, since next is read from the column; the watcher goes
    // first because the column holds the pointer to it.
    t->columns = c->next;
    level_watcher_free(c->watcher);
    delete c;
  }
  // These pointed into the columns just deleted.
  t->cursor_column = t->hover_column = nullptr;
  if (t->selection_column) {
    t->selection_column = nullptr;
    t->flags |= kTableSelectionChanged;
  }
  if (t->flags & kTablePressTracked) {
    t->flags &= ~kTablePressTracked;
    timer_stop(&t->press_timer);
  }
  // watcher_owner is set only while the watcher is linked, so a table never bound skips the
  // unlink.
  if (t->watcher_owner) {
    list_unlink(&t->xsheet_watcher);
    t->watcher_owner = nullptr;
  }
  gadget_forget(&t->gadget);
}

// With the flag cleared, xsheet_table_update no longer lays the table out.
void xsheet_table_disable(XsheetTable* t) { t->gadget.flags &= ~GADGET_ACTIVE; }

Rect xsheet_table_inner(const XsheetTable* t) {
  const Rect& r = t->gadget.box.rect;
  // Both hit corners are offsets from the rectangle's top left: with x1 at 100, hit_x0 of 5 and
  // hit_x1 of 205 give 105 to 305.
  return {r.x1 + t->gadget.hit_x0, r.y1 + t->gadget.hit_y0, r.x1 + t->gadget.hit_x1,
          r.y1 + t->gadget.hit_y1};
}

int32_t xsheet_table_window_x(const XsheetTable* t, int32_t strip_x) {
  const Rect in = xsheet_table_inner(t);
  // Right to left, strip positions count leftwards from the right edge, so scrolling changes sign.
  // For an inner span of 10 to 210, scroll 30 and strip x 50, this gives 190; left to right gives
  // 30.
  if (t->flags & kTableRightToLeft) return in.x2 + t->scroll_x - strip_x;
  return in.x1 + strip_x - t->scroll_x;
}

int32_t xsheet_table_row_y(const XsheetTable* t, uint32_t frame) {
  const Rect in = xsheet_table_inner(t);
  // The 64-bit difference lets frames above the first row go negative instead of wrapping. With
  // the inner top at 0, header 20, first row 5, row height 16 and offset 4, frame 7 lies at 48 and
  // frame 4 at 0.
  return in.y1 + t->header_height + int32_t(int64_t(frame) - t->first_row) * t->row_height -
         t->first_row_offset;
}

uint32_t xsheet_table_frame_rate(const XsheetTable* t) {
  if (t->frame_rate) return uint32_t(*t->frame_rate);
  // Rates are frames a second times 256, so the fallback without an x-sheet is 25 frames a second.
  return t->xsheet ? xsheet_frame_rate(t->xsheet) : 6400;
}
