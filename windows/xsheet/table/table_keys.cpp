// Keys, popup menus and tips of the x-sheet table: cursor moves (mirrored for right-to-left
// columns), selections from the keyboard, the edit commands, typing into the in-place editor,
// lengthening a run over its neighbour's frames, the cell menu and its choices, and the cell
// information handed to the owner for its tip.
#include <algorithm>
#include <cstring>
#include <string>

#include "files/message_texts.h"
#include "foundation/charmap.h"
#include "foundation/key_map.h"
#include "foundation/text_format.h"
#include "foundation/text_sets.h"
#include "gui/button.h"
#include "gui/gadget_services.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_value.h"
#include "gui/graf_settings.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/text_input.h"
#include "gui/window_paint.h"
#include "scene/cell_clipboard.h"
#include "scene/column_edits.h"
#include "scene/run_blocks.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "scene/scene_change.h"
#include "scene/scene_life.h"
#include "scene/xsheet_ops.h"
#include "windows/level/name_prefix.h"
#include "windows/xsheet/level_structure_undo.h"
#include "windows/xsheet/table/table_input.h"

namespace {

// Move codes: the engine's key codes of the arrow, page and skip keys.
constexpr uint8_t kMoveLeft = 0x70, kMoveUp = 0x71, kMoveRight = 0x72, kMoveDown = 0x73,
                  kMovePageLeft = 0x74, kMovePageUp = 0x75, kMovePageRight = 0x76,
                  kMovePageDown = 0x77, kMoveSkipLeft = 0x7C, kMoveSkipUp = 0x7D,
                  kMoveSkipRight = 0x7E, kMoveSkipDown = 0x7F;

// The actions left .. skip_down as move codes; the second half for right-to-left tables.
constexpr uint8_t kMoveCodes[24] = {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,
                                    0x7C, 0x7D, 0x7E, 0x7F, 0x72, 0x71, 0x70, 0x73,
                                    0x76, 0x75, 0x74, 0x77, 0x7E, 0x7D, 0x7C, 0x7F};

constexpr uint32_t kKeyContexts = 0x11500;
// The twelve codes from kActLeft to kActSkipDown run in the same order as each half of kMoveCodes,
// so their distance from kActLeft is the index there. Renumbering one of them or reordering the
// table breaks the cursor keys.
constexpr uint32_t kActLeft = 6, kActSkipDown = 17, kActFirst = 18, kActLast = 19, kActHelp = 5;
constexpr uint32_t kActUndo = 0x100, kActCut = 0x101, kActCopy = 0x102, kActPaste = 0x103,
                   kActOpen = 0x104, kActSave = 0x105, kActSaveAs = 0x106, kActSelectAll = 0x108;
// Four consecutive codes in the order left, up, right, down. xsheet_table_key takes the distance
// from kActScrollLeft as a direction and adds it to the first code of a move group.
constexpr uint32_t kActScrollLeft = 0x1001, kActScrollDown = 0x1004;
constexpr uint32_t kActFind = 0x40B;
constexpr uint32_t kXsBlock = 0x10000, kXsBlockHigh = 0x10001, kXsBlockLow = 0x10002,
                   kXsBlockAll = 0x10003, kXsBlockFlip = 0x10004, kXsExtendDown = 0x10005,
                   kXsExtendUp = 0x10006, kXsEntry = 0x10007, kXsInsmodeStep = 0x10008,
                   kXsInsmodeClrstp = 0x10009, kXsOverwrite = 0x1000A, kXsDelete = 0x1000B,
                   kXsFrameAdd = 0x1000C, kXsFrameSub = 0x1000D, kXsRemarkEntry = 0x1000E,
                   kXsUndo = 0x1000F, kXsUndoKeep = 0x10010, kXsAdvanceToggle = 0x10011,
                   kXsOpenItem = 0x1001C, kXsNext = 0x1001D, kXsPrev = 0x1001E,
                   kXsLevelProps = 0x1001F, kXsFmtOverride = 0x10027;
// Engine key codes of the edit commands.
constexpr uint8_t kKeyPasteCommand = 0xAC, kKeyClearCommand = 0xAD, kKeySelectAllCommand = 0xAE,
                  kKeyCutCommand = 0xAA, kKeyUndoCommand = 0x6E, kKeyEscape = 0x1A;

// Answers null both for no column and for a level without an exposure column, so callers need one
// test for the two cases.
ExposureColumn* exposure_of(const TableColumn* c) { return c ? column_level(c)->column : nullptr; }

// The number of frames in the column, 0 when there is no column or no exposure. Valid frames are 0
// to length - 1, so test for 0 before subtracting 1: the value is unsigned and would wrap to
// 0xFFFFFFFF.
uint32_t column_length(const TableColumn* c) {
  const ExposureColumn* e = exposure_of(c);
  return e ? e->total_length : 0;
}

bool contents_withheld(const XsheetTable* t) {
  return t->xsheet && t->xsheet->scene && (t->xsheet->scene->flags & kSceneLoading);
}

// Hands a command to the owner window: the message becomes a change notice with the command.
void to_owner(MessageRecord* m, uint32_t command) {
  // The payload is overwritten here, so anything needed from the key or pointer message must be
  // read before this call. The non-zero code also serves as a signal: action and
  // xsheet_table_menu_filter look for MSG_CHANGED and then leave the message standing instead of
  // marking it used up.
  m->code = MSG_CHANGED;
  std::memset(m->payload, 0, sizeof m->payload);
  std::memcpy(m->payload, &command, sizeof command);
  m->flags &= ~MF_NO_WINDOW;
}

// At least 1, so that a page key still moves the cursor when first and last row coincide.
uint32_t page_rows(const XsheetTable* t) {
  return std::max<uint32_t>(1, t->last_row - t->first_row);
}

// The next column of non-zero width, by n steps in list order (-n: back), staying on the last
// one found.
TableColumn* column_step(TableColumn* from, int32_t n) {
  // Columns of zero width are passed over without counting as a step. With n = 6 and only two
  // visible columns ahead, the walk ends at the list's end and answers the second of them; with
  // none ahead it answers the starting column itself.
  TableColumn* at = from;
  for (TableColumn* c = from; c && n != 0;) {
    c = n > 0 ? c->next : c->previous;
    if (!c) break;
    if (c->x_end > c->x_start) {
      at = c;
      n += n > 0 ? -1 : 1;
    }
  }
  return at;
}

// Finds the run that covers a frame by stepping back from the frame by the cursor's offset in the
// run. For a run of 5 frames starting at 10, row 12 has offset 2 and gives start 10, length 5. A
// length of 0 means there is no run, past the end for example, and start is then the row itself.
void run_bounds(const TableColumn* c, uint32_t row, uint32_t* start, uint32_t* length) {
  *start = row;
  *length = 0;
  ExposureColumn* e = exposure_of(c);
  ColumnCursor cursor;
  if (!e || row >= e->total_length || column_cursor_init(&cursor, e, row) != STATUS_OK) return;
  const ExposureRun* run = column_cursor_run(&cursor);
  if (!run) return;
  *start = row - cursor.offset;
  *length = run->length;
}

// The cell code of the run at a frame (remap forms resolved), 0 past the end.
uint32_t cell_code_at(const TableColumn* c, uint32_t frame) {
  ExposureColumn* e = exposure_of(c);
  ColumnCursor cursor;
  if (!e || frame >= e->total_length || column_cursor_init(&cursor, e, frame) != STATUS_OK) return 0;
  const ExposureRun* run = column_cursor_run(&cursor);
  return run ? column_resolve_code(e, run->code) : 0;
}

// The name of the item a cell code names, or none.
const char* item_name(SceneRecord* scene, uint32_t code) {
  // The low 12 bits of a cell code are cleared to get the number the object is stored under. The
  // answer points into the object's own attribute data and is no copy, so use it before the object
  // can change or go.
  if (!scene || !cell_is_id(code)) return nullptr;
  ObjectSlot* slot = object_slot_find(scene, code & ~0xFFFu);
  return slot ? reinterpret_cast<const char*>(attribute_data(object_head(slot))) : nullptr;
}

// From the run at a frame, the neighbouring runs whose items share its name's prefix (runs on
// the same object page count as equal) become the selection.
void select_same_prefixes(XsheetTable* t, TableColumn* c, uint32_t frame) {
  // The selection grows outwards from the run at the frame, one whole run at a time, first towards
  // frame 0 and then towards the column's end. If that run names no item, the current selection
  // stays as it is.
  SceneRecord* scene = t->xsheet ? t->xsheet->scene : nullptr;
  const uint32_t code = cell_code_at(c, frame);
  const char* reference = item_name(scene, code);
  if (!reference) return;
  // Cells that are not item identifiers, empty ones among them, never match, so they end the walk
  // in either direction. Comparing the page first spares a name lookup for codes of the same
  // object.
  auto same = [&](uint32_t other) {
    if (!cell_is_id(other)) return false;
    if ((other & ~0xFFFu) == (code & ~0xFFFu)) return true;
    const char* name = item_name(scene, other);
    return name && name_prefix_matches(name, reference);
  };
  uint32_t start, length;
  run_bounds(c, frame, &start, &length);
  uint32_t first = start, end = start + length;
  // first is the start of the block so far, so first - 1 lies in the run before it. Jumping to
  // that run's start takes its frames in one step.
  while (first > 0 && same(cell_code_at(c, first - 1))) {
    uint32_t s0, l0;
    run_bounds(c, first - 1, &s0, &l0);
    first = s0;
  }
  // end is one past the block's last frame, which makes it the first frame of the following run.
  // With matching runs 4..7 and 8..11 and the walk starting in the first, end goes from 8 to 12
  // and frames up to 11 are selected.
  while (end < column_length(c) && same(cell_code_at(c, end))) {
    uint32_t s0, l0;
    run_bounds(c, end, &s0, &l0);
    end = s0 + l0;
  }
  xsheet_table_select_copy(t, c, first, end - 1);
}

// Mode bytes of levels in the order of their texts (29184 + 2n).
constexpr uint8_t kModeBytes[26] = {0, 4, 7, 8, 16, 21, 22, 24, 20, 1, 2, 25, 5,
                                    12, 13, 14, 6, 3, 23, 10, 11, 17, 9, 15, 18, 19};

// The help set's tip texts of the level heads (their numbers in the help key table).
constexpr uint32_t kHelpHeadCheckbox = 0x10004227, kHelpHeadSizerLeft = 0x10004229,
                   kHelpHeadSizerRight = 0x1000422B, kHelpHeadId = 0x1000422D,
                   kHelpHeadName = 0x1000422F, kHelpHeadNoName = 0x10004231;

// A missing text and an empty one both come back as null, so callers choose their fallback with a
// single test.
const char* help_text(uint32_t id) {
  const char* t = gui_text_by_id(id, nullptr);
  return t && *t ? t : nullptr;
}

// A head tip: the text and whether it went through the active character map already.
struct HeadTip {
  // The converted mark must travel with the text: xsheet_table_tip hands converted and unconverted
  // text to show_tip in different arguments, and a wrong mark would put the text in the wrong one.
  std::string text;
  bool converted = false;
};

// Formats a help text and converts it through the character map; empty when that fails.
HeadTip formatted_tip(const char* format, const FormatItem* items) {
  char plain[1000], converted[1000];
  if (text_format(format, items, plain, sizeof plain, 0) != STATUS_OK) return {};
  if (charmap_encode(plain, converted, sizeof converted, nullptr) != STATUS_OK) return {};
  return {converted, true};
}

// The tip of a head zone from the help set's texts: the enable box and the sizers their texts,
// the identifier "head_id" with the level's identifier, the name "head_name" (name, mode text,
// the mode's help) or "head_noname" (mode text, the mode's help); without a help text the bare
// identifier, name or mode text. Empty when there is nothing to show.
HeadTip head_tip(TableColumn* c, uint32_t part) {
  ColumnEntry* level = column_level(c);
  // These zones need neither level name nor mode. The enable box wins over a sizer when several
  // bits are set, and the left sizer over the right one.
  if (part & (kPartEnableBox | kPartLeftSizer | kPartRightSizer)) {
    const uint32_t id = (part & kPartEnableBox)  ? kHelpHeadCheckbox
                        : (part & kPartLeftSizer) ? kHelpHeadSizerLeft
                                                  : kHelpHeadSizerRight;
    const char* text = help_text(id);
    return {text ? text : ""};
  }
  if (part & kPartIdentifier) {
    // The identifier is at most 4 characters and may fill its field without a closing zero, so its
    // length is bounded here instead of read as a plain C string.
    const std::string id = level->column ? std::string(level->column->content_name, strnlen(level->column->content_name, 4)) : "";
    const char* format = help_text(kHelpHeadId);
    if (!format) return {id};
    const FormatItem items[] = {format_text(id.c_str(), true)};
    return formatted_tip(format, items);
  }
  std::string mode;
  const char* mode_help = nullptr;
  // The position of the mode byte in the table, not the byte itself, selects the text: mode 7
  // stands at position 2 and gives 29184 + 4 = 29188. A mode byte that is not in the table leaves
  // the mode text empty.
  for (int n = 25; n >= 0; --n) {
    if (kModeBytes[n] != c->mode) continue;
    const uint32_t id = 29184 + 2 * uint32_t(n);
    mode = message_text_or_empty(id);
    // A mode has a help text only where a language's help file gives one: a quiet lookup.
    mode_help = text_find(text_set_help(), id | TEXT_ID_HELP, nullptr);
    if (mode_help && !*mode_help) mode_help = nullptr;
    if (!mode.empty() && mode_help) mode += std::string(" - ") + mode_help;
    break;
  }
  const std::string name = level->name ? level->name : "";
  // Without a mode text only the bare name is left to show. It is converted here because it does
  // not pass through formatted_tip; when the conversion fails the tip stays empty.
  if (mode.empty()) {
    if (name.empty()) return {};
    HeadTip tip;
    char converted[1000];
    if (charmap_encode(name.c_str(), converted, sizeof converted, nullptr) == STATUS_OK) tip = {converted, true};
    return tip;
  }
  const char* help = mode_help ? mode_help : "";
  if (!name.empty()) {
    const char* format = help_text(kHelpHeadName);
    if (!format) return {name};
    const FormatItem items[] = {format_text(name.c_str()), format_text(mode.c_str()), format_text(help, true)};
    return formatted_tip(format, items);
  }
  const char* format = help_text(kHelpHeadNoName);
  if (!format) return {mode};
  const FormatItem items[] = {format_text(mode.c_str()), format_text(help, true)};
  return formatted_tip(format, items);
}

// The highlight is kept in two places, as a flag on the column and as the hovered parts of the
// table, and both have to be cleared together.
void hover_end(XsheetTable* t) {
  if (t->hover_column) t->hover_column->flags &= ~kColumnHover;
  xsheet_table_set_hover(t, 0);
}

// Carries out one cursor move. The editor is closed before the cursor is read, so the move starts
// from wherever the cursor stands after closing. Left and right arrive already mirrored for
// right-to-left tables, because action picked the code from the matching half of kMoveCodes.
void move(XsheetTable* t, MessageRecord* m, uint8_t code, uint32_t step) {
  xsheet_table_edit_close(t);
  TableColumn* c = t->cursor_column;
  uint32_t row = t->cursor_row;
  const bool single = (t->flags & kTableSingleLevel) != 0;
  switch (code) {
    case kMoveLeft:
    case kMoveRight:
    case kMovePageLeft:
    case kMovePageRight:
    case kMoveSkipLeft:
    case kMoveSkipRight: {
      const bool left = code == kMoveLeft || code == kMovePageLeft || code == kMoveSkipLeft;
      // A table showing a single level has no neighbour column to go to, so the sideways move
      // becomes a command to the owner, 16 for left and 15 for right.
      if (single) {
        to_owner(m, left ? 16 : 15);
        return;
      }
      const bool page = code == kMovePageLeft || code == kMovePageRight;
      // A page sideways is 6 visible columns and a skip is one; a plain move takes the given step,
      // which is above 1 only when a wheel message brought a larger count.
      const int32_t n = int32_t(page ? 6 : (code == kMoveSkipLeft || code == kMoveSkipRight) ? 1 : step);
      TableColumn* to = column_step(c, left ? -n : n);
      // A sideways skip takes the block along: a block on frames 4..9 is selected on the same
      // frames of the neighbour column, and without a block the cursor's cell is. The bounds are
      // read before the cursor moves, so they do not depend on what the move does to the
      // selection.
      if (code == kMoveSkipLeft || code == kMoveSkipRight) {
        const bool had = t->selection_column != nullptr;
        const uint32_t first = had ? t->selection_first : row, last = had ? t->selection_last : row;
        xsheet_table_set_cursor(t, to, row);
        xsheet_table_select_copy(t, to, first, last);
        return;
      }
      c = to;
      break;
    }
    case kMoveUp:
      if (row == 0) return;
      row = row > step ? row - step : 0;
      break;
    case kMoveDown:
      // Downward moves are not held at the column's end here; the cursor may stand past the last
      // frame, and code that reads the cell under it has to allow for that.
      row += step;
      break;
    case kMovePageUp:
      // A page up lands on frame 0 unless both the cursor and the first visible row are at least a
      // page away from it. With pages of 20 rows and the cursor on 30, a first row of 25 gives 10,
      // while a first row of 15 gives 0.
      row = row > page_rows(t) && t->first_row >= page_rows(t) ? row - page_rows(t) : 0;
      break;
    case kMovePageDown:
      row += page_rows(t);
      break;
    case kMoveSkipUp:
    case kMoveSkipDown: {
      const uint32_t to = code == kMoveSkipUp ? (row ? row - 1 : 0) : row + 1;
      // The anchor is the end of the block that stays put, opposite the cursor. For a block 5..9
      // with the cursor on 5 the anchor becomes 9, so a step down shrinks the block from its top.
      // When the column has no block, the cursor's frame is the anchor and a new block starts
      // there.
      if (t->selection_column != c) {
        t->selection_anchor = row;
      } else if (t->selection_first == row) {
        t->selection_anchor = t->selection_last;
      } else {
        t->selection_anchor = t->selection_first;
      }
      // The flag stands only while the cursor moves, to tell this move apart from a plain one. The
      // anchor must be set before it.
      t->flags |= kTableSelecting;
      xsheet_table_set_cursor(t, c, to);
      t->flags &= ~kTableSelecting;
      return;
    }
    default:
      return;
  }
  xsheet_table_set_cursor(t, c, row);
}

void select_column(XsheetTable* t) {
  TableColumn* c = t->cursor_column;
  // An empty column leaves the selection alone, since length - 1 would wrap round.
  const uint32_t length = column_length(c);
  if (length) xsheet_table_select_copy(t, c, 0, length - 1);
}

// Starts an entry with a text and commits it at once (the paste keys).
void paste_entry(XsheetTable* t, bool before) {
  // The old block and any open editor go first, since the paste mark is then written straight into
  // the editor's text field. The field is filled and committed without the editor being opened.
  xsheet_table_selection_clear(t);
  xsheet_table_edit_close(t);
  auto* in = reinterpret_cast<InputGadget*>(t->edit_field);
  auto* v = in ? static_cast<TextValue*>(in->gadget.value) : nullptr;
  if (!v || !v->text) return;
  // The entry is a single slash for a plain paste and a double one for a paste with Shift. The
  // field must have room for three bytes, the closing zero included.
  std::strcpy(v->text, before ? "//" : "/");
  t->edit_mode = kEditEntry;
  t->flags |= kTableEntry;
  xsheet_table_edit_commit(t);
  t->flags &= ~kTableEntry;
}

// Copy: the block goes into the scene's cell clipboard. A block made by extending it with
// Shift and the arrows or the wheel is not copied as it grows, as one finished with the pointer
// is; copied as a finished extension it is copied even when it is the block copied last.
void copy_block(XsheetTable* t) {
  // Callers check first that there is a block. Selecting it again with its own bounds is what
  // copies it.
  t->flags |= kTableSelecting;
  xsheet_table_select_copy(t, t->selection_column, t->selection_first, t->selection_last);
}

// Copy without a block: the cell under the cursor goes into the scene's cell clipboard, as a
// block of that one cell would, and no block is made. Past the column's end there is no cell:
// the clipboard keeps what it holds.
void copy_cursor_cell(XsheetTable* t) {
  ExposureColumn* e = exposure_of(t->cursor_column);
  SceneRecord* scene = t->xsheet ? t->xsheet->scene : nullptr;
  ColumnCursor cursor;
  if (!scene || !e || t->cursor_row >= e->total_length || column_cursor_init(&cursor, e, t->cursor_row) != STATUS_OK)
    return;
  clipboard_fill(scene, &cursor, 1);
}

// Runs an edit that needs no typed text: the mode tells the commit what to do, and kTableEntry is
// raised only for the length of that call. Set the mode first, because the commit takes no other
// argument.
void commit_mode(XsheetTable* t, uint8_t mode) {
  t->edit_mode = mode;
  t->flags |= kTableEntry;
  xsheet_table_edit_commit(t);
  t->flags &= ~kTableEntry;
}

// Cut: the block goes into the scene's cell clipboard and out of its column. A block grown with
// Shift was not copied as it grew, so it is copied here, or the cut would lose its cells.
void cut_block(XsheetTable* t) {
  // Without a block nothing is cut, whereas Copy then falls back to the cell under the cursor.
  if (!t->selection_column) return;
  copy_block(t);
  commit_mode(t, kEditDelete);
}

// Moves the cursor from run to run. Going back from the middle of a run leads to the start of the
// run before it, not to the start of its own: with runs 0..3 and 4..9, frame 6 goes to 0.
void next_run(XsheetTable* t, bool forward) {
  TableColumn* c = t->cursor_column;
  const uint32_t row = t->cursor_row, length = column_length(c);
  uint32_t start, run;
  run_bounds(c, row, &start, &run);
  uint32_t target = row;
  if (forward) {
    // From the last run this gives the column's length, the first frame past the end. Further down
    // there is no run, so the cursor goes on by pages.
    target = run ? start + run : row;
    if (target == row) target = row + page_rows(t);
  } else {
    if (row == 0) return;
    // The way back from beyond the end has two stops: first the frame just past the last one, then
    // the start of the last run. With 10 frames, 25 goes to 10 and from there into the last run.
    if (row >= length) {
      uint32_t last_start = 0, last_length = 0;
      if (length) run_bounds(c, length - 1, &last_start, &last_length);
      target = row == length ? last_start : length;
    } else if (start == 0) {
      target = 0;
    } else {
      uint32_t before_start, before_length;
      run_bounds(c, start - 1, &before_start, &before_length);
      target = before_start;
    }
    if (target == row) target = page_rows(t) > t->first_row ? 0 : row - std::min(row, page_rows(t));
  }
  xsheet_table_set_cursor(t, c, target);
}

// Typing: the editor opens on the cursor cell and the key becomes its first character.
void typing(XsheetTable* t, MessageRecord* m) {
  const KeyPayload* k = key_payload(m);
  // Keys in this range other than Backspace are left with their message code intact, so they can
  // still be handled elsewhere. The key without a character below is instead used up by setting
  // the code to 0.
  if (k->key_code >= 0x20 && k->key_code <= 0x5F && k->key_code != kKeyBackspace) return;
  if ((k->key_code == kKeyBackspace && (m->flags & kInputControl)) || (!k->character && !k->code_point)) {
    m->code = 0;
    return;
  }
  if (t->flags & kTableEditorOpen) {
    m->code = 0;
    return;
  }
  xsheet_table_selection_clear(t);
  t->edit_mode = kEditEntry;
  xsheet_table_edit_place(t);
  auto* in = reinterpret_cast<InputGadget*>(t->edit_field);
  if (!in || !(t->flags & kTableEditorOpen)) {
    m->code = 0;
    return;
  }
  // The editor has to be placed before it gets the key, or there would be no field for the
  // character to go into. If the field does not hold the input grab after that first key, the
  // entry is cancelled so that no editor is left standing without input.
  xsheet_table_editor_key(t, m);
  if (!(in->gadget.flags & GADGET_GRAB)) xsheet_table_edit_cancel(t);
  m->code = 0;
}

// Carries out one key action. Leaving a case with break marks the message as used up at the end;
// leaving with return keeps its code, which is needed wherever to_owner has turned it into a
// notice or typing has decided on its own.
void action(XsheetTable* t, MessageRecord* m, uint32_t a, uint32_t step) {
  TableColumn* c = t->cursor_column;
  switch (a) {
    case kActFirst:
      xsheet_table_edit_close(t);
      // With a block the first press goes to the block's start and a press there goes on to frame
      // 0. For a block 10..20 and the cursor on 15 that is 10, then 0. The Last key works the same
      // way with the block's end and the column's length.
      xsheet_table_set_cursor(t, c, t->selection_column && t->selection_first != t->cursor_row ? t->selection_first : 0);
      break;
    case kActLast:
      // While the scene is loading the key is used up without a move, because the target depends
      // on the column's length.
      if (contents_withheld(t)) break;
      xsheet_table_edit_close(t);
      xsheet_table_set_cursor(t, c, t->selection_column && t->selection_last != t->cursor_row ? t->selection_last
                                                                                              : column_length(c));
      break;
    case kXsNext:
      xsheet_table_edit_close(t);
      next_run(t, true);
      break;
    case kXsPrev:
      xsheet_table_edit_close(t);
      next_run(t, false);
      break;
    case kXsBlock:
      // One key steps through three states: no block starts one at the cursor cell, a block being
      // extended is fixed between anchor and cursor, and a finished block is dropped. The anchor
      // may lie on either side: anchor 12 and cursor 8 give 8..12.
      if (!t->selection_column) {
        xsheet_table_select_cursor_cell(t);
      } else if (t->flags & kTableSelecting) {
        const uint32_t a0 = std::min(t->selection_anchor, t->cursor_row);
        const uint32_t b0 = std::max(t->selection_anchor, t->cursor_row);
        xsheet_table_select_copy(t, c, a0, b0);
      } else {
        xsheet_table_selection_clear(t);
      }
      break;
    case kXsBlockHigh: {
      // Keeps the end of the block, or the column's last frame without one, and moves its start to
      // the cursor. The order is sorted because the cursor may be past that end: with 10 frames
      // and the cursor on 14 the block is 9..14.
      const uint32_t end = t->selection_column ? t->selection_last : (column_length(c) ? column_length(c) - 1 : 0);
      xsheet_table_select_copy(t, c, std::min(t->cursor_row, end), std::max(t->cursor_row, end));
      break;
    }
    case kXsBlockLow: {
      // The counterpart of the case above: the block's start, or frame 0 without one, stays and
      // the end goes to the cursor.
      const uint32_t start = t->selection_column ? t->selection_first : 0;
      xsheet_table_select_copy(t, c, std::min(start, t->cursor_row), std::max(start, t->cursor_row));
      break;
    }
    case kXsBlockAll:
    case kActSelectAll:
      select_column(t);
      break;
    case kXsExtendDown:
    case kXsExtendUp: {
      xsheet_table_edit_close(t);
      xsheet_table_selection_clear(t);
      uint32_t row = t->cursor_row;
      xsheet_table_extend_run(c, &row, a == kXsExtendDown ? 0 : 1);
      break;
    }
    case kXsEntry:
      // A cell entry drops the block before the editor opens, while the remark entry below leaves
      // it standing.
      xsheet_table_selection_clear(t);
      t->edit_mode = kEditEntry;
      xsheet_table_edit_place(t);
      break;
    case kXsRemarkEntry:
      t->edit_mode = kEditNote;
      xsheet_table_edit_place(t);
      break;
    case kXsDelete:
      // The Delete key takes the cursor's frame, as the Delete button and the item list's key do.
      commit_mode(t, kEditDeleteCursor);
      break;
    case kActCut:
      cut_block(t);
      break;
    case kXsFrameAdd:
      commit_mode(t, kEditLengthen);
      break;
    case kXsFrameSub:
      commit_mode(t, kEditShorten);
      break;
    case kActPaste:
      paste_entry(t, (m->flags & kInputShift) != 0);
      break;
    case kXsUndo:
      if (t->flags & kTableEditorOpen) {
        xsheet_table_edit_cancel(t);
      } else {
        xsheet_table_selection_clear(t);
        // Escape cancels what is open: with no editor that is the block at most, never an edit.
        if (key_payload(m)->key_code != kKeyEscape) xsheet_table_undo(t, 0);
      }
      break;
    // Differs from the undo above in closing an open editor where that one cancels it, and in
    // passing 1 to xsheet_table_undo.
    case kXsUndoKeep:
      if (t->flags & kTableEditorOpen) {
        xsheet_table_edit_close(t);
      } else {
        xsheet_table_selection_clear(t);
        xsheet_table_undo(t, 1);
      }
      break;
    case kActFind:
      if (m->flags & kInputShift) {
        to_owner(m, 11);
        return;
      }
      return;
    default:
      if (a >= kActLeft && a <= kActSkipDown) {
        // Action 8 is at distance 2 and gives move code 0x72, right; in a right-to-left table it
        // reads entry 14 instead and gives 0x70, left.
        const uint8_t code = kMoveCodes[(a - kActLeft) + ((t->flags & kTableRightToLeft) ? 12 : 0)];
        move(t, m, code, step);
        // A sideways move in a single-level table has become a notice for the owner, and clearing
        // the code below would lose it.
        if (m->code == MSG_CHANGED) return;
        break;
      }
      typing(t, m);
      return;
  }
  m->code = 0;
}

// Tells which actions the table leaves alone. For these xsheet_table_key returns with the message
// unchanged, so an action added here must not also be expected in action. Find is left alone only
// without Shift; with Shift the table sends the owner a command for it.
bool window_acts(uint32_t a, uint32_t flags) {
  if (a == kActHelp || a == kActOpen || a == kActSave || a == kActSaveAs || a == 0x40A) return true;
  if (a == kActFind) return !(flags & kInputShift);
  // The level properties are the window's to open, for the cursor's level.
  if (a == kXsBlockFlip || a == kXsInsmodeStep || a == kXsInsmodeClrstp || a == kXsOverwrite ||
      a == kXsFmtOverride || a == kXsLevelProps)
    return true;
  return a >= kXsAdvanceToggle && a <= kXsOpenItem;
}

}  // namespace

