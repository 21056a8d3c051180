// The file selector window: opening, placement, gadgets, layout, the handler and closing.
#include "files/file_selector_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/display_state.h"
#include "display/top_window.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/message_texts.h"
#include "foundation/text_string.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"

namespace {

// Carries one selector window through its life. file_select allocates a zeroed record, takes a
// slot, opens the window, scans the folder and builds the gadgets. The handler then turns messages
// into changes of the request, and selector_release takes things down. Names and paths pass
// between the record's text buffers and the request, while a change of folder goes through a
// rescan that refills the row arrays. Gadgets can be released and built again while the lists,
// texts and window stay, which is why their values live in the record.
constexpr uint32_t kTitleLoad = 20481, kTitleSave = 20483, kTitleFolder = 20485;
constexpr uint32_t kTextPath = 20487, kTextFile = 20489, kTextFolder = 20491, kTextFilter = 20495;
constexpr uint32_t kTextLoad = 20497, kTextSave = 20499, kTextSelect = 20501, kTextParent = 20503;
constexpr uint32_t kTextCancel = 9;
constexpr int32_t kMinimumSize = 20;
constexpr uint32_t kOpenFlag = 0x40000;

SelectorWindowRecord* record_of(FileSelectorWindow* selector) {
  // Works only for a selector embedded in a SelectorWindowRecord, since it steps back from the
  // member to the start of the record.
  return reinterpret_cast<SelectorWindowRecord*>(reinterpret_cast<char*>(selector) -
                                                 offsetof(SelectorWindowRecord, selector));
}

uint8_t text_kind(uint32_t id) { return (id & 1) ? VALUE_TEXT_RAW : VALUE_TEXT; }

uint32_t request_kind_bits(const FileRequest* r) {
  // Save adds 1 and flag 0x40 adds 2, so a save with 0x40 is kind 3. The number is both shifted
  // into the selector flags and used as a bit position in name_filters, where kind 3 tests bit 8.
  if (r->flags & 0x40) return (r->flags & kRequestSave) ? 3 : 2;
  return (r->flags & kRequestSave) ? 1 : 0;
}

void attach(SelectorWindowRecord* w, GadgetRecord* g) {
  // The same gadget records are attached again after a rebuild, so a link left from the former
  // chain must not survive.
  g->next = nullptr;
  g->flags |= GADGET_ACTIVE;
  gadgets_attach(g, &w->window);
}

// The display texts of a list as a null-ended array, grown as needed.
const char** rows_fill(const SelectorEntryList& list, const char** rows, int32_t* capacity) {
  // One element more than the rows, for the null end. With 100 rows and capacity 64 the need is
  // 101 and doubling gives 128, so 128 are allocated.
  if (list.count + 1 > *capacity) {
    int32_t grown = std::max(list.count + 1, *capacity * 2);
    auto* more = static_cast<const char**>(std::realloc(rows, sizeof(char*) * size_t(grown)));
    if (!more) {
      // A failed realloc leaves the old array valid, so it is kept and made an empty list; its
      // entries may point to texts of rows that no longer exist.
      if (rows) rows[0] = nullptr;
      return rows;
    }
    rows = more;
    *capacity = grown;
  }
  int32_t i = 0;
  // The display texts are borrowed from the entries, so the array has to be refilled after each
  // scan, before the list is drawn.
  for (SelectorEntry* e = list.head; e; e = e->next) rows[i++] = e->display;
  rows[i] = nullptr;
  return rows;
}

void lists_reload(SelectorWindowRecord* w) {
  w->folder_rows = rows_fill(w->lists.folders, w->folder_rows, &w->row_capacity[0]);
  w->file_rows = rows_fill(w->lists.files, w->file_rows, &w->row_capacity[1]);
  w->folder_value.source = w->folder_rows;
  w->file_value.source = w->file_rows;
  // A cursor of -1, meaning no row, becomes choice 0 because the choice is unsigned.
  w->folder_value.choice = uint32_t(std::max(w->lists.folders.cursor, 0));
  w->file_value.choice = uint32_t(std::max(w->lists.files.cursor, 0));
  // Before the gadgets exist only the arrays and values are prepared; the updates below need
  // initialized gadgets.
  if (!w->built) return;
  list_update(&w->folder_list);
  list_update(&w->file_list);
  text_copy_chars(w->lists.path_field, w->path_text, kPathSize);
  input_update(&w->path_input);
}

void rescan(SelectorWindowRecord* w, int keep_cursor) {
  scan_directory(&w->lists, keep_cursor);
  lists_reload(w);
}

void title_set(SelectorWindowRecord* w) {
  const FileRequest* r = w->selector.request;
  // An odd title is taken as the message id itself. An even one, zero included, falls back to the
  // request's kind, with save tested before folder.
  uint32_t id = (r->title & 1) ? uint32_t(r->title)
                : (r->flags & kRequestSave)   ? kTitleSave
                : (r->flags & kRequestFolder) ? kTitleFolder
                                              : kTitleLoad;
  text_copy_chars(message_text_or_empty(id), w->title, sizeof w->title);
  w->window.title = w->title;
  if (w->window.flags & WINDOW_OPEN) x11_window_title_set(&w->window);
}

void gadgets_release(SelectorWindowRecord* w) {
  // Makes a second release harmless, as when a window whose gadgets were already released with
  // keep is closed for good.
  if (!w->built) return;
  label_release(&w->path_label);
  label_release(&w->name_label);
  input_release(&w->path_input);
  input_release(&w->name_input);
  control_release(&w->filter_box);
  list_release(&w->folder_list);
  list_release(&w->file_list);
  button_release(&w->confirm);
  button_release(&w->parent);
  button_release(&w->cancel);
  // The chain and the focus point to gadgets just released, so both are dropped before anything
  // walks them.
  w->window.gadgets = nullptr;
  w->window.focus_gadget = nullptr;
  w->built = false;
}

void gadgets_build(SelectorWindowRecord* w) {
  FileRequest* r = w->selector.request;
  WindowRecord* window = &w->window;
  w->path_label_value = GadgetValue{0, 0, text_kind(kTextPath), message_text_or_empty(kTextPath)};
  label_init(&w->path_label, &w->path_label_value, window);
  attach(w, &w->path_label.gadget);
  w->path_value = TextValue{kSelectorPath, 0, w->path_text, kPathSize, kPathSize - 1};
  input_init(&w->path_input, &w->path_value, window);
  attach(w, &w->path_input.gadget);
  if (r->extension_lists) {
    w->filter_value = GadgetValue{kSelectorFilter, w->lists.filter_on ? 1u : 0u,
                                  text_kind(kTextFilter), message_text_or_empty(kTextFilter)};
    control_init(&w->filter_box, &w->filter_value, window);
    attach(w, &w->filter_box.gadget);
  }
  uint32_t name_text = (r->flags & kRequestFolder) ? kTextFolder : kTextFile;
  w->name_label_value = GadgetValue{0, 0, text_kind(name_text), message_text_or_empty(name_text)};
  label_init(&w->name_label, &w->name_label_value, window);
  attach(w, &w->name_label.gadget);
  // The value edits name_text in the record, so a name typed before a rebuild is still there
  // afterwards.
  w->name_value = TextValue{kSelectorName, 0, w->name_text, kPathSize, kPathSize - 1};
  input_init(&w->name_input, &w->name_value, window);
  attach(w, &w->name_input.gadget);
  // Both list values start with choice 0 here, so lists_reload must follow to put the cursors
  // back; both callers do that.
  w->folder_value = GadgetValue{kSelectorFolders, 0, VALUE_ARRAY, w->folder_rows};
  list_files_init(&w->folder_list, &w->folder_value, window);
  attach(w, &w->folder_list.gadget);
  w->file_value = GadgetValue{kSelectorFiles, 0, VALUE_ARRAY, w->file_rows};
  list_files_init(&w->file_list, &w->file_value, window);
  attach(w, &w->file_list.gadget);
  uint32_t confirm_text = (r->flags & kRequestSave)     ? kTextSave
                          : (r->flags & kRequestFolder) ? kTextSelect
                                                        : kTextLoad;
  w->confirm_value = GadgetValue{kSelectorConfirm, 0, text_kind(confirm_text),
                                 message_text_or_empty(confirm_text)};
  button_exit_init(&w->confirm, &w->confirm_value, window);
  attach(w, &w->confirm.gadget);
  w->parent_value = GadgetValue{kSelectorParent, 0, text_kind(kTextParent),
                                message_text_or_empty(kTextParent)};
  button_init(&w->parent, &w->parent_value, window);
  attach(w, &w->parent.gadget);
  w->cancel_value = GadgetValue{kSelectorCancel, 0, text_kind(kTextCancel),
                                message_text_or_empty(kTextCancel)};
  button_cancel_init(&w->cancel, &w->cancel_value, window);
  attach(w, &w->cancel.gadget);
  w->built = true;
}

// Closing: with keep only the gadgets go; otherwise the lists, the slot, the remembered
// geometry and the window.
void selector_release(FileSelectorWindow* selector, int32_t keep) {
  SelectorWindowRecord* w = record_of(selector);
  gadgets_release(w);
  // With keep, the slot, lists and window stay, so that file_select with mode -1 can build the
  // gadgets anew.
  if (keep) return;
  FileModuleState* s = file_state();
  if (s) {
    s->selector_slots &= ~(1u << w->slot);
    // Size and split are remembered only when neither side is zero, and must be read before the
    // record is freed. The next selector opens at this placement.
    if (w->window.width && w->window.height) {
      s->selector = Placement{w->window.x, w->window.y, w->window.width, w->window.height};
      s->selector_split = w->split;
    }
  }
  directory_lists_free(&w->lists);
  std::free(w->folder_rows);
  std::free(w->file_rows);
  window_remove(&w->window);
  // The selector lies inside this block, so the pointer the caller passed is dead after this.
  std::free(w);
}

void selector_name_show(FileSelectorWindow* selector, int32_t error) {
  SelectorWindowRecord* w = record_of(selector);
  text_copy_chars(selector->request->name, w->name_text, kPathSize);
  if (w->built) input_update(&w->name_input);
  if (error) w->window.focus_gadget = &w->name_input.gadget;
}

// Enters a folder: the present one becomes the previous path, so the scan marks the way back.
void folder_enter(SelectorWindowRecord* w, const char* folder) {
  FileRequest* r = w->selector.request;
  // The folder being left must be saved before the next line overwrites it.
  std::strcpy(w->lists.previous_path, r->folder);
  text_copy_chars(folder, r->folder, kPathSize);
  // The old file row means nothing in another folder.
  w->lists.files.cursor = -1;
  rescan(w, 0);
}

void parent_enter(SelectorWindowRecord* w) {
  FileRequest* r = w->selector.request;
  // Same order as in folder_enter: the folder is saved before file_request_path works on it.
  std::strcpy(w->lists.previous_path, r->folder);
  file_request_path(r, kRequestUp);
  w->lists.files.cursor = -1;
  rescan(w, 0);
}

void placement_compute(SelectorWindowRecord* w) {
  FileModuleState* s = file_state();
  DisplayGeometry g{};
  display_geometry_get(&g);
  int32_t sw = g.width, sh = g.height;
  int32_t width, height;
  // A negative width stands for no remembered placement. A remembered one is used as it is,
  // without the slot offsets below.
  if (s && s->selector.width >= 0) {
    w->window.x = s->selector.left;
    w->window.y = s->selector.top;
    w->window.width = s->selector.width;
    w->window.height = s->selector.height;
    w->split = s->selector_split;
    return;
  }
  if (w->selector.request->parent) {
    // On a 1920x1080 display this gives 896 * 3 / 4 = 672 by 33 + 576 = 609; without a parent it
    // is 896 by 1033.
    width = sw * 70 / 150 * 3 / 4;
    height = sh / 32 + 24 * 24;
  } else {
    width = sw * 70 / 150;
    height = sw * 70 / 130;
  }
  // The display limit is applied first and the minimum last, so the minimum wins on a tiny
  // display.
  width = std::max(std::min(width, sw), kMinimumSize);
  height = std::max(std::min(height, sh), kMinimumSize);
  int32_t x = (sw - width) / 2, y = (sh - height) / 2;
  // Slots spread the windows around the center so that they do not cover each other exactly. For
  // 672x609 on 1920x1080, slot 0 sits at 624,235 and slot 1 at 456,159.
  if (w->slot & 1) {
    x -= width / 4;
    y -= height / 8;
  }
  if ((w->slot & 2) && w->slot != 13) {
    x += width / 8;
    y -= height / 4;
  }
  // Each further group of four slots repeats the pattern a little lower and to the right: slots
  // 4-7 move by 30,16 on 1920x1080.
  x += (w->slot / 4) * sw / 64;
  y += (w->slot / 4) * sh / 64;
  w->window.x = x;
  w->window.y = y;
  w->window.width = width;
  w->window.height = height;
  // Zero makes the layout choose a quarter of the window's width.
  w->split = 0;
}

}  // namespace