// Decides in stages who gets a key: states in which the table takes none, command key codes, keys
// that are always typed, and last the key map. The order matters, since each stage returns before
// the next can see the key.
void xsheet_table_key(XsheetTable* t, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  if (t->flags & kTableMenuOpen) return;
  const bool wheel = k->key_code == kKeyWheel;
  if (wheel) {
    // The wheel counts only while the pointer is over the table and it has really turned; other
    // keys do not depend on the pointer.
    if (!(t->gadget.flags & GADGET_HOVER) || k->count == 0) return;
  } else if ((m->flags & MF_OFF) || (k->key_code >= 0x60 && k->key_code <= 0x65)) {
    return;
  }
  // A key ends a press that is still being tracked. Flag and timer go together, or the timer would
  // go on running for a press that is over.
  if (t->flags & kTablePressTracked) {
    t->flags &= ~kTablePressTracked;
    timer_stop(&t->press_timer);
  }
  if (t->hover_column) {
    t->hover_column->flags &= ~kColumnHover;
    xsheet_table_set_hover(t, 0);
  }
  if (!t->cursor_column) return;
  // While the cursor is not shown the key is used up, so that nothing is edited at a place the
  // user cannot see.
  if (!(t->flags & kTableCursorShown)) {
    m->code = 0;
    return;
  }
  switch (k->key_code) {
    case kKeyPasteCommand:
      paste_entry(t, (m->flags & kInputShift) != 0);
      m->code = 0;
      return;
    case kKeyClearCommand:
      xsheet_table_selection_clear(t);
      m->code = 0;
      return;
    case kKeySelectAllCommand:
      select_column(t);
      m->code = 0;
      return;
    case kKeyCutCommand:
      cut_block(t);
      m->code = 0;
      return;
    case kKeyUndoCommand:
      action(t, m, kXsUndo, 1);
      return;
    default:
      break;
  }
  // These keys go straight to typing without a look at the key map, so a binding for one of them
  // has no effect here.
  if (k->key_code <= 0x19 || (k->key_code >= kKeyDigit0 && k->key_code <= kKeyDigit0 + 9)) {
    typing(t, m);
    return;
  }
  KeyInput input{k->key_code, k->character, k->count, m->flags};
  uint32_t a = keymap_lookup(input, kKeyContexts);
  uint32_t step = 1;
  if (a >= kActScrollLeft && a <= kActScrollDown) {
    const uint32_t d = a - kActScrollLeft;  // left, up, right, down
    if (wheel) {
      const uint32_t modifiers = m->flags & 0xFF;
      // Shift alone with the wheel extends the block by a frame: action 15 is skip up and 17 is
      // skip down, and the sideways directions are folded into these two.
      if (modifiers == kInputShift) {
        a = (d == 0 || d == 1) ? 15 : 17;
      } else {
        a = kActLeft + d;
        // The direction is already in the action, so only the size of the count is used: a count
        // of -3 moves by 3.
        step = uint32_t(std::abs(int32_t(k->count)));
      }
    } else {
      // From the keyboard, scroll actions become page moves with Control (10 to 13) and skip moves
      // otherwise (14 to 17). With Control and up, d is 1 and the result is 11, page up.
      a = ((m->flags & kInputControl) ? 10 : 14) + d;
    }
  }
  if (window_acts(a, m->flags)) return;
  if (a == kActCopy && t->selection_column) {
    copy_block(t);
    m->code = 0;
    return;
  }
  if (a == kActCopy && !(t->flags & kTableEditorOpen)) {
    copy_cursor_cell(t);
    m->code = 0;
    return;
  }
  if (a == kActUndo || a == kActCopy) {
    typing(t, m);
    return;
  }
  action(t, m, a, step);
}

void xsheet_table_select_cursor_cell(XsheetTable* t) {
  if (!t->cursor_column) return;
  // Flag and anchor are set before the selection is made, so this cell counts as a block still
  // being extended and the block key can later stretch it from here to the cursor.
  t->flags |= kTableSelecting;
  t->selection_anchor = t->cursor_row;
  xsheet_table_select(t, t->cursor_column, t->cursor_row, t->cursor_row);
}

// Mode 0 lets the run before take over the frames up to and including the row, mode 1 lets the run
// after take over the frames from the row on, and mode 2 cuts the column off behind the row. The
// row is only read. Each early return comes before the first change, so no half-done edit is left
// without its commit.
void xsheet_table_extend_run(TableColumn* column, uint32_t* row_in, int32_t mode) {
  ExposureColumn* e = exposure_of(column);
  XsheetTable* t = column ? column->table : nullptr;
  SceneRecord* scene = t && t->xsheet ? t->xsheet->scene : nullptr;
  if (!e || !scene) return;
  const uint32_t r = *row_in;
  scene->history.edit_frame = int32_t(r);
  const uint32_t length = e->total_length;
  ColumnCursor cursor;
  if (mode == 2) {
    if (r + 1 >= length) return;
    if (column_cursor_init(&cursor, e, r + 1) != STATUS_OK) return;
    // With 20 frames and row 7, the 12 frames 8..19 go and the column keeps 8.
    column_delete_frames(&cursor, length - r - 1);
  } else if (mode == 0) {
    if (r >= length) {
      // Past the end, mode 0 lengthens the column until the row is its last frame. An empty column
      // gets one run of r + 1 frames with code 0; otherwise the last run grows, with 10 frames and
      // row 12 by 3.
      if (length == 0) {
        const ExposureRun run = {r + 1, 0};
        column_cursor_init(&cursor, e, 0);
        column_insert_runs(&cursor, &run, 1);
      } else {
        if (column_cursor_init(&cursor, e, length - 1) != STATUS_OK) return;
        column_run_extend(&cursor, r - length + 1);
      }
    } else {
      uint32_t start, run_length;
      run_bounds(column, r, &start, &run_length);
      // The first run has no run before it, so its frames up to the row are filled with code 0.
      // Otherwise the code is copied as stored, not resolved, so a remap form stays a remap form.
      uint32_t code = 0;
      if (start > 0) {
        if (column_cursor_init(&cursor, e, start - 1) != STATUS_OK) return;
        code = column_cursor_run(&cursor)->code;
      }
      // Inserting n frames and then deleting n right behind them keeps the column's length. With A
      // on 0..4, B on 5..9 and row 7, n is 3: A is inserted on 5..7, B moves to 8..12, and
      // deleting 3 at 8 leaves B on 8..9.
      const uint32_t n = r - start + 1;
      const ExposureRun run = {n, code};
      if (column_cursor_init(&cursor, e, start) != STATUS_OK) return;
      column_insert_runs(&cursor, &run, 1);
      if (column_cursor_init(&cursor, e, start + n) == STATUS_OK) column_delete_frames(&cursor, n);
    }
  } else {
    if (r >= length) return;
    uint32_t start, run_length;
    run_bounds(column, r, &start, &run_length);
    const uint32_t end = start + run_length, n = end - r;
    // The last run has no run after it to take over its frames, so they are removed and the column
    // ends just before the row.
    if (end >= length) {
      if (column_cursor_init(&cursor, e, r) != STATUS_OK) return;
      column_delete_frames(&cursor, n);
    } else {
      if (column_cursor_init(&cursor, e, end) != STATUS_OK) return;
      // The code is read before the insertion, while end still points at the run after. With B on
      // 5..9, C from 10 and row 7, three frames of C go in at 7 and the three pushed-out frames of
      // B are deleted at 10.
      const ExposureRun run = {n, column_cursor_run(&cursor)->code};
      if (column_cursor_init(&cursor, e, r) != STATUS_OK) return;
      column_insert_runs(&cursor, &run, 1);
      if (column_cursor_init(&cursor, e, r + n) == STATUS_OK) column_delete_frames(&cursor, n);
    }
  }
  // The inserted run can carry the same code as its neighbour, hence the merge. The row is clamped
  // because the edit may have shortened the column to end before it.
  if (e->total_length && column_cursor_init(&cursor, e, std::min(r, e->total_length - 1)) == STATUS_OK)
    column_cursor_merge_runs(&cursor);
  column->flags |= kColumnOwnCommit;
  scene_commit_pending(scene);
  column->flags &= ~kColumnOwnCommit;
}