SelectorWindowRecord* selector_window_of(FileRequest* request) {
  return request && request->selector ? record_of(request->selector) : nullptr;
}

void file_selector_layout(SelectorWindowRecord* w) {
  if (!w->built) return;
  int32_t W = w->window.width, H = w->window.height;
  int32_t m = 4;
  auto row_height = [](const GadgetRecord& g) { return std::max(g.box.min_height, 12); };
  // One height serves the text rows and the button row, so that their gadgets line up; row_height
  // keeps it at 12 or more.
  int32_t rh = std::max(row_height(w->path_input.gadget), row_height(w->confirm.gadget));
  int32_t label_width = std::max(w->path_label.gadget.box.min_width, w->name_label.gadget.box.min_width);
  int32_t y = m;
  w->path_label.gadget.box.rect = {m, y, m + label_width, y + rh};
  w->path_input.gadget.box.rect = {2 * m + label_width, y, W - m, y + rh};
  y += rh + m;
  int32_t name_right = W - m;
  if (w->selector.request->extension_lists) {
    int32_t fw = w->filter_box.gadget.box.min_width;
    w->filter_box.gadget.box.rect = {W - m - fw, y, W - m, y + rh};
    // The name field ends one margin before the filter box: with W 672 and a box 100 wide it ends
    // at 564 and the box spans 568-668.
    name_right = W - 2 * m - fw;
    control_update(&w->filter_box);
  }
  w->name_label.gadget.box.rect = {m, y, m + label_width, y + rh};
  w->name_input.gadget.box.rect = {2 * m + label_width, y, name_right, y + rh};
  y += rh + m;
  int32_t bottom = H - m - rh;
  // All three buttons take the widest one's width plus a margin on each side. With a widest of 60
  // they are 68 wide: confirm 4-72, parent 76-144 and, for W 672, cancel 600-668.
  int32_t bw = std::max({w->confirm.gadget.box.min_width, w->parent.gadget.box.min_width,
                         w->cancel.gadget.box.min_width}) + 2 * m;
  w->confirm.gadget.box.rect = {m, bottom, m + bw, H - m};
  w->parent.gadget.box.rect = {2 * m + bw, bottom, 2 * m + 2 * bw, H - m};
  w->cancel.gadget.box.rect = {W - m - bw, bottom, W - m, H - m};
  if (w->split < 1) w->split = W / 4;
  // Leaves each list about an eighth of the width: for W 672 the split starts at 168 and stays
  // within 84-588. The clamped value is stored, so a split pushed in by a narrow window does not
  // return when it widens.
  w->split = std::clamp(w->split, W / 8, W - W / 8);
  w->folder_list.gadget.box.rect = {m, y, w->split, bottom - m};
  w->file_list.gadget.box.rect = {w->split + m, y, W - m, bottom - m};
  label_update(&w->path_label);
  label_update(&w->name_label);
  input_update(&w->path_input);
  input_update(&w->name_input);
  list_update(&w->folder_list);
  list_update(&w->file_list);
  button_update(&w->confirm);
  button_update(&w->parent);
  button_update(&w->cancel);
  if (w->window.flags & WINDOW_OPEN) {
    Rect all{0, 0, W, H};
    window_redraw_rect(&w->window, &all);
  }
}

Status file_select(FileRequest* request, int32_t mode) {
  // Rebuilds the gadgets of an open window from the request as it is now, keeping its lists and
  // typed name.
  if (mode == -1) {
    SelectorWindowRecord* w = selector_window_of(request);
    if (!w) return STATUS_FAILED;
    title_set(w);
    gadgets_release(w);
    gadgets_build(w);
    lists_reload(w);
    file_selector_layout(w);
    return STATUS_OK;
  }
  // Stays null until the window is open, so selector_window_of finds no record on the failure
  // paths.
  request->selector = nullptr;
  // The zeroes matter: built must start false, and rows_fill needs null arrays with capacity 0 for
  // its first realloc.
  auto* w = static_cast<SelectorWindowRecord*>(std::calloc(1, sizeof(SelectorWindowRecord)));
  if (!w) {
    request->done(request, STATUS_NO_MEMORY);
    return STATUS_NO_MEMORY;
  }
  window_init(&w->window);
  w->window.handler = file_selector_handler;
  w->window.owner = request->parent;
  w->window.style = THEME_LOOK_DIALOG;
  w->window.flags |= WINDOW_SIZE_MESSAGES;
  FileModuleState* s = file_state();
  uint32_t slots = s ? s->selector_slots : 0;
  // Used when slots 0-12 are all taken. The search does not test bit 13, so several windows can
  // share this slot.
  w->slot = 13;
  for (int32_t i = 0; i < 13; ++i)
    if (!(slots & (1u << i))) {
      w->slot = i;
      break;
    }
  if (s) s->selector_slots |= 1u << w->slot;
  w->selector.request = request;
  w->selector.release = selector_release;
  w->selector.name_show = selector_name_show;
  uint32_t kind = request_kind_bits(request);
  w->selector.flags = kind << kSelectorKindShift;
  // The filter starts on only if the request has extension lists and the module remembers it for
  // this kind. The selector flag and lists.filter_on must agree, as in the handler's filter case.
  if (request->extension_lists && s && (s->name_filters & (1u << kind))) {
    w->selector.flags |= kSelectorFilterOn;
    w->lists.filter_on = true;
  }
  w->lists.request = request;
  w->lists.files.cursor = request->list_position;
  w->help_topic = request->help_topic          ? uint32_t(request->help_topic)
                  : (request->flags & kRequestSave)   ? 0x1008001E
                  : (request->flags & kRequestFolder) ? 0x10080030
                                                      : 0x1008001C;
  // Needs the slot and the request set above, and must come before the window is opened.
  placement_compute(w);
  title_set(w);
  window_add(&w->window);
  if (window_open(&w->window) != STATUS_OK) {
    // Nothing has been scanned or built yet, so slot, window and record are all there is to undo.
    // The request hears of the failure through done, and the caller through the status as well.
    if (s) s->selector_slots &= ~(1u << w->slot);
    window_remove(&w->window);
    std::free(w);
    request->suggested_name = nullptr;
    request->done(request, STATUS_DENIED);
    return STATUS_DENIED;
  }
  request->selector = &w->selector;
  text_copy_chars(request->name, w->name_text, kPathSize);
  text_copy_chars(request->folder, w->lists.path_field, kPathSize);
  scan_directory(&w->lists, 0);
  // Fills the row arrays that gadgets_build takes as sources. The second call after the build
  // restores the cursors, which the fresh values start at 0, and updates the gadgets.
  lists_reload(w);
  gadgets_build(w);
  lists_reload(w);
  file_selector_layout(w);
  return STATUS_OK;
}