void xsheet_table_add_level(XsheetTable* t, ColumnEntry* after, ColumnEntry* model, ExposureColumn* column,
                            int32_t mode) {
  if (!t->xsheet) return;
  t->flags |= kTableAddingLevels;
  // Modes 3 and 5 put the new level into the model's group; 2 and 4 make a plain level (where
  // it goes is the level it follows).
  const bool grouped = mode == 3 || mode == 5;
  // With no level to follow, the owner key is 0. The model is passed on only for the grouped
  // modes; the exposure column goes along in every mode and may be null.
  level_new_recorded(t->xsheet, after, grouped ? model : nullptr, column,
                     after && after->column ? after->column->owner_key : 0, grouped ? kAddOwnGroup : 0,
                     level_undo_cursor_of(t));
  t->flags &= ~kTableAddingLevels;
}

void xsheet_table_open_menu(XsheetTable* t, TableColumn* column, uint32_t part, uint32_t frame,
                            int32_t x, int32_t y) {
  // Fills the window's popup button with the entries for the part and opens it. The column, part
  // and variant kept in the table are what xsheet_table_menu_filter later uses to read the choice,
  // so they must match the entries built here.
  WindowRecord* window = t->gadget.window;
  auto* popup = window ? reinterpret_cast<ButtonGadget*>(window->popup_menu) : nullptr;
  t->flags &= ~kTableMenuOpen;
  MenuList* list = (part & kPartCell) ? t->menu_cell
                   : (part & (kPartLeftSizer | kPartRightSizer)) ? t->menu_sizer : t->menu_level;
  if (!popup || !list || !list->entries) return;
  if (t->hover_column && t->hover_column != column) t->hover_column->flags &= ~kColumnHover;
  t->hover_column = column;
  column->flags |= kColumnHover;
  xsheet_table_set_hover(t, part & ~kPartCursorShown);
  t->edit_column = column;
  t->menu_part = part;
  t->menu_variant = 0;
  // Bit n of grey disables entry n, so a change to the order of the entries has to be followed
  // here and in the choice functions.
  uint32_t grey = 0;
  // The entries are written into the table's own list, which must have room for twelve slots. A
  // null entry ends the list, so leftovers of an earlier, longer menu behind it do not show.
  const char** e = list->entries;
  if (part & kPartCell) {
    e[5] = message_text_or_empty(t->selection_column ? 4361 : 4359);
    e[6] = message_text_or_empty(4253);
    e[7] = nullptr;
    SceneRecord* scene = t->xsheet ? t->xsheet->scene : nullptr;
    const SceneRecord* owner = clipboard_owner();
    // Either the scene's own clipboard or that of the scene now owning the clipboard is enough to
    // offer the paste.
    const bool clip = (scene && scene->clipboard.frame_count) || (owner && owner->clipboard.frame_count);
    if (!clip) grey |= 1u << 3;
    if (!t->selection_column) grey |= 1u << 6;
    const uint32_t length = column_length(column);
    const bool whole = t->selection_column == column && t->selection_first == 0 && length &&
                       t->selection_last + 1 >= length;
    const uint32_t code = cell_code_at(column, frame);
    // An item made with "New item" is an object of no kind until it gets its contents.
    const bool object = scene && cell_is_id(code) && object_slot_find(scene, code & ~0xFFFu);
    const uint8_t kind = object ? object_kind_of(scene, code) : 0;
    if (object) {
      e[7] = message_text_or_empty(4257);
      e[8] = message_text_or_empty(6155);
      e[9] = message_text_or_empty(4347);
      e[10] = nullptr;
      if (kind == 'M') e[10] = message_text_or_empty(4171);
      if (kind == 'S') {
        e[10] = message_text_or_empty(4169);
        // The call is made here just for its status; anything but OK greys the entry.
        if (xsheet_table_phonemes(t, column, 0, 0) != STATUS_OK) grey |= 1u << 10;
      }
      e[11] = nullptr;
      if (whole) grey |= 1u << 8;
    } else if (cell_is_effect(code) && (code < 0x5F000000u || code > 0x5FFFFFFFu)) {
      // This set has no entry for selecting by name prefix, so each entry from 7 on stands one
      // place earlier than in the item set. Variant 2 records that for cell_menu_choice, and the
      // grey bit for the whole column is 7 instead of 8. Codes 0x5F000000 to 0x5FFFFFFF get
      // neither set and the menu ends after entry 6.
      e[7] = message_text_or_empty(6155);
      e[8] = message_text_or_empty(4349);
      e[9] = message_text_or_empty(4173);
      e[10] = nullptr;
      t->menu_variant = 2;
      if (whole) grey |= 1u << 7;
    }
  } else if (!(part & (kPartLeftSizer | kPartRightSizer))) {
    // The level menu offers group entries as the owner says.
    const int fixed = (t->flags & kTableSingleLevel) ? 3 : 4;
    // Starts at 0, so a table without a level_action gets no group entries. Bit 0x4 puts its entry
    // first, and 0x1 takes precedence over 0x2, so at most two are added. level_menu_choice relies
    // on this order.
    uint8_t offer = 0;
    if (t->level_action) t->level_action(&t->level_action, column_level(column), &offer, x, y, 2);
    int n = fixed;
    if (offer & 0x4) e[n++] = message_text_or_empty(4393);
    if (offer & 0x1) e[n++] = message_text_or_empty(4397);
    else if (offer & 0x2) e[n++] = message_text_or_empty(4395);
    e[n] = nullptr;
    if (t->flags & kTableSingleLevel) {
      // Entries 1 and 2 lead to the next and the previous level here, and are greyed at the ends
      // of the list.
      if (!column->next) grey |= 1u << 1;
      if (!column->previous) grey |= 1u << 2;
    }
  }
  auto* value = static_cast<GadgetValue*>(popup->gadget.value);
  // 99 stands for no choice made; xsheet_table_menu_filter tests for the same number.
  value->choice = 99;
  value->source_kind = VALUE_ARRAY_RAW;
  value->source = list->entries;
  popup->disabled_entries = grey;
  // The flag is set only when the popup really opened. Otherwise keys would go on being refused
  // for a menu that is not there.
  if (choice_button_reinit(popup, x, y) == STATUS_OK) t->flags |= kTableMenuOpen;
}