int file_selector_handler(MessageRecord* m) {
  // The target is the window, so this cast relies on window being the record's first member.
  auto* w = reinterpret_cast<SelectorWindowRecord*>(m->target);
  FileRequest* r = w->selector.request;
  switch (m->code) {
    case MSG_CHANGED: {
      uint32_t id, row = 0;
      // The payload holds the gadget id in its first four bytes and the row in the next four;
      // memcpy reads them whatever their alignment.
      std::memcpy(&id, m->payload, sizeof id);
      std::memcpy(&row, m->payload + 4, sizeof row);
      switch (id) {
        case kSelectorFolders:
          if (SelectorEntry* e = entry_at(&w->lists.folders, int32_t(row))) {
            w->lists.folders.cursor = int32_t(row);
            // A plain pick only moves the cursor; the folder is entered when the message carries
            // the open flag.
            if (m->flags & kOpenFlag) {
              char folder[kPathSize];
              text_copy_chars(entry_raw_name(e), folder, kPathSize);
              folder_enter(w, folder);
            }
          }
          return 0;
        case kSelectorFiles:
          if (SelectorEntry* e = entry_at(&w->lists.files, int32_t(row))) {
            w->lists.files.cursor = int32_t(row);
            w->selector.cursor_row = int32_t(row);
            // The request's name must be set first, since selector_name_show copies it from there
            // into the field, and confirming comes last.
            text_copy_chars(entry_raw_name(e), r->name, kPathSize);
            selector_name_show(&w->selector, 0);
            if (m->flags & kOpenFlag) file_selector_confirm(r, &w->selector);
          }
          return 0;
        case kSelectorFilter:
          w->lists.filter_on = w->filter_value.choice != 0;
          if (w->lists.filter_on) w->selector.flags |= kSelectorFilterOn;
          else w->selector.flags &= ~kSelectorFilterOn;
          // The folder is the same, so the scan is asked to keep the cursor.
          rescan(w, 1);
          return 0;
        case kSelectorPath:
          // A path still being typed is left alone; only a finished input is scanned.
          if (w->path_input.input_flags & INPUT_ENDED) {
            text_copy_chars(w->path_text, r->folder, kPathSize);
            rescan(w, 0);
          }
          return 0;
        case kSelectorName:
          text_copy_chars(w->name_text, r->name, kPathSize);
          return 0;
        case kSelectorConfirm:
          // Taken from the field once more, so that confirming uses the text now shown.
          text_copy_chars(w->name_text, r->name, kPathSize);
          file_selector_confirm(r, &w->selector);
          return 0;
        case kSelectorParent:
          parent_enter(w);
          return 0;
        case kSelectorCancel:
          file_request_close(r, 0);
          return 0;
        default:
          return 0;
      }
    }
    case MESSAGE_RESIZED:
      file_selector_layout(w);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      file_request_close(r, 0);
      return 0;
    case MSG_REBUILD:
      // With MF_OFF the close gets 1 where the other closes pass 0; without it the gadgets are
      // released and built again in place.
      if (m->flags & MF_OFF) file_request_close(r, 1);
      else file_select(r, -1);
      return 0;
    default:
      return window_default_handler(m);
  }
}