namespace {

// The cell menu's choice.
void cell_menu_choice(XsheetTable* t, MessageRecord* m, TableColumn* c, uint32_t choice) {
  // Brings the shorter effect menu into line with the item menu: its entry 7 becomes 8, selecting
  // the whole column, and its 8 and 9 become 9 and 10.
  if (t->menu_variant == 2 && choice > 6) ++choice;
  const uint32_t length = column_length(c);
  switch (choice) {
    // Makes the column end with the cursor's frame. With 10 frames, row 7 cuts it to 8 and row 12
    // lengthens it to 13. Row 10 changes nothing.
    case 2: {
      xsheet_table_selection_clear(t);
      uint32_t row = t->cursor_row;
      if (row < length) xsheet_table_extend_run(c, &row, 2);
      else if (row > length) xsheet_table_extend_run(c, &row, 0);
      break;
    }
    case 3: {
      SceneRecord* scene = t->xsheet ? t->xsheet->scene : nullptr;
      const SceneRecord* owner = clipboard_owner();
      if ((scene && scene->clipboard.frame_count) || (owner && owner->clipboard.frame_count)) paste_entry(t, false);
      break;
    }
    case 6:
      xsheet_table_selection_clear(t);
      break;
    case 7:
      select_same_prefixes(t, c, t->cursor_row);
      break;
    case 8:
      if (length) xsheet_table_select_copy(t, c, 0, length - 1);
      break;
    case 10:
      to_owner(m, (t->flags & kTableSingleLevel) ? 13 : 12);
      break;
    default:
      // The remaining entries are the owner's, their commands lying 2 above the entry number:
      // entry 9 sends 11, the command Shift with Find also sends.
      to_owner(m, choice + 2);
      break;
  }
}

// The level of the column before, or none.
ColumnEntry* level_before(const TableColumn* c) { return c->previous ? column_level(c->previous) : nullptr; }

// Entry numbers mean different things in the two kinds of table: 1 and 2 go to a neighbour level
// in a single-level table but add a level before or after this one otherwise. Entry 3 deletes the
// level only in the latter.
void level_menu_choice(XsheetTable* t, MessageRecord* m, TableColumn* c, uint32_t choice) {
  ColumnEntry* level = column_level(c);
  const bool single = (t->flags & kTableSingleLevel) != 0;
  if (choice == 0) {
    if (t->level_action) t->level_action(&t->level_action, level, m->sender, m->x, m->y, 0);
    return;
  }
  if (single && (choice == 1 || choice == 2)) {
    to_owner(m, choice == 1 ? 15 : 16);
    return;
  }
  if (!single && choice == 1) {
    // The new level goes behind the one before this column; for the first column that is null.
    xsheet_table_add_level(t, level_before(c), nullptr, nullptr, 2);
    return;
  }
  if (!single && choice == 2) {
    xsheet_table_add_level(t, level, nullptr, nullptr, 4);
    return;
  }
  if (!single && choice == 3) {
    level_delete_recorded(level, level_undo_cursor_of(t));
    return;
  }
  if (!t->level_action) return;
  uint8_t offer = 0;
  // The offer is asked for again because the entry number alone does not tell which group entry
  // was chosen. In a table of several levels with offer 0x5, choice 4 is the 0x4 entry and calls
  // with 3, while choice 5 calls with 1; with offer 0x1, choice 4 calls with 1.
  t->level_action(&t->level_action, level, &offer, m->x, m->y, 2);
  const uint32_t first_variable = single ? 3 : 4;
  const bool redirect = (offer & 0x4) && choice == first_variable;
  t->level_action(&t->level_action, level, nullptr, m->x, m->y, redirect ? 3 : 1);
}

void sizer_menu_choice(XsheetTable* t, TableColumn* c, uint32_t choice) {
  const bool left = (t->menu_part & kPartLeftSizer) != 0;
  // Adding at the left sizer means following the level before, at the right sizer following this
  // one. The side comes from the part stored when the menu opened, not from the pointer's present
  // place.
  ColumnEntry* after = left ? level_before(c) : column_level(c);
  const int32_t plain = left ? 2 : 4, grouped = left ? 3 : 5;
  switch (choice) {
    case 0:
      xsheet_table_add_level(t, after, nullptr, nullptr, plain);
      break;
    case 1:
      xsheet_table_add_level(t, after, nullptr, column_level(c)->column, plain);
      break;
    case 2:
      xsheet_table_add_level(t, after, column_level(c), nullptr, grouped);
      break;
    default:
      break;
  }
}

}  // namespace

bool xsheet_table_menu_filter(XsheetTable* t, MessageRecord* m) {
  WindowRecord* window = t->gadget.window;
  GadgetRecord* popup = window ? window->popup_menu : nullptr;
  if (!popup) {
    t->flags &= ~kTableMenuOpen;
    return false;
  }
  // While the popup is open it gets the messages it serves, and the others go back to the table. A
  // forwarded message may close it, in which case the same call goes on to carry out the choice.
  if (popup_is_open(popup)) {
    if (!popup_serves(m->code)) return false;
    popup_forward(popup, m, &t->gadget);
    if (popup_is_open(popup)) return true;
  }
  t->flags &= ~kTableMenuOpen;
  window_overlay_remove(window);
  // The menu's place shows the table again.
  window_redraw_rect(window, nullptr);
  // The choice is read once and reset to 99, so it cannot be carried out a second time.
  const uint32_t choice = static_cast<GadgetValue*>(popup->value)->choice;
  static_cast<GadgetValue*>(popup->value)->choice = 99;
  TableColumn* c = t->edit_column;
  // The code is cleared before the choice runs, so that afterwards MSG_CHANGED can only come from
  // the choice itself. The pointer position in the message stays readable for the level menu.
  m->code = 0;
  if (choice != 99 && c) {
    if (t->menu_part & kPartCell) cell_menu_choice(t, m, c, choice);
    else if (t->menu_part & (kPartLeftSizer | kPartRightSizer)) sizer_menu_choice(t, c, choice);
    else level_menu_choice(t, m, c, choice);
  }
  if (m->code != MSG_CHANGED) m->code = 0;
  hover_end(t);
  return true;
}

// Shows a head tip itself but leaves a cell's tip to the owner, which gets the cell's data through
// info_out. Without an info_out neither kind is shown.
void xsheet_table_tip(XsheetTable* t, MessageRecord* m) {
  m->code = 0;
  CellInfo* info = t->info_out;
  if (!info) return;
  WindowRecord* window = t->gadget.window;
  const bool open = window && (window->flags & WINDOW_OPEN);
  TableColumn* c = t->hover_column;
  constexpr uint32_t kHeadParts = kPartIdentifier | kPartName | kPartEnableBox | kPartLeftSizer | kPartRightSizer;
  if (c && (t->hover_part & kHeadParts) && !(t->hover_part & kPartCell)) {
    // The tip text stays with the table while the tip shows it.
    static HeadTip tip;
    tip = head_tip(c, t->hover_part);
    if (!tip.text.empty() && open) {
      const int32_t x = t->press_x + t->margin_x, y = t->press_y + t->margin_y;
      // Converted text goes in the third argument and plain text in the second, as the tip's mark
      // says.
      if (tip.converted) show_tip(window, nullptr, tip.text.c_str(), nullptr, 0, x, y);
      else show_tip(window, tip.text.c_str(), nullptr, nullptr, 0, x, y);
      return;
    }
  }
  // An empty head tip also ends up here: the codes are set to 0 so the owner sees no cell, and a
  // tip still showing is taken away.
  if (!(t->hover_part & kPartCell) || !c) {
    info->cell_code = info->resolved_code = 0;
    if (open) window_overlay_remove(window);
    return;
  }
  info->cell_code = t->info_cell[0];
  info->resolved_code = t->info_cell[1];
  info->run_offset = t->info_cell[2];
  info->run_length = t->info_cell[3];
  info->level = column_level(c);
  info->x = t->pointer_x;
  info->y = t->pointer_y;
  // The codes are cleared once handed over, so a later call reports no cell until they are filled
  // again. The callback comes last because the owner's data has to be complete by then.
  t->info_cell[0] = t->info_cell[1] = 0;
  if (t->cell_tip) t->cell_tip(t);
}
